// Restore Settings overwrites the rclone configuration password in the system
// keychain (a throw-away Secret Service) with "".
#include "controller/provider/settings_controller.h"
#include "platform/secret_store.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "view/components/dialog_host.h"
#include "view/settings/categories/restore_all_settings.h"
#include "view/settings/settings_dialog.h"

#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"

#include <QSignalSpy>
#include <QTest>

// Runs a restore through the real settings dialog and then reads the secret store directly, so the
// check does not rest on the controller's cached state. A password is saved and loaded first, the
// confirmation is answered in advance, and the button press starts the restore.
class TestSettingsDialogKeyring : public QObject {
    Q_OBJECT
private slots:
    void restoreClearsTheStoredPassword() {
        TempPrefs prefs;
        SettingsController settings(prefs.prefs(), SecretStore::instance());
        SettingsController::setInstance(&settings);
        QVERIFY(QCoro::waitFor(settings.saveSecureSetting(QStringLiteral("pässwort"))));
        QCoro::waitFor(settings.loadSettings());
        // Proves a non-empty password was in place; without this, the empty value checked at the
        // end could pass trivially.
        QCOMPARE(settings.state().rcloneConfigPassword, QStringLiteral("pässwort"));
        QWidget window;
        window.resize(1280, 900);
        window.show();
        DialogHost::instance().attach(&window);
        installConfirmDialog();
        QPointer<SettingsDialog> dlg = SettingsDialog::show(nullptr, settings);
        QVERIFY(dlg);
        auto* restore = dlg->findChild<settingsCategories::RestoreAllSettings*>(QStringLiteral("restoreAllSettings"));
        QSignalSpy done(restore, &settingsCategories::RestoreAllSettings::restoreFinished);
        DialogHost::instance().setNextAnswer(true);
        QVERIFY(dialogprobe::press(dlg, QStringLiteral("restoreSettingsButton")));
        // The signal may already have fired during the press, and wait() only sees later
        // emissions, so the count is tested first.
        QVERIFY(done.size() == 1 || done.wait(5000));
        // The lambda is called again on each poll, for up to 10 seconds. Requiring ok() keeps a
        // failed read from passing as an empty password.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                const SecretResult r = QCoro::waitFor(SecretStore::instance().read(QStringLiteral("vemto.rcloneConfigPassword")));
                return r.ok() && r.value.isEmpty();
            }(),
            10000);
        dialogprobe::closeAll();
        // The registered pointer refers to a local, so it is cleared before that object is
        // destroyed.
        SettingsController::setInstance(nullptr);
    }
};

QTEST_MAIN(TestSettingsDialogKeyring)
#include "tst_settings_dialog_keyring.moc"
