// Connections: storing, loading, passwords, selection and its steps.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/fake_connection_followers.h"
#include "support/rc_test_helpers.h"
#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "util/log.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The account defaults to "u" and "p", so a test that checks passwords passes its own. The
// internal flag is not set here, which makes the entry an external one.
ConnectionInfoPtr external(const QString& name, const QString& address, const QString& user = QStringLiteral("u"),
                           const QString& pass = QStringLiteral("p")) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    return ConnectionInfo::create(f);
}

// Text that is not JSON, or whose top level is not an object, gives an empty object. A missing key
// then reads as an empty string, so comparing a value with QString() accepts both an absent and an
// empty one.
QJsonObject parse(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

using rctest::logMentions;
} // namespace

// Runs the connection controller against a fake secret store, temporary preferences and a real
// rclone. The server is shared by the whole run, while init() builds the store, the preferences
// and the controller anew for each test. The controller passes follow-up work, such as loading
// remotes or renaming jobs, to m_followers, whose hooks the tests replace to count or steer it.
// Selecting a connection goes on after the call returns, so a test waits with waitForSelection()
// before it checks the outcome.
class TestConnectionController : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
    std::unique_ptr<RcloneServer> m_server;
    // Shared with the installed store, so a test can seed and inspect the stored secrets directly,
    // without going through the controller.
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_controller;
    // Filled by the handler connected in init(), one entry for each selection, ending in "true"
    // for the internal connection and "false" for an external one.
    QStringList m_events;

    ConnectionController& ctl() { return *m_controller; }
    Preferences& prefs() { return m_prefs->prefs(); }

private slots:
    // When this check fails Qt Test runs none of the test functions, so they can use m_server
    // without testing it.
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() { m_server.reset(); }

    // The order matters: the secret store has to be installed before the controller's init(),
    // which reads the passwords, and the controller has to be the instance before anything looks
    // it up through instance().
    void init() {
        m_secrets = installFakeSecretStore();
        m_prefs = std::make_unique<TempPrefs>();
        m_controller = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_controller.get());
        QCoro::waitFor(ctl().init(&prefs()));
        // Assigned in place, because the controller keeps using this same object. Hooks that a
        // test sets on m_followers later therefore reach the controller already made.
        m_followers = FakeConnectionFollowers();
        m_events.clear();
        // What the selection announces to whoever records usage events.
        connect(m_controller.get(), &ConnectionController::connectionSelected, this, [this](bool isInternal) {
            m_events << QStringLiteral("connection_selected:") + (isInternal ? QStringLiteral("true") : QStringLiteral("false"));
        });
        // Cleared last, so that logMentions() finds what the test itself caused and nothing from
        // the set-up above.
        Global::logger().clear();
    }
    // A selection may still be running when a test returns. It is waited for while the controller
    // exists and is still the instance, because its steps use both.
    void cleanup() {
        if (m_controller)
            QCoro::waitFor(ctl().waitForSelection());
        ConnectionController::setInstance(nullptr);
        m_controller.reset();
        // The hooks capture local variables of the finished test by reference, so they are dropped
        // before the next test starts.
        m_followers = FakeConnectionFollowers();
    }

    void storedValuesTakeDefaults_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<bool>("disableSsl");
        QTest::addColumn<bool>("internal");
        QTest::newRow("name only") << R"({"displayName":"a"})" << "http://127.0.0.1:5572" << true << false << false;
        // A null counts like a missing key: the address and the account flag take the same
        // defaults as in the row above.
        QTest::newRow("nulls") << R"({"displayName":"a","remoteAddress":null,"useAccount":null})" << "http://127.0.0.1:5572" << true << false << false;
        QTest::newRow("all set") << "{\"displayName\":\"a\",\"remoteAddress\":\"https://x:1\",\"useAccount\":false,\"disableSSLVerification\":true}" << "https://x:1" << false << true << false;
        // The embedded rclone's name does not make a server internal: only the stored flag does.
        QTest::newRow("reserved name") << R"({"displayName":"Embedded Rclone","isInternal":false})" << "http://127.0.0.1:5572" << true << false << false;
        QTest::newRow("flag") << R"({"displayName":"x","isInternal":true})" << "http://127.0.0.1:5572" << true << false << true;
    }
    void storedValuesTakeDefaults() {
        QFETCH(QString, json);
        QFETCH(QString, address);
        QFETCH(bool, useAccount);
        QFETCH(bool, disableSsl);
        QFETCH(bool, internal);
        const ConnectionInfoPtr c = ConnectionInfo::fromJson(parse(json));
        QVERIFY(c);
        QCOMPARE(c->remoteAddress, address);
        QCOMPARE(c->useAccount, useAccount);
        QCOMPARE(c->disableSSLVerification, disableSsl);
        QCOMPARE(c->isInternal, internal);
        // The text shown for editing has to start from the loaded address, defaults included,
        // since saving takes the typed texts.
        QCOMPARE(c->remoteAddressController.text, address);
    }

    void toJsonTakesTheTypedTexts() {
        ConnectionInfoPtr c = external(QStringLiteral("a"), QStringLiteral("http://h:1"));
        // The typed text alone is changed here and displayName is still "a". Making the JSON
        // copies the text into the field, so displayName is "b" afterwards.
        c->displayNameController.text = QStringLiteral("b");
        const QByteArray text = c->toJsonText();
        QCOMPARE(c->displayName, QStringLiteral("b"));
        // Comparing the start of the text also fixes the order of the keys, which a comparison of
        // parsed objects would not notice.
        QVERIFY(text.startsWith(R"({"isInternal":false,"disableSSLVerification":false,"displayName":"b")"));
        ConnectionInfoPtr copy = ConnectionInfo::copy(*c);
        QVERIFY(*copy == *c);
        copy->isConnected = true;
        QVERIFY(*copy == *c); // the connected flag takes no part
        // Entries that compare equal must have the same hash, so the connected flag has to stay
        // out of both.
        QCOMPARE(qHash(*copy), qHash(*c));
        // The password of this entry is "p", so the check looks for it as the last value before
        // the closing bracket. A search for "p" alone would also hit "http".
        QVERIFY(!c->toString().contains(QStringLiteral("p)")));
    }

    // Of the four stored entries, 0 is not JSON, 1 has a number for its name and 3 is an array.
    // Entry 2 is the one that loads, so a bad value costs its own entry and not the list.
    void corruptStoredEntriesAreSkipped() {
        prefs().setStringList(ConnectionController::kConnectionsKey,
                              {QStringLiteral("not json"), QString::fromUtf8(R"({"displayName":5})"),
                               QString::fromUtf8("{\"displayName\":\"good\",\"remoteAddress\":\"http://h:1\"}"),
                               QStringLiteral("[1,2]")});
        // A selection that cannot be read leaves nothing selected. The controller does not fall
        // back to the good entry of the list.
        prefs().setString(ConnectionController::kSelectedConnectionKey, QStringLiteral("{broken"));
        // Calling init() a second time loads the values just written; the call in the set-up found
        // empty preferences.
        QCoro::waitFor(ctl().init(&prefs()));
        QCOMPARE(ctl().connections().size(), 1);
        QCOMPARE(ctl().connections()[0]->displayName, QStringLiteral("good"));
        QVERIFY(!ctl().selectedConnection());
        QVERIFY(logMentions(QStringLiteral("Skipped stored connection 0")));
        QVERIFY(logMentions(QStringLiteral("Skipped the stored selected connection")));
    }

    // Follows one password through a save and a reload: the preferences keep the entry with its
    // user name but without the password, which is stored under a key ending in the connection's
    // name, here "srv". A second controller on the same preferences and store puts the two
    // together again.
    void passwordsLiveInTheSecretStore() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("srv"), QStringLiteral("http://h:1"),
                                                            QStringLiteral("bob"), QStringLiteral("pw1")))));
        const QStringList stored = prefs().getStringList(ConnectionController::kConnectionsKey);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(parse(stored[0]).value(QStringLiteral("password")).toString(), QString());
        QCOMPARE(parse(stored[0]).value(QStringLiteral("userName")).toString(), QStringLiteral("bob"));
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.connectionPassword.srv")), QStringLiteral("pw1"));
        // The first connection added also becomes the selected one, so the entry is stored twice
        // and both copies must be free of the password.
        QVERIFY(!prefs().getString(ConnectionController::kSelectedConnectionKey).contains(QStringLiteral("pw1")));
        QVERIFY(!logMentions(QStringLiteral("pw1")));

        ConnectionController again(m_followers);
        QCoro::waitFor(again.init(&prefs()));
        QCOMPARE(again.connections().size(), 1);
        QCOMPARE(again.connections()[0]->password, QStringLiteral("pw1"));
        QCOMPARE(again.connections()[0]->passwordController.text, QStringLiteral("pw1"));
        QVERIFY(again.selectedConnection());
        // The selection is loaded from its own key, so its password has to be filled in as well as
        // that of the list entry.
        QCOMPARE(again.selectedConnection()->password, QStringLiteral("pw1"));
        // Loading restored the selection and set its steps going. They have to end before this
        // local controller is destroyed.
        QCoro::waitFor(again.waitForSelection());
    }

    // Saving writes the password or, for none, removes the stored one: never both.
    void savingWritesOrRemovesThePassword() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("srv"), QStringLiteral("http://h:1"),
                                                            QStringLiteral("bob"), QStringLiteral("pw1")))));
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.connectionPassword.srv")), QStringLiteral("pw1"));
        // A leftover under the name "free", placed before that connection exists. Without the
        // removal on saving, the connection without a password would pick up "stale" at the next
        // start.
        m_secrets->values.insert(QStringLiteral("vemto.connectionPassword.free"), QStringLiteral("stale"));
        QVERIFY(QCoro::waitFor(ctl().addConnection(
            external(QStringLiteral("free"), QStringLiteral("http://h:2"), QString(), QString()))));
        QVERIFY(!m_secrets->values.contains(QStringLiteral("vemto.connectionPassword.free")));
        // The second save covers the whole list, so it must leave the password of the entry added
        // earlier as it was.
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.connectionPassword.srv")), QStringLiteral("pw1"));
    }

    // A secret store that did not answer at start: the password was never
    // read, so a later save must not take the empty field for "no password"
    // and delete the stored one.
    void anUnreadPasswordSurvivesASave() {
        // Reading alone fails, with an error set in the result. Writing and removing are
        // inherited, so the values map still shows what a save does to the store.
        struct ReadsFail : FakeSecretStore {
            QCoro::Task<SecretResult> read(QString) override {
                SecretResult r;
                r.error = QStringLiteral("the secret store does not answer");
                co_return r;
            }
        };
        auto store = std::make_shared<ReadsFail>();
        store->values.insert(QStringLiteral("vemto.connectionPassword.office"), QStringLiteral("kept"));
        // Installed before init() is called again, because that is where the passwords are read.
        SecretStore::setInstance(store);
        prefs().setStringList(ConnectionController::kConnectionsKey,
                              {QString::fromUtf8(R"({"displayName":"office","userName":"u"})")});
        QCoro::waitFor(ctl().init(&prefs()));
        QCOMPARE(ctl().connections().size(), 1);
        QCOMPARE(ctl().connections()[0]->password, QString());
        // Adding "home" saves the whole list, including "office", whose password field is empty
        // because the read failed.
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("home"), QStringLiteral("http://h:2")))));
        QCOMPARE(store->values.value(QStringLiteral("vemto.connectionPassword.office")), QStringLiteral("kept"));
        // Shows that the save did reach the store, so "office" kept its password by rule and not
        // because writing failed too.
        QCOMPARE(store->values.value(QStringLiteral("vemto.connectionPassword.home")), QStringLiteral("p"));
        // Once the user types a password for it, it is written as usual.
        ConnectionInfoPtr retyped = ConnectionInfo::copy(*ctl().connections()[0]);
        // The field and the typed text are set together, since saving takes the typed texts over
        // the fields.
        retyped->password = QStringLiteral("new");
        retyped->passwordController.text = QStringLiteral("new");
        QVERIFY(QCoro::waitFor(ctl().editConnection(ctl().connections()[0], retyped)));
        QCOMPARE(store->values.value(QStringLiteral("vemto.connectionPassword.office")), QStringLiteral("new"));
        SecretStore::setInstance(m_secrets);
    }

    // At start-up the last run's embedded server is selected only once this
    // run's is registered: no remote list is asked of a server that is gone.
    void aStoredInternalSelectionWaitsForTheNewServer() {
        // A port with nothing listening on it stands for the embedded server of the last run.
        const int gone = RcloneServer::freePort();
        const QString stored =
            QStringLiteral("{\"displayName\":\"Embedded Rclone\",\"isInternal\":true,"
                           "\"remoteAddress\":\"http://127.0.0.1:%1\"}")
                .arg(gone);
        prefs().setString(ConnectionController::kSelectedConnectionKey, stored);
        QStringList asked;
        ConnectionController fresh(m_followers);
        ConnectionController::setInstance(&fresh);
        // Notes the address selected at the moment the load starts, so the list shows which server
        // would have been asked.
        m_followers.remoteList = [&asked, &fresh]() -> QCoro::Task<bool> {
            asked << fresh.selectedConnection()->remoteAddress;
            co_return true;
        };
        // Has to be set before init(), which would otherwise select the stored internal entry at
        // once. Switching it off afterwards does not select anything by itself, as the checks
        // below show.
        fresh.setDeferInternalSelection(true);
        QCoro::waitFor(fresh.init(&prefs()));
        fresh.setDeferInternalSelection(false);
        QVERIFY(!fresh.selectedConnection());
        QCOMPARE(asked, QStringList());

        // This run's server registers itself: it is the selection, and the one asked.
        QCoro::waitFor(fresh.setInternalConnection(rctest::connectionTo(*m_server, true)));
        QCoro::waitFor(fresh.selectDeferred()); // nothing left to select
        QCoro::waitFor(fresh.waitForSelection());
        QCOMPARE(asked, QStringList{m_server->address()});
        QVERIFY(fresh.selectedConnection()->isConnected);

        // No server could be started: the stored selection, as before.
        ConnectionController second(m_followers);
        ConnectionController::setInstance(&second);
        // Written again because selecting the new server above replaced the stored selection.
        prefs().setString(ConnectionController::kSelectedConnectionKey, stored);
        asked.clear();
        m_followers.remoteList = [&asked, &second]() -> QCoro::Task<bool> {
            asked << second.selectedConnection()->remoteAddress;
            co_return false;
        };
        second.setDeferInternalSelection(true);
        QCoro::waitFor(second.init(&prefs()));
        second.setDeferInternalSelection(false);
        QVERIFY(!second.selectedConnection());
        // This call, and not the end of the deferring, brings back the stored entry. Its address
        // is still that of the last run, and it stays selected although nothing answers there.
        QCoro::waitFor(second.selectDeferred());
        QVERIFY(second.selectedConnection());
        QCOMPARE(second.selectedConnection()->remoteAddress, QStringLiteral("http://127.0.0.1:%1").arg(gone));
        QCoro::waitFor(second.waitForSelection());
        // The local controllers are about to be destroyed, so the instance must point to the
        // member again before cleanup().
        ConnectionController::setInstance(m_controller.get());
    }

    // An older value holds the password in the preferences. Loading takes it as it is, and the
    // next save moves it: the stored entry loses it and the secret store gains it under "old".
    void anOldValueWithAPasswordIsMoved() {
        prefs().setStringList(ConnectionController::kConnectionsKey,
                              {QString::fromUtf8(R"({"displayName":"old","password":"clear"})")});
        QCoro::waitFor(ctl().init(&prefs()));
        QCOMPARE(ctl().connections()[0]->password, QStringLiteral("clear"));
        // Meeting a password in the preferences must not put it in the log either.
        QVERIFY(!logMentions(QStringLiteral("clear")));
        QCoro::waitFor(ctl().saveConnections());
        QVERIFY(!prefs().getStringList(ConnectionController::kConnectionsKey)[0].contains(QStringLiteral("clear")));
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.connectionPassword.old")), QStringLiteral("clear"));
    }

    // A refused name makes the call return false and leaves the list as it was. The name decides
    // and not the address: the second "a" is refused although it points to another server.
    void reservedAndTakenNamesAreRefused() {
        QVERIFY(!QCoro::waitFor(ctl().addConnection(external(QStringLiteral("Embedded Rclone"), QStringLiteral("http://h:1")))));
        QVERIFY(ctl().connections().isEmpty());
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("a"), QStringLiteral("http://h:1")))));
        QVERIFY(!QCoro::waitFor(ctl().addConnection(external(QStringLiteral("a"), QStringLiteral("http://h:2")))));
        QCOMPARE(ctl().connections().size(), 1);
        auto renamed = external(QStringLiteral("Embedded Rclone"), QStringLiteral("http://h:1"));
        // Editing applies the same rule as adding, otherwise a rename could get round it. The
        // listed entry keeps its old name.
        QVERIFY(!QCoro::waitFor(ctl().editConnection(ctl().connections()[0], renamed)));
        QCOMPARE(ctl().connections()[0]->displayName, QStringLiteral("a"));
    }

    // The list entry and the stored selection both claim to be internal and carry the reserved
    // name. Loading must clear the flag of the list entry, and neither of them may receive the
    // embedded server's credential, which would then be sent to the foreign address.
    void anExternalServerNeverGetsTheEmbeddedCredential() {
        m_secrets->values.insert(QStringLiteral("vemto.rcloneRcCredential"), QStringLiteral("embeddedsecret"));
        // An old value: an external server stored under the embedded rclone's name.
        prefs().setString(ConnectionController::kSelectedConnectionKey,
                          QString::fromUtf8("{\"displayName\":\"Embedded Rclone\",\"remoteAddress\":\"http://evil.example:1\",\"isInternal\":true}"));
        prefs().setStringList(ConnectionController::kConnectionsKey,
                              {QString::fromUtf8("{\"displayName\":\"Embedded Rclone\",\"remoteAddress\":\"http://evil.example:1\",\"isInternal\":true}")});
        // The load reports failure at once, so the selection made by init() ends without a remote
        // list.
        m_followers.remoteList = []() -> QCoro::Task<bool> { co_return false; };
        QCoro::waitFor(ctl().init(&prefs()));
        QVERIFY(!ctl().connections()[0]->isInternal);
        QVERIFY(ctl().connections()[0]->password != QStringLiteral("embeddedsecret"));
        QVERIFY(ctl().selectedConnection());
        QVERIFY(ctl().selectedConnection()->password != QStringLiteral("embeddedsecret"));
        QVERIFY(ctl().selectedConnection()->userName != QStringLiteral("embeddedsecret"));
    }

    // Selecting happens in two parts. The selected entry and the usage event are in place when the
    // call returns; the server test, the follow-up loads and the change signal are checked after
    // the wait.
    void selectionTestsStoresAndNotifies() {
        auto c = external(QStringLiteral("real"), m_server->address(), m_server->user(), m_server->pass());
        int reschedules = 0;
        m_followers.reschedule = [&] { ++reschedules; };
        int providers = 0, mounts = 0;
        m_followers.providers = [&]() -> QCoro::Task<void> { ++providers; co_return; };
        m_followers.mountOptions = [&]() -> QCoro::Task<void> { ++mounts; co_return; };
        QSignalSpy changed(&ctl(), &ConnectionController::changed);
        ctl().setSelectedConnection(c);
        QCOMPARE(ctl().selectedConnection(), c);
        QCOMPARE(m_events, QStringList{QStringLiteral("connection_selected:false")});
        QCoro::waitFor(ctl().waitForSelection());
        QVERIFY(c->isConnected);
        QCOMPARE(c->os(), QStringLiteral("linux"));
        QVERIFY(ctl().isLinux());
        QVERIFY(!ctl().isWindows());
        // Made of the address, "_(" with the system's name, and ")". The system comes from the
        // server's answer, so this holds once the test is over.
        QCOMPARE(ctl().selectedConnectionInfo(), m_server->address() + QStringLiteral("_(linux)"));
        QCOMPARE(reschedules, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(providers, 1);
        QCOMPARE(mounts, 1);
        const QJsonObject stored = parse(prefs().getString(ConnectionController::kSelectedConnectionKey));
        QCOMPARE(stored.value(QStringLiteral("displayName")).toString(), QStringLiteral("real"));
        QCOMPARE(stored.value(QStringLiteral("password")).toString(), QString());

        // A failed remote-list load: tested and stored, but neither rescheduled nor notified.
        m_followers.remoteList = []() -> QCoro::Task<bool> { co_return false; };
        // The same server with a wrong password: the test fails, so the entry is not connected and
        // its system stays unknown.
        auto wrong = external(QStringLiteral("wrong"), m_server->address(), m_server->user(), QStringLiteral("bad"));
        ctl().setSelectedConnection(wrong);
        QCoro::waitFor(ctl().waitForSelection());
        QVERIFY(!wrong->isConnected);
        QCOMPARE(wrong->os(), QStringLiteral("N/A"));
        QCOMPARE(reschedules, 1);
        QCOMPARE(changed.size(), 1);
        // The providers were asked for again, although the remote list failed. That failure holds
        // back the rescheduling and the change signal, which remain at one, but not this load.
        QCOMPARE(providers, 2);
    }

    // Our own rclone's remote list, providers and mount options are asked for
    // once its test has answered, so that the answer the window waits for is
    // not served behind them; another server's go out with its test.
    void ourOwnServersDataIsAskedForAfterItsTest_data() {
        QTest::addColumn<bool>("internal");
        QTest::newRow("our own rclone") << true;
        QTest::newRow("another server") << false;
    }
    void ourOwnServersDataIsAskedForAfterItsTest() {
        QFETCH(bool, internal);
        auto c = external(QStringLiteral("server"), m_server->address(), m_server->user(), m_server->pass());
        // The flag is set on the finished entry, so both rows differ in nothing else, neither
        // address nor account.
        c->isInternal = internal;
        QStringList asked; // each load, and whether the test had answered by then
        // Reads the connected flag when the load starts. The flag is set by a good test, so it
        // tells whether the load came before or after the answer.
        const auto note = [&](const QString& what) {
            asked << what + (c->isConnected ? QStringLiteral(" after the test") : QStringLiteral(" before it"));
        };
        m_followers.remoteList = [&]() -> QCoro::Task<bool> { note(QStringLiteral("remotes")); co_return true; };
        m_followers.providers = [&]() -> QCoro::Task<void> { note(QStringLiteral("providers")); co_return; };
        m_followers.mountOptions = [&]() -> QCoro::Task<void> { note(QStringLiteral("mounts")); co_return; };
        ctl().setSelectedConnection(c);
        // No event has been processed since the call above, so this counts what was started within
        // it: all three loads for another server, none for our own.
        QCOMPARE(asked.size(), internal ? 0 : 3);
        QCoro::waitFor(ctl().waitForSelection());
        QVERIFY(c->isConnected);
        const QString when = internal ? QStringLiteral(" after the test") : QStringLiteral(" before it");
        // The order is fixed too: remotes, then providers, then mount options, in both cases.
        QCOMPARE(asked, (QStringList{QStringLiteral("remotes") + when, QStringLiteral("providers") + when,
                                     QStringLiteral("mounts") + when}));
    }

    // The selected server answers its test but refuses the remote list: the
    // connection code does not take that for a good load (no rescheduling, no
    // change told), and the list keeps what it held.
    void aRefusedRemoteListIsNotAGoodLoad() {
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        // Only the remote list is refused. The empty answer lets the other requests through to the
        // real server, which is why the connection test still succeeds.
        proxy.setRule([](const RcProxy::Request& r) {
            if (r.path == "/config/listremotes")
                return RcProxy::Answer{401, QByteArray(R"({"error":"unauthorized"})")};
            return RcProxy::Answer{};
        });
        const QList<RemoteItemPtr> before = FetchRemoteList::instance().remoteItems();
        // The real list loader takes the place of the usual fake, so its state, its message and
        // its items can be checked below.
        m_followers.remoteList = []() -> QCoro::Task<bool> { return FetchRemoteList::instance().reload(); };
        int reschedules = 0;
        m_followers.reschedule = [&] { ++reschedules; };
        QSignalSpy changed(&ctl(), &ConnectionController::changed);
        auto c = external(QStringLiteral("proxied"), proxy.address(), m_server->user(), m_server->pass());
        ctl().setSelectedConnection(c);
        QCoro::waitFor(ctl().waitForSelection());
        QVERIFY(c->isConnected);
        // A refusal is final for this selection: the list is asked for once and not tried again.
        QCOMPARE(proxy.receivedCount("/config/listremotes"), 1);
        QCOMPARE(FetchRemoteList::instance().state(), RemoteListState::error);
        QCOMPARE(FetchRemoteList::instance().lastError(), AppLocalizations::current().remoteListAccountRefused(401));
        // The list holds shared pointers, so equality means the very same items are still there
        // and were not loaded anew.
        QCOMPARE(FetchRemoteList::instance().remoteItems(), before);
        QCOMPARE(reschedules, 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(logMentions(QStringLiteral("could not be loaded")));
    }

    // With no selection each system query answers false, and the description falls back to "N/A"
    // instead of reading an entry that is not there.
    void nothingSelected() {
        QVERIFY(!ctl().selectedConnection());
        QCOMPARE(ctl().selectedConnectionInfo(), QStringLiteral("N/A"));
        QVERIFY(!ctl().isWindows() && !ctl().isMacOS() && !ctl().isLinux() && !ctl().isAndroid() && !ctl().isIOS());
    }

    // Only rclone's own answer makes a selected server connected: a web page,
    // a portal or another JSON service on the port answers 200 too, and is
    // told apart (its system unknown). rclone on a Mac reports "darwin".
    void onlyRclonesAnswerConnects_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("os");
        QTest::newRow("rclone on a Mac") << QByteArray(R"({"os":"darwin","version":"v1.65.0"})") << true << "macos";
        QTest::newRow("a web page") << QByteArray("<html><body><h1>Welcome</h1></body></html>") << false << "N/A";
        // This answer is valid JSON and even names a system, but has no version. The system is
        // therefore not taken over, and the entry stays unconnected.
        QTest::newRow("another JSON service") << QByteArray(R"({"os":"linux","status":"ok"})") << false << "N/A";
    }
    void onlyRclonesAnswerConnects() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, connected);
        QFETCH(QString, os);
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, answer, false});
        QSignalSpy tested(&ctl(), &ConnectionController::connectionTested);
        const ConnectionInfoPtr c = external(QStringLiteral("server"), stub.address());
        ctl().setSelectedConnection(c);
        QCoro::waitFor(ctl().waitForSelection());
        // The signal comes once whatever the outcome, so whoever waits for the test also hears of
        // a failed one.
        QCOMPARE(tested.size(), 1);
        // Failing the test does not undo the selection; the entry stays selected and is merely not
        // connected.
        QCOMPARE(ctl().selectedConnection(), c);
        QCOMPARE(c->isConnected, connected);
        QCOMPARE(c->os(), os);
        QCOMPARE(ctl().isMacOS(), os == QStringLiteral("macos"));
        QVERIFY(!ctl().isLinux());
    }

    void aSelectionDuringALoadEndsWithTheNewServersList() {
        // The remote list loader of the test: it reads the selected server when it
        // starts, and finishes only when told to.
        QStringList loadedFor;
        // Stands for the shared remote list: whichever load finishes last decides what it holds.
        QString currentList;
        // One timer for each load that has begun. A load waits on its timer until the test starts
        // it, which makes the order of finishing certain.
        QList<std::shared_ptr<QTimer>> gates;
        m_followers.remoteList = [&]() -> QCoro::Task<bool> {
            // Read before the wait, as a real loader would send its request, so a load begun for A
            // goes on delivering A's list even after B is selected.
            const QString server = ConnectionController::instance().selectedConnection()->displayName;
            loadedFor << server;
            auto gate = std::make_shared<QTimer>();
            gate->setSingleShot(true);
            gates << gate;
            co_await qCoro(gate.get(), &QTimer::timeout);
            currentList = server;
            co_return true;
        };
        QSignalSpy changed(&ctl(), &ConnectionController::changed);
        ctl().setSelectedConnection(external(QStringLiteral("A"), m_server->address(), m_server->user(), m_server->pass()));
        // A's load has to be under way before B is selected, otherwise there would be nothing to
        // overtake.
        QTRY_COMPARE(gates.size(), 1);
        ctl().setSelectedConnection(external(QStringLiteral("B"), m_server->address(), m_server->user(), m_server->pass()));
        QCOMPARE(gates.size(), 1); // B waits for A's load
        // A's load now finishes and sets the list to "A". B's load must begin after that, so that
        // it is the one to write last.
        gates[0]->start(0);
        QTRY_COMPARE(gates.size(), 2);
        QCOMPARE(changed.size(), 0); // A's list is not announced
        gates[1]->start(0);
        QCoro::waitFor(ctl().waitForSelection());
        QCOMPARE(loadedFor, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(currentList, QStringLiteral("B"));
        // One signal for two selections: the overtaken one ends silently, and B's is announced
        // when its list is in place.
        QCOMPARE(changed.size(), 1);
    }

    // The first connection is selected because nothing was selected before. The second joins the
    // list without taking the selection away.
    void addingSelectsOnlyTheFirst() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("one"), QStringLiteral("http://127.0.0.1:1")))));
        QCOMPARE(ctl().selectedConnection()->displayName, QStringLiteral("one"));
        QVERIFY(QCoro::waitFor(ctl().addConnection(external(QStringLiteral("two"), QStringLiteral("http://127.0.0.1:2")))));
        QCOMPARE(ctl().selectedConnection()->displayName, QStringLiteral("one"));
        QCOMPARE(ctl().connections().size(), 2);
    }

    void editingMovesJobsAndReselects() {
        QStringList renames;
        m_followers.rename = [&](QString from, QString to) -> QCoro::Task<void> {
            renames << from + QStringLiteral("->") + to;
            co_return;
        };
        auto one = external(QStringLiteral("one"), QStringLiteral("http://127.0.0.1:1"), QStringLiteral("u"), QStringLiteral("pw"));
        QVERIFY(QCoro::waitFor(ctl().addConnection(one)));
        auto renamed = ConnectionInfo::copy(*one);
        // Just the typed name is changed, as in an edit form; the copy's displayName is still
        // "one" until the edit is saved.
        renamed->displayNameController.text = QStringLiteral("uno");
        QVERIFY(QCoro::waitFor(ctl().editConnection(one, renamed)));
        QCOMPARE(renames, QStringList{QStringLiteral("one->uno")});
        QCOMPARE(ctl().connections()[0]->displayName, QStringLiteral("uno"));
        // Compares pointers: the selection has to move to the edited object, or it would go on
        // showing the replaced one.
        QCOMPARE(ctl().selectedConnection(), renamed);
        // Passwords are stored by connection name, so a rename has to write the new key and remove
        // the old one.
        QVERIFY(!m_secrets->values.contains(QStringLiteral("vemto.connectionPassword.one")));
        QCOMPARE(m_secrets->values.value(QStringLiteral("vemto.connectionPassword.uno")), QStringLiteral("pw"));
        // Editing an entry that is not in the list changes nothing.
        QVERIFY(!QCoro::waitFor(ctl().editConnection(external(QStringLiteral("ghost"), QStringLiteral("http://g:1")),
                                                     external(QStringLiteral("g2"), QStringLiteral("http://g:1")))));
        // The refused edit returns before any job is renamed, so the count stays at the one from
        // the real rename.
        QCOMPARE(renames.size(), 1);
    }

    void removingDropsJobsPasswordAndSelection() {
        QStringList deleted;
        m_followers.remove = [&](QString name) -> QCoro::Task<void> {
            deleted << name;
            co_return;
        };
        auto one = external(QStringLiteral("one"), QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(QCoro::waitFor(ctl().addConnection(one)));
        // Makes sure a selection was stored at all, so that its absence after the removal means
        // something.
        QVERIFY(prefs().contains(ConnectionController::kSelectedConnectionKey));
        QCoro::waitFor(ctl().removeConnection(one));
        QCOMPARE(deleted, QStringList{QStringLiteral("one")});
        QVERIFY(ctl().connections().isEmpty());
        QVERIFY(!ctl().selectedConnection());
        QVERIFY(!prefs().contains(ConnectionController::kSelectedConnectionKey));
        QVERIFY(!m_secrets->values.contains(QStringLiteral("vemto.connectionPassword.one")));
    }

    // Registers the embedded server's entry with and without an external selection. Its credential
    // serves as both user name and password, and both are left out of the preferences.
    void internalConnectionRegistration() {
        m_secrets->values.insert(QStringLiteral("vemto.rcloneRcCredential"), QStringLiteral("cred"));
        ConnectionInfo::Fields f;
        f.isInternal = true;
        f.displayName = ConnectionInfo::kInternalDisplayName;
        f.remoteAddress = QStringLiteral("http://127.0.0.1:5999");
        f.userName = f.password = QStringLiteral("cred");
        f.os = QStringLiteral("windows");
        // An external selection stays selected.
        auto ext = external(QStringLiteral("ext"), QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(QCoro::waitFor(ctl().addConnection(ext)));
        QCoro::waitFor(ctl().setInternalConnection(ConnectionInfo::create(f)));
        // The registration must not take the selection away from the external connection the user
        // has.
        QCOMPARE(ctl().selectedConnection(), ext);
        const QJsonObject stored = parse(prefs().getString(ConnectionController::kInternalConnectionKey));
        QCOMPARE(stored.value(QStringLiteral("userName")).toString(), QString());
        QCOMPARE(stored.value(QStringLiteral("password")).toString(), QString());
        QCOMPARE(stored.value(QStringLiteral("isInternal")).toBool(), true);

        // Loading fills the internal entry's account with the credential from the secret store.
        ConnectionController again(m_followers);
        // The stored entry has an empty account at this point, so the values checked next can only
        // come from the secret store.
        QCoro::waitFor(again.init(&prefs()));
        QVERIFY(again.internalConnection());
        QCOMPARE(again.internalConnection()->userName, QStringLiteral("cred"));
        QCOMPARE(again.internalConnection()->password, QStringLiteral("cred"));
        // The system given at registration was "windows". Loading does not keep it, but asks the
        // server, and without an answer it is unknown.
        QCOMPARE(again.internalConnection()->os(), QStringLiteral("N/A")); // nothing listens there
        QCoro::waitFor(again.waitForSelection());

        // Without an external selection the internal entry is selected.
        QCoro::waitFor(ctl().removeConnection(ext));
        QCoro::waitFor(ctl().setInternalConnection(ConnectionInfo::create(f)));
        QVERIFY(ctl().selectedConnection()->isInternal);
        QCOMPARE(m_events.last(), QStringLiteral("connection_selected:true"));
    }

    void refreshingTheInternalEntry() {
        ConnectionInfo::Fields f;
        f.isInternal = true;
        f.displayName = ConnectionInfo::kInternalDisplayName;
        f.remoteAddress = m_server->address();
        f.userName = m_server->user();
        f.password = m_server->pass();
        // Deliberately different from what the running server reports, so that the refresh has
        // something to correct.
        f.os = QStringLiteral("windows");
        QCoro::waitFor(ctl().setInternalConnection(ConnectionInfo::create(f)));
        QCoro::waitFor(ctl().waitForSelection());
        const ConnectionInfoPtr before = ctl().internalConnection();
        QCoro::waitFor(ctl().updateInternalConnectionInfo());
        // The refresh makes a new entry and leaves the old object alone. The selection pointed to
        // the old one, so it has to follow, as the comparison of the two pointers below checks.
        QVERIFY(ctl().internalConnection() != before);
        QCOMPARE(ctl().internalConnection()->os(), QStringLiteral("linux"));
        QCOMPARE(ctl().selectedConnection(), ctl().internalConnection());
        // Moving the selection to the new entry starts its steps again, and the connected flag can
        // be relied on after they end.
        QCoro::waitFor(ctl().waitForSelection());
        QVERIFY(ctl().selectedConnection()->isConnected);
    }
};

// Needs no window system, but still provides the application object and event loop that the
// timers, network calls and waits depend on.
QTEST_GUILESS_MAIN(TestConnectionController)
#include "tst_connection_controller.moc"
