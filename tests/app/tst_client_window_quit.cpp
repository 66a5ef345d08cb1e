// A second window runs a copy on the program's own rclone while the main
// window quits (stopping rclone, as the settings say): the second window,
// told to end, records its run as the main window records its own (cancelled
// at quit, with what was moved) before the main window stops rclone, and the
// next start reads that record back. This process is the second window (its
// messaging as the program sets it up, its rclone and its copy); the main
// window's quit talks to it through a real inter-window server.
#include "startup.h"
#include "window_messaging.h"
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "model/rclone_settings.h"
#include "util/app_quit.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/own_rclone.h"
#include "support/end_on_crash.h"
#include "support/ui/quit_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff");

QJsonObject call(const QString& endpoint, const QJsonObject& params) { return ownCall(endpoint, params); }
} // namespace

class TestClientWindowQuit : public QObject {
    Q_OBJECT
    // The rclone the main window started (as it starts it).
    OwnRclone m_own;
    // This window's manager once it uses the main window's rclone.
    std::unique_ptr<EmbeddedRcloneManager> m_onMainWindowsRclone;
    std::unique_ptr<CommServer> m_mainWindowServer;
    JobStateLogNotifier m_log;
    QWidget m_window;
    // The windows' connections made by the tests.
    QList<QPointer<CommClient>> m_clients;

    QString data(const QString& name) const { return m_own.data(name); }
    Preferences* prefs() { return &m_own.prefs(); }

    // This window now uses the rclone the main window started: it found it
    // running, as a second window does, and did not start it.
    void useTheMainWindowsRclone() {
        if (!m_onMainWindowsRclone) {
            m_onMainWindowsRclone = m_own.managerOfAnotherWindow();
            QVERIFY(QCoro::waitFor(m_onMainWindowsRclone->start(m_own.settings())));
        }
        QCOMPARE(m_onMainWindowsRclone->port(), m_own.manager().port());
        QCOMPARE(m_onMainWindowsRclone->processId(), m_own.manager().processId());
        QVERIFY(!m_onMainWindowsRclone->launchedServerInUse());
        EmbeddedRcloneManager::setInstance(m_onMainWindowsRclone.get());
    }

    // This window connected to the main window as the program connects it;
    // `exits` gets the codes it is told to end with (it is shared: a window a
    // failed test left connected may be told to end later).
    void connectToTheMainWindow(const std::shared_ptr<QList<int>>& exits) {
        QSignalSpy authenticated(m_mainWindowServer.get(), &CommServer::clientAuthenticated);
        startup::CommandLine cmd;
        cmd.kind = startup::Kind::ClientWindow;
        cmd.windowId = 2;
        cmd.commPort = m_mainWindowServer->port();
        cmd.key = kKey;
        startup::startMessaging(cmd, m_own.prefs());
        QPointer<CommClient> client = Global::commClient();
        QVERIFY(client);
        client->setExitHandler([exits](int code) { *exits << code; });
        m_clients << client;
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, 30000);
    }

    // A copy of this window under way on the main window's rclone, in its own folders.
    using Copy = SlowCopy;
    void startCopy(const QString& under, Copy* copy) {
        const qint64 size = 8 * 1024 * 1024;
        startSlowCopy(m_own, under + QStringLiteral("/src"), under + QStringLiteral("/dst"), size, &m_log, copy);
    }

    // How the run was recorded: its history row and its group as the next start reads it.
    void verifyRecorded(const Copy& copy, bool rcloneStops) {
        const AppLocalizations& t = AppLocalizations::current();
        const QString said = rcloneStops ? t.runCancelledAtQuit() : t.runStillRunningAtQuit();
        const QList<History> rows = History::getHistoryOfJob(*copy.job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(said));
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(copy.group);
        QVERIFY(back);
        QCOMPARE(back->outcome, rcloneStops ? JobOutcome::failed : JobOutcome::unknown);
        QCOMPARE(back->jobError, said);
        QCOMPARE(copy.group->runsOnAfterQuit, !rcloneStops);
        QVERIFY(!JobStatusNotifier::instance().isMonitored(copy.run.rcloneJobId));
        // rclone itself tells whether the copy was stopped or goes on.
        const QJsonObject status = call(QStringLiteral("job/status"), QJsonObject{{"jobid", copy.run.rcloneJobId}});
        QCOMPARE(status.value("finished").toBool(), rcloneStops);
        if (!rcloneStops)
            call(QStringLiteral("job/stop"), QJsonObject{{"jobid", copy.run.rcloneJobId}});
    }

private slots:
    void initTestCase() {
        quitWaits() = QuitWaits{60000, 60000};
        QVERIFY2(m_own.start(), qPrintable(m_own.lastError()));
        // Should this test crash, its rclone goes with it.
        rctest::endOnCrash(m_own.manager().processId());
        quittest::askIn(m_window);

        // The main window's inter-window server; this process is window 2.
        m_mainWindowServer = std::make_unique<CommServer>(RcloneServer::freePort());
        QVERIFY(m_mainWindowServer->start());
        Global::setCommClientAuthKey(kKey);
        Global::setWindowId(2);
    }

    // A window a failed test left connected is told nothing more.
    void cleanup() {
        for (const QPointer<CommClient>& client : std::as_const(m_clients))
            if (client)
                client->disconnect();
        m_clients.clear();
    }

    void cleanupTestCase() {
        quitDependencies() = {};
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        EmbeddedRcloneManager::setInstance(&m_own.manager());
        m_onMainWindowsRclone.reset();
        m_own.stop();
    }

    void aSecondWindowsCopyIsRecordedWhenTheMainWindowQuits() {
        // This window, connected to the main window as the program connects it.
        const auto exitsSeen = std::make_shared<QList<int>>();
        const QList<int>& exits = *exitsSeen;
        connectToTheMainWindow(exitsSeen);
        if (QTest::currentTestFailed())
            return;

        // Its copy, under way.
        const qint64 size = 8 * 1024 * 1024;
        SlowCopy copy;
        startSlowCopy(m_own, QStringLiteral("src"), QStringLiteral("dst"), size, &m_log, &copy);
        if (QTest::currentTestFailed())
            return;
        const Job& job = copy.job;
        const RunSyncResult& run = copy.run;
        const JobGroupInfoPtr group = copy.group;

        // The main window quits: it has no job of its own, asks this window,
        // which says it runs one, and the user confirms.
        QuitDependencies& d = quitDependencies();
        d.server = [this] { return m_mainWindowServer.get(); };
        d.hasJobsRunning = [] { return false; };
        d.prefs = [this] { return prefs(); };
        d.clientsEndWaitMs = 60000;
        // What the history row says when the main window stops rclone (kept
        // apart from this function: the quit may end after a failed check).
        struct AtEnd {
            std::optional<QString> row;
            QList<bool> ends;
        };
        const auto atEnd = std::make_shared<AtEnd>();
        const std::optional<QString>& rowWhenRcloneStops = atEnd->row;
        const QList<bool>& ends = atEnd->ends;
        d.closeApp = [atEnd, jobId = *job.id()](bool kill) -> QCoro::Task<void> {
            atEnd->ends << kill;
            const QList<History> rows = History::getHistoryOfJob(jobId).value();
            atEnd->row = rows.isEmpty() ? QString() : rows[0].status().value_or(QString());
            co_return;
        };
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing within 30 s");
        QCOMPARE(quit.questions(), 1);
        const qint64 seen = group->bytes;
        DialogHost::instance().closeTop(QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 120000);

        // This window recorded its run, closed its connection and ended,
        // before the main window stopped rclone.
        QCOMPARE(exits, QList<int>{0});
        QCOMPARE(ends, QList<bool>{true});
        QCOMPARE(rowWhenRcloneStops, std::optional<QString>(QStringLiteral("error")));
        QVERIFY(m_mainWindowServer->getClients().isEmpty());
        QVERIFY(!JobStatusNotifier::instance().isMonitored(run.rcloneJobId));

        // As the main window records its own runs: cancelled at quit, with what was moved.
        const AppLocalizations& t = AppLocalizations::current();
        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("error"));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
        const qint64 moved = rows[0].numBytes().value_or(-1);
        QVERIFY2(moved >= seen && moved < size, qPrintable(QString::number(moved)));
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QCOMPARE(back->outcome, JobOutcome::failed);
        QCOMPARE(back->jobError, t.runCancelledAtQuit());
        QCOMPARE(back->bytes, moved);
        QVERIFY(QFileInfo(data(QStringLiteral("dst/big.bin"))).size() < size);
    }
    // The main window's quit tells whether it stops rclone; a second window on
    // the main window's rclone records its runs by that answer, as the main
    // window records its own.
    void aSecondWindowOnTheMainWindowsRcloneRecordsItsRunsAsTheQuitSays_data() {
        QTest::addColumn<bool>("rcloneStops");
        QTest::newRow("the quit stops rclone") << true;
        QTest::newRow("the quit keeps rclone") << false;
    }
    void aSecondWindowOnTheMainWindowsRcloneRecordsItsRunsAsTheQuitSays() {
        QFETCH(bool, rcloneStops);
        useTheMainWindowsRclone();
        if (QTest::currentTestFailed())
            return;
        const auto exitsSeen = std::make_shared<QList<int>>();
        const QList<int>& exits = *exitsSeen;
        connectToTheMainWindow(exitsSeen);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_mainWindowServer->getClients().size(), 1, 30000);

        Copy copy;
        startCopy(rcloneStops ? QStringLiteral("stops") : QStringLiteral("kept"), &copy);
        if (QTest::currentTestFailed())
            return;

        // The main window ends its windows as its quit does, saying what becomes of rclone.
        quitDependencies().clientsEndWaitMs = 60000;
        bool done = false;
        QObject scope;
        QCoro::connect(endClientWindows(m_mainWindowServer.get(), rcloneStops), &scope, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        // This window recorded its run and ended.
        QTRY_COMPARE_WITH_TIMEOUT(exits, QList<int>{0}, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(m_mainWindowServer->getClients().isEmpty(), 30000);
        verifyRecorded(copy, rcloneStops);
    }

    // A second window ended on its own (the desktop's logout, a SIGTERM): the
    // main window and its rclone go on, and so do this window's runs on it.
    void aSecondWindowEndedOnItsOwnRecordsItsRunsAsGoingOn() {
        useTheMainWindowsRclone();
        if (QTest::currentTestFailed())
            return;
        Copy copy;
        startCopy(QStringLiteral("alone"), &copy);
        if (QTest::currentTestFailed())
            return;
        // What the program's termination handling records before it ends.
        QCoro::waitFor(startup::recordRunsOnEnd());
        verifyRecorded(copy, false);
    }
};

QTEST_MAIN(TestClientWindowQuit)
#include "tst_client_window_quit.moc"
