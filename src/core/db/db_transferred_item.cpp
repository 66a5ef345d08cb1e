/*
 * Stores the items of a job group as table rows and reads them back. The constructor hands
 * DbRecord the column table, the typed accessors reach a field by its enum position, and readRow
 * fills a new item from each query row. Times are kept as text and converted both ways through
 * DbJobGroupInfo. Database errors go back to the caller in a DbStatus or DbResult.
 */
#include "db/db_transferred_item.h"

#include "db/database_provider.h"
#include "db/db_job_group_info.h"

#include <array>
#include <QSqlRecord>

namespace {
// The order must match the enum Column, whose values index this array: Error is 2 and so reaches
// "error". DbRecord keeps only a span, so the array must outlive every record.
constexpr std::array<DbColumn, 10> kTransferredItemColumns{{
    {"id", DbValueType::Integer},
    {"jobGroupInfoId", DbValueType::Integer},
    {"error", DbValueType::Text},
    {"name", DbValueType::Text},
    {"size", DbValueType::Integer},
    {"bytes", DbValueType::Integer},
    {"checked", DbValueType::Boolean},
    {"started_at", DbValueType::Text},
    {"completed_at", DbValueType::Text},
    {"original_group_field", DbValueType::Text},
}};

// A null time becomes nullopt, so the setters store null instead of a text made from no time.
std::optional<QString> isoOrNull(const QDateTime& time) {
    if (time.isNull()) return std::nullopt;
    return DbJobGroupInfo::isoText(time);
}
} // namespace

DbTransferredItem::DbTransferredItem() : DbRecord(kTransferredItemColumns) {}

QDateTime DbTransferredItem::startedAtAsDateTime() const {
    return DbJobGroupInfo::parseIso(startedAt());
}

void DbTransferredItem::setStartedAtAsDateTime(const QDateTime& time) {
    setStartedAt(isoOrNull(time));
}

QDateTime DbTransferredItem::completedAtAsDateTime() const {
    return DbJobGroupInfo::parseIso(completedAt());
}

void DbTransferredItem::setCompletedAtAsDateTime(const QDateTime& time) {
    setCompletedAt(isoOrNull(time));
}

DbResult<qint64> DbTransferredItem::insert(const DbTransferredItem& item) {
    return dbInsert(kTable, item, true);
}

DbStatus DbTransferredItem::insertAll(const QList<DbTransferredItem>& items) {
    DbTransaction tx;
    // Stops before the first insert when the transaction did not open, since all-or-none depends
    // on it.
    if (!tx.status()) return tx.status();
    for (const DbTransferredItem& item : items) {
        const DbResult<qint64> id = insert(item);
        if (!id) return id.status(); // rolled back
    }
    return tx.commit();
}

DbResult<QList<DbTransferredItem>> DbTransferredItem::getAllByJobGroupInfoDbId(qint64 jobGroupInfoId) {
    const DbSelect sel{
        QStringLiteral("jobGroupInfoId = ?"), {jobGroupInfoId}, QStringLiteral("started_at ASC"), -1};
    const DbResult<QList<QSqlRecord>> rows = dbQuery(kTable, sel);
    if (!rows) return rows.status();
    QList<DbTransferredItem> out;
    for (const QSqlRecord& r : rows.value()) {
        DbTransferredItem item;
        // The item is new, so a value that does not convert leaves its field unset.
        item.readRow(r);
        out << item;
    }
    return out;
}

DbResult<int> DbTransferredItem::deleteAllByJobGroupInfoDbId(qint64 jobGroupInfoId) {
    return dbDelete(kTable, QStringLiteral("jobGroupInfoId = ?"), {jobGroupInfoId});
}

DbResult<int> DbTransferredItem::deleteAll() {
    return dbDelete(kTable);
}
