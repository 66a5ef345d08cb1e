#include "platform/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

namespace {
QLockFile*& heldLock() {
    static QLockFile* held = nullptr;
    return held;
}

QString lockName() {
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    return QStringLiteral("nuvora-main-%1.lock").arg(user);
}

QString lockErrorText(QLockFile::LockError e, const QString& path) {
    switch (e) {
    case QLockFile::PermissionError:
        return QStringLiteral("%1 cannot be created (no permission)").arg(QDir::toNativeSeparators(path));
    case QLockFile::UnknownError:
    default:
        return QStringLiteral("%1 cannot be created").arg(QDir::toNativeSeparators(path));
    }
}

// One try at a lock file in `dir`: first (taken), another (held by a live
// process), or failed with a reason.
InstanceCheck tryLockIn(const QString& dir) {
    InstanceCheck out;
    if (dir.isEmpty()) {
        out.result = InstanceCheck::failed;
        out.error = QStringLiteral("no folder for the lock file");
        return out;
    }
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(lockName());
    auto* lock = new QLockFile(path);
    lock->setStaleLockTime(0); // a lock whose process is gone is taken over (Qt checks the process)
    if (lock->tryLock(0)) {
        heldLock() = lock; // released when the process ends
        out.result = InstanceCheck::first;
        return out;
    }
    const QLockFile::LockError e = lock->error();
    // Qt takes over a lock whose process is gone; what it refuses is held by a
    // live process only when the lock file names one (a folder in its place does not).
    qint64 holder = 0;
    const bool named = e == QLockFile::LockFailedError && QFileInfo(path).isFile() && lock->getLockInfo(&holder, nullptr, nullptr);
    delete lock;
    if (named && holder > 0) {
        out.result = InstanceCheck::another;
        return out;
    }
    out.result = InstanceCheck::failed;
    out.error = lockErrorText(e, path);
    return out;
}
} // namespace

InstanceCheck checkFirstInstance(const QString& preferredFolder, const QString& fallbackFolder) {
    if (heldLock()) {
        InstanceCheck held;
        held.result = InstanceCheck::first;
        return held;
    }
    const QString preferred = preferredFolder.isNull()
                                  ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                  : preferredFolder;
    const QString fallback = fallbackFolder.isNull() ? QDir::tempPath() : fallbackFolder;
    InstanceCheck first = tryLockIn(preferred);
    if (first.result != InstanceCheck::failed)
        return first;
    // Only a lock held by a live process means another window runs; a folder we
    // cannot use sends us to the temporary folder instead.
    InstanceCheck second = tryLockIn(fallback);
    if (second.result != InstanceCheck::failed)
        return second;
    second.error = first.error + QStringLiteral("; ") + second.error;
    return second;
}

bool isFirstInstance() { return checkFirstInstance().result == InstanceCheck::first; }

void releaseInstanceLockForTests() {
    delete heldLock();
    heldLock() = nullptr;
}

} // namespace platform
