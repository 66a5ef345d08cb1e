#include "controller/running_jobs_adoption.h"

#include "controller/api/api.h"
#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/group_end.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/job_group_info.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/rclone_time.h"

#include <QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QStringList>
#include <algorithm>
#include <chrono>

namespace runningJobs {

namespace {

// A run an earlier window started and did not follow to its end: a saved
// job's run, or a one-off run (of a job never saved, or since deleted).
struct SavedRun {
    std::optional<Job> job;  // nothing for a one-off run
    qint64 historyId = -1;
    bool scheduled = false;
    QString rcloneGroup;
    QString rcloneServer;  // empty: a row that names no rclone
};

// One job of rclone that is to be followed.
struct Found {
    qint64 id = 0;
    QDateTime started;
    bool finished = false;
    QString group;  // the group rclone reports for it
};

// The rows earlier windows left "running" (nothing: every such row, see
// noteRunsLeftByEarlierWindows), and the rows this process follows itself.
std::optional<QSet<qint64>>& rowsOfEarlierWindows() {
    static std::optional<QSet<qint64>> rows;
    return rows;
}
QSet<qint64>& rowsFollowedHere() {
    static QSet<qint64> rows;
    return rows;
}
// The same for the Completed entries of explorer transfers that earlier runs
// of the program left on the program's own rclone (stored with no end, their
// group an item group): their row ids noted at the main window's start
// (nothing: every such row), and the rows followed or decided here.
std::optional<QSet<qint64>>& entriesOfEarlierWindows() {
    static std::optional<QSet<qint64>> rows;
    return rows;
}
QSet<qint64>& entriesDecidedHere() {
    static QSet<qint64> rows;
    return rows;
}

// The rclone a row that names none (written by a version that did not record
// its rclone) is decided against: the one selected when the main window
// started (nothing before the first pass that has a selection).
std::optional<QString>& rcloneOfRowsNamingNone() {
    static std::optional<QString> key;
    return key;
}

void writeUnknown(qint64 historyId, const QString& why, bool noFigures = false) {
    History unknown;
    unknown.setId(historyId);
    unknown.setStatus(QStringLiteral("unknown"));
    unknown.setFailureDetails(why);
    if (noFigures) {
        // Never followed by this program: a figure it holds was not read from rclone.
        unknown.setNumBytes(std::nullopt);
        unknown.setNumFiles(std::nullopt);
    }
    const DbResult<int> updated = History::update(unknown);
    if (!updated)
        appLogError(QStringLiteral("followRunningJobs - Error: a run's history could not be written: ") +
                    updated.error());
}

// The runs whose history rows an earlier window left "running" and that
// were given to the rclone `rcloneKey` names (or that name none, when
// `rcloneKey` is the rclone selected at the start), keyed by the group their
// start gave rclone's job: the runs of saved jobs, and one-off runs (their
// rows name no saved job, or one deleted since). A row written before runs
// kept their group cannot be matched to any job: it is recorded as not known.
// A row whose saved job cannot be read now is left for a later pass.
QHash<QString, SavedRun> savedRunsByGroup(const QString& rcloneKey, JobStateLogNotifier* log) {
    QHash<QString, SavedRun> runs;
    const DbResult<QList<History>> rows = History::getRunning();
    if (!rows.ok()) {
        appLogError(QStringLiteral("followRunningJobs - Error: the history could not be read: ") + rows.error());
        addJobStateLog(log, QStringLiteral("ERROR"), QStringLiteral("Sync"), OperationStatus::failed,
                       AppLocalizations::current().runsHistoryUnreadable(rows.error()));
        return runs;
    }
    const std::optional<QSet<qint64>>& earlier = rowsOfEarlierWindows();
    for (const History& h : rows.value()) {
        if (!h.id())
            continue;
        // A run a window of this run of the program follows is that window's.
        if ((earlier && !earlier->contains(*h.id())) || rowsFollowedHere().contains(*h.id()))
            continue;
        const QString group = h.rcloneGroup().value_or(QString());
        if (!API::isRunGroup(group)) {
            writeUnknown(*h.id(), AppLocalizations::current().runFromEarlierVersion());
            continue;
        }
        const QString server = h.rcloneServer().value_or(QString());
        if (!server.isEmpty() && server != rcloneKey)
            continue;  // another rclone's run: decided when that rclone is connected
        // Decided against the rclone selected at the start; before any was
        // selected it is only followed where a job carries its group.
        if (server.isEmpty() && rcloneOfRowsNamingNone() && *rcloneOfRowsNamingNone() != rcloneKey)
            continue;
        std::optional<Job> job;
        if (h.jobId().value_or(0) > 0) {
            const DbResult<Job> saved = Job::get(*h.jobId());
            if (!saved.ok()) {
                appLogWarning(QStringLiteral("followRunningJobs: the job of history row %1 could not be read: %2")
                                  .arg(*h.id())
                                  .arg(saved.error()));
                continue;
            }
            if (saved.value().id())
                job = saved.value();
        }
        runs.insert(group, SavedRun{job, *h.id(), h.executionType() == std::optional<qint64>(1), group, server});
    }
    return runs;
}


// Where a one-off run copies from and to, as the entry an earlier run of the
// program stored for the run group `rcloneGroup` names them (rclone does not
// tell them); empty when no entry names them, or it cannot be read.
struct Places {
    QString src;
    QString dst;
};
Places placesOfEntry(const QString& rcloneGroup) {
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getByRcloneGroup(rcloneGroup);
    if (!found.ok()) {
        appLogWarning(QStringLiteral("followRunningJobs: the entry of run %1 could not be read: %2")
                          .arg(rcloneGroup, found.error()));
        return {};
    }
    if (!found.value() || found.value()->jobGroupTypeEnum() != JobGroupType::sync)
        return {};
    const DbJobGroupInfo& entry = *found.value();
    return Places{entry.srcRemote().value_or(QString()) + entry.srcPath().value_or(QString()),
                  entry.dstRemote().value_or(QString()) + entry.dstPath().value_or(QString())};
}


// The runs of `unseen` (rows still "running" that rclone's jobs do not carry)
// decided by rclone's statistics groups (endOfGroup): a group that holds
// something of the run tells how it ended on this rclone; one that holds
// nothing leaves the run not known, for `notListed`. The list of groups is
// asked before the statistics of any group (asking for a group makes one).
// Nothing is written while rclone does not tell its groups, or the
// statistics or the files of a group it lists: the run is decided on a
// later pass.
QCoro::Task<void> settleRunsNoJobCarries(QList<SavedRun> unseen, QString notListed, QString server) {
    QString why;
    const std::optional<QSet<QString>> groups = co_await API::listStatsGroups(&why);
    if (!groups) {
        appLogWarning(QStringLiteral("followRunningJobs: rclone's statistics groups could not be read: ") + why);
        co_return;
    }
    const AppLocalizations& t = AppLocalizations::current();
    for (const SavedRun& run : unseen) {
        if (API::serverURL() != server)
            co_return;
        // Only a row still "running" (it may have been completed meanwhile).
        const auto row = History::getHistory(run.historyId);
        if (!row.ok() || !row.value() || row.value()->status() != std::optional<QString>(QStringLiteral("running")))
            continue;
        const GroupEnd ended = co_await endOfGroup(run.rcloneGroup, groups->contains(run.rcloneGroup));
        if (ended.read == GroupEnd::Read::notRead)
            continue;
        if (ended.read == GroupEnd::Read::nothing) {
            // A row that names no rclone says so: the rclone it was decided
            // against need not be the one it was given to.
            const bool namesNone = run.rcloneServer.isEmpty();
            const QString why = namesNone ? t.runNamesNoRclone() : notListed;
            appLogWarning(QStringLiteral("followRunningJobs: rclone does not list the run of history row %1: %2")
                              .arg(run.historyId)
                              .arg(why));
            writeUnknown(run.historyId, why, namesNone);
            rowsFollowedHere().insert(run.historyId);
            CoreTransferredNotifier::EarlierRunEnd end;
            end.outcome = JobOutcome::unknown;
            end.reason = why;
            co_await CoreTransferredNotifier::instance().endEarlierEntry(run.rcloneGroup, end);
            continue;
        }
        // rclone ended the run while no window followed it: its group tells how.
        const StatsItem& stats = *ended.end.stats;
        appLogInfo(QStringLiteral("followRunningJobs: the run of history row %1 ended on rclone: %2")
                       .arg(run.historyId)
                       .arg(ended.failed ? QStringLiteral("error: ") + ended.error : QStringLiteral("success")));
        History h;
        h.setId(run.historyId);
        h.setStatus(ended.failed ? QStringLiteral("error") : QStringLiteral("completed"));
        h.setNumBytes(stats.bytes());
        h.setNumFiles(stats.transfers());
        if (ended.end.seconds)
            h.setElapsedTime(qint64(*ended.end.seconds + 0.5));
        h.setFailureDetails(ended.end.reason);
        const DbResult<int> updated = History::update(h);
        if (!updated)
            appLogError(QStringLiteral("followRunningJobs - Error: a run's history could not be written: ") +
                        updated.error());
        rowsFollowedHere().insert(run.historyId);
        co_await CoreTransferredNotifier::instance().endEarlierEntry(run.rcloneGroup, ended.end);
    }
}
} // namespace

namespace {

// Transfers second windows left to this window, not followed yet: they are
// followed while the program's own rclone is selected.
QList<TransfersLeft>& transfersWaiting() {
    static QList<TransfersLeft> waiting;
    return waiting;
}

// A transfer left to this window that it cannot follow: its entry tells why.
QCoro::Task<void> endLeftTransfer(QString sessionId, TransferLeft transfer, QString why) {
    appLogWarning(QStringLiteral("The transfer of job %1 left by a window is not followed: %2").arg(transfer.jobId).arg(why));
    CoreTransferredNotifier::EarlierRunEnd end;
    end.outcome = JobOutcome::unknown;
    end.reason = why;
    const QString name = JobGroupInfo::groupName(transfer.jobId);
    co_await CoreTransferredNotifier::instance().endStoredEntry(sessionId, transfer.runKey, name, end);
}

// The folders a transfer changes, as its explorer named them: its
// destination, and for a move or a delete its source as well.
QStringList foldersOf(const DbJobGroupInfo& row, JobGroupType type) {
    const auto key = [](const std::optional<QString>& remote, const std::optional<QString>& path) {
        const QString r = remote.value_or(QString());
        return (r.isEmpty() ? QStringLiteral("/") : r) + QLatin1Char(':') + path.value_or(QString());
    };
    QStringList folders{key(row.dstRemote(), row.dstPath())};
    if (type == JobGroupType::move || type == JobGroupType::delete_) {
        const QString source = key(row.srcRemote(), row.srcPath());
        if (!folders.contains(source))
            folders << source;
    }
    return folders;
}

// Follows the job `jobId` of the selected rclone (at `address`) as the
// explorer's transfer whose Completed entry is `row` (of the run `sessionId`,
// its key `runKey`), with the other jobs of its action (`batch`): shown and
// counted as a transfer of this window, its end and rclone's figures (of its
// own group, when the entry keeps one) completing that one entry. `extra`:
// the rclone it belongs to and what is done at its end, when known.
QCoro::Task<void> followAsStoredEntry(qint64 jobId, DbJobGroupInfo row, QString sessionId, QString runKey,
                                      QList<qint64> batch, QString address, JobStatusFetchOptions extra = {}) {
    const QString itemGroup = row.rcloneGroup().value_or(QString());
    if (API::isItemGroup(itemGroup))
        API::rememberRunGroup(address, jobId, itemGroup);
    const JobGroupType type = jobGroupTypeFromStoredLabel(row.jobGroupType()).value_or(JobGroupType::none);
    JobStatusFetchOptions options = std::move(extra);
    options.srcPath = row.srcPath().value_or(QString());
    options.dstPath = row.dstPath().value_or(QString());
    options.jobGroupVisible = row.visible().value_or(true);
    options.batchJobIds = std::move(batch);
    options.continues = JobStatusFetchOptions::EarlierEntry{sessionId, runKey, row.startTimeAsDateTime()};
    const QStringList folders = foldersOf(row, type);
    const QString srcRemote = row.srcRemote().value_or(QString());
    const QString dstRemote = row.dstRemote().value_or(QString());
    co_await JobStatusNotifier::instance().addJobStatusFetch(jobId, folders, dstRemote, type, srcRemote,
                                                             std::move(options));
}

// The Completed entries of explorer transfers that earlier runs of the
// program left on its own rclone (see entriesOfEarlierWindows), not followed
// or decided here yet, keyed by their group. Empty when they cannot be read
// (said in the log; they are looked at again on a later pass).
QHash<QString, DbJobGroupInfo> transfersLeftByGroup() {
    QHash<QString, DbJobGroupInfo> left;
    const DbResult<QList<DbJobGroupInfo>> rows =
        DbJobGroupInfo::getUnendedOfGroups(QString::fromLatin1(API::kItemGroupPrefix));
    if (!rows.ok()) {
        appLogError(QStringLiteral("followRunningJobs - Error: the transfers left running could not be read: ") +
                    rows.error());
        return left;
    }
    const std::optional<QSet<qint64>>& earlier = entriesOfEarlierWindows();
    for (const DbJobGroupInfo& row : rows.value()) {
        const qint64 id = row.id().value_or(0);
        if (id <= 0 || (earlier && !earlier->contains(id)) || entriesDecidedHere().contains(id))
            continue;
        left.insert(row.rcloneGroup().value_or(QString()), row);
    }
    return left;
}

// The transfers of `unseen` (entries left running whose group no job of
// rclone carries) decided by their statistics groups (endOfGroup): a group
// that holds something tells how the transfer ended, and is dropped from
// rclone once that end is stored; one that holds nothing leaves the transfer
// not known, for `notListed`. Nothing is written while rclone does not tell
// its groups, or the statistics or the files of a group it lists.
QCoro::Task<void> settleTransfersNoJobCarries(QList<DbJobGroupInfo> unseen, QString notListed, QString server) {
    // Every question and the drop of a group go to the rclone asked first,
    // whatever is selected once an answer or a store was awaited.
    const std::optional<API::Target> target = API::selectedTarget();
    if (!target || target->address != server)
        co_return;
    QString why;
    const std::optional<QSet<QString>> groups = co_await API::listStatsGroups(&why, target);
    if (!groups) {
        appLogWarning(QStringLiteral("followRunningJobs: rclone's statistics groups could not be read: ") + why);
        co_return;
    }
    CoreTransferredNotifier& completed = CoreTransferredNotifier::instance();
    for (const DbJobGroupInfo& row : unseen) {
        if (API::serverURL() != server)
            co_return;
        const QString group = row.rcloneGroup().value_or(QString());
        const QString sessionId = row.sessionId().value_or(QString());
        const QString runKey = row.runKey().value_or(QString());
        const QString name = row.jobGroupIdString().value_or(QString());
        GroupEnd ended = co_await endOfGroup(group, groups->contains(group), target);
        if (ended.read == GroupEnd::Read::notRead || API::serverURL() != server)
            continue;
        entriesDecidedHere().insert(row.id().value_or(0));
        if (ended.read == GroupEnd::Read::nothing) {
            appLogWarning(QStringLiteral("followRunningJobs: rclone does not list the transfer of %1 of %2: %3")
                              .arg(name, sessionId, notListed));
            ended.end.outcome = JobOutcome::unknown;
            ended.end.reason = notListed;
            co_await completed.endStoredEntry(sessionId, runKey, name, ended.end);
            continue;
        }
        appLogInfo(QStringLiteral("followRunningJobs: the transfer of %1 of %2 ended on rclone: %3")
                       .arg(name, sessionId)
                       .arg(ended.failed ? QStringLiteral("error: ") + ended.error : QStringLiteral("success")));
        const bool stored = co_await completed.endStoredEntry(sessionId, runKey, name, ended.end);
        // Its end is stored: its group is not read again.
        if (stored) co_await API::deleteStatsGroup(group, target);
    }
}

// Follows the transfers waiting while the program's own rclone is selected;
// the end of each is told in `ref`'s Log.
QCoro::Task<void> followTransfersWaiting(QPointer<JobStateLogNotifier> ref) {
    const ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
    if (!selected || !selected->isInternal || transfersWaiting().isEmpty())
        co_return;
    const JobStatusNotifier::Server server = JobStatusNotifier::currentServer();
    // They belong to that rclone: followed there whatever is selected later.
    const std::optional<API::Target> target = API::selectedTarget();
    const QString address = API::serverURL();
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const AppLocalizations& t = AppLocalizations::current();
    QList<TransfersLeft> waiting = std::exchange(transfersWaiting(), {});
    while (!waiting.isEmpty()) {
        TransfersLeft left = waiting.takeFirst();
        if (server.pid == 0 || server.pid != left.rclonePid) {
            // The rclone that ran them has ended: the one running now cannot know them.
            for (const TransferLeft& transfer : left.transfers)
                co_await endLeftTransfer(left.sessionId, transfer, t.runRcloneReplaced());
            continue;
        }
        while (!left.transfers.isEmpty()) {
            if (API::serverURL() != address || JobStatusNotifier::currentServer() != server) {
                // Another server was selected meanwhile: the rest waits for this one.
                transfersWaiting() << left;
                transfersWaiting() << waiting;
                co_return;
            }
            const TransferLeft transfer = left.transfers.takeFirst();
            if (monitor.isMonitored(transfer.jobId))
                continue;
            const QString name = JobGroupInfo::groupName(transfer.jobId);
            const DbResult<std::optional<DbJobGroupInfo>> stored =
                DbJobGroupInfo::getGroup(left.sessionId, transfer.runKey, name);
            if (!stored.ok() || !stored.value()) {
                appLogWarning(QStringLiteral("The entry of the transfer of job %1 left by a window cannot be read: %2")
                                  .arg(transfer.jobId)
                                  .arg(stored.ok() ? QStringLiteral("not stored") : stored.error()));
            }
            const API::JobStatusReply reply = co_await API::getJobStatusReply(transfer.jobId);
            if (API::serverURL() != address || JobStatusNotifier::currentServer() != server) {
                // The answer may be another server's: this one is asked again once it is selected.
                left.transfers.prepend(transfer);
                transfersWaiting() << left;
                transfersWaiting() << waiting;
                co_return;
            }
            if (reply.jobNotFound) {
                co_await endLeftTransfer(left.sessionId, transfer, t.runNoLongerListed());
                continue;
            }
            if (monitor.isMonitored(transfer.jobId))
                continue;
            // Followed from here as the window that started it followed it
            // (a status that cannot be read now is the monitor's to wait for).
            const DbJobGroupInfo row = stored.ok() && stored.value() ? *stored.value() : DbJobGroupInfo();
            // It belongs to that rclone, and what the window that started it
            // would have done at its end is done here.
            JobStatusFetchOptions extra;
            if (target) {
                extra.target = target;
                extra.targetPid = server.pid;
            }
            if (transfer.end) {
                extra.endSteps = transfer.end;
                extra.onJobFinished = FileOperation::finishOfLeftTransfer(ref.data(), *transfer.end, target);
            }
            appLogInfo(QStringLiteral("This window follows the transfer of job %1 that a window left to it").arg(transfer.jobId));
            co_await followAsStoredEntry(transfer.jobId, row, left.sessionId, transfer.runKey, transfer.batch, address,
                                         std::move(extra));
        }
    }
}

// --- Transfers left on an outside rclone --------------------------------------

// The transfers left on outside rclones that no connection of this window
// reached when they were left: they go on there, and a start of the program
// on that connection (or its selection) takes them up. Kept with the
// preferences, as the hand-over wrote them.
const QString kTransfersGoingOnKey = QStringLiteral("transfersGoingOnElsewhere");

// The connection of this window that reaches the outside rclone `rclone`
// (API::rcloneKeyOf): the selected one first; null when none does.
ConnectionInfoPtr connectionReaching(const QString& rclone) {
    const ConnectionController& connections = ConnectionController::instance();
    const auto reaches = [&](const ConnectionInfoPtr& c) {
        return c && !c->isInternal && API::rcloneKeyOf(c) == rclone;
    };
    if (reaches(connections.selectedConnection()))
        return connections.selectedConnection();
    for (const ConnectionInfoPtr& c : connections.connections())
        if (reaches(c))
            return c;
    return {};
}

// Follows a transfer left on the outside rclone `connection` reaches, there
// (whatever connection is selected later), as the window that started it
// followed it; its end completes that window's entry. `checkStart`: the job
// of that number must have started no later than the entry did (a start of
// the program long after the hand-over: the rclone may have been started
// anew and numbers its jobs from 1 again).
QCoro::Task<void> followOutsideTransfer(QString sessionId, TransferLeft transfer, ConnectionInfoPtr connection,
                                        bool checkStart, QPointer<JobStateLogNotifier> ref) {
    const API::Target target = API::targetOf(connection);
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const QHash<qint64, JobStatusNotifier::Server> servers = monitor.monitoredServers();
    const auto followed = servers.constFind(transfer.jobId);
    if (followed != servers.cend() && followed->pid == 0 && followed->address == target.address)
        co_return;  // followed already
    const QString name = JobGroupInfo::groupName(transfer.jobId);
    const DbResult<std::optional<DbJobGroupInfo>> stored = DbJobGroupInfo::getGroup(sessionId, transfer.runKey, name);
    if (!stored.ok() || !stored.value()) {
        appLogWarning(QStringLiteral("The entry of the transfer of job %1 left by a window cannot be read: %2")
                          .arg(transfer.jobId)
                          .arg(stored.ok() ? QStringLiteral("not stored") : stored.error()));
    }
    const DbJobGroupInfo row = stored.ok() && stored.value() ? *stored.value() : DbJobGroupInfo();
    const AppLocalizations& t = AppLocalizations::current();
    if (checkStart) {
        const std::optional<API::Target> there = target;
        const API::JobStatusReply reply = co_await API::getJobStatusReply(transfer.jobId, there);
        // rclone forgot the job after its end: its own group there (the one
        // its entry names) may still hold that end, which the monitor reads.
        bool endInGroup = false;
        const QString itemGroup = row.rcloneGroup().value_or(QString());
        if (reply.jobNotFound && API::isItemGroup(itemGroup) && transfer.batch.isEmpty()) {
            QString why;
            const std::optional<QSet<QString>> groups = co_await API::listStatsGroups(&why, there);
            if (groups && groups->contains(itemGroup)) {
                const GroupEnd ended = co_await endOfGroup(itemGroup, true, there);
                endInGroup = ended.read == GroupEnd::Read::ended;
            }
        }
        if (reply.jobNotFound && !endInGroup) {
            const QString why = t.runNoLongerListed();
            co_await endLeftTransfer(sessionId, transfer, why);
            co_return;
        }
        const QDateTime started = rcloneTime(reply.status.startTime());
        const QDateTime entryStarted = row.startTimeAsDateTime();
        // A little leeway for the clocks of two machines.
        constexpr qint64 kClockLeewaySecs = 60;
        if (started.isValid() && entryStarted.isValid() && started > entryStarted.addSecs(kClockLeewaySecs)) {
            const QString why = t.runRcloneReplaced();
            co_await endLeftTransfer(sessionId, transfer, why);
            co_return;
        }
    }
    // It belongs to that rclone, and what the window that started it would
    // have done at its end is done here.
    JobStatusFetchOptions extra;
    extra.target = target;
    extra.targetPid = 0;
    if (transfer.end) {
        const std::optional<API::Target> there = target;
        extra.endSteps = transfer.end;
        extra.onJobFinished = FileOperation::finishOfLeftTransfer(ref.data(), *transfer.end, there);
    }
    appLogInfo(QStringLiteral("This window follows the transfer of job %1 on %2 that a window left to it")
                   .arg(transfer.jobId)
                   .arg(target.rcloneKey));
    co_await followAsStoredEntry(transfer.jobId, row, sessionId, transfer.runKey, transfer.batch, target.address,
                                 std::move(extra));
}

} // namespace

QCoro::Task<void> takeUpTransfersOnOutsideServer(TransfersLeft left, bool atStart, JobStateLogNotifier* ref) {
    const QPointer<JobStateLogNotifier> log(ref);
    if (left.rclone.isEmpty() || left.transfers.isEmpty())
        co_return;
    const ConnectionInfoPtr connection = connectionReaching(left.rclone);
    if (connection) {
        for (const TransferLeft& transfer : left.transfers)
            co_await followOutsideTransfer(left.sessionId, transfer, connection, atStart, log);
        co_return;
    }
    // No connection of this window reaches that rclone: the transfers go on
    // there, their entries say so, and a start on that connection takes them up.
    const QString why = AppLocalizations::current().transferGoesOnElsewhere(left.rclone);
    appLogInfo(QStringLiteral("%1 transfer(s) left by a window go on at %2, which this window is not connected to")
                   .arg(left.transfers.size())
                   .arg(left.rclone));
    Preferences& prefs = Preferences::instance();
    prefs.reload();
    QStringList goingOn = prefs.getStringList(kTransfersGoingOnKey);
    goingOn << transfersLeftTexts(left);
    prefs.setStringList(kTransfersGoingOnKey, goingOn);
    for (const TransferLeft& transfer : left.transfers) {
        CoreTransferredNotifier::EarlierRunEnd end;
        end.outcome = JobOutcome::unknown;
        end.reason = why;
        const QString name = JobGroupInfo::groupName(transfer.jobId);
        co_await CoreTransferredNotifier::instance().endStoredEntry(left.sessionId, transfer.runKey, name, end);
    }
}

QCoro::Task<void> followTransfersGoingOnElsewhere(JobStateLogNotifier* ref) {
    const QPointer<JobStateLogNotifier> log(ref);
    const ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
    if (!selected || selected->isInternal)
        co_return;
    const QString rclone = API::rcloneKeyOf(selected);
    Preferences& prefs = Preferences::instance();
    prefs.reload();
    const QStringList goingOn = prefs.getStringList(kTransfersGoingOnKey);
    QStringList kept;
    QList<TransfersLeft> taken;
    for (const QString& text : goingOn) {
        const std::optional<TransfersLeft> left = parseTransfersLeft(text);
        if (!left) {
            appLogWarning(QStringLiteral("A transfer left going on elsewhere does not read: ") + text);
            continue;
        }
        if (left->rclone == rclone)
            taken << *left;
        else
            kept << text;
    }
    if (taken.isEmpty())
        co_return;
    // Taken up once: written before they are followed.
    prefs.setStringList(kTransfersGoingOnKey, kept);
    for (const TransfersLeft& left : taken)
        co_await takeUpTransfersOnOutsideServer(left, true, log.data());
}

QCoro::Task<void> takeUpTransfersLeftByWindow(TransfersLeft left, JobStateLogNotifier* ref) {
    if (left.transfers.isEmpty())
        co_return;
    const QPointer<JobStateLogNotifier> log(ref);
    if (!left.rclone.isEmpty()) {
        co_await takeUpTransfersOnOutsideServer(std::move(left), false, ref);
        co_return;
    }
    transfersWaiting() << left;
    co_await followTransfersWaiting(log);
}

void noteRunsLeftByEarlierWindows() {
    const DbResult<QList<History>> rows = History::getRunning();
    QSet<qint64> ids;
    if (rows.ok()) {
        for (const History& h : rows.value())
            if (h.id())
                ids.insert(*h.id());
    } else {
        // Nothing is decided then: a run a window of now follows is never
        // taken for one an earlier window left.
        appLogError(QStringLiteral("followRunningJobs - Error: the history could not be read: ") + rows.error());
        addJobStateLog(&JobStateLogNotifier::instance(), QStringLiteral("ERROR"), QStringLiteral("Sync"),
                       OperationStatus::failed, AppLocalizations::current().runsHistoryUnreadable(rows.error()));
    }
    rowsOfEarlierWindows() = ids;
    // The explorer transfers left so: unread, none is decided in this process.
    const DbResult<QList<DbJobGroupInfo>> entries =
        DbJobGroupInfo::getUnendedOfGroups(QString::fromLatin1(API::kItemGroupPrefix));
    QSet<qint64> entryIds;
    if (entries.ok()) {
        for (const DbJobGroupInfo& e : entries.value())
            if (e.id())
                entryIds.insert(*e.id());
    } else {
        appLogError(QStringLiteral("followRunningJobs - Error: the transfers left running could not be read: ") +
                    entries.error());
    }
    entriesOfEarlierWindows() = entryIds;
}

QCoro::Task<void> takeUpRunsLeftByWindow(QStringList groups, JobStateLogNotifier* ref) {
    const QPointer<JobStateLogNotifier> log(ref);
    const DbResult<QList<History>> rows = History::getRunning();
    if (!rows.ok()) {
        appLogError(QStringLiteral("followRunningJobs - Error: the history could not be read: ") + rows.error());
        addJobStateLog(log.data(), QStringLiteral("ERROR"), QStringLiteral("Sync"), OperationStatus::failed,
                       AppLocalizations::current().runsHistoryUnreadable(rows.error()));
        co_return;
    }
    bool any = false;
    const QString selected = API::selectedRcloneKey();
    for (const History& h : rows.value()) {
        const QString group = h.rcloneGroup().value_or(QString());
        // A run names the rclone it was given to: the program's own, or an outside one.
        const QString server = h.rcloneServer().value_or(QString());
        if (!h.id() || !API::isRunGroup(group) || !groups.contains(group) || server.isEmpty())
            continue;
        if (std::optional<QSet<qint64>>& earlier = rowsOfEarlierWindows())
            earlier->insert(*h.id());
        any = true;
        if (server != QLatin1String(API::kEmbeddedRclone) && server != selected) {
            // This window is not connected to that rclone: the run goes on
            // there, and is followed once it is selected (or at a start on it).
            History goingOn;
            goingOn.setId(*h.id());
            goingOn.setFailureDetails(AppLocalizations::current().runGoesOnElsewhere(server));
            const DbResult<int> updated = History::update(goingOn);
            if (!updated)
                appLogError(QStringLiteral("followRunningJobs - Error: a run's history could not be written: ") +
                            updated.error());
            appLogInfo(QStringLiteral("A window left run %1 on %2, which this window is not connected to").arg(group, server));
        }
    }
    if (any)
        co_await settleRunsOfSelectedServer(log.data());
}

QCoro::Task<std::optional<QList<qint64>>> settleRuns(RunsOfServer how, JobStateLogNotifier* ref, int retryMs,
                                                     int tries) {
    const QPointer<JobStateLogNotifier> log(ref);
    const QString server = API::serverURL();
    if (server.isEmpty() || how.rcloneKey.isEmpty())
        co_return std::nullopt;
    // Nothing to ask rclone about: no run or transfer left for it, no job to take up.
    if (!how.strangersBefore && savedRunsByGroup(how.rcloneKey, log.data()).isEmpty() &&
        (!how.ownRclone || transfersLeftByGroup().isEmpty()))
        co_return QList<qint64>();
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
    // The groups rclone lists; while a job's status cannot be read, rclone
    // has not told which groups it holds.
    QSet<QString> listed;
    bool allRead = true;
    for (const qint64 id : sorted) {
        if (API::serverURL() != server)
            co_return std::nullopt;
        const API::JobStatusReply reply = co_await API::getJobStatusReply(id);
        if (reply.jobNotFound)
            continue;
        if (!reply.status.error().value_or(QString()).isEmpty() && !reply.status.startTime()) {
            // Its status could not be had at all: nothing tells it is running.
            appLogWarning(QStringLiteral("followRunningJobs: the status of job %1 could not be read: %2")
                              .arg(id)
                              .arg(*reply.status.error()));
            allRead = false;
            continue;
        }
        const QString group = reply.status.group().value_or(QString());
        if (!group.isEmpty())
            listed.insert(group);
        if (monitor.isMonitored(id))
            continue;
        const QDateTime started = rcloneTime(reply.status.startTime());
        found << Found{id, started, reply.status.finished().value_or(false), group};
    }
    // A saved run is the job that carries its group, and only that job; it
    // is followed (to its end, also when it ended meanwhile) and completes
    // the run's own history row.
    const QHash<QString, SavedRun> savedRuns = savedRunsByGroup(how.rcloneKey, log.data());
    // An explorer's transfer left on the program's own rclone is the job that
    // carries its group; it completes its own entry.
    const QHash<QString, DbJobGroupInfo> transfersLeft =
        how.ownRclone ? transfersLeftByGroup() : QHash<QString, DbJobGroupInfo>();
    QList<qint64> taken;
    for (const Found& f : found) {
        if (API::serverURL() != server)
            co_return std::nullopt;
        if (monitor.isMonitored(f.id))
            continue;
        const auto transfer = API::isItemGroup(f.group) ? transfersLeft.constFind(f.group) : transfersLeft.cend();
        if (transfer != transfersLeft.cend() && !entriesDecidedHere().contains(transfer->id().value_or(0))) {
            entriesDecidedHere().insert(transfer->id().value_or(0));
            appLogInfo(QStringLiteral("rclone was already running job %1 (since %2); it is followed as the "
                                      "transfer %3 of %4 left to this start")
                           .arg(f.id)
                           .arg(f.started.toString(Qt::ISODateWithMs),
                                transfer->jobGroupIdString().value_or(QString()),
                                transfer->sessionId().value_or(QString())));
            const QString sessionId = transfer->sessionId().value_or(QString());
            const QString runKey = transfer->runKey().value_or(QString());
            const QList<qint64> noBatch;
            const DbJobGroupInfo entry = *transfer;
            co_await followAsStoredEntry(f.id, entry, sessionId, runKey, noBatch, server);
            taken << f.id;
            continue;
        }
        const auto saved = API::isRunGroup(f.group) ? savedRuns.constFind(f.group) : savedRuns.cend();
        const bool ownRun = saved != savedRuns.cend() && !rowsFollowedHere().contains(saved->historyId);
        if (!ownRun) {
            // A job of no saved run is shown as found running only on the
            // rclone taken over, when an earlier window started it; one that
            // ended was followed by whoever started it.
            if (!how.strangersBefore || f.finished || !f.started.isValid() || f.started >= *how.strangersBefore)
                continue;
        }
        appLogInfo(QStringLiteral("rclone was already running job %1 (since %2); it is followed")
                       .arg(f.id)
                       .arg(f.started.toString(Qt::ISODateWithMs)));
        bool followed = false;
        if (ownRun && saved->job) {
            rowsFollowedHere().insert(saved->historyId);
            followed = co_await followTakenOverRun(*saved->job, saved->historyId, saved->scheduled, f.id, log.data(),
                                                   saved->rcloneGroup, how.rcloneKey);
        } else if (ownRun) {
            // A one-off run: its places are those its entry names.
            rowsFollowedHere().insert(saved->historyId);
            const Places places = placesOfEntry(saved->rcloneGroup);
            co_await followTakenOverOneOffRun(places.src, places.dst, saved->historyId, saved->scheduled, f.id,
                                              log.data(), saved->rcloneGroup, how.rcloneKey);
            followed = true;
        }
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
        if (group && f.started.isValid())
            group->startTime = f.started.toLocalTime();
        taken << f.id;
    }
    // A run given to this rclone whose group no job carries: rclone ended it
    // while no window followed it, or does not know it (started anew, or it
    // forgot the run). A row that names no rclone is here only when this is
    // the rclone selected at the start, and is decided the same way.
    if (allRead && API::serverURL() == server) {
        QList<SavedRun> unseen;
        for (const SavedRun& run : savedRuns) {
            if ((run.rcloneServer.isEmpty() && !rcloneOfRowsNamingNone()) || listed.contains(run.rcloneGroup) ||
                rowsFollowedHere().contains(run.historyId))
                continue;
            unseen << run;
        }
        if (!unseen.isEmpty())
            co_await settleRunsNoJobCarries(unseen, how.notListed, server);
        QList<DbJobGroupInfo> transfersUnseen;
        for (const DbJobGroupInfo& row : transfersLeft)
            if (!listed.contains(row.rcloneGroup().value_or(QString())) &&
                !entriesDecidedHere().contains(row.id().value_or(0)))
                transfersUnseen << row;
        if (!transfersUnseen.isEmpty() && API::serverURL() == server)
            co_await settleTransfersNoJobCarries(transfersUnseen, how.notListed, server);
    }
    co_return taken;
}

QCoro::Task<std::optional<QList<qint64>>> followRunningJobs(QDateTime takenOverAt, JobStateLogNotifier* ref,
                                                            int retryMs, int tries) {
    RunsOfServer how;
    how.rcloneKey = API::selectedRcloneKey();
    how.notListed = AppLocalizations::current().runNoLongerListed();
    how.strangersBefore = takenOverAt;
    how.ownRclone = true;
    co_return co_await settleRuns(std::move(how), ref, retryMs, tries);
}

QCoro::Task<void> settleRunsOfSelectedServer(JobStateLogNotifier* ref, int retryMs, int tries) {
    static bool busy = false;
    static bool again = false;
    if (busy) {
        again = true;  // the pass under way looks again once it ends
        co_return;
    }
    busy = true;
    const QPointer<JobStateLogNotifier> log(ref);
    do {
        again = false;
        const ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
        if (!selected)
            break;
        RunsOfServer how;
        how.rcloneKey = API::rcloneKeyOf(selected);
        how.notListed = AppLocalizations::current().runNoLongerListed();
        // The rows that name no rclone are this one's, the first selected.
        if (!rcloneOfRowsNamingNone() && !how.rcloneKey.isEmpty())
            rcloneOfRowsNamingNone() = how.rcloneKey;
        how.ownRclone = selected->isInternal;
        if (selected->isInternal) {
            const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
            const bool takenOver = manager && manager->takenOverServerInUse() &&
                                   QUrl(selected->remoteAddress).port() == manager->port();
            if (takenOver)
                how.strangersBefore = manager->takenOverAt();
            else
                // The rclone the runs were given to has ended: this one was
                // started anew and cannot know them.
                how.notListed = AppLocalizations::current().runRcloneReplaced();
        }
        co_await settleRuns(std::move(how), log.data(), retryMs, tries);
        // The transfers second windows left while another server was selected.
        if (selected->isInternal)
            co_await followTransfersWaiting(log);
        else
            co_await followTransfersGoingOnElsewhere(log.data());
    } while (again);
    busy = false;
}

QCoro::Task<void> recordTransfersWaitingAtQuit(bool rcloneStops) {
    if (transfersWaiting().isEmpty())
        co_return;
    const QList<TransfersLeft> waiting = std::exchange(transfersWaiting(), {});
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    const qint64 own = manager && manager->port() != -1 ? manager->processId() : 0;
    const AppLocalizations& t = AppLocalizations::current();
    CoreTransferredNotifier& completed = CoreTransferredNotifier::instance();
    for (const TransfersLeft& left : waiting) {
        const bool goesOn = !rcloneStops && own != 0 && left.rclonePid == own;
        for (const TransferLeft& transfer : left.transfers) {
            const QString name = JobGroupInfo::groupName(transfer.jobId);
            bool stored = false;
            if (goesOn) {
                appLogInfo(QStringLiteral("The transfer of job %1 left by a window goes on at quit: the next start "
                                          "follows it")
                               .arg(transfer.jobId));
                stored = co_await completed.leaveStoredEntryToNextStart(left.sessionId, transfer.runKey, name,
                                                                        t.transferStillRunningAtQuit());
            } else {
                CoreTransferredNotifier::EarlierRunEnd end;
                end.outcome = JobOutcome::unknown;
                end.reason = t.runUnseenAtQuit();
                stored = co_await completed.endStoredEntry(left.sessionId, transfer.runKey, name, end);
            }
            if (!stored)
                appLogWarning(QStringLiteral("The entry of the transfer of job %1 left by a window was not stored at quit")
                                  .arg(transfer.jobId));
        }
    }
}

} // namespace runningJobs
