#pragma once
// The rclone path forms of util/rclone_path for the selected connection: its
// operating system, and the explorer's local disks, decide the short forms.

#include "util/rclone_path.h"

// getFsPath for the selected connection's operating system.
FsAndPath getFsPath(const QString& remote, const QString& path);
// makeFsString asking the explorer's tab configuration whether the remote is a
// local disk and the selected connection for its operating system.
FsString makeFsString(const QString& remote, const QString& path);
