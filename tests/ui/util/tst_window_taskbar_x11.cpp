// Client windows out of the taskbar on a real X server: a client window's X11
// window carries _NET_WM_STATE_SKIP_TASKBAR when shown, and again when shown
// after being hidden; the main window does not.
#include "model/global.h"
#include "support/fake_status_notifier_watcher.h"
#include "support/temp_prefs.h"
#include "util/taskbar_state.h"
#include "util/window.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TestWindowTaskbarX11 : public QObject {
    Q_OBJECT
public:
    explicit TestWindowTaskbarX11(bool x) : m_x(x) {}

private:
    bool m_x;

private slots:
    void init() {
        if (!m_x)
            QSKIP("no X server (Xvfb) to start");
    }

    void clientWindowsCarryTheSkipTaskbarState_data() {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("skips");
        QTest::newRow("main window") << 0 << false << false;
        QTest::newRow("client, default place") << 2 << false << true;
        QTest::newRow("client, saved place") << 2 << true << true;
    }
    void clientWindowsCarryTheSkipTaskbarState() {
        QFETCH(int, windowId);
        QFETCH(bool, saved);
        QFETCH(bool, skips);
        TempPrefs tp;
        if (saved)
            tp.prefs().setString(displayConfigurationId(), QStringLiteral("10.0-10.0-700.0-500.0"));
        Global::setWindowId(windowId);
        QWidget w;
        restoreWindowPositionAndSizeFromPrefs(&w, tp.prefs());
        Global::setWindowId(0);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(carriesSkipTaskbarState(&w), skips);
        // Hidden (to the tray, or by the main window's "show") and shown again.
        w.hide();
        QTRY_VERIFY(!w.isVisible());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(carriesSkipTaskbarState(&w), skips);
    }
};

int main(int argc, char** argv) {
    const bool x = startPrivateXServer();
    if (x)
        qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        QApplication app(argc, argv);
        TestWindowTaskbarX11 test(x);
        code = QTest::qExec(&test, argc, argv);
    }
    stopPrivateXServer();
    return code;
}
#include "tst_window_taskbar_x11.moc"
