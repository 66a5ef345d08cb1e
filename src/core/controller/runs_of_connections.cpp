/*
 * Reassigns or closes history rows still marked running when the connection they name changes
 * address, is deleted, or never named a usable rclone. Each operation reads the running rows
 * afresh, picks those whose stored server key matches its case, writes them one by one and returns
 * the ids it managed to write. Keys in use by other connections are passed in, and rows under such
 * a key are left alone. No state is kept between calls; the history database holds it all.
 */
#include "controller/runs_of_connections.h"

#include "controller/api/api.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <QUrl>

namespace runsOfConnections {

namespace {

// The rows still "running"; nothing (told in the log) when the history cannot be read.
QList<History> runningRows() {
    const DbResult<QList<History>> rows = History::getRunning();
    if (!rows.ok()) {
        appLogError(QStringLiteral("runsOfConnections - Error: the history could not be read: ") + rows.error());
        return {};
    }
    // A failed read gives the same empty list as no running rows, so callers then change nothing
    // and return no ids.
    return rows.value();
}

// The row's end is not known, for `why`; the figures it never had are not known either.
bool recordNotKnown(const History& row, const QString& why) {
    History h;
    h.setId(row.id());
    h.setStatus(QStringLiteral("unknown"));
    h.setFailureDetails(why);
    // A row that was never followed holds no figure of rclone's (a start that
    // was not answered wrote zeros): none is shown as if it had been read.
    h.setNumBytes(std::nullopt);
    h.setNumFiles(std::nullopt);
    const DbResult<int> updated = History::update(h);
    if (!updated)
        appLogError(QStringLiteral("runsOfConnections - Error: a run's history could not be written: ") +
                    updated.error());
    // True means only that the update reported no error; the number it returns is not looked at.
    return updated.ok();
}

} // namespace

bool namesAnRclone(const QString& server) {
    if (server == QLatin1String(API::kEmbeddedRclone))
        return true;
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QList<qint64> carryRunsToNewAddress(const QString& oldKey, const QString& newKey, const QList<QString>& keysInUse) {
    QList<qint64> carried;
    // If another connection still uses the old address, the rows may be its runs, so none is
    // moved.
    if (oldKey.isEmpty() || newKey.isEmpty() || oldKey == newKey || keysInUse.contains(oldKey))
        return carried;
    for (const History& row : runningRows()) {
        if (!row.id() || row.rcloneServer().value_or(QString()) != oldKey)
            continue;
        History h;
        h.setId(row.id());
        h.setRcloneServer(newKey);
        const DbResult<int> updated = History::update(h);
        if (!updated) {
            appLogError(QStringLiteral("runsOfConnections - Error: a run's history could not be written: ") +
                        updated.error());
            // One failed write does not stop the others; that row's id is just missing from the
            // result.
            continue;
        }
        carried << *row.id();
    }
    if (!carried.isEmpty())
        appLogInfo(QStringLiteral("%1 run(s) left running on %2 now belong to %3").arg(carried.size()).arg(oldKey, newKey));
    return carried;
}

// The parameters are taken by value because the coroutine can suspend at the co_await below, when
// a caller's references might no longer be valid.
QCoro::Task<QList<qint64>> recordRunsOfDeletedConnection(QString key, QList<QString> keysInUse) {
    QList<qint64> recorded;
    if (key.isEmpty() || key == QLatin1String(API::kEmbeddedRclone) || keysInUse.contains(key))
        co_return recorded;
    const QString why = AppLocalizations::current().runConnectionDeleted();
    const QList<History> rows = runningRows();
    for (const History& row : rows) {
        // The row is written first: if that fails, its Completed entry is not touched and the id
        // is not reported.
        if (!row.id() || row.rcloneServer().value_or(QString()) != key || !recordNotKnown(row, why)) continue;
        recorded << *row.id();
        // The run's Completed entry says the same, no longer what the quit promised.
        CoreTransferredNotifier::EarlierRunEnd end;
        end.outcome = JobOutcome::unknown;
        end.reason = why;
        const QString group = row.rcloneGroup().value_or(QString());
        co_await CoreTransferredNotifier::instance().endEarlierEntry(group, end);
    }
    if (!recorded.isEmpty())
        appLogWarning(QStringLiteral("%1 run(s) left running on %2 cannot be followed: its connection was deleted")
                          .arg(recorded.size())
                          .arg(key));
    co_return recorded;
}

QList<qint64> recordRunsNamingNoRclone(const QList<QString>& keysInUse) {
    QList<qint64> recorded;
    const QString why = AppLocalizations::current().runNamesNoRclone();
    for (const History& row : runningRows()) {
        const QString server = row.rcloneServer().value_or(QString());
        // Rows with an empty server are skipped too, so they stay running here; only a non-empty
        // key that is neither a valid address nor in use is closed.
        if (!row.id() || server.isEmpty() || namesAnRclone(server) || keysInUse.contains(server))
            continue;
        if (recordNotKnown(row, why))
            recorded << *row.id();
    }
    if (!recorded.isEmpty())
        appLogWarning(QStringLiteral("%1 run(s) left running name no rclone; their ends are not known").arg(recorded.size()));
    return recorded;
}

} // namespace runsOfConnections
