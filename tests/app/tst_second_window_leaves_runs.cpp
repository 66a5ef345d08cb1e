// A second window runs a saved copy on the main window's rclone (as its Job
// Manager runs it) and then ends on its own: closed by its close button, or
// ended by the system. The copy goes on, and the main window, which stays,
// follows it to its end: the run's history row gets its end and rclone's
// figures, and the Completed list its entry. The main window is the real
// program; the second window is this test's own binary started again, which
// opens the program's window as the program opens a second window (its
// start-up, messaging, rclone and close) and runs the copy in it.
#include "startup.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "model/job_config.h"
#include "util/common.h"
#include "util/preferences.h"
#include "util/window.h"
#include "view/jobs/sync_run_actions.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/second_window.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
const QString kKey = QStringLiteral("5a5a5a5a0f0f0f0f5a5a5a5a0f0f0f0f");
const QString kCredential = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
constexpr qint64 kSize = 16 * 1024 * 1024;
constexpr char kSecondWindow[] = "--as-second-window";

QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("rclone|run|job|window|history|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 80);
}

// --- The second window (this binary started again) ------------------------------------

// Runs the saved job as the Job Manager runs it, says "RUNNING <rclone job>"
// once part of it is moved, then closes the window by its close button or
// waits to be ended.
QCoro::Task<void> runTheCopyAndEnd(qint64 jobId, bool closeByButton) {
    const DbResult<Job> job = Job::get(jobId);
    if (!job.ok() || !job.value().id())
        programtest::secondWindowFails(QStringLiteral("the saved job cannot be read"));
    const bool started =
        co_await runSyncAndShowSnackBar(nullptr, &JobStateLogNotifier::instance(), job.value(), {}, false);
    if (!started)
        programtest::secondWindowFails(QStringLiteral("the copy did not start"));
    const QList<qint64> ids = JobStatusNotifier::instance().monitoredServers().keys();
    if (ids.size() != 1)
        programtest::secondWindowFails(QStringLiteral("%1 jobs followed").arg(ids.size()));
    const qint64 rcloneJob = ids.first();
    QDeadlineTimer deadline(60000);
    for (;;) {
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(rcloneJob));
        if (group && group->bytes > 0 && group->bytes < kSize)
            break;
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("the copy was not seen under way"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    programtest::sayRunning(rcloneJob);
    programtest::closeWindowByItsButton(closeByButton);
}

int runAsSecondWindow(int argc, char* argv[]) {
    // --as-second-window <saved job> <main window's port> close|signal
    if (argc < 5)
        return 2;
    const qint64 jobId = QByteArray(argv[2]).toLongLong();
    const QString port = QString::fromLatin1(argv[3]);
    const bool closeByButton = qstrcmp(argv[4], "close") == 0;
    programtest::openAsSecondWindow(argc, argv, port,
                                    [jobId, closeByButton] { return runTheCopyAndEnd(jobId, closeByButton); });
}

// --- The test -------------------------------------------------------------------------

std::optional<History> onlyRowOf(const QTemporaryDir& dir, qint64 jobId) {
    DatabaseProvider::setDatabaseFolder(dir.path());
    const auto close = qScopeGuard([] { DatabaseProvider::close(); });
    const DbResult<QList<History>> rows = History::getHistoryOfJob(jobId);
    if (!rows.ok() || rows.value().size() != 1)
        return std::nullopt;
    return rows.value().first();
}
} // namespace

class TestSecondWindowLeavesRuns : public QObject {
    Q_OBJECT

private slots:
    void theMainWindowFollowsTheRunsOfASecondWindowThatEnds_data() {
        QTest::addColumn<bool>("closeByButton");
        QTest::newRow("its close button") << true;
        QTest::newRow("the system ends it") << false;
    }
    void theMainWindowFollowsTheRunsOfASecondWindowThatEnds() {
        QFETCH(bool, closeByButton);
        QTemporaryDir dir;
        // A saved copy of one big file on the program's own rclone, moved at 512 KiB/s.
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        {
            QFile f(src + QStringLiteral("/big.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(kSize, 'x')), kSize);
        }
        programtest::slowRcloneAndQuietClose(dir);
        DatabaseProvider::setDatabaseFolder(dir.path());
        const DbResult<qint64> inserted =
            Job::insert(programtest::ownConnectionCopy(QStringLiteral("copy"), src, dst, JobConfig{}));
        DatabaseProvider::close();
        QVERIFY(inserted.ok());
        const qint64 jobId = inserted.value();

        // The main window, given the windows' key as a launcher gives it.
        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        // The second window runs the copy and ends.
        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), QString::number(jobId), port,
                                              closeByButton ? QStringLiteral("close") : QStringLiteral("signal")},
                                             closeByButton, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        const std::optional<History> left = onlyRowOf(dir, jobId);
        QVERIFY(left);
        QVERIFY2(left->status() == std::optional<QString>(QStringLiteral("running")), qPrintable(telling(secondLog)));

        // The main window follows it to its end: the row completed with rclone's figures.
        const bool completed = QTest::qWaitFor(
            [&] {
                main.grab();
                const std::optional<History> row = onlyRowOf(dir, jobId);
                return row && row->status() != std::optional<QString>(QStringLiteral("running"));
            },
            180000);
        if (!completed)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(completed, "the second window's run was left running");
        const History row = *onlyRowOf(dir, jobId);
        QCOMPARE(row.status(), std::optional<QString>(QStringLiteral("completed")));
        QCOMPARE(row.numBytes(), std::optional<qint64>(kSize));
        QCOMPARE(row.numFiles(), std::optional<qint64>(1));
        QCOMPARE(QFileInfo(dst + QStringLiteral("/big.bin")).size(), kSize);

        // Its Completed entry, as the next start reads it back: rclone's end and figures.
        QStringList entries;
        const auto successes = [&] {
            DatabaseProvider::setDatabaseFolder(dir.path());
            const auto close = qScopeGuard([] { DatabaseProvider::close(); });
            JobGroupManager table;
            CoreTransferredNotifier reloaded(&table, false);
            QCoro::waitFor(reloaded.initializeFromDb());
            int found = 0;
            entries.clear();
            for (const JobGroupInfoPtr& g : reloaded.state()) {
                entries << QStringLiteral("%1 %2 %3").arg(g->jobGroupIdString, JobGroupInfo::outcomeText(g->outcome)).arg(g->bytes);
                if (g->outcome == JobOutcome::success && g->bytes == kSize)
                    ++found;
            }
            return found;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(successes() == 1, qPrintable(entries.join(u"; ")), 60000);

        programtest::stopLeavingNothing(main);
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], kSecondWindow) == 0)
        return runAsSecondWindow(argc, argv);
    QApplication app(argc, argv);
    TestSecondWindowLeavesRuns test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_second_window_leaves_runs.moc"
