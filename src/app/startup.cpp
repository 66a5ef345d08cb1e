#include "startup.h"

#include "main_window.h"
#include "main_page_setup.h"
#include "window_messaging.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/settings_controller.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "controller/runs_of_connections.h"
#include "controller/sync_runner.h"
#include "controller/task_scheduler.h"
#include "controller/provider/job_state_log.h"
#include "db/database_provider.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "view/main/main_page.h"
#include "model/global.h"
#include "model/rclone_settings.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "platform/update_checker.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/app_quit.h"
#include "util/comm_client.h"
#include "util/common.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/signal_wait.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_save.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace startup {

namespace {
const QString kPasswordKey = QStringLiteral("vemto.rcloneConfigPassword");

// Decimal digits only (no sign, blank or other base), within 32 bits.
bool parseDecimal(const QString& s, int* out) {
    if (s.isEmpty() || s.size() > 10 || !std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return false;
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}
// A client window's command line that cannot be used: the reason on standard
// error (the process has no window yet to say it in), then exit code 1.
[[noreturn]] void refuseClientWindow(const QString& why) {
    const QString line = QStringLiteral("Nuvora: cannot open the client window: ") + why + QLatin1Char('.');
    appLogError(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    exitApp(1);
}
} // namespace

CommandLine getWindowIdAndType(const QStringList& args) {
    CommandLine cmd;
    const QString first = args.value(0);
    if (first == QLatin1String("--client-window-standalone")) {
        if (args.size() < 4)
            refuseClientWindow(QStringLiteral("a client window needs a window id, the main window's port and a key "
                                              "(--client-window-standalone <id> <port> <key>); %1 of them given")
                                   .arg(args.size() - 1));
        // A window id is a positive 32-bit number and a port lies in 1..65535:
        // anything else would send the key to a port nobody asked for.
        if (!parseDecimal(args[1], &cmd.windowId) || cmd.windowId < 1)
            refuseClientWindow(QStringLiteral("the window id \"%1\" is not a whole number from 1 to 2147483647")
                                   .arg(args[1]));
        if (!parseDecimal(args[2], &cmd.commPort) || cmd.commPort < 1 || cmd.commPort > 65535)
            refuseClientWindow(
                QStringLiteral("the port \"%1\" is not a whole number from 1 to 65535").arg(args[2]));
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
        // A main window opened by a launcher that opens its windows itself
        // is given the windows' key the same way (never on the command line);
        // a key shorter than the program's own (32 characters) is not taken.
        const QString key = qEnvironmentVariable("NUVORA_WINDOW_KEY");
        qunsetenv("NUVORA_WINDOW_KEY");
        if (key.size() >= 32)
            cmd.key = key;
    }
    appLogInfo(QStringLiteral("windowId = %1").arg(cmd.windowId));
    Global::setWindowId(cmd.windowId);
    if (!cmd.key.isEmpty() && (cmd.kind == Kind::ClientWindow || cmd.kind == Kind::MainWindow))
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
    ConnectionController& connections = ConnectionController::instance();
    // The last run's embedded server is selected once this run's runs, so its
    // remote list is asked of a server that answers.
    connections.setDeferInternalSelection(true);
    co_await connections.init(&prefs);
    connections.setDeferInternalSelection(false);
    const RcloneSettings settings = loadRcloneSettings(prefs);
    EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
    manager.setPreferences(&prefs);
    // The main window starts its rclone again when it ends; a client window
    // looks for the main window's new one.
    manager.setLossPolicy(Global::windowId() == 0 ? EmbeddedRcloneManager::LossPolicy::restart
                                                  : EmbeddedRcloneManager::LossPolicy::follow);
    if (co_await manager.start(settings)) {
        appLogInfo(QStringLiteral("Local Rclone started at port = %1").arg(manager.port()));
        co_await setInternalConnection(manager.port());
    } else {
        appLogError(QStringLiteral("Failed to start Embedded Rclone"));
    }
    // No server of ours (or it was not registered): the stored selection as it
    // was, for the page's connection test to report.
    co_await connections.selectDeferred();
    // Our rclone outlived an earlier run of the main window: what it still
    // runs is followed here (a client window leaves the main window's jobs to it).
    followJobsOfTakenOverServer();
}

void followJobsOfTakenOverServer() {
    if (Global::windowId() != 0)
        return;
    // A row that names no rclone the program can know is never decided by one.
    runsOfConnections::recordRunsNamingNoRclone(ConnectionController::instance().rcloneKeysInUse());
    [[maybe_unused]] auto settling = runningJobs::settleRunsOfSelectedServer(&JobStateLogNotifier::instance());
    // Once per process: the rows of another rclone are decided when it is selected.
    static QMetaObject::Connection selected;
    QObject::disconnect(selected);
    selected = QObject::connect(&ConnectionController::instance(), &ConnectionController::connectionSelected,
                                &ConnectionController::instance(), [](bool) {
                                    [[maybe_unused]] auto settling =
                                        runningJobs::settleRunsOfSelectedServer(&JobStateLogNotifier::instance());
                                });
}

QCoro::Task<void> setInternalConnection(int port) { co_await EmbeddedRcloneManager::registerInternalConnection(port); }

void reportFailuresAsAlerts(Preferences& prefs) {
    // Each kind once per run, in plain words with the path; nothing is overwritten.
    DatabaseEvents& database = DatabaseEvents::instance();
    QObject::connect(&database, &DatabaseEvents::newerSchemaFound, &database, [](const QString& path, int found, int known) {
        AlertNotifier::instance().showAlertOnce(
            QStringLiteral("database-newer"), AppLocalizations::current().databaseNewerSchema(path, found, known));
    });
    QObject::connect(&database, &DatabaseEvents::openFailed, &database,
                     [](const QString& path, DatabaseProvider::OpenFailure why, const QString& error) {
        const AppLocalizations& t = AppLocalizations::current();
        QString reason;
        switch (why) {
        case DatabaseProvider::OpenFailure::isFolder: reason = t.databaseIsFolder(); break;
        case DatabaseProvider::OpenFailure::notADatabase: reason = t.databaseNotADatabase(); break;
        case DatabaseProvider::OpenFailure::folderNotWritable: reason = t.databaseFolderNotWritable(); break;
        case DatabaseProvider::OpenFailure::damaged: reason = t.databaseDamaged(); break;
        case DatabaseProvider::OpenFailure::other: reason = error; break;
        }
        AlertNotifier::instance().showAlertOnce(QStringLiteral("database-open"), t.databaseOpenFailed(path, reason));
    });
    // A file that could not be read cannot be saved either: one alert says both.
    auto prefsFailed = [&prefs](const QString& path) {
        const AppLocalizations& t = AppLocalizations::current();
        AlertNotifier::instance().showAlertOnce(
            QStringLiteral("preferences-save"),
            prefs.readHasFailed() ? t.preferencesNotRead(path) : t.preferencesNotSaved(path));
    };
    QObject::connect(&prefs, &Preferences::saveFailed, &prefs, prefsFailed);
    if (prefs.saveHasFailed() || prefs.readHasFailed()) // found before start-up got this far
        prefsFailed(QDir::toNativeSeparators(prefs.path()));
    // A preference file found unreadable at the start: the settings began
    // afresh, and the user learns where the old file is.
    if (!prefs.damagedFileKeptAt().isEmpty()) {
        appLogWarning(QStringLiteral("The settings file %1 could not be read; it was kept as %2 and the settings "
                                     "begin afresh")
                          .arg(QDir::toNativeSeparators(prefs.path()), prefs.damagedFileKeptAt()));
        AlertNotifier::instance().showAlertOnce(
            QStringLiteral("preferences-damaged"),
            AppLocalizations::current().preferencesDamaged(QDir::toNativeSeparators(prefs.path()),
                                                           prefs.damagedFileKeptAt()));
    }
}

int removeStaleTempFolders(const QString& folder) {
    int removed = 0;
    const QString own = Global::hasTempFolder() ? QDir(Global::tempFolder()).canonicalPath() : QString();
    const QDir tmp(folder);
    for (const QFileInfo& entry : tmp.entryInfoList({QStringLiteral("nuvora*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.canonicalFilePath() == own)
            continue;
        QFile owner(QDir(entry.filePath()).filePath(QLatin1String(kTempFolderOwnerFile)));
        if (!owner.open(QIODevice::ReadOnly))
            continue; // not a folder of ours we can tell about: left alone
        bool ok = false;
        const qint64 pid = owner.readAll().trimmed().toLongLong(&ok);
        owner.close();
        if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid() || platform::processAlive(pid))
            continue;
        if (QDir(entry.filePath()).removeRecursively()) {
            appLogInfo(QStringLiteral("Removed the temporary folder of an ended run: ") + entry.filePath());
            ++removed;
        }
    }
    return removed;
}

void stopEmbeddedRcloneOnTermination() {
    // Client windows use the main window's rclone and leave it running; a
    // client window that found none started its own, and stops it: a process
    // that starts rclone stops it.
    if (Global::windowId() != 0) {
        EmbeddedRcloneManager& manager = EmbeddedRcloneManager::instance();
        if (manager.launchedServerInUse())
            manager.stopOwnProcessNow();
        return;
    }
    const bool stopIt = !SettingsController::hasInstance() || SettingsController::instance().state().killRcloneWithApp;
    if (stopIt)
        EmbeddedRcloneManager::instance().stopOwnProcessNow();
}

bool endStopsRclone(std::optional<bool> mainWindowStops) {
    if (Global::windowId() == 0)
        return !SettingsController::hasInstance() || SettingsController::instance().state().killRcloneWithApp;
    // A client window stops only an rclone it started itself; the main
    // window's ends when the main window's quit says it stops it, and goes
    // on when this window alone ends.
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    if (manager && manager->launchedServerInUse())
        return true;
    return mainWindowStops.value_or(false);
}

QCoro::Task<void> recordRunsOnEnd(std::optional<bool> mainWindowStops, ItemsCut why) {
    const bool stops = endStopsRclone(mainWindowStops);
    co_await recordRunsAtQuit(stops, why);
}

namespace {
bool& ending() {
    static bool asked = false;
    return asked;
}
[[noreturn]] void endProcessNow() {
    stopEmbeddedRcloneOnTermination();
    exitApp(0);
}
} // namespace

QCoro::Task<void> endOnTerminationRequest() {
    if (ending()) {
        appLogWarning(QStringLiteral("Asked again to end: ending at once"));
        endProcessNow();
    }
    ending() = true;
    appLogInfo(QStringLiteral("The system asks the program to end: recording the runs under way"));
    // Whatever waits below, the process ends in the time a desktop gives it.
    QTimer::singleShot(kTerminationBudgetMs, QCoreApplication::instance(), [] {
        appLogWarning(QStringLiteral("The runs were not all recorded in time; ending"));
        endProcessNow();
    });
    // Nothing more is sent, and the items whose jobs rclone has started are
    // taken in first: a second window hands them over with the others.
    co_await stopSendingAndTakeInStarted();
    // A second window's runs on the main window's rclone go on, and the main
    // window follows them (known before they are recorded and let go here).
    const QStringList leftToMainWindow = runGroupsOnTheMainWindowsRclone();
    const TransfersLeft transfersToMainWindow = transfersOnTheMainWindowsRclone();
    const QStringList leftOnOutsideServers = runGroupsOnOutsideServers();
    const QList<TransfersLeft> transfersOnOutside = transfersOnOutsideServers();
    // A second window ended by the system says so in its records (the program goes on).
    const ItemsCut why = Global::windowId() == 0 ? ItemsCut::programQuit : ItemsCut::windowEndedBySystem;
    co_await recordRunsOnEnd(std::nullopt, why);
    if (Global::windowId() == 0) {
        const bool stops = endStopsRclone();
        CommServer* server = Global::commServer();
        co_await endClientWindows(server, stops);
    } else if (QPointer<CommClient> client = Global::commClient()) {
        leaveRunsToTheMainWindow(client, leftToMainWindow);
        leaveTransfersToTheMainWindow(client, transfersToMainWindow);
        leaveRunsToTheMainWindow(client, leftOnOutsideServers);
        for (const TransfersLeft& outside : transfersOnOutside)
            leaveTransfersToTheMainWindow(client, outside);
        // The main window lists this window's records at once.
        tellRecordsToTheMainWindow(client);
        // The main window keeps its lists of windows right.
        client->sendMessage(QStringLiteral("child_closing:") + QString::number(Global::windowId()));
        co_await client->flush(500);
    }
    endProcessNow();
}

namespace {
// A quit request to the application object comes from the system, never from
// the program (its own ends go through exitApp): the session manager's "die"
// after a logout that saved local state only, or the desktop's own quit. The
// windows would take it for a click on their close button (to the tray, or a
// question about the running jobs that no one answers during a logout).
class SystemQuitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        [[maybe_unused]] auto ended = endOnTerminationRequest();
        return true;
    }
};
} // namespace

void installTerminationHandling() {
    platform::onTerminationRequest([] { [[maybe_unused]] auto ended = endOnTerminationRequest(); });
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        app->installEventFilter(new SystemQuitFilter(app));
#if QT_CONFIG(sessionmanager)
    // The desktop's logout asks the session's programs to save their data
    // before it ends them: the runs are recorded now, and the program ends.
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                         [](QSessionManager&) { QCoro::waitFor(endOnTerminationRequest()); });
#endif
}

void connectUsageEvents(UsageDataCollector* collector) {
    // Once per process: a second call replaces the first wiring.
    static QMetaObject::Connection selected;
    QObject::disconnect(selected);
    selected = QObject::connect(&ConnectionController::instance(), &ConnectionController::connectionSelected,
                                collector, [collector](bool isInternal) {
                                    nlohmann::ordered_json params = nlohmann::ordered_json::object();
                                    params["is_internal"] = isInternal;
                                    collector->logEvent(QStringLiteral("connection_selected"), std::move(params));
                                });
}

void startScheduler() {
    // A due job starts through the runner, not waited for: a start that rclone
    // refused or did not answer is written to the job's history and told by
    // the runner. A job the scheduler could not read in full runs nowhere; it
    // is recorded and told the same way.
    static QMetaObject::Connection notStarted;
    QObject::disconnect(notStarted);
    notStarted = QObject::connect(&TaskScheduler::instance(), &TaskScheduler::jobNotStarted,
                                  &TaskScheduler::instance(), [](const Job& job, const QString& why) {
                                      recordStartFailure(job, &JobStateLogNotifier::instance(), true, why);
                                  });
    TaskScheduler::instance().startScheduler([](const Job& job, RunSyncOptions options) {
        [[maybe_unused]] auto started =
            runSync(job, &JobStateLogNotifier::instance(), options.scheduledRun, options.withResync);
    });
}

MainPage* installViews(MainWindow* window, bool isMainWindow, Preferences& prefs) {
    // The application view starts, in every window process; the controllers'
    // usage events go to this process's collector.
    UsageDataCollector& usage = UsageDataCollector::instance();
    usage.logEvent(QStringLiteral("run_main_app"));
    connectUsageEvents(&usage);
    return installMainPage(window, isMainWindow, prefs);
}

QCoro::Task<void> startWindow(CommandLine cmd, Preferences& prefs) {
    Global::tempFolder(); // this process's scratch space, removed by exitApp
    // Folders of runs that were killed before they could remove their own.
    removeStaleTempFolders(QDir::tempPath());
    // 7. Services of the window kind.
    if (cmd.kind == Kind::MainWindow) {
        initLaunchAtStartup(prefs);
        setAutoUpdater();
    }
    // 7. The inter-window server (main window) or connection (client window).
    startMessaging(cmd, prefs);
    // 8. Database access. The file's pages are checked while the window is built.
    initDatabase();
    DatabaseProvider::checkInBackground();
    // The connection is closed on the way out, so SQLite folds its journal back
    // into the file and removes the "-wal" and "-shm" files.
    addExitStep([] { DatabaseProvider::close(); });
    // A client window that found no rclone of the main window started its own:
    // it stops it however it ends.
    if (cmd.kind == Kind::ClientWindow)
        addExitStep([] { stopEmbeddedRcloneOnTermination(); });
    reportFailuresAsAlerts(prefs);
    // What follows a selected, renamed or removed connection (the remote list,
    // providers, mount options, scheduled and saved jobs) is given to the
    // process's connection controller when it is made (ServiceConnectionFollowers).
    // The settings, read before the root view so that it opens in the right
    // language and theme. Only the preference values are waited for: the
    // configuration password follows whenever the secret store answers.
    [[maybe_unused]] QCoro::Task<void> settingsLoad = SettingsController::instance().loadSettings();
    AppLanguage::instance().followSetting(prefs);
    // The window comes first, saying "Connecting..." while rclone starts.
    EmbeddedRcloneManager::instance().setPreferences(&prefs); // made before the state store follows it
    ConnectionStateNotifier& connectionState = ConnectionStateNotifier::instance();
    connectionState.setStartingUp(true);
    auto* window = new MainWindow;
    attachMessagingToWindow(window);
    MainPage* page = installViews(window, cmd.kind == Kind::MainWindow, prefs);
    // 11. The window's saved geometry (or the default), then shown.
    window->place();
    // The runs earlier windows left running, to be decided against their
    // rclone: read before this window starts any of its own.
    if (cmd.kind == Kind::MainWindow)
        runningJobs::noteRunsLeftByEarlierWindows();
    appLogInfo(QStringLiteral("The window is shown; connecting"));
    // 9. The connections and the embedded rclone, registered as the internal connection.
    // The panels are made while rclone starts, not after it answers: the
    // connection test's answer is then not kept waiting behind them.
    QObject::connect(&EmbeddedRcloneManager::instance(), &EmbeddedRcloneManager::processStarted, page,
                     &MainPage::preparePanels, Qt::SingleShotConnection);
    co_await initEmbeddedRclone(prefs);
    connectionState.setStartingUp(false);
    // The status line says "connected" when the selection's test answers: what
    // follows (the scheduler's look at the database, the job history, the
    // page's own loads) would otherwise hold the window's thread and the server
    // while that answer comes. It waits for the answer, at most a second.
    if (ConnectionController::instance().isTestingSelection()) {
        QPointer<MainPage> shownPage(page);
        const std::chrono::milliseconds limit(1000);
        co_await waitForSignal(&ConnectionController::instance(), &ConnectionController::connectionTested, limit);
        if (!shownPage)
            co_return;
    }
    // Scheduled jobs run from the main window's process only: each client
    // window would otherwise start the same job again at the same minute.
    if (cmd.kind == Kind::MainWindow)
        startScheduler();
    // The completed job groups of earlier runs, loaded back in the background.
    CoreTransferredNotifier::instance();
    // 10. The page's connection test and loads.
    page->start();
    co_return;
}

} // namespace startup
