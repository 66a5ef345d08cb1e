#pragma once
// Whether a saved job (or one of its extra destinations) is running now, and
// which rclone jobs would have to stop before it runs again.

#include "db/job.h"
#include "model/job_group_info.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class JobGroupManager;

struct JobRunState {
    bool running = false;
    QList<qint64> idsToStop;  // rclone job ids, each once, in statistics order
};

// The ids listed in the job's "anotherAddTargetList" (a JSON array of
// integers); none for a list that is absent, empty or unreadable.
QList<qint64> childJobIds(const Job& job);

// A job counts as running when an entry of the live statistics list belongs
// to a group whose job id is the job's or one of its listed children's.
JobRunState jobRunState(const std::optional<Job>& selected, const QList<Job>& allJobs,
                        const QList<JobStatsItemJobId>& stats, const JobGroupManager& groups);

// Waits until rclone reports every one of the jobs finished (or no longer
// knows it), asking every `pollMs`. False when some job was still running
// after `timeoutMs`.
QCoro::Task<bool> waitUntilJobsEnded(QList<qint64> rcloneJobIds, int timeoutMs, int pollMs = 200);
