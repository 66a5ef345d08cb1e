#pragma once
// How the scheduler reaches the job runner. The runner registers itself at start-up;
// until it has, starting a job is refused with an error line in the log.

#include "db/job.h"

#include <functional>

struct RunSyncOptions {
    bool scheduledRun = false; // started by the scheduler (history execution type 1)
    bool withResync = false;   // bisync with --resync forced
};

class JobRunHooks {
public:
    // Starts one job on the selected connection and returns at once: true when
    // the start was sent, false when the job cannot be started.
    using RunSync = std::function<bool(const Job& job, RunSyncOptions options)>;

    static void setRunSync(RunSync runner);
    static bool hasRunSync();
    // The registered runner's answer; false (and an error line) without one.
    static bool runSync(const Job& job, RunSyncOptions options = {});
    // Forgets the registration (tests).
    static void clear();
};
