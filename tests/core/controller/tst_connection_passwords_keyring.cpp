// Connection passwords through the system keychain (a throw-away Secret Service).
#include "controller/connection_controller.h"
#include "platform/secret_store.h"
#include "support/fake_connection_followers.h"
#include "support/temp_prefs.h"

#include <QTest>

// Saves a connection with one controller, destroys that controller and loads the connection with a
// second one over the same preferences. The second is never handed the password, so the value it
// shows must have come back from storage. In between, the preference entry and the secret store
// are read directly, and removing the connection must take its secret away as well.
class TestConnectionPasswordsKeyring : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
private slots:
    void roundTrip() {
        TempPrefs prefs;
        // Ends in the display name given below; change the two together.
        const QString key = QStringLiteral("vemto.connectionPassword.keyring-test");
        {
            ConnectionController ctl(m_followers);
            QCoro::waitFor(ctl.init(&prefs.prefs()));
            ConnectionInfo::Fields f;
            f.displayName = QStringLiteral("keyring-test");
            f.remoteAddress = QStringLiteral("http://127.0.0.1:1");
            f.userName = QStringLiteral("u");
            f.password = QStringLiteral("pässwort with spaces");
            QVERIFY(QCoro::waitFor(ctl.addConnection(ConnectionInfo::create(f))));
            // Selection work has to finish before the controller leaves this scope.
            QCoro::waitFor(ctl.waitForSelection());
        }
        QVERIFY(!prefs.prefs().getStringList(ConnectionController::kConnectionsKey)[0].contains(QStringLiteral("pässwort")));
        const SecretResult stored = QCoro::waitFor(SecretStore::instance().read(key));
        QVERIFY2(stored.ok(), qPrintable(stored.error));
        QCOMPARE(stored.value, QStringLiteral("pässwort with spaces"));

        ConnectionController again(m_followers);
        QCoro::waitFor(again.init(&prefs.prefs()));
        // Checked before [0] is used: a failed QCOMPARE leaves the slot.
        QCOMPARE(again.connections().size(), 1);
        QCOMPARE(again.connections()[0]->password, QStringLiteral("pässwort with spaces"));
        QCoro::waitFor(again.waitForSelection());
        QCoro::waitFor(again.removeConnection(again.connections()[0]));
        QVERIFY(QCoro::waitFor(SecretStore::instance().read(key)).notFound());
    }
};

QTEST_GUILESS_MAIN(TestConnectionPasswordsKeyring)
#include "tst_connection_passwords_keyring.moc"
