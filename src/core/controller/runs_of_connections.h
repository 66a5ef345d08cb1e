#pragma once
// The runs whose history rows are still "running" follow the connection they
// were given to. Each row names its rclone (API::rcloneKeyOf) and is decided
// only when that rclone is selected: a connection whose address is edited
// takes its rows to the new address, and a row whose connection was deleted,
// or which names no rclone at all that the program could know, can never be
// decided there: how it ended is recorded as not known, and why.

#include <QCoroTask>
#include <QList>
#include <QString>

namespace runsOfConnections {

// Whether `server` (a row's rclone) names one the program can know: its own
// rclone, or an http or https address with a host. An empty text names none,
// but is a row of the version before rows named their rclone: not decided here.
bool namesAnRclone(const QString& server);

// A connection's address changed from the rclone `oldKey` to `newKey`: its
// rows still "running" name the new one. `keysInUse` are the keys of the
// connections there are now: while one of them is still `oldKey`, that
// connection's rows stay. The ids of the rows carried.
QList<qint64> carryRunsToNewAddress(const QString& oldKey, const QString& newKey, const QList<QString>& keysInUse);

// A connection of the rclone `key` was deleted: its rows still "running" are
// recorded as not known, and their Completed entries with them, unless
// another connection of `keysInUse` still reaches that rclone. The ids of the
// rows recorded.
QCoro::Task<QList<qint64>> recordRunsOfDeletedConnection(QString key, QList<QString> keysInUse);

// The rows still "running" that name something that is no rclone the program
// can know (a damaged record), nor any connection of `keysInUse`, are
// recorded as not known. The ids recorded.
QList<qint64> recordRunsNamingNoRclone(const QList<QString>& keysInUse);

} // namespace runsOfConnections
