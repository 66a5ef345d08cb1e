/*
 * Moves mounts between the `mounts` table and Mount objects through the db helper functions. Reads
 * turn the queried records into Mounts in toMounts and, where a single row is wanted, narrow the
 * list in firstOf, with a database error passed along as a status. Writes come in two layers:
 * insertRow, storeRow and storeStatus return the database's error, while insert, update and
 * updateStatus wrap them and reduce it to -1 or false.
 */
#include "db/mount.h"

#include "db/database_provider.h"
#include "util/log.h"

#include <array>
#include <QSqlRecord>

namespace {
// Same order as Mount::Column, because the enum values serve as positions: Status is 17, and entry
// 17 is "status". A new column has to go in at the same place in both.
constexpr std::array<DbColumn, 20> kMountColumns{{
    {"id", DbValueType::Integer},          {"rcloneInfo", DbValueType::Text},
    {"remoteName", DbValueType::Text},     {"remotePath", DbValueType::Text},
    {"mountPoint", DbValueType::Text},     {"mountCmdType", DbValueType::Text},
    {"volumeName", DbValueType::Text},     {"networkMode", DbValueType::Integer},
    {"allowOther", DbValueType::Integer},  {"allowNonEmpty", DbValueType::Integer},
    {"vfsCacheMode", DbValueType::Text},   {"vfsCacheMaxSize", DbValueType::Text},
    {"vfsCacheMaxAge", DbValueType::Text}, {"vfsDirCacheTime", DbValueType::Text},
    {"readOnly", DbValueType::Integer},    {"vfsFilePerms", DbValueType::Text},
    {"vfsDirPerms", DbValueType::Text},    {"status", DbValueType::Text},
    {"lastError", DbValueType::Text},      {"autoMount", DbValueType::Integer},
}};

// Logs a failure under the operation's name, so the read methods need no log line of their own.
// The two-argument arg() fills both places in one pass, so a "%1" inside the database's text stays
// as it is.
DbResult<QList<Mount>> toMounts(const DbResult<QList<QSqlRecord>>& rows, const char* operation) {
    if (!rows) {
        appLogError(QStringLiteral("Mount.%1 - Error: %2").arg(QLatin1String(operation), rows.error()));
        return rows.status();
    }
    QList<Mount> out;
    for (const QSqlRecord& r : rows.value()) {
        Mount m;
        m.readRow(r);
        out << m;
    }
    return out;
}

// Keeps three outcomes apart: an error status, success without a row, and success with a Mount.
DbResult<std::optional<Mount>> firstOf(const DbResult<QList<Mount>>& rows) {
    if (!rows)
        return rows.status();
    if (rows.value().isEmpty())
        return std::optional<Mount>();
    return std::optional<Mount>(rows.value().first());
}

// An absent value is bound as SQL NULL, and "= NULL" is not true for any row, so one absent
// argument makes findByMountConfig find nothing.
QVariant orNull(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}

bool reported(const DbResult<int>& r, const char* operation) {
    if (!r) appLogError(QStringLiteral("Mount.%1 - Error: %2").arg(QLatin1String(operation), r.error()));
    return r.ok();
}
} // namespace

Mount::Mount() : DbRecord(kMountColumns) {
    setStatus(kConfigured);
}

DbResult<QList<Mount>> Mount::getAll() {
    return toMounts(dbQuery(kTable), "getAll");
}

DbResult<std::optional<Mount>> Mount::getMount(qint64 id) {
    const DbSelect sel{QStringLiteral("id = ?"), {id}, {}, 1};
    return firstOf(toMounts(dbQuery(kTable, sel), "getMount"));
}

DbResult<std::optional<Mount>> Mount::findByMountConfig(const std::optional<QString>& rcloneInfo,
                                                        const std::optional<QString>& remoteName,
                                                        const std::optional<QString>& remotePath,
                                                        const std::optional<QString>& mountPoint) {
    const DbSelect sel{
        QStringLiteral("rcloneInfo = ? AND remoteName = ? AND remotePath = ? AND mountPoint = ?"),
        {orNull(rcloneInfo), orNull(remoteName), orNull(remotePath), orNull(mountPoint)},
        {},
        1};
    return firstOf(toMounts(dbQuery(kTable, sel), "findByMountConfig"));
}

DbResult<qint64> Mount::insertRow(Mount mount) {
    // mount is this function's own copy, so the default status does not show up in the caller's
    // object.
    if (!mount.status()) mount.setStatus(kConfigured);
    return dbInsert(kTable, mount, true);
}

qint64 Mount::insert(Mount mount) {
    const DbResult<qint64> id = insertRow(std::move(mount));
    // insertRow itself writes no log line, so the error text is logged here before it is reduced
    // to -1.
    if (!id) {
        appLogError(QStringLiteral("Mount.insert - Error: ") + id.error());
        return -1;
    }
    return id.value();
}

bool Mount::update(const Mount& mount) {
    return storeRow(mount).ok();
}

DbStatus Mount::storeRow(const Mount& mount) {
    const DbResult<int> r = dbUpdate(kTable, mount, QStringLiteral("id = ?"), {mount.value(Id)});
    reported(r, "update");
    return r.status();
}

// Names just the status columns, so the rest of the row stays as stored, unlike in storeRow.
// Without errorDetails, "mounted" also sets lastError to null, while "error" leaves lastError out
// of the statement. With errorDetails, lastError is written whatever the status is.
DbStatus Mount::storeStatus(qint64 id, const QString& status, const std::optional<QString>& errorDetails) {
    QList<QPair<QString, QVariant>> values{{QStringLiteral("status"), status}};
    if (errorDetails)
        values.append({QStringLiteral("lastError"), *errorDetails});
    else if (status != kError)
        values.append({QStringLiteral("lastError"), QVariant()});
    const DbResult<int> r = dbUpdateValues(kTable, values, QStringLiteral("id = ?"), {id});
    reported(r, "updateStatus");
    return r.status();
}

bool Mount::updateStatus(qint64 id, const QString& status, const std::optional<QString>& errorDetails) {
    return storeStatus(id, status, errorDetails).ok();
}

bool Mount::remove(qint64 id) {
    return reported(dbDelete(kTable, QStringLiteral("id = ?"), {id}), "delete");
}

QString Mount::toString() const {
    return QStringLiteral("Mount{id: ") + fieldText(Id) + QStringLiteral(", rcloneInfo: ") +
           fieldText(RcloneInfo) + QStringLiteral(", remoteName: ") + fieldText(RemoteName) +
           QStringLiteral(", remotePath: ") + fieldText(RemotePath) + QStringLiteral(", mountPoint: ") +
           fieldText(MountPoint) + QStringLiteral(", status: ") + fieldText(Status) +
           QStringLiteral(", autoMount: ") + fieldText(AutoMount) + QLatin1Char('}');
}
