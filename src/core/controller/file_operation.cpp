#include "controller/file_operation.h"

#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/name_clash.h"
#include "controller/quit_runs.h"
#include "controller/file_listing.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/selected_fs_path.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/signal_wait.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QUrl>

namespace {
std::function<void(const FileJobRegistration&)>& registrationTap() {
    static std::function<void(const FileJobRegistration&)> tap;
    return tap;
}

QString remoteOf(const FileItemPtr& item) {
    return item->Remote.value_or(QString());
}

QString parentPathOf(const FileItemPtr& item) {
    return item->Parent ? item->Parent->Path : getParentPath(item->Path);
}

QString forwardSlashes(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

FileJobRegistration registration(qint64 jobId, QStringList keys, QString dstFs, JobGroupType type,
                                 QString srcFs, QString srcPath, QString dstPath) {
    FileJobRegistration r;
    r.jobId = jobId;
    r.keys = std::move(keys);
    r.dstFs = std::move(dstFs);
    r.type = type;
    r.srcFs = std::move(srcFs);
    r.srcPath = std::move(srcPath);
    r.dstPath = std::move(dstPath);
    return r;
}

// The log row of a copy's or move's end: what ended ("a.txt") and between
// which places, told when the job has ended.
struct RunEndRow {
    QPointer<JobStateLogNotifier> ref;
    JobGroupType type = JobGroupType::none;
    QString label;    // "Copy", "Move"
    QString subject;  // the item's name
    QString places;   // "source → destination"
    // Told how the job ended (failed, and why), when given.
    // `goesOn`: not ended, but no longer followed here while rclone goes on with it.
    std::function<void(bool failed, bool goesOn, const QString& why)> onEnd;
    // A moved folder's source, which the starter's finish removes once emptied.
    std::optional<FsAndPath> emptiedSource;
};

// What the job's end does, for a window that takes the job over.
JobEndSteps endStepsOf(const RunEndRow& row) {
    JobEndSteps steps;
    steps.type = row.type;
    steps.subject = row.subject;
    steps.places = row.places;
    if (row.emptiedSource) {
        steps.emptiedSourceFs = row.emptiedSource->fs;
        steps.emptiedSourcePath = row.emptiedSource->path;
    }
    return steps;
}

// The starter's own finish first (a moved folder's source removed), then the
// row of the end, stamped now: finished, or failed with rclone's reason.
QCoro::Task<void> finishAndLogEnd(JobFinishedCallback then, RunEndRow row, JobGroupInfoPtr group) {
    if (then) co_await then(group);
    const bool failed = !group || group->endedWithoutSuccess();
    QString why;
    if (failed)
        why = group && !group->jobError.isEmpty() ? group->jobError : AppLocalizations::current().runResultUnknown();
    addRunEndedLog(row.ref.data(), row.label, failed, row.subject, failed ? why : row.places);
    // Going on in rclone (the window ended under it, or its connection was
    // deleted or changed while it ran): it has not failed.
    const bool goesOn = group && group->outcome == JobOutcome::unknown &&
                        (group->runsOnAfterQuit || group->leftToItsRclone);
    if (row.onEnd) row.onEnd(failed && !goesOn, goesOn, why);
}

// Hands a started job to the job monitor; a failed request (negative id) is never registered.
// `batch`: the other jobs of the same action, watched with it as one. `endRow`:
// the log tells of the job's end as well as of its start.
// The rclone an action belongs to, taken at its start: every request of the
// action goes there and its jobs are followed there, whatever connection is
// selected later.
struct ActionServer {
    std::optional<API::Target> target; // none: no connection was selected
    JobStatusNotifier::Server server;
    // Why the rest of the action is not sent (its rclone is gone); empty while it is there.
    QString goneReason() const {
        return target ? JobStatusNotifier::serverGoneReason(server, *target) : QString();
    }
    // The same as the cut of an action's items.
    ItemsCut goneCut() const {
        if (server.pid != 0) return ItemsCut::rcloneStopped;
        if (target && ConnectionController::instance().wasDeleted(target->rcloneKey)) return ItemsCut::connectionDeleted;
        return ItemsCut::connectionChanged;
    }
};

ActionServer selectedActionServer() {
    ActionServer on;
    on.target = API::selectedTarget();
    on.server = JobStatusNotifier::currentServer();
    return on;
}

std::optional<API::Target> targetOf(const std::optional<ActionServer>& on) {
    return on ? on->target : std::nullopt;
}

QCoro::Task<void> track(FileJobRegistration r, JobFinishedCallback onJobFinished = {},
                        QList<qint64> batch = {}, std::optional<RunEndRow> endRow = std::nullopt,
                        bool quick = false, std::optional<ActionServer> on = std::nullopt,
                        QHash<qint64, JobStatusFetchOptions::JobEnd> ended = {}) {
    if (r.jobId < 0 || r.keys.isEmpty()) co_return;
    r.hasFinishAction = bool(onJobFinished);
    if (registrationTap()) registrationTap()(r);
    JobStatusFetchOptions o;
    o.startedAt = r.startedAt;
    o.srcPath = r.srcPath;
    o.dstPath = r.dstPath;
    o.filesOnlyPaths = r.filesOnlyKeys;
    if (endRow) o.endSteps = endStepsOf(*endRow);
    if (endRow && (endRow->ref || endRow->onEnd)) {
        JobFinishedCallback then = std::move(onJobFinished);
        RunEndRow row = *endRow;
        onJobFinished = [then, row](JobGroupInfoPtr group) { return finishAndLogEnd(then, row, std::move(group)); };
    }
    o.onJobFinished = std::move(onJobFinished);
    o.batchJobIds = std::move(batch);
    o.endedJobs = std::move(ended);
    o.quick = quick;
    if (on && on->target) {
        o.target = on->target;
        o.targetPid = on->server.pid;
    }
    co_await JobStatusNotifier::instance().addJobStatusFetch(r.jobId, r.keys, r.dstFs, r.type, r.srcFs,
                                                             std::move(o));
}

// The coroutines below pass only named values to the calls they await: GCC 12
// destroys some temporaries of an awaited expression twice (and ran both sides
// of a conditional one), which corrupted shared strings.

// `name`: what the item is called in `target`.
// `server`: the rclone it goes to (the selected one when none).
QCoro::Task<qint64> startCopyOrMove(JobStateLogNotifier* ref, FileItemPtr item, FileItemPtr target, bool move,
                                    QString name, std::shared_ptr<QString> failure = {},
                                    std::optional<API::Target> server = {}) {
    const QString dst = FileOperation::joinPath(target->Path, name);
    const JobGroupType type = move ? JobGroupType::move : JobGroupType::copy;
    const QString srcRemote = remoteOf(item);
    const QString dstRemote = remoteOf(target);
    const QString srcPath = item->Path;
    qint64 id = -1;
    if (item->IsDir) {
        const QString from = FileOperation::folderFs(srcRemote, srcPath);
        const QString to = FileOperation::folderFs(dstRemote, dst);
        if (move)
            id = co_await API::syncMoveJob(from, to, type, ref, failure, server);
        else
            id = co_await API::syncCopyJob(from, to, type, ref, failure, server);
    } else if (move) {
        id = co_await API::moveFileJob(srcRemote, srcPath, dstRemote, dst, type, ref, failure, server);
    } else {
        id = co_await API::copyFileJob(srcRemote, srcPath, dstRemote, dst, true, type, ref, failure, server);
    }
    co_return id;
}

QString sourcePathOf(const FileItemPtr& item) {
    return item->IsDir ? item->Path : parentPathOf(item);
}

// The row that tells of the end of copying or moving `item` into `target` as `name`.
RunEndRow endRowOf(JobStateLogNotifier* ref, JobGroupType type, const FileItemPtr& item, const FileItemPtr& target,
                   const QString& name) {
    RunEndRow row;
    row.ref = ref;
    row.type = type;
    row.label = jobGroupTypeLabel(type);
    row.subject = item->Name.isEmpty() ? name : item->Name;
    row.places = FileOperation::folderFs(remoteOf(item), item->Path) + QStringLiteral(" \u2192 ") +
                 FileOperation::folderFs(remoteOf(target), FileOperation::joinPath(target->Path, name));
    return row;
}

// Stops sending the items of actions under way (quitting); see FileOperation::stopSending.
int& sendingGeneration() {
    static int generation = 0;
    return generation;
}

// The jobs of one action on many items that the job monitor follows. An
// item's turn ends once rclone has ended its job; the monitor then still
// reads the job's last figures while the next item's request goes out. A
// job is handed to the monitor only while fewer than `bound` of the action's
// jobs are followed (those being handed over included), so that no more
// than `bound` of them are ever followed at once.
struct Followed {
    explicit Followed(int atOnce) : bound(std::max(1, atOnce)) {}
    int bound;
    QList<qint64> ids;       // handed to the monitor, or being handed
    QSet<qint64> handing;    // being handed (not monitored yet)
    int count() {
        const JobStatusNotifier& monitor = JobStatusNotifier::instance();
        ids.removeIf([&](qint64 id) { return !handing.contains(id) && !monitor.isMonitored(id); });
        return int(ids.size());
    }
};

// Waits until `followed` has room for job `id` (or the program quits), then counts it in.
QCoro::Task<void> takeFollowedPlace(std::shared_ptr<Followed> followed, qint64 id, int generation) {
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const std::chrono::milliseconds lookAgain(500);
    while (followed->count() >= followed->bound && generation == sendingGeneration())
        co_await waitForSignal(&monitor, &JobStatusNotifier::jobLoopEnded, lookAgain);
    followed->ids.append(id);
    followed->handing.insert(id);
}

// Waits until the monitor follows none of the action's jobs (or the program quits).
QCoro::Task<void> waitUntilNoneFollowed(std::shared_ptr<Followed> followed, int generation) {
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const std::chrono::milliseconds lookAgain(500);
    while (followed->count() > 0 && generation == sendingGeneration())
        co_await waitForSignal(&monitor, &JobStatusNotifier::jobLoopEnded, lookAgain);
}

// How one item of an action on many items went: its progress is told, and
// (when `followed` is given) its turn lasts until its job has ended in
// rclone, so that only a bounded number of the action's jobs run at once.
struct ItemTurn {
    int action = 0;           // ItemsProgress's action; 0: not followed
    std::shared_ptr<Followed> followed;
    std::optional<ActionServer> on; // the rclone of the action (none: the selected one)
    bool untilEnded() const { return bool(followed); }
    void ended(bool failed, const QString& item, const QString& why) const {
        if (action > 0) ItemsProgress::instance().itemEnded(action, failed, item, why);
    }
};

// Waits until the end of job `id` is known to the monitor (or the program
// quits); with `untilReleased`, until the monitor has finished with it (its
// finish step, such as removing a moved folder's emptied source, done).
QCoro::Task<void> waitForJobEnd(qint64 id, int generation, bool untilReleased = false) {
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    const std::chrono::milliseconds lookAgain(500);
    if (untilReleased) {
        while (monitor.isMonitored(id) && generation == sendingGeneration())
            co_await waitForSignal(&monitor, &JobStatusNotifier::jobLoopEnded, lookAgain);
        co_return;
    }
    while (monitor.isMonitored(id) && !monitor.endKnown(id) && generation == sendingGeneration())
        co_await waitForSignal(&monitor, &JobStatusNotifier::jobEndKnown, lookAgain);
}

// Hands a started job of an action on many items to the monitor once the
// action has room for it (see Followed), or at once for an item on its own.
QCoro::Task<void> trackItem(FileJobRegistration r, JobFinishedCallback onJobFinished, RunEndRow endRow,
                            ItemTurn turn, int generation) {
    const qint64 id = r.jobId;
    const std::shared_ptr<Followed> followed = turn.followed;
    const bool counted = followed && id >= 0 && !r.keys.isEmpty();
    if (counted) co_await takeFollowedPlace(followed, id, generation);
    QList<qint64> none;
    co_await track(std::move(r), std::move(onJobFinished), std::move(none), std::move(endRow),
                   turn.untilEnded(), turn.on);
    if (counted) followed->handing.remove(id);
}

QCoro::Task<qint64> copyOne(JobStateLogNotifier* ref, FileItemPtr item, FileItemPtr target, QString name,
                            ItemTurn turn = {}) {
    const int generation = sendingGeneration();
    const auto failure = std::make_shared<QString>();
    // Not idle from before the request until the job is registered: rclone may run it before its answer is read.
    auto starting = JobStatusNotifier::instance().startUnderWay();
    const std::optional<API::Target> to = targetOf(turn.on);
    const qint64 id = co_await startCopyOrMove(ref, item, target, false, name, failure, to);
    if (id < 0) turn.ended(true, name, *failure);
    FileJobRegistration r =
        registration(id, QStringList(FileOperation::folderKey(remoteOf(target), target->Path)),
                     remoteOf(target), JobGroupType::copy, remoteOf(item), sourcePathOf(item), target->Path);
    // A file copied into the folder leaves its subfolders as they were.
    if (!item->IsDir) r.filesOnlyKeys = r.keys;
    RunEndRow endRow = endRowOf(ref, JobGroupType::copy, item, target, name);
    const int action = turn.action;
    if (action > 0)
        endRow.onEnd = [action, name](bool failed, bool goesOn, const QString& why) {
            if (goesOn)
                ItemsProgress::instance().itemGoesOn(action);
            else
                ItemTurn{action, {}}.ended(failed, name, why);
        };
    JobFinishedCallback none;
    co_await trackItem(std::move(r), std::move(none), std::move(endRow), turn, generation);
    starting = {};
    if (id >= 0 && turn.untilEnded()) co_await waitForJobEnd(id, generation);
    co_return id;
}

// The answers of a move or delete of several items: how many are still to
// come (the one that brings it to zero also names the source folder), and the
// jobs started so far, newest last.
struct Batch {
    explicit Batch(qsizetype count) : left(int(count)) {}
    int left;
    QDateTime startTime = QDateTime::currentDateTime();  // when its first item went out
    QList<qint64> started;
    // A delete's: how each started job ended, as its item's turn saw it
    // (a job missing here: its end was not seen), and whether the action is
    // handed to the job monitor already.
    QHash<qint64, JobStatusFetchOptions::JobEnd> ended;
    bool registered = false;
    bool folders = false;  // a move's: it moves a folder among its items
};

// The last answer of a batch failed: the folder it would have named is left
// to the newest job of the batch that did start. Without one nothing changed.
QCoro::Task<void> nameSourceFolderLater(QList<qint64> started, QString key) {
    if (started.isEmpty()) co_return;
    co_await JobStatusNotifier::instance().addFoldersToNewestJob(std::move(started), QStringList(key));
}

QCoro::Task<qint64> moveOne(JobStateLogNotifier* ref, FileItemPtr item, FileItemPtr target,
                            std::shared_ptr<Batch> batch, QString name, ItemTurn turn = {}) {
    const int generation = sendingGeneration();
    const auto failure = std::make_shared<QString>();
    auto starting = JobStatusNotifier::instance().startUnderWay();
    const std::optional<API::Target> to = targetOf(turn.on);
    const qint64 id = co_await startCopyOrMove(ref, item, target, true, name, failure, to);
    if (id < 0) turn.ended(true, name, *failure);
    appLogDebug(QStringLiteral("moveFileItem: jobId: %1").arg(id));
    const bool lastToArrive = --batch->left == 0;
    if (id >= 0) batch->started.append(id);
    const QString sourceKey = FileOperation::folderKey(remoteOf(item), getParentPath(item->Path));
    if (lastToArrive && id < 0) {
        const QList<qint64> started = batch->started;
        co_await nameSourceFolderLater(started, sourceKey);
    }
    const QString targetKey = FileOperation::folderKey(remoteOf(target), target->Path);
    QStringList keys(targetKey);
    if (lastToArrive) keys << sourceKey;
    // Files moved leave the subfolders of where they went, and of where they
    // came from when the batch moves no folder, as they were.
    QStringList filesOnly;
    if (!item->IsDir) filesOnly << targetKey;
    if (lastToArrive && !batch->folders) filesOnly << sourceKey;
    JobFinishedCallback removeSource;
    if (item->IsDir) {
        // sync/move leaves the emptied source folder itself: it goes once its own job has ended.
        const FsAndPath source = getFsPath(remoteOf(item), item->Path);
        removeSource = [id, source, ref, to](JobGroupInfoPtr) -> QCoro::Task<void> {
            appLogDebug(QStringLiteral("moveFileItem: onJobFinished: %1").arg(id));
            const QString fs = source.fs;
            const QString path = source.path;
            const std::optional<API::Target> there = to;
            co_await API::deleteEmptyDirectoryJob(fs, path, ref, there);
        };
    }
    FileJobRegistration r = registration(id, keys, remoteOf(target), JobGroupType::move, remoteOf(item),
                                         sourcePathOf(item), target->Path);
    r.filesOnlyKeys = filesOnly;
    RunEndRow endRow = endRowOf(ref, JobGroupType::move, item, target, name);
    if (item->IsDir) endRow.emptiedSource = getFsPath(remoteOf(item), item->Path);
    const int action = turn.action;
    if (action > 0)
        endRow.onEnd = [action, name](bool failed, bool goesOn, const QString& why) {
            if (goesOn)
                ItemsProgress::instance().itemGoesOn(action);
            else
                ItemTurn{action, {}}.ended(failed, name, why);
        };
    co_await trackItem(std::move(r), std::move(removeSource), std::move(endRow), turn, generation);
    starting = {};
    // A moved folder's turn also covers the removal of its emptied source (another rclone job).
    const bool untilReleased = item->IsDir;
    if (id >= 0 && turn.untilEnded()) co_await waitForJobEnd(id, generation, untilReleased);
    co_return id;
}

// How rclone's job `id` ended, asked soon and then about once a second
// while the action is sent, of the rclone the action belongs to (`on`; none:
// the selected one, while it stays selected); nothing when its status could
// not be read, when the program quits (sending stops) or when that rclone is
// gone: the job monitor then follows it.
QCoro::Task<std::optional<JobStatusFetchOptions::JobEnd>> endOfJob(qint64 id, int generation,
                                                                   std::optional<ActionServer> on) {
    const JobStatusNotifier::Timings& timings = JobStatusNotifier::instance().timings();
    const JobStatusNotifier::Server server = JobStatusNotifier::currentServer();
    const std::optional<API::Target> there = targetOf(on);
    const auto away = [&on, &there, server] {
        if (there) return !on->goneReason().isEmpty();
        return JobStatusNotifier::currentServer() != server;
    };
    for (int asked = 0;; ++asked) {
        const int pause = asked < timings.quickStatusChecks.size() ? timings.quickStatusChecks.at(asked)
                                                                   : timings.statusInterval;
        // In short steps: once sending stops, the job is asked once more at once.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < pause && generation == sendingGeneration()) {
            const std::chrono::milliseconds step(std::min<qint64>(50, pause - waited.elapsed()));
            co_await QCoro::sleepFor(step);
        }
        if (away()) co_return std::nullopt;
        const std::optional<API::Target> to = there;
        const API::JobStatusReply reply = co_await API::getJobStatusReply(id, to);
        if (away()) co_return std::nullopt;
        if (reply.jobNotFound) co_return std::nullopt;
        if (reply.status.finished().value_or(false)) {
            if (reply.status.success().value_or(false))
                co_return JobStatusFetchOptions::JobEnd{JobOutcome::success, {}};
            const QString why = reply.status.error().value_or(QString());
            co_return JobStatusFetchOptions::JobEnd{JobOutcome::failed, why};
        }
        if (!reply.status.error().value_or(QString()).isEmpty()) co_return std::nullopt;
        if (generation != sendingGeneration()) co_return std::nullopt;
    }
}

// The deletes of a batch are one row: it is registered under the newest job
// that started, with the ends its items' turns saw, and ends once every job
// of the batch has ended, failed when any of them failed. Registered once:
// when the last item has had its turn, or when sending stopped before.
QCoro::Task<void> registerDeletes(std::shared_ptr<Batch> batch, FileItemPtr item, qint64 lastId,
                                  std::optional<ActionServer> on) {
    if (batch->registered) co_return;
    batch->registered = true;
    const qint64 watched = lastId >= 0 || batch->started.isEmpty() ? lastId : batch->started.last();
    const QString parent = getParentPath(item->Path);
    FileJobRegistration r =
        registration(watched, QStringList(FileOperation::folderKey(remoteOf(item), parent)), remoteOf(item),
                     JobGroupType::delete_, remoteOf(item), parent, parent);
    r.startedAt = batch->startTime;
    const QList<qint64> others = batch->started;
    JobFinishedCallback none;
    co_await track(std::move(r), std::move(none), others, std::nullopt, false, on, batch->ended);
}

// A delete's item of a batch counts as done once rclone has ended its job
// (failed with rclone's reason), or as failed when its start failed; its
// turn lasts until then, while rclone still knows the job. An item on its own
// is done once rclone has taken its job (the monitor follows it).
QCoro::Task<qint64> deleteOne(JobStateLogNotifier* ref, FileItemPtr item, std::shared_ptr<Batch> batch,
                              ItemTurn turn = {}, bool untilEnded = false) {
    const int generation = sendingGeneration();
    auto starting = JobStatusNotifier::instance().startUnderWay();
    const FsAndPath fp = getFsPath(remoteOf(item), item->Path);
    const QString fs = fp.fs;
    const QString path = fp.path;
    const auto failure = std::make_shared<QString>();
    const std::optional<API::Target> to = targetOf(turn.on);
    qint64 id = -1;
    if (item->IsDir)
        id = co_await API::deleteDirectoryJob(fs, path, ref, failure, to);
    else
        id = co_await API::deleteFileJob(fs, path, ref, failure, to);
    if (id >= 0) batch->started.append(id);
    if (id > 0 && untilEnded) {
        const std::optional<JobStatusFetchOptions::JobEnd> end = co_await endOfJob(id, generation, turn.on);
        if (end) batch->ended.insert(id, *end);
        if (end && end->outcome == JobOutcome::failed)
            turn.ended(true, item->Name, end->error);
        else
            turn.ended(false, item->Name, QString());
    } else {
        turn.ended(id < 0, item->Name, *failure);
    }
    if (--batch->left == 0) co_await registerDeletes(batch, item, id, turn.on);
    co_return id;
}

// --- Many items: a bounded number under way -----------------------------------
// The items of an action go to rclone in list order, at most `bound` of them
// under way at once (each item's turn: its request, its registration and,
// for copies and moves, its job until it has ended); the others wait as
// entries of the list, never as requests or coroutines. Once the program
// quits (stopSending), or once the rclone the action belongs to is gone, no
// further item is sent.

using StartItem = std::function<QCoro::Task<qint64>(qsizetype index)>;

struct Turns {
    qsizetype count = 0;
    qsizetype next = 0;
    qint64 lastId = -1;  // the answer for the list's last item
    int generation = 0;
    int action = 0;                 // ItemsProgress's action; 0: not followed
    std::optional<ActionServer> on; // the action's rclone
    QString gone;                   // why that rclone is gone, once it is
    bool stopped() const { return generation != sendingGeneration() || !gone.isEmpty(); }
};

// How long an action whose rclone went waits for the ends of its items sent before it is recorded.
constexpr qint64 kGoneEndsWaitMs = 10000;

QCoro::Task<void> takeTurns(std::shared_ptr<Turns> turns, StartItem startItem) {
    while (!turns->stopped() && turns->next < turns->count) {
        if (turns->on) {
            const QString gone = turns->on->goneReason();
            if (!gone.isEmpty()) {
                if (turns->gone.isEmpty())
                    appLogWarning(QStringLiteral("%1 of %2 items not sent: %3")
                                      .arg(turns->count - turns->next)
                                      .arg(turns->count)
                                      .arg(gone));
                turns->gone = gone;
                break;
            }
        }
        const qsizetype index = turns->next++;
        if (turns->action > 0) ItemsProgress::instance().itemSent(turns->action);
        QCoro::Task<qint64> started = startItem(index);
        const qint64 id = co_await std::move(started);
        if (index == turns->count - 1) turns->lastId = id;
    }
}

// Runs `count` items by `startItem`; the id of the last item in list order
// (-1 when it was never sent).
// `on`: the rclone the action belongs to; once it is gone, the rest is not sent.
QCoro::Task<qint64> inTurn(qsizetype count, int bound, StartItem startItem, int action = 0,
                           std::optional<ActionServer> on = std::nullopt) {
    auto turns = std::make_shared<Turns>();
    turns->count = count;
    turns->generation = sendingGeneration();
    turns->on = std::move(on);
    turns->action = action;
    std::vector<QCoro::Task<void>> workers;
    const qsizetype width = std::min<qsizetype>(std::max(1, bound), count);
    for (qsizetype w = 0; w < width; ++w)
        workers.push_back(takeTurns(turns, startItem));
    for (auto& worker : workers)
        co_await std::move(worker);
    if (turns->stopped() && action > 0) {
        ItemsProgress::instance().stop(action);
        // Its rclone went: the items never sent are recorded now, so the record
        // outlives the window; the ends of those sent are told first (the
        // monitor ends them with their rclone), for a few seconds at most.
        if (!turns->gone.isEmpty() && turns->on) {
            QElapsedTimer waited;
            waited.start();
            const auto told = [action] {
                for (const ItemsProgress::Action& a : ItemsProgress::instance().actions())
                    if (a.id == action) return a.done >= a.sent;
                return true;
            };
            while (!told() && waited.elapsed() < kGoneEndsWaitMs) {
                const std::chrono::milliseconds lookAgain(50);
                co_await QCoro::sleepFor(lookAgain);
            }
            recordActionItemsNotSent(action, turns->on->goneCut());
        }
    }
    co_return turns->lastId;
}

// How many items of an action are under way at once: rclone's own number of
// transfers ("main.Transfers" of "options/get"), asked when the action has
// more items than the default; the default when rclone does not say.
constexpr int kDefaultItemsAtOnce = 4;
constexpr int kMostItemsAtOnce = 64;
QCoro::Task<int> itemsAtOnce(qsizetype count, std::optional<API::Target> of = {}) {
    if (count <= kDefaultItemsAtOnce) co_return kDefaultItemsAtOnce;
    const QString endpoint = QStringLiteral("options/get");
    const API::HttpResponse r = co_await API::postTo(std::move(of), endpoint);
    const QJsonObject answer = r.ok() ? r.json().value_or(QJsonObject()) : QJsonObject();
    const int transfers = answer.value(QLatin1String("main")).toObject().value(QLatin1String("Transfers")).toInt(0);
    if (transfers <= 0) co_return kDefaultItemsAtOnce;
    co_return std::min(transfers, kMostItemsAtOnce);
}

// Progress is shown for actions of more than one item.
// `place`: where the items go (a delete: the folder they are in).
int beginProgress(JobGroupType type, qsizetype count, const QString& place) {
    return count > 1 ? ItemsProgress::instance().begin(type, int(count), place) : 0;
}

bool isBucketStore(const QString& remote) {
    const RemoteItemPtr record = FetchRemoteList::instance().getRemoteItem(remote);
    return record && (record->type == QLatin1String("s3") || record->type == QLatin1String("swift"));
}

// One picked file copied into `folder`; registered when `show`.
// `name`: what the file is called in `folder`.
// `on`: the rclone of the action, taken when it started.
QCoro::Task<qint64> uploadOne(JobStateLogNotifier* ref, QString picked, FileItemPtr folder, bool show,
                              QString name, ActionServer on) {
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    const QString remote = remoteOf(folder);
    const QString localRoot = QStringLiteral("/");
    const QString local = forwardSlashes(picked);
    const QString dst = FileOperation::joinPath(folder->Path, name);
    const std::shared_ptr<QString> noReason;
    const std::optional<API::Target> there = on.target;
    const qint64 id =
        co_await API::copyFileJob(localRoot, local, remote, dst, true, JobGroupType::upload, ref, noReason, there);
    if (show) {
        FileJobRegistration r =
            registration(id, QStringList(FileOperation::folderKey(remote, folder->Path)), remote,
                         JobGroupType::upload, QString(), getParentPath(local), folder->Path);
        JobFinishedCallback none;
        co_await track(std::move(r), std::move(none), {}, std::nullopt, false, on);
    }
    co_return id;
}

// One item copied into the local folder `destination`; registered when `show`.
// `name`: what the item is called in `destination`.
// `on`: the rclone of the action, taken when it started.
QCoro::Task<qint64> downloadOne(JobStateLogNotifier* ref, FileItemPtr item, QString destination, bool show,
                                QString name, ActionServer on) {
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    const QString localRoot = QStringLiteral("/");
    const QString remote = remoteOf(item);
    const QString path = item->Path;
    const QString to = FileOperation::joinPath(destination, name);
    const std::shared_ptr<QString> noReason;
    const std::optional<API::Target> there = on.target;
    qint64 id = -1;
    if (item->IsDir) {
        const QString from = FileOperation::folderFs(remote, path);
        id = co_await API::syncCopyJob(from, to, JobGroupType::download, ref, noReason, there);
    } else {
        id = co_await API::copyFileJob(remote, path, localRoot, to, true, JobGroupType::download, ref, noReason,
                                       there);
    }
    if (show) {
        FileJobRegistration r = registration(id, QStringList(QStringLiteral("/:") + destination), QString(),
                                             JobGroupType::download, remote, parentPathOf(item), to);
        JobFinishedCallback none;
        co_await track(std::move(r), std::move(none), {}, std::nullopt, false, on);
    }
    co_return id;
}

QStringList ownNames(const QList<FileItemPtr>& items) {
    QStringList names;
    for (const FileItemPtr& item : items)
        names << FileOperation::destinationName(item);
    return names;
}

QList<ClashEntry> clashEntries(const QList<FileItemPtr>& items) {
    QList<ClashEntry> entries;
    for (const FileItemPtr& item : items)
        entries.append({FileOperation::destinationName(item), item->IsDir});
    return entries;
}

QString nativeStartFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}
} // namespace

namespace {
// A taken-over move's emptied source goes once the move succeeded: after a
// failure (or an end not known) files may still be there.
QCoro::Task<void> removeEmptiedSourceOnSuccess(JobEndSteps end, std::optional<API::Target> target,
                                               QPointer<JobStateLogNotifier> ref, JobGroupInfoPtr group) {
    if (!group || group->outcome != JobOutcome::success) {
        appLogInfo(QStringLiteral("The source %1 of a move that did not succeed is kept").arg(end.emptiedSourcePath));
        co_return;
    }
    const QString fs = end.emptiedSourceFs;
    const QString path = end.emptiedSourcePath;
    co_await API::deleteEmptyDirectoryJob(fs, path, ref.data(), target);
}
} // namespace

JobFinishedCallback FileOperation::finishOfLeftTransfer(JobStateLogNotifier* ref, JobEndSteps end,
                                                        std::optional<API::Target> target) {
    JobFinishedCallback removeSource;
    const QPointer<JobStateLogNotifier> log(ref);
    if (end.removesEmptiedSource())
        removeSource = [end, target, log](JobGroupInfoPtr group) {
            return removeEmptiedSourceOnSuccess(end, target, log, std::move(group));
        };
    RunEndRow row;
    row.ref = ref;
    row.type = end.type;
    row.label = jobGroupTypeLabel(end.type);
    row.subject = end.subject;
    row.places = end.places;
    return [removeSource, row](JobGroupInfoPtr group) { return finishAndLogEnd(removeSource, row, std::move(group)); };
}

void FileOperation::stopSending() { ++sendingGeneration(); }

void FileOperation::setRegistrationTap(std::function<void(const FileJobRegistration&)> tap) {
    registrationTap() = std::move(tap);
}

bool serverRunsOnThisComputer() {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    if (!c) return false;
    if (c->isInternal) return true;
    QString address = c->remoteAddress.trimmed();
    if (!address.contains(QLatin1String("://"))) address.prepend(QLatin1String("http://"));
    const QString host = QUrl(address).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

QString FileOperation::folderFs(const QString& remote, const QString& path) {
    if (isLocalFs(remote)) return remote + path;
    // A remote named with its colon ("dstr:") keeps that one.
    if (remote.endsWith(QLatin1Char(':'))) return remote + path;
    return remote + QLatin1Char(':') + path;
}

QString FileOperation::folderKey(const QString& remote, const QString& path) {
    return remote + QLatin1Char(':') + path;
}

QString FileOperation::joinPath(const QString& folderPath, const QString& name) {
    return folderPath.isEmpty() ? name : folderPath + QLatin1Char('/') + name;
}

NameRefusal FileOperation::checkName(const QString& name, bool allowSlash) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return NameRefusal::empty;
    for (const QChar c : trimmed)
        if (c.category() == QChar::Other_Control) return NameRefusal::controlCharacters;
    if (!allowSlash && trimmed.contains(QLatin1Char('/'))) return NameRefusal::slash;
    const QStringList parts = name.split(QLatin1Char('/'));
    // rclone would store "." and ".." under other characters, or climb out of the folder.
    for (const QString& part : parts)
        if (part.trimmed() == QLatin1String(".") || part.trimmed() == QLatin1String("..")) return NameRefusal::reserved;
    // Blanks around a name are easily typed by mistake and hard to see later:
    // refused, so that what is stored is exactly what was typed.
    for (const QString& part : parts)
        if (!part.isEmpty() && (part.front().isSpace() || part.back().isSpace())) return NameRefusal::outerSpaces;
    return NameRefusal::none;
}

bool FileOperation::isRoot(const FileItemPtr& item) {
    return item && item->IsDir && item->Path.isEmpty();
}

QString FileOperation::destinationName(const FileItemPtr& item) {
    if (!isRoot(item)) return item->Name;
    QString remote = remoteOf(item);
    if (remote.endsWith(QLatin1Char(':'))) remote.chop(1);
    return remote;
}

TransferRefusal FileOperation::transferRefusal(const QList<FileItemPtr>& items, bool move) {
    for (const FileItemPtr& item : items) {
        if (!isRoot(item)) continue;
        if (move) return TransferRefusal::rootMove;
        if (isLocalFs(remoteOf(item))) return TransferRefusal::localRootCopy;
    }
    return TransferRefusal::none;
}

QCoro::Task<qint64> FileOperation::copyFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                 FileItemPtr target) {
    const QStringList names = ownNames(items);
    co_return co_await copyFileItemsAs(ref, items, names, target);
}

QCoro::Task<qint64> FileOperation::copyFileItemsAs(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                   QStringList names, FileItemPtr target) {
    if (transferRefusal(items, false) != TransferRefusal::none) {
        appLogError(QStringLiteral("copyFileItems: a local disk's root is not copied"));
        co_return -1;
    }
    QList<FileItemPtr> copied;
    QStringList copiedNames;
    for (qsizetype i = 0; i < items.size() && i < names.size(); ++i)
        if (!names.at(i).isNull()) {
            copied << items.at(i);
            copiedNames << names.at(i);
        }
    if (copied.isEmpty()) co_return -1;
    const int generation = sendingGeneration();
    const ActionServer on = selectedActionServer();
    const std::optional<API::Target> there = on.target;
    const int bound = co_await itemsAtOnce(copied.size(), there);
    const int action = beginProgress(JobGroupType::copy, copied.size(), folderFs(remoteOf(target), target->Path));
    const auto followed = copied.size() > 1 ? std::make_shared<Followed>(bound) : nullptr;
    const QPointer<JobStateLogNotifier> log(ref);
    StartItem startItem = [log, copied, copiedNames, target, action, followed, on](qsizetype i) {
        ItemTurn turn;
        turn.action = action;
        turn.followed = followed;
        turn.on = on;
        return copyOne(log.data(), copied.at(i), target, copiedNames.at(i), turn);
    };
    const qint64 last = co_await inTurn(copied.size(), bound, std::move(startItem), action, on);
    // Done once the last jobs' figures are in, as for an item on its own.
    if (followed) co_await waitUntilNoneFollowed(followed, generation);
    co_return last;
}

QCoro::Task<qint64> FileOperation::copyToDestinationName(JobStateLogNotifier* ref, QList<FileItemPtr> sources,
                                                         FileItemPtr destination) {
    QStringList names = ownNames(sources);
    if (destination && sources.size() == 1 && !destination->Name.isEmpty()) names[0] = destination->Name;
    co_return co_await copyFileItemsAs(ref, sources, names, destination);
}

QCoro::Task<void> FileOperation::moveFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                               FileItemPtr target) {
    const QStringList names = ownNames(items);
    co_await moveFileItemsAs(ref, items, names, target);
}

QCoro::Task<void> FileOperation::moveFileItemsAs(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                 QStringList names, FileItemPtr target) {
    if (transferRefusal(items, true) != TransferRefusal::none) {
        appLogError(QStringLiteral("moveFileItems: a root is never moved"));
        co_return;
    }
    QList<FileItemPtr> moved;
    QStringList movedNames;
    for (qsizetype i = 0; i < items.size() && i < names.size(); ++i)
        if (!names.at(i).isNull()) {
            moved << items.at(i);
            movedNames << names.at(i);
        }
    if (moved.isEmpty()) co_return;
    const int generation = sendingGeneration();
    const auto batch = std::make_shared<Batch>(moved.size());
    batch->folders = std::any_of(moved.cbegin(), moved.cend(), [](const FileItemPtr& item) { return item->IsDir; });
    const ActionServer on = selectedActionServer();
    const std::optional<API::Target> there = on.target;
    const int bound = co_await itemsAtOnce(moved.size(), there);
    const int action = beginProgress(JobGroupType::move, moved.size(), folderFs(remoteOf(target), target->Path));
    const auto followed = moved.size() > 1 ? std::make_shared<Followed>(bound) : nullptr;
    const QPointer<JobStateLogNotifier> log(ref);
    StartItem startItem = [log, moved, movedNames, target, batch, action, followed, on](qsizetype i) {
        ItemTurn turn;
        turn.action = action;
        turn.followed = followed;
        turn.on = on;
        return moveOne(log.data(), moved.at(i), target, batch, movedNames.at(i), turn);
    };
    co_await inTurn(moved.size(), bound, std::move(startItem), action, on);
    // Done once the last jobs' figures are in, as for an item on its own.
    if (followed) co_await waitUntilNoneFollowed(followed, generation);
}

QCoro::Task<TransferOutcome> FileOperation::transferAsked(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                          FileItemPtr target, bool move,
                                                          std::shared_ptr<ClashAsker> asker) {
    if (items.isEmpty() || !target) co_return TransferOutcome::nothingSent;
    if (transferRefusal(items, move) != TransferRefusal::none) co_return TransferOutcome::nothingSent;
    const QString remote = remoteOf(target);
    const QString path = target->Path;
    const QList<ClashEntry> entries = clashEntries(items);
    const QString label = folderFs(remote, path);
    const std::optional<QStringList> names = co_await nameClash::resolve(remote, path, entries, label, asker);
    if (!names) co_return TransferOutcome::nothingSent;
    if (std::all_of(names->begin(), names->end(), [](const QString& n) { return n.isNull(); }))
        co_return TransferOutcome::allSkipped;
    const QStringList chosen = *names;
    if (move)
        co_await moveFileItemsAs(ref, items, chosen, target);
    else
        co_await copyFileItemsAs(ref, items, chosen, target);
    co_return TransferOutcome::sent;
}

QCoro::Task<qint64> FileOperation::deleteFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items) {
    if (items.isEmpty()) co_return -1;
    // Until the batch is registered, a quit waits for it.
    const auto registering = JobStatusNotifier::instance().startUnderWay();
    const auto batch = std::make_shared<Batch>(items.size());
    const ActionServer on = selectedActionServer();
    const std::optional<API::Target> there = on.target;
    const int bound = co_await itemsAtOnce(items.size(), there);
    const int action = beginProgress(JobGroupType::delete_, items.size(),
                                     folderFs(remoteOf(items.first()), parentPathOf(items.first())));
    const bool untilEnded = items.size() > 1;
    const QPointer<JobStateLogNotifier> log(ref);
    StartItem startItem = [log, items, batch, action, on, untilEnded](qsizetype i) {
        ItemTurn turn;
        turn.action = action;
        turn.on = on;
        return deleteOne(log.data(), items.at(i), batch, turn, untilEnded);
    };
    const qint64 last = co_await inTurn(items.size(), bound, std::move(startItem), action, on);
    // Sending stopped (the program quits, or the action's rclone is gone): what was deleted is registered as well.
    if (!batch->started.isEmpty()) co_await registerDeletes(batch, items.last(), last, on);
    co_return last;
}

QCoro::Task<RenameRefusal> FileOperation::renameFileItem(JobStateLogNotifier* ref, FileItemPtr item,
                                                         QString newName) {
    if (newName.isEmpty()) co_return RenameRefusal::emptyName;
    if (newName == item->Name) co_return RenameRefusal::unchangedName;
    switch (checkName(newName, false)) {
    case NameRefusal::none: break;
    case NameRefusal::empty: co_return RenameRefusal::emptyName;
    case NameRefusal::slash: co_return RenameRefusal::nameHasSlash;
    case NameRefusal::reserved: co_return RenameRefusal::reservedName;
    case NameRefusal::controlCharacters: co_return RenameRefusal::controlCharacters;
    case NameRefusal::outerSpaces: co_return RenameRefusal::outerSpaces;
    }
    const QString remote = remoteOf(item);
    const QString oldPath = item->Path;
    const QString parentPath = getParentPath(oldPath);

    auto parent = FileItemPtr::create();
    parent->IsDir = true;
    parent->Remote = item->Remote;
    parent->Path = parentPath;
    const FileListing siblings = co_await fetchChildFileItemsResult(parent, false, false, 1);
    if (!siblings.ok()) {
        appLogError(QStringLiteral("renameFileItem: the folder could not be listed: ") + *siblings.error);
        co_return RenameRefusal::checkFailed;
    }
    for (const FileItemPtr& sibling : siblings.items)
        if (sibling->Name == newName) co_return RenameRefusal::nameExists;

    const QString newPath = joinPath(parentPath, newName);
    const bool bucketStore = item->IsDir && isBucketStore(remote);
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    qint64 id = -1;
    if (item->IsDir) {
        // Bucket stores have no folders of their own: the new one must exist before the move.
        if (bucketStore) {
            const QString bucketFs = remote + QLatin1Char(':');
            co_await API::createDirectoryJob(bucketFs, newPath, JobGroupType::rename, ref, false);
        }
        const QString from = folderFs(remote, oldPath);
        const QString to = folderFs(remote, newPath);
        id = co_await API::syncMoveJob(from, to, JobGroupType::rename, ref);
    } else {
        id = co_await API::moveFileJob(remote, oldPath, remote, newPath, JobGroupType::rename, ref);
    }
    JobFinishedCallback removeOld;
    if (bucketStore) {
        const FsAndPath old = getFsPath(remote, oldPath);
        removeOld = [old, ref](JobGroupInfoPtr) -> QCoro::Task<void> {
            const QString fs = old.fs;
            const QString path = old.path;
            co_await API::deleteEmptyDirectoryJob(fs, path, ref);
        };
    }
    FileJobRegistration r = registration(id, QStringList(folderKey(remote, parentPath)), remote,
                                         JobGroupType::rename, remote, parentPath, newPath);
    co_await track(std::move(r), std::move(removeOld));
    co_return RenameRefusal::none;
}

QCoro::Task<void> FileOperation::createDirectory(JobStateLogNotifier* ref, FileItemPtr parent, QString name) {
    if (checkName(name, true) != NameRefusal::none) {
        appLogError(QStringLiteral("createDirectory: refused name"));
        co_return;
    }
    const QString remote = remoteOf(parent);
    const FsAndPath fp = getFsPath(remote, parent->Path);
    const QString fs = fp.fs;
    const QString newPath = joinPath(fp.path, name);
    appLogDebug(QStringLiteral("createDirectory: ") + fs);
    appLogDebug(QStringLiteral("createDirectory: ") + newPath);
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    const qint64 id = co_await API::createDirectoryJob(fs, newPath, JobGroupType::newFolder, ref, true);
    FileJobRegistration r = registration(id, QStringList(folderKey(remote, parent->Path)), remote,
                                         JobGroupType::newFolder, remote, parent->Path, parent->Path);
    co_await track(std::move(r));
}

QCoro::Task<LocalTransferOutcome> FileOperation::uploadFilesLocalRclone(JobStateLogNotifier* ref,
                                                                        FileItemPtr folder,
                                                                        TransferAskers askers) {
    if (!serverRunsOnThisComputer()) co_return LocalTransferOutcome::serverElsewhere;
    // The folder shown is on the rclone selected now: the upload goes there,
    // whatever is selected while the files are picked or sent.
    const ActionServer on = selectedActionServer();
    const std::shared_ptr<FilePickers> p = askers.pickers;
    if (!p) co_return LocalTransferOutcome::cancelled;
    const QString title = AppLocalizations::current().selectFilesToUpload();
    const QString start = nativeStartFolder(SettingsController::instance().state().defaultUploadFolder);
    const std::optional<QStringList> files = co_await p->pickFiles(title, start);
    if (!files || files->isEmpty()) co_return LocalTransferOutcome::cancelled;
    QList<ClashEntry> entries;
    for (const QString& picked : *files)
        entries.append({QFileInfo(forwardSlashes(picked)).fileName(), false});
    const QString remote = remoteOf(folder);
    const QString path = folder->Path;
    const QString label = folderFs(remote, path);
    const std::optional<QStringList> names = co_await nameClash::resolve(remote, path, entries, label, askers.clash);
    if (!names) co_return LocalTransferOutcome::nothingSent;
    // The setting is read once the files are chosen (it may change meanwhile).
    const bool show = SettingsController::instance().state().showUploadJobs;
    QStringList picked;
    QStringList pickedNames;
    for (qsizetype i = 0; i < files->size() && i < names->size(); ++i)
        if (!names->at(i).isNull()) {
            picked << files->at(i);
            pickedNames << names->at(i);
        }
    const std::optional<API::Target> there = on.target;
    const int bound = co_await itemsAtOnce(picked.size(), there);
    const QPointer<JobStateLogNotifier> log(ref);
    StartItem startItem = [log, picked, pickedNames, folder, show, on](qsizetype i) {
        return uploadOne(log.data(), picked.at(i), folder, show, pickedNames.at(i), on);
    };
    co_await inTurn(picked.size(), bound, std::move(startItem), 0, on);
    co_return LocalTransferOutcome::started;
}

QCoro::Task<LocalTransferOutcome> FileOperation::downloadFilesLocalRclone(JobStateLogNotifier* ref,
                                                                          QList<FileItemPtr> items,
                                                                          TransferAskers askers) {
    if (!serverRunsOnThisComputer()) co_return LocalTransferOutcome::serverElsewhere;
    // The items shown are on the rclone selected now: they are fetched from there.
    const ActionServer on = selectedActionServer();
    QString destination = nativeStartFolder(SettingsController::instance().state().defaultDownloadFolder);
    if (destination.isEmpty()) {
        const std::shared_ptr<FilePickers> p = askers.pickers;
        if (!p) co_return LocalTransferOutcome::cancelled;
        const QString start;
        const std::optional<QString> picked = co_await p->pickFolder(start);
        if (!picked || picked->isEmpty()) co_return LocalTransferOutcome::cancelled;
        destination = *picked;
    }
    destination = forwardSlashes(destination);
    appLogDebug(QStringLiteral("Selected directory: ") + destination);
    const FsAndPath local = getFsPath(QStringLiteral("/"), destination);
    const QString localFs = local.fs;
    const QString localPath = local.path;
    const QList<ClashEntry> entries = clashEntries(items);
    const std::optional<QStringList> names = co_await nameClash::resolve(localFs, localPath, entries, destination, askers.clash);
    if (!names) co_return LocalTransferOutcome::nothingSent;
    const bool show = SettingsController::instance().state().showDownloadJobs;
    QList<FileItemPtr> chosen;
    QStringList chosenNames;
    for (qsizetype i = 0; i < items.size() && i < names->size(); ++i)
        if (!names->at(i).isNull()) {
            chosen << items.at(i);
            chosenNames << names->at(i);
        }
    const std::optional<API::Target> there = on.target;
    const int bound = co_await itemsAtOnce(chosen.size(), there);
    const QPointer<JobStateLogNotifier> log(ref);
    StartItem startItem = [log, chosen, chosenNames, destination, show, on](qsizetype i) {
        return downloadOne(log.data(), chosen.at(i), destination, show, chosenNames.at(i), on);
    };
    co_await inTurn(chosen.size(), bound, std::move(startItem), 0, on);
    co_return LocalTransferOutcome::started;
}

namespace {
// Whether rclone sees this computer's files; when not, the log names the operation refused.
bool localFilesReachable(const QString& operation) {
    if (serverRunsOnThisComputer()) return true;
    appLogError(operation + QStringLiteral(": the rclone server runs on another computer"));
    return false;
}
} // namespace

QCoro::Task<qint64> FileOperation::copyRemoteFileToLocal(JobStateLogNotifier* ref, FileItemPtr item,
                                                         QString localPath) {
    if (!localFilesReachable(QStringLiteral("copyRemoteFileToLocal"))) co_return -1;
    const QString remote = remoteOf(item);
    const QString path = item->Path;
    const QString localRoot = QStringLiteral("/");
    const QString to = forwardSlashes(localPath);
    const qint64 result =
        co_await API::copyFileJob(remote, path, localRoot, to, false, JobGroupType::copy, ref);
    co_return result;
}

QCoro::Task<qint64> FileOperation::copyLocalFileToRemote(JobStateLogNotifier* ref, QString localPath,
                                                         FileItemPtr folder) {
    if (!localFilesReachable(QStringLiteral("copyLocalFileToRemote"))) co_return -1;
    const QString local = forwardSlashes(localPath);
    const QString remote = remoteOf(folder);
    const QString localRoot = QStringLiteral("/");
    const auto starting = JobStatusNotifier::instance().startUnderWay();
    const QString dst = joinPath(folder->Path, QFileInfo(local).fileName());
    const qint64 id = co_await API::copyFileJob(localRoot, local, remote, dst, true, JobGroupType::copy, ref);
    FileJobRegistration r = registration(id, QStringList(folderKey(remote, folder->Path)), remote,
                                         JobGroupType::copy, QString(), local, folder->Path);
    co_await track(std::move(r));
    co_return id;
}
