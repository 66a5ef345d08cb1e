#pragma once
// Which drives a Windows rclone server offers as local remotes.

#include "util/windows_drives.h"

#include <QCoroTask>
#include <QList>

// useLocalCommand: the drives of this machine, from the operating system.
// Otherwise the letters A: to Z: are probed in order on the selected rclone
// server ("core/du", 30 s each); the letters it answers with status 200 are
// the drives, with the answer's "Free" as free space. A server that lacks the
// endpoint (404) or stops answering ends the probe early: it answers no
// further drive either.
QCoro::Task<QList<WindowsDrive>> fetchWindowsDrives(bool useLocalCommand);
QCoro::Task<QList<WindowsDrive>> probeServerDrives();
