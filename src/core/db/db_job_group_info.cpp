/*
 * Reads and writes the rows of one table through the shared connection. Lookups build a DbSelect,
 * and toInfos turns the rows that come back into records. Writes hand a record to dbInsert or
 * dbUpdate, which take only its set fields. saveWithItems and deleteAll run several statements
 * inside a DbTransaction, so a return before the commit rolls all of them back. Some lookups and
 * deletes are limited to the current Global::sessionId(), others reach rows of earlier runs.
 */
#include "db/db_job_group_info.h"

#include "db/database_provider.h"
#include "db/db_transferred_item.h"
#include "model/global.h"

#include <array>
#include <limits>
#include <QSqlRecord>

namespace {
// The order must match the enum Column in the header, because records are indexed by the enum's
// value: Outcome is 16, so entry 16 must be "outcome". A new column goes to the same place in
// both.
constexpr std::array<DbColumn, 20> kJobGroupInfoColumns{{
    {"id", DbValueType::Integer},
    {"sessionId", DbValueType::Text},
    {"jobGroupIdString", DbValueType::Text},
    {"srcRemote", DbValueType::Text},
    {"srcPath", DbValueType::Text},
    {"dstRemote", DbValueType::Text},
    {"dstPath", DbValueType::Text},
    {"jobGroupType", DbValueType::Text},
    {"startTime", DbValueType::Text},
    {"totalBytes", DbValueType::Integer},
    {"transfers", DbValueType::Integer},
    {"totalTransfers", DbValueType::Integer},
    {"transferTime", DbValueType::Real},
    {"errors", DbValueType::Integer},
    {"visible", DbValueType::Boolean},
    {"bytes", DbValueType::Integer},
    {"outcome", DbValueType::Text},
    {"failure", DbValueType::Text},
    {"runKey", DbValueType::Text},
    {"rcloneGroup", DbValueType::Text},
}};

// A key as bound: an empty key is the empty text, never null (which no row equals).
QString keyText(const QString& key) { return key.isNull() ? QStringLiteral("") : key; }

DbResult<QList<DbJobGroupInfo>> toInfos(const DbResult<QList<QSqlRecord>>& rows) {
    // A failed query passes its status on; a query that finds nothing gives an empty list.
    if (!rows) return rows.status();
    QList<DbJobGroupInfo> out;
    for (const QSqlRecord& r : rows.value()) {
        DbJobGroupInfo info;
        info.readRow(r);
        out << info;
    }
    return out;
}
} // namespace

DbJobGroupInfo::DbJobGroupInfo() : DbRecord(kJobGroupInfoColumns) {}

// Example: 10:00 at +01:00 is stored as "…T09:00:00.000Z".
QString DbJobGroupInfo::isoText(const QDateTime& time) {
    // rclone writes its times in its own zone ("…+01:00"): the offset is part
    // of the instant and must not be dropped.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime DbJobGroupInfo::parseIso(const std::optional<QString>& text) {
    if (!text) return {};
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
    // A text that neither format can read gives the same null time as a null column.
    return t.isValid() ? t : QDateTime();
}

QDateTime DbJobGroupInfo::startTimeAsDateTime() const {
    return parseIso(startTime());
}

void DbJobGroupInfo::setStartTimeAsDateTime(const QDateTime& time) {
    // A null time is stored as null, not as an empty text.
    if (time.isNull())
        setStartTime(std::nullopt);
    else
        setStartTime(isoText(time));
}

std::optional<::JobGroupType> DbJobGroupInfo::jobGroupTypeEnum() const {
    return jobGroupTypeFromStoredLabel(jobGroupType());
}

void DbJobGroupInfo::setJobGroupTypeEnum(::JobGroupType type) {
    setJobGroupType(jobGroupTypeLabel(type));
}

DbResult<qint64> DbJobGroupInfo::insert(const DbJobGroupInfo& info) {
    // `true` asks for a replacing insert. saveWithItems looks for the row first and updates it
    // instead, which keeps the row's id.
    return dbInsert(kTable, info, true);
}

DbResult<int> DbJobGroupInfo::update(const DbJobGroupInfo& info) {
    // A record without an id binds null, which equals no row, so the result is 0 rows changed
    // rather than an error.
    return dbUpdate(kTable, info, QStringLiteral("id = ?"), {info.value(Id)});
}

DbResult<std::optional<DbJobGroupInfo>>
DbJobGroupInfo::getByJobGroupIdString(const QString& jobGroupIdString) {
    // The run key is not part of the condition, so several rows of this session can match; the
    // descending id with a limit of 1 picks the newest.
    const DbSelect sel{QStringLiteral("jobGroupIdString = ? AND sessionId = ?"),
                       {jobGroupIdString, Global::sessionId()},
                       QStringLiteral("id DESC"),
                       1};
    const DbResult<QList<DbJobGroupInfo>> rows = toInfos(dbQuery(kTable, sel));
    if (!rows) return rows.status();
    // Not found is a success holding an empty optional, so callers can tell it from a failed
    // query.
    if (rows.value().isEmpty()) return std::optional<DbJobGroupInfo>();
    return std::optional<DbJobGroupInfo>(rows.value().first());
}

DbResult<std::optional<DbJobGroupInfo>> DbJobGroupInfo::getByRcloneGroup(const QString& rcloneGroup) {
    const DbSelect sel{QStringLiteral("rcloneGroup = ?"), {rcloneGroup}, QStringLiteral("id DESC"), 1};
    const DbResult<QList<DbJobGroupInfo>> rows = toInfos(dbQuery(kTable, sel));
    if (!rows) return rows.status();
    if (rows.value().isEmpty()) return std::optional<DbJobGroupInfo>();
    return std::optional<DbJobGroupInfo>(rows.value().first());
}

DbResult<QList<DbJobGroupInfo>> DbJobGroupInfo::getUnendedOfGroups(const QString& prefix) {
    // substr compares the prefix literally, where LIKE would read % and _ as wildcards. With the
    // prefix "ab_" the first 3 characters must be exactly "ab_". Rows whose rcloneGroup is null
    // never match.
    const DbSelect sel{QStringLiteral("outcome = 'running' AND substr(rcloneGroup, 1, ?) = ?"),
                       {qint64(prefix.size()), prefix},
                       QStringLiteral("id ASC"),
                       -1};
    return toInfos(dbQuery(kTable, sel));
}

DbResult<QList<DbJobGroupInfo>> DbJobGroupInfo::getAll() {
    const DbSelect sel{{}, {}, QStringLiteral("id DESC"), -1};
    return toInfos(dbQuery(kTable, sel));
}

// The LEFT JOIN keeps groups without files, with counts of 0; the test on t.name belongs to the
// join, since in a WHERE it would drop those groups. Example: of three named files one has an
// error, one was only checked and one was transferred, which gives files 3, failed 1 and succeeded
// 1. Failed and succeeded therefore need not add up to files.
DbResult<QList<DbJobGroupInfo::WithFileCounts>> DbJobGroupInfo::getPageWithFileCounts(qint64 belowId,
                                                                                      int limit) {
    // The page's rows first, then their files through the index on the
    // group's id: a page costs its own rows and files, not the table's.
    const QString sql = QStringLiteral(
        "SELECT g.*, COUNT(t.id) AS fileCount, "
        "COALESCE(SUM(CASE WHEN t.error IS NOT NULL AND t.error <> '' THEN 1 ELSE 0 END), 0) AS failedCount, "
        "COALESCE(SUM(CASE WHEN t.id IS NOT NULL AND (t.error IS NULL OR t.error = '') AND NOT COALESCE(t.checked, 0) "
        "THEN 1 "
        "ELSE 0 END), 0) AS succeededCount "
        "FROM (SELECT * FROM JobGroupInfo WHERE id < ? ORDER BY id DESC LIMIT ?) AS g "
        "LEFT JOIN TransferredItem AS t ON t.jobGroupInfoId = g.id AND t.name IS NOT NULL "
        "GROUP BY g.id ORDER BY g.id DESC");
    // For the first page the bound is the largest qint64. With belowId 41 and limit 20, the page
    // holds at most 20 rows, the first having id 40 or less.
    const qint64 below = belowId > 0 ? belowId : std::numeric_limits<qint64>::max();
    const DbResult<QList<QSqlRecord>> rows = dbQuerySql(sql, {below, limit});
    if (!rows) return rows.status();
    QList<WithFileCounts> out;
    out.reserve(rows.value().size());
    for (const QSqlRecord& r : rows.value()) {
        WithFileCounts g;
        // readRow takes only the table's own columns, so the three counts are read by their
        // aliases.
        g.row.readRow(r);
        g.files = r.value(QStringLiteral("fileCount")).toLongLong();
        g.failed = r.value(QStringLiteral("failedCount")).toLongLong();
        g.succeeded = r.value(QStringLiteral("succeededCount")).toLongLong();
        out << g;
    }
    return out;
}

DbResult<std::optional<DbJobGroupInfo>> DbJobGroupInfo::getGroup(const QString& sessionId, const QString& runKey,
                                                                 const QString& jobGroupIdString) {
    const DbSelect sel{QStringLiteral("sessionId = ? AND runKey = ? AND jobGroupIdString = ?"),
                       {sessionId, keyText(runKey), jobGroupIdString},
                       {},
                       1};
    const DbResult<QList<DbJobGroupInfo>> rows = toInfos(dbQuery(kTable, sel));
    if (!rows) return rows.status();
    if (rows.value().isEmpty()) return std::optional<DbJobGroupInfo>();
    return std::optional<DbJobGroupInfo>(rows.value().first());
}

DbStatus DbJobGroupInfo::deleteByJobGroupIdString(const QString& jobGroupIdString) {
    // Only the status is passed on: deleting when no row matches is a success too.
    return dbDelete(kTable, QStringLiteral("jobGroupIdString = ? AND sessionId = ?"),
                    {jobGroupIdString, Global::sessionId()})
        .status();
}

DbResult<int> DbJobGroupInfo::deleteGroup(const QString& sessionId, const QString& runKey,
                                          const QString& jobGroupIdString) {
    // The group's files go with it (ON DELETE CASCADE).
    return dbDelete(kTable, QStringLiteral("sessionId = ? AND runKey = ? AND jobGroupIdString = ?"),
                    {sessionId, keyText(runKey), jobGroupIdString});
}

DbStatus DbJobGroupInfo::deleteAll() {
    DbTransaction tx;
    if (!tx.status()) return tx.status();
    DbResult<int> r = dbDelete(kTable);
    if (!r) return r.status();
    // The cascade reaches only items that belong to a deleted group; this empties the item table
    // whatever its rows point to.
    r = DbTransferredItem::deleteAll();
    if (!r) return r.status();
    return tx.commit();
}

// The record and the items are taken by value because ids and keys are filled in here; the
// caller's copies stay as they were.
DbResult<qint64> DbJobGroupInfo::saveWithItems(DbJobGroupInfo info, QList<DbTransferredItem> items) {
    DbTransaction tx;
    if (!tx.status()) return tx.status();
    const QString group = info.jobGroupIdString().value_or(QString());
    // A session already given is kept, so a group of an earlier run can be saved under that run.
    if (!info.isSet(SessionId) || info.isNull(SessionId)) info.setSessionId(Global::sessionId());
    // The key is normalised before the lookup so that the same text is searched for and stored; a
    // null key would not be found again by the next save.
    info.setRunKey(keyText(info.runKey().value_or(QString())));
    const DbSelect sel{QStringLiteral("jobGroupIdString = ? AND sessionId = ? AND runKey = ?"),
                       {group, info.value(SessionId), info.value(RunKey)},
                       {},
                       1};
    const DbResult<QList<DbJobGroupInfo>> existing = toInfos(dbQuery(kTable, sel));
    if (!existing) return existing.status();
    qint64 id = -1;
    if (!existing.value().isEmpty()) {
        // The stored row keeps its id and the columns unset in `info`, while its files are
        // replaced as a whole. Example: row 7 has 3 files and is saved again with 5; it stays row
        // 7 and ends with 5 files, not 8.
        id = *existing.value().first().id();
        info.setId(id);
        const DbResult<int> u = update(info);
        if (!u) return u.status();
        const DbResult<int> d = DbTransferredItem::deleteAllByJobGroupInfoDbId(id);
        if (!d) return d.status();
    } else {
        const DbResult<qint64> i = insert(info);
        if (!i) return i;
        id = i.value();
    }
    // One item that fails to insert undoes the whole save, including the group's row and the
    // deletion of its old files.
    for (DbTransferredItem& item : items) {
        item.setJobGroupInfoId(id);
        const DbResult<qint64> r = DbTransferredItem::insert(item);
        if (!r) return r;
    }
    // The id is returned only after the commit succeeded, so a caller never gets the id of a row
    // that was rolled back.
    const DbStatus c = tx.commit();
    if (!c) return c;
    return id;
}

DbResult<QList<DbTransferredItem>> DbJobGroupInfo::getTransferredItems() const {
    const std::optional<qint64> groupId = id();
    if (!groupId) return QList<DbTransferredItem>();
    return DbTransferredItem::getAllByJobGroupInfoDbId(*groupId);
}
