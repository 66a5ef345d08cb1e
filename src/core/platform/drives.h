#pragma once
// The local machine's drives: on Windows each drive letter with its free space
// (none for a drive without a medium); elsewhere the mounted volumes.

#include <QList>
#include <QString>
#include <optional>

struct LocalDrive {
    QString root;                    // "C:" on Windows, a mount point ("/", "/media/usb") elsewhere
    std::optional<qint64> freeBytes; // none when the system reports no free space
};

namespace platform {
QList<LocalDrive> localDrives();
} // namespace platform
