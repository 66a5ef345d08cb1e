#pragma once
// A database that refuses some reads, made the way another window's process
// could change it under the program: a second connection to the same file.

#include "db/database_provider.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace jobtest {

// Runs the statements on a second connection to the program's database file;
// false (with SQLite's reason in *error) when one fails.
inline bool runOnSecondConnection(const QStringList& statements, QString* error = nullptr) {
    const QString name = QStringLiteral("second connection");
    bool ok = true;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(DatabaseProvider::databaseFilePath());
        ok = other.open();
        for (const QString& sql : statements) {
            if (!ok)
                break;
            QSqlQuery q(other);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        }
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Makes table `table`'s row `id` unreadable: a read that reaches it fails
// ("integer overflow"), the other rows read as before. Writes to the table fail
// until restoreRows(table).
inline bool makeRowUnreadable(const QString& table, qint64 id) {
    return runOnSecondConnection(
        {QStringLiteral("ALTER TABLE %1 RENAME TO %1_rows").arg(table),
         QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %1_rows WHERE CASE WHEN id = %2 THEN "
                        "abs(-9223372036854775808) ELSE 1 END")
             .arg(table)
             .arg(id)});
}
inline bool makeJobRowUnreadable(qint64 id) { return makeRowUnreadable(QStringLiteral("job"), id); }

// Makes every read of the table fail (it is not there for a while).
inline bool makeTableUnreadable(const QString& table) {
    return runOnSecondConnection({QStringLiteral("ALTER TABLE %1 RENAME TO %1_rows").arg(table)});
}

// Undoes makeRowUnreadable / makeTableUnreadable.
inline bool restoreRows(const QString& table) {
    return runOnSecondConnection({QStringLiteral("DROP VIEW IF EXISTS %1").arg(table),
                                  QStringLiteral("ALTER TABLE %1_rows RENAME TO %1").arg(table)});
}
inline bool restoreJobRows() { return restoreRows(QStringLiteral("job")); }

// Makes the database refuse `operation` ("INSERT", "UPDATE" or "DELETE") on
// the table with SQLite's error `reason`, for the rows `when` holds for (an
// SQL condition on NEW or OLD; every row when empty); the other statements
// work as before. Until allowWrites(table, operation).
inline bool refuseWrites(const QString& table, const QString& operation, const QString& reason,
                         const QString& when = QString()) {
    return runOnSecondConnection({QStringLiteral("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 %3 BEGIN "
                                                 "SELECT RAISE(ABORT, '%4'); END")
                                      .arg(table, operation, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when,
                                           reason)});
}
inline bool allowWrites(const QString& table, const QString& operation) {
    return runOnSecondConnection({QStringLiteral("DROP TRIGGER IF EXISTS refuse_%1_%2").arg(table, operation)});
}

} // namespace jobtest
