#include "startup.h"

#include "model/global.h"
#include "platform/desktop.h"
#include "util/common.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // 1. Window kind.
    const startup::CommandLine cmd = startup::getWindowIdAndType(args);

    // The password command is run by rclone without a display: no widgets.
    if (cmd.kind == startup::Kind::PasswordCommand) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("Nuvora"));
        Preferences& prefs = Preferences::instance();
        const int code = QCoro::waitFor(startup::runPasswordCommand(prefs));
        return code; // ends at once, not through exitApp
    }

    // 2. Toolkit, then the single-instance test of the main window.
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Nuvora"));
    app.setApplicationVersion(Global::appVersion());
    // Asked by the system to end (SIGTERM, SIGHUP, SIGINT, the desktop's
    // logout): the runs under way are recorded first, as the quit does.
    startup::installTerminationHandling();

    if (cmd.kind == startup::Kind::MainWindow) {
        const platform::InstanceCheck instance = platform::checkFirstInstance();
        if (instance.result == platform::InstanceCheck::another) {
            QCoro::waitFor(startup::activateCurrentApp(Preferences::instance()));
            exitApp(0);
        }
        if (instance.result == platform::InstanceCheck::failed) {
            // Without a lock two main windows could share one rclone and one database.
            const QString why = QStringLiteral("Nuvora cannot start: it cannot tell whether it is already running (") +
                                instance.error + QStringLiteral(").");
            appLogError(why);
            std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
            exitApp(1);
        }
    }

    // 3-5. Version, preference store, clearing.
    appLogInfo(QStringLiteral("Nuvora ") + Global::appVersion());
    Preferences& prefs = Preferences::instance();
    if (cmd.clearPreferences)
        prefs.clear();

    // 7-10. Services, database, rclone, root view.
    QTimer::singleShot(0, &app, [&] { startup::startWindow(cmd, prefs); });
    const int code = app.exec();
    exitApp(code);
}
