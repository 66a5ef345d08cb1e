/*
 * Tests for WinFsp by opening its launcher's service key for reading; the values inside are not
 * looked at.
 */
#include "platform/mount_driver.h"

#include "util/log.h"

#include <windows.h>

namespace platform {

bool isWinFspInstalled() {
    HKEY key = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\WinFsp.Launcher", 0,
                                      KEY_READ, &key);
    if (result != ERROR_SUCCESS) {
        appLogDebug(QStringLiteral("Error checking WinFSP installation: registry error %1").arg(result));
        return false;
    }
    // Reached only after a successful open, so `key` is valid here.
    RegCloseKey(key);
    return true;
}

} // namespace platform
