#include "controller/sync_runner.h"

#include "controller/api/api_jobs.h"
#include "controller/api/api_sync.h"
#include "controller/job_group_manager.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/selected_fs_path.h"
#include "controller/sync_notification.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/async_mutex.h"
#include "util/json_util.h"
#include "util/log.h"
#include "util/rclone_time.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kBisyncType = 8;
// A bidirectional run shorter than this is run again to collect its errors.
constexpr qint64 kShortBisyncSeconds = 5;
constexpr int kNotificationDelayMs = 1000;

using json = nlohmann::json;

// Why a setting cannot be used, in the language in force.
struct BadSetting {
    QString why;
};
BadSetting wrongKind(const char* key) {
    return BadSetting{AppLocalizations::current().reasonSettingWrongKind(QString::fromLatin1(key))};
}

// Strict readers of one configuration key; they throw BadSetting, naming the
// key, for a value of the wrong type.
struct ConfigReader {
    const json& object;

    bool has(const char* key) const { return object.contains(key) && !object.at(key).is_null(); }

    std::optional<bool> boolean(const char* key) const {
        if (!has(key))
            return std::nullopt;
        const json& v = object.at(key);
        if (!v.is_boolean())
            throw wrongKind(key);
        return v.get<bool>();
    }
    int integer(const char* key, int fallback) const {
        if (!has(key))
            return fallback;
        const json& v = object.at(key);
        if (!v.is_number_integer())
            throw wrongKind(key);
        const auto n = v.get<qint64>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw BadSetting{AppLocalizations::current().reasonSettingOutOfRange(QString::fromLatin1(key))};
        return int(n);
    }
    std::optional<QString> text(const char* key) const {
        if (!has(key))
            return std::nullopt;
        const json& v = object.at(key);
        if (!v.is_string())
            throw wrongKind(key);
        return QString::fromStdString(v.get<std::string>());
    }
    QStringList texts(const char* key) const {
        if (!has(key))
            return {};
        const json& v = object.at(key);
        if (!v.is_array())
            throw wrongKind(key);
        QStringList out;
        for (const json& e : v) {
            if (!e.is_string())
                throw wrongKind(key);
            out << QString::fromStdString(e.get<std::string>());
        }
        return out;
    }
    // The limit's value when its switch is on and the value is there.
    std::optional<QString> limit(const char* enabledKey, const char* valueKey) const {
        if (!boolean(enabledKey).value_or(false))
            return std::nullopt;
        std::optional<QString> v = text(valueKey);
        if (v && v->trimmed().isEmpty())
            return std::nullopt;
        return v;
    }
};

// Runs of one job take turns: a run starts once the previous run between the
// same two places, and that run's check, have ended. rclone locks the two
// places of a two-way sync while it runs, so a second run started meanwhile
// would fail, or make the first run's check fail and its row read "error";
// two one-way runs would send the same files twice.
class RunTurn {
public:
    RunTurn(QString key, std::shared_ptr<AsyncMutex> line, AsyncMutex::Guard guard)
        : m_key(std::move(key)), m_line(std::move(line)), m_guard(std::move(guard)) {}
    ~RunTurn() { release(); }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;

    // The next waiting run may start; further calls do nothing.
    void release();

private:
    QString m_key;
    std::shared_ptr<AsyncMutex> m_line;  // outlives the guard
    AsyncMutex::Guard m_guard;
};
using RunTurnPtr = std::shared_ptr<RunTurn>;

// One line of waiting runs per pair of places, while any run of it is under way.
QHash<QString, std::shared_ptr<AsyncMutex>>& runLines() {
    static QHash<QString, std::shared_ptr<AsyncMutex>> lines;
    return lines;
}

void RunTurn::release() {
    if (!m_line)
        return;
    m_guard.release();
    // A line nobody holds or waits for is dropped.
    if (!m_line->isLocked()) {
        auto& lines = runLines();
        if (lines.value(m_key) == m_line)
            lines.remove(m_key);
    }
    m_line.reset();
}

// Both orders of the two places are the same pair.
QString runLineKey(const SyncRunSettings& s) {
    QStringList pair{s.srcFs, s.dstFs};
    std::sort(pair.begin(), pair.end());
    return pair.join(QLatin1Char('\n'));
}

// Waits until no other run between the same places is under way.
QCoro::Task<RunTurnPtr> waitForTurn(QString key) {
    std::shared_ptr<AsyncMutex> line = runLines().value(key);
    if (!line) {
        line = std::make_shared<AsyncMutex>();
        runLines().insert(key, line);
    }
    if (line->isLocked())
        appLogInfo(QStringLiteral("runSync: waiting for the previous run between %1 to end")
                       .arg(QString(key).replace(QLatin1Char('\n'), QStringLiteral(" and "))));
    AsyncMutex::Guard guard = co_await line->lock();
    co_return std::make_shared<RunTurn>(std::move(key), std::move(line), std::move(guard));
}

// What the finish callback needs of the run.
struct RunContext {
    Job job;
    SyncRunSettings settings;
    qint64 historyId = -1;
    bool scheduledRun = false;
    bool withResync = false;
    QPointer<JobStateLogNotifier> ref;
    // Held until the run and its check have ended.
    RunTurnPtr turn;
    // How the run itself ended (a check may still find it failed).
    bool failed = false;
    QString failure;
    // When it was started (a history row the database refused at the start is written at the end).
    QDateTime startedAt = QDateTime::currentDateTime();
    // The statistics group its start gave rclone's job: the job is known by
    // it (empty for a run an older version started).
    QString rcloneGroup;
    // The rclone it was given to (API::rcloneKeyOf): its row is decided only against that rclone.
    QString rcloneServer;
};

// The name of a run as its log rows give it: the job's title, or its places.
QString runSubject(const Job& job, const SyncRunSettings& s) {
    const QString name = job.title().value_or(QString()).trimmed();
    return name.isEmpty() ? s.srcFs + QStringLiteral(" \u2192 ") + s.dstFs : name;
}

// The database refused a history row of the run: the Log tab says so, with its words.
void tellHistoryNotStored(JobStateLogNotifier* ref, const QString& subject, const QString& why) {
    appLogError(QStringLiteral("runSync - Error: the history of %1 could not be written: %2").arg(subject, why));
    JobStateLogItem item{QDateTime::currentDateTime(), QStringLiteral("ERROR"), QStringLiteral("Sync"),
                         OperationStatus::failed, why};
    item.kind = JobStateLogKind::historyNotStored;
    item.subject = subject;
    (ref ? ref : &JobStateLogNotifier::instance())->addLog(item);
}
void tellHistoryNotStored(const RunContext& run, const QString& why) {
    tellHistoryNotStored(run.ref.data(), runSubject(run.job, run.settings), why);
}

// The log row of a run that ended, written where it ends: the job's name (its
// places when it has none) and how it went.
void logRunEnded(const RunContext& run, bool failed, const QString& error) {
    const QString places = run.settings.srcFs + QStringLiteral(" \u2192 ") + run.settings.dstFs;
    const QString name = run.job.title().value_or(QString()).trimmed();
    addRunEndedLog(run.ref.data(), QStringLiteral("Sync"), failed, name.isEmpty() ? places : name,
                   failed ? error : places);
}

std::optional<qint64> savedJobId(const Job& job) {
    const std::optional<qint64> id = job.id();
    if (!id || *id < 0)
        return std::nullopt;
    return id;
}

// The job a run's history row names: the saved job, or 0 for a one-off run
// (of a job never saved).
qint64 historyJobId(const Job& job) { return savedJobId(job).value_or(0); }

// The second, synchronous run of a short bidirectional sync: rclone's error
// lines make the run an error and are shown.
QCoro::Task<void> collectBisyncErrors(RunContext run) {
    const API::ServerConfigPath config = co_await API::getConfigPath();
    if (!config.known) {
        // The command would run with another configuration, perhaps on other
        // folders of the same remote names: the check is left out, and the
        // run keeps the result it ended with.
        const QString why = AppLocalizations::current().bisyncCheckSkipped(config.why);
        appLogWarning(QStringLiteral("runSync: ") + why);
        addJobStateLog(run.ref.data(), QStringLiteral("WARNING"), QStringLiteral("Sync"), OperationStatus::failed,
                       why);
        logRunEnded(run, run.failed, run.failure);
        if (run.turn)
            run.turn->release();
        co_return;
    }
    const SyncRunSettings& s = run.settings;
    const API::CommandRunResult r = co_await API::runSyncCommand(
        s.srcFs, s.dstFs, run.ref.data(), s.checkSum, s.checkers, config.path, s.excludeRules, s.forceSync, true,
        s.createEmptyDir, false, s.maxAge, s.maxDepth, s.maxSize, s.multiThreadStreams, s.retries, s.transfers,
        s.resync || run.withResync, API::kNoTimeLimit);
    const RunResult result = collectRunResult(r.output);
    if (!result.error) {
        logRunEnded(run, run.failed, run.failure);
        if (run.turn)
            run.turn->release();
        co_return;
    }
    if (run.historyId >= 0) {
        History h;
        h.setId(run.historyId);
        h.setStatus(QStringLiteral("error"));
        if (!result.details.isEmpty())
            h.setFailureDetails(result.details.join(QStringLiteral("\n\n")));
        const DbResult<int> updated = History::update(h);
        if (!updated)
            tellHistoryNotStored(run, updated.error());
    }
    logRunEnded(run, true, result.details.join(QStringLiteral("\n")));
    if (run.turn)
        run.turn->release();
    AlertNotifier::instance().showAlert(
        AppLocalizations::current().errorWithReason(result.details.join(QStringLiteral("\n\n"))));
}

// The program quit while rclone goes on with the run: its history row stays
// "running" and says so, for the next start of the program to complete.
void recordRunGoingOn(const RunContext& run) {
    if (run.historyId >= 0) {
        History h;
        h.setId(run.historyId);
        h.setStatus(QStringLiteral("running"));
        h.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        const DbResult<int> updated = History::update(h);
        if (!updated)
            tellHistoryNotStored(run, updated.error());
    } else {
        // The row the start could not write, so that the next start finds the run.
        History h;
        h.setJobId(historyJobId(run.job));
        h.setStartTime(History::isoText(run.startedAt));
        h.setExecutionType(run.scheduledRun ? 1 : 0);
        h.setStatus(QStringLiteral("running"));
        h.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        if (!run.rcloneGroup.isEmpty())
            h.setRcloneGroup(run.rcloneGroup);
        if (!run.rcloneServer.isEmpty())
            h.setRcloneServer(run.rcloneServer);
        const DbResult<qint64> inserted = History::insertRow(h);
        if (!inserted)
            tellHistoryNotStored(run, inserted.error());
    }
    if (run.turn)
        run.turn->release();
}

QCoro::Task<void> runFinished(RunContext run, JobGroupInfoPtr group) {
    // The run is one entry whichever run of the program sees its end: its
    // group is stored with the run's own group, in the place of an entry an
    // earlier run of the program stored for it (a saved job's run or a one-off run).
    if (group && !run.rcloneGroup.isEmpty()) {
        group->rcloneGroup = run.rcloneGroup;
        co_await CoreTransferredNotifier::instance().continueEarlierEntry(group);
    }
    if (group && group->runsOnAfterQuit) {
        recordRunGoingOn(run);
        if (const auto id = savedJobId(run.job))
            group->jobId = *id;
        co_return;
    }
    run.failed = !group || group->errors >= 1;
    if (!group)
        run.failure = AppLocalizations::current().runResultUnknown();
    else if (run.failed)
        run.failure = group->jobError;
    // 1. The history row: the fields the end sets (the row keeps the others).
    //    Its figures are those of the run's group in the jobs area: what was
    //    moved, as the Completed list shows and stores it.
    const qint64 elapsed = group ? secondsOfDisplayTime(group->transferTimeDisplay()) : 0;
    {
        History h;
        h.setElapsedTime(elapsed);
        // Without its group the run's result cannot be known: never "completed".
        // A run whose end is not known reads so here as in its Completed entry.
        const bool failed = !group || group->errors >= 1;
        const bool unknown = !group || group->outcome == JobOutcome::unknown;
        h.setStatus(unknown  ? QStringLiteral("unknown")
                    : failed ? QStringLiteral("error")
                             : QStringLiteral("completed"));
        // Figures rclone never gave are stored as not known (null), never as 0.
        const bool bytesKnown = group && group->bytesKnown;
        h.setNumBytes(bytesKnown ? std::optional<qint64>(group->bytes) : std::nullopt);
        const bool filesKnown = bytesKnown || (group && group->listedFiles() > 0);
        h.setNumFiles(filesKnown ? std::optional<qint64>(group->transfers()) : std::nullopt);
        // Only what is true of the run's end: a word an earlier run of the
        // program left on the row (the quit's) goes.
        if (!group)
            h.setFailureDetails(run.failure);
        else if (failed && !group->jobError.isEmpty())
            h.setFailureDetails(group->jobError);
        else
            h.setFailureDetails(std::nullopt);
        if (run.historyId >= 0) {
            h.setId(run.historyId);
            const DbResult<int> updated = History::update(h);
            if (!updated)
                tellHistoryNotStored(run, updated.error());
        } else {
            // The row the start could not write: the whole run, now.
            h.setJobId(historyJobId(run.job));
            h.setStartTime(History::isoText(run.startedAt));
            h.setExecutionType(run.scheduledRun ? 1 : 0);
            if (!run.rcloneGroup.isEmpty())
                h.setRcloneGroup(run.rcloneGroup);
            if (!run.rcloneServer.isEmpty())
                h.setRcloneServer(run.rcloneServer);
            const DbResult<qint64> inserted = History::insertRow(h);
            if (inserted)
                run.historyId = inserted.value();
            else
                tellHistoryNotStored(run, inserted.error());
        }
    }

    // 2. The job's last execution (a saved job only).
    if (const auto id = savedJobId(run.job)) {
        const auto stored = Job::get(*id);
        if (stored && stored.value().id()) {
            Job job = stored.value();
            job.setLastExecution(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            Job::update(job);
        }
    }

    // 3. A short bidirectional run is repeated to read rclone's errors (not
    //    waited for: this runs under the monitor's lock).
    //    The run's turn passes to the check, which ends it.
    //    Not for a run the program quit in the middle of: nothing more is started then.
    const bool checked = run.settings.isBisync && run.historyId >= 0 && elapsed < kShortBisyncSeconds &&
                         !(group && group->endedByQuit);
    if (checked)
        collectBisyncErrors(run);

    if (group) {
        // 4. The notification, a second later.
        if (group->totalBytes >= 0) {
            SyncCompletedNotification n;
            n.jobTitle = run.job.title().value_or(QString());
            n.srcFs = run.settings.srcFs;
            n.dstFs = run.settings.dstFs;
            n.errors = group->errors;
            n.transfers = group->transfers();
            n.totalTransfers = group->totalTransfers;
            n.totalBytes = group->totalBytes;
            n.scheduledRun = run.scheduledRun;
            n.jobGroupIdString = group->jobGroupIdString;
            QTimer::singleShot(kNotificationDelayMs, &SyncRunEvents::instance(),
                               [n] { SyncRunEvents::instance().announceCompleted(n); });
        }
        // 5. The group keeps naming the job.
        if (const auto id = savedJobId(run.job))
            group->jobId = *id;
    }
    // 6. Without a check the run has ended: its log row, then the next run of
    //    the job may start.
    if (!checked) {
        logRunEnded(run, run.failed, run.failure);
        if (run.turn)
            run.turn->release();
    }
    co_return;
}

// Hands a started run to the monitor: the jobs area, the Completed list and,
// through runFinished, its history row, like every run.
QCoro::Task<void> followRun(RunContext run, qint64 rcloneJobId) {
    const SyncRunSettings s = run.settings;
    const std::optional<qint64> jobId = savedJobId(run.job);
    JobStatusFetchOptions options;
    options.jobGroupVisible = SettingsController::instance().state().showSyncJobs;
    options.onJobFinished = [run](JobGroupInfoPtr group) { return runFinished(run, std::move(group)); };
    // A taken-over one-off run whose places are not known any more is listed
    // as a job found running, its places not known.
    const bool placesKnown = !s.srcFs.isEmpty() || !s.dstFs.isEmpty();
    const JobGroupType type = placesKnown ? JobGroupType::sync : JobGroupType::none;
    QStringList paths;
    if (placesKnown)
        paths << (s.dstIsLocal ? QStringLiteral("/:") + s.dstFs : s.dstFs);
    // Its figures are those of its own group.
    API::rememberRunGroup(API::serverURL(), rcloneJobId, run.rcloneGroup);
    co_await JobStatusNotifier::instance().addJobStatusFetch(rcloneJobId, paths, s.dstFs, type, s.srcFs, options);
    const JobGroupInfoPtr group =
        co_await JobGroupManager::instance().getJobGroupInfo(JobGroupInfo::groupName(rcloneJobId));
    if (group && jobId)
        group->jobId = *jobId;
    // The group carries the run's own group from the start: stored at a quit
    // (the run going on), it is the entry the next start completes. A run an
    // earlier run of the program stored is listed as that one entry while it
    // runs, whether a saved job's run or a one-off run.
    if (group && !run.rcloneGroup.isEmpty()) {
        group->rcloneGroup = run.rcloneGroup;
        co_await CoreTransferredNotifier::instance().continueEarlierEntry(group);
    }
}

// While the job list asked before a start is not answered: once it has waited
// API::stillWaitingInterval(), rclone is asked its version with the short
// limit a listing's look uses (API::quickTestTimeout()). A busy rclone answers
// that at once; when it does not, rclone is frozen or gone: the list is
// given up (`frozen` set) and the window's connection is tested again.
QCoro::Task<void> lookEarlyAtStart(QPointer<API::CancelToken> cancel, std::shared_ptr<bool> done,
                                   std::shared_ptr<bool> frozen) {
    const std::chrono::milliseconds wait(API::stillWaitingInterval());
    co_await QCoro::sleepFor(wait);
    if (*done || !cancel)
        co_return;
    // A probe: the list's own request may hold the connection it would wait for.
    const QString endpoint = QStringLiteral("core/version");
    const API::HttpResponse r = co_await API::probe(endpoint, API::quickTestTimeout());
    if (*done || !cancel || r.answered())
        co_return;
    appLogWarning(QStringLiteral("runSync: rclone does not answer; the start is not sent"));
    *frozen = true;
    cancel->cancel();
    ConnectionStateNotifier::instance().retest(true);
}

// The jobs rclone knows before a start (see API::listJobIds), looked at early
// as above: a frozen rclone is told within seconds, as a listing tells it.
QCoro::Task<std::optional<QSet<qint64>>> jobsBeforeStart(QString* error) {
    auto* token = new API::CancelToken;
    const QPointer<API::CancelToken> cancel(token);
    const auto done = std::make_shared<bool>(false);
    const auto frozen = std::make_shared<bool>(false);
    lookEarlyAtStart(cancel, done, frozen);
    QString why;
    std::optional<QSet<qint64>> ids = co_await API::listJobIds(&why, cancel);
    *done = true;
    token->deleteLater();
    if (!ids && *frozen)
        why = AppLocalizations::current().rcloneNotAnswering();
    if (!ids && error)
        *error = why;
    co_return ids;
}

// A start that rclone may have taken without answering.
struct UnansweredStart {
    RunContext run;       // its history row says that the start was not answered
    QString server;       // where it was sent
    QSet<qint64> before;  // the jobs rclone knew before it
    QElapsedTimer sent;   // since the start was sent
};

constexpr int kUnansweredWatchMs = 2000;
// Looks at rclone's jobs, with none of them the run's, before the run is said
// not to have started: a start rclone takes on waking shows within them.
constexpr int kUnansweredLooks = 3;
// rclone forgets an ended job about a minute after its end: a run not found
// by a look this long after its start may have ended and been forgotten.
constexpr qint64 kRcloneForgetsEndedJobsMs = 50000;

// The unanswered start's history row gets its final words; `notKnown`: how
// the run went cannot be told.
void noteUnansweredOutcome(const UnansweredStart& start, SyncStartNotice::Kind kind, const QString& details) {
    if (start.run.historyId >= 0) {
        const auto row = History::getHistory(start.run.historyId);
        if (row && row.value()) {
            History h = *row.value();
            if (kind == SyncStartNotice::Kind::foundLater) {
                h.setStatus(QStringLiteral("running"));
                h.setFailureDetails(std::nullopt);
            } else {
                if (kind == SyncStartNotice::Kind::notKnownLater)
                    h.setStatus(QStringLiteral("unknown"));
                h.setFailureDetails(details);
            }
            const auto updated = History::update(h);
            if (!updated)
                tellHistoryNotStored(start.run, updated.error());
        } else if (!row) {
            tellHistoryNotStored(start.run, row.error());
        }
    }
    SyncStartNotice notice;
    notice.kind = kind;
    notice.jobTitle = start.run.job.title().value_or(QString()).trimmed();
    notice.srcFs = start.run.settings.srcFs;
    notice.dstFs = start.run.settings.dstFs;
    notice.scheduledRun = start.run.scheduledRun;
    notice.reason = details;
    const QString places = notice.srcFs + QStringLiteral(" \u2192 ") + notice.dstFs;
    addJobStateLog(start.run.ref.data(), kind == SyncStartNotice::Kind::foundLater ? QStringLiteral("INFO")
                                                                                     : QStringLiteral("ERROR"),
                   QStringLiteral("Sync"),
                   kind == SyncStartNotice::Kind::foundLater ? OperationStatus::success : OperationStatus::failed,
                   (notice.jobTitle.isEmpty() ? places : notice.jobTitle) + QStringLiteral(": ") + details);
    SyncRunEvents::instance().announceStartNotice(notice);
}

// Watches for rclone to answer again, then looks among the jobs that
// appeared since the start for the one that carries the run's own group (as
// rclone's "job/status" reports it): that job is the run and is followed. A
// job of any other group is never taken for it, whoever started it. rclone
// showing no such job over several looks means it did not start the run; an
// rclone that does not answer again within the outage limit, or answers only
// when it may have forgotten the ended run, leaves the run not known.
QCoro::Task<void> watchUnansweredStart(UnansweredStart start) {
    const AppLocalizations& t = AppLocalizations::current();
    const QString group = start.run.rcloneGroup;
    const qint64 giveUpMs = JobStatusNotifier::instance().timings().outageLimit;
    std::optional<qint64> found;
    // When rclone started the job it found (its "startTime").
    std::optional<QString> foundStarted;
    int emptyLooks = 0;
    SyncStartNotice::Kind endKind = SyncStartNotice::Kind::notKnownLater;
    QString endWords = t.runStartNotKnown();
    for (;;) {
        const std::chrono::milliseconds watchPause(kUnansweredWatchMs);
        co_await QCoro::sleepFor(watchPause);
        if (API::serverURL() != start.server) {
            appLogWarning(QStringLiteral("runSync: the connection changed before rclone answered a start; its fate is unknown"));
            break;
        }
        if (start.sent.elapsed() >= giveUpMs) {
            appLogWarning(QStringLiteral("runSync: rclone did not tell in time whether it took a start"));
            break;
        }
        // rclone busy or frozen: it is asked again until it answers.
        const std::optional<QSet<qint64>> jobs = co_await API::listJobIds();
        if (!jobs)
            continue;
        QList<qint64> ids(jobs->begin(), jobs->end());
        std::sort(ids.begin(), ids.end());
        bool unreadable = false;
        for (const qint64 id : ids) {
            if (start.before.contains(id) || JobStatusNotifier::instance().isMonitored(id))
                continue;
            const API::JobStatusReply reply = co_await API::getJobStatusReply(id);
            if (reply.jobNotFound)
                continue;
            if (!reply.status.group()) {
                // Not read: this job may be the run.
                unreadable = true;
                continue;
            }
            if (*reply.status.group() == group) {
                found = id;
                foundStarted = reply.status.startTime();
                break;
            }
        }
        if (found)
            break;
        if (unreadable)
            continue;
        if (start.sent.elapsed() >= kRcloneForgetsEndedJobsMs)
            break;
        if (++emptyLooks >= kUnansweredLooks) {
            endKind = SyncStartNotice::Kind::notFoundLater;
            endWords = t.runStartNotFoundLater();
            break;
        }
    }
    if (found) {
        appLogInfo(QStringLiteral("runSync: the unanswered start is rclone's job %1; followed").arg(*found));
        noteUnansweredOutcome(start, SyncStartNotice::Kind::foundLater, t.runStartFoundLater());
        // The run started when rclone started it, not when it was found: so
        // say its history row and its Completed entry.
        const QDateTime started = rcloneTime(foundStarted);
        RunContext run = start.run;
        if (started.isValid()) {
            run.startedAt = started.toLocalTime();
            if (run.historyId >= 0) {
                History h;
                h.setId(run.historyId);
                h.setStartTime(History::isoText(run.startedAt));
                const DbResult<int> updated = History::update(h);
                if (!updated) tellHistoryNotStored(run, updated.error());
            }
        }
        const qint64 id = *found;
        co_await followRun(run, id);
        const QString name = JobGroupInfo::groupName(id);
        const JobGroupInfoPtr followed = co_await JobGroupManager::instance().getJobGroupInfo(name);
        if (followed && started.isValid()) {
            followed->startTime = started.toLocalTime();
            CoreTransferredNotifier::instance().groupChanged(followed);
        }
        co_return;
    }
    appLogWarning(QStringLiteral("runSync: ") + endWords);
    noteUnansweredOutcome(start, endKind, endWords);
    if (start.run.turn)
        start.run.turn->release();
}

// A run rclone was already running when this run of the program took that
// rclone over, followed like a run started here: it holds its places' turn
// (unless a run of them is under way here already; a run whose places are not
// known holds none), and its history row loses what the quit said of it.
QCoro::Task<void> followTakenOver(RunContext run, qint64 rcloneJobId) {
    if (!run.settings.srcFs.isEmpty() || !run.settings.dstFs.isEmpty()) {
        const QString lineKey = runLineKey(run.settings);
        const std::shared_ptr<AsyncMutex> line = runLines().value(lineKey);
        if (!line || !line->isLocked())
            run.turn = co_await waitForTurn(lineKey);
    }
    // Followed again: what the quit said of the run ("the next start follows
    // it") is no longer what is true of it.
    if (run.historyId >= 0) {
        History h;
        h.setId(run.historyId);
        h.setFailureDetails(std::nullopt);
        const DbResult<int> updated = History::update(h);
        if (!updated)
            tellHistoryNotStored(run, updated.error());
    }
    co_await followRun(std::move(run), rcloneJobId);
}

// Whether a place as rclone is given it ("remote:path", or a local path) is
// on the local disk: a path from the root, or from a drive's root.
bool namesLocalPlace(const QString& fs) {
    if (fs.startsWith(QLatin1Char('/')) || fs.startsWith(QLatin1Char('\\')))
        return true;
    return fs.size() >= 3 && fs.at(0).isLetter() && fs.at(1) == QLatin1Char(':') &&
           (fs.at(2) == QLatin1Char('/') || fs.at(2) == QLatin1Char('\\'));
}

// The places of a job as the notification names them, also for a job whose
// settings cannot be read.
void placesOf(const Job& job, QString* src, QString* dst) {
    if (job.srcRemote() && job.srcPath())
        *src = makeFsString(*job.srcRemote(), *job.srcPath()).fsString;
    if (job.dstRemote() && job.dstPath())
        *dst = makeFsString(*job.dstRemote(), *job.dstPath()).fsString;
}

} // namespace

qint64 recordStartFailure(const Job& job, JobStateLogNotifier* ref, bool scheduledRun, const QString& why,
                          SyncStartNotice::Kind kind, bool notifyManual, const QString& rcloneGroup,
                          const QString& rcloneServer) {
    SyncStartNotice notice;
    notice.kind = kind;
    notice.jobTitle = job.title().value_or(QString()).trimmed();
    notice.scheduledRun = scheduledRun;
    notice.reason = why;
    placesOf(job, &notice.srcFs, &notice.dstFs);
    qint64 historyId = -1;
    if (const auto id = savedJobId(job)) {
        History row;
        row.setJobId(*id);
        row.setStartTime(History::isoText(QDateTime::currentDateTime()));
        row.setStatus(QStringLiteral("error"));
        row.setExecutionType(scheduledRun ? 1 : 0);
        row.setElapsedTime(0);
        row.setNumFiles(0);
        row.setNumBytes(0);
        if (!rcloneGroup.isEmpty())
            row.setRcloneGroup(rcloneGroup);
        const QString server = rcloneServer.isEmpty() ? API::selectedRcloneKey() : rcloneServer;
        if (!server.isEmpty())
            row.setRcloneServer(server);
        row.setFailureDetails(kind == SyncStartNotice::Kind::unanswered
                                  ? AppLocalizations::current().runStartUnanswered(why)
                                  : why);
        const DbResult<qint64> inserted = History::insertRow(row);
        if (inserted) {
            historyId = inserted.value();
        } else {
            QString src, dst;
            placesOf(job, &src, &dst);
            const QString subject = notice.jobTitle.isEmpty() ? src + QStringLiteral(" \u2192 ") + dst : notice.jobTitle;
            tellHistoryNotStored(ref, subject, inserted.error());
        }
    }
    const QString places = notice.srcFs + QStringLiteral(" \u2192 ") + notice.dstFs;
    addRunEndedLog(ref, QStringLiteral("Sync"), true, notice.jobTitle.isEmpty() ? places : notice.jobTitle,
                   kind == SyncStartNotice::Kind::unanswered ? AppLocalizations::current().runStartUnanswered(why)
                                                             : why);
    appLogError(QStringLiteral("runSync - Error: %1 not started: %2").arg(notice.jobTitle.isEmpty() ? places : notice.jobTitle, why));
    if (scheduledRun || notifyManual)
        SyncRunEvents::instance().announceStartNotice(notice);
    return historyId;
}

std::optional<SyncRunSettings> readSyncRunSettings(const Job& job, const SyncRunDefaults& defaults, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<SyncRunSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!job.srcRemote() || !job.srcPath() || !job.dstRemote() || !job.dstPath())
        return fail(AppLocalizations::current().reasonJobHasNoPlaces());
    if (!job.configJson())
        return fail(AppLocalizations::current().reasonJobHasNoSettings());
    const json config = json::parse(job.configJson()->toStdString(), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        return fail(AppLocalizations::current().reasonSettingsNotObject());

    SyncRunSettings s;
    try {
        const ConfigReader r{config};
        const std::optional<bool> createEmptyDir = r.boolean("createEmptyDir");
        if (!createEmptyDir && defaults.createEmptyDirRequired)
            return fail(AppLocalizations::current().reasonSettingMissing(QStringLiteral("createEmptyDir")));
        s.createEmptyDir = createEmptyDir.value_or(false);
        s.isBisync = job.type() == kBisyncType;
        s.transfers = r.integer("transfers", defaults.transfers);
        s.multiThreadStreams = r.integer("multiThreadStreams", defaults.multiThreadStreams);
        s.checkers = r.integer("numEqualityCheckers", defaults.checkers);
        s.retries = r.integer("retries", defaults.retries);
        s.excludeRules = r.texts("excludeRulesEnabled");
        s.resync = r.boolean("resyncEnabled").value_or(false);
        s.checkSum = r.boolean("checkSumEnabled").value_or(false);
        s.forceSync = r.boolean("forceSync").value_or(false);
        s.maxAge = r.limit("maxAgeEnabled", "maxAge");
        s.maxDepth = r.limit("maxDepthEnabled", "maxDepth");
        s.maxSize = r.limit("maxSizeEnabled", "maxSize");
    } catch (const BadSetting& e) {
        return fail(e.why);
    }
    const FsString src = makeFsString(*job.srcRemote(), *job.srcPath());
    const FsString dst = makeFsString(*job.dstRemote(), *job.dstPath());
    s.srcFs = src.fsString;
    s.srcIsLocal = src.isLocal;
    s.dstFs = dst.fsString;
    s.dstIsLocal = dst.isLocal;
    return s;
}

QCoro::Task<RunSyncResult> runSync(std::optional<Job> job, JobStateLogNotifier* ref, bool scheduledRun,
                                   bool withResync) {
    RunSyncResult result;
    if (!job) {
        result.error = QStringLiteral("no job");
        co_return result;
    }
    QString why;
    const std::optional<SyncRunSettings> settings = readSyncRunSettings(*job, kRunDefaults, &why);
    if (!settings) {
        appLogError(QStringLiteral("runSync - Error: ") + why);
        result.error = why;
        co_return result;
    }
    const SyncRunSettings s = *settings;
    appLogDebug(QStringLiteral("srcFs = ") + s.srcFs);
    appLogDebug(QStringLiteral("dstFs = ") + s.dstFs);
    appLogDebug(QStringLiteral("createEmptySrcDirs = ") + (s.createEmptyDir ? QStringLiteral("true") : QStringLiteral("false")));

    const QPointer<JobStateLogNotifier> logRef(ref);
    // A run started while the job's previous run or its check is under way
    // waits for them to end; it gets its own history row once it starts.
    const QString lineKey = runLineKey(s);
    const RunTurnPtr turn = co_await waitForTurn(lineKey);
    // The jobs rclone knows before this start: a start that gets no answer
    // is looked for among those that appear afterwards. A server that does
    // not answer this is not sent the start.
    const QString server = API::serverURL();
    const QString rcloneServer = API::selectedRcloneKey();
    // The job monitor is not idle until the run is registered (rclone may run it before it answers).
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    QString listFailure;
    const std::optional<QSet<qint64>> before = co_await jobsBeforeStart(&listFailure);
    if (!before) {
        turn->release();
        result.error = listFailure;
        recordStartFailure(*job, logRef.data(), scheduledRun, listFailure, SyncStartNotice::Kind::notStarted, false,
                           QString(), rcloneServer);
        co_return result;
    }
    auto failure = std::make_shared<QString>();
    auto mayHaveStarted = std::make_shared<bool>(false);
    // The run's own group: rclone reports it back for the run's job, which is
    // how the job is found again whatever else runs on that rclone.
    const QString rcloneGroup = API::newRunGroup();
    QElapsedTimer sent;
    sent.start();
    qint64 rcloneJobId = -1;
    if (s.isBisync) {
        rcloneJobId = co_await API::syncBisyncJob(s.srcFs, s.dstFs, logRef.data(), s.checkSum, s.checkers,
                                                  s.excludeRules, s.forceSync, s.createEmptyDir, s.maxAge, s.maxDepth,
                                                  s.maxSize, s.multiThreadStreams, s.resync || withResync, s.retries,
                                                  s.transfers, failure, mayHaveStarted, rcloneGroup);
    } else {
        rcloneJobId = co_await API::syncSyncJob(s.srcFs, s.dstFs, logRef.data(), s.checkSum, s.checkers,
                                                s.excludeRules, s.createEmptyDir, s.maxAge, s.maxDepth, s.maxSize,
                                                s.multiThreadStreams, s.retries, s.transfers, failure, mayHaveStarted,
                                                rcloneGroup);
    }
    if (rcloneJobId < 0) {
        const QString why = failure->isEmpty() ? QStringLiteral("rclone did not start the job") : *failure;
        if (*mayHaveStarted) {
            // rclone may have taken the start: it is watched for, and the run
            // keeps its turn until it is found or known not to have started.
            const qint64 historyId = recordStartFailure(*job, logRef.data(), scheduledRun, why,
                                                        SyncStartNotice::Kind::unanswered, true, rcloneGroup,
                                                        rcloneServer);
            RunContext run{*job, s, historyId, scheduledRun, withResync, logRef, turn};
            run.rcloneGroup = rcloneGroup;
            run.rcloneServer = rcloneServer;
            UnansweredStart start{std::move(run), server, *before, sent};
            watchUnansweredStart(std::move(start));
            result.error = AppLocalizations::current().runStartUnanswered(why);
            co_return result;
        }
        turn->release();
        result.error = why;
        recordStartFailure(*job, logRef.data(), scheduledRun, why, SyncStartNotice::Kind::notStarted, false, QString(),
                           rcloneServer);
        co_return result;
    }

    History row;
    row.setJobId(historyJobId(*job));
    row.setStartTime(History::isoText(QDateTime::currentDateTime()));
    row.setStatus(QStringLiteral("running"));
    row.setExecutionType(scheduledRun ? 1 : 0);
    row.setRcloneGroup(rcloneGroup);
    row.setRcloneServer(rcloneServer);
    // A row the database refuses is told now, and written once the run has ended.
    const DbResult<qint64> inserted = History::insertRow(row);
    const qint64 historyId = inserted ? inserted.value() : -1;
    if (!inserted)
        tellHistoryNotStored(logRef.data(), runSubject(*job, s), inserted.error());

    RunContext run{*job, s, historyId, scheduledRun, withResync, logRef, turn};
    run.rcloneGroup = rcloneGroup;
    run.rcloneServer = rcloneServer;
    co_await followRun(std::move(run), rcloneJobId);
    result.started = true;
    result.rcloneJobId = rcloneJobId;
    co_return result;
}

QCoro::Task<bool> followTakenOverRun(Job job, qint64 historyId, bool scheduledRun, qint64 rcloneJobId,
                                     JobStateLogNotifier* ref, QString rcloneGroup, QString rcloneServer) {
    QString why;
    const std::optional<SyncRunSettings> settings = readSyncRunSettings(job, kRunDefaults, &why);
    if (!settings) {
        appLogWarning(QStringLiteral("runSync: the run rclone was already running cannot be read: ") + why);
        co_return false;
    }
    RunContext run{job, *settings, historyId, scheduledRun, false, QPointer<JobStateLogNotifier>(ref), nullptr};
    run.rcloneGroup = rcloneGroup;
    run.rcloneServer = rcloneServer.isEmpty() ? API::selectedRcloneKey() : rcloneServer;
    co_await followTakenOver(std::move(run), rcloneJobId);
    co_return true;
}

QCoro::Task<void> followTakenOverOneOffRun(QString srcFs, QString dstFs, qint64 historyId, bool scheduledRun,
                                           qint64 rcloneJobId, JobStateLogNotifier* ref, QString rcloneGroup,
                                           QString rcloneServer) {
    // Only its places are known: what it moves is rclone's, and a job never
    // saved has no settings to read.
    SyncRunSettings places;
    places.srcFs = srcFs;
    places.dstFs = dstFs;
    places.srcIsLocal = namesLocalPlace(srcFs);
    places.dstIsLocal = namesLocalPlace(dstFs);
    RunContext run{Job(), places, historyId, scheduledRun, false, QPointer<JobStateLogNotifier>(ref), nullptr};
    run.rcloneGroup = rcloneGroup;
    run.rcloneServer = rcloneServer.isEmpty() ? API::selectedRcloneKey() : rcloneServer;
    co_await followTakenOver(std::move(run), rcloneJobId);
}

bool runMustWait(const Job& job) {
    const std::optional<SyncRunSettings> s = readSyncRunSettings(job, kRunDefaults);
    if (!s)
        return false;
    const std::shared_ptr<AsyncMutex> line = runLines().value(runLineKey(*s));
    return line && line->isLocked();
}

RunResult collectRunResult(const QString& text) {
    RunResult result;
    for (const QString& raw : extractJsonStrings(text)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(piece.toUtf8(), &e);
        if (e.error != QJsonParseError::NoError || !doc.isObject()) {
            result.error = true;
            break;
        }
        const QJsonObject o = doc.object();
        if (o.contains(QLatin1String("level"))) {
            if (o.value(QLatin1String("level")).toString() == QLatin1String("error")) {
                result.details << o.value(QLatin1String("msg")).toString();
                result.error = true;
            }
            continue;
        }
        // The closing status object of a command that failed.
        const QString failed = o.value(QLatin1String("error")).toString();
        if (!failed.isEmpty()) {
            result.details << failed;
            result.error = true;
        }
    }
    return result;
}

qint64 secondsOfDisplayTime(const QString& hhmmss) {
    const QStringList parts = hhmmss.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0;
    bool okH = false, okM = false, okS = false;
    const qint64 h = parts[0].toLongLong(&okH);
    const qint64 m = parts[1].toLongLong(&okM);
    const qint64 sec = parts[2].toLongLong(&okS);
    if (!okH || !okM || !okS)
        return 0;
    return h * 3600 + m * 60 + sec;
}
