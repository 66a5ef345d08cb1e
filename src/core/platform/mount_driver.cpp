/*
 * Chooses the driver check by system name, unless a replacement function is set, and does the
 * macOS file check itself. The replacement sits in a static that setMountDriverProbe() writes and
 * isMountDriverInstalled() consults first.
 */
#include "platform/mount_driver.h"

#include "util/log.h"

#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
std::function<bool(const QString&)>& probe() {
    static std::function<bool(const QString&)> p;
    return p;
}
} // namespace

void setMountDriverProbe(std::function<bool(const QString& os)> p) { probe() = std::move(p); }

bool isMountDriverInstalled(const QString& os) {
    if (probe())
        return probe()(os);
    const QString system = os.toLower();
    if (system == QLatin1String("windows"))
        return isWinFspInstalled();
    if (system == QLatin1String("macos") || system == QLatin1String("darwin"))
        return isMacFuseInstalled();
    return system == QLatin1String("linux");
}

bool isMacFuseInstalled(const QString& libFolder, const QString& fuseTFolder) {
    const QDir lib(libFolder);
    if (!lib.exists()) {
        appLogDebug(QStringLiteral("Error checking macfuse installation: ") + libFolder +
                    QStringLiteral(" cannot be listed"));
        return false;
    }
    // QDir::System also lists symbolic links whose target is missing, which would otherwise be
    // left out.
    for (const QFileInfo& entry : lib.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = entry.filePath();
        // A versioned name matches as well, such as libosxfuse.2.dylib; libosxfuse.la does not.
        if (path.contains(QLatin1String("libosxfuse")) && path.endsWith(QLatin1String(".dylib")))
            return true;
    }
    return QFileInfo(fuseTFolder).isDir();
}

} // namespace platform
