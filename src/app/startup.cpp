#include "startup.h"

#include "main_window.h"
#include "main_page_setup.h"
#include "window_hooks.h"
#include "window_messaging.h"
#include "controller/compare_file_ops.h"
#include "controller/connection_controller.h"
#include "controller/connection_hooks.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/provider/settings_controller.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/job_hooks.h"
#include "controller/remote_hooks.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "l10n/app_language.h"
#include "model/global.h"
#include "model/rclone_settings.h"
#include "platform/desktop.h"
#include "platform/secret_store.h"
#include "platform/update_checker.h"
#include "util/common.h"
#include "util/log.h"
#include "util/preferences.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_hooks.h"
#include "view/mount_and_sync/mount_dlg.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

namespace startup {

namespace {
const QString kPasswordKey = QStringLiteral("vemto.rcloneConfigPassword");

bool parseDecimal(const QString& s, int* out) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}
} // namespace

CommandLine getWindowIdAndType(const QStringList& args) {
    CommandLine cmd;
    const QString first = args.value(0);
    if (first == QLatin1String("--client-window-standalone")) {
        if (args.size() < 4)
            exitApp(1);
        if (!parseDecimal(args[1], &cmd.windowId) || !parseDecimal(args[2], &cmd.commPort) || cmd.windowId < 1)
            exitApp(1);
        cmd.kind = Kind::ClientWindow;
        // The key may come through the environment ("-" on the command line), so
        // that it does not show in the process list.
        cmd.key = args[3];
        if (cmd.key == QLatin1String("-")) {
            cmd.key = qEnvironmentVariable("NUVORA_WINDOW_KEY");
            qunsetenv("NUVORA_WINDOW_KEY");
        }
    } else if (first == QLatin1String("--password-command")) {
        cmd.kind = Kind::PasswordCommand;
    } else {
        cmd.clearPreferences = first == QLatin1String("--clear-preferences");
    }
    appLogInfo(QStringLiteral("windowId = %1").arg(cmd.windowId));
    Global::setWindowId(cmd.windowId);
    if (cmd.kind == Kind::ClientWindow)
        Global::setCommClientAuthKey(cmd.key);
    return cmd;
}

QCoro::Task<int> runPasswordCommand(Preferences& prefs) {
    QString password;
    const SecretResult stored = co_await SecretStore::instance().read(kPasswordKey);
    if (stored.ok() && !stored.value.isEmpty()) {
        password = stored.value;
    } else if (prefs.contains(kPasswordKey)) {
        password = prefs.getString(kPasswordKey);
        // An older version kept it in clear text: move it into the secret store.
        if (!password.isEmpty()) {
            const SecretResult moved = co_await SecretStore::instance().write(kPasswordKey, password);
            if (moved.ok())
                prefs.remove(kPasswordKey);
        }
    } else {
        password = QStringLiteral("N/A");
    }
    std::fputs(password.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    co_return 0;
}

QCoro::Task<void> activateCurrentApp(Preferences& prefs) {
    co_await sendActivateApp(prefs);
}

void initLaunchAtStartup(Preferences& prefs) {
    platform::LaunchAtLogin launch;
    launch.setup(QStringLiteral("Nuvora"), QCoreApplication::applicationFilePath());
    prefs.setBool(QStringLiteral("vemto.launchAtLogin"), launch.isEnabled());
}

void setAutoUpdater() {
    const QString base = QStringLiteral(NUVORA_UPDATE_FEED_URL);
    if (base.isEmpty())
        return;
    UpdateChecker& checker = UpdateChecker::instance();
    if (!checker.setFeedURL(QUrl(base + QStringLiteral("/appcast/appcast-win.xml")))) {
        appLogWarning(QStringLiteral("Update feed is not a secure address; updates are not checked"));
        return;
    }
    checker.setScheduledCheckInterval(86400);
}

bool initDatabase() {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("nuvora-probe"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ok = db.open() && QSqlQuery(db).exec(QStringLiteral("SELECT 1"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("nuvora-probe"));
    if (!ok)
        appLogError(QStringLiteral("initDatabase - Error: the SQLite driver does not work"));
    return ok;
}

QCoro::Task<void> initEmbeddedRclone(Preferences& prefs) {
    co_await ConnectionController::instance().init(&prefs);
    const RcloneSettings settings = loadRcloneSettings(prefs);
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    manager.setPreferences(&prefs);
    if (co_await manager.start(settings)) {
        appLogInfo(QStringLiteral("Local Rclone started at port = %1").arg(manager.port()));
        co_await setInternalConnection(manager.port());
    } else {
        appLogError(QStringLiteral("Failed to start Embedded Rclone"));
    }
}

QCoro::Task<void> setInternalConnection(int port) { co_await EmbeddedRcloneManager::registerInternalConnection(port); }

void stopEmbeddedRcloneOnTermination() {
    const bool stopIt = !SettingsController::hasInstance() || SettingsController::instance().state().killRcloneWithApp;
    if (stopIt)
        EmbeddedRcloneManager::instance().stopOwnProcessNow();
}

QCoro::Task<void> startWindow(CommandLine cmd, Preferences& prefs) {
    Global::tempFolder(); // this process's scratch space, removed by exitApp
    // 7. Services of the window kind.
    if (cmd.kind == Kind::MainWindow) {
        initLaunchAtStartup(prefs);
        setAutoUpdater();
    }
    // 7. The inter-window server (main window) or connection (client window).
    startMessaging(cmd, prefs);
    // 8. Database access.
    initDatabase();
    DatabaseProvider::setNewerSchemaNotifier([](const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nuvora"), message);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The remote list, providers and mount options follow the selected
    // connection: register them before any connection is selected.
    registerRemoteHooks();
    // Saved jobs follow their connection's renames and deletion.
    registerJobHooks();
    // 9. The settings, read before the root view so that it opens in the right
    // language and theme.
    co_await SettingsController::instance().loadSettings();
    // 9. The connections and the embedded rclone, registered as the internal connection.
    co_await initEmbeddedRclone(prefs);
    // 10. The root view, in the language of the settings.
    AppLanguage::instance().followSetting(prefs);
    // The completed job groups of earlier runs, loaded back in the background.
    CoreTransferredNotifier::instance();
    auto* window = new MainWindow;
    attachMessagingToWindow(window);
    installWindowHooks();
    // The explorer's file commands, downloads and uploads (with the system's
    // pickers), and the compare window's copies and deletes.
    explorer_commands::install();
    // Drag and drop between the explorer's lists and trees, and from the desktop.
    explorer_dnd::install();
    CompareFileOps::install(&FileOperation::copyFileItems, &FileOperation::deleteFileItems);
    // The mount dialog, opened from the explorer's mount button and folder menu.
    ExplorerHooks::instance().showMountDialog = &MountDialog::show;
    installMainPage(window, cmd.kind == Kind::MainWindow, prefs);
    // Scheduled jobs run from the main window's process only: each client
    // window would otherwise start the same job again at the same minute.
    if (cmd.kind == Kind::MainWindow) {
        ConnectionHooks::setRescheduler([] { TaskScheduler::instance().rescheduleTasks(); });
        TaskScheduler::instance().startScheduler();
    }
    // 11. The window's saved geometry (or the default), then shown.
    window->place();
    co_return;
}

} // namespace startup
