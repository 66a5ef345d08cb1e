#include "platform/process.h"

#include <QProcess>

// Windows has no signals: ask "tasklist" and "taskkill" about one process id.
namespace platform {

bool processAlive(qint64 pid) {
    if (pid <= 0)
        return false;
    QProcess p;
    p.start(QStringLiteral("tasklist"),
            {QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid), QStringLiteral("/NH")});
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QString::number(pid));
}

bool terminateProcess(qint64 pid) {
    if (pid <= 0)
        return false;
    return QProcess::execute(QStringLiteral("taskkill"),
                             {QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)}) == 0;
}

} // namespace platform
