#include "platform/drives.h"

#include <QStorageInfo>

#include <algorithm>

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
    // The root always exists, also where it is not a mount point of its own
    // (a program run inside a changed root lists only what is mounted below it).
    const bool hasRoot = std::any_of(out.cbegin(), out.cend(), [](const LocalDrive& d) { return d.root == u'/'; });
    if (!hasRoot) {
        const QStorageInfo root = QStorageInfo::root();
        LocalDrive d;
        d.root = QStringLiteral("/");
        if (root.isValid() && root.isReady())
            d.freeBytes = root.bytesAvailable();
        out.prepend(d);
    }
    return out;
}

} // namespace platform
