/*
 * Records the runs of jobs and answers queries about them. The queries build a DbSelect, and
 * toHistories turns what dbQuery returns into records, passing an error on so that a failed read
 * is not taken for an empty list. Writes hand a record's set fields, or a single column value, to
 * the database helpers. Time ranges are compared as text, which ties them to the form isoText
 * gives.
 */
#include "db/history.h"

#include "db/database_provider.h"
#include "util/log.h"

#include <array>
#include <QSqlRecord>
#include <QTimeZone>

namespace {
// Must stay in the order of the enum Column: a column inserted here alone would shift every later
// accessor to the wrong field.
constexpr std::array<DbColumn, 11> kHistoryColumns{{
    {"id", DbValueType::Integer},
    {"jobId", DbValueType::Integer},
    {"startTime", DbValueType::Text},
    {"elapsedTime", DbValueType::Integer},
    {"status", DbValueType::Text},
    {"numFiles", DbValueType::Integer},
    {"numBytes", DbValueType::Integer},
    {"executionType", DbValueType::Integer},
    {"failureDetails", DbValueType::Text},
    {"rcloneGroup", DbValueType::Text},
    {"rcloneServer", DbValueType::Text},
}};

DbResult<QList<History>> toHistories(const DbResult<QList<QSqlRecord>>& rows) {
    if (!rows) return rows.status();
    QList<History> out;
    for (const QSqlRecord& r : rows.value()) {
        History h;
        h.readRow(r);
        out << h;
    }
    return out;
}
} // namespace

History::History() : DbRecord(kHistoryColumns) {}

DbResult<qint64> History::insertRow(const History& history) { return dbInsert(kTable, history, true); }

// Folds a failure into -1 after logging the reason, so a caller that needs the error text must use
// insertRow.
qint64 History::insert(const History& history) {
    const DbResult<qint64> id = insertRow(history);
    if (!id) {
        appLogError(QStringLiteral("History.insert - Error: ") + id.error());
        return -1;
    }
    return id.value();
}

// The id field picks the row, so it must be set: an unset id reads null, and in SQL a comparison
// with null matches no row.
DbResult<int> History::update(const History& history) {
    return dbUpdate(kTable, history, QStringLiteral("id = ?"), {history.value(Id)});
}

DbResult<std::optional<History>> History::getHistory(qint64 id) {
    const DbSelect sel{QStringLiteral("id = ?"), {id}, {}, -1};
    const DbResult<QList<History>> rows = toHistories(dbQuery(kTable, sel));
    if (!rows) return rows.status();
    // A missing row is a success holding nullopt, distinct from the failure above.
    if (rows.value().isEmpty()) return std::optional<History>();
    return std::optional<History>(rows.value().first());
}

DbResult<History> History::getLatestHistoryOfJob(qint64 jobId) {
    // Latest means the highest id, whatever the start times say; the limit of 1 keeps just the
    // first row of the descending order.
    const DbSelect sel{QStringLiteral("jobId = ?"), {jobId}, QStringLiteral("id DESC"), 1};
    const DbResult<QList<History>> rows = toHistories(dbQuery(kTable, sel));
    if (!rows) return rows.status();
    return rows.value().isEmpty() ? History() : rows.value().first();
}

DbResult<QList<History>> History::getHistoryOfJob(qint64 jobId) {
    const DbSelect sel{QStringLiteral("jobId = ?"), {jobId}, {}, -1};
    return toHistories(dbQuery(kTable, sel));
}

DbResult<QList<History>> History::getRunning() {
    const DbSelect sel{QStringLiteral("status = ?"), {QStringLiteral("running")}, QStringLiteral("id ASC"), -1};
    return toHistories(dbQuery(kTable, sel));
}

// Fixed-width parts from year down to millisecond make text order follow the local clock:
// "2024-03-01T09:00:00.000" sorts before "2024-03-01T10:00:00.000". The range query relies on
// this, so stored start times need the same form.
QString History::isoText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

DbResult<QList<History>> History::getHistoryOfJobWithDateRange(qint64 jobId, const QDateTime& from,
                                                               const QDateTime& to) {
    // Leaves out the date condition, so runs with a null startTime are included; the BETWEEN below
    // drops them.
    if (from.isNull() && to.isNull()) return getHistoryOfJob(jobId);
    const QDateTime lo = from.isNull() ? QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime) : from;
    const QDateTime hi = to.isNull() ? QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::LocalTime) : to;
    const DbSelect sel{
        QStringLiteral("jobId = ? AND startTime BETWEEN ? AND ?"), {jobId, isoText(lo), isoText(hi)}, {}, -1};
    return toHistories(dbQuery(kTable, sel));
}

DbResult<int> History::remove(qint64 id) {
    return dbDelete(kTable, QStringLiteral("id = ?"), {id});
}

DbResult<int> History::deleteAll(qint64 jobId) {
    return dbDelete(kTable, QStringLiteral("jobId = ?"), {jobId});
}

// Runs already stored under newJobId keep it, so afterwards the two sets can no longer be told
// apart by jobId.
DbResult<int> History::updateJobId(qint64 oldJobId, qint64 newJobId) {
    const QList<QPair<QString, QVariant>> values{{QStringLiteral("jobId"), newJobId}};
    return dbUpdateValues(kTable, values, QStringLiteral("jobId = ?"), {oldJobId});
}

QString History::toString() const {
    return QStringLiteral("History{id: ") + fieldText(Id) + QStringLiteral(", jobId: ") + fieldText(JobId) +
           QStringLiteral(", startTime: ") + fieldText(StartTime) + QStringLiteral(", elapsedTime: ") +
           fieldText(ElapsedTime) + QStringLiteral(", status: ") + fieldText(Status) +
           QStringLiteral(", numFiles: ") + fieldText(NumFiles) + QStringLiteral(", numBytes: ") +
           fieldText(NumBytes) + QStringLiteral(", executionType: ") + fieldText(ExecutionType) +
           QStringLiteral(", rcloneGroup: ") + fieldText(RcloneGroup) +
           QStringLiteral(", rcloneServer: ") + fieldText(RcloneServer) + QLatin1Char('}');
}
