// The desktop ends the program (a logout sends SIGTERM, a closed terminal
// SIGHUP) while its scheduled copy runs on the program's own rclone: the
// program ends in the time a desktop gives it, and before it does, it records
// the run as quitting from the window records it (cancelled at quit, with
// what was moved), stops its rclone as the settings say, and the next start
// reads that record back.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "l10n/app_localizations.h"

#include "support/program_process.h"
#include "support/program_runs.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
const QString kCredential = QStringLiteral("fedcba9876543210fedcba9876543210");
constexpr qint64 kSize = 16 * 1024 * 1024;

// The last lines of a log that tell what happened to jobs, rclone and the end.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|quit|end|record|error|warn|fail|signal|system"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re);
}
} // namespace

class TestTerminationRecordsRuns : public QObject {
    Q_OBJECT

private slots:
    void aRunUnderWayIsRecordedWhenTheSystemEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
    }
    void aRunUnderWayIsRecordedWhenTheSystemEndsTheProgram() {
        QFETCH(int, signal);
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        QTemporaryDir dir;
        // A copy of the program's own connection, due at the start of the
        // coming minute, that its rclone moves for half a minute.
        programtest::SlowScheduledCopy copy;
        programtest::prepareSlowScheduledCopy(dir, kSize, copy);
        if (QTest::currentTestFailed())
            return;
        const QString& src = copy.src;

        programtest::ProgramRun run(dir);
        run.start(programtest::envWithDatabase(dir, kCredential));
        QProcess& main = run.main;
        QVERIFY(main.waitForStarted());
        const QByteArray& log = run.log;
        const auto grab = [&] { return run.grab(); };

        // The copy is under way.
        programtest::awaitCopyUnderWay(
            run, [&] { return programtest::movedByProgramsRclone(dir, kCredential, false); }, kSize, copy.due, telling);
        if (QTest::currentTestFailed())
            return;

        // The system asks the program to end; it ends in the time a desktop gives it.
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(::kill(pid_t(main.processId()), signal), 0);
        const bool ended = main.waitForFinished(30000);
        grab();
        if (!ended)
            qWarning().noquote() << telling(log);
        QVERIFY2(ended, "the program did not end within 30 s of the signal");
        QVERIFY2(ending.elapsed() < 15000, qPrintable(QStringLiteral("ending took %1 ms").arg(ending.elapsed())));
        QCOMPARE(main.exitStatus(), QProcess::NormalExit);
        QCOMPARE(main.exitCode(), 0);
        // Its rclone was stopped with it (the settings say so by default), and
        // the copy with it.
        const QStringList left = programtest::endLeftovers(dir, 10000);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));

        // The run's history row: cancelled at quit, with what was moved.
        qint64 moved = -1;
        programtest::checkRunCancelledAtQuit(dir, copy.jobId, kSize, telling(log), std::nullopt, moved);
        if (QTest::currentTestFailed())
            return;
        const AppLocalizations& t = AppLocalizations::current();

        // The next start reads the run back from its stored group: the same end.
        DatabaseProvider::setDatabaseFolder(dir.path());
        const auto cleanDb = qScopeGuard([] { DatabaseProvider::close(); });
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> found;
        for (const JobGroupInfoPtr& g : reloaded.state())
            if (g->srcPath == src || g->srcRemote.contains(src))
                found << g;
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->outcome, JobOutcome::failed);
        QCOMPARE(found[0]->jobError, t.runCancelledAtQuit());
        QCOMPARE(found[0]->bytes, moved);
    }
};

QTEST_MAIN(TestTerminationRecordsRuns)
#include "tst_termination_records_runs.moc"
