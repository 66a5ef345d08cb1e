#include "controller/provider/core_transferred_notifier.h"

#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/job_state_log.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/alert_provider.h"
#include "util/log.h"

#include <algorithm>
#include <chrono>
#include <QCoroTimer>
#include <QElapsedTimer>

namespace {

bool sameGroup(const JobGroupInfoPtr& a, const JobGroupInfoPtr& b) {
    // The job's own name first: it tells most groups apart at once (the run
    // is the same for nearly every listed group).
    return a == b || (a->jobGroupIdString == b->jobGroupIdString && a->runKey == b->runKey &&
                      a->sessionId == b->sessionId);
}

// A time as rclone writes it, as ISO 8601 text; nothing when unreadable.
std::optional<QString> isoOf(const std::optional<QString>& text) {
    const QDateTime t = DbJobGroupInfo::parseIso(text);
    if (!t.isValid())
        return std::nullopt;
    return DbJobGroupInfo::isoText(t);
}

// The group's places as the jobs area names them.
QString placesOf(const JobGroupInfo& g) {
    const QString type = jobGroupTypeLabel(g.jobGroupType);
    return jobsAreaSourcePath(g.srcRemote, type, QString(), false, g.srcPath) + QStringLiteral(" \u2192 ") +
           jobsAreaDestinationPath(g.dstRemote, type, QString(), false, g.dstPath);
}

// The files of a stored group as the list holds them (a file row without a
// name is left out: one unreadable row must not hide the rest).
QList<TransferredItem> filesOfRows(const QList<DbTransferredItem>& rows, const QString& group) {
    QList<TransferredItem> files;
    files.reserve(rows.size());
    for (const DbTransferredItem& f : rows) {
        if (!f.name()) {
            appLogDebug(QStringLiteral("Skipping a transferred file without a name of %1").arg(group));
            continue;
        }
        const auto started = f.startedAtAsDateTime();
        const auto completed = f.completedAtAsDateTime();
        files << TransferredItem(
            f.error(), f.name(), f.size(), f.bytes(), f.checked(),
            started.isValid() ? std::optional<QString>(DbJobGroupInfo::isoText(started)) : std::nullopt,
            completed.isValid() ? std::optional<QString>(DbJobGroupInfo::isoText(completed)) : std::nullopt,
            f.originalGroupField());
    }
    return files;
}

// A stored group as the list holds it: what its row shows. Its files stay in
// the database (`files` counts them) until the entry is opened.
JobGroupInfoPtr groupOfStoredRow(const DbJobGroupInfo& row, const JobGroupInfo::StoredFiles& files) {
    QDateTime start = row.startTimeAsDateTime();
    if (!start.isValid())
        start = QDateTime::fromMSecsSinceEpoch(0);
    const auto type = jobGroupTypeFromStoredLabel(row.jobGroupType()).value_or(JobGroupType::none);
    JobGroupInfoPtr g = JobGroupInfo::create(row.jobGroupIdString().value_or(QString()),
                                             row.srcRemote().value_or(QString()), row.srcPath().value_or(QString()),
                                             row.dstRemote().value_or(QString()), row.dstPath().value_or(QString()),
                                             type, start, row.visible().value_or(false), row.totalBytes().value_or(0),
                                             row.transferTime().value_or(0.0), row.errors().value_or(0));
    g->sessionId = row.sessionId().value_or(QString());
    g->runKey = row.runKey().value_or(QString());
    g->totalTransfers = row.totalTransfers().value_or(0);
    g->bytes = row.bytes().value_or(0);
    g->bytesKnown = row.bytes().has_value();
    g->outcome = JobGroupInfo::outcomeOfStored(row.outcome(), g->errors);
    g->jobError = row.failure().value_or(QString());
    g->rcloneGroup = row.rcloneGroup().value_or(QString());
    if (g->endedWithoutSuccess() && g->errors < 1)
        g->errors = 1;
    g->storedFiles = files;
    g->filesSaved = true;
    // The count the group was shown with when it was stored (groups
    // stored before rclone's count was kept saved the list's length).
    if (row.transfers())
        g->doneTransfers = *row.transfers();
    return g;
}

// Rows read in one statement, and the longest one turn of the event loop
// reads before it lets the window answer again.
constexpr int kPageRows = 100;
constexpr int kTurnMs = 10;
// Entries put into the list at once while the stored ones come in.
constexpr int kListChunk = 250;
// The first chunk is small: the list shows its table in the same turn.
constexpr int kFirstListChunk = 50;

QCoro::Task<void> nextTurn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

CoreTransferredNotifier::CoreTransferredNotifier(JobGroupManager* groups, bool loadFromDatabase, QObject* parent)
    : QObject(parent), m_groups(groups ? groups : &JobGroupManager::instance()) {
    if (loadFromDatabase)
        initializeFromDb(); // runs on its own
}

CoreTransferredNotifier::~CoreTransferredNotifier() {
    *m_alive = false;
}

CoreTransferredNotifier& CoreTransferredNotifier::instance() {
    static CoreTransferredNotifier* notifier = new CoreTransferredNotifier();
    return *notifier;
}

void CoreTransferredNotifier::setState(QList<JobGroupInfoPtr> state,
                                       std::optional<QList<JobGroupInfoPtr>> changedGroups) {
    m_state = std::move(state);
    reindex();
    publish(std::move(changedGroups), GroupListEdit{});
}

void CoreTransferredNotifier::publish(std::optional<QList<JobGroupInfoPtr>> changedGroups, GroupListEdit edit) {
    edit.serial = ++m_serial;
    m_lastChanged = std::move(changedGroups);
    m_lastEdit = std::move(edit);
    emit changed();
    m_lastChanged.reset();
    m_lastEdit = GroupListEdit{};
}

void CoreTransferredNotifier::reindex() {
    m_index.clear();
    m_index.reserve(m_state.size());
    m_keysRepeat = false;
    for (const JobGroupInfoPtr& g : m_state) {
        GroupKey key = keyOf(*g);
        if (m_index.contains(key))
            m_keysRepeat = true;
        else
            m_index.insert(std::move(key), g);
    }
}

JobGroupInfoPtr CoreTransferredNotifier::listedEntry(const JobGroupInfoPtr& group) const {
    if (!group)
        return {};
    const auto it = m_index.constFind(keyOf(*group));
    return it == m_index.cend() ? JobGroupInfoPtr() : it.value();
}

JobGroupInfoPtr CoreTransferredNotifier::currentRunEntry(const QString& name) const {
    // The job of that number now is the table's group of that name: an
    // earlier job of the same number (before rclone restarted) is another entry.
    const JobGroupInfoPtr live = m_groups->getJobGroupInfoNoWait(name);
    return listedEntry(live);
}

QCoro::Task<void> CoreTransferredNotifier::coreTransferred(qint64 jobId, bool saveToDatabase,
                                                           std::optional<API::Target> target) {
    const QList<TransferredItem> items = co_await API::fetchTransferredJob(jobId, std::move(target));
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
    if (!group) {
        appLogDebug(QStringLiteral("JobGroupInfo not found for jobId: %1").arg(jobId));
        co_return;
    }
    if (!items.isEmpty() && group->storedFiles)
        takeBackFiles(group); // a failed read is told by the save that follows
    for (const TransferredItem& item : items)
        group->putTransferredItem(item);
    if (saveToDatabase)
        store(group);
    co_await putInState(group);
}

QCoro::Task<void> CoreTransferredNotifier::storeGroup(JobGroupInfoPtr group) {
    if (!group)
        co_return;
    store(group);
    co_await putInState(group);
}

bool CoreTransferredNotifier::store(const JobGroupInfoPtr& group) {
    QString why;
    // Files let go are read back first: the save writes the group's files whole.
    bool ok = !group->storedFiles || takeBackFiles(group, &why);
    ok = ok && saveToDb(group, &why).has_value();
    if (ok) {
        group->storeError.clear();
        group->filesSaved = true;
        // An ended entry keeps what its row shows; its files are read again
        // when it is opened.
        if (group->outcome != JobOutcome::running && !group->isExpanded) group->releaseFiles();
    } else {
        group->storeError = why;
        JobStateLogItem item{QDateTime::currentDateTime(), QStringLiteral("ERROR"),
                             jobGroupTypeLabel(group->jobGroupType), OperationStatus::failed, why};
        item.kind = JobStateLogKind::runNotStored;
        item.subject = placesOf(*group);
        JobStateLogNotifier::instance().addLog(item);
    }
    emit saved(group, ok);
    return ok;
}

void CoreTransferredNotifier::groupChanged(const JobGroupInfoPtr& group) {
    if (!group || (m_keysRepeat ? !m_state.contains(group) : listedEntry(group) != group))
        return;
    publish(QList<JobGroupInfoPtr>{group}, GroupListEdit{0, GroupListEdit::inPlace, group, group});
}

// The group takes the place of the one with its name (keeping whether it is
// shown expanded), or goes first when there is none.
QCoro::Task<void> CoreTransferredNotifier::putInState(JobGroupInfoPtr group) {
    auto guard = co_await m_lock.lock();
    if (!m_keysRepeat) {
        // Found by its key: a new group goes first, a listed one stays where it is.
        const JobGroupInfoPtr listed = listedEntry(group);
        if (!listed) {
            m_state.prepend(group);
            m_index.insert(keyOf(*group), group);
            publish(QList<JobGroupInfoPtr>{group}, GroupListEdit{0, GroupListEdit::putFirst, group, {}});
            co_return;
        }
        if (listed != group) {
            group->isExpanded = listed->isExpanded;
            m_state[m_state.indexOf(listed)] = group;
            m_index.insert(keyOf(*group), group);
        }
        publish(QList<JobGroupInfoPtr>{group}, GroupListEdit{0, GroupListEdit::inPlace, group, listed});
        co_return;
    }
    QList<JobGroupInfoPtr> next;
    bool found = false;
    for (const JobGroupInfoPtr& g : m_state) {
        if (sameGroup(g, group)) {
            if (g != group)
                group->isExpanded = g->isExpanded;
            next.append(group);
            found = true;
        } else {
            next.append(g);
        }
    }
    if (!found)
        next.prepend(group);
    setState(std::move(next), QList<JobGroupInfoPtr>{group});
}

std::optional<qint64> CoreTransferredNotifier::saveToDb(const JobGroupInfoPtr& group, QString* error) {
    const QList<TransferredItem> files = group->transferredList();
    DbJobGroupInfo row;
    row.setSessionId(group->sessionId);
    row.setRunKey(group->runKey);
    row.setJobGroupIdString(group->jobGroupIdString);
    row.setSrcRemote(group->srcRemote);
    row.setSrcPath(group->srcPath);
    row.setDstRemote(group->dstRemote);
    row.setDstPath(group->dstPath);
    row.setJobGroupType(jobGroupTypeLabel(group->jobGroupType));
    row.setStartTimeAsDateTime(group->startTime);
    row.setTotalBytes(group->totalBytes);
    // rclone's own count: the list holds only the latest of a long run's files.
    // Never read (no statistics, no file listed): stored as not known, never as 0.
    const bool filesKnown = group->doneTransfers.has_value() || group->listedFiles() > 0;
    row.setTransfers(filesKnown ? std::optional<qint64>(group->transfers()) : std::nullopt);
    row.setTotalTransfers(group->totalTransfers);
    row.setTransferTime(group->transferTime);
    row.setErrors(group->errors);
    row.setVisible(group->visible);
    // Not read from rclone: stored as not known (null), never as 0.
    row.setBytes(group->bytesKnown ? std::optional<qint64>(group->bytes) : std::nullopt);
    // Left to the next start: its end is not recorded yet.
    const JobOutcome stored = group->followedByNextStart ? JobOutcome::running : group->outcome;
    row.setOutcome(JobGroupInfo::outcomeText(stored));
    row.setFailure(group->jobError.isEmpty() ? std::nullopt : std::optional<QString>(group->jobError));
    row.setRcloneGroup(group->rcloneGroup.isEmpty() ? std::nullopt : std::optional<QString>(group->rcloneGroup));

    QList<DbTransferredItem> rows;
    for (const TransferredItem& f : files) {
        DbTransferredItem r;
        r.setError(f.error());
        r.setName(f.name());
        r.setSize(f.size());
        r.setBytes(f.bytes());
        r.setChecked(f.checked().value_or(false));
        r.setStartedAt(isoOf(f.startedAt()));
        r.setCompletedAt(isoOf(f.completedAt()));
        r.setOriginalGroupField(f.group());
        rows.append(r);
    }
    const DbResult<qint64> saved = DbJobGroupInfo::saveWithItems(row, rows);
    if (!saved.ok()) {
        appLogError(QStringLiteral("Error saving transferred job %1 to DB: %2").arg(group->jobGroupIdString, saved.error()));
        if (error)
            *error = saved.error();
        return std::nullopt;
    }
    return saved.value();
}

QCoro::Task<void> CoreTransferredNotifier::removeTransferredItem(qint64 jobId) {
    const JobGroupInfoPtr entry = currentRunEntry(JobGroupInfo::groupName(jobId));
    if (entry) {
        co_await removeGroup(entry);
        co_return;
    }
    // Not listed: still drop the saved row of the job of that number now.
    const JobGroupInfoPtr live = m_groups->getJobGroupInfoNoWait(JobGroupInfo::groupName(jobId));
    if (!live)
        co_return;
    const DbResult<int> st = DbJobGroupInfo::deleteGroup(live->sessionId, live->runKey, live->jobGroupIdString);
    if (!st.ok())
        appLogError(QStringLiteral("removeTransferredItem - Error: ") + st.error());
}

QCoro::Task<void> CoreTransferredNotifier::removeGroup(JobGroupInfoPtr group) {
    if (!group)
        co_return;
    // Of this run or an earlier one: what the user deleted stays deleted
    // after the next start. Its files go with it.
    const DbResult<int> st = DbJobGroupInfo::deleteGroup(group->sessionId, group->runKey, group->jobGroupIdString);
    if (!st.ok()) {
        // Gone from the list, it would come back at the next start: it stays.
        appLogError(QStringLiteral("removeTransferredItem - Error: ") + st.error());
        const QString message = AppLocalizations::current().completedEntryNotDeleted(placesOf(*group), st.error());
        AlertNotifier::instance().showAlert(message);
        emit deleteRefused(message);
        co_return;
    }
    auto guard = co_await m_lock.lock();
    QList<JobGroupInfoPtr> next;
    for (const JobGroupInfoPtr& g : m_state)
        if (g != group)
            next.append(g);
    setState(std::move(next), QList<JobGroupInfoPtr>{});  // the others stay as they were
}

QCoro::Task<void> CoreTransferredNotifier::continueEarlierEntry(JobGroupInfoPtr group) {
    if (!group || group->rcloneGroup.isEmpty())
        co_return;
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getByRcloneGroup(group->rcloneGroup);
    if (!found.ok()) {
        appLogError(QStringLiteral("The earlier entry of run %1 could not be read: %2")
                        .arg(group->rcloneGroup, found.error()));
        co_return;
    }
    if (!found.value())
        co_return;
    const DbJobGroupInfo& row = *found.value();
    const GroupKey earlier{row.sessionId().value_or(QString()), row.runKey().value_or(QString()),
                           row.jobGroupIdString().value_or(QString())};
    if (earlier == keyOf(*group))
        co_return;
    auto guard = co_await m_lock.lock();
    JobGroupInfoPtr old;
    for (const JobGroupInfoPtr& g : m_state)
        if (g != group && keyOf(*g) == earlier)
            old = g;
    if (earlier.name == group->jobGroupIdString) {
        // The same job: the group is stored as that entry from now on.
        group->sessionId = earlier.sessionId;
        group->runKey = earlier.runKey;
    } else {
        // rclone numbered the job otherwise: the earlier entry goes, this one
        // takes its place in the list.
        const DbResult<int> removed = DbJobGroupInfo::deleteGroup(earlier.sessionId, earlier.runKey, earlier.name);
        if (!removed.ok())
            appLogError(QStringLiteral("The earlier entry of run %1 could not be removed: %2")
                            .arg(group->rcloneGroup, removed.error()));
    }
    appLogInfo(QStringLiteral("Run %1 goes on as its earlier entry %2 of %3")
                   .arg(group->rcloneGroup, earlier.name, earlier.sessionId));
    // The group may have been listed under its own key already: it is listed once.
    QList<JobGroupInfoPtr> next;
    for (const JobGroupInfoPtr& g : m_state) {
        if (g == group)
            continue;
        if (g == old) {
            group->isExpanded = old->isExpanded;
            next.append(group);
        } else {
            next.append(g);
        }
    }
    setState(std::move(next), QList<JobGroupInfoPtr>{group});
}

QCoro::Task<void> CoreTransferredNotifier::endEarlierEntry(QString rcloneGroup, EarlierRunEnd end) {
    if (rcloneGroup.isEmpty())
        co_return;
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getByRcloneGroup(rcloneGroup);
    if (!found.ok()) {
        appLogError(QStringLiteral("The earlier entry of run %1 could not be read: %2").arg(rcloneGroup, found.error()));
        co_return;
    }
    if (!found.value())
        co_return;
    co_await endEntryOfRow(*found.value(), std::move(end));
}

QCoro::Task<bool> CoreTransferredNotifier::endStoredEntry(QString sessionId, QString runKey, QString name,
                                                          EarlierRunEnd end) {
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getGroup(sessionId, runKey, name);
    if (!found.ok()) {
        appLogError(QStringLiteral("The entry %1 of %2 could not be read: %3").arg(name, sessionId, found.error()));
        co_return false;
    }
    if (!found.value())
        co_return false;
    co_return co_await endEntryOfRow(*found.value(), std::move(end));
}

QCoro::Task<bool> CoreTransferredNotifier::showStoredEntry(QString sessionId, QString runKey, QString name) {
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getGroup(sessionId, runKey, name);
    if (!found.ok()) {
        appLogError(QStringLiteral("The entry %1 of %2 could not be read: %3").arg(name, sessionId, found.error()));
        co_return false;
    }
    if (!found.value()) {
        appLogWarning(QStringLiteral("The entry %1 of %2 is not stored").arg(name, sessionId));
        co_return false;
    }
    const JobGroupInfoPtr group = groupOfStoredRow(*found.value(), {});
    co_await putInState(group);
    appLogInfo(QStringLiteral("Completed lists %1 of %2: %3").arg(name, sessionId, group->jobError));
    co_return true;
}

QCoro::Task<bool> CoreTransferredNotifier::leaveStoredEntryToNextStart(QString sessionId, QString runKey,
                                                                       QString name, QString reason) {
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getGroup(sessionId, runKey, name);
    if (!found.ok()) {
        appLogError(QStringLiteral("The entry %1 of %2 could not be read: %3").arg(name, sessionId, found.error()));
        co_return false;
    }
    if (!found.value())
        co_return false;
    const DbJobGroupInfo& row = *found.value();
    const GroupKey key{row.sessionId().value_or(QString()), row.runKey().value_or(QString()),
                       row.jobGroupIdString().value_or(QString())};
    JobGroupInfoPtr group;
    for (const JobGroupInfoPtr& g : m_state)
        if (keyOf(*g) == key)
            group = g;
    if (!group) group = groupOfStoredRow(row, {});
    if (group->storedFiles) takeBackFiles(group);
    group->runsOnAfterQuit = true;
    group->followedByNextStart = true;
    group->setOutcome(JobOutcome::unknown, reason);
    group->speed = 0.0;
    const bool stored = store(group);
    co_await putInState(group);
    co_return stored;
}

QCoro::Task<bool> CoreTransferredNotifier::endEntryOfRow(DbJobGroupInfo row, EarlierRunEnd end) {
    const GroupKey earlier{row.sessionId().value_or(QString()), row.runKey().value_or(QString()),
                           row.jobGroupIdString().value_or(QString())};
    JobGroupInfoPtr group;
    for (const JobGroupInfoPtr& g : m_state)
        if (keyOf(*g) == earlier)
            group = g;
    if (!group) group = groupOfStoredRow(row, {});
    // Its stored files stay: those of the end are put among them.
    if (group->storedFiles) takeBackFiles(group); // a failed read is told by the save that follows
    // The outcome first: the statistics' error count is the run's then.
    group->setOutcome(end.outcome, end.reason);
    if (end.stats)
        group->updateStats(*end.stats);
    if (end.seconds && *end.seconds > 0)
        group->transferTime = *end.seconds;
    for (const TransferredItem& f : end.files)
        group->putTransferredItem(f);
    group->speed = 0.0;
    group->statusUnreadableSince = QDateTime();
    const bool stored = store(group);
    co_await putInState(group);
    co_return stored;
}

int CoreTransferredNotifier::countErrorsForJob(qint64 jobId) const {
    const JobGroupInfoPtr g = currentRunEntry(JobGroupInfo::groupName(jobId));
    if (!g)
        return 0;
    return int(g->failedFiles());
}

void CoreTransferredNotifier::toggleExpand(qint64 jobId) { toggleExpand(currentRunEntry(JobGroupInfo::groupName(jobId))); }

void CoreTransferredNotifier::toggleExpand(const JobGroupInfoPtr& group) {
    if (!group)
        return;
    if (!group->isExpanded && group->storedFiles) {
        // Opened: its files are read now. When they cannot be, it stays
        // closed and the user is told why.
        QString why;
        if (!takeBackFiles(group, &why)) {
            AlertNotifier::instance().showAlert(AppLocalizations::current().jobGroupFilesNotRead(why));
            return;
        }
    }
    group->isExpanded = !group->isExpanded;
    // Closed: what it shows needs its files no more.
    if (!group->isExpanded && group->outcome != JobOutcome::running && group->storeError.isEmpty())
        group->releaseFiles();
    if (listedEntry(group) == group)
        publish(QList<JobGroupInfoPtr>{group}, GroupListEdit{0, GroupListEdit::inPlace, group, group});
    else
        setState(m_state, QList<JobGroupInfoPtr>{group});
}

QCoro::Task<void> CoreTransferredNotifier::clear() {
    const DbStatus st = DbJobGroupInfo::deleteAll();
    if (!st.ok()) {
        appLogError(QStringLiteral("Failed to clear the completed jobs: ") + st.error());
        const QString message = AppLocalizations::current().completedNotCleared(st.error());
        AlertNotifier::instance().showAlert(message);
        emit deleteRefused(message);
        co_return;
    }
    auto guard = co_await m_lock.lock();
    ++m_clears;
    setState({});
}

bool CoreTransferredNotifier::takeBackFiles(const JobGroupInfoPtr& group, QString* error) {
    if (!group || !group->storedFiles) return true;
    const DbResult<std::optional<DbJobGroupInfo>> row =
        DbJobGroupInfo::getGroup(group->sessionId, group->runKey, group->jobGroupIdString);
    QString why;
    if (!row.ok())
        why = row.error();
    else if (!row.value())
        why = AppLocalizations::current().jobGroupInformationNotFound();
    DbResult<QList<DbTransferredItem>> files = QList<DbTransferredItem>();
    if (why.isEmpty()) {
        files = row.value()->getTransferredItems();
        if (!files.ok()) why = files.error();
    }
    if (!why.isEmpty()) {
        appLogError(QStringLiteral("Failed to load the files of %1: %2").arg(group->jobGroupIdString, why));
        if (error) *error = why;
        return false;
    }
    group->takeBackFiles(filesOfRows(files.value(), group->jobGroupIdString));
    return true;
}

DbStatus CoreTransferredNotifier::openFiles(const JobGroupInfoPtr& group) {
    QString why;
    if (!takeBackFiles(group, &why)) return DbStatus::failure(why);
    return {};
}

QCoro::Task<void> CoreTransferredNotifier::initializeFromDb() {
    if (m_initializing || m_initialized)
        co_return;
    m_initializing = true;
    const auto alive = m_alive;
    // The window is shown and answers first; the stored entries come in the
    // turns after, a page of rows at a time, each entry as its row shows it
    // (its files are read when it is opened).
    co_await nextTurn();
    if (!*alive) co_return;
    const quint64 clears = m_clears;
    std::vector<std::pair<qint64, JobGroupInfoPtr>> loaded; // newest first once sorted, by start time
    qint64 below = 0;
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        const DbResult<QList<DbJobGroupInfo::WithFileCounts>> page =
            DbJobGroupInfo::getPageWithFileCounts(below, kPageRows);
        if (!page.ok()) {
            appLogError(QStringLiteral("Failed to load the completed jobs: ") + page.error());
            m_loadError = page.error();
            m_initializing = false;
            m_initialized = true;
            // The views say so where the list would be.
            setState(m_state, QList<JobGroupInfoPtr>{});
            co_return;
        }
        for (const DbJobGroupInfo::WithFileCounts& stored : page.value()) {
            const DbJobGroupInfo& row = stored.row;
            below = row.id().value_or(0);
            if (!row.visible().value_or(false)) continue;
            const JobGroupInfoPtr g = groupOfStoredRow(
                row, JobGroupInfo::StoredFiles{stored.files, stored.failed, stored.succeeded});
            if (!JobGroupInfo::jobIdOf(g->jobGroupIdString) && !JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                appLogDebug(QStringLiteral("Could not parse jobId from jobGroupIdString: %1 for DB id %2")
                                .arg(g->jobGroupIdString)
                                .arg(row.id().value_or(-1)));
                continue;
            }
            loaded.emplace_back(g->startTime.toMSecsSinceEpoch(), g);
        }
        if (page.value().size() < kPageRows || below <= 1) break;
        if (turn.elapsed() >= kTurnMs) {
            co_await nextTurn();
            if (!*alive) co_return;
            turn.restart();
        }
    }
    co_await nextTurn();
    if (!*alive) co_return;
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QHash<const JobGroupInfo*, qint64> startOfLoaded;
    startOfLoaded.reserve(qsizetype(loaded.size()));
    for (const auto& [start, g] : loaded)
        startOfLoaded.insert(g.get(), start);
    const auto startOf = [&startOfLoaded](const JobGroupInfoPtr& g) {
        const auto it = startOfLoaded.constFind(g.get());
        return it != startOfLoaded.cend() ? it.value() : g->startTime.toMSecsSinceEpoch();
    };

    // Into the list a chunk at a time, each merged by start time with what is
    // listed (this run's groups, a chunk listed before).
    for (size_t from = 0, to = 0; from < loaded.size(); from = to) {
        if (from > 0) {
            co_await nextTurn();
            if (!*alive) co_return;
        }
        auto guard = co_await m_lock.lock();
        if (!*alive) co_return;
        if (m_clears != clears) break; // the user cleared the list: what was read is gone too
        to = std::min(loaded.size(), from + size_t(from == 0 ? kFirstListChunk : kListChunk));
        if (m_state.isEmpty() || !(startOf(m_state.last()) < loaded[from].first)) {
            // The usual case: the chunk is older than every listed group and
            // goes at the end, which costs the chunk, not the list.
            qsizetype count = 0;
            for (size_t i = from; i < to; ++i) {
                const JobGroupInfoPtr& g = loaded[i].second;
                GroupKey key = keyOf(*g);
                // A group of this run that a poll listed already is the live one: keep it.
                if (m_index.contains(key)) continue;
                m_state.append(g);
                m_index.insert(std::move(key), g);
                ++count;
            }
            if (count > 0)
                publish(QList<JobGroupInfoPtr>{}, GroupListEdit{0, GroupListEdit::appended, {}, {}, count});
            continue;
        }
        QList<JobGroupInfoPtr> next;
        next.reserve(m_state.size() + qsizetype(to - from));
        qsizetype listed = 0;
        bool added = false;
        for (size_t i = from; i < to; ++i) {
            const JobGroupInfoPtr& g = loaded[i].second;
            GroupKey key = keyOf(*g);
            // A group of this run that a poll listed already is the live one: keep it.
            if (m_index.contains(key)) continue;
            while (listed < m_state.size() && !(startOf(m_state[listed]) < loaded[i].first))
                next.append(m_state[listed++]);
            next.append(g);
            m_index.insert(std::move(key), g);
            added = true;
        }
        if (!added) continue;
        while (listed < m_state.size())
            next.append(m_state[listed++]);
        m_state = std::move(next);
        // No listed group changed in place: the views add the new rows.
        publish(QList<JobGroupInfoPtr>{}, GroupListEdit{});
    }
    m_initialized = true;
    m_initializing = false;
}
