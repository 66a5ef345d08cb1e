// The user logs out of the desktop while the program's scheduled copy runs on
// its own rclone: the desktop's session manager asks the program to save
// itself before the shutdown (XSMP, on a real X server with the toolkit's xcb
// platform), and the program records the run as quitting from the window
// records it (cancelled at quit, with what was moved), stops its rclone, and
// ends in the time a desktop gives it.
#include "support/fake_status_notifier_watcher.h"
#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/x_session_manager.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <X11/SM/SM.h>

namespace {
const QString kCredential = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kSize = 16 * 1024 * 1024;

// The last lines of a log that tell what happened to jobs, rclone, the
// session and the end.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(
        QStringLiteral("job|rclone|quit|end|record|error|warn|fail|signal|system|session|logout"),
        QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re);
}
} // namespace

class TestLogoutRecordsRuns : public QObject {
    Q_OBJECT

    bool m_x = false;

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        // The program runs on a private X server with the xcb platform: its
        // session management is the toolkit's xcb one (XSMP).
        m_x = startPrivateXServer();
        QVERIFY2(m_x, "no X server (Xvfb) could be started");
    }
    void cleanupTestCase() { stopPrivateXServer(); }

    void aRunUnderWayIsRecordedWhenTheDesktopLogsOut_data() {
        QTest::addColumn<int>("saveType");
        QTest::addColumn<int>("interactStyle");
        // Whether the program is asked to save its data (the toolkit's
        // commit-data request) before the logout ends it.
        QTest::addColumn<bool>("savesData");
        // Desktops save the data and the session, or the data alone, before
        // a logout: the program records its runs then, and ends. Asked to
        // save its local state only, it hears of the logout when it is told
        // to die.
        QTest::newRow("data and session saved, the user may be asked")
            << int(SmSaveBoth) << int(SmInteractStyleAny) << true;
        QTest::newRow("data saved, no questions") << int(SmSaveGlobal) << int(SmInteractStyleNone) << true;
        QTest::newRow("local state saved, then told to die") << int(SmSaveLocal) << int(SmInteractStyleNone) << false;
    }
    void aRunUnderWayIsRecordedWhenTheDesktopLogsOut() {
        QFETCH(int, saveType);
        QFETCH(int, interactStyle);
        QFETCH(bool, savesData);
        QTemporaryDir dir;
        // A copy of the program's own connection, due at the start of the
        // coming minute, that its rclone moves for half a minute.
        programtest::SlowScheduledCopy copy;
        programtest::prepareSlowScheduledCopy(dir, kSize, copy);
        if (QTest::currentTestFailed())
            return;

        // The desktop's session manager, which the program finds in its
        // environment as a desktop session's programs do.
        XSessionManager session;
        QVERIFY2(session.isListening(), qPrintable(session.error()));
        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SESSION_MANAGER"), session.address());
        // No ICE credentials: the manager takes local connections.
        env.insert(QStringLiteral("ICEAUTHORITY"), dir.filePath(QStringLiteral("ICEauthority")));

        // Declared after the session manager: the program ends before it.
        programtest::ProgramRun run(dir);
        run.start(env);
        QProcess& main = run.main;
        QVERIFY(main.waitForStarted());
        const QByteArray& log = run.log;
        const auto grab = [&] { return run.grab(); };

        // The program joins the session as it starts.
        QTRY_VERIFY2_WITH_TIMEOUT(session.registeredCount() == 1 || main.state() != QProcess::Running,
                                  qPrintable(session.account()), 60000);
        if (session.registeredCount() != 1)
            qWarning().noquote() << telling(grab());
        QVERIFY2(session.registeredCount() == 1,
                 qPrintable(QStringLiteral("the program did not join the session:\n") + session.account()));

        // The copy is under way (the rclone's answer is awaited on the event
        // loop: the session manager keeps answering).
        programtest::awaitCopyUnderWay(
            run, [&] { return programtest::movedByProgramsRclone(dir, kCredential, true); }, kSize, copy.due, telling);
        if (QTest::currentTestFailed())
            return;

        // The user logs out; the program ends in the time a desktop gives it.
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(session.logOut(saveType, interactStyle), 1);
        const bool ended = QTest::qWaitFor([&] { return main.state() == QProcess::NotRunning; }, 30000);
        const qint64 took = ending.elapsed();
        grab();
        const QString account = QStringLiteral("\nthe session:\n") + session.account();
        if (!ended)
            qWarning().noquote() << telling(log);
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end within 30 s of the logout") + account));
        QVERIFY2(took < 15000, qPrintable(QStringLiteral("ending took %1 ms").arg(took) + account));
        QCOMPARE(main.exitStatus(), QProcess::NormalExit);
        QCOMPARE(main.exitCode(), 0);
        // It did not hold the logout back.
        const XSessionManager::Client& client = *session.clients().constFirst();
        QVERIFY2(!client.cancelledShutdown, qPrintable(account));
        if (savesData) {
            // Its runs were recorded while the data was saved: a desktop may
            // end its programs as soon as they say they are done.
            QVERIFY2(!client.toldToDie,
                     qPrintable(QStringLiteral("the program ended only when told to die") + account));
        } else {
            QVERIFY2(client.saveDone && client.toldToDie, qPrintable(account));
        }
        // Its rclone was stopped with it (the settings say so by default), and
        // the copy with it.
        const QStringList left = programtest::endLeftovers(dir, 10000);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));

        // The run's history row: cancelled at quit, with what was moved.
        qint64 moved = -1;
        programtest::checkRunCancelledAtQuit(dir, copy.jobId, kSize, telling(log), account, moved);
    }
};

QTEST_MAIN(TestLogoutRecordsRuns)
#include "tst_logout_records_runs.moc"
