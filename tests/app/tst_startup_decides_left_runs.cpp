// A run an earlier start of the program left "running" on an rclone that no
// longer knows it: its own rclone is gone (the machine was restarted, say) and
// the next start runs a new one, or the outside rclone selected was started
// anew. Right at the next start, without the user selecting anything, the
// run's history row says how the run ended is not known, and why, and so
// does the run's one Completed entry; for a saved job's run as for a one-off
// run (of a job never saved).
#include "controller/api/api.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/rclone_server.h"
#include "util/preferences.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kCredential = QStringLiteral("0123456789abcdef0123456789abcdef");

// The last lines of a log that tell about runs, rclone and the history.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|run|history|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re);
}

// The row as the database holds it now (read on a connection of its own,
// closed again, so the program's writes are not held up).
std::optional<History> rowNow(const QString& folder, qint64 id) {
    DatabaseProvider::setDatabaseFolder(folder);
    const auto closing = qScopeGuard([] { DatabaseProvider::close(); });
    const auto row = History::getHistory(id);
    if (!row.ok() || !row.value())
        return std::nullopt;
    return *row.value();
}

// The stored Completed entries as the database holds them now (read as rowNow reads).
QList<DbJobGroupInfo> entriesNow(const QString& folder) {
    DatabaseProvider::setDatabaseFolder(folder);
    const auto closing = qScopeGuard([] { DatabaseProvider::close(); });
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    return rows.ok() ? rows.value() : QList<DbJobGroupInfo>();
}

// The Completed entry a quit stores for a run that rclone goes on with.
DbJobGroupInfo entryLeftByQuit(const QString& group, const QString& src, const QString& dst) {
    DbJobGroupInfo entry;
    entry.setSessionId(QStringLiteral("an-earlier-start"));
    entry.setRunKey(QStringLiteral("1"));
    entry.setJobGroupIdString(QStringLiteral("job/4"));
    entry.setSrcRemote(src);
    entry.setDstRemote(dst);
    entry.setJobGroupTypeEnum(JobGroupType::sync);
    entry.setStartTimeAsDateTime(QDateTime::currentDateTime().addSecs(-600));
    entry.setTotalBytes(1000);
    entry.setTransfers(0);
    entry.setTotalTransfers(1);
    entry.setTransferTime(1.0);
    entry.setErrors(1);
    entry.setVisible(true);
    entry.setBytes(10);
    entry.setOutcome(QStringLiteral("unknown"));
    entry.setFailure(AppLocalizations::current().runStillRunningAtQuit());
    entry.setRcloneGroup(group);
    return entry;
}
} // namespace

class TestStartupDecidesLeftRuns : public QObject {
    Q_OBJECT

private slots:
    void aRunLeftOnAnRcloneThatNoLongerKnowsItIsNotKnownAfterTheStart_data() {
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("oneOff");
        QTest::newRow("own rclone replaced") << false << false;
        QTest::newRow("outside rclone started anew") << true << false;
        QTest::newRow("one-off run, own rclone replaced") << false << true;
        QTest::newRow("one-off run, outside rclone started anew") << true << true;
    }
    void aRunLeftOnAnRcloneThatNoLongerKnowsItIsNotKnownAfterTheStart() {
        QFETCH(bool, outside);
        QFETCH(bool, oneOff);
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The outside rclone the program was last connected to (selected at start).
        std::unique_ptr<RcloneServer> server;
        if (outside) {
            RcloneServer::Options o;
            o.noAuth = true;
            server = std::make_unique<RcloneServer>(o);
            QVERIFY2(server->start(), qPrintable(server->lastError()));
            ConnectionInfo::Fields f;
            f.displayName = QStringLiteral("outside");
            f.remoteAddress = server->address();
            f.useAccount = false;
            const QString stored = QString::fromUtf8(ConnectionInfo::create(f)->toJsonText());
            Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
            prefs.setStringList(QStringLiteral("connections"), {stored});
            prefs.setString(QStringLiteral("selectedConnection"), stored);
        }
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));

        // A saved copy of the program's own connection (or a one-off copy,
        // whose row names no saved job), the "running" row an earlier start
        // wrote for its run on the rclone it had then, and the Completed entry
        // its quit stored (rclone went on with the run).
        DatabaseProvider::setDatabaseFolder(dir.path());
        qint64 jobId = 0;
        if (!oneOff) {
            const DbResult<qint64> inserted =
                Job::insert(programtest::ownConnectionCopy(QStringLiteral("left"), src, dst, JobConfig()));
            QVERIFY(inserted.ok());
            jobId = inserted.value();
        }
        const QString group = API::newRunGroup();
        History left;
        left.setJobId(jobId);
        left.setStartTime(History::isoText(QDateTime::currentDateTime().addSecs(-600)));
        left.setStatus(QStringLiteral("running"));
        left.setExecutionType(0);
        left.setRcloneGroup(group);
        left.setRcloneServer(outside ? server->address() : QString::fromLatin1(API::kEmbeddedRclone));
        left.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        const qint64 rowId = History::insert(left);
        QVERIFY(DbJobGroupInfo::saveWithItems(entryLeftByQuit(group, src, dst), {}).ok());
        DatabaseProvider::close();
        QVERIFY(rowId > 0);
        QCOMPARE(rowNow(dir.path(), rowId).value_or(History()).status(), std::optional<QString>("running"));

        programtest::ProgramRun run(dir);
        run.start(programtest::envWithDatabase(dir, kCredential));
        QProcess& main = run.main;
        QVERIFY(main.waitForStarted());
        const auto grab = [&] { return run.grab(); };

        // The program starts its rclone and decides the row, by itself.
        const auto decided = [&] {
            grab();
            const std::optional<History> row = rowNow(dir.path(), rowId);
            return row && row->status() != std::optional<QString>("running");
        };
        const QDeadlineTimer deadline(90000);
        while (!decided() && !deadline.hasExpired() && main.state() == QProcess::Running)
            QTest::qWait(200);
        const std::optional<History> row = rowNow(dir.path(), rowId);
        if (!row || row->status() != std::optional<QString>("unknown"))
            qWarning().noquote() << telling(grab());
        QVERIFY2(main.state() == QProcess::Running, "the program ended on its own (its log is above)");
        QVERIFY(row);
        QVERIFY2(row->status() == std::optional<QString>("unknown"),
                 qPrintable(QStringLiteral("the row left running is still \"%1\" 90 s after the start (the "
                                           "program's log is above)")
                                .arg(row->status().value_or(QString()))));
        const AppLocalizations& t = AppLocalizations::current();
        const QString why = outside ? t.runNoLongerListed() : t.runRcloneReplaced();
        QCOMPARE(row->failureDetails(), std::optional<QString>(why));
        // The run's one entry says the same, in the place of the quit's words.
        const auto entrySays = [&] {
            const QList<DbJobGroupInfo> entries = entriesNow(dir.path());
            return entries.size() == 1 && entries[0].failure() == std::optional<QString>(why);
        };
        if (!QTest::qWaitFor(entrySays, 60000))
            qWarning().noquote() << telling(run.grab());
        const QList<DbJobGroupInfo> entries = entriesNow(dir.path());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome(), std::optional<QString>("unknown"));
        QCOMPARE(entries[0].failure(), std::optional<QString>(why));
        QCOMPARE(entries[0].rcloneGroup(), std::optional<QString>(group));
    }

    // A run an earlier start left "running" on the outside rclone it was
    // connected to, which ended the run while the program was closed and has
    // since dropped its job from its list (it keeps the run's statistics
    // group). Right at the next start the run's row takes its end from that
    // group: completed, rclone's figures, and where its end was read. A row
    // an older version wrote names no rclone: it is decided against the one
    // selected at the start all the same.
    void aRunThatEndedWhileTheProgramWasClosedIsReadFromRclonesStatistics_data() {
        QTest::addColumn<bool>("namesNone");
        QTest::newRow("row names the rclone") << false;
        QTest::newRow("row of an older version names none") << true;
    }
    void aRunThatEndedWhileTheProgramWasClosedIsReadFromRclonesStatistics() {
        QFETCH(bool, namesNone);
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RcloneServer::Options o;
        o.noAuth = true;
        o.extraArgs = QStringList{QStringLiteral("--rc-job-expire-duration"), QStringLiteral("1s"),
                                  QStringLiteral("--rc-job-expire-interval"), QStringLiteral("1s")};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("outside");
        f.remoteAddress = server.address();
        f.useAccount = false;
        const QString stored = QString::fromUtf8(ConnectionInfo::create(f)->toJsonText());
        {
            Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
            prefs.setStringList(QStringLiteral("connections"), {stored});
            prefs.setString(QStringLiteral("selectedConnection"), stored);
        }
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        const qint64 size = 700000;
        {
            QFile file(src + QStringLiteral("/a.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(size, 'a')) == size);
        }
        // The run, as that start gave it to rclone: its own group.
        const QString group = API::newRunGroup();
        const RcloneServer::Reply started = server.call(
            QStringLiteral("sync/sync"),
            QJsonObject{{"srcFs", src}, {"dstFs", dst}, {"_async", true}, {"_group", group}});
        QCOMPARE(started.status, 200);
        const qint64 jobId = started.body.value(QStringLiteral("jobid")).toInteger();
        DatabaseProvider::setDatabaseFolder(dir.path());
        const DbResult<qint64> inserted =
            Job::insert(programtest::ownConnectionCopy(QStringLiteral("closed"), src, dst, JobConfig()));
        QVERIFY(inserted.ok());
        History left;
        left.setJobId(inserted.value());
        left.setStartTime(History::isoText(QDateTime::currentDateTime()));
        left.setStatus(QStringLiteral("running"));
        left.setExecutionType(0);
        left.setRcloneGroup(group);
        if (!namesNone)
            left.setRcloneServer(server.address());
        left.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        const qint64 rowId = History::insert(left);
        DatabaseProvider::close();
        QVERIFY(rowId > 0);
        // rclone ends the run and drops its job, but keeps its group.
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.call(QStringLiteral("job/list")).body.value(QStringLiteral("jobids")).toArray().contains(QJsonValue(jobId)),
            60000);
        QCOMPARE(QFileInfo(dst + QStringLiteral("/a.bin")).size(), size);

        programtest::ProgramRun run(dir);
        run.start(programtest::envWithDatabase(dir, kCredential));
        QProcess& main = run.main;
        QVERIFY(main.waitForStarted());
        const auto decided = [&] {
            run.grab();
            const std::optional<History> row = rowNow(dir.path(), rowId);
            return row && row->status() != std::optional<QString>("running");
        };
        const QDeadlineTimer deadline(90000);
        while (!decided() && !deadline.hasExpired() && main.state() == QProcess::Running)
            QTest::qWait(200);
        const std::optional<History> row = rowNow(dir.path(), rowId);
        if (!row || row->status() != std::optional<QString>("completed"))
            qWarning().noquote() << telling(run.grab());
        QVERIFY(row);
        QCOMPARE(row->status(), std::optional<QString>("completed"));
        QCOMPARE(row->numBytes(), std::optional<qint64>(size));
        QCOMPARE(row->numFiles(), std::optional<qint64>(1));
        QCOMPARE(row->failureDetails(), std::optional<QString>(AppLocalizations::current().runEndReadFromStats()));
    }

    // A row whose record of its rclone is damaged names no rclone the program
    // could ever reach: right at the start it says its end is not known, and
    // why, and holds no figures (an unanswered start had written zeros). So
    // does a row an older version wrote with no rclone at all, once the
    // rclone selected at the start (the program's own, started anew) does
    // not know its group: it is never left running.
    void aRunThatNamesNoRcloneIsNotKnownAfterTheStart_data() {
        QTest::addColumn<QString>("rcloneServer");  // none when empty
        QTest::newRow("damaged") << QStringLiteral("\u00ad\u00ad7f:::");
        QTest::newRow("empty, of an older version") << QString();
    }
    void aRunThatNamesNoRcloneIsNotKnownAfterTheStart() {
        QFETCH(QString, rcloneServer);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString src = dir.filePath(QStringLiteral("src"));
        QVERIFY(QDir().mkpath(src));
        DatabaseProvider::setDatabaseFolder(dir.path());
        const DbResult<qint64> inserted = Job::insert(
            programtest::ownConnectionCopy(QStringLiteral("left"), src, dir.filePath(QStringLiteral("dst")), JobConfig()));
        QVERIFY(inserted.ok());
        History left;
        left.setJobId(inserted.value());
        left.setStartTime(History::isoText(QDateTime::currentDateTime().addSecs(-600)));
        left.setStatus(QStringLiteral("running"));
        left.setExecutionType(0);
        left.setNumBytes(0);
        left.setNumFiles(0);
        left.setRcloneGroup(API::newRunGroup());
        if (!rcloneServer.isEmpty())
            left.setRcloneServer(rcloneServer);
        const qint64 rowId = History::insert(left);
        DatabaseProvider::close();
        QVERIFY(rowId > 0);

        programtest::ProgramRun run(dir);
        run.start(programtest::envWithDatabase(dir, kCredential));
        QVERIFY(run.main.waitForStarted());
        const bool decided = QTest::qWaitFor(
            [&] {
                run.grab();
                const std::optional<History> row = rowNow(dir.path(), rowId);
                return row && row->status() != std::optional<QString>("running");
            },
            90000);
        if (!decided)
            qWarning().noquote() << telling(run.grab());
        QVERIFY2(decided, "the row that names no rclone is still running 90 s after the start");
        const History row = *rowNow(dir.path(), rowId);
        QCOMPARE(row.status(), std::optional<QString>("unknown"));
        QCOMPARE(row.failureDetails(), std::optional<QString>(AppLocalizations::current().runNamesNoRclone()));
        QCOMPARE(row.numBytes(), std::optional<qint64>());
        QCOMPARE(row.numFiles(), std::optional<qint64>());
        // Nothing was asked of a server before one was selected.
        QVERIFY2(!run.grab().contains("no host in"), qPrintable(telling(run.log)));
    }
};

QTEST_GUILESS_MAIN(TestStartupDecidesLeftRuns)
#include "tst_startup_decides_left_runs.moc"
