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

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff");

QJsonObject call(const QString& endpoint, const QJsonObject& params) {
    const API::HttpResponse r = QCoro::waitFor(API::post(endpoint, params));
    return r.json().value_or(QJsonObject());
}
} // namespace

class TestClientWindowQuit : public QObject {
    Q_OBJECT
    FakeConnectionFollowers m_followers;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    // This window's manager once it uses the main window's rclone (started by
    // m_manager, as the main window starts it).
    std::unique_ptr<EmbeddedRcloneManager> m_onMainWindowsRclone;
    std::unique_ptr<jobtest::TempDatabase> m_db;
    std::unique_ptr<CommServer> m_mainWindowServer;
    QTemporaryDir m_dir;
    JobStateLogNotifier m_log;
    QWidget m_window;

    QString data(const QString& name) const { return m_dir.filePath(QStringLiteral("data/") + name); }

    // This window now uses the rclone the main window started: it found it
    // running, as a second window does, and did not start it.
    void useTheMainWindowsRclone() {
        if (!m_onMainWindowsRclone) {
            m_onMainWindowsRclone = std::make_unique<EmbeddedRcloneManager>();
            m_onMainWindowsRclone->setPreferences(&m_prefs->prefs());
            m_onMainWindowsRclone->setStartupProbe(50, 400);
            m_onMainWindowsRclone->setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
            RcloneSettings s;
            s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
            QVERIFY(QCoro::waitFor(m_onMainWindowsRclone->start(s)));
        }
        QCOMPARE(m_onMainWindowsRclone->port(), m_manager->port());
        QCOMPARE(m_onMainWindowsRclone->processId(), m_manager->processId());
        QVERIFY(!m_onMainWindowsRclone->launchedServerInUse());
        EmbeddedRcloneManager::setInstance(m_onMainWindowsRclone.get());
    }

    // A copy of this window under way on the main window's rclone, in its own folders.
    struct Copy {
        Job job;
        RunSyncResult run;
        JobGroupInfoPtr group;
    };
    void startCopy(const QString& under, Copy* copy) {
        const qint64 size = 8 * 1024 * 1024;
        QVERIFY(writeFile(data(under + QStringLiteral("/src/big.bin")), QByteArray(size, 'x')));
        QCOMPARE(call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).value("rate").toString(),
                 QStringLiteral("256Ki"));
        copy->job = jobtest::savedJob(
            jobtest::makeJob(data(under + QStringLiteral("/src")), data(under + QStringLiteral("/dst"))));
        copy->run = QCoro::waitFor(runSync(copy->job, &m_log));
        QVERIFY2(copy->run.started, qPrintable(copy->run.error));
        copy->group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(copy->run.rcloneJobId));
        QVERIFY(copy->group);
        QTRY_VERIFY_WITH_TIMEOUT(copy->group->bytes > 0 && copy->group->totalBytes == size, 60000);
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
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.close();
        m_secrets = installFakeSecretStore();
        forgetEmbeddedServerCredential();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        m_manager = std::make_unique<EmbeddedRcloneManager>();
        m_manager->setPreferences(&m_prefs->prefs());
        m_manager->setFirstPort(RcloneServer::freePort());
        m_manager->setStartupProbe(50, 400);
        m_manager->setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
        EmbeddedRcloneManager::setInstance(m_manager.get());
        RcloneSettings s;
        s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
        QVERIFY(QCoro::waitFor(m_manager->start(s)));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(m_manager->port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QVERIFY(m_connections->selectedConnection() && m_connections->selectedConnection()->isInternal);

        m_db = std::make_unique<jobtest::TempDatabase>();
        TabConfig::instance().addLocalDisk(QStringLiteral("/"));
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 200;
        t.slowCycle = 100;
        JobStatusNotifier::instance().setTimings(t);

        m_window.resize(1000, 700);
        DialogHost::instance().attach(&m_window);
        installConfirmDialog();
        m_window.show();

        // The main window's inter-window server; this process is window 2.
        m_mainWindowServer = std::make_unique<CommServer>(RcloneServer::freePort());
        QVERIFY(m_mainWindowServer->start());
        Global::setCommClientAuthKey(kKey);
        Global::setWindowId(2);
    }

    void cleanupTestCase() {
        quitDependencies() = {};
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        EmbeddedRcloneManager::setInstance(m_manager.get());
        m_onMainWindowsRclone.reset();
        QCoro::waitFor(m_manager->kill());
        QCoro::waitFor(m_manager->stop());
        m_db.reset();
    }

    void aSecondWindowsCopyIsRecordedWhenTheMainWindowQuits() {
        // This window, connected to the main window as the program connects it.
        QSignalSpy authenticated(m_mainWindowServer.get(), &CommServer::clientAuthenticated);
        startup::CommandLine cmd;
        cmd.kind = startup::Kind::ClientWindow;
        cmd.windowId = 2;
        cmd.commPort = m_mainWindowServer->port();
        cmd.key = kKey;
        startup::startMessaging(cmd, m_prefs->prefs());
        QPointer<CommClient> client = Global::commClient();
        QVERIFY(client);
        QList<int> exits;
        client->setExitHandler([&exits](int code) { exits << code; });
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, 30000);

        // Its copy, under way.
        const qint64 size = 8 * 1024 * 1024;
        QVERIFY(writeFile(data(QStringLiteral("src/big.bin")), QByteArray(size, 'x')));
        QCOMPARE(call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).value("rate").toString(),
                 QStringLiteral("256Ki"));
        const Job job = jobtest::savedJob(jobtest::makeJob(data(QStringLiteral("src")), data(QStringLiteral("dst"))));
        const RunSyncResult run = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(run.started, qPrintable(run.error));
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(run.rcloneJobId));
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0 && group->totalBytes == size, 60000);

        // The main window quits: it has no job of its own, asks this window,
        // which says it runs one, and the user confirms.
        QuitDependencies& d = quitDependencies();
        d.server = [this] { return m_mainWindowServer.get(); };
        d.hasJobsRunning = [] { return false; };
        d.prefs = [this] { return &m_prefs->prefs(); };
        d.clientsEndWaitMs = 60000;
        // What the history row says when the main window stops rclone.
        std::optional<QString> rowWhenRcloneStops;
        QList<bool> ends;
        d.closeApp = [&](bool kill) -> QCoro::Task<void> {
            ends << kill;
            const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
            rowWhenRcloneStops = rows.isEmpty() ? QString() : rows[0].status().value_or(QString());
            co_return;
        };
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        bool done = false;
        QObject scope;
        QCoro::connect(processMainAppQuit(), &scope, [&](bool) { done = true; });
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 30000);
        const qint64 seen = group->bytes;
        DialogHost::instance().closeTop(QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);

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
        QSignalSpy authenticated(m_mainWindowServer.get(), &CommServer::clientAuthenticated);
        startup::CommandLine cmd;
        cmd.kind = startup::Kind::ClientWindow;
        cmd.windowId = 2;
        cmd.commPort = m_mainWindowServer->port();
        cmd.key = kKey;
        startup::startMessaging(cmd, m_prefs->prefs());
        QPointer<CommClient> client = Global::commClient();
        QVERIFY(client);
        QList<int> exits;
        client->setExitHandler([&exits](int code) { exits << code; });
        QTRY_COMPARE_WITH_TIMEOUT(authenticated.count(), 1, 30000);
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
