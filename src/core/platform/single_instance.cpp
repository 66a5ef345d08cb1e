#include "platform/desktop.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

bool isFirstInstance() {
    static QLockFile* held = nullptr;
    if (held)
        return true;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    auto* lock = new QLockFile(dir + QStringLiteral("/nuvora-main-%1.lock").arg(user));
    lock->setStaleLockTime(0); // a lock whose process is gone is taken over
    if (!lock->tryLock(0)) {
        delete lock;
        return false;
    }
    held = lock; // released when the process ends
    return true;
}

} // namespace platform
