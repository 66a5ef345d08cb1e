#pragma once
// Remote-control calls that follow rclone jobs once started: status,
// cancellation, statistics of the job's group and its finished transfers.
// rclone names the statistics group of job N "job/N" unless its start gave
// one (see statsGroupOf). None of these calls
// writes to the job-state log; failures give results a poller can go on with.

#include "model/job_status.h"
#include "model/stats_item.h"
#include "model/transferred_item.h"
#include "controller/api/api.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <optional>

namespace API {

// "job/status". On failure: a JobStatus with the asked id, finished false,
// success false and the failure in `error`.
QCoro::Task<JobStatus> getJobStatus(qint64 jobId);

// getJobStatus, and whether rclone said it no longer knows the job (HTTP 500
// "job not found": never started here, or expired after it finished). Such a
// job will never report finished, so a poller must stop following it.
struct JobStatusReply {
    JobStatus status;
    bool jobNotFound = false;
};
// `target`: the rclone the job runs on (the selected connection's when none);
// the same for coreStatsJob and fetchTransferredJob.
QCoro::Task<JobStatusReply> getJobStatusReply(qint64 jobId, std::optional<Target> target = {});

// "job/list": the numbers of the jobs rclone knows now (every call it
// answered in the last minute or so is one, and every async job), or nothing
// with the reason in *error when it did not answer so.
// `cancel` aborts the request (it answers nothing then).
QCoro::Task<std::optional<QSet<qint64>>> listJobIds(QString* error = nullptr, QPointer<CancelToken> cancel = {});

// "job/stop" to `target`, the rclone the job runs on (the selected
// connection's when none: only for a job of the selected rclone). True when
// rclone accepted it; a stop that was not accepted is logged with why.
QCoro::Task<bool> cancelJob(qint64 jobId, std::optional<Target> target = {});

// "core/stats" of the job's group (statsGroupOf); nothing (the failure logged) when
// rclone did not answer, refused, or answered with figures that do not read:
// a failed read is never a set of empty figures.
QCoro::Task<std::optional<StatsItem>> coreStatsJob(qint64 jobId, std::optional<Target> target = {});

// "core/transferred" of the job's group (statsGroupOf), or of every group for -1.
// Entries with 0 bytes and an empty error are left out. Empty on any failure.
QCoro::Task<QList<TransferredItem>> fetchTransferredJob(qint64 jobId, std::optional<Target> target = {});

// --- A run's statistics group, by its name ------------------------------------
// rclone keeps a group's statistics after its job has left "job/list". Asking
// "core/stats" or "core/transferred" for a group rclone does not hold makes
// an empty one, so whether rclone holds a group is asked first, with
// listStatsGroups.

// "core/group-list": the groups rclone holds, or nothing with the reason in
// *error when it did not answer so.
// `target`: the rclone asked (the selected connection's when none); the same
// for groupStats and groupTransferred.
QCoro::Task<std::optional<QSet<QString>>> listStatsGroups(QString* error = nullptr,
                                                          std::optional<Target> target = {});

// "core/stats" of the group `group`, and rclone's "lastError" in it (empty
// when it has none); no figures (the failure logged) when rclone did not
// answer or answered with figures that do not read.
struct GroupStats {
    std::optional<StatsItem> stats;
    QString lastError;
};
QCoro::Task<GroupStats> groupStats(QString group, std::optional<Target> target = {});

// "core/transferred" of the group `group` (as fetchTransferredJob); nothing
// when it could not be read.
QCoro::Task<std::optional<QList<TransferredItem>>> groupTransferred(QString group,
                                                                   std::optional<Target> target = {});

// "core/stats-delete" of the group `group` (rclone 1.52 and later): rclone
// drops the group's statistics and its list of transferred files. False (the
// failure logged) when it did not answer so. Never sent without a group: rclone
// would take that as every group.
QCoro::Task<bool> deleteStatsGroup(QString group, std::optional<Target> target = {});

} // namespace API
