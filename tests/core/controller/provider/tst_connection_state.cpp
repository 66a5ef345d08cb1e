// The connection state the window shows, against real rclone servers: it
// follows each selection's own test, also while the remote list still loads,
// and comes back to "connected" after the embedded rclone was restarted or
// killed.
#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/connection_state.h"
#include "model/global.h"
#include "platform/process.h"

#include "controller/api/api.h"
#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// A connection named `name` to the server `s`, reached at `address` (the server's own by default).
ConnectionInfoPtr connectionTo(const RcloneServer& s, const QString& name, const QString& address = QString()) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = address.isEmpty() ? s.address() : address;
    f.userName = s.user();
    f.password = s.pass();
    f.useAccount = true;
    return ConnectionInfo::create(f);
}
} // namespace

class TestConnectionState : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    std::unique_ptr<ConnectionStateNotifier> m_state;
    QTemporaryDir m_dir;
    // While set, every remote-list load waits (a slow server's list, many remotes).
    bool m_holdRemoteList = false;
    int m_remoteListLoads = 0;

    ConnectionStatus status() const { return m_state->state().status; }

    void holdRemoteLists() {
        m_holdRemoteList = true;
        m_followers.remoteList = [this]() -> QCoro::Task<bool> {
            ++m_remoteListLoads;
            while (m_holdRemoteList) {
                QTimer t;
                t.setSingleShot(true);
                t.start(10);
                co_await t;
            }
            co_return true;
        };
    }

    RcloneSettings settings() const {
        RcloneSettings s;
        s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
        return s;
    }

    // No more listening for connection failures, and the usual answer and
    // still-waiting times again.
    static void stopFollowingWithUsualTimes() {
        API::setConnectionFailureListener({});
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        API::setStillWaitingInterval(API::kDefaultStillWaitingMs);
    }

    // Selects a connection named `name` to `server` reached through `proxy`
    // and waits until its test finds it connected; false when it does not.
    bool selectThroughProxy(const RcloneServer& server, const RcProxy& proxy, const QString& name) {
        m_connections->setSelectedConnection(connectionTo(server, name, proxy.address().chopped(1)));
        const bool connected = QTest::qWaitFor([this] { return status() == ConnectionStatus::connected; });
        QCoro::waitFor(m_connections->waitForSelection());
        return connected;
    }

private slots:
    void initTestCase() {
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
    }

    void init() {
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
        EmbeddedRcloneManager::setInstance(m_manager.get());
        m_state = std::make_unique<ConnectionStateNotifier>();
        m_state->follow(m_connections.get());
        m_state->followEmbeddedServer(m_manager.get());
        m_remoteListLoads = 0;
    }

    void cleanup() {
        m_holdRemoteList = false;
        m_manager->setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
        QCoro::waitFor(m_connections->waitForSelection());
        QCoro::waitFor(m_manager->kill());
        m_state.reset();
        EmbeddedRcloneManager::setInstance(nullptr);
        ConnectionController::setInstance(nullptr);
        m_manager.reset();
        m_connections.reset();
        m_followers = FakeConnectionFollowers();
    }

    // The version test answers long before the remote list of a big server has
    // loaded: the window says "Connected" on the test's answer.
    void connectedBeforeTheRemoteListLoaded() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        holdRemoteLists();
        m_connections->setSelectedConnection(connectionTo(server, QStringLiteral("S")));
        QCOMPARE(status(), ConnectionStatus::connecting);
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        QVERIFY(m_holdRemoteList && m_remoteListLoads == 1); // the list still loads
        QCOMPARE(m_state->state().connection, m_connections->selectedConnection());
    }

    // A switch to a server that does not answer: the state follows the new
    // selection at once, not the old server's answer.
    void aSwitchIsFollowedAtOnce() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        holdRemoteLists();
        m_connections->setSelectedConnection(connectionTo(server, QStringLiteral("S")));
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("gone");
        f.remoteAddress = QStringLiteral("http://127.0.0.1:%1").arg(RcloneServer::freePort());
        const ConnectionInfoPtr gone = ConnectionInfo::create(f);
        m_connections->setSelectedConnection(gone);
        QCOMPARE(m_state->state().connection, gone);
        QVERIFY(status() != ConnectionStatus::connected);
        QTRY_COMPARE(status(), ConnectionStatus::disconnected);
    }

    // Settings -> Restart rclone: "Connecting..." while it restarts, then
    // "Connected" on the new server's answer, with the remote list still loading.
    void connectedAgainAfterARestart() {
        QVERIFY(QCoro::waitFor(m_manager->start(settings())));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(m_manager->port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QTRY_COMPARE(status(), ConnectionStatus::connected);

        QList<ConnectionStatus> seen;
        connect(m_state.get(), &ConnectionStateNotifier::changed, this, [&] { seen << status(); });
        holdRemoteLists();
        const qint64 oldPid = m_manager->processId();
        const RcloneSettings s = settings();
        QVERIFY(QCoro::waitFor(
            m_manager->restart(s.logEnabled, s.logFilePath, s.logLevel, s.globalFlags, s.configPath, s.rclonePath)));
        QVERIFY(!platform::processAlive(oldPid));
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        QVERIFY(seen.contains(ConnectionStatus::connecting));
        QVERIFY(!m_state->state().lost); // a restart asked for is no loss
        QVERIFY(m_holdRemoteList);
        QCOMPARE(m_state->state().connection, m_connections->selectedConnection());
        QCOMPARE(QUrl(m_connections->selectedConnection()->remoteAddress).port(), m_manager->port());
    }

    // A restart that cannot start rclone: the window does not keep saying "Connected".
    void aFailedRestartIsNotConnected() {
        QVERIFY(QCoro::waitFor(m_manager->start(settings())));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(m_manager->port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        const RcloneSettings s = settings();
        // An executable that is no rclone: it ends at once and the restart fails.
        QVERIFY(!QCoro::waitFor(m_manager->restart(false, {}, {}, {}, s.configPath, QStringLiteral("/bin/false"))));
        QCOMPARE(m_manager->port(), -1);
        QCOMPARE(status(), ConnectionStatus::disconnected);
    }

    // A server that stops answering for a while (frozen, or a proxy in front
    // of it that fails) is lost; once it answers again the window comes back
    // by itself, without any other request to notice it.
    void aLostServerThatAnswersAgainIsConnectedAgain() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        m_state->followConnectionFailures();
        QVERIFY(selectThroughProxy(server, proxy, QStringLiteral("P")));

        const int fault = proxy.closeConnections();
        // A request that finds no server: the connection is tested again and found lost.
        QVERIFY(!QCoro::waitFor(API::post(QStringLiteral("core/version"))).answered());
        QTRY_VERIFY(m_state->state().lost);
        QCOMPARE(status(), ConnectionStatus::disconnected);
        const int versionsAsked = proxy.receivedCount("/core/version");
        // Still lost while it does not answer, and tested again meanwhile.
        QTRY_VERIFY(proxy.receivedCount("/core/version") > versionsAsked);
        QVERIFY(m_state->state().lost);

        proxy.removeFault(fault);
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        QVERIFY(!m_state->state().lost);
        API::setConnectionFailureListener({});
    }

    // A listing waits as long as a big folder takes, with no time limit. Past
    // the usual answer time without its answer, the connection is tested
    // again: a server that is only busy answers the test and stays
    // "connected"; one that answers nothing at all is lost. The listing
    // waits on either way, and ends with the folder's entries once its
    // answer comes (in the second case after the server answers again).
    void aListingWithoutAnAnswerHasTheServerTested_data() {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("busy: the version answers at once") << true;
        QTest::newRow("frozen: nothing answers") << false;
    }
    void aListingWithoutAnAnswerHasTheServerTested() {
        QFETCH(bool, serverAnswers);
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const QString folderPath = server.dataDir() + QStringLiteral("/big");
        QVERIFY(QDir().mkpath(folderPath));
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            QFile file(folderPath + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        m_state->followConnectionFailures();
        const auto restore = qScopeGuard([&proxy] {
            proxy.setHolding(false);
            API::setConnectionFailureListener({});
            API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        });
        QVERIFY(selectThroughProxy(server, proxy, QStringLiteral("P")));

        bool leftConnected = false;
        std::optional<FileListing> listing;
        QObject scope;
        connect(m_state.get(), &ConnectionStateNotifier::changed, &scope,
                [&] { leftConnected = leftConnected || status() != ConnectionStatus::connected || m_state->state().lost; });
        API::setAnswerTimeout(1000);
        // The listing's answer (or every answer) is held back.
        if (serverAnswers)
            proxy.setHolding(true, {"/operations/list"});
        else
            proxy.setHolding(true);
        const int versionsAsked = proxy.receivedCount("/core/version");
        auto folder = FileItemPtr::create();
        folder->IsDir = true;
        folder->Remote = QStringLiteral("/");
        folder->Path = folderPath.mid(1);
        QCoro::connect(fetchChildFileItemsResult(folder, false, false, 1), &scope,
                       [&listing](FileListing l) { listing = std::move(l); });
        QTRY_COMPARE(proxy.receivedCount("/operations/list"), 1);

        if (serverAnswers) {
            // Tested again each answer time it waits, and connected throughout.
            QTRY_VERIFY_WITH_TIMEOUT(proxy.receivedCount("/core/version") >= versionsAsked + 2, 30000);
            QCOMPARE(status(), ConnectionStatus::connected);
            QVERIFY(!m_state->state().lost);
            QVERIFY(!leftConnected);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_state->state().lost, 30000);
            QCOMPARE(status(), ConnectionStatus::disconnected);
            QVERIFY(proxy.receivedCount("/core/version") > versionsAsked);
        }
        QVERIFY(!listing); // still waiting: nothing was given up
        QCOMPARE(proxy.receivedCount("/operations/list"), 1);

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(listing.has_value(), 30000);
        QVERIFY2(listing->ok(), qPrintable(listing->error.value_or(QString())));
        QStringList names;
        for (const FileItemPtr& item : listing->items)
            names << item->Name;
        names.sort();
        QCOMPARE(names, (QStringList{"a.txt", "b.txt"}));
        QTRY_COMPARE_WITH_TIMEOUT(status(), ConnectionStatus::connected, 30000);
        QVERIFY(!m_state->state().lost);
        QCOMPARE(leftConnected, !serverAnswers);
    }

    // An outside rclone that freezes while a listing waits (no time limit) is
    // told within seconds: the test made when the listing has waited a while
    // has its own short limit, not the usual answer time. The answer time is
    // set far longer than the wait here, so only the short limit can bring
    // the "not answering" state within it.
    void aFrozenOutsideServerIsToldLongBeforeTheAnswerTime() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        m_state->followConnectionFailures();
        constexpr int longAnswerTimeMs = 180000;
        const auto restore = qScopeGuard([&proxy] {
            proxy.setHolding(false);
            stopFollowingWithUsualTimes();
        });
        QVERIFY(selectThroughProxy(server, proxy, QStringLiteral("Outside")));
        QVERIFY(!m_state->state().connection->isInternal);

        API::setAnswerTimeout(longAnswerTimeMs);
        API::setStillWaitingInterval(500);
        QVERIFY(API::quickTestTimeout() < longAnswerTimeMs / 4);
        proxy.setHolding(true); // frozen: nothing answers any more
        const int versionsAsked = proxy.receivedCount("/core/version");
        std::optional<FileListing> listing;
        QObject scope;
        auto folder = FileItemPtr::create();
        folder->IsDir = true;
        folder->Remote = QStringLiteral("/");
        folder->Path = server.dataDir().mid(1);
        QCoro::connect(fetchChildFileItemsResult(folder, false, false, 1), &scope,
                       [&listing](FileListing l) { listing = std::move(l); });
        QTRY_VERIFY_WITH_TIMEOUT(proxy.receivedCount("/core/version") > versionsAsked, 30000);

        // Ends well before the usual (here very long) answer time could run out.
        QTRY_VERIFY2_WITH_TIMEOUT(m_state->state().lost,
                                  "a frozen outside server was not told while a listing waited: "
                                  "its test waited the usual answer time, not the short limit",
                                  longAnswerTimeMs / 3);
        QCOMPARE(status(), ConnectionStatus::disconnected);
        QVERIFY(!listing); // the listing itself still waits

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(listing.has_value(), 30000);
        QVERIFY2(listing->ok(), qPrintable(listing->error.value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(status(), ConnectionStatus::connected, 30000);
    }

    // An outside rclone that freezes while more requests wait for it than the
    // toolkit opens connections to one server (a burst of calls, each holding
    // its connection): the short test made while they wait is not queued
    // behind them, and the window tells that rclone does not answer long
    // before the usual answer time.
    void aFrozenOutsideServerIsToldWhileItsConnectionsAreAllHeld() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        m_state->followConnectionFailures();
        constexpr int longAnswerTimeMs = 180000;
        std::vector<std::unique_ptr<API::CancelToken>> tokens;
        const auto restore = qScopeGuard([&proxy, &tokens] {
            for (auto& t : tokens)
                t->cancel();
            proxy.setHolding(false);
            stopFollowingWithUsualTimes();
        });
        QVERIFY(selectThroughProxy(server, proxy, QStringLiteral("Outside")));
        QVERIFY(!m_state->state().connection->isInternal);

        API::setAnswerTimeout(longAnswerTimeMs);
        API::setStillWaitingInterval(500);
        proxy.setHolding(true); // frozen: nothing answers any more
        constexpr int kCalls = 8; // more than the connections per server (six)
        const int statsAsked = proxy.receivedCount("/core/stats");
        const int versionsAsked = proxy.receivedCount("/core/version");
        auto answered = std::make_shared<int>(0);
        for (int i = 0; i < kCalls; ++i) {
            tokens.push_back(std::make_unique<API::CancelToken>());
            [](QPointer<API::CancelToken> token, std::shared_ptr<int> answered) -> QCoro::Task<void> {
                const API::HttpResponse r =
                    co_await API::post(QStringLiteral("core/stats"), API::Body(), API::kNoTimeLimit, token);
                if (r.answered())
                    ++*answered;
            }(tokens.back().get(), answered);
        }
        QTRY_COMPARE_WITH_TIMEOUT(proxy.receivedCount("/core/stats") - statsAsked, 6, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(proxy.receivedCount("/core/version") > versionsAsked,
                                  "the short test waited behind the held calls", 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(m_state->state().lost,
                                  "a frozen outside server was not told while its connections were all held",
                                  longAnswerTimeMs / 3);
        QCOMPARE(status(), ConnectionStatus::disconnected);
        QCOMPARE(*answered, 0); // the calls themselves still wait

        proxy.setHolding(false);
        QTRY_COMPARE_WITH_TIMEOUT(*answered, kCalls, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), ConnectionStatus::connected, 30000);
    }

    // rclone killed from outside and started again by the program: "Connected"
    // comes back although the remote list of the new server still loads.
    void connectedAgainAfterAKill() {
        m_manager->setLossPolicy(EmbeddedRcloneManager::LossPolicy::restart);
        QVERIFY(QCoro::waitFor(m_manager->start(settings())));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(m_manager->port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        holdRemoteLists();
        const qint64 pid = m_manager->processId();
        QVERIFY(platform::forceEndProcess(pid));
        QTRY_VERIFY(m_state->state().lost);
        QTRY_COMPARE(status(), ConnectionStatus::connected);
        QVERIFY(m_manager->processId() != pid);
        QVERIFY(m_holdRemoteList);
    }
};

QTEST_GUILESS_MAIN(TestConnectionState)
#include "tst_connection_state.moc"
