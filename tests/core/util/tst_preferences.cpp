// The preference store: a file that cannot be written is told about once.
#include "util/preferences.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void anUnwritableFileIsToldOnce() {
        QTemporaryDir dir;
        // The file's folder is taken by a file: nothing can be written there, even by root.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences prefs(dir.filePath(QStringLiteral("blocker/nuvora.ini")));
        QSignalSpy failed(&prefs, &Preferences::saveFailed);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        prefs.setBool(QStringLiteral("tray_already_warned"), true);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("blocker/nuvora.ini"))));
        // The values last for this run.
        QCOMPARE(prefs.getString(QStringLiteral("vemto.themeMode")), QStringLiteral("dark"));
    }

    void aWritableFileSaysNothing() {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("nuvora.ini")));
        QSignalSpy failed(&prefs, &Preferences::saveFailed);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        QCOMPARE(failed.size(), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("nuvora.ini"))));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
