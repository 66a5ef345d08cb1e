// Both windows on an outside rclone (a connection to an rclone the program
// did not start): a second window copies a big file in its explorer, or runs
// a saved copy, and then ends on its own, closed by its close button or ended
// by the system. rclone goes on, and the main window, connected to the same
// rclone, follows what the second window left to its end: the Completed list
// holds one entry of the copy with rclone's end and all its bytes, and the
// run's history row ends with them. The main window is the real program; the
// second window is this test's own binary started again, which opens the
// program's window as the program opens a second window and does its part as
// its explorer or its Job Manager does.
#include "startup.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "model/connection_info.h"
#include "model/file_item.h"
#include "model/job_config.h"
#include "util/common.h"
#include "util/preferences.h"
#include "util/window.h"
#include "view/jobs/sync_run_actions.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/rclone_server.h"
#include "support/second_window.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {
const QString kKey = QStringLiteral("5a5a5a5a0f0f0f0f5a5a5a5a0f0f0f0f");
const QString kCredential = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
const QString kOutsideName = QStringLiteral("outside");
constexpr qint64 kSize = 16 * 1024 * 1024;
constexpr char kSecondWindow[] = "--as-second-window";

QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("rclone|run|job|window|transfer|history|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 80);
}

// A local folder or file as the explorer lists it: the root "/" and the path below it.
FileItemPtr localItem(const QString& absolutePath, bool isDir) {
    auto f = FileItemPtr::create();
    f->IsDir = isDir;
    f->Remote = QStringLiteral("/");
    f->Path = absolutePath.mid(1);
    f->Name = absolutePath.section(QLatin1Char('/'), -1);
    return f;
}

// --- The second window (this binary started again) ------------------------------------

// Waits until the one job the window follows has moved part of the file, says
// "RUNNING <rclone job>", then closes the window by its close button or waits
// to be ended.
QCoro::Task<void> sayRunningAndEnd(bool closeByButton) {
    QDeadlineTimer deadline(60000);
    for (;;) {
        const QList<qint64> ids = JobStatusNotifier::instance().monitoredServers().keys();
        if (ids.size() > 1)
            programtest::secondWindowFails(QStringLiteral("%1 jobs followed").arg(ids.size()));
        if (ids.size() == 1) {
            const JobStatusNotifier::Server server = JobStatusNotifier::instance().monitoredServers().value(ids.first());
            if (server.pid != 0)
                programtest::secondWindowFails(QStringLiteral("the job runs on the program's own rclone"));
            const JobGroupInfoPtr group =
                JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(ids.first()));
            if (group && group->bytes > 0 && group->bytes < kSize) {
                programtest::sayRunning(ids.first());
                break;
            }
        }
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("the job was not seen under way"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    programtest::closeWindowByItsButton(closeByButton);
}

QCoro::Task<void> pasteAndEnd(QString file, QString target, bool closeByButton) {
    const QList<FileItemPtr> items{localItem(file, false)};
    const std::shared_ptr<ClashAsker> noAsker;
    const TransferOutcome outcome = co_await FileOperation::transferAsked(
        &JobStateLogNotifier::instance(), items, localItem(target, true), false, noAsker);
    if (outcome != TransferOutcome::sent)
        programtest::secondWindowFails(QStringLiteral("the paste was not sent"));
    co_await sayRunningAndEnd(closeByButton);
}

QCoro::Task<void> runTheCopyAndEnd(qint64 jobId, bool closeByButton) {
    const DbResult<Job> job = Job::get(jobId);
    if (!job.ok() || !job.value().id())
        programtest::secondWindowFails(QStringLiteral("the saved job cannot be read"));
    const bool started =
        co_await runSyncAndShowSnackBar(nullptr, &JobStateLogNotifier::instance(), job.value(), {}, false);
    if (!started)
        programtest::secondWindowFails(QStringLiteral("the copy did not start"));
    co_await sayRunningAndEnd(closeByButton);
}

int runAsSecondWindow(int argc, char* argv[]) {
    // --as-second-window paste <file> <target folder> <main window's port> close|signal
    // --as-second-window run <saved job> <main window's port> close|signal
    if (argc < 6)
        return 2;
    const bool paste = qstrcmp(argv[2], "paste") == 0;
    if (paste && argc < 7)
        return 2;
    const QString port = QString::fromLatin1(argv[paste ? 5 : 4]);
    const bool closeByButton = qstrcmp(argv[paste ? 6 : 5], "close") == 0;
    if (paste) {
        const QString file = QString::fromLocal8Bit(argv[3]);
        const QString target = QString::fromLocal8Bit(argv[4]);
        programtest::openAsSecondWindow(argc, argv, port, [file, target, closeByButton] {
            return pasteAndEnd(file, target, closeByButton);
        });
    }
    const qint64 jobId = QByteArray(argv[3]).toLongLong();
    programtest::openAsSecondWindow(argc, argv, port,
                                    [jobId, closeByButton] { return runTheCopyAndEnd(jobId, closeByButton); });
}

// --- The test -------------------------------------------------------------------------

// The stored Completed entries, as the next start reads them back.
QList<JobGroupInfoPtr> storedEntries(const QTemporaryDir& dir) {
    DatabaseProvider::setDatabaseFolder(dir.path());
    const auto close = qScopeGuard([] { DatabaseProvider::close(); });
    JobGroupManager table;
    CoreTransferredNotifier reloaded(&table, false);
    QCoro::waitFor(reloaded.initializeFromDb());
    return reloaded.state();
}

QString describe(const QList<JobGroupInfoPtr>& entries) {
    QStringList out;
    for (const JobGroupInfoPtr& g : entries)
        out << QStringLiteral("%1 %2 %3 %4 bytes (%5)")
                   .arg(g->jobGroupIdString, jobGroupTypeName(g->jobGroupType), JobGroupInfo::outcomeText(g->outcome))
                   .arg(g->bytes)
                   .arg(g->jobError);
    return out.join(u"; ");
}

std::optional<History> onlyRowOf(const QTemporaryDir& dir, qint64 jobId) {
    DatabaseProvider::setDatabaseFolder(dir.path());
    const auto close = qScopeGuard([] { DatabaseProvider::close(); });
    const DbResult<QList<History>> rows = History::getHistoryOfJob(jobId);
    if (!rows.ok() || rows.value().size() != 1)
        return std::nullopt;
    return rows.value().first();
}

// The set-up both cases share: a big file in dir/src, the outside rclone
// (moving 512 KiB a second: a 16 MiB file is under way for half a minute) as
// the one outside connection, selected, and the tray's warning given already
// (a second window, not the last one, asks nothing when it closes).
struct OnOutsideRclone {
    QTemporaryDir dir;
    std::unique_ptr<RcloneServer> outside;
    QString src, dst;

    void prepare() {
        QVERIFY(dir.isValid());
        src = dir.filePath(QStringLiteral("src"));
        dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        {
            QFile f(src + QStringLiteral("/big.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(kSize, 'x')), kSize);
        }
        RcloneServer::Options o;
        o.noAuth = true;
        o.extraArgs = {QStringLiteral("--bwlimit=512k")};
        outside = std::make_unique<RcloneServer>(o);
        QVERIFY2(outside->start(), qPrintable(outside->lastError()));
        ConnectionInfo::Fields f;
        f.displayName = kOutsideName;
        f.remoteAddress = outside->address();
        f.useAccount = false;
        const QString stored = QString::fromUtf8(ConnectionInfo::create(f)->toJsonText());
        Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
        prefs.setStringList(QStringLiteral("connections"), {stored});
        prefs.setString(QStringLiteral("selectedConnection"), stored);
        prefs.setBool(QStringLiteral("tray_already_warned"), true);
    }
};
} // namespace

class TestSecondWindowOutsideRclone : public QObject {
    Q_OBJECT

private slots:
    void theMainWindowFollowsACopyLeftOnTheSameOutsideRclone_data() {
        QTest::addColumn<bool>("closeByButton");
        QTest::newRow("its close button") << true;
        QTest::newRow("the system ends it") << false;
    }
    void theMainWindowFollowsACopyLeftOnTheSameOutsideRclone() {
        QFETCH(bool, closeByButton);
        OnOutsideRclone set;
        set.prepare();
        if (QTest::currentTestFailed())
            return;
        const QString file = set.src + QStringLiteral("/big.bin");

        QProcessEnvironment env = programtest::envWithDatabase(set.dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(set.dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        // The second window pastes the file on the outside rclone and ends.
        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), QStringLiteral("paste"), file,
                                              set.dst, port,
                                              closeByButton ? QStringLiteral("close") : QStringLiteral("signal")},
                                             closeByButton, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        static const QRegularExpression running(QStringLiteral("RUNNING (\\d+)"));
        const QString jobName = QStringLiteral("job/") + running.match(QString::fromLatin1(said)).captured(1);
        // The window left before the copy ended.
        QVERIFY(QFileInfo(set.dst + QStringLiteral("/big.bin")).size() < kSize);

        // The main window follows it to its end: its one Completed entry gets
        // rclone's end and figures.
        QList<JobGroupInfoPtr> entries;
        QElapsedTimer sinceRead;
        const bool ended = QTest::qWaitFor(
            [&] {
                main.grab();
                if (sinceRead.isValid() && sinceRead.elapsed() < 500)
                    return false;
                sinceRead.start();
                entries = storedEntries(set.dir);
                return entries.size() == 1 && entries.first()->outcome == JobOutcome::success;
            },
            120000);
        if (!ended)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(ended, qPrintable(QStringLiteral("Completed: ") + describe(entries)));
        const JobGroupInfoPtr entry = entries.first();
        QCOMPARE(entry->jobGroupIdString, jobName);
        QCOMPARE(entry->jobGroupType, JobGroupType::copy);
        QCOMPARE(entry->bytes, kSize);
        QVERIFY(entry->bytesKnown);
        QCOMPARE(entry->transfers(), qint64(1));
        QCOMPARE(entry->errors, qint64(0));
        QCOMPARE(QFileInfo(set.dst + QStringLiteral("/big.bin")).size(), kSize);
        // Followed there by the main window.
        QVERIFY2(main.grab().contains(QStringLiteral("This window follows the transfer of job %1 on %2")
                                          .arg(jobName.mid(4), set.outside->address())
                                          .toUtf8()),
                 qPrintable(telling(main.grab())));

        programtest::stopLeavingNothing(main);
    }

    void theMainWindowFollowsARunLeftOnTheSameOutsideRclone_data() {
        QTest::addColumn<bool>("closeByButton");
        QTest::newRow("its close button") << true;
        QTest::newRow("the system ends it") << false;
    }
    void theMainWindowFollowsARunLeftOnTheSameOutsideRclone() {
        QFETCH(bool, closeByButton);
        OnOutsideRclone set;
        set.prepare();
        if (QTest::currentTestFailed())
            return;
        // A saved copy of the outside connection.
        Job saved = programtest::ownConnectionCopy(QStringLiteral("copy"), set.src, set.dst, JobConfig{});
        saved.setConnectionName(kOutsideName);
        DatabaseProvider::setDatabaseFolder(set.dir.path());
        const DbResult<qint64> inserted = Job::insert(saved);
        DatabaseProvider::close();
        QVERIFY(inserted.ok());
        const qint64 jobId = inserted.value();

        QProcessEnvironment env = programtest::envWithDatabase(set.dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(set.dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), QStringLiteral("run"),
                                              QString::number(jobId), port,
                                              closeByButton ? QStringLiteral("close") : QStringLiteral("signal")},
                                             closeByButton, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        const std::optional<History> left = onlyRowOf(set.dir, jobId);
        QVERIFY(left);
        QVERIFY2(left->status() == std::optional<QString>(QStringLiteral("running")), qPrintable(telling(secondLog)));
        QCOMPARE(left->rcloneServer(), std::optional<QString>(set.outside->address()));

        // The main window follows it to its end: the row completed with rclone's figures.
        const bool completed = QTest::qWaitFor(
            [&] {
                main.grab();
                const std::optional<History> row = onlyRowOf(set.dir, jobId);
                return row && row->status() != std::optional<QString>(QStringLiteral("running"));
            },
            120000);
        if (!completed)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(completed, "the second window's run was left running");
        const History row = *onlyRowOf(set.dir, jobId);
        QCOMPARE(row.status(), std::optional<QString>(QStringLiteral("completed")));
        QCOMPARE(row.numBytes(), std::optional<qint64>(kSize));
        QCOMPARE(row.numFiles(), std::optional<qint64>(1));
        QCOMPARE(QFileInfo(set.dst + QStringLiteral("/big.bin")).size(), kSize);

        programtest::stopLeavingNothing(main);
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], kSecondWindow) == 0)
        return runAsSecondWindow(argc, argv);
    QApplication app(argc, argv);
    TestSecondWindowOutsideRclone test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_second_window_outside_rclone.moc"
