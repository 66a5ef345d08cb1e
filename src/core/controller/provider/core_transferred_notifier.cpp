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

namespace {

bool sameGroup(const JobGroupInfoPtr& a, const JobGroupInfoPtr& b) {
    // The job's own name first: it tells most groups apart at once (the run
    // is the same for nearly every listed group).
    return a == b || (a->jobGroupIdString == b->jobGroupIdString && a->runKey == b->runKey &&
                      a->sessionId == b->sessionId);
}

void sortNewestFirst(QList<JobGroupInfoPtr>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const JobGroupInfoPtr& a, const JobGroupInfoPtr& b) { return a->startTime > b->startTime; });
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

// A stored group as the list holds it, with its files (a file row without a
// name is left out; files that cannot be read are logged and left out).
JobGroupInfoPtr groupOfStoredRow(const DbJobGroupInfo& row) {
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
    const auto files = row.getTransferredItems();
    if (!files.ok())
        appLogError(QStringLiteral("Failed to load the files of %1: %2").arg(g->jobGroupIdString, files.error()));
    for (const DbTransferredItem& f : files.value()) {
        if (!f.name()) {
            // One unreadable row must not hide the rest of the history.
            appLogDebug(QStringLiteral("Skipping a transferred file without a name of %1").arg(g->jobGroupIdString));
            continue;
        }
        const auto started = f.startedAtAsDateTime();
        const auto completed = f.completedAtAsDateTime();
        g->putTransferredItem(TransferredItem(
            f.error(), f.name(), f.size(), f.bytes(), f.checked(),
            started.isValid() ? std::optional<QString>(DbJobGroupInfo::isoText(started)) : std::nullopt,
            completed.isValid() ? std::optional<QString>(DbJobGroupInfo::isoText(completed)) : std::nullopt,
            f.originalGroupField()));
    }
    // The count the group was shown with when it was stored (groups
    // stored before rclone's count was kept saved the list's length).
    if (row.transfers())
        g->doneTransfers = *row.transfers();
    return g;
}

} // namespace

CoreTransferredNotifier::CoreTransferredNotifier(JobGroupManager* groups, bool loadFromDatabase, QObject* parent)
    : QObject(parent), m_groups(groups ? groups : &JobGroupManager::instance()) {
    if (loadFromDatabase)
        initializeFromDb(); // runs on its own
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

QCoro::Task<void> CoreTransferredNotifier::coreTransferred(qint64 jobId, bool saveToDatabase) {
    const QList<TransferredItem> items = co_await API::fetchTransferredJob(jobId);
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
    if (!group) {
        appLogDebug(QStringLiteral("JobGroupInfo not found for jobId: %1").arg(jobId));
        co_return;
    }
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
    const bool ok = saveToDb(group, &why).has_value();
    if (ok) {
        group->storeError.clear();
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
    const bool filesKnown = group->doneTransfers.has_value() || !group->transferredOrder.isEmpty();
    row.setTransfers(filesKnown ? std::optional<qint64>(group->transfers()) : std::nullopt);
    row.setTotalTransfers(group->totalTransfers);
    row.setTransferTime(group->transferTime);
    row.setErrors(group->errors);
    row.setVisible(group->visible);
    // Not read from rclone: stored as not known (null), never as 0.
    row.setBytes(group->bytesKnown ? std::optional<qint64>(group->bytes) : std::nullopt);
    row.setOutcome(JobGroupInfo::outcomeText(group->outcome));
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

QCoro::Task<void> CoreTransferredNotifier::endStoredEntry(QString sessionId, QString runKey, QString name,
                                                          EarlierRunEnd end) {
    const DbResult<std::optional<DbJobGroupInfo>> found = DbJobGroupInfo::getGroup(sessionId, runKey, name);
    if (!found.ok()) {
        appLogError(QStringLiteral("The entry %1 of %2 could not be read: %3").arg(name, sessionId, found.error()));
        co_return;
    }
    if (!found.value())
        co_return;
    co_await endEntryOfRow(*found.value(), std::move(end));
}

QCoro::Task<void> CoreTransferredNotifier::endEntryOfRow(DbJobGroupInfo row, EarlierRunEnd end) {
    const GroupKey earlier{row.sessionId().value_or(QString()), row.runKey().value_or(QString()),
                           row.jobGroupIdString().value_or(QString())};
    JobGroupInfoPtr group;
    for (const JobGroupInfoPtr& g : m_state)
        if (keyOf(*g) == earlier)
            group = g;
    if (!group)
        group = groupOfStoredRow(row);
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
    store(group);
    co_await putInState(group);
}

int CoreTransferredNotifier::countErrorsForJob(qint64 jobId) const {
    const JobGroupInfoPtr g = currentRunEntry(JobGroupInfo::groupName(jobId));
    if (!g)
        return 0;
    int n = 0;
    for (const TransferredItem& f : g->transferredItems)
        if (f.error() && !f.error()->isEmpty())
            ++n;
    return n;
}

void CoreTransferredNotifier::toggleExpand(qint64 jobId) { toggleExpand(currentRunEntry(JobGroupInfo::groupName(jobId))); }

void CoreTransferredNotifier::toggleExpand(const JobGroupInfoPtr& group) {
    if (!group)
        return;
    group->isExpanded = !group->isExpanded;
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
    setState({});
}

QCoro::Task<void> CoreTransferredNotifier::initializeFromDb() {
    if (m_initializing || m_initialized)
        co_return;
    m_initializing = true;
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    if (!rows.ok()) {
        appLogError(QStringLiteral("Failed to load the completed jobs: ") + rows.error());
        m_loadError = rows.error();
        m_initializing = false;
        m_initialized = true;
        // The views say so where the list would be.
        setState(m_state, QList<JobGroupInfoPtr>{});
        co_return;
    }
    QList<JobGroupInfoPtr> loaded;
    for (const DbJobGroupInfo& row : rows.value()) {
        if (!row.visible().value_or(false))
            continue;
        const JobGroupInfoPtr g = groupOfStoredRow(row);
        if (!JobGroupInfo::jobIdOf(g->jobGroupIdString) && !JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
            appLogDebug(QStringLiteral("Could not parse jobId from jobGroupIdString: %1 for DB id %2")
                            .arg(g->jobGroupIdString)
                            .arg(row.id().value_or(-1)));
            continue;
        }
        loaded.append(g);
    }
    sortNewestFirst(loaded);

    auto guard = co_await m_lock.lock();
    QList<JobGroupInfoPtr> next = m_state;
    bool changedAny = false;
    for (const JobGroupInfoPtr& g : loaded) {
        const bool listed = m_index.contains(keyOf(*g));
        // A group of this run that a poll listed already is the live one: keep it.
        if (listed)
            continue;
        next.append(g);
        changedAny = true;
    }
    if (changedAny) {
        sortNewestFirst(next);
        setState(std::move(next));
    }
    m_initialized = true;
    m_initializing = false;
}
