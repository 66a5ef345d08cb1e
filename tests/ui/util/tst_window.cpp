// Client windows: ids, command line and the key passed out of sight; placing a
// window on a small screen (the offscreen screen here is 800 x 600); client
// windows out of the taskbar.
#include "model/global.h"
#include "support/temp_prefs.h"
#include "util/comm_server.h"
#include "util/window_geometry.h"
#include "util/log.h"
#include "util/window.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void clientWindowsGetIncreasingIdsAndTheKeyInTheEnvironment() {
        QTemporaryDir dir;
        const QString script = dir.path() + "/fake-nuvora.sh";
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One write per line: the three windows start at once and append to
            // the same file.
            f.write("#!/bin/sh\nline=$(printf '%s|' \"$@\")\nprintf '%s%s\\n' \"$line\" \"$NUVORA_WINDOW_KEY\" >> \"$OUT\"\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString out = dir.path() + "/out.txt";
        qputenv("OUT", out.toUtf8());
        setStandaloneProgram(script);
        // The main window's inter-window server tells the windows where to call.
        CommServer server(13544);
        Global::setCommServer(&server);

        QCOMPARE(nextClientWindowId(), 1);
        for (int i = 0; i < 3; ++i)
            QCoro::waitFor(createClientWindow());
        QCOMPARE(nextClientWindowId(), 4);
        const auto lineCount = [&out] {
            QFile f(out);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
        };
        QTRY_COMPARE(lineCount(), 3);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        lines.sort();
        const QString key = Global::commClientAuthKey();
        QCOMPARE(lines, (QStringList{"--client-window-standalone|1|13544|-|" + key,
                                     "--client-window-standalone|2|13544|-|" + key,
                                     "--client-window-standalone|3|13544|-|" + key}));
        Global::setCommServer(nullptr);
    }

    void failedLaunchIsLogged() {
        setStandaloneProgram("/nonexistent/nuvora");
        QVERIFY(!launchStandaloneWindow("--client-window-standalone", "9", 13542, "k"));
        bool found = false;
        for (const LogEntry& e : Global::logger().entries())
            found = found || (e.level == LogLevel::Error &&
                              e.message.startsWith("Error launching window (--client-window-standalone): "));
        QVERIFY(found);
    }

    // On a screen smaller than the default size the whole window, title bar
    // included, is on the screen, and the minimum size lets it be so.
    void theWindowFitsASmallScreen() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.width() < 1024 && area.height() < 768, "the test needs a screen below 1024 x 768");
        TempPrefs tp;
        Global::setWindowId(0);
        QWidget w;
        QVERIFY(!restoreWindowPositionAndSizeFromPrefs(&w, tp.prefs()));
        QVERIFY(area.contains(w.geometry()));
        QCOMPARE(w.minimumSize(), area.size());
        // A saved position with the title bar above the screen comes back reachable.
        tp.prefs().setString(displayConfigurationId(), QStringLiteral("-113.0--85.0-1024.0-768.0"));
        QWidget restored;
        QVERIFY(restoreWindowPositionAndSizeFromPrefs(&restored, tp.prefs()));
        QVERIFY(area.contains(QRect(restored.pos(), QSize(restored.width(), 32))));
        QVERIFY(restored.minimumWidth() <= area.width() && restored.minimumHeight() <= area.height());
        // And a window moved off the screen is saved where it can be grabbed.
        restored.move(-113, -85);
        saveWindowPositionAndSizeToPrefs(&restored, tp.prefs());
        const auto saved = windowGeometry::parseWindowInfo(tp.prefs().getString(displayConfigurationId()));
        QVERIFY(saved.has_value());
        QVERIFY(saved->position.y() >= area.top());
        QVERIFY(saved->position.x() >= area.left() - saved->size.width() + windowGeometry::kTitleBarGrip);
    }

    // Placed, a client window is a tool window, which the toolkit keeps out of
    // the taskbar; the main window keeps its taskbar entry. Both stay frameless.
    void clientWindowsStayOutOfTheTaskbar_data() {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("type");
        QTest::newRow("main, default place") << 0 << false << int(Qt::Window);
        QTest::newRow("main, saved place") << 0 << true << int(Qt::Window);
        QTest::newRow("client, default place") << 2 << false << int(Qt::Tool);
        QTest::newRow("client, saved place") << 2 << true << int(Qt::Tool);
    }
    void clientWindowsStayOutOfTheTaskbar() {
        QFETCH(int, windowId);
        QFETCH(bool, saved);
        QFETCH(int, type);
        TempPrefs tp;
        if (saved)
            tp.prefs().setString(displayConfigurationId(), QStringLiteral("10.0-10.0-700.0-500.0"));
        Global::setWindowId(windowId);
        QWidget w;
        QCOMPARE(restoreWindowPositionAndSizeFromPrefs(&w, tp.prefs()), saved);
        Global::setWindowId(0);
        QVERIFY(w.isVisible());
        QCOMPARE(int(w.windowType()), type);
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Still the process's window: closing a message box does not end it.
        QVERIFY(w.testAttribute(Qt::WA_QuitOnClose));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
