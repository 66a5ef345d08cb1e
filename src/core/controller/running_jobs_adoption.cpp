#include "controller/running_jobs_adoption.h"

#include "controller/api/api.h"
#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/job_group_info.h"
#include "util/log.h"

#include <QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <chrono>

namespace runningJobs {

namespace {

// rclone's time of a job ("2024-05-01T13:45:12.123456789Z"); invalid when unreadable.
QDateTime rcloneTime(const std::optional<QString>& text) {
    if (!text)
        return {};
    QString t = text->trimmed();
    // Qt reads at most milliseconds: the rest of the fraction goes.
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        qsizetype end = dot + 1;
        while (end < t.size() && t[end].isDigit())
            ++end;
        t = t.left(qMin(end, dot + 4)) + t.mid(end);
    }
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

// How long after rclone started a run the earlier window wrote its history
// row (it writes it as soon as rclone has answered the start), and how much
// earlier it may read for the rounding of the two clocks.
constexpr qint64 kHistoryAfterMs = 5000;
constexpr qint64 kHistoryBeforeMs = 1000;

// A saved job's run an earlier window started and did not follow to its end.
struct SavedRun {
    Job job;
    qint64 historyId = -1;
    bool scheduled = false;
};

// One running job of rclone that is to be followed.
struct Found {
    qint64 id = 0;
    QDateTime started;
};

// Which of `found` are runs of saved jobs: a job's latest run still
// "running" in its history is the job rclone started last before that row
// was written (within moments). A job two rows point to is none of theirs
// (which one it is cannot be told).
QHash<qint64, SavedRun> savedRunsOf(const QList<Found>& found) {
    QHash<qint64, SavedRun> runs;
    if (found.isEmpty())
        return runs;
    const DbResult<QList<Job>> jobs = Job::getAll();
    if (!jobs.ok()) {
        appLogError(QStringLiteral("followRunningJobs - Error: the jobs could not be read: ") + jobs.error());
        return runs;
    }
    QSet<qint64> disputed;
    for (const Job& job : jobs.value()) {
        const std::optional<qint64> id = job.id();
        if (!id)
            continue;
        const DbResult<History> latest = History::getLatestHistoryOfJob(*id);
        if (!latest.ok())
            continue;
        const History& h = latest.value();
        if (!h.id() || h.status() != std::optional<QString>(QStringLiteral("running")))
            continue;
        const QDateTime at =
            QDateTime::fromString(h.startTime().value_or(QString()), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (!at.isValid())
            continue;
        const Found* last = nullptr;
        for (const Found& f : found) {
            const qint64 after = f.started.msecsTo(at);
            if (after >= -kHistoryBeforeMs && after <= kHistoryAfterMs && (!last || f.started > last->started))
                last = &f;
        }
        if (!last)
            continue;
        if (runs.contains(last->id)) {
            disputed.insert(last->id);
            continue;
        }
        runs.insert(last->id, SavedRun{job, *h.id(), h.executionType() == std::optional<qint64>(1)});
    }
    for (const qint64 id : disputed)
        runs.remove(id);
    return runs;
}

} // namespace

QCoro::Task<std::optional<QList<qint64>>> followRunningJobs(QDateTime takenOverAt, JobStateLogNotifier* ref,
                                                            int retryMs, int tries) {
    const QPointer<JobStateLogNotifier> log(ref);
    const QString server = API::serverURL();
    std::optional<QSet<qint64>> ids;
    QString why;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            const std::chrono::milliseconds pause(retryMs);
            co_await QCoro::sleepFor(pause);
        }
        if (API::serverURL() != server)
            co_return std::nullopt; // another server is selected: these jobs are not its
        ids = co_await API::listJobIds(&why);
        if (ids)
            break;
    }
    if (!ids) {
        const QString text = AppLocalizations::current().rcloneJobsUnreadable(why);
        appLogError(QStringLiteral("followRunningJobs - Error: ") + why);
        addJobStateLog(log.data(), QStringLiteral("ERROR"), QStringLiteral("Sync"), OperationStatus::failed, text);
        co_return std::nullopt;
    }
    QList<qint64> sorted(ids->begin(), ids->end());
    std::sort(sorted.begin(), sorted.end());
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    QList<Found> found;
    for (const qint64 id : sorted) {
        if (API::serverURL() != server)
            co_return std::nullopt;
        if (monitor.isMonitored(id) || API::isAnsweredJobId(server, id))
            continue;
        const API::JobStatusReply reply = co_await API::getJobStatusReply(id);
        if (reply.jobNotFound || reply.status.finished().value_or(false))
            continue;
        if (!reply.status.error().value_or(QString()).isEmpty() && !reply.status.startTime()) {
            // Its status could not be had at all: nothing tells it is running.
            appLogWarning(QStringLiteral("followRunningJobs: the status of job %1 could not be read: %2")
                              .arg(id)
                              .arg(*reply.status.error()));
            continue;
        }
        const QDateTime started = rcloneTime(reply.status.startTime());
        // A job this run started (or a window of it) is followed by its starter.
        if (!started.isValid() || started >= takenOverAt)
            continue;
        found << Found{id, started};
    }
    const QHash<qint64, SavedRun> savedRuns = savedRunsOf(found);
    QList<qint64> taken;
    for (const Found& f : found) {
        if (API::serverURL() != server)
            break;
        if (monitor.isMonitored(f.id))
            continue;
        appLogInfo(QStringLiteral("rclone was already running job %1 (since %2); it is followed")
                       .arg(f.id)
                       .arg(f.started.toString(Qt::ISODateWithMs)));
        // A run of a saved job: followed as that job's run, to its history row.
        bool followed = false;
        const auto saved = savedRuns.constFind(f.id);
        if (saved != savedRuns.cend())
            followed = co_await followTakenOverRun(saved->job, saved->historyId, saved->scheduled, f.id, log.data());
        // Otherwise with what is known of it.
        if (!followed) {
            JobStatusFetchOptions options;
            options.jobGroupVisible = true;
            const QStringList noFolders;
            const QString noPlace;
            co_await monitor.addJobStatusFetch(f.id, noFolders, noPlace, JobGroupType::none, noPlace, options);
        }
        // The group starts when rclone started the job, not now.
        const QString groupName = JobGroupInfo::groupName(f.id);
        const JobGroupInfoPtr group = co_await JobGroupManager::instance().getJobGroupInfo(groupName);
        if (group)
            group->startTime = f.started.toLocalTime();
        taken << f.id;
    }
    co_return taken;
}

} // namespace runningJobs
