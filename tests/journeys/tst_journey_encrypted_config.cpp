// The window over the program's own rclone whose configuration file is
// encrypted (rclone's own "rclone config" set its password). With the right
// password it connects and shows nothing stale; a restart from the settings
// with a wrong one is no success and says what rclone said; without a
// password the window says that the file is encrypted and where the password
// goes, and starts no rclone that would only end; the password given there
// brings everything back.
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "platform/secret_store.h"
#include "support/rclone_config_password.h"
#include "support/ui/dialog_probe.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/main/main_page.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace dialogprobe;

namespace {
const QString kPasswordKey = QStringLiteral("vemto.rcloneConfigPassword");
const QByteArray kRightPassword = "r1ght-pw-94";

} // namespace

class TestJourneyEncryptedConfig : public JourneyTest {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_config;

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

    // What the password command answers rclone (the program's own executable
    // stands in for it: a script that tells the password of this file).
    QString passwordFile() const { return m_dir.filePath(QStringLiteral("password")); }
    bool setAnsweredPassword(const QByteArray& password) const {
        QFile f(passwordFile());
        return f.open(QIODevice::WriteOnly) && f.write(password + '\n') == password.size() + 1;
    }

    static bool storePassword(const QString& password) {
        return QCoro::waitFor(SecretStore::instance().write(kPasswordKey, password)).ok();
    }

    bool connectedToOurs() const {
        const QString text = j->page()->statusConnectionText();
        return manager().port() > 0 && !j->page()->showsNoConnectionView() &&
               text.startsWith(AppLocalizations::current().connectedTo()) &&
               text.contains(QStringLiteral("http://127.0.0.1:%1,").arg(manager().port()));
    }

    // Nothing in the window says anything is wrong with the connection or the list.
    QString staleNotices() const {
        QStringList found;
        if (j->page()->notAnsweringNotice()->isVisible())
            found << QStringLiteral("the not-answering notice");
        if (j->page()->configLockedNotice()->isVisible())
            found << QStringLiteral("the configuration notice");
        if (j->page()->statusConnectionText() == AppLocalizations::current().connecting())
            found << QStringLiteral("\"Connecting...\"");
        for (int i = 0; i < 2; ++i)
            if (ExplorerPanelView* panel = j->panel(i))
                for (const char* name : {"failedToLoadRemoteList", "remoteListError", "remoteListRefusal"})
                    if (auto* label = panel->findChild<QLabel*>(QLatin1String(name)); label && label->isVisible())
                        found << QStringLiteral("panel %1: %2").arg(i).arg(label->text());
        return found.join(QStringLiteral("; "));
    }

    // The settings dialog open on the window, once it shows.
    static SettingsDialog* shownSettings() {
        SettingsDialog* shown = nullptr;
        Journey::waitFor([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<SettingsDialog*>(w); d && d->isVisible())
                    shown = d;
            return shown != nullptr;
        });
        return shown;
    }

    // Types the configuration password into the open settings (empty: clears
    // it) and waits until the secret store holds it; closes the settings.
    static bool typePasswordIntoSettings(const QString& password) {
        SettingsDialog* settings = shownSettings();
        QWidget* row = settings ? settings->findChild<QWidget*>(QStringLiteral("rcloneConfigPasswordRow")) : nullptr;
        auto* edit = row ? row->findChild<QLineEdit*>(QStringLiteral("rowField")) : nullptr;
        if (!edit || !Journey::typeInto(edit, password))
            return false;
        const bool stored = Journey::waitFor([&password] {
            const SecretResult r = QCoro::waitFor(SecretStore::instance().read(kPasswordKey));
            return password.isEmpty() ? (r.notFound() || (r.ok() && r.value.isEmpty())) : (r.ok() && r.value == password);
        });
        closeAll();
        return stored;
    }

    // Restarts rclone from the settings, as a user: the button, the
    // confirmation, then the outcome's text (the alert is closed).
    QString restartFromSettings() {
        QPointer<SettingsDialog> settings = SettingsDialog::show(j->page());
        if (!settings)
            return QStringLiteral("no settings dialog");
        if (!press(settings, QStringLiteral("restartRcloneButton")))
            return QStringLiteral("no restart button");
        if (!Journey::waitFor([] { return openDialog(QStringLiteral("confirmRestartRcloneDialog")) != nullptr; }) ||
            !press(openDialog(QStringLiteral("confirmRestartRcloneDialog")), QStringLiteral("proceedButton")))
            return QStringLiteral("no confirmation");
        if (!Journey::waitFor([] { return openDialog(QStringLiteral("alertDialog")) != nullptr; }, 120000))
            return QStringLiteral("no outcome");
        const QString said = dialogText(openDialog(QStringLiteral("alertDialog")));
        press(openDialog(QStringLiteral("alertDialog")), QStringLiteral("alertButton"));
        Journey::waitFor([] { return openDialog(QStringLiteral("alertDialog")) == nullptr; });
        closeAll();
        return said;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The program's own executable, as rclone's password command, answers
        // the password of the file above.
        const QString command = m_dir.filePath(QStringLiteral("nuvora"));
        {
            QFile script(command);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nexec cat '%1'\n").arg(passwordFile()).toUtf8());
        }
        QVERIFY(QFile::setPermissions(command, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(setAnsweredPassword(kRightPassword));

        j = std::make_unique<Journey>();
        j->setBeforeWindow([this, command](Journey& journey) {
            m_config = journey.server().configPath();
            const QString failed = rctest::encryptConfig(m_config, kRightPassword);
            if (!failed.isEmpty())
                return failed;
            manager().setOwnExecutablePath(command);
            return storePassword(QString::fromUtf8(kRightPassword)) ? QString()
                                                                    : QStringLiteral("the password was not stored");
        });
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    // The right password: the remotes come, and once rclone answers nothing
    // stale says otherwise.
    void theRightPasswordConnectsWithNothingStale() {
        QVERIFY(EmbeddedRcloneManager::isEncryptedConfig(m_config));
        QVERIFY2(Journey::waitFor([this] { return connectedToOurs(); }), qPrintable(j->page()->statusConnectionText()));
        QVERIFY2(Journey::waitFor([this] {
                     return staleNotices().isEmpty() && FetchRemoteList::instance().state() == RemoteListState::success;
                 }),
                 qPrintable(staleNotices()));
        QVERIFY(j->openRemote(0, Journey::kWork));
    }

    // A wrong password: rclone ends as it reads its configuration, and the
    // restart says so in rclone's own words, never "restarted".
    void aWrongPasswordIsNoRestart() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(setAnsweredPassword("wrong"));
        const QString said = restartFromSettings();
        QVERIFY2(said != t.rcloneRestarted(), qPrintable(said));
        QVERIFY2(said.startsWith(t.rcloneNotRestartedBecause(QString())), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Couldn't decrypt configuration, most likely wrong password")),
                 qPrintable(said));
        QCOMPARE(manager().port(), -1);
    }

    // No password at all: no rclone is started (it would only end at its first
    // look at the file); the outcome and the window say the file is encrypted
    // and where the password goes.
    void withoutAPasswordTheWindowSaysWhereItGoes() {
        const AppLocalizations& t = AppLocalizations::current();
        SettingsDialog::show(j->page());
        QVERIFY(typePasswordIntoSettings(QString()));
        QSignalSpy started(&manager(), &EmbeddedRcloneManager::processStarted);
        const QString said = restartFromSettings();
        const QString encrypted = t.rcloneConfigEncryptedNoPassword(QDir::toNativeSeparators(m_config));
        QCOMPARE(said, t.rcloneNotRestartedBecause(encrypted));
        QCOMPARE(started.count(), 0);
        QVERIFY(Journey::waitFor([this] { return j->page()->configLockedNotice()->isVisible(); }));
        QCOMPARE(j->page()->configLockedNotice()->text(), encrypted);
        QVERIFY(!j->page()->notAnsweringNotice()->isVisible());
        QVERIFY(!openDialog(QStringLiteral("noConnectionDialog")));

        // Pictures for the eye: light in English, then dark in German.
        QDir().mkpath(QDir::currentPath() + QStringLiteral("/grabs"));
        j->page()->window()->grab().save(QDir::currentPath() + QStringLiteral("/grabs/encrypted-config-light-en.png"));
        SettingsController::instance().updateThemeMode(ThemeMode::dark);
        SettingsController::instance().updateUILanguage(UILanguage::german);
        QVERIFY(Journey::waitFor([this] {
            QAbstractButton* button = j->page()->configLockedSettingsButton();
            return j->page()->configLockedNotice()->isVisible() &&
                   button->text() == AppLocalizations::current().settings() &&
                   button->width() >= button->sizeHint().width() &&
                   j->page()->statusConnectionText() == AppLocalizations::current().noConnection();
        }));
        j->page()->window()->grab().save(QDir::currentPath() + QStringLiteral("/grabs/encrypted-config-dark-de.png"));
        SettingsController::instance().updateThemeMode(ThemeMode::light);
        SettingsController::instance().updateUILanguage(UILanguage::english);
    }

    // The notice's button opens the settings; the password typed there and a
    // restart bring rclone, the remotes and a clean window back.
    void thePasswordGivenThereBringsItBack() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(setAnsweredPassword(kRightPassword));
        QAbstractButton* button = j->page()->configLockedSettingsButton();
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->text(), t.settings());
        QVERIFY(Journey::click(button));
        QVERIFY(typePasswordIntoSettings(QString::fromUtf8(kRightPassword)));

        QCOMPARE(restartFromSettings(), t.rcloneRestarted());
        QVERIFY2(Journey::waitFor([this] { return connectedToOurs(); }), qPrintable(j->page()->statusConnectionText()));
        QVERIFY(manager().lockedConfigPath().isEmpty());
        QVERIFY2(Journey::waitFor([this] { return staleNotices().isEmpty(); }), qPrintable(staleNotices()));
        QVERIFY(j->writeFile("work/back.txt", "B"));
        QVERIFY(j->openRemote(1, Journey::kWork));
        QVERIFY(j->waitForListing(1, ""));
        QVERIFY(j->rowOf(1, "back.txt") >= 0);
    }
};

QTEST_MAIN(TestJourneyEncryptedConfig)
#include "tst_journey_encrypted_config.moc"
