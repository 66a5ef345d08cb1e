/*
 * Checks how a MountController obtains, keeps and announces the server's mount options, and that
 * its tray refresh is delayed. A fetch goes to whatever connection is selected in the shared
 * ConnectionController, so select() has to run before init() or fetchMountOptions(). One
 * controller first reads a real rclone server and is then pointed at a stub that gives unusable
 * answers, which shows that the earlier options survive.
 */
#include "controller/connection_controller.h"
#include "controller/mount_controller.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

void select(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = QStringLiteral("secret");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

} // namespace

class TestMountController : public QObject {
    Q_OBJECT
private slots:
    void defaultsBeforeFirstFetch() {
        MountController c;
        QVERIFY(!c.mountOptions());
        const MountOptions d = c.mountOptionsOrDefaults();
        QCOMPARE(d.vfs.cacheMaxAge, Q_INT64_C(3600000000000));
        QCOMPARE(d.vfs.dirCacheTimeText, QStringLiteral("300000000000"));
        QCOMPARE(d.vfs.cacheMode, QStringLiteral("off"));
        // 511 is octal 777: 7*64 + 7*8 + 7.
        QCOMPARE(d.vfs.dirPerms, 511);
    }

    void fetchesAndKeepsOnFailure() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        select(server.address());
        MountController c;
        QSignalSpy spy(&c, &MountController::changed);
        QCoro::waitFor(c.init());
        QVERIFY(c.mountOptions());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(c.mountOptions()->vfs.cacheMode, QStringLiteral("off"));
        QCOMPARE(c.mountOptions()->mountTypes.first(), QStringLiteral("mount"));

        HttpStub stub;
        QVERIFY(stub.listen());
        select(stub.address());
        stub.setResponse({500, "{}"});
        // The result tells of the failure, while the options read from the real server stay in
        // place.
        QVERIFY(!QCoro::waitFor(c.fetchMountOptions()));
        QVERIFY(c.mountOptions());
        // An answer without the "vfs" block does not read: the options stay.
        stub.setResponse({200, R"({"mount":{"AllowOther":true,"VolumeName":""},"mountTypes":[]})"});
        QVERIFY(!QCoro::waitFor(c.fetchMountOptions()));
        QCOMPARE(c.mountOptions()->mountTypes.first(), QStringLiteral("mount"));
        // Still the one signal from init(): a failed fetch does not announce a change.
        QCOMPARE(spy.count(), 1);
    }

    void trayRefreshIsScheduled() {
        MountController c;
        c.setTrayRefreshDelay(10);
        QSignalSpy spy(&c, &MountController::trayRefreshRequested);
        c.scheduleTrayRefresh();
        // The signal must not come from within the call itself; it is delivered once wait() below
        // runs the event loop.
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(2000));
    }
};

QTEST_GUILESS_MAIN(TestMountController)
#include "tst_mount_controller.moc"
