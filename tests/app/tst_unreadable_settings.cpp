// The settings file is there but cannot be read (no permission): the start-up
// tells the user, in one alert, that the saved settings were not read (the
// window runs on its defaults) and that changes cannot be saved there either;
// the first failed save adds no second alert.
#include "startup.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/preferences.h"
#include "support/unreadable_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUnreadableSettings : public QObject {
    Q_OBJECT
private slots:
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
};

QTEST_MAIN(TestUnreadableSettings)
#include "tst_unreadable_settings.moc"
