#pragma once
// The rclone path forms of util/rclone_path for the selected connection: its
// operating system and the remote's name decide the short forms (never what
// the explorer happens to show, which a scheduled run at start-up or a run
// from a client window cannot count on).

#include "util/rclone_path.h"

// getFsPath for the selected connection's operating system.
FsAndPath getFsPath(const QString& remote, const QString& path);
// makeFsString with "local" decided by the name (namesLocalDisk) and the
// form by the selected connection's operating system.
FsString makeFsString(const QString& remote, const QString& path);
// locationText for the selected connection's operating system.
QString locationText(const QString& remote, const QString& path);
