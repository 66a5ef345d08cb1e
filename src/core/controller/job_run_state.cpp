/*
 * Tells whether a saved job is running by going from the live statistics entries to their job
 * groups and from there to the saved job's id or a child's. The rclone ids found on the way are
 * those to stop, and the wait below polls rclone until such ids have ended or the time is up.
 */
#include "controller/job_run_state.h"

#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>

QList<qint64> childJobIds(const Job& job) {
    const QString list = job.anotherAddTargetList().value_or(QString()).trimmed();
    if (list.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(list.toUtf8());
    QList<qint64> ids;
    for (const QJsonValue& v : doc.array()) {
        const double d = v.toDouble(-1);
        // Drops texts, negatives and fractions instead of rounding them: [3, 2.5, "7", -1] gives
        // only 3.
        if (v.isDouble() && d >= 0 && d == double(qint64(d)))
            ids << qint64(d);
    }
    return ids;
}

JobRunState jobRunState(const std::optional<Job>& selected, const QList<Job>& allJobs,
                        const QList<JobStatsItemJobId>& stats, const JobGroupManager& groups) {
    JobRunState state;
    if (!selected || !selected->id())
        return state;
    QList<qint64> ids{*selected->id()};
    for (const qint64 child : childJobIds(*selected)) {
        // A listed child counts only while its row still exists, so a stale id in the list cannot
        // make the job look running.
        for (const Job& j : allJobs) {
            if (j.id() == child) {
                ids << child;
                break;
            }
        }
    }
    for (const JobStatsItemJobId& entry : stats) {
        const JobGroupInfoPtr group = groups.getJobGroupInfoNoWait(JobGroupInfo::groupName(entry.jobId));
        if (!group || !group->jobId || !ids.contains(*group->jobId))
            continue;
        state.running = true;
        if (!state.idsToStop.contains(entry.jobId))
            state.idsToStop << entry.jobId;
    }
    return state;
}

QCoro::Task<bool> waitUntilJobsEnded(QList<qint64> rcloneJobIds, int timeoutMs, int pollMs) {
    QElapsedTimer clock;
    clock.start();
    QList<qint64> pending = rcloneJobIds;
    while (!pending.isEmpty()) {
        QList<qint64> still;
        for (const qint64 id : pending) {
            const API::JobStatusReply reply = co_await API::getJobStatusReply(id);
            // A reply without a finished flag keeps the job pending, whereas an unknown job counts
            // as ended.
            if (!reply.jobNotFound && !reply.status.finished().value_or(false))
                still << id;
        }
        pending = still;
        if (pending.isEmpty())
            break;
        // Tested after a whole pass, so each job is asked at least once even with a timeout of 0.
        if (clock.elapsed() >= timeoutMs)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(pollMs));
    }
    co_return true;
}
