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

// A saved job's run an earlier window started and did not follow to its end.
struct SavedRun {
    Job job;
    qint64 historyId = -1;
    bool scheduled = false;
    QString rcloneGroup;
};

// One job of rclone that is to be followed.
struct Found {
    qint64 id = 0;
    QDateTime started;
    bool finished = false;
    QString group;  // the group rclone reports for it
};

// The runs of saved jobs whose history rows an earlier window left
// "running", keyed by the group their start gave rclone's job. A row written
// before runs kept their group cannot be matched to any job: it is recorded
// as not known.
QHash<QString, SavedRun> savedRunsByGroup(JobStateLogNotifier* log) {
    QHash<QString, SavedRun> runs;
    const DbResult<QList<History>> rows = History::getRunning();
    if (!rows.ok()) {
        appLogError(QStringLiteral("followRunningJobs - Error: the history could not be read: ") + rows.error());
        addJobStateLog(log, QStringLiteral("ERROR"), QStringLiteral("Sync"), OperationStatus::failed,
                       AppLocalizations::current().runsHistoryUnreadable(rows.error()));
        return runs;
    }
    for (const History& h : rows.value()) {
        if (!h.id() || !h.jobId())
            continue;
        const QString group = h.rcloneGroup().value_or(QString());
        if (!API::isRunGroup(group)) {
            History unknown;
            unknown.setId(*h.id());
            unknown.setStatus(QStringLiteral("unknown"));
            unknown.setFailureDetails(AppLocalizations::current().runFromEarlierVersion());
            const DbResult<int> updated = History::update(unknown);
            if (!updated)
                appLogError(QStringLiteral("followRunningJobs - Error: a run's history could not be written: ") +
                            updated.error());
            continue;
        }
        const DbResult<Job> job = Job::get(*h.jobId());
        if (!job.ok() || !job.value().id())
            continue;
        runs.insert(group, SavedRun{job.value(), *h.id(), h.executionType() == std::optional<qint64>(1), group});
    }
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
        if (monitor.isMonitored(id))
            continue;
        const API::JobStatusReply reply = co_await API::getJobStatusReply(id);
        if (reply.jobNotFound)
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
        found << Found{id, started, reply.status.finished().value_or(false), reply.status.group().value_or(QString())};
    }
    // A saved run is the job that carries its group, and only that job; it
    // is followed (to its end, also when it ended meanwhile) and completes
    // the run's own history row.
    const QHash<QString, SavedRun> savedRuns = savedRunsByGroup(log.data());
    QList<qint64> taken;
    for (const Found& f : found) {
        if (API::serverURL() != server)
            break;
        if (monitor.isMonitored(f.id))
            continue;
        const auto saved = API::isRunGroup(f.group) ? savedRuns.constFind(f.group) : savedRuns.cend();
        const bool ownRun = saved != savedRuns.cend();
        // An ended job that is no saved run was followed by whoever started it.
        if (f.finished && !ownRun)
            continue;
        appLogInfo(QStringLiteral("rclone was already running job %1 (since %2); it is followed")
                       .arg(f.id)
                       .arg(f.started.toString(Qt::ISODateWithMs)));
        bool followed = false;
        if (ownRun)
            followed = co_await followTakenOverRun(saved->job, saved->historyId, saved->scheduled, f.id, log.data(),
                                                   saved->rcloneGroup);
        // Otherwise with what is known of it.
        if (!followed) {
            // Its figures are those of the group rclone reports for it.
            if (!f.group.isEmpty())
                API::rememberRunGroup(server, f.id, f.group);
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
