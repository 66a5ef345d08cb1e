// The settings file is there but cannot be read (no permission): the start-up
// tells the user, in one alert, that the saved settings were not read (the
// window runs on its defaults) and that changes cannot be saved there either;
// the first failed save adds no second alert.
#include "startup.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/preferences.h"
#include "support/themed_grabs.h"
#include "support/ui/dialog_probe.h"
#include "support/unreadable_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

class TestUnreadableSettings : public QObject {
    Q_OBJECT
private slots:
    // No alert of an earlier test waits to be shown.
    void init() {
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
    }

    void theAlertSaysTheSettingsWereNotReadNorCanBeSaved() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nvemto.themeMode=dark\n");
        }
        UnreadableFile unreadable(path);
        QVERIFY(unreadable.ok());
        Preferences prefs(path);
        AlertNotifier& alerts = AlertNotifier::instance();
        alerts.forgetToldKinds();
        startup::reportFailuresAsAlerts(prefs);

        const AppLocalizations& t = AppLocalizations::current();
        const QString shown = QDir::toNativeSeparators(path);
        QVERIFY(alerts.state().show);
        QCOMPARE(alerts.state().message, t.preferencesNotRead(shown));
        QVERIFY(alerts.state().message != t.preferencesNotSaved(shown));
        QCOMPARE(alerts.pendingCount(), 0);

        // A change made now is not saved; the user was told already.
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
        QVERIFY(prefs.saveHasFailed());
        QCOMPARE(alerts.pendingCount(), 0);
        QCOMPARE(alerts.state().message, t.preferencesNotRead(shown));
    }

    // The program's window shows it as its notice, in the window's language
    // and theme (pictures of it go to build/tests/grabs).
    void theWindowShowsIt_data() { addGrabRows(); }
    void theWindowShowsIt() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nvemto.themeMode=dark\n");
        }
        ShownThemedRoot window(dark, UILanguage(language));
        QVERIFY(QTest::qWaitForWindowExposed(&window.themed.root));
        UnreadableFile unreadable(path);
        QVERIFY(unreadable.ok());
        Preferences prefs(path);
        AlertNotifier::instance().forgetToldKinds();
        startup::reportFailuresAsAlerts(prefs);
        QWidget* notice = nullptr;
        QTRY_VERIFY((notice = dialogprobe::openDialog(QStringLiteral("richTextDialog"))) != nullptr);
        auto* text = notice->findChild<QTextEdit*>();
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->toPlainText(), AppLocalizations::current().preferencesNotRead(QDir::toNativeSeparators(path)));
        QVERIFY(window.themed.root.grab().save(grabPath(QStringLiteral("settings-not-read"))));
    }
};

QTEST_MAIN(TestUnreadableSettings)
#include "tst_unreadable_settings.moc"
