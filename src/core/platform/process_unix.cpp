#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace platform {

bool processAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool terminateProcess(qint64 pid) {
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

bool forceEndProcess(qint64 pid) {
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

#ifdef Q_OS_LINUX
namespace {
QString procPath(qint64 pid, const char* what) { return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)); }

// The socket inodes listening on 127.0.0.1:port (or on every address) in one /proc/net table.
void listeningInodes(const QString& table, int port, bool v6, QSet<QByteArray>* out) {
    QFile f(table);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // 127.0.0.1 and 0.0.0.0 as the kernel writes them (little-endian words).
    const QList<QByteArray> hosts = v6 ? QList<QByteArray>{"00000000000000000000000000000000",
                                                           "00000000000000000000000001000000",
                                                           "0000000000000000FFFF00000100007F"}
                                       : QList<QByteArray>{"0100007F", "00000000"};
    f.readLine(); // header
    while (!f.atEnd()) {
        const QList<QByteArray> cols = f.readLine().simplified().split(' ');
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        if (cols.size() < 10 || cols[3] != "0A") // 0A: listening
            continue;
        const QList<QByteArray> local = cols[1].split(':');
        if (local.size() != 2 || local[1].toUpper() != portHex || !hosts.contains(local[0].toUpper()))
            continue;
        out->insert(cols[9]);
    }
}
} // namespace

QString processExecutable(qint64 pid) {
    if (pid <= 0)
        return {};
    return QFileInfo(procPath(pid, "exe")).symLinkTarget();
}

std::optional<QStringList> processArguments(qint64 pid) {
    QFile f(procPath(pid, "cmdline"));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QByteArray> parts = f.readAll().split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    if (parts.isEmpty())
        return std::nullopt; // a zombie or a kernel thread
    QStringList out;
    for (qsizetype i = 1; i < parts.size(); ++i)
        out << QString::fromLocal8Bit(parts[i]);
    return out;
}

Answer processListensOn(qint64 pid, int port) {
    if (pid <= 0 || port <= 0 || port > 65535)
        return Answer::no;
    QSet<QByteArray> inodes;
    listeningInodes(QStringLiteral("/proc/net/tcp"), port, false, &inodes);
    listeningInodes(QStringLiteral("/proc/net/tcp6"), port, true, &inodes);
    if (inodes.isEmpty())
        return Answer::no;
    const QDir fds(procPath(pid, "fd"));
    if (!fds.exists())
        return processAlive(pid) ? Answer::unknown : Answer::no;
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty() && processAlive(pid))
        return Answer::unknown; // not ours to look into
    for (const QString& fd : entries) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // "socket:[12345]" (symLinkTarget makes it absolute: ".../socket:[12345]").
        const qsizetype at = target.lastIndexOf(QLatin1String("socket:["));
        if (at < 0)
            continue;
        const QByteArray inode = target.mid(at + 8).chopped(1).toLatin1();
        if (inodes.contains(inode))
            return Answer::yes;
    }
    return Answer::no;
}
#else
QString processExecutable(qint64) { return {}; }
std::optional<QStringList> processArguments(qint64) { return std::nullopt; }
Answer processListensOn(qint64, int) { return Answer::unknown; }
#endif

} // namespace platform
