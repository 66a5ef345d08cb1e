/*
 * Reports WinFsp as absent and leaves a debug line in the log.
 */
#include "platform/mount_driver.h"

#include "util/log.h"

namespace platform {

bool isWinFspInstalled() {
    appLogDebug(QStringLiteral("Error checking WinFSP installation: this system has no registry"));
    return false;
}

} // namespace platform
