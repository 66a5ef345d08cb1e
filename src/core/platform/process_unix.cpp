#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_LINUX
namespace {
QString procPath(qint64 pid, const char* what) { return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)); }
} // namespace
#endif

bool processAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
#ifdef Q_OS_LINUX
    // An ended process stays in the table until its parent collects it, and a
    // detached rclone's parent is the system's first process, which may take
    // its time: one that ended ("Z", "X") is not alive. The state follows the
    // command name, which is in parentheses and may itself hold any character.
    QFile stat(procPath(pid, "stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.read(512);
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            return state != 'Z' && state != 'X';
        }
    }
#endif
    return true;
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
// The socket inodes listening on 127.0.0.1:port (or on every address), asked
// of the kernel's socket diagnostics for listening sockets on that port only.
// Reading /proc/net/tcp instead walks every connection bucket of the system,
// which costs tens of milliseconds on a machine with a large table; this asks
// for the few listening sockets. False when the kernel does not answer (the
// caller then reads the tables).
bool listeningInodesByDiag(int port, int family, QSet<QByteArray>* out) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof message);
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = quint8(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << 10; // TCP_LISTEN
    message.request.id.idiag_sport = htons(quint16(port));
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return false;
    }
    // 127.0.0.1 and 0.0.0.0; ::, ::1 and ::ffff:127.0.0.1.
    const auto acceptedHost = [family](const inet_diag_sockid& id) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(id.idiag_src);
        if (family == AF_INET)
            return id.idiag_src[0] == htonl(INADDR_LOOPBACK) || id.idiag_src[0] == htonl(INADDR_ANY);
        static const unsigned char any6[16] = {};
        static const unsigned char loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
        return std::memcmp(bytes, any6, 16) == 0 || std::memcmp(bytes, loop6, 16) == 0 ||
               std::memcmp(bytes, mapped, 16) == 0;
    };
    alignas(nlmsghdr) char buffer[16384];
    bool done = false, ok = true;
    while (!done && ok) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        int left = int(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                ok = false;
                break;
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (m->idiag_state == 10 && ntohs(m->id.idiag_sport) == port && acceptedHost(m->id))
                out->insert(QByteArray::number(quint64(m->idiag_inode)));
        }
    }
    ::close(fd);
    return ok && done;
}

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
    if (!listeningInodesByDiag(port, AF_INET, &inodes) || !listeningInodesByDiag(port, AF_INET6, &inodes)) {
        inodes.clear();
        listeningInodes(QStringLiteral("/proc/net/tcp"), port, false, &inodes);
        listeningInodes(QStringLiteral("/proc/net/tcp6"), port, true, &inodes);
    }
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
