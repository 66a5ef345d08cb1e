/*
 * Checks how the database file is created, upgraded, refused and reported, and that the record
 * classes (Job, History, Mount, DbJobGroupInfo, DbTransferredItem) pass its failures on. Tests
 * that need an older, newer or broken file write it first with plain SQLite or file calls, and
 * only then let DatabaseProvider::database() open it. Results are read back through the record
 * classes or through raw SQL on the provider's own connection. The provider is static state shared
 * by all tests, so each one starts in a fresh folder and ends with the provider closed.
 */
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "model/global.h"
#include "util/log.h"

#include <QScopeGuard>
#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>

namespace {
// The schema as older versions of the program wrote it.
const char* kJobV1 = "CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, "
                     "lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, "
                     "dstRemote TEXT, dstPath TEXT, configJson TEXT)";
// Four columns more than kJobV1: 11 become 15, which is also the count the upgrade test expects at
// the end. The fixtures for versions 6, 7, 8 and 12 use this table too.
const char* kJobV4 = "CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, "
                     "lastUpdated TEXT, lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, "
                     "dstRemote TEXT, dstPath TEXT, configJson TEXT, anotherAddTargetList TEXT, "
                     "isChildJob TEXT, parentId TEXT, connectionName TEXT)";
// Has no executionType, so rows written here show what value the upgrade gives to a run older than
// that column.
const char* kHistoryV1 =
    "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, "
    "startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER)";
// Here executionType has DEFAULT 0, unlike in a newly created file, where the column has no
// default.
const char* kHistoryV6 =
    "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, "
    "startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, "
    "executionType INTEGER DEFAULT 0, failureDetails TEXT)";
// Already has the 20 columns expected after an upgrade. The failed-upgrade test puts this table
// into a version 6 file to make the next step collide with it.
const char* kMountsV7 =
    "CREATE TABLE mounts (id INTEGER PRIMARY KEY AUTOINCREMENT, rcloneInfo TEXT, remoteName TEXT, "
    "remotePath TEXT, mountPoint TEXT, mountCmdType TEXT, volumeName TEXT, networkMode INTEGER DEFAULT 0, "
    "allowOther INTEGER DEFAULT 0, allowNonEmpty INTEGER DEFAULT 0, vfsCacheMode TEXT, vfsCacheMaxSize TEXT, "
    "vfsCacheMaxAge TEXT, vfsDirCacheTime TEXT, readOnly INTEGER DEFAULT 0, vfsFilePerms TEXT, "
    "vfsDirPerms TEXT, status TEXT, lastError TEXT, autoMount INTEGER DEFAULT 0)";
// jobGroupIdString is UNIQUE on its own here, so two runs could not both store "job/1". SQLite
// cannot drop such a constraint with ALTER TABLE, so an upgrade has to build the table anew and
// copy its rows.
const char* kGroupV8 =
    "CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, "
    "jobGroupIdString TEXT UNIQUE NOT NULL, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, "
    "jobGroupType TEXT, startTime TEXT NOT NULL, totalBytes INTEGER DEFAULT 0, transfers INTEGER DEFAULT 0, "
    "totalTransfers INTEGER DEFAULT 0, transferTime REAL DEFAULT 0.0, errors INTEGER DEFAULT 0, "
    "visible INTEGER DEFAULT 1)";
// The foreign key names its parent table by text, so it has to hold again once JobGroupInfo has
// been rebuilt. The fixtures for versions 12 and 14 use this table unchanged.
const char* kItemV8 =
    "CREATE TABLE TransferredItem (id INTEGER PRIMARY KEY AUTOINCREMENT, jobGroupInfoId INTEGER NOT NULL, "
    "error TEXT, name TEXT, size INTEGER, bytes INTEGER, checked INTEGER, started_at TEXT, completed_at "
    "TEXT, "
    "original_group_field TEXT, FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo(id) ON DELETE CASCADE)";

void makeFixture(const QString& path, int version, const QStringList& statements) {
    {
        // A connection name of its own keeps this handle apart from the provider's. The inner
        // block ends the lives of db and q before removeDatabase, since Qt warns about a
        // connection that is removed while something still uses it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // SQLite sets this per connection and does not store it in the file, so the provider has
        // to turn it on again for itself.
        QVERIFY2(q.exec(QStringLiteral("PRAGMA foreign_keys = ON")), qPrintable(q.lastError().text()));
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + QStringLiteral(": ") + q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Runs a statement on the provider's connection, which opens (and if needed upgrades) the file
// when it is not open yet. A failed statement is only logged as a warning; a caller that must know
// asks isActive() on the returned query.
QSqlQuery sql(const QString& statement) {
    QSqlQuery q(DatabaseProvider::database().value());
    if (!q.exec(statement)) qWarning() << statement << q.lastError().text();
    return q;
}

// First column of the first row. Without a row the QVariant is invalid, which toInt() turns into 0
// and toString() into an empty string.
QVariant scalar(const QString& statement) {
    QSqlQuery q = sql(statement);
    return q.next() ? q.value(0) : QVariant();
}

// Hashes the whole file, so that a change of a single byte shows. A file that cannot be opened
// gives an empty array, so callers check that the first hash is not empty before they compare with
// it.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList columnsOf(const QString& table) {
    QStringList out;
    QSqlQuery q = sql(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next())
        out << q.value(1).toString();
    return out;
}

// Field 4 of a table_info row is the default, and it is null when the column has none. A missing
// column gives a text instead, so a check for isNull() cannot pass just because the column is not
// there.
QVariant defaultOf(const QString& table, const QString& column) {
    QSqlQuery q = sql(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.next()) {
        if (q.value(1).toString() == column) return q.value(4);
    }
    return QStringLiteral("<no column>");
}
} // namespace

// Each test function runs between init and cleanup, with m_dir as its private folder. The
// functions ending in _data supply the rows for the test of the same name, which runs once for
// each row.
class TestDatabaseProvider : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the provider puts its file after init. The name is written out here, so it must change
    // together with the provider's file name.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("nuvora.db")); }

private slots:
    // Resets the read-only switch as well, because a test that fails half way returns before its
    // own reset and would leave the next tests unable to write.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        DatabaseProvider::setReadOnlyForTesting(false);
        DatabaseProvider::setDatabaseFolder(m_dir->path());
    }
    // The order matters: the provider lets go of the file before the folder is deleted, since an
    // open file cannot be removed on Windows. Qt calls this after a failed test too.
    void cleanup() {
        DatabaseProvider::close();
        m_dir.reset();
    }

    // Without a folder set in code, NUVORA_DB_DIR decides, and without that variable a built-in
    // folder does. Only the end of the built-in path is checked, as the rest depends on the
    // machine.
    void defaultFolderIsDocuments() {
        DatabaseProvider::setDatabaseFolder(QString());
        // The variable may be set in the environment the tests are started from, which would hide
        // the built-in folder.
        qunsetenv("NUVORA_DB_DIR");
        QVERIFY(DatabaseProvider::databaseFilePath().endsWith(QStringLiteral("/nuvora.db")));
        qputenv("NUVORA_DB_DIR", m_dir->path().toUtf8());
        QCOMPARE(DatabaseProvider::databaseFilePath(), dbPath());
        qunsetenv("NUVORA_DB_DIR");
    }

    void missingFileIsCreatedAtCurrentVersion() {
        QVERIFY(!QFile::exists(dbPath()));
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(QFile::exists(dbPath()));
        // scalar() uses the connection that was just opened. The version must already be the
        // current one, otherwise the next open would run upgrade steps on tables that are
        // complete.
        QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseProvider::kSchemaVersion);
        QCOMPARE(scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        // Unlike foreign_keys, WAL mode is stored in the file itself, so opening a file in this
        // mode changes its header. The tests for refused files rely on that not happening.
        QCOMPARE(scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QStringList tables;
        // SQLite makes sqlite_sequence by itself for AUTOINCREMENT columns, so it is left out.
        // Sorting by rowid lists the tables in the order they were created.
        QSqlQuery q = sql(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                                         "'sqlite_sequence' ORDER BY rowid"));
        while (q.next())
            tables << q.value(0).toString();
        // The outer parentheses keep the commas of the list from being read as further arguments
        // of the macro.
        QCOMPARE(tables, (QStringList{"job", "history", "mounts", "JobGroupInfo", "TransferredItem"}));
        for (const QString& t : tables)
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toInt(), 0);
        // A fresh history table has no default for executionType.
        QVERIFY(defaultOf(QStringLiteral("history"), QStringLiteral("executionType")).isNull());
        // The connection is kept: the same one is handed out again.
        QVERIFY(DatabaseProvider::isOpen());
        // Compares names because two QSqlDatabase objects cannot be compared directly; a second
        // connection would need another name.
        QCOMPARE(DatabaseProvider::database().value().connectionName(), DatabaseProvider::kConnectionName);
    }

    // Each row is a version number with the statements that build a file of that version. The
    // tables start out empty, so the first job gets id 1, which is the jobId the history row
    // refers to and the id the test reads back.
    void upgradesFromOlderVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("statements");
        const QString insertV1Job = QStringLiteral(
            "INSERT INTO job (title, type, srcRemote, srcPath, dstRemote, dstPath, configJson) "
            "VALUES ('old', 1, 'a', '/x', 'b', '/y', '{}')");
        const QString insertHistory = QStringLiteral(
            "INSERT INTO history (jobId, startTime, status) VALUES (1, '2020-01-01T00:00:00.000', "
            "'completed')");
        QTest::newRow("1") << 1 << QStringList{kJobV1, kHistoryV1, insertV1Job, insertHistory};
        // The job under 'Internal Rclone' must end up under 'Embedded Rclone', while 'My NAS' has
        // to stay as it is. Together they show that the upgrade renames one particular value and
        // does not overwrite the whole column.
        QTest::newRow("4") << 4
                           << QStringList{
                                  kJobV4, kHistoryV1,
                                  "INSERT INTO job (title, anotherAddTargetList, isChildJob, connectionName) "
                                  "VALUES ('old', '[]', 'false', 'Internal Rclone')",
                                  "INSERT INTO job (title, anotherAddTargetList, isChildJob, connectionName) "
                                  "VALUES ('other', '[]', 'false', 'My NAS')",
                                  insertHistory};
        // The first row that has a mounts table, so it shows that mounts already stored come
        // through the later steps.
        QTest::newRow("7") << 7
                           << QStringList{
                                  kJobV4,
                                  kHistoryV6,
                                  kMountsV7,
                                  "INSERT INTO job (title, anotherAddTargetList, isChildJob, connectionName) "
                                  "VALUES ('old', '[]', 'false', 'Embedded Rclone')",
                                  insertHistory,
                                  "INSERT INTO mounts (remoteName, mountPoint, status) "
                                  "VALUES ('gd', '/mnt/gd', 'configured')"};
        // The only row with a stored job group and a file in it, needed to see both survive the
        // rebuild of JobGroupInfo.
        QTest::newRow("8") << 8
                           << QStringList{
                                  kJobV4,
                                  kHistoryV6,
                                  kMountsV7,
                                  kGroupV8,
                                  kItemV8,
                                  "INSERT INTO job (title, anotherAddTargetList, isChildJob, connectionName) "
                                  "VALUES ('old', '[]', 'false', 'Embedded Rclone')",
                                  insertHistory,
                                  "INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime) "
                                  "VALUES ('0ld5e551', 'job/1', '2024-01-01T00:00:00.000')",
                                  "INSERT INTO TransferredItem (jobGroupInfoId, name, started_at) "
                                  "VALUES (1, 'a.txt', '2024-01-01T00:00:01.000')"};
    }

    // Builds the old file, lets the provider upgrade it in one open, then checks the structure
    // first and the records after it. Every starting version has to arrive at the same tables, so
    // the counts below do not depend on the row.
    void upgradesFromOlderVersions() {
        QFETCH(int, version);
        QFETCH(QStringList, statements);
        makeFixture(dbPath(), version, statements);

        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseProvider::kSchemaVersion);
        QCOMPARE(scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        // From version 1 this is 11 columns plus the 4 seen in kJobV4; from version 4 on nothing
        // is added.
        QCOMPARE(columnsOf(QStringLiteral("job")).size(), 15);
        // The 7 columns of kHistoryV1 plus executionType, failureDetails, rcloneGroup and
        // rcloneServer. A file that starts with kHistoryV6 has 9 and gains the last two.
        QCOMPARE(columnsOf(QStringLiteral("history")).size(), 11);
        QVERIFY(columnsOf(QStringLiteral("history")).contains(QStringLiteral("rcloneGroup")));
        QVERIFY(columnsOf(QStringLiteral("history")).contains(QStringLiteral("rcloneServer")));
        QCOMPARE(columnsOf(QStringLiteral("mounts")).size(), 20);
        // The 15 columns of kGroupV8 plus runKey, bytes, outcome, failure and rcloneGroup. In
        // files older than version 8 the upgrade creates the table, and it must come out with the
        // same 20.
        QCOMPARE(columnsOf(QStringLiteral("JobGroupInfo")).size(), 20);
        QVERIFY(columnsOf(QStringLiteral("JobGroupInfo")).contains(QStringLiteral("runKey")));
        QVERIFY(columnsOf(QStringLiteral("JobGroupInfo")).contains(QStringLiteral("rcloneGroup")));
        QCOMPARE(columnsOf(QStringLiteral("TransferredItem")).size(), 10);

        // Old jobs: child list empty, not a child, and under a connection.
        const DbResult<Job> old = Job::get(1);
        QVERIFY(old.ok());
        QCOMPARE(old.value().title(), std::optional<QString>(QStringLiteral("old")));
        QCOMPARE(old.value().anotherAddTargetList(), std::optional<QString>(QStringLiteral("[]")));
        QCOMPARE(old.value().isChildJob(), std::optional<QString>(QStringLiteral("false")));
        // The field counts as set and yet holds no value: the column was read and is NULL, which
        // differs from a field that was never filled in.
        QVERIFY(old.value().isSet(Job::ParentId) && !old.value().parentId());
        // Holds for all rows by different ways: version 1 has no such column, version 4 has the
        // former name, and 7 and 8 already have this one.
        QCOMPARE(old.value().connectionName(), std::optional<QString>(QStringLiteral("Embedded Rclone")));
        if (version == 4) {
            const DbResult<Job> other = Job::get(2);
            QCOMPARE(other.value().connectionName(), std::optional<QString>(QStringLiteral("My NAS")));
        }

        // Old history rows keep their data; a run written without executionType reads 0
        // when the table was reached by upgrade.
        QCOMPARE(History::getHistoryOfJob(1).value().size(), 1);
        // A run stored before runs kept their group has none.
        QCOMPARE(History::getHistoryOfJob(1).value().first().rcloneGroup(), std::optional<QString>());
        // Nor the rclone it was given to.
        QCOMPARE(History::getHistoryOfJob(1).value().first().rcloneServer(), std::optional<QString>());
        // These files had no executionType when the row was written, so the 0 can only come from
        // the upgrade.
        if (version < 6)
            QCOMPARE(History::getHistoryOfJob(1).value().first().executionType(), std::optional<qint64>(0));
        // Only jobId is set, so the 0 read back below is the default of the upgraded column. A
        // newly created table has no such default, as missingFileIsCreatedAtCurrentVersion checks.
        History h;
        h.setJobId(1);
        const qint64 hid = History::insert(h);
        QVERIFY(hid > 0);
        QCOMPARE(History::getHistory(hid).value()->executionType(), std::optional<qint64>(0));

        if (version == 7) QCOMPARE(Mount::getAll().value().size(), 1);
        // Before version 8 there was no group table in the fixture, so the upgrade must have made
        // one, without rows.
        if (version < 8) QCOMPARE(DbJobGroupInfo::getAll().value().size(), 0);
        if (version == 8) {
            // The rebuilt job-group table keeps its rows and their files.
            const QList<DbJobGroupInfo> groups = DbJobGroupInfo::getAll().value();
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first().sessionId(), std::optional<QString>(QStringLiteral("0ld5e551")));
            QCOMPARE(groups.first().visible(), std::optional<bool>(true));
            // With foreign keys on, dropping the old JobGroupInfo during a rebuild would delete
            // its rows and, through the cascade, this file as well.
            QCOMPARE(groups.first().getTransferredItems().value().size(), 1);
            // Cascade still reaches the files after the rebuild.
            QVERIFY(sql(QStringLiteral("DELETE FROM JobGroupInfo WHERE id = 1")).isActive());
            // Reaches 0 only if foreign keys are on and the key in TransferredItem still points to
            // the table now called JobGroupInfo.
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TransferredItem")).toInt(), 0);
        }
    }

    // The files of a group are found through an index on their group, in a
    // new file and in a file of the last version upgraded, whose rows stay.
    void filesAreFoundByTheirGroupsIndex_data() {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("new file") << false;
        QTest::newRow("upgraded from 14") << true;
    }
    // A row that is not upgraded makes no file at all, so the provider creates a new one. Both
    // ways must end with the same index.
    void filesAreFoundByTheirGroupsIndex() {
        QFETCH(bool, upgraded);
        if (upgraded) {
            // Only the two tables that matter here are made. A later upgrade step that changes
            // job, history or mounts would need those tables added to this fixture.
            makeFixture(
                dbPath(), 14,
                {"CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, "
                 "runKey TEXT NOT NULL DEFAULT '', jobGroupIdString TEXT NOT NULL, srcRemote TEXT, srcPath "
                 "TEXT, "
                 "dstRemote TEXT, dstPath TEXT, jobGroupType TEXT, startTime TEXT NOT NULL, totalBytes "
                 "INTEGER "
                 "DEFAULT 0, transfers INTEGER DEFAULT 0, totalTransfers INTEGER DEFAULT 0, transferTime "
                 "REAL "
                 "DEFAULT 0.0, errors INTEGER DEFAULT 0, visible INTEGER DEFAULT 1, bytes INTEGER DEFAULT 0, "
                 "outcome TEXT, failure TEXT, rcloneGroup TEXT, UNIQUE (sessionId, runKey, "
                 "jobGroupIdString))",
                 kItemV8,
                 "INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime) "
                 "VALUES ('0ld5e551', 'job/1', '2024-01-01T00:00:00.000')",
                 "INSERT INTO TransferredItem (jobGroupInfoId, name) VALUES (1, 'a.txt')",
                 "INSERT INTO TransferredItem (jobGroupInfoId, name) VALUES (1, 'b.txt')"});
        }
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseProvider::kSchemaVersion);
        QCOMPARE(scalar(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = "
                                       "'TransferredItem_jobGroupInfoId'"))
                     .toString(),
                 QStringLiteral("TransferredItem"));
        // The index existing is not enough; SQLite must also choose it. Field 3 of each plan row
        // is the readable text, such as "SEARCH TransferredItem USING INDEX
        // TransferredItem_jobGroupInfoId (jobGroupInfoId=?)".
        QStringList plan;
        QSqlQuery q =
            sql(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM TransferredItem WHERE jobGroupInfoId = 1"));
        while (q.next())
            plan << q.value(3).toString();
        // SELECT * needs columns the index does not hold. With a query on the indexed column alone
        // SQLite would write "USING COVERING INDEX", and this search would miss it.
        QVERIFY2(plan.join(QLatin1Char(' '))
                     .contains(QStringLiteral("USING INDEX TransferredItem_jobGroupInfoId")),
                 qPrintable(plan.join(QStringLiteral("; "))));
        if (upgraded) {
            const QList<DbJobGroupInfo> groups = DbJobGroupInfo::getAll().value();
            QCOMPARE(groups.size(), 1);
            QCOMPARE(groups.first().getTransferredItems().value().size(), 2);
            // Counted without reading them.
            const auto page = DbJobGroupInfo::getPageWithFileCounts(0, 10);
            QVERIFY2(page.ok(), qPrintable(page.error()));
            QCOMPARE(page.value().size(), 1);
            // a.txt and b.txt, the same two that getTransferredItems() returned above.
            QCOMPARE(page.value().first().files, 2);
        }
    }

    void failedUpgradeKeepsTheOldFile() {
        // A version-6 file that already has a table the next step creates: the
        // step fails, nothing of the upgrade is kept, the next use tries again.
        makeFixture(dbPath(), 6, {kJobV4, kHistoryV6, kMountsV7, "INSERT INTO job (title) VALUES ('kept')"});
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY(!db.ok());
        // The error has to name the table in the way, so that the cause can be found from the
        // message.
        QVERIFY(db.error().contains(QStringLiteral("mounts")));
        QVERIFY(!DatabaseProvider::isOpen());
        {
            // The file is looked at over a separate connection, because asking the provider would
            // start the upgrade again. The block ends before removeDatabase for the same reason as
            // in makeFixture.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            raw.setDatabaseName(dbPath());
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
            // Had the version moved on while the tables did not, the next open would skip the step
            // that failed.
            QCOMPARE(q.value(0).toInt(), 6);
            QVERIFY(q.exec(QStringLiteral("SELECT title FROM job")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("kept"));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // A run the last version left running keeps its group and reads as given
    // to no known rclone; a new row keeps the rclone it names.
    void aRunOfTheLastVersionKeepsItsGroup() {
        // At version 12 history already has rcloneGroup but not rcloneServer, and JobGroupInfo has
        // no rcloneGroup yet. The run is stored as 'running', which is how getRunning() finds it.
        makeFixture(
            dbPath(), 12,
            {kJobV4,
             "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, "
             "startTime TEXT, elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, "
             "executionType INTEGER, failureDetails TEXT, rcloneGroup TEXT)",
             "CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, "
             "runKey TEXT NOT NULL DEFAULT '', jobGroupIdString TEXT NOT NULL, srcRemote TEXT, srcPath TEXT, "
             "dstRemote TEXT, dstPath TEXT, jobGroupType TEXT, startTime TEXT NOT NULL, totalBytes INTEGER "
             "DEFAULT 0, transfers INTEGER DEFAULT 0, totalTransfers INTEGER DEFAULT 0, transferTime REAL "
             "DEFAULT 0.0, errors INTEGER DEFAULT 0, visible INTEGER DEFAULT 1, bytes INTEGER DEFAULT 0, "
             "outcome TEXT, failure TEXT, UNIQUE (sessionId, runKey, jobGroupIdString))",
             kItemV8, "INSERT INTO job (title) VALUES ('kept')",
             "INSERT INTO history (jobId, startTime, status, rcloneGroup) VALUES "
             "(1, '2026-01-01T00:00:00.000', 'running', 'nuvora-run/abc')"});
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QCOMPARE(scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseProvider::kSchemaVersion);
        const QList<History> rows = History::getRunning().value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].rcloneGroup(), std::optional<QString>(QStringLiteral("nuvora-run/abc")));
        // No value, and not a guessed server: which rclone got this run was never stored.
        QCOMPARE(rows[0].rcloneServer(), std::optional<QString>());
        History h;
        h.setJobId(1);
        h.setRcloneServer(QStringLiteral("http://nas.local:5572"));
        const qint64 id = History::insert(h);
        QVERIFY(id > 0);
        QCOMPARE(History::getHistory(id).value()->rcloneServer(), std::optional<QString>(QStringLiteral("http://nas.local:5572")));
    }

    void newerSchemaIsRefusedAndKept() {
        // Counted from the current version, so the file stays one step ahead when the schema
        // grows.
        const int newer = DatabaseProvider::kSchemaVersion + 1;
        makeFixture(dbPath(), newer,
                    {"CREATE TABLE job (id INTEGER PRIMARY KEY, future TEXT)",
                     "INSERT INTO job (future) VALUES ('precious')"});
        // Taken before the provider first touches the file. The check for an empty hash matters
        // because two failed reads would compare as equal.
        const QByteArray before = fileHash(dbPath());
        QVERIFY(!before.isEmpty());

        QStringList notices;
        QList<int> versions;
        // The lambda writes to local variables of this test, while the sender is a single object
        // that lives on after it.
        const QMetaObject::Connection heard = QObject::connect(
            &DatabaseEvents::instance(), &DatabaseEvents::newerSchemaFound,
            [&](const QString& path, int found, int known) {
                versions << found << known;
                notices << path;
            });
        // A failed check returns from the test at once, so the disconnect is tied to the scope; a
        // later signal would otherwise write to variables that are gone.
        const auto unhear = qScopeGuard([heard] { QObject::disconnect(heard); });
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY(!db.ok());
        QVERIFY(db.error().contains(QStringLiteral("newer version")));
        QVERIFY(!DatabaseProvider::isOpen());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first(), QDir::toNativeSeparators(dbPath()));
        // Found version first, known version second, in the order of the signal's arguments.
        QCOMPARE(versions, (QList<int>{newer, DatabaseProvider::kSchemaVersion}));

        // Record operations fail instead of acting on an empty database.
        QVERIFY(!Job::getAll().ok());
        // Mount::insert reports failure as -1 instead of a DbResult, so callers have to test the
        // id.
        QCOMPARE(Mount::insert(Mount()), qint64(-1));
        QCOMPARE(notices.size(), 1); // the user is told once
        DatabaseProvider::close();
        QCOMPARE(fileHash(dbPath()), before);
        // In WAL mode new data goes to the -wal file first, so the hash of the main file could
        // stay the same although something was written. The side file must be missing or empty as
        // well.
        QVERIFY(!QFile::exists(dbPath() + QStringLiteral("-wal")) ||
                QFile(dbPath() + QStringLiteral("-wal")).size() == 0);
    }

    // A failed open must not be remembered: once the folder is usable, the next record operation
    // opens the file by itself.
    void failedOpenIsRetried() {
        QFile blocker(m_dir->filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A plain file stands where the folder should be, so opening fails whatever rights the
        // user running the tests has.
        DatabaseProvider::setDatabaseFolder(blocker.fileName());
        QVERIFY(!DatabaseProvider::database().ok());
        QVERIFY(!Job::getAll().ok());
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        QVERIFY(Job::getAll().ok());
    }

    void deletingAGroupDeletesItsFiles() {
        DbJobGroupInfo g;
        // deleteByJobGroupIdString works on groups of the running session only, so the group needs
        // this id for the delete below to find it.
        g.setSessionId(Global::sessionId());
        g.setJobGroupIdString(QStringLiteral("job/3"));
        g.setStartTime(QStringLiteral("2024-05-01T10:00:00.000"));
        const DbResult<qint64> gid = DbJobGroupInfo::insert(g);
        QVERIFY2(gid.ok(), qPrintable(gid.error()));
        QList<DbTransferredItem> items;
        for (const char* n : {"a", "b", "c"}) {
            DbTransferredItem it;
            it.setJobGroupInfoId(gid.value());
            it.setName(QString::fromLatin1(n));
            items << it;
        }
        // Stores the three files in one call. Each already carries the id of the group, which
        // therefore had to be inserted first.
        QVERIFY(DbTransferredItem::insertAll(items).ok());
        QCOMPARE(DbTransferredItem::getAllByJobGroupInfoDbId(gid.value()).value().size(), 3);
        QVERIFY(DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/3")).ok());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TransferredItem")).toInt(), 0);

        // An item without its group is refused.
        DbTransferredItem orphan;
        orphan.setJobGroupInfoId(999);
        // No group has the id 999. The refusal comes from the foreign key, which SQLite checks
        // only while foreign_keys is on.
        QVERIFY(!DbTransferredItem::insert(orphan).ok());
    }

    void sameGroupNameInTwoRunsIsKeptTwice() {
        // rclone numbers its jobs from 1 after every restart: "job/1" of an
        // earlier run and "job/1" of this run are different groups.
        for (const QString& session : {QStringLiteral("aaaa1111"), Global::sessionId()}) {
            DbJobGroupInfo g;
            g.setSessionId(session);
            g.setJobGroupIdString(QStringLiteral("job/1"));
            g.setStartTime(QStringLiteral("2024-05-01T10:00:00.000"));
            DbTransferredItem it;
            it.setName(session + QStringLiteral(".txt"));
            // The file is given no group id, since the group has none before it is stored;
            // saveWithItems has to link the two itself.
            const DbResult<qint64> id = DbJobGroupInfo::saveWithItems(g, {it});
            QVERIFY2(id.ok(), qPrintable(id.error()));
        }
        const QList<DbJobGroupInfo> all = DbJobGroupInfo::getAll().value();
        QCOMPARE(all.size(), 2);
        for (const DbJobGroupInfo& g : all) {
            const QList<DbTransferredItem> files = g.getTransferredItems().value();
            QCOMPARE(files.size(), 1);
            // The file name contains the session, so a file attached to the other run's "job/1"
            // would be noticed.
            QCOMPARE(files.first().name(), std::optional<QString>(*g.sessionId() + QStringLiteral(".txt")));
        }
        // This run only sees its own.
        const auto mine = DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/1")).value();
        QVERIFY(mine);
        QCOMPARE(mine->sessionId(), std::optional<QString>(Global::sessionId()));
        // Deleting this run's group leaves the earlier run's.
        QVERIFY(DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/1")).ok());
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 1);
        // The file that is left belongs to session aaaa1111, so the cascade took only the files of
        // the deleted group.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TransferredItem")).toInt(), 1);
    }

    void writesToAReadOnlyFileAreReported() {
        // The file has to exist and hold a row before writing is switched off, or there would be
        // nothing to change or delete.
        QVERIFY(DatabaseProvider::database().ok());
        Mount m;
        m.setRemoteName(QStringLiteral("gd"));
        const qint64 id = Mount::insert(m);
        QVERIFY(id > 0);
        DatabaseProvider::setReadOnlyForTesting(true);

        Mount changed = *Mount::getMount(id).value();
        changed.setMountPoint(QStringLiteral("/mnt/x"));
        // From here on every write must report its failure in the form its class uses: false for
        // Mount's changes, -1 for Mount and History inserts, and a DbResult that is not ok for Job
        // and DbJobGroupInfo.
        QVERIFY(!Mount::update(changed));
        QVERIFY(!Mount::updateStatus(id, Mount::kMounted));
        QVERIFY(!Mount::remove(id));
        QCOMPARE(Mount::insert(Mount()), qint64(-1));
        QCOMPARE(History::insert(History()), qint64(-1));
        Job j;
        j.setTitle(QStringLiteral("x"));
        QVERIFY(!Job::insert(j).ok());
        QVERIFY(!DbJobGroupInfo::deleteAll().ok());
        // Reads still work, and nothing changed.
        QCOMPARE(Mount::getAll().value().size(), 1);
        // The mount was inserted without a mount point and must still have none, so the refused
        // update left no trace.
        QVERIFY(!Mount::getMount(id).value()->mountPoint());
        DatabaseProvider::setReadOnlyForTesting(false);
    }

    void refusedStatementIsReportedAndLogged() {
        QVERIFY(DatabaseProvider::database().ok());
        const qint64 id = Mount::insert(Mount());
        // The trigger makes SQLite refuse the statement itself, though the file can be written. It
        // is stored in the test's own database and goes away with the folder.
        QVERIFY(sql(QStringLiteral("CREATE TRIGGER no_change BEFORE UPDATE ON mounts "
                                   "BEGIN SELECT RAISE(ABORT, 'mount rows are locked'); END"))
                    .isActive());
        QVERIFY(sql(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON mounts "
                                   "BEGIN SELECT RAISE(ABORT, 'mount rows are locked'); END"))
                    .isActive());
        QVERIFY(!Mount::updateStatus(id, Mount::kError, QStringLiteral("boom")));
        QVERIFY(!Mount::remove(id));
        // The mount was inserted without a status and reads as configured. It must still do so,
        // with neither the error status nor the removal having had an effect.
        QCOMPARE(Mount::getMount(id).value()->status(), std::optional<QString>(Mount::kConfigured));
        bool logged = false;
        // The log can hold entries from earlier steps too, so one matching entry is enough. It
        // must name the operation and repeat SQLite's own message.
        for (const LogEntry& e : Global::logger().entries())
            logged = logged || (e.level == LogLevel::Error &&
                                e.message.startsWith(QStringLiteral("Mount.delete - Error: ")) &&
                                e.message.contains(QStringLiteral("mount rows are locked")));
        QVERIFY(logged);
    }

    // A real database whose header is sound but whose pages behind it are
    // damaged: reported as damaged, no record operation acts on it as if it
    // were empty, and not one byte of the file changes. Checked at the open,
    // or before it on a thread of its own (as a start checks it while the
    // window is built), also when the file was damaged after that check.
    void aDamagedDatabaseIsReportedAndLeftAsItWas_data() {
        // The value selects when the check runs: never ahead of the open, after the damage, or
        // before it.
        QTest::addColumn<QString>("checked");
        QTest::newRow("at the open") << "open";
        QTest::newRow("while the window is built") << "background";
        QTest::newRow("sound while the window is built, damaged then") << "background before";
    }
    void aDamagedDatabaseIsReportedAndLeftAsItWas() {
        QFETCH(QString, checked);
        // 300 texts of 400 characters are at least 120,000 bytes, about 29 pages of 4096 bytes,
        // which leaves enough pages behind the first to damage.
        for (int i = 0; i < 300; ++i) {
            Job job;
            job.setTitle(QStringLiteral("job %1").arg(i));
            job.setConfigJson(QString(400, QLatin1Char('x')));
            job.setIsChildJob(QStringLiteral("false"));
            QVERIFY(Job::insert(job).ok());
        }
        DatabaseProvider::close();
        // As an older program left it: a rollback journal, not yet WAL.
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(dbPath());
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // Leaving WAL mode moves everything into the main file and needs sole use of the
            // database, so the provider was closed before. Afterwards the main file alone holds
            // all the data to be damaged.
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
            // Lets go of the statement before the connection is closed.
            q = QSqlQuery();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        if (checked == QLatin1String("background before")) {
            DatabaseProvider::checkInBackground();
            // What it found of the sound file is no answer for the file damaged after.
            QTRY_VERIFY(DatabaseProvider::backgroundCheckFinished());
        }
        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // SQLite stores the page size at byte 16 of the header, high byte first: 0x10 and 0x00
        // give 4096.
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        // 512 is the smallest page size SQLite allows. A size of 65536 is stored as 1 and would
        // stop the test here.
        QVERIFY(pageSize >= 512);
        // At least 9 pages, so the loop reaches indexes 3 and 6. The index counts from 0, and
        // overwriting the first 64 bytes of such a page destroys the header SQLite reads the page
        // by.
        QVERIFY(bytes.size() / pageSize > 8);
        // Page 1 (the header and the schema) stays; a few pages further on are overwritten.
        for (int page = 3; page < bytes.size() / pageSize; page += 3)
            for (int k = 0; k < 64; ++k)
                bytes[page * pageSize + k] = char(0xA5);
        // readAll() left the position at the end; without going back, the damaged copy would be
        // appended behind the sound one.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();
        // Taken after the damage, as this is the state the provider must leave alone.
        const QByteArray before = fileHash(dbPath());
        if (checked == QLatin1String("background"))
            DatabaseProvider::checkInBackground();

        QList<int> told;
        const QMetaObject::Connection heard = QObject::connect(
            &DatabaseEvents::instance(), &DatabaseEvents::openFailed,
            [&](const QString&, DatabaseProvider::OpenFailure why, const QString&) { told.append(int(why)); });
        // For "background" the check may still be running at this point, and the open has to come
        // to the same answer as if it had checked by itself.
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY(!db.ok());
        QVERIFY2(db.error().contains(QStringLiteral("damaged")), qPrintable(db.error()));
        QVERIFY(!DatabaseProvider::isOpen());
        QVERIFY(!Job::getAll().ok()); // not an empty job list
        QObject::disconnect(heard);
        DatabaseProvider::close();
        // The number of notices is left open because Job::getAll() asks for the database a second
        // time; each notice must give damage as its reason.
        QVERIFY(!told.isEmpty());
        for (int why : told)
            QCOMPARE(why, int(DatabaseProvider::OpenFailure::damaged));
        QCOMPARE(fileHash(dbPath()), before);
        // The file was left with a rollback journal, so a -wal file would mean that the open had
        // already switched its mode.
        QVERIFY(!QFile::exists(dbPath() + QStringLiteral("-wal")));
    }

    // A sound file whose check a start began on a thread of its own (as it
    // does while the window is built) opens, at once or once checked, with
    // all its records; the check is used up by that open.
    void aSoundDatabaseCheckedWhileTheWindowIsBuiltOpens_data() {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("opened while it is checked") << true;
        QTest::newRow("opened once it is checked") << false;
    }
    void aSoundDatabaseCheckedWhileTheWindowIsBuiltOpens() {
        QFETCH(bool, atOnce);
        // Big enough that checking it takes a while.
        const int jobs = 3000;
        {
            // Kept in a block so that this handle is gone before the provider closes the
            // connection.
            const DbResult<QSqlDatabase> writing = DatabaseProvider::database();
            QVERIFY(writing.ok());
            const auto exec = [&writing](const QString& statement) { return QSqlQuery(writing.value()).exec(statement); };
            // One transaction around all inserts; otherwise SQLite would commit each of the 3000
            // separately, which is slow. It covers Job::insert because that writes on the same
            // connection.
            QVERIFY(exec(QStringLiteral("BEGIN")));
            for (int i = 0; i < jobs; ++i) {
                Job job;
                job.setTitle(QStringLiteral("job %1").arg(i));
                job.setConfigJson(QString(1500, QLatin1Char('x')));
                job.setIsChildJob(QStringLiteral("false"));
                QVERIFY(Job::insert(job).ok());
            }
            QVERIFY(exec(QStringLiteral("COMMIT")));
        }
        DatabaseProvider::close();
        // 3000 texts of 1500 characters are 4,500,000 bytes, just above the limit of 4,194,304.
        // Fewer jobs or shorter texts would need a lower limit.
        QVERIFY(QFileInfo(dbPath()).size() > 4 * 1024 * 1024);

        DatabaseProvider::checkInBackground();
        // Without the wait, the open most likely meets a check that is still running and must cope
        // with it.
        if (!atOnce)
            QTRY_VERIFY(DatabaseProvider::backgroundCheckFinished());
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        // False again in both cases, so a later open cannot take this result for a file that has
        // changed since.
        QVERIFY(!DatabaseProvider::backgroundCheckFinished());
        const DbResult<QList<Job>> all = Job::getAll();
        QVERIFY(all.ok());
        QCOMPARE(all.value().size(), jobs);
    }

    // A statement that fails on a later row (SQLite stops there) is a
    // failure, never the rows read before it as the whole answer.
    void aFailureWhileReadingRowsIsNotTakenAsFewerRows() {
        QVERIFY(DatabaseProvider::database().ok());
        // The first row gives 1. The second fails because 64-bit integers end at
        // 9223372036854775807, one short of the positive value abs() would have to return. UNION
        // ALL keeps both rows and their order, so the failure comes after a good row.
        const QString sql = QStringLiteral(
            "SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775808)");
        const DbResult<QList<QSqlRecord>> rows = dbQuerySql(sql, {});
        // A query's next() returns false both at the end and on an error, so the reading loop must
        // ask for the error afterwards. If it did not, this would show a result of 1 row.
        QVERIFY2(!rows.ok(), rows.ok() ? qPrintable(QString::number(rows.value().size())) : "");
        QVERIFY2(rows.error().contains(QStringLiteral("overflow"), Qt::CaseInsensitive), qPrintable(rows.error()));
    }

    // A file that cannot be opened is reported with its path and a reason in
    // plain words, and nothing in it is changed.
    void openFailuresSayWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("why");
        QTest::newRow("not a database") << "garbage" << int(DatabaseProvider::OpenFailure::notADatabase);
        QTest::newRow("nuvora.db is a folder") << "folder" << int(DatabaseProvider::OpenFailure::isFolder);
        QTest::newRow("the folder is a file") << "folder-is-file" << int(DatabaseProvider::OpenFailure::folderNotWritable);
    }
    // Prepares one kind of obstacle in a folder of its own, opens it once while listening for
    // openFailed, and compares the path and reason that were reported.
    void openFailuresSayWhy() {
        QFETCH(QString, kind);
        QFETCH(int, why);
        QTemporaryDir dir;
        QString folder = dir.path();
        if (kind == QLatin1String("garbage")) {
            QFile f(dir.filePath(DatabaseProvider::kFileName));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 36 characters repeated 200 times make 7200 bytes. The content matters, because
            // SQLite takes an empty file for a new database.
            f.write(QByteArray("These are my notes, not a database.\n").repeated(200));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(dir.filePath(DatabaseProvider::kFileName)));
        } else {
            // The folder given to the provider is itself a plain file, so no database can be
            // created below it.
            folder = dir.filePath(QStringLiteral("blocker"));
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString path = QDir(folder).filePath(DatabaseProvider::kFileName);
        // Only the "garbage" case has a file at this path. In the other two the hash stays empty
        // and the comparison at the end is left out.
        const QByteArray before = QFileInfo(path).isFile() ? fileHash(path) : QByteArray();
        QList<std::pair<QString, int>> told;
        const QMetaObject::Connection heard = QObject::connect(
            &DatabaseEvents::instance(), &DatabaseEvents::openFailed,
            [&](const QString& p, DatabaseProvider::OpenFailure w, const QString&) { told.append({p, int(w)}); });
        DatabaseProvider::setDatabaseFolder(folder);
        QVERIFY(!DatabaseProvider::database().ok());
        QObject::disconnect(heard);
        // Points the provider back to the folder from init before dir is deleted at the end of the
        // test.
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        // Exactly one notice, as the database was asked for only once while listening.
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first, QDir::toNativeSeparators(path));
        QCOMPARE(told.first().second, why);
        if (!before.isEmpty())
            QCOMPARE(fileHash(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }
};

// Starts the tests with a QCoreApplication: they need an event loop, for instance while waiting
// for the background check, but no display.
QTEST_GUILESS_MAIN(TestDatabaseProvider)
#include "tst_database_provider.moc"
