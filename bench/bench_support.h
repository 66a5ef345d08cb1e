#pragma once
// What the benchmarks share: a temporary folder in memory, a started rclone,
// and the processor time this process has used.

#include "support/rclone_server.h"

#include <QDir>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

// Many small files: keep them in memory when the system offers a tmpfs
// (creating and removing them on a disk takes minutes).
inline void useMemoryTempFolder() {
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QDir(QStringLiteral("/dev/shm")).exists())
        qputenv("TMPDIR", "/dev/shm");
}

// Starts `server`; says why on stderr when it did not start.
inline bool startServer(RcloneServer& server) {
    if (server.start())
        return true;
    std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(server.lastError()));
    return false;
}

// User and system time of this process so far, in ms.
inline double cpuMs() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

} // namespace bench
