// Where windows open on a display larger than the default window (the
// offscreen screen here is 1600 x 1000): a client window beside the main
// window's place, and a window quit maximised that can still be made smaller.
#include "model/global.h"
#include "support/temp_prefs.h"
#include "util/window.h"
#include "util/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void init() { Global::setWindowId(0); }
    void cleanup() { Global::setWindowId(0); }

    // A client window opens a step down and right of the main window's saved
    // place (each further window one more step), not exactly on top of it.
    void clientWindowsOpenBesideTheMainWindow() {
        TempPrefs tp;
        tp.prefs().setString(displayConfigurationId(), QStringLiteral("100.0-80.0-1100.0-800.0"));
        QWidget main;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&main, tp.prefs()));
        QCOMPARE(main.geometry(), QRect(100, 80, 1100, 800));
        Global::setWindowId(1);
        QWidget first;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&first, tp.prefs()));
        Global::setWindowId(2);
        QWidget second;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&second, tp.prefs()));
        QVERIFY2(first.pos() != main.pos(), "a client window lies exactly on the main window");
        QVERIFY(first.pos().x() > main.pos().x() && first.pos().y() > main.pos().y());
        QVERIFY(second.pos().x() > first.pos().x() && second.pos().y() > first.pos().y());
        // Each stays whole on the display.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(area.contains(first.geometry()));
        QVERIFY(area.contains(second.geometry()));
    }

    // Quit maximised, the window comes back maximised, and its restore button
    // makes it the size it had before it was maximised.
    void aWindowQuitMaximisedCanBeRestoredSmaller() {
        TempPrefs tp;
        tp.prefs().setString(displayConfigurationId(), QStringLiteral("100.0-80.0-1100.0-800.0"));
        {
            QWidget before;
            QVERIFY(restoreWindowPositionAndSizeFromPrefs(&before, tp.prefs()));
            before.showMaximized();
            QTRY_VERIFY(before.isMaximized());
            QTRY_COMPARE(before.size(), QGuiApplication::primaryScreen()->availableGeometry().size());
            saveWindowPositionAndSizeToPrefs(&before, tp.prefs());
        }
        QWidget after;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&after, tp.prefs()));
        QTRY_VERIFY(after.isMaximized());
        after.showNormal();
        QTRY_COMPARE(after.geometry(), QRect(100, 80, 1100, 800));
    }

    // A place saved at the whole display's size (as a maximised window was once
    // saved) opens maximised, with a default-sized window to restore to.
    void aWindowSavedAtTheDisplaysSizeCanBeRestoredSmaller() {
        TempPrefs tp;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        tp.prefs().setString(displayConfigurationId(),
                             windowGeometry::formatValue(QPointF(area.topLeft()), QSizeF(area.size())));
        QWidget w;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&w, tp.prefs()));
        QTRY_VERIFY(w.isMaximized());
        w.showNormal();
        QTRY_VERIFY(!w.isMaximized());
        QVERIFY2(w.width() < area.width() && w.height() < area.height(),
                 qPrintable(QStringLiteral("restored to %1 x %2").arg(w.width()).arg(w.height())));
        QVERIFY(area.contains(w.geometry()));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
