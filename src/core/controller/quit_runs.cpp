#include "controller/quit_runs.h"

#include "controller/api/api.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/running_jobs_adoption.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "model/connection_info.h"
#include "model/json_field.h"
#include "model/stats_item.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/log.h"

#include <functional>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>

namespace {

// How long one question to rclone may take at quit, and how long its jobs
// are given to tell their end once asked to stop.
constexpr int kEndPollMs = 100;

// Whether the rclone of `server` is the one quitting stops.
bool stopsWithQuit(const JobStatusNotifier::Server& server, bool killRclone) {
    if (!killRclone || server.pid == 0)
        return false;
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    return manager && manager->port() != -1 && manager->processId() == server.pid;
}

// Whether `server` is the program's own rclone (running now).
bool isOwnRclone(const JobStatusNotifier::Server& server) {
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    return server.pid != 0 && manager && manager->port() != -1 && manager->processId() == server.pid;
}

// What becomes of a job that goes on without the program: a sync run is
// followed by the next start through its history; an explorer's transfer on
// the program's own rclone is followed by the next start, which takes that
// rclone over, through its Completed entry (its group); of any other the
// program does not learn the end.
enum class GoesOn { run, followedTransfer, unfollowed };
GoesOn goesOnAs(qint64 id, const JobStatusNotifier::Server& server) {
    const QString group = API::runGroupOn(server.address, id);
    if (API::isRunGroup(group))
        return GoesOn::run;
    if (API::isItemGroup(group) && isOwnRclone(server))
        return GoesOn::followedTransfer;
    return GoesOn::unfollowed;
}

// rclone's final figures of a job that completed while quitting waited for
// it, asked by the job's own group on the rclone that ran it (`target`; the
// selected one for a job followed only while its rclone is selected);
// nothing when they cannot be had in time.
QCoro::Task<std::optional<StatsItem>> finalFigures(qint64 jobId, std::optional<API::Target> target) {
    const QString call = QStringLiteral("core/stats");
    const std::optional<QString> on = target ? std::optional<QString>(target->address) : std::nullopt;
    const API::Body body(QJsonObject{{QStringLiteral("group"), API::statsGroupOf(jobId, on)}});
    const API::HttpResponse r = co_await API::postTo(std::move(target), call, body, quitWaits().askMs);
    const std::optional<QJsonObject> json = r.ok() ? r.json() : std::nullopt;
    if (!json) {
        appLogWarning(QStringLiteral("The final figures of job %1 could not be read at quit").arg(jobId));
        co_return std::nullopt;
    }
    try {
        co_return StatsItem::fromJson(*json);
    } catch (const JsonFieldError& e) {
        appLogWarning(QStringLiteral("The final figures of job %1 do not read: %2").arg(jobId).arg(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

// A job whose end rclone has told while the monitor is still reading its
// last figures (the next item of a big action went out meanwhile), whose
// monitoring ends now: its figures are asked here. Not read: not known, never
// those of a moment before its end (a job's figures never shrink: smaller
// ones are not the job's).
QCoro::Task<void> takeLastFigures(qint64 id, JobGroupInfoPtr group, bool answering) {
    std::optional<StatsItem> finalStats;
    const std::optional<API::Target> target = JobStatusNotifier::instance().targetOf(id);
    if (answering)
        finalStats = co_await finalFigures(id, target);
    const qint64 before = group->bytesKnown ? group->bytes : 0;
    if (finalStats && finalStats->bytes().value_or(0) >= before) {
        group->updateStats(*finalStats);
    } else if (!finalStats) {
        appLogWarning(QStringLiteral("The final figures of job %1 were not read before its monitoring ended").arg(id));
        group->bytesKnown = false;
    }
}

// A job whose monitoring the monitor itself has just ended is stored by its
// loop, which is still under way: these loops are waited for (as long as a
// question to rclone), so that the process does not end under them. A loop
// runs for each followed job that is not queued, and for a moment after its
// job has left the followed ones.
QCoro::Task<void> waitForEndedJobsStored() {
    const JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const auto finishing = [&monitor] {
        return monitor.runningJobs() + monitor.queuedJobs() - int(monitor.monitoredServers().size());
    };
    QElapsedTimer waited;
    waited.start();
    while (finishing() > 0 && waited.elapsed() < quitWaits().askMs) {
        const std::chrono::milliseconds lookAgain(20);
        co_await QCoro::sleepFor(lookAgain);
    }
}

// A count as the user reads it ("3,000").
QString countText(int n) { return QLocale().toString(n); }

QCoro::Task<void> endRunsAtQuit(bool killRclone);

} // namespace

QuitRunsPicture quitRunsPicture(bool killRclone) {
    QuitRunsPicture picture;
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    picture.rcloneStops = killRclone && manager && manager->port() != -1 && manager->processId() != 0;
    const QHash<qint64, JobStatusNotifier::Server> servers = JobStatusNotifier::instance().monitoredServers();
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        if (stopsWithQuit(it.value(), killRclone)) {
            ++picture.stopped;
            continue;
        }
        if (!picture.goOnAt.contains(it.value().address))
            picture.goOnAt << it.value().address;
        switch (goesOnAs(it.key(), it.value())) {
        case GoesOn::run:
            ++picture.runsGoOn;
            break;
        case GoesOn::followedTransfer:
            ++picture.transfersGoOn;
            break;
        case GoesOn::unfollowed:
            ++picture.othersGoOn;
            break;
        }
    }
    picture.goOnAt.sort();
    picture.itemsWaiting = itemsWaitingLines();
    return picture;
}

QStringList itemsWaitingLines() {
    const AppLocalizations& t = AppLocalizations::current();
    QStringList lines;
    for (const ItemsProgress::Action& a : ItemsProgress::instance().actions()) {
        if (a.ended() || a.sent >= a.total)
            continue;
        const QString done = countText(a.done);
        const QString total = countText(a.total);
        const QString waiting = countText(a.total - a.sent);
        if (a.type == JobGroupType::move)
            lines << t.itemsMoveWaitingAtQuit(a.place, done, total, waiting);
        else if (a.type == JobGroupType::delete_)
            lines << t.itemsDeleteWaitingAtQuit(a.place, done, total, waiting);
        else
            lines << t.itemsCopyWaitingAtQuit(a.place, done, total, waiting);
    }
    return lines;
}

namespace {
// Each action's record once, whichever end comes first (its rclone lost, a
// window's close, then the process's end).
QSet<int>& actionsRecorded() {
    static QSet<int> recorded;
    return recorded;
}

// The records stored by this run.
QList<RecordsStored::Record>& recordsStored() {
    static QList<RecordsStored::Record> records;
    return records;
}

QString cutText(ItemsCut why) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (why) {
    case ItemsCut::programQuit: return t.itemsCutProgramQuit();
    case ItemsCut::windowClosed: return t.itemsCutWindowClosed();
    case ItemsCut::windowEndedBySystem: return t.itemsCutWindowEndedBySystem();
    case ItemsCut::rcloneStopped: return t.itemsCutRcloneStopped();
    case ItemsCut::connectionChanged: return t.itemsCutConnectionChanged();
    case ItemsCut::connectionDeleted: return t.itemsCutConnectionDeleted();
    }
    return t.itemsCutProgramQuit();
}

// The record of stopped action `a` (some of its items not sent), stored and
// logged; its entry, or none when there is nothing to record or it was recorded.
JobGroupInfoPtr recordActionNotSent(const ItemsProgress::Action& a, ItemsCut why) {
    if (!a.stopped || a.notSent() <= 0 || actionsRecorded().contains(a.id))
        return {};
    actionsRecorded().insert(a.id);
    const AppLocalizations& t = AppLocalizations::current();
    const QString reason = cutText(why);
    const QString succeeded = countText(a.succeeded());
    const QString total = countText(a.total);
    const QString notSent = countText(a.notSent());
    QString text;
    if (a.type == JobGroupType::move)
        text = t.itemsMoveNotSent(a.place, succeeded, total, notSent, reason);
    else if (a.type == JobGroupType::delete_)
        text = t.itemsDeleteNotSent(a.place, succeeded, total, notSent, reason);
    else
        text = t.itemsCopyNotSent(a.place, succeeded, total, notSent, reason);
    QStringList more;
    if (a.failed > 0)
        more << t.itemsFailedCount(a.failed);
    // Sent, and neither ended nor told as ended here (or left to rclone): rclone goes on with them.
    const int withRclone = a.withRclone();
    if (withRclone > 0)
        more << t.itemsStillWithRclone(countText(withRclone));
    if (!more.isEmpty())
        text += QStringLiteral("; ") + more.join(QStringLiteral("; "));
    // One entry of the whole action: what was not sent is not a success.
    const JobGroupInfoPtr entry =
        JobGroupInfo::create(JobGroupInfo::itemsRecordName(a.id), QString(), QString(), a.place, QString(),
                             a.type, a.startTime.isValid() ? a.startTime : QDateTime::currentDateTime(), true);
    entry->bytesKnown = false;  // the bytes are those of the items' own entries
    entry->totalTransfers = a.total;
    entry->doneTransfers = a.succeeded();
    entry->setOutcome(JobOutcome::failed, text);
    QString error;
    if (CoreTransferredNotifier::saveToDb(entry, &error))
        recordsStored() << RecordsStored::Record{entry->runKey, entry->jobGroupIdString};
    else
        appLogWarning(QStringLiteral("The record of an action's unsent items could not be stored: ") + error);
    JobStateLogNotifier::instance().addRunEnded(jobGroupTypeLabel(a.type), true, a.place, text);
    appLogInfo(text);
    return entry;
}
} // namespace

QList<JobGroupInfoPtr> recordItemsNotSent(ItemsCut why) {
    ItemsProgress& progress = ItemsProgress::instance();
    QList<int> underWay;
    for (const ItemsProgress::Action& a : progress.actions())
        if (!a.ended())
            underWay << a.id;
    for (const int id : underWay)
        progress.stop(id);
    QList<JobGroupInfoPtr> records;
    for (const ItemsProgress::Action& a : progress.actions())
        if (const JobGroupInfoPtr entry = recordActionNotSent(a, why))
            records << entry;
    return records;
}

JobGroupInfoPtr recordActionItemsNotSent(int action, ItemsCut why) {
    ItemsProgress& progress = ItemsProgress::instance();
    progress.stop(action);
    for (const ItemsProgress::Action& a : progress.actions()) {
        if (a.id != action)
            continue;
        const JobGroupInfoPtr entry = recordActionNotSent(a, why);
        // The window goes on: its Completed tab lists the record as stored.
        if (entry)
            QCoro::connect(CoreTransferredNotifier::instance().showStoredEntry(entry->sessionId, entry->runKey,
                                                                               entry->jobGroupIdString),
                           &progress, [](bool) {});
        return entry;
    }
    return {};
}

void tellRecordsToTheMainWindow(CommClient* client) {
    if (!client || Global::windowId() == 0 || recordsStored().isEmpty())
        return;
    for (const QString& text : recordsStoredTexts(RecordsStored{Global::sessionId(), recordsStored()}))
        client->sendMessage(QString::fromLatin1(kRecordsStoredMessage) + text);
}

QStringList recordsStoredTexts(const RecordsStored& records) {
    const auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // A message is one line of limited length: a few dozen records each.
    constexpr qsizetype kPerMessage = 40;
    QStringList texts;
    for (qsizetype from = 0; from < records.records.size(); from += kPerMessage) {
        QStringList parts{encoded(records.sessionId)};
        for (const RecordsStored::Record& r : records.records.mid(from, kPerMessage))
            parts << encoded(r.runKey) + QLatin1Char('/') + encoded(r.name);
        texts << parts.join(QLatin1Char(' '));
    }
    return texts;
}

std::optional<RecordsStored> parseRecordsStored(const QString& text) {
    const auto decoded = [](const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); };
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    RecordsStored records;
    records.sessionId = decoded(parts[0]);
    if (records.sessionId.isEmpty())
        return std::nullopt;
    for (const QString& part : parts.mid(1)) {
        const QStringList fields = part.split(QLatin1Char('/'));
        if (fields.size() != 2)
            return std::nullopt;
        RecordsStored::Record r{decoded(fields[0]), decoded(fields[1])};
        if (r.runKey.isEmpty() || !JobGroupInfo::isItemsRecord(r.name))
            return std::nullopt;
        records.records << r;
    }
    return records;
}

QCoro::Task<void> stopSendingAndTakeInStarted() {
    // The items of file actions still waiting their turn are not sent any more.
    FileOperation::stopSending();
    const JobStatusNotifier& monitor = JobStatusNotifier::instance();
    // An item whose job rclone has started may still wait for the monitor to
    // take it in (a big action's jobs are followed a few at a time): it is
    // taken in once sending stops, and is looked at with the others. A start
    // that waits for rclone's answer is waited for as long as a question.
    QElapsedTimer settling;
    settling.start();
    while (monitor.startsUnderWay() > 0 && settling.elapsed() < quitWaits().askMs) {
        const std::chrono::milliseconds lookAgain(20);
        co_await QCoro::sleepFor(lookAgain);
    }
}

QCoro::Task<void> recordEndedJobsNow() {
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const QList<qint64> ids = monitor.monitoredServers().keys();
    for (const qint64 id : ids) {
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        if (!group || group->outcome == JobOutcome::running || !monitor.isMonitored(id) || !monitor.endKnown(id))
            continue;
        co_await takeLastFigures(id, group, true);
        co_await monitor.endNow(id);
    }
    co_await waitForEndedJobsStored();
}

QCoro::Task<void> recordRunsAtQuit(bool killRclone, ItemsCut why) {
    co_await endRunsAtQuit(killRclone);
    // Transfers other windows left that still wait for the program's own rclone.
    co_await runningJobs::recordTransfersWaitingAtQuit(killRclone);
    // The items' own ends are told by now: the actions' records count them.
    recordItemsNotSent(why);
}

namespace {
QCoro::Task<void> endRunsAtQuit(bool killRclone) {
    co_await stopSendingAndTakeInStarted();
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const QHash<qint64, JobStatusNotifier::Server> servers = monitor.monitoredServers();
    if (servers.isEmpty()) {
        co_await waitForEndedJobsStored();
        co_return;
    }
    const JobStatusNotifier::Server now = JobStatusNotifier::currentServer();
    QList<qint64> toStop;
    // Each asked on the rclone that runs it: the job's own, or the selected
    // one for a job followed only while its rclone is selected.
    QHash<qint64, std::optional<API::Target>> targets;
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        const std::optional<API::Target> target = monitor.targetOf(it.key());
        if (stopsWithQuit(it.value(), killRclone) && (target || it.value() == now)) {
            toStop << it.key();
            targets.insert(it.key(), target);
        }
    }

    // The jobs that end with rclone are asked to stop, so that rclone tells
    // how each ended; a job that was just finishing may still complete.
    QHash<qint64, bool> ended;  // job → succeeded
    bool answering = true;
    const QString stopCall = QStringLiteral("job/stop");
    const QString statusCall = QStringLiteral("job/status");
    // Marked before the first is asked to stop: the monitor may see a job's
    // end before this does, and leaves it to be recorded here; figures read
    // after the stop (of a cancelled job) are not taken.
    for (const qint64 id : toStop) {
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        if (group && group->outcome == JobOutcome::running)
            group->endedByQuit = true;
    }
    for (const qint64 id : toStop) {
        const API::Body body(QJsonObject{{QStringLiteral("jobid"), id}});
        const API::HttpResponse r = co_await API::postTo(targets.value(id), stopCall, body, quitWaits().askMs);
        if (!r.answered()) {
            answering = false;
            break;
        }
    }
    QElapsedTimer waited;
    waited.start();
    while (answering && ended.size() < toStop.size() && waited.elapsed() < quitWaits().endWaitMs) {
        for (const qint64 id : toStop) {
            if (ended.contains(id))
                continue;
            const API::Body body(QJsonObject{{QStringLiteral("jobid"), id}});
            const API::HttpResponse r = co_await API::postTo(targets.value(id), statusCall, body, quitWaits().askMs);
            if (!r.answered()) {
                answering = false;
                break;
            }
            const QJsonObject status = r.json().value_or(QJsonObject());
            if (r.statusCode == 200 && status.value(QStringLiteral("finished")).toBool())
                ended.insert(id, status.value(QStringLiteral("success")).toBool());
        }
        if (answering && ended.size() < toStop.size()) {
            const std::chrono::milliseconds pause(kEndPollMs);
            co_await QCoro::sleepFor(pause);
        }
    }

    const AppLocalizations& t = AppLocalizations::current();
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        const qint64 id = it.key();
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        if (group && group->outcome != JobOutcome::running && monitor.isMonitored(id))
            co_await takeLastFigures(id, group, answering);
        if (group && group->outcome == JobOutcome::running) {
            group->endedByQuit = true;
            // A job that completed while quitting waited: rclone's final totals.
            std::optional<StatsItem> finalStats;
            if (answering && ended.value(id, false))
                finalStats = co_await finalFigures(id, monitor.targetOf(id));
            if (finalStats)
                group->updateStats(*finalStats);
            else if (ended.value(id, false))
                group->bytesKnown = false;  // completed, but how much it moved was not read
            if (ended.contains(id) && ended.value(id)) {
                group->setOutcome(JobOutcome::success, QString());
            } else if (ended.contains(id)) {
                group->setOutcome(JobOutcome::failed, t.runCancelledAtQuit());
            } else if (!stopsWithQuit(it.value(), killRclone)) {
                // rclone goes on with it: the run is not over. The next start
                // of the program follows a run, or a transfer on its own
                // rclone, to its end; of any other it does not learn the end.
                group->runsOnAfterQuit = true;
                const GoesOn goesOn = goesOnAs(id, it.value());
                if (goesOn == GoesOn::run) {
                    group->setOutcome(JobOutcome::unknown, t.runStillRunningAtQuit());
                } else if (goesOn == GoesOn::followedTransfer) {
                    group->followedByNextStart = true;
                    group->setOutcome(JobOutcome::unknown, t.transferStillRunningAtQuit());
                } else {
                    group->setOutcome(JobOutcome::unknown, t.jobGoesOnUnfollowedAtQuit());
                }
            } else {
                group->setOutcome(JobOutcome::unknown, t.runUnseenAtQuit());
            }
            appLogInfo(QStringLiteral("Job %1 ended at quit: %2").arg(id).arg(JobGroupInfo::outcomeText(group->outcome)));
        }
        co_await monitor.endNow(id);
    }
    co_await waitForEndedJobsStored();
}
} // namespace

QuitWaits& quitWaits() {
    static QuitWaits waits;
    return waits;
}

namespace {
// The run groups of the jobs this window follows on the servers `on` takes, sorted.
QStringList runGroupsFollowedOn(const std::function<bool(const JobStatusNotifier::Server&)>& on) {
    QStringList groups;
    const QHash<qint64, JobStatusNotifier::Server> servers = JobStatusNotifier::instance().monitoredServers();
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        if (!on(it.value()))
            continue;
        const QString group = API::runGroupOn(it.value().address, it.key());
        if (API::isRunGroup(group) && !groups.contains(group))
            groups << group;
    }
    groups.sort();
    return groups;
}
} // namespace

QStringList runGroupsOnTheMainWindowsRclone() {
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    if (Global::windowId() == 0 || !manager || manager->port() == -1 || manager->launchedServerInUse())
        return {};
    const qint64 pid = manager->processId();
    return runGroupsFollowedOn([pid](const JobStatusNotifier::Server& s) { return s.pid != 0 && s.pid == pid; });
}

void leaveRunsToTheMainWindow(CommClient* client, const QStringList& groups) {
    if (!client || groups.isEmpty())
        return;
    appLogInfo(QStringLiteral("This window ends; its %1 run(s) are handed to the main window").arg(groups.size()));
    // A message is one line of limited length: a few dozen groups each.
    constexpr qsizetype kGroupsPerMessage = 40;
    for (qsizetype from = 0; from < groups.size(); from += kGroupsPerMessage)
        client->sendMessage(QString::fromLatin1(kRunsLeftMessage) +
                            groups.mid(from, kGroupsPerMessage).join(QLatin1Char(',')));
}

TransfersLeft transfersOnTheMainWindowsRclone() {
    TransfersLeft left;
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    if (Global::windowId() == 0 || !manager || manager->port() == -1 || manager->launchedServerInUse())
        return left;
    left.rclonePid = manager->processId();
    left.sessionId = Global::sessionId();
    const JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const QHash<qint64, JobStatusNotifier::Server> servers = monitor.monitoredServers();
    QList<qint64> ids = servers.keys();
    std::sort(ids.begin(), ids.end());
    for (const qint64 id : ids) {
        const JobStatusNotifier::Server& server = servers[id];
        if (server.pid == 0 || server.pid != left.rclonePid)
            continue;
        // A saved job's run is handed over by its group (runGroupsOnTheMainWindowsRclone).
        if (API::isRunGroup(API::runGroupOn(server.address, id)))
            continue;
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        if (!group || group->outcome != JobOutcome::running || group->sessionId != left.sessionId)
            continue;
        left.transfers << TransferLeft{id, group->runKey, monitor.batchOf(id), monitor.endStepsOf(id)};
    }
    return left;
}

void leaveTransfersToTheMainWindow(CommClient* client, const TransfersLeft& left) {
    if (!client || left.transfers.isEmpty())
        return;
    TransfersLeft handed = left;
    handed.transfers.clear();
    const QString why = AppLocalizations::current().transferLeftToMainWindow();
    for (const TransferLeft& transfer : left.transfers) {
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(transfer.jobId));
        if (!group || group->runKey != transfer.runKey)
            continue;
        // Still under way (or recorded as going on without this window): an
        // end this window saw meanwhile is its entry's.
        if (group->outcome != JobOutcome::running && !group->runsOnAfterQuit)
            continue;
        group->setOutcome(JobOutcome::unknown, why);
        group->speed = 0.0;
        QString error;
        if (!CoreTransferredNotifier::saveToDb(group, &error))
            appLogWarning(QStringLiteral("The entry of job %1 could not be stored: %2").arg(transfer.jobId).arg(error));
        handed.transfers << transfer;
    }
    if (handed.transfers.isEmpty())
        return;
    if (left.rclone.isEmpty())
        appLogInfo(QStringLiteral("This window ends; the main window follows its %1 transfer(s) on its rclone")
                       .arg(handed.transfers.size()));
    else
        appLogInfo(QStringLiteral("This window ends; its %1 transfer(s) on %2 are handed to the main window")
                       .arg(handed.transfers.size())
                       .arg(left.rclone));
    for (const QString& text : transfersLeftTexts(handed))
        client->sendMessage(QString::fromLatin1(kTransfersLeftMessage) + text);
}

namespace {
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

// A transfer's end steps as one field of its part: "end=" and its kind,
// item, places and (for a moved folder) the source's fs and path, each
// percent-encoded, comma-separated.
constexpr char kEndField[] = "end=";
QString endField(const JobEndSteps& end) {
    QStringList values{encoded(jobGroupTypeName(end.type)), encoded(end.subject), encoded(end.places)};
    if (end.removesEmptiedSource()) values << encoded(end.emptiedSourceFs) << encoded(end.emptiedSourcePath);
    return QString::fromLatin1(kEndField) + values.join(QLatin1Char(','));
}
std::optional<JobEndSteps> endOfField(const QString& field) {
    const QStringList values = field.mid(int(qstrlen(kEndField))).split(QLatin1Char(','));
    if (values.size() != 3 && values.size() != 5) return std::nullopt;
    JobEndSteps end;
    const QString kind = decoded(values[0]);
    const auto type = std::find_if(std::cbegin(kAllJobGroupTypes), std::cend(kAllJobGroupTypes),
                                   [&](JobGroupType t) { return jobGroupTypeName(t) == kind; });
    if (type == std::cend(kAllJobGroupTypes)) return std::nullopt;
    end.type = *type;
    end.subject = decoded(values[1]);
    end.places = decoded(values[2]);
    if (values.size() == 5) {
        end.emptiedSourceFs = decoded(values[3]);
        end.emptiedSourcePath = decoded(values[4]);
        if (!end.removesEmptiedSource()) return std::nullopt;
    }
    return end;
}

QString partOf(const TransferLeft& t, bool withEnd) {
    QStringList fields{QString::number(t.jobId), encoded(t.runKey)};
    for (const qint64 other : t.batch)
        fields << QString::number(other);
    if (withEnd && t.end) fields << endField(*t.end);
    return fields.join(QLatin1Char('/'));
}
} // namespace

// "<rclone pid> <session> <job>/<key>[/<job of the same action>...][/end=...] ...",
// the session percent-encoded; an outside rclone's key, percent-encoded, in
// place of the pid (never a number: it names its scheme). A message stays well
// within a line the main window reads; a transfer whose end steps alone would
// not fit goes without them.
QStringList transfersLeftTexts(const TransfersLeft& left) {
    constexpr qsizetype kPerMessage = 40;
    const qsizetype room = comm::kMaxLineLength - 512;
    const QString rclone = left.rclone.isEmpty() ? QString::number(left.rclonePid) : encoded(left.rclone);
    const QString head = rclone + QLatin1Char(' ') + encoded(left.sessionId);
    QStringList texts;
    QStringList parts;
    qsizetype length = head.size();
    const auto close = [&] {
        if (parts.isEmpty()) return;
        texts << (QStringList{head} + parts).join(QLatin1Char(' '));
        parts.clear();
        length = head.size();
    };
    for (const TransferLeft& t : left.transfers) {
        QString part = partOf(t, true);
        if (head.size() + 1 + part.size() > room && t.end) {
            appLogWarning(QStringLiteral("The end of job %1 names paths too long to hand over: the main window "
                                         "follows it without them")
                              .arg(t.jobId));
            part = partOf(t, false);
        }
        if (parts.size() >= kPerMessage || (!parts.isEmpty() && length + 1 + part.size() > room)) close();
        parts << part;
        length += 1 + part.size();
    }
    close();
    return texts;
}

std::optional<TransfersLeft> parseTransfersLeft(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return std::nullopt;
    const auto number = [](const QString& digits) -> std::optional<qint64> {
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (!ok || n <= 0)
            return std::nullopt;
        return n;
    };
    TransfersLeft left;
    const std::optional<qint64> pid = number(parts[0]);
    if (!pid) {
        // An outside rclone: its key, which names its scheme ("http://...").
        left.rclone = decoded(parts[0]);
        if (!left.rclone.contains(QLatin1String("://")))
            return std::nullopt;
    }
    left.sessionId = decoded(parts[1]);
    if (left.sessionId.isEmpty())
        return std::nullopt;
    left.rclonePid = pid.value_or(0);
    for (const QString& part : parts.mid(2)) {
        const QStringList fields = part.split(QLatin1Char('/'));
        const std::optional<qint64> id = fields.size() >= 2 ? number(fields[0]) : std::nullopt;
        if (!id)
            return std::nullopt;
        TransferLeft transfer;
        transfer.jobId = *id;
        transfer.runKey = decoded(fields[1]);
        for (qsizetype i = 2; i < fields.size(); ++i) {
            const QString& field = fields.at(i);
            // The end steps come last (a message of an older version has none).
            if (field.startsWith(QLatin1String(kEndField))) {
                if (i != fields.size() - 1) return std::nullopt;
                transfer.end = endOfField(field);
                if (!transfer.end) return std::nullopt;
                continue;
            }
            const std::optional<qint64> other = number(field);
            if (!other)
                return std::nullopt;
            transfer.batch << *other;
        }
        left.transfers << transfer;
    }
    return left;
}

QString rcloneKeyOfAddress(const QString& address) {
    ConnectionInfo::Fields fields;
    fields.remoteAddress = address;
    return API::rcloneKeyOf(ConnectionInfo::create(fields));
}

QStringList runGroupsOnOutsideServers() {
    if (Global::windowId() == 0)
        return {};
    return runGroupsFollowedOn([](const JobStatusNotifier::Server& s) { return s.pid == 0 && !s.address.isEmpty(); });
}

QList<TransfersLeft> transfersOnOutsideServers() {
    QList<TransfersLeft> all;
    if (Global::windowId() == 0)
        return all;
    const JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const QHash<qint64, JobStatusNotifier::Server> servers = monitor.monitoredServers();
    QList<qint64> ids = servers.keys();
    std::sort(ids.begin(), ids.end());
    const QString sessionId = Global::sessionId();
    for (const qint64 id : ids) {
        const JobStatusNotifier::Server& server = servers[id];
        if (server.pid != 0 || server.address.isEmpty())
            continue;
        // A saved job's run is handed over by its group (runGroupsOnOutsideServers).
        if (API::isRunGroup(API::runGroupOn(server.address, id)))
            continue;
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        if (!group || group->outcome != JobOutcome::running || group->sessionId != sessionId)
            continue;
        const QString rclone = rcloneKeyOfAddress(server.address);
        auto same = std::find_if(all.begin(), all.end(), [&](const TransfersLeft& l) { return l.rclone == rclone; });
        if (same == all.end()) {
            TransfersLeft left;
            left.rclone = rclone;
            left.sessionId = sessionId;
            all << left;
            same = all.end() - 1;
        }
        same->transfers << TransferLeft{id, group->runKey, monitor.batchOf(id)};
    }
    return all;
}
