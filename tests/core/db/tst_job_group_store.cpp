// Completed job groups in the database: a file of the previous schema keeps
// its groups and files through the upgrade, and a group stored now keeps its
// transferred bytes, rclone's file count and how its job ended.
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "model/global.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tables of schema version 9, as the previous version of the program wrote them.
const QStringList kVersion9{
    "CREATE TABLE job (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, type INTEGER, lastUpdated TEXT, "
    "lastExecution TEXT, created TEXT, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, "
    "configJson TEXT, anotherAddTargetList TEXT, isChildJob TEXT, parentId TEXT, connectionName TEXT)",
    "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, jobId INTEGER, startTime TEXT, "
    "elapsedTime INTEGER, status TEXT, numFiles INTEGER, numBytes INTEGER, executionType INTEGER DEFAULT 0, "
    "failureDetails TEXT)",
    "CREATE TABLE mounts (id INTEGER PRIMARY KEY AUTOINCREMENT, rcloneInfo TEXT, remoteName TEXT, "
    "remotePath TEXT, mountPoint TEXT, mountCmdType TEXT, volumeName TEXT, networkMode INTEGER DEFAULT 0, "
    "allowOther INTEGER DEFAULT 0, allowNonEmpty INTEGER DEFAULT 0, vfsCacheMode TEXT, vfsCacheMaxSize TEXT, "
    "vfsCacheMaxAge TEXT, vfsDirCacheTime TEXT, readOnly INTEGER DEFAULT 0, vfsFilePerms TEXT, "
    "vfsDirPerms TEXT, status TEXT, lastError TEXT, autoMount INTEGER DEFAULT 0)",
    "CREATE TABLE JobGroupInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, sessionId TEXT NOT NULL, "
    "jobGroupIdString TEXT NOT NULL, srcRemote TEXT, srcPath TEXT, dstRemote TEXT, dstPath TEXT, "
    "jobGroupType TEXT, startTime TEXT NOT NULL, totalBytes INTEGER DEFAULT 0, transfers INTEGER DEFAULT 0, "
    "totalTransfers INTEGER DEFAULT 0, transferTime REAL DEFAULT 0.0, errors INTEGER DEFAULT 0, "
    "visible INTEGER DEFAULT 1, UNIQUE (sessionId, jobGroupIdString))",
    "CREATE TABLE TransferredItem (id INTEGER PRIMARY KEY AUTOINCREMENT, jobGroupInfoId INTEGER NOT NULL, "
    "error TEXT, name TEXT, size INTEGER, bytes INTEGER, checked INTEGER, started_at TEXT, completed_at TEXT, "
    "original_group_field TEXT, FOREIGN KEY (jobGroupInfoId) REFERENCES JobGroupInfo (id) ON DELETE CASCADE)",
    "INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, srcRemote, dstRemote, jobGroupType, startTime, "
    "totalBytes, transfers, totalTransfers, transferTime, errors, visible) VALUES ('old', 'job/1', 'a', 'b', "
    "'Copy', '2024-01-01T10:00:00.000', 300, 2, 2, 1.5, 0, 1)",
    "INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, srcRemote, dstRemote, jobGroupType, startTime, "
    "totalBytes, transfers, totalTransfers, transferTime, errors, visible) VALUES ('old', 'job/2', 'a', 'b', "
    "'Sync', '2024-01-01T11:00:00.000', 100, 0, 1, 0.5, 3, 1)",
    "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, error) VALUES (1, 'x.txt', 100, 100, '')",
    "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, error) VALUES (1, 'y.txt', 200, 200, '')",
};

// Schema version 10 on top of 9: the group's bytes, outcome and failure.
const QStringList kVersion10{
    "ALTER TABLE JobGroupInfo ADD COLUMN bytes INTEGER DEFAULT 0",
    "ALTER TABLE JobGroupInfo ADD COLUMN outcome TEXT",
    "ALTER TABLE JobGroupInfo ADD COLUMN failure TEXT",
    "UPDATE JobGroupInfo SET outcome = 'failed', failure = 'directory not found' WHERE jobGroupIdString = 'job/2'",
    "UPDATE JobGroupInfo SET outcome = 'success' WHERE jobGroupIdString = 'job/1'",
};

// Builds an older database file with plain SQL on a connection of its own, so that the provider
// later meets it as a file that was already there. From version 10 on, the second list runs after
// the first. The QVERIFY macros return just from this helper, so a caller has to check
// QTest::currentTestFailed() before going on.
void makeVersion(const QString& path, int version) {
    {
        // The inner block ends the life of db and q before removeDatabase is called. Qt warns and
        // leaves queries unusable if a connection is removed while objects still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QStringList statements = kVersion9;
        if (version >= 10)
            statements += kVersion10;
        // The order of the statements matters: tables come before their rows, and the new columns
        // before the updates that fill them.
        for (const QString& s : statements)
            QVERIFY2(q.exec(s), qPrintable(s + QStringLiteral(": ") + q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Gives the same file as makeVersion with version 9. Both helpers use the connection name
// "fixture", so one must have removed it before the other runs.
void makeVersion9(const QString& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : kVersion9)
            QVERIFY2(q.exec(s), qPrintable(s + QStringLiteral(": ") + q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 9")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Reads one group back the way a newly started program would: table and store are created for each
// call, so what is returned comes from the database and not from memory. A group that is not found
// and one whose files cannot be read both give a null pointer, so callers check it before use.
JobGroupInfoPtr loaded(const QString& session, const QString& name) {
    // Declared before the store, which is given its address, and so destroyed after it.
    JobGroupManager table;
    CoreTransferredNotifier store(&table, false);
    // initializeFromDb is a coroutine; waitFor runs it to its end, and until then state() cannot
    // be relied on to hold the stored groups.
    QCoro::waitFor(store.initializeFromDb());
    for (const JobGroupInfoPtr& g : store.state())
        if (g->sessionId == session && g->jobGroupIdString == name) {
            // Opened, as a user opens the entry: its files are read then.
            if (!store.openFiles(g).ok()) return {};
            // The tests use the group after table and store are gone, so the pointer itself has to
            // keep it alive.
            return g;
        }
    return {};
}

} // namespace

// Each test puts groups into the database, either as an older file or through saveToDb, and then
// reads them with a new store. Checks are made on the loaded group and on the rows the jobs area
// builds from it, so that a value which is stored but not shown is noticed too.
class TestJobGroupStore : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    // Sets the folder but does not open the database: the upgrade tests first have to place an
    // older file there, and an open at this point would create a current one in its place.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
    }
    void cleanup() {
        DatabaseProvider::close();
        m_dir.reset();
    }

    void groupsOfThePreviousSchemaAreKept() {
        // The file must carry the provider's own file name, or the provider would start an empty
        // database beside it and nothing would be upgraded.
        makeVersion9(m_dir->filePath(DatabaseProvider::kFileName));
        // A QVERIFY that failed inside the helper does not stop this function, so it is asked for
        // here.
        QVERIFY(!QTest::currentTestFailed());
        // This call opens the old file and upgrades it; the stored version must then be the
        // current one.
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QSqlQuery q(db.value());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), DatabaseProvider::kSchemaVersion);

        // Both groups and their files, as they were; their results as their errors said.
        const JobGroupInfoPtr ok = loaded("old", "job/1");
        QVERIFY(ok);
        QCOMPARE(ok->totalBytes, 300);
        // The names come in the order the two files were inserted.
        QCOMPARE(ok->transferredOrder, QList<QString>({"x.txt", "y.txt"}));
        // Version 9 has no outcome column, so the result is worked out from the error count: job/1
        // has 0 errors and becomes a success, while job/2 has 3 and becomes failed.
        QCOMPARE(ok->outcome, JobOutcome::success);
        // Taken from the group's stored counts, 2 transfers of 2.
        QCOMPARE(completedRowsOf(ok).first().getFiles(), QStringLiteral("2/2"));
        const JobGroupInfoPtr failed = loaded("old", "job/2");
        QVERIFY(failed);
        QCOMPARE(failed->outcome, JobOutcome::failed);
        QCOMPARE(completedRowsOf(failed).first().statusText(), QStringLiteral("Error"));
    }

    // A file of schema version 10 keeps its groups and files through the
    // upgrade; afterwards two groups of one run with the same number (rclone
    // restarted and numbered its jobs from 1 again) are stored side by side.
    void groupsOfVersion10AreKeptAndANumberMayRepeat() {
        // Unlike version 9, this file already holds outcomes and a failure text, so the upgrade
        // has to carry them over as they are.
        makeVersion(m_dir->filePath(DatabaseProvider::kFileName), 10);
        QVERIFY(!QTest::currentTestFailed());
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY2(db.ok(), qPrintable(db.error()));
        const JobGroupInfoPtr old = loaded("old", "job/1");
        QVERIFY(old);
        QCOMPARE(old->transferredOrder, QList<QString>({"x.txt", "y.txt"}));
        QCOMPARE(old->outcome, JobOutcome::success);
        const JobGroupInfoPtr failed = loaded("old", "job/2");
        QVERIFY(failed);
        // The failure column of the row is what the group shows as its job error.
        QCOMPARE(failed->jobError, QStringLiteral("directory not found"));

        // Two jobs numbered 1 in this run, each with its own file.
        for (const char* file : {"first.txt", "second.txt"}) {
            // Both groups have the same session and the same number. Version 9 declares that pair
            // UNIQUE, so its table could not hold the second one; after the upgrade it must
            // neither be refused nor overwrite the first.
            const JobGroupInfoPtr g = JobGroupInfo::create("job/1", "src", "", "/dst", "", JobGroupType::copy,
                                                           QDateTime::currentDateTime(), true);
            g->putTransferredItem(TransferredItem(QString(), QString::fromLatin1(file), 1, 1, false, std::nullopt,
                                                  std::nullopt, QStringLiteral("job/1")));
            // The outcome is set before saving, so the group is stored as a finished one.
            g->setOutcome(JobOutcome::success, QString());
            QVERIFY(CoreTransferredNotifier::saveToDb(g).has_value());
        }
        DatabaseProvider::close();  // as a program that ends
        // A new table and store, so the groups listed below come from the file and not from the
        // objects saved above.
        JobGroupManager table;
        CoreTransferredNotifier store(&table, false);
        QCoro::waitFor(store.initializeFromDb());
        // Each job/1 becomes one text, the first three letters of its session and then its files,
        // such as "old:x.txt,y.txt". Two groups merged into one would show as a missing entry or
        // as joined file names.
        QStringList files;
        for (const JobGroupInfoPtr& g : store.state())
            if (g->jobGroupIdString == QStringLiteral("job/1") && store.openFiles(g).ok())
                files << g->sessionId.left(3) + QLatin1Char(':') + g->transferredOrder.join(QLatin1Char(','));
        // Both lists are sorted because the order in which the store returns its groups is not
        // what is tested here.
        files.sort();
        const QString mine = Global::sessionId().left(3);
        // Three entries: two from this run and the one from the upgraded file, which shares the
        // number but not the session.
        QStringList expected{mine + ":first.txt", mine + ":second.txt", "old:x.txt,y.txt"};
        expected.sort();
        QCOMPARE(files, expected);
    }

    // Saved and read back: bytes, rclone's count and the result survive a restart.
    void aGroupKeepsItsFiguresAcrossARestart() {
        const JobGroupInfoPtr g = JobGroupInfo::create("job/7", "src", "", "/dst", "", JobGroupType::sync,
                                                       QDateTime::currentDateTime(), true);
        // rclone reports 302 transfers while just one file is put into the group below, as happens
        // when the list of files is shorter than the count.
        StatsItem stats = StatsItem::fromJson(QJsonObject{{"bytes", 170300000},
                                                          {"totalBytes", 170300000},
                                                          {"transfers", 302},
                                                          {"totalTransfers", 302},
                                                          {"errors", 0},
                                                          {"speed", 1000.0},
                                                          {"transferTime", 12.5}});
        // The figures are taken over before the outcome is set and the group is saved, since the
        // save stores what the group holds at that moment.
        g->updateStats(stats);
        g->putTransferredItem(TransferredItem(QString(), QStringLiteral("last.txt"), 10, 10, false, std::nullopt,
                                              std::nullopt, QStringLiteral("job/7")));
        g->setOutcome(JobOutcome::success, QString());
        QVERIFY(CoreTransferredNotifier::saveToDb(g).has_value());
        DatabaseProvider::close();  // as a program that ends

        // The process has not ended, so the session id is still the one the group was saved under.
        const JobGroupInfoPtr back = loaded(Global::sessionId(), "job/7");
        QVERIFY(back);
        // Built from the group in memory, to compare with the row built from the loaded group. The
        // size text must be the same before and after, whatever its format.
        const TransferredJobContent before = completedRowsOf(g).first();
        const TransferredJobContent after = completedRowsOf(back).first();
        QCOMPARE(after.displaySize(), before.displaySize());
        // Had the count come from the list of files, this would be 1/1.
        QCOMPARE(after.getFiles(), QStringLiteral("302/302"));
        QCOMPARE(back->bytes, 170300000);
        QCOMPARE(back->outcome, JobOutcome::success);
        QCOMPARE(after.statusText(), QStringLiteral("Success"));
    }

    // A group whose end was never recorded is not a success.
    void aGroupWithoutItsEndIsNotSuccess() {
        // No outcome is set on this group, which is how a group looks in the database when the
        // program stops while its job is still running.
        const JobGroupInfoPtr g = JobGroupInfo::create("job/8", "src", "", "/dst", "", JobGroupType::copy,
                                                       QDateTime::currentDateTime(), true);
        QVERIFY(CoreTransferredNotifier::saveToDb(g).has_value());  // still running
        const JobGroupInfoPtr back = loaded(Global::sessionId(), "job/8");
        QVERIFY(back);
        // The missing outcome is read as unknown instead of being worked out from the errors,
        // which would have made it a success, as no error was recorded.
        QCOMPARE(back->outcome, JobOutcome::unknown);
        // The loaded group counts at least one error although none was saved, so code that looks
        // just at the error count does not take it for a success either.
        QVERIFY(back->errors >= 1);
        // Its end was never seen: not known, and not a success.
        QCOMPARE(completedRowsOf(back).first().statusText(), QStringLiteral("Not known"));
        // The row is marked as failed even though its text says that the result is not known.
        QVERIFY(completedRowsOf(back).first().failed);
    }
};

// As these tests build the rows without any window, a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestJobGroupStore)
#include "tst_job_group_store.moc"
