// The rclone path forms for the selected connection: its system and the
// explorer's local disks decide them.
#include "controller/selected_fs_path.h"

#include "controller/connection_controller.h"
#include "controller/tab_config.h"

#include <QTest>

class TestSelectedFsPath : public QObject {
    Q_OBJECT
private slots:
    // The short forms follow the selected server's system and the explorer's local disks.
    void selectedServerDecides() {
        ConnectionInfo::Fields f;
        f.os = "windows";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QCOMPARE(::getFsPath("C:/", "D:/data"), (FsAndPath{"D:/", "data"}));
        TabConfig::instance().addLocalDisk("C:/");
        QCOMPARE(::makeFsString("C:/", "/Users"), (FsString{"C:/Users", true}));
        QCOMPARE(::makeFsString("gdrive", "x"), (FsString{"gdrive:x", false}));
        f.os = "linux";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QCOMPARE(::getFsPath("C:/", "D:/data"), (FsAndPath{"C:/", "D:/data"}));
        ConnectionController::instance().replaceSelectionForTests({});
        QCOMPARE(::getFsPath("/", "/home"), (FsAndPath{"/", "home"}));
        TabConfig::instance().clearLocalDisks();
    }

    // Whether a side is a local disk is read from its name, never from what
    // the explorer has registered: nothing is registered here.
    void localDisksNeedNoExplorer() {
        TabConfig::instance().clearLocalDisks();
        ConnectionInfo::Fields f;
        f.os = "linux";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QCOMPARE(::makeFsString("/", "/home/ann"), (FsString{"/home/ann", true}));
        QCOMPARE(::makeFsString("/mnt/cloud/", "/a"), (FsString{"/mnt/cloud/a", true}));
        QCOMPARE(::makeFsString("work", "a"), (FsString{"work:a", false}));
        QCOMPARE(::locationText("/", "/home/ann"), QStringLiteral("/home/ann"));
        f.os = "windows";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QCOMPARE(::makeFsString("C:/", "/Users/ann"), (FsString{"C:/Users/ann", true}));
        QCOMPARE(::makeFsString("C:/", "D:/data"), (FsString{"D:/data", true}));
        QCOMPARE(::locationText("C:/", "/Users/ann"), QStringLiteral("C:/Users/ann"));
        QVERIFY(TabConfig::instance().localDisks().isEmpty());
        ConnectionController::instance().replaceSelectionForTests({});
    }
};

QTEST_GUILESS_MAIN(TestSelectedFsPath)
#include "tst_selected_fs_path.moc"
