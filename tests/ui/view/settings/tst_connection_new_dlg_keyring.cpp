// A connection saved through the dialog keeps its password in the system
// keychain (a throw-away Secret Service), never in the preference file.
#include "controller/connection_controller.h"
#include "platform/secret_store.h"
#include "view/components/dialog_host.h"
#include "view/settings/connection_new_dlg.h"

#include "support/fake_connection_followers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

// Saves a connection through the dialog with one controller, then looks for the password in three
// ways: in the raw preference file, in the secret store, and through a second controller that
// loads the same preferences. Unlike the tests with a fake store, it reads through
// SecretStore::instance() without installing one.
class TestConnectionNewDlgKeyring : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
private slots:
    void thePasswordGoesToTheKeychain() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        TempPrefs prefs;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        DialogHost::instance().attach(&window);
        const QString name = QStringLiteral("keyring-dialog");
        {
            // The scope ends the first controller before a second one opens the same preferences.
            ConnectionController ctl(m_followers);
            ConnectionController::setInstance(&ctl);
            QCoro::waitFor(ctl.init(&prefs.prefs()));
            QPointer<NewConnectionDialog> dlg =
                NewConnectionDialog::show([&](ConnectionInfoPtr c) { return ctl.addConnection(c); }, {});
            QVERIFY(dlg);
            const auto set = [&](const char* field, const QString& text) {
                auto* f = dlg->findChild<QLineEdit*>(QLatin1String(field));
                // Emptied first, so the default address is not left in front of the typed one.
                f->clear();
                QTest::keyClicks(f, text);
            };
            set("displayNameField", name);
            set("remoteAddressField", server.address());
            set("userNameField", server.user());
            set("passwordField", server.pass());
            QCoro::waitFor(dlg->testConnection());
            QVERIFY(dlg->testPassed());
            QCoro::waitFor(dlg->save());
            QTRY_VERIFY(!dlg);
            // Saving can start a selection, which has to finish before the controller goes out of
            // scope.
            QCoro::waitFor(ctl.waitForSelection());
            ConnectionController::setInstance(nullptr);
            dialogprobe::closeAll();
        }
        QFile ini(prefs.path());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The whole file is searched as bytes, so the password would be found under whatever key
        // it stood.
        QVERIFY(!ini.readAll().contains(server.pass().toUtf8()));
        // The secret is filed under the display name behind a fixed prefix.
        const SecretResult r = QCoro::waitFor(SecretStore::instance().read(ConnectionController::kPasswordKeyPrefix + name));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.value, server.pass());

        ConnectionController again(m_followers);
        // This controller has nothing in memory from the first, and the file was just shown not to
        // hold the password, so it has to come from the store.
        QCoro::waitFor(again.init(&prefs.prefs()));
        QCOMPARE(again.connections().size(), 1);
        QCOMPARE(again.connections()[0]->password, server.pass());
        QCoro::waitFor(again.waitForSelection());
        QVERIFY(again.selectedConnection() && again.selectedConnection()->isConnected);
    }
};

QTEST_MAIN(TestConnectionNewDlgKeyring)
#include "tst_connection_new_dlg_keyring.moc"
