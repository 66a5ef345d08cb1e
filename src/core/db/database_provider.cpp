/*
 * Keeps one named SQLite connection for the program and runs its statements on it. The statement
 * helpers go through run(), which opens the database on first need. Opening sets foreign keys,
 * reads the schema version, checks the pages, switches the journal and creates or upgrades the
 * tables, in that order, so that a file that is too new or damaged is turned away before the first
 * write. Errors travel back as status values, and failures to open are also announced through
 * DatabaseEvents. Folder override, read-only flag and the early background check sit in one
 * process-wide state.
 */
#include "db/database_provider.h"

#include "db/db_record.h"
#include "util/log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <optional>
#include <utility>

// Kept outside the unnamed namespace because Q_INIT_RESOURCE does not work inside one.
static void initSchemaResources() {
    // The scripts live in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(schema);
}

namespace {
// What a file's integrity check found: "ok" alone when it is sound, else
// SQLite's first problems or why it could not be checked.
using CheckFindings = QStringList;

struct ProviderState {
    QString folderOverride;
    bool readOnly = false;
    bool newerSchemaNotified = false;
    // The check started by checkInBackground: of which file, as it was then.
    std::optional<QFuture<CheckFindings>> check;
    // Path, size and modification time together identify the file that was checked; a difference
    // in one of them voids the findings.
    QString checkedPath;
    qint64 checkedSize = -1;
    QDateTime checkedModified;
};

ProviderState& providerState() {
    static ProviderState s;
    return s;
}

QString errorText(const QSqlError& e) {
    QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

// SQLite's check of every page of the file behind `db` (it reads only).
CheckFindings quickCheck(const QSqlDatabase& db) {
    QSqlQuery check(db);
    check.setForwardOnly(true);
    CheckFindings problems;
    if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
        problems << errorText(check.lastError());
    } else {
        while (check.next() && problems.size() < 5)
            problems << check.value(0).toString();
    }
    check.finish();
    return problems;
}

// The findings of the background check of `path`, when one was made of the
// file as it is now (waiting for them while it runs); none otherwise. Either
// way the check is used up.
std::optional<CheckFindings> takeBackgroundCheck(const QString& path) {
    ProviderState& ps = providerState();
    if (!ps.check) return std::nullopt;
    // Emptied before the wait: findings serve one open at most, and a later open checks anew.
    QFuture<CheckFindings> check = *std::exchange(ps.check, std::nullopt);
    const QString checkedPath = std::exchange(ps.checkedPath, {});
    const QFileInfo now(path);
    const bool sameFile =
        checkedPath == path && now.size() == ps.checkedSize && now.lastModified() == ps.checkedModified;
    // Waits also when the findings will be dropped, so the worker's own connection is closed
    // before this open continues.
    check.waitForFinished();
    if (!sameFile || check.resultCount() == 0) return std::nullopt;
    return check.result();
}

// Statements of a script file, without comment lines.
QStringList loadScript(const QString& resource) {
    initSchemaResources();
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Comment lines go before the split, since a semicolon in one would cut a statement in
        // two.
        if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
    }
    QStringList statements;
    // Every semicolon ends a statement, inside a text literal or a trigger body too, so the
    // scripts must do without those.
    for (const QString& s : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
        const QString t = s.trimmed();
        if (!t.isEmpty()) statements << t;
    }
    return statements;
}

// The migration name is bound only where its placeholder stands in the text. It is the one
// placeholder a script can use, as nothing else is bound.
DbStatus execStatement(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) return DbStatus::failure(errorText(q.lastError()));
    if (sql.contains(QLatin1String(":migrationConnectionName")))
        q.bindValue(QStringLiteral(":migrationConnectionName"), DatabaseProvider::kMigrationConnectionName);
    if (!q.exec()) return DbStatus::failure(errorText(q.lastError()));
    return {};
}

DbStatus execPlain(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) return DbStatus::failure(errorText(q.lastError()));
    return {};
}

// Stops at the first failing statement and leaves the earlier ones in place; undoing them is left
// to the transaction that initDatabase() holds around the upgrade.
DbStatus runScript(QSqlDatabase& db, const QString& resource) {
    const QStringList statements = loadScript(resource);
    if (statements.isEmpty()) return DbStatus::failure(QStringLiteral("missing schema script ") + resource);
    for (const QString& s : statements) {
        const DbStatus st = execStatement(db, s);
        if (!st) return st;
    }
    return {};
}

// SQLite reports 0 for a file whose version was never set, which initDatabase() takes as a
// database without tables.
DbResult<int> readVersion(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return DbResult<int>::failure(errorText(q.lastError()));
    return q.value(0).toInt();
}

// The inner block lets the local handle go before removeDatabase(), which requires that no handle
// to the connection is left. `false` keeps the lookup from opening a closed connection.
void dropConnection() {
    {
        QSqlDatabase db = QSqlDatabase::database(DatabaseProvider::kConnectionName, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(DatabaseProvider::kConnectionName);
}

QString quoted(const QString& identifier) {
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

DbResult<QSqlDatabase> openConnection() {
    if (QSqlDatabase::contains(DatabaseProvider::kConnectionName)) {
        QSqlDatabase db = QSqlDatabase::database(DatabaseProvider::kConnectionName, false);
        if (db.isOpen()) return db;
    }
    return DatabaseProvider::database();
}

// Binds by position: the first argument goes to the first "?". Rows can be stepped through once,
// forward, which spares Qt from caching them.
DbResult<QSqlQuery> run(const QString& sql, const QVariantList& args) {
    const DbResult<QSqlDatabase> db = openConnection();
    if (!db) return db.status();
    QSqlQuery q(db.value());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return DbResult<QSqlQuery>::failure(errorText(q.lastError()));
    for (const QVariant& a : args)
        q.addBindValue(a);
    if (!q.exec()) return DbResult<QSqlQuery>::failure(errorText(q.lastError()));
    return q;
}
} // namespace

// The first folder that is not empty wins: the override, the environment variable, then the user's
// documents folder.
QString DatabaseProvider::getDatabasePath() {
    QString folder = providerState().folderOverride;
    if (folder.isEmpty()) folder = qEnvironmentVariable("NUVORA_DB_DIR");
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    appLogDebug(QStringLiteral(">> Database storage path: ") + folder);
    return folder;
}

QString DatabaseProvider::databaseFilePath() {
    return QDir(getDatabasePath()).filePath(kFileName);
}

void DatabaseProvider::setDatabaseFolder(const QString& folder) {
    close();
    providerState().folderOverride = folder;
}

void DatabaseProvider::close() {
    if (QSqlDatabase::contains(kConnectionName)) dropConnection();
}

// SQLite changes this number when another connection commits, not for this connection's own
// writes. Values compare only within one connection, so a reopened database may report a different
// one without any change. The call opens the database if it is closed.
std::optional<qint64> DatabaseProvider::dataVersion() {
    const DbResult<QSqlQuery> q = run(QStringLiteral("PRAGMA data_version"), {});
    if (!q)
        return std::nullopt;
    QSqlQuery query = q.value();
    if (!query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

bool DatabaseProvider::isOpen() {
    return QSqlDatabase::contains(kConnectionName) && QSqlDatabase::database(kConnectionName, false).isOpen();
}

DatabaseEvents& DatabaseEvents::instance() {
    static DatabaseEvents events;
    return events;
}

void DatabaseProvider::setReadOnlyForTesting(bool readOnly) {
    close();
    providerState().readOnly = readOnly;
}

QStringList DatabaseProvider::initialScript() {
    QStringList out;
    for (const char* name : {"job", "history", "mounts", "job_group_info", "transferred_item"})
        out << loadScript(QStringLiteral(":/db/sql/create/%1.sql").arg(QLatin1String(name)));
    return out;
}

void DatabaseProvider::checkInBackground() {
    const QString path = QDir(getDatabasePath()).filePath(kFileName);
    const QFileInfo file(path);
    ProviderState& ps = providerState();
    // Skipped when the database is already open, a check is still waiting to be used, or the file
    // is missing or empty; opening a missing one would create it.
    if (isOpen() || ps.check || !file.isFile() || file.size() <= 0) return;
    ps.checkedPath = path;
    ps.checkedSize = file.size();
    ps.checkedModified = file.lastModified();
    const bool readOnly = ps.readOnly;
    ps.check = QtConcurrent::run([path, readOnly]() -> CheckFindings {
        // A connection of this thread's own, as every connection is.
        const QString name = QStringLiteral("nuvora-check-%1").arg(quintptr(QThread::currentThreadId()));
        CheckFindings problems;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open())
                problems = quickCheck(db);
            else
                problems << errorText(db.lastError());
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return problems;
    });
}

bool DatabaseProvider::backgroundCheckFinished() {
    const ProviderState& ps = providerState();
    return ps.check && ps.check->isFinished();
}

DbResult<QSqlDatabase> DatabaseProvider::database() {
    if (isOpen()) return QSqlDatabase::database(kConnectionName, false);
    return initDatabase();
}

// Once the connection exists, each early exit clears `db` before calling fail(), since fail()
// removes the connection and Qt wants no handle left. A failed open leaves no connection behind,
// so the next statement tries again from the start.
DbResult<QSqlDatabase> DatabaseProvider::initDatabase() {
    close();
    const QString folder = getDatabasePath();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(kFileName);
    appLogDebug(QStringLiteral("Database file path: ") + path);

    bool newer = false;
    bool damaged = false;
    auto fail = [&](const QString& error) {
        dropConnection();
        appLogError(QStringLiteral("Database open - Error: ") + error);
        if (!newer) {
            const QFileInfo file(path);
            const QFileInfo dir(folder);
            OpenFailure why = OpenFailure::other;
            // The order matters: the damage flag and the file type are known facts and come first,
            // the tests on SQLite's wording follow, and a text that fits none of them leaves
            // `other`.
            if (damaged)
                why = OpenFailure::damaged;
            else if (file.isDir())
                why = OpenFailure::isFolder;
            else if (error.contains(QLatin1String("not a database"), Qt::CaseInsensitive))
                why = OpenFailure::notADatabase;
            else if (!dir.isDir() || !dir.isWritable() || error.contains(QLatin1String("unable to open"), Qt::CaseInsensitive) ||
                     error.contains(QLatin1String("readonly"), Qt::CaseInsensitive))
                why = OpenFailure::folderNotWritable;
            emit DatabaseEvents::instance().openFailed(QDir::toNativeSeparators(path), why, error);
        }
        return DbResult<QSqlDatabase>::failure(error);
    };
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(path)));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    db.setDatabaseName(path);
    if (providerState().readOnly) db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString e = errorText(db.lastError());
        db = QSqlDatabase();
        return fail(e);
    }

    DbStatus st = onConfigure(db);
    if (!st) {
        db = QSqlDatabase();
        return fail(st.error());
    }

    // SQLite can open a file without reading it, so one that is no database may show itself only
    // here, at the first value read from the header.
    const DbResult<int> version = readVersion(db);
    if (!version) {
        db = QSqlDatabase();
        return fail(version.error());
    }
    const int v = version.value();

    if (v > kSchemaVersion) {
        // Written by a newer version of the program: keep it as it is, so that
        // nothing the user stored with that version is lost.
        db = QSqlDatabase();
        newer = true;
        const QString error =
            QStringLiteral(
                "The database %1 was written by a newer version of Nuvora (schema version %2; this "
                "version knows %3). It is left unchanged; jobs, history and mounts are not available "
                "until Nuvora is updated.")
                .arg(QDir::toNativeSeparators(path))
                .arg(v)
                .arg(kSchemaVersion);
        DbResult<QSqlDatabase> r = fail(error);
        ProviderState& ps = providerState();
        // The database stays closed, so each later statement comes back here; the flag keeps the
        // signal to once per process.
        if (!ps.newerSchemaNotified) {
            ps.newerSchemaNotified = true;
            emit DatabaseEvents::instance().newerSchemaFound(QDir::toNativeSeparators(path), v, kSchemaVersion);
        }
        return r;
    }

    // A sound header says nothing of the pages behind it. A damaged file is
    // reported and left exactly as it is: nothing writes to it before this
    // check (the journal mode below rewrites the header).
    // (Made while the window was built, when the start asked for it.)
    const std::optional<CheckFindings> checkedBefore = takeBackgroundCheck(path);
    // A database just created has no bytes yet, as SQLite writes nothing before the first change;
    // there are no pages to check.
    if (QFileInfo(path).size() > 0) {
        const CheckFindings problems = checkedBefore ? *checkedBefore : quickCheck(db);
        // Only the lone row "ok" passes; a check that could not run counts as a problem as well.
        if (problems != CheckFindings{QStringLiteral("ok")}) {
            db = QSqlDatabase();
            damaged = true;
            return fail(QStringLiteral("the database file is damaged: ") + problems.join(QStringLiteral("; ")));
        }
    }

    // WAL is a gain rather than a need: if the switch fails, opening goes on with a warning.
    if (!providerState().readOnly) {
        QSqlQuery wal(db);
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
            appLogWarning(QStringLiteral("Database - WAL journal not available: ") +
                          errorText(wal.lastError()));
    }

    if (v != kSchemaVersion) {
        // An upgrade rebuilds tables that other tables refer to: foreign keys
        // stay off until it is committed (they cannot change inside a transaction).
        if (v > 0) execPlain(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        // Takes the lock at once, so two processes starting together cannot both create the
        // tables; the second waits, then finds the version already set.
        st = execPlain(db, QStringLiteral("BEGIN EXCLUSIVE"));
        // Another process of the program may have created or upgraded the file
        // while this one waited for the lock.
        bool done = false;
        if (st) {
            const DbResult<int> again = readVersion(db);
            if (!again)
                st = again.status();
            else
                done = again.value() == kSchemaVersion;
        }
        if (st && done) {
            st = execPlain(db, QStringLiteral("COMMIT"));
        } else if (st) {
            st = v == 0 ? onCreate(db, kSchemaVersion) : onUpgrade(db, v, kSchemaVersion);
            if (st) st = execPlain(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
            if (st && v > 0) {
                QSqlQuery check(db);
                if (!check.exec(QStringLiteral("PRAGMA foreign_key_check")))
                    st = DbStatus::failure(errorText(check.lastError()));
                else if (check.next())
                    st = DbStatus::failure(QStringLiteral("upgrade left rows without their parent in ") +
                                           check.value(0).toString());
            }
            if (st) st = execPlain(db, QStringLiteral("COMMIT"));
            // Also reached when the COMMIT failed. Its own result is ignored, so `st` keeps the
            // first error.
            if (!st) execPlain(db, QStringLiteral("ROLLBACK"));
        }
        if (v > 0) {
            const DbStatus on = onConfigure(db);
            if (st && !on) st = on;
        }
        if (!st) {
            db = QSqlDatabase();
            return fail(st.error());
        }
    }
    return db;
}

DbStatus DatabaseProvider::onConfigure(QSqlDatabase& db) {
    DbStatus st = execPlain(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!st) return st;
    QSqlQuery q(db);
    // SQLite ignores the switch without an error inside a transaction or in a build without
    // foreign keys, so the setting is read back.
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys")) || !q.next() || q.value(0).toInt() != 1)
        return DbStatus::failure(QStringLiteral("foreign keys could not be enabled"));
    qDebug().noquote() << "database onConfigure: Foreign keys enabled.";
    return {};
}

DbStatus DatabaseProvider::onCreate(QSqlDatabase& db, int version) {
    qDebug().noquote() << "database onCreate: Creating tables for version" << version;
    const QStringList script = initialScript();
    // The five script files together must give six statements; adding or removing one needs this
    // number changed too, or no new database can be created.
    if (script.size() != 6) return DbStatus::failure(QStringLiteral("missing schema scripts"));
    static const QRegularExpression tableName(QStringLiteral("CREATE TABLE\\s+(\\w+)"));
    for (const QString& statement : script) {
        const QRegularExpressionMatch m = tableName.match(statement);
        if (m.hasMatch()) qDebug().noquote() << "Creating table:" << m.captured(1);
        const DbStatus st = execStatement(db, statement);
        if (!st) return st;
    }
    qDebug().noquote() << "database onCreate: Tables created successfully.";
    return {};
}

// From version 2 to 4 this runs to_3.sql and then to_4.sql. It does not set user_version itself;
// initDatabase() does so once all steps have passed.
DbStatus DatabaseProvider::onUpgrade(QSqlDatabase& db, int oldVersion, int newVersion) {
    qDebug().noquote() << "database onUpgrade:" << oldVersion << "->" << newVersion;
    // Each step brings the schema from one version to the next; a file several
    // versions old passes through every step, in one transaction.
    for (int to = oldVersion + 1; to <= newVersion; ++to) {
        const DbStatus st = runScript(db, QStringLiteral(":/db/sql/upgrade/to_%1.sql").arg(to));
        if (!st)
            return DbStatus::failure(QStringLiteral("upgrade to version %1: %2").arg(to).arg(st.error()));
    }
    return {};
}

// ---- statements ----

namespace {
// Every row `q` gives; a failure while stepping through them fails the whole.
DbResult<QList<QSqlRecord>> recordsOf(QSqlQuery& q) {
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    // next() returns false both at the end and on an error, and only lastError() tells them apart;
    // rows read before an error are dropped.
    if (q.lastError().isValid())
        return DbResult<QList<QSqlRecord>>::failure(errorText(q.lastError()));
    return rows;
}
} // namespace

// `where` and `orderBy` enter the SQL as written, so values belong in `args`, one per "?". A limit
// of 0 gives no rows, a negative one means no limit.
DbResult<QList<QSqlRecord>> dbQuery(const QString& table, const DbSelect& select) {
    QString sql = QStringLiteral("SELECT * FROM ") + quoted(table);
    if (!select.where.isEmpty()) sql += QStringLiteral(" WHERE ") + select.where;
    if (!select.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + select.orderBy;
    if (select.limit >= 0) sql += QStringLiteral(" LIMIT %1").arg(select.limit);
    DbResult<QSqlQuery> q = run(sql, select.args);
    if (!q) return q.status();
    return recordsOf(q.value());
}

DbResult<QList<QSqlRecord>> dbQuerySql(const QString& sql, const QVariantList& args) {
    DbResult<QSqlQuery> q = run(sql, args);
    if (!q) return q.status();
    return recordsOf(q.value());
}

// With orReplace, SQLite deletes the row that conflicts and inserts a new one, so columns missing
// from the record fall back to their defaults instead of keeping their old values. Returns the id
// of the inserted row.
DbResult<qint64> dbInsert(const QString& table, const DbRecord& record, bool orReplace) {
    const DbValues values = record.toMap();
    QString sql = (orReplace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ")) +
                  quoted(table);
    QVariantList args;
    if (values.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList cols, marks;
        for (const auto& [name, value] : values) {
            cols << quoted(name);
            marks << QStringLiteral("?");
            args << value;
        }
        sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    DbResult<QSqlQuery> q = run(sql, args);
    if (!q) return q.status();
    return q.value().lastInsertId().toLongLong();
}

DbResult<int> dbUpdateValues(const QString& table, const QList<QPair<QString, QVariant>>& values,
                             const QString& where, const QVariantList& whereArgs) {
    if (values.isEmpty()) return 0; // nothing to write
    QStringList sets;
    QVariantList args;
    for (const auto& [name, value] : values) {
        sets << quoted(name) + QStringLiteral(" = ?");
        args << value;
    }
    QString sql =
        QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
    // An empty condition leaves the clause out and so touches every row of the table.
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    // The marks of SET come before those of WHERE: with two columns and one condition value, the
    // columns bind as 1 and 2, the condition as 3.
    args += whereArgs;
    DbResult<QSqlQuery> q = run(sql, args);
    if (!q) return q.status();
    return q.value().numRowsAffected();
}

DbResult<int> dbUpdate(const QString& table, const DbRecord& record, const QString& where,
                       const QVariantList& args) {
    return dbUpdateValues(table, record.toMap(), where, args);
}

// Without a condition the table is emptied.
DbResult<int> dbDelete(const QString& table, const QString& where, const QVariantList& args) {
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    DbResult<QSqlQuery> q = run(sql, args);
    if (!q) return q.status();
    return q.value().numRowsAffected();
}

// Begins on the shared connection, opening it if need be, so later dbInsert() or dbUpdate() calls
// take part by themselves. SQLite has no nested BEGIN: a second object made while one is active
// fails, and commit() then returns that error.
DbTransaction::DbTransaction() {
    const DbResult<QSqlDatabase> db = openConnection();
    if (!db) {
        m_status = db.status();
        return;
    }
    QSqlDatabase handle = db.value();
    if (!handle.transaction()) {
        m_status = DbStatus::failure(errorText(handle.lastError()));
        return;
    }
    m_active = true;
}

// Undoes the work when commit() was not reached, as on an early return. The connection may have
// been closed in between, hence the lookup by name.
DbTransaction::~DbTransaction() {
    if (m_active && QSqlDatabase::contains(DatabaseProvider::kConnectionName))
        QSqlDatabase::database(DatabaseProvider::kConnectionName, false).rollback();
}

DbStatus DbTransaction::commit() {
    if (!m_status) return m_status;
    if (!m_active) return DbStatus::failure(QStringLiteral("no transaction"));
    QSqlDatabase db = QSqlDatabase::database(DatabaseProvider::kConnectionName, false);
    // Cleared before the attempt, so the destructor does not roll back a second time; a failed
    // commit is rolled back right here. A repeated commit() returns the kept error, or "no
    // transaction" after a success.
    m_active = false;
    if (!db.commit()) {
        m_status = DbStatus::failure(errorText(db.lastError()));
        db.rollback();
    }
    return m_status;
}
