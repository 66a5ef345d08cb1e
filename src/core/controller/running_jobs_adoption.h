#pragma once
// The jobs that the program's own rclone is still running when a new run of
// the program takes that rclone over (it outlives the program by design: a
// window that ended, even by a crash, leaves its copies running). Each of
// them is followed like a job this run started: it shows in the jobs area,
// counts as a running job for the quit question, and its group is stored in
// the Completed list when it ends. A run of a saved job whose history row the
// earlier window left "running" is the job that carries the group that run's
// start gave it (rclone reports it back): it is followed as the job's run,
// also when it ended meanwhile, and completes that same history row. A job of
// any other group is never taken for a saved run; rclone's remote control
// does not tell where it copies from and to: its group names no places, and
// its kind reads as a job found running. A "running" row an older version
// wrote, without a group, can never be matched: it is recorded as not known.

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

class JobStateLogNotifier;

namespace runningJobs {

// Asks the selected server for its jobs and follows every one that was
// started before `takenOverAt` (later ones are this run's own, followed by
// whoever started them), is not followed already, and has not finished or is
// a saved run. A job list
// that cannot be read is asked for again while the server stays selected
// (every `retryMs`, at most `tries` times); when it never answers, the Log tab
// says that running jobs may not be shown. The ids taken up, in ascending
// order, or nothing when the list could not be read.
QCoro::Task<std::optional<QList<qint64>>> followRunningJobs(QDateTime takenOverAt, JobStateLogNotifier* ref,
                                                            int retryMs = 3000, int tries = 20);

} // namespace runningJobs
