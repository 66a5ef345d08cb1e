// The preference store: a file that cannot be written is told about once; a
// value the file already holds is not written again, unless another process
// has changed the file meanwhile.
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

    // The same value again leaves the file as it is (a rewrite would drop the
    // comment that another program put in); a new value rewrites it.
    void anUnchangedValueIsNotWrittenAgain() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        Preferences prefs(path);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("; kept while nothing changes\n");
        file.close();
        prefs.reload();
        QSignalSpy changed(&prefs, &Preferences::changed);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("; kept while nothing changes"));
        file.close();
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QVERIFY(!after.contains("; kept while nothing changes"));
        QVERIFY(after.contains("light"));
    }

    // Another process rewrote the file meanwhile (here: written without
    // Qt, which shares one cache between the objects of a process): the value
    // set now is written, also when it is the one this process had set before.
    void theLastWriterWinsAcrossProcesses() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        Preferences prefs(path);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray mine = file.readAll();
        file.close();
        QVERIFY(mine.contains("=dark"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(mine).replace("=dark", "=light"));
        file.close();
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        QVERIFY2(after.contains("=dark") && !after.contains("=light"), after.constData());
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
