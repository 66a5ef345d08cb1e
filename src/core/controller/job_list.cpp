/*
 * Works on a list of jobs the caller has loaded: it links parents to children, picks the rows to
 * show, reads schedules from each job's JSON settings, and copies or deletes a job together with
 * its children. A parent names its children in a JSON array of ids, and a child points back with
 * its parent's id as text. Lookups go from the array to the loaded list, which is never changed
 * here, so it does not reflect a copy or deletion afterwards. Those two write to the database
 * inside one transaction, children before the parent.
 */
#include "controller/job_list.h"

#include "db/database_provider.h"
#include "db/history.h"
#include "util/schedule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace jobList {

namespace {

// Absent settings, malformed JSON and JSON that is not an object all give nullopt, so callers
// cannot tell them apart.
std::optional<QJsonObject> recordOf(const Job& job) {
    if (!job.configJson())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(job.configJson()->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

const QStringList& scheduleKeys() {
    static const QStringList keys{QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("daysOfWeek"),
                                  QStringLiteral("daysOfMonth"), QStringLiteral("months")};
    return keys;
}

// Schedule values may be stored as text, number or boolean: 5 becomes "5". A missing key, null,
// array or object becomes empty text instead of an error.
QString textOf(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString idList(const QList<qint64>& ids) {
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

// Text that is not a JSON array gives no ids, because array() is then empty.
QList<qint64> childIdsOf(const Job& job) {
    QList<qint64> ids;
    const std::optional<QString> list = job.anotherAddTargetList();
    if (!list || list->isEmpty())
        return ids;
    const QJsonDocument doc = QJsonDocument::fromJson(list->toUtf8());
    for (const QJsonValue& v : doc.array()) {
        const double d = v.toDouble(-1);
        // One entry that is not a whole number discards the whole list: [3, 4.5] gives nothing,
        // since 4.5 cut to 4 no longer equals itself, and so does [3, "4"].
        if (!v.isDouble() || d != double(qint64(d)))
            return {};
        ids << qint64(d);
    }
    return ids;
}

bool hasChildList(const Job& job) { return !childIdsOf(job).isEmpty(); }

// The first job with the id decides: if it has no title, it counts as not found.
std::optional<Job> findJob(const QList<Job>& all, qint64 id) {
    for (const Job& j : all)
        if (j.id() == id)
            return j.title() ? std::optional<Job>(j) : std::nullopt;
    return std::nullopt;
}

// Children come in the order of the parent's id list, not that of the loaded jobs; ids that
// findJob does not find are skipped.
QList<Job> childrenOf(const Job& parent, const QList<Job>& all) {
    QList<Job> children;
    for (const qint64 id : childIdsOf(parent))
        if (const std::optional<Job> child = findJob(all, id))
            children << *child;
    return children;
}

bool isChild(const Job& job) { return job.isChildJob() == QStringLiteral("true"); }

// Children are shown only beneath an expanded parent, and there without a check of their own
// connection name. A connectionName of nullopt selects the jobs that have none.
QList<Job> visibleRows(const QList<Job>& all, const std::optional<QString>& connectionName, const QSet<qint64>& expanded) {
    QList<Job> rows;
    for (const Job& j : all) {
        if (isChild(j) || j.connectionName() != connectionName)
            continue;
        rows << j;
        if (j.id() && expanded.contains(*j.id()))
            rows += childrenOf(j, all);
    }
    return rows;
}

bool ScheduleTexts::allEmpty() const {
    return minutes.isEmpty() && hours.isEmpty() && daysOfWeek.isEmpty() && daysOfMonth.isEmpty() && months.isEmpty();
}

std::optional<ScheduleTexts> scheduleTextsOf(const Job& job) {
    const std::optional<QJsonObject> record = recordOf(job);
    if (!record)
        return std::nullopt;
    return ScheduleTexts{textOf(record->value(QStringLiteral("minutes"))), textOf(record->value(QStringLiteral("hours"))),
                         textOf(record->value(QStringLiteral("daysOfWeek"))),
                         textOf(record->value(QStringLiteral("daysOfMonth"))), textOf(record->value(QStringLiteral("months")))};
}

// Needs enableScheduling to be JSON true (the text "true" does not count) and all five schedule
// keys to be present, though their values may be empty.
bool isScheduled(const Job& job) {
    const std::optional<QJsonObject> record = recordOf(job);
    if (!record || record->value(QStringLiteral("enableScheduling")) != QJsonValue(true))
        return false;
    for (const QString& key : scheduleKeys())
        if (!record->contains(key))
            return false;
    return true;
}

UpcomingRun upcomingRun(const Job& job, const QDateTime& now) {
    if (!isScheduled(job))
        return {};
    // The dereference relies on isScheduled having just parsed the same settings as an object.
    const ScheduleTexts t = *scheduleTextsOf(job);
    const std::optional<QList<QDateTime>> times =
        getNextRunTimes(ScheduleFields{t.minutes, t.hours, t.daysOfWeek, t.daysOfMonth, t.months}, 1, 1, now);
    if (!times || times->isEmpty())
        return {UpcomingRun::Kind::never, {}};
    return {UpcomingRun::Kind::at, times->first()};
}

// Cuts by length, not by format: "10:15:30" gives "10:15", and text shorter than three characters
// is returned whole.
QString withoutSeconds(const std::optional<QString>& time) {
    if (!time)
        return {};
    return time->size() < 3 ? *time : time->left(time->size() - 3);
}

// "Sync" gives "Sync (1)", and if that is shown, "Sync (2)". A title already ending in a number is
// counted up in place, "Sync (2)" to "Sync (3)"; if that is taken, the loop appends to the full
// title instead, giving "Sync (2) (3)".
QString duplicateTitle(const QString& title, const QList<QString>& shown) {
    static const QRegularExpression counted(QStringLiteral("\\((\\d+)\\)$"));
    const QRegularExpressionMatch m = counted.match(title);
    qint64 n = 1;
    QString next;
    if (!m.hasMatch()) {
        next = title + QStringLiteral(" (1)");
    } else {
        n = m.captured(1).toLongLong();
        next = title.left(m.capturedStart()) + QStringLiteral("(%1)").arg(n + 1) + title.mid(m.capturedEnd());
    }
    while (shown.contains(next)) {
        ++n;
        next = title + QStringLiteral(" (%1)").arg(n);
    }
    return next;
}

DbResult<qint64> duplicateJob(const Job& job, const QList<Job>& all, const QString& title,
                              const std::optional<QString>& connectionName, const QString& now) {
    // Children get the same new title as the parent. The id and both family links are left unset
    // here, because they must name the new rows, not the old ones.
    const auto copyOf = [&](const Job& from) {
        Job out;
        out.setTitle(title);
        out.setType(from.type());
        out.setSrcRemote(from.srcRemote());
        out.setSrcPath(from.srcPath());
        out.setDstRemote(from.dstRemote());
        out.setDstPath(from.dstPath());
        out.setConfigJson(from.configJson());
        out.setLastExecution(QStringLiteral(""));  // empty text, not null
        out.setCreated(now);
        out.setLastUpdated(now);
        out.setConnectionName(connectionName);
        return out;
    };
    DbTransaction transaction;
    if (!transaction.status().ok())
        return transaction.status();
    // Children are inserted first because the parent's row stores their new ids. The parent's id
    // exists only after its own insert, so the children are linked back to it in a second pass.
    // Any failure returns before the commit.
    QList<qint64> childIds;
    for (const Job& child : childrenOf(job, all)) {
        Job copy = copyOf(child);
        copy.setIsChildJob(QStringLiteral("true"));
        const DbResult<qint64> id = Job::insert(copy);
        if (!id.ok())
            return id.status();
        childIds << id.value();
    }
    Job parent = copyOf(job);
    parent.setAnotherAddTargetList(idList(childIds));
    parent.setIsChildJob(QStringLiteral("false"));
    const DbResult<qint64> parentId = Job::insert(parent);
    if (!parentId.ok())
        return parentId.status();
    for (const qint64 child : childIds) {
        const DbResult<int> linked = Job::updateParentId(child, parentId.value());
        if (!linked.ok())
            return linked.status();
    }
    const DbStatus committed = transaction.commit();
    if (!committed.ok())
        return committed;
    return parentId.value();
}

DbStatus deleteJob(qint64 id, const QList<Job>& all) {
    Job job;
    for (const Job& j : all)
        if (j.id() == id)
            job = j;
    // A child is deleted only if both links agree: the parent lists it and its own parentId is
    // this job's id. A listed job that points to another parent is kept.
    QList<qint64> doomed;
    for (const qint64 child : childIdsOf(job)) {
        for (const Job& j : all)
            if (j.id() == child && j.parentId() == QString::number(id))
                doomed << child;
    }
    doomed << id;
    DbTransaction transaction;
    if (!transaction.status().ok())
        return transaction.status();
    for (const qint64 d : doomed) {
        const DbResult<int> removed = Job::remove(d);
        if (!removed.ok())
            return removed.status();
        // Each job's history goes in the same transaction as the job, so a failure here returns
        // with neither deletion committed.
        const DbResult<int> history = History::deleteAll(d);
        if (!history.ok())
            return history.status();
    }
    return transaction.commit();
}

// Tabs are the parent first, then its children, whether the row given is the parent or a child.
HistoryTabs historyTabs(const Job& row, const QList<Job>& all) {
    HistoryTabs tabs;
    Job parent = row;
    if (isChild(row)) {
        bool number = false;
        const qint64 parentId = row.parentId().value_or(QString()).toLongLong(&number);
        // The parent is read from the database, not from the loaded list. A parentId that is not a
        // number yields a default Job, whose missing id leads to the same branch as a parent not
        // found.
        const DbResult<Job> found = number ? Job::get(parentId) : DbResult<Job>(Job());
        if (!found.ok() || !found.value().id()) {
            tabs.jobs << row;  // no parent to be found: its own history alone
            if (!found.ok())
                tabs.error = found.error();  // a parent that could not be read is said, not taken for none
            return tabs;
        }
        parent = found.value();
    }
    tabs.jobs << parent;
    int count = 0;
    for (const Job& child : childrenOf(parent, all)) {
        tabs.jobs << child;
        ++count;
        // The tab to open is found by destination, not by id. Index 0 is the parent, so the first
        // child is 1; if several children share the row's destination, the last one wins.
        if (child.dstRemote() == row.dstRemote() && child.dstPath() == row.dstPath())
            tabs.initialIndex = count;
    }
    return tabs;
}

} // namespace jobList
