// A second window that cannot reach the main window gives up after its tries
// and says so in the program's own alert on its window (title "Error", the
// message, an "OK" button that closes it), never in a plain message box; the
// window keeps running.
#include "window_messaging.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "view/components/dialog_host.h"
#include "support/rclone_server.h"
#include "support/ui/dialog_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace dialogprobe;

class TestSecondWindowGiveUp : public QObject {
    Q_OBJECT
private slots:
    void theGiveUpIsTheProgramsAlert() {
        QWidget window;
        window.resize(900, 600);
        DialogHost::instance().attach(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // No main window listens on this port.
        CommClient client(QStringLiteral("localhost"), RcloneServer::freePort());
        client.setRetryInterval(1);
        Global::setCommClient(&client);
        startup::attachMessagingToWindow(&window);
        QSignalSpy gaveUp(&client, &CommClient::gaveUp);
        QVERIFY(!QCoro::waitFor(client.connect(QStringLiteral("00112233445566778899aabbccddeeff"))));
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 20000);

        QTRY_VERIFY(openDialog(QStringLiteral("alertDialog")) != nullptr);
        QWidget* alert = openDialog(QStringLiteral("alertDialog"));
        QVERIFY(alert->isVisible());
        QVERIFY(window.isAncestorOf(alert));
        auto* title = alert->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("Error"));
        QCOMPARE(dialogText(alert), QStringLiteral("Failed to connect to the main window. Please restart the application."));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox*>(w), "a plain message box was shown");
        auto* ok = alert->findChild<QAbstractButton*>(QStringLiteral("alertButton"));
        QVERIFY(ok && ok->isVisible());
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(press(ok));
        QTRY_VERIFY(openDialog(QStringLiteral("alertDialog")) == nullptr);
        QVERIFY(window.isVisible());
        Global::setCommClient(nullptr);
        DialogHost::instance().attach(nullptr);
    }
};

QTEST_MAIN(TestSecondWindowGiveUp)
#include "tst_second_window_give_up.moc"
