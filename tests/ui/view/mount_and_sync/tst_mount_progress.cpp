#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "support/http_stub.h"
#include "view/mount_and_sync/mount_progress.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QTest>
#include <QWidget>

class TestMountProgress : public QObject {
    Q_OBJECT
private slots:
    void dialogShownWhileMountingThenClosed() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{}"});
        ConnectionInfo::Fields f;
        f.remoteAddress = stub.address();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        QWidget window;
        window.show();
        Mount m;
        m.setRemoteName(QStringLiteral("mem"));
        m.setMountPoint(QStringLiteral("/mnt/x"));
        m.setMountCmdType(QStringLiteral("mount"));
        JobStateLogNotifier log;
        auto task = mountRemoteShowingProgress(&window, m, &log);
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("mountProgressDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());  // only the answer closes it
        QVERIFY(QCoro::waitFor(std::move(task)));
        QTRY_VERIFY(!window.findChild<QDialog*>(QStringLiteral("mountProgressDialog")));
        QCOMPARE(stub.received().size(), 1);
        QCOMPARE(stub.received().first().path, QByteArray("/mount/mount"));
    }
};

QTEST_MAIN(TestMountProgress)
#include "tst_mount_progress.moc"
