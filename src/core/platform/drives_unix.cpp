#include "platform/drives.h"

#include <QStorageInfo>

namespace platform {

QList<LocalDrive> localDrives() {
    QList<LocalDrive> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid())
            continue;
        LocalDrive d;
        d.root = v.rootPath();
        if (v.isReady())
            d.freeBytes = v.bytesAvailable();
        out.append(d);
    }
    return out;
}

} // namespace platform
