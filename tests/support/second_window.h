#pragma once
// A second window of the program for tests that run the real program as the
// main window: the test's own binary, started again, opens the program's
// window as the program opens a second window (its start-up, messaging,
// rclone and close) on the main window's rclone, does its part there, tells
// the test "RUNNING <rclone job>" (or "FAILED <why>") on stdout, and ends by
// its close button or by the system.

#include "startup.h"
#include "util/common.h"
#include "util/preferences.h"
#include "util/window.h"

#include "support/program_runs.h"

#include <QApplication>
#include <QCoroTask>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace programtest {

// --- In the second window (the test's binary started again) ------------------------------

// Tells the test why the second window gives up, and ends it.
[[noreturn]] inline void secondWindowFails(const QString& why) {
    std::fprintf(stdout, "FAILED %s\n", qPrintable(why));
    std::fflush(stdout);
    exitApp(3);
}

// Tells the test that the rclone job `rcloneJob` is under way.
inline void sayRunning(qint64 rcloneJob) {
    std::fprintf(stdout, "RUNNING %lld\n", static_cast<long long>(rcloneJob));
    std::fflush(stdout);
}

// Closes the window by its close button (when `closeByButton`; otherwise the
// test ends it by the system).
inline void closeWindowByItsButton(bool closeByButton) {
    if (!closeByButton)
        return;
    if (QWidget* window = rootWindow())
        window->close();
    else
        secondWindowFails(QStringLiteral("no window"));
}

// Opens the program's window as the main window opens a second window on its
// rclone at `port` ("--client-window-standalone <id> <port> -", the key in the
// environment), starts `part` once the window is up, and ends with the
// program's exit code.
[[noreturn]] inline void openAsSecondWindow(int argc, char* argv[], const QString& port,
                                            std::function<QCoro::Task<void>()> part) {
    const startup::CommandLine cmd = startup::getWindowIdAndType(
        {QStringLiteral("--client-window-standalone"), QStringLiteral("2"), port, QStringLiteral("-")});
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Nuvora"));
    startup::installTerminationHandling();
    Preferences& prefs = Preferences::instance();
    QTimer::singleShot(0, &app, [&] {
        QCoro::connect(startup::startWindow(cmd, prefs), &app, [part, &app] { QCoro::connect(part(), &app, [] {}); });
    });
    const int code = app.exec();
    exitApp(code);
}

// --- In the test ---------------------------------------------------------------------------

// Limits the program's rclone to 512 KiB a second (a 16 MiB file is under way
// for half a minute) and has the tray's warning given already: a second
// window, not the last one, asks nothing when it closes.
inline void slowRcloneAndQuietClose(const QTemporaryDir& dir) {
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    prefs.setString(QStringLiteral("vemto.rcloneGlobalFlags"), QStringLiteral("--bwlimit=512k"));
    prefs.setBool(QStringLiteral("tray_already_warned"), true);
}

// Starts the main window on `env` and waits for its rclone; `port` gets the
// port it recorded. The caller returns when QTest::currentTestFailed().
inline void startMainWindow(ProgramRun& main, const QProcessEnvironment& env, QString& port) {
    main.start(env);
    QVERIFY(main.main.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(main.grab().contains("Local Rclone started at port"), 60000);
    const Preferences shared(main.dir.filePath(QStringLiteral("prefs.ini")));
    QVERIFY(shared.hasInt(QStringLiteral("serverPort")));
    port = QString::number(shared.getInt(QStringLiteral("serverPort")));
}

// Runs this test's binary again with `args` on `env` as a second window, waits
// until it says its part is under way (what it said into `said`), ends it by
// the system unless it closes itself by its close button, and checks that it
// ended well; `log` gets its log. The caller returns when
// QTest::currentTestFailed().
inline void runSecondWindowToItsEnd(const QProcessEnvironment& env, const QStringList& args, bool closeByButton,
                                    const std::function<QString(const QByteArray&)>& telling, QByteArray& said,
                                    QByteArray& log) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationFilePath(), args);
    const auto stopSecond = qScopeGuard([&] { stop(second); });
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT((said += second.readAllStandardOutput()).contains("RUNNING") ||
                                  said.contains("FAILED") || second.state() == QProcess::NotRunning,
                              qPrintable(said), 120000);
    if (!said.contains("RUNNING"))
        qWarning().noquote() << telling(second.readAllStandardError());
    QVERIFY2(said.contains("RUNNING"), said.constData());
    if (!closeByButton)
        second.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    log = second.readAllStandardError();
}

// Both windows' telling lines, for a test that fails waiting on the main window.
inline void warnBothLogs(ProgramRun& main, const QByteArray& secondLog,
                         const std::function<QString(const QByteArray&)>& telling) {
    qWarning().noquote() << "--- main window ---\n"
                         << telling(main.grab()) << "\n--- second window ---\n"
                         << telling(secondLog);
}

// Stops the main window and checks that it left nothing of its own running.
inline void stopLeavingNothing(ProgramRun& main) {
    stop(main.main);
    const QStringList leftOver = endLeftovers(main.dir);
    QVERIFY2(leftOver.isEmpty(), qPrintable(QStringLiteral("still running: ") + leftOver.join(u"; ")));
}

} // namespace programtest
