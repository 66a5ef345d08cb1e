// The preference store: a file that cannot be written is told about once; a
// value the file already holds is not written again, unless another process
// has changed the file meanwhile.
#include "support/folder_lock.h"
#include "support/unreadable_file.h"
#include "util/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // A settings file that is there but cannot be read (no permission, a
    // folder of that name): the store says so, runs on the defaults, and its
    // saves fail (told once) without touching what is there.
    void anUnreadableFileIsToldAndLeftAlone_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("no permission") << false;
        QTest::newRow("a folder of that name") << true;
    }
    void anUnreadableFileIsToldAndLeftAlone() {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        const QByteArray saved = "[General]\nvemto.themeMode=dark\n";
        std::unique_ptr<UnreadableFile> unreadable;
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(saved), saved.size());
            file.close();
            unreadable = std::make_unique<UnreadableFile>(path);
            QVERIFY(unreadable->ok());
        }
        {
            Preferences prefs(path);
            QVERIFY(prefs.readHasFailed());
            QVERIFY(!prefs.contains(QStringLiteral("vemto.themeMode")));
            QCOMPARE(prefs.getString(QStringLiteral("vemto.themeMode"), QStringLiteral("system")),
                     QStringLiteral("system"));
            QSignalSpy failed(&prefs, &Preferences::saveFailed);
            prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
            prefs.setBool(QStringLiteral("tray_already_warned"), true);
            QCOMPARE(failed.size(), 1);
            QCOMPARE(prefs.getString(QStringLiteral("vemto.themeMode")), QStringLiteral("light"));
        }
        if (folder) {
            QVERIFY(QFileInfo(path).isDir());
            return;
        }
        unreadable->restore();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        QVERIFY(!Preferences(path).readHasFailed());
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

    // A save that failed (the file's folder locked for a while) leaves the
    // file as it was: once it can be written again, the same value set again
    // is written, not taken for one the file holds already.
    void aFailedSaveIsNotTakenAsTheFilesState() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/nuvora.ini");
        Preferences prefs(path);
        QSignalSpy failed(&prefs, &Preferences::saveFailed);
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark"));
        const auto fileText = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(fileText().contains("=dark"));
        {
            FolderLock lock(folder);
            QVERIFY(lock.ok());
            prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
            QCOMPARE(failed.size(), 1);
        }
        QVERIFY(fileText().contains("=dark"));
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
        const QByteArray after = fileText();
        QVERIFY2(after.contains("=light") && !after.contains("=dark"), after.constData());
        QCOMPARE(prefs.getString(QStringLiteral("vemto.themeMode")), QStringLiteral("light"));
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

    // A file that is no preference file (random bytes, bytes of another
    // kind, a broken section) is kept beside it, byte for byte, under a name
    // that says so; the store begins empty and its saves go to a fresh file.
    // A sound file (also one with odd lines of text) is read as it is.
    void aDamagedFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("damaged");
        QByteArray random(4096, '\0');
        quint32 seed = 94;
        for (char& c : random) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        QTest::newRow("random bytes") << random << true;
        QTest::newRow("a NUL in the text") << (QByteArray("[General]\nvemto.themeMode=dark") + '\0' + "\n") << true;
        QTest::newRow("not UTF-8") << QByteArray("[General]\nvemto.themeMode=d\xff\xfe\n") << true;
        QTest::newRow("a broken section") << QByteArray("[General\nvemto.themeMode=dark\n") << true;
        QTest::newRow("sound") << QByteArray("[General]\nvemto.themeMode=dark\n") << false;
        QTest::newRow("sound, with a stray line") << QByteArray("[General]\nvemto.themeMode=dark\nstray\n") << false;
        QTest::newRow("sound, UTF-8 text") << QByteArray("[General]\nvemto.name=K\xc3\xa4se\n") << false;
    }
    void aDamagedFileIsKeptAside() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvora.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        Preferences prefs(path);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("nuvora.ini.damaged-*")}, QDir::Files);
        if (!damaged) {
            QVERIFY(prefs.damagedFileKeptAt().isEmpty());
            QVERIFY(aside.isEmpty());
            QCOMPARE(prefs.getString(QStringLiteral("vemto.themeMode"), QStringLiteral("dark")), QStringLiteral("dark"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
            return;
        }
        QCOMPARE(aside.size(), 1);
        QCOMPARE(prefs.damagedFileKeptAt(), QDir::toNativeSeparators(dir.filePath(aside.first())));
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QVERIFY2(prefs.keys().isEmpty(), qPrintable(prefs.keys().join(QLatin1Char(','))));

        // The first save writes a sound file of its own, and leaves the kept one alone.
        prefs.setString(QStringLiteral("vemto.themeMode"), QStringLiteral("light"));
        QFile fresh(path);
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        const QByteArray written = fresh.readAll();
        QVERIFY(!Preferences::unreadableText(written));
        QVERIFY2(!written.contains("%U"), written.constData());
        QCOMPARE(Preferences(path).keys(), QStringList{QStringLiteral("vemto.themeMode")});
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("nuvora.ini.damaged-*")}, QDir::Files), aside);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
