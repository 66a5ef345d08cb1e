/*
 * Mounts a remote against a stub HTTP server and watches the progress dialog shown in front of the
 * window meanwhile. Both tests point the shared ConnectionController at their own stub, start
 * mountRemoteShowingProgress and find the dialog by its object name before they wait for the task,
 * because the dialog goes away once the mount has ended. One lets the stub answer and expects true
 * and a single request. The other keeps the stub silent while it takes pictures, then deletes it
 * and expects false.
 */
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "support/http_stub.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "view/components/busy_indicator.h"
#include "view/mount_and_sync/mount_progress.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QProgressBar>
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
        // The selection sits in a singleton, so it has to be replaced before the mount starts,
        // with an address read after listen().
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        QWidget window;
        window.show();
        Mount m;
        m.setRemoteName(QStringLiteral("mem"));
        m.setMountPoint(QStringLiteral("/mnt/x"));
        m.setMountCmdType(QStringLiteral("mount"));
        JobStateLogNotifier log;
        auto task = mountRemoteShowingProgress(&window, m, &log);
        // The dialog is already there when the call returns its task, and the event loop has not
        // yet run to deliver the answer.
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("mountProgressDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // A turning circle, not a bar.
        auto* indicator = dialog->findChild<BusyIndicator*>();
        QVERIFY2(indicator && indicator->isVisible(), "no circular indicator in the mount's progress");
        QVERIFY(!dialog->findChild<QProgressBar*>());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());  // only the answer closes it
        // Waiting runs the event loop, so the stub's answer is handled here; true means the mount
        // succeeded.
        QVERIFY(QCoro::waitFor(std::move(task)));
        QTRY_VERIFY(!window.findChild<QDialog*>(QStringLiteral("mountProgressDialog")));
        QCOMPARE(stub.received().size(), 1);
        QCOMPARE(stub.received().first().path, QByteArray("/mount/mount"));
    }

    // Pictures of the progress while rclone has not answered (grabs/): the
    // turning circle stands out from the dialog in both themes.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        // On the heap, because the test deletes the stub while the mount is still waiting for it.
        auto* stub = new HttpStub;
        QVERIFY(stub->listen());
        HttpStub::Response silent;
        silent.silent = true;
        stub->setResponse(silent);
        ConnectionInfo::Fields f;
        f.remoteAddress = stub->address();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        std::unique_ptr<QWidget> window = uitest::makeDialogWindow({600, 400});
        QVERIFY(window);
        Mount m;
        m.setRemoteName(QStringLiteral("mem"));
        m.setMountPoint(QStringLiteral("/mnt/x"));
        m.setMountCmdType(QStringLiteral("mount"));
        JobStateLogNotifier log;
        auto task = mountRemoteShowingProgress(window.get(), m, &log);
        auto* dialog = window->findChild<QDialog*>(QStringLiteral("mountProgressDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* indicator = dialog->findChild<BusyIndicator*>();
        QVERIFY(indicator);
        QVERIFY(uitest::saveGrab(dialog, QStringLiteral("mount-progress")));
        const double contrast = uitest::markContrast(dialog, indicator, indicator->rect());
        // A ratio of 2.9 would fail, and the message then gives the measured value with two
        // decimals.
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("the circle: %1:1").arg(contrast, 0, 'f', 2)));
        // The server goes away: the mount fails and the dialog closes.
        delete stub;
        QVERIFY(!QCoro::waitFor(std::move(task)));
        QTRY_VERIFY(!window->findChild<QDialog*>(QStringLiteral("mountProgressDialog")));
    }
};

QTEST_MAIN(TestMountProgress)
#include "tst_mount_progress.moc"
