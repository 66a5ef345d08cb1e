#pragma once
// Whether the driver that rclone's mounts need is installed on this computer:
// WinFsp on Windows, macFUSE or FUSE-T on macOS; Linux has FUSE built in.

#include <QString>
#include <functional>

namespace platform {

// By the server's operating system ("windows", "macos", "linux"): Windows and
// macOS look for their drivers, Linux counts as installed, any other system
// as not installed.
bool isMountDriverInstalled(const QString& os);

// The WinFsp launcher's service key can be opened. False (logged at debug
// level) on any failure, and on systems without a registry.
bool isWinFspInstalled();
// macFUSE: a "libosxfuse*.dylib" in `libFolder`; FUSE-T: `fuseTFolder`
// exists. A library folder that cannot be listed counts as not installed.
bool isMacFuseInstalled(const QString& libFolder = QStringLiteral("/usr/local/lib"),
                        const QString& fuseTFolder = QStringLiteral("/Library/Application Support/fuse-t"));

// Replaces the check of isMountDriverInstalled (tests); empty restores it.
void setMountDriverProbe(std::function<bool(const QString& os)> probe);

} // namespace platform
