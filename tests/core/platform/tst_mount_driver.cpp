// The mount driver probes: by system, and the macFUSE / FUSE-T look-up on
// folders of our own.
#include "platform/mount_driver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Two tests share the functions under test but not their inputs: one asks by system name, the
// other builds folder layouts on disk.
class TestMountDriver : public QObject {
    Q_OBJECT
private slots:
    void bySystem() {
        // Linux is reported as having its driver, while an unknown name and an empty one both
        // count as not installed.
        QVERIFY(platform::isMountDriverInstalled(QStringLiteral("linux")));
        QVERIFY(!platform::isMountDriverInstalled(QStringLiteral("plan9")));
        QVERIFY(!platform::isMountDriverInstalled(QString()));
#ifndef Q_OS_WIN
        // No registry here: WinFsp counts as missing.
        QVERIFY(!platform::isWinFspInstalled());
        QVERIFY(!platform::isMountDriverInstalled(QStringLiteral("windows")));
#endif
        // The probe answers for each system name asked about here, so linux, true a moment ago,
        // now turns false.
        platform::setMountDriverProbe([](const QString& os) { return os == QLatin1String("windows"); });
        QVERIFY(platform::isMountDriverInstalled(QStringLiteral("windows")));
        QVERIFY(!platform::isMountDriverInstalled(QStringLiteral("linux")));
        // The probe is process-wide state, so the lambda is taken out again before another test
        // runs.
        platform::setMountDriverProbe({});
    }

    void macFuse_data() {
        QTest::addColumn<QStringList>("libFiles");
        QTest::addColumn<bool>("libFolder");
        QTest::addColumn<bool>("fuseT");
        QTest::addColumn<bool>("installed");
        QTest::newRow("macFUSE library") << QStringList{"libosxfuse.2.dylib"} << true << false << true;
        // Neither name counts: libfuse.dylib lacks the osxfuse part, and libosxfuse.2.la has the
        // wrong ending.
        QTest::newRow("other library") << QStringList{"libfuse.dylib", "libosxfuse.2.la"} << true << false << false;
        QTest::newRow("FUSE-T folder") << QStringList{} << true << true << true;
        QTest::newRow("nothing") << QStringList{} << true << false << false;
        // A FUSE-T folder alone is not enough: without the library folder the answer is false,
        // whereas the same folder with an empty library folder gives true.
        QTest::newRow("no library folder") << QStringList{} << false << true << false;
    }
    void macFuse() {
        QFETCH(QStringList, libFiles);
        QFETCH(bool, libFolder);
        QFETCH(bool, fuseT);
        QFETCH(bool, installed);
        QTemporaryDir root;
        const QString lib = root.path() + QStringLiteral("/lib");
        const QString fuseTFolder = root.path() + QStringLiteral("/fuse-t");
        if (libFolder)
            QVERIFY(QDir().mkpath(lib));
        if (fuseT)
            QVERIFY(QDir().mkpath(fuseTFolder));
        // Opening for writing creates a file but not its folder, so a row that lists files must
        // also set libFolder.
        for (const QString& name : libFiles) {
            QFile f(lib + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(platform::isMacFuseInstalled(lib, fuseTFolder), installed);
    }
};

QTEST_GUILESS_MAIN(TestMountDriver)
#include "tst_mount_driver.moc"
