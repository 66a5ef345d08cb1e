#pragma once
// Bringing a process of the program up in its window kind, in a fixed order.

#include "controller/quit_runs.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

class MainPage;
class MainWindow;
class Preferences;
class UsageDataCollector;

namespace startup {

// Kinds of start, decided by the command line.
enum class Kind { MainWindow, ClientWindow, PasswordCommand };

struct CommandLine {
    Kind kind = Kind::MainWindow;
    int windowId = 0;
    int commPort = 13542;
    QString key;            // the inter-window key (a client window's, or one given to the main window)
    bool clearPreferences = false;
};

constexpr int kDefaultCommPort = 13542;

// Reads the window kind from the arguments (without the program name). A client
// window with fewer than four arguments, or with an id or port that is not a
// decimal integer, ends the process with exit code 1.
CommandLine getWindowIdAndType(const QStringList& args);

// The password command: prints the stored rclone configuration password
// (or "N/A") and a line end. A clear-text preference left by an older version
// is moved into the secret store on the way.
QCoro::Task<int> runPasswordCommand(Preferences& prefs);

// A second start of the main window: asks the running one to show itself.
QCoro::Task<void> activateCurrentApp(Preferences& prefs);

// Writes "vemto.launchAtLogin" with the registration's actual state.
void initLaunchAtStartup(Preferences& prefs);

// Gives the update checker its feed (a build setting) and a one-day interval.
void setAutoUpdater();

// Proves that the SQLite driver works (the database file opens on first use).
bool initDatabase();

// Loads the connections, starts (or reuses) the embedded rclone with the stored
// settings and registers it as the internal connection. Runs in client windows too.
QCoro::Task<void> initEmbeddedRclone(Preferences& prefs);
// Registers the embedded rclone on `port` as the internal connection.
QCoro::Task<void> setInternalConnection(int port);
// In the main window: the runs earlier windows left "running" on the
// selected rclone are decided against it, now and whenever another
// connection is selected (not waited for); on the embedded rclone an earlier
// run left running, the jobs it still runs are followed like this run's own.
void followJobsOfTakenOverServer();

// Failures the user must see become alerts of the window (once per run each):
// a database that cannot be opened or was written by a newer version, and
// preferences that cannot be saved.
void reportFailuresAsAlerts(Preferences& prefs);

// Removes the "nuvora…" folders in `folder` whose owner process has ended
// (left behind by a run that was killed). Returns how many went.
int removeStaleTempFolders(const QString& folder);

// Ends the embedded rclone when the process ends: in the main window when the
// settings say to stop it with the program; in a client window only an rclone
// the window started itself (it found none of the main window's).
void stopEmbeddedRcloneOnTermination();

// Whether ending this process now stops the rclone its jobs run on: in the
// main window as the settings say; in a client window when the main window's
// quit says so (`mainWindowStops`; none: the main window is not quitting) or
// when the window started its own rclone.
bool endStopsRclone(std::optional<bool> mainWindowStops = std::nullopt);

// Records every run this process follows as quitting does (recordRunsAtQuit),
// with whether rclone stops as endStopsRclone tells.
// `why`: what the records of unsent items give as the reason.
QCoro::Task<void> recordRunsOnEnd(std::optional<bool> mainWindowStops = std::nullopt,
                                  ItemsCut why = ItemsCut::programQuit);

// The system asks the process to end (SIGTERM, SIGHUP, SIGINT, or the
// desktop's logout): it ends as the window's quit ends it, without asking.
// Every run it follows is recorded, the main window tells its client windows
// to end and lets them record theirs, then the embedded rclone is stopped when
// the settings say so and the process ends. All of it within
// kTerminationBudgetMs; a second request ends the process at once.
constexpr int kTerminationBudgetMs = 10000;
QCoro::Task<void> endOnTerminationRequest();
// Answers the system's requests to end the process with endOnTerminationRequest.
void installTerminationHandling();

// Records the usage events that controllers below the views announce (a
// change of the selected connection) with `collector`.
void connectUsageEvents(UsageDataCollector* collector);

// Main window only: starts the scheduler, whose due jobs go to the job runner
// and whose jobs follow the selected connection.
void startScheduler();

// The view layer's services (window hooks, the explorer's commands, drag and
// drop, menus and clipboard, the compare window's file operations, job file
// exchange, the mount dialog, the usage events) and the main page placed in
// `window`; not started. Records "run_main_app".
MainPage* installViews(MainWindow* window, bool isMainWindow, Preferences& prefs);

// Steps 7 to 10 of a window start (services, database, rclone, root view).
QCoro::Task<void> startWindow(CommandLine cmd, Preferences& prefs);

} // namespace startup
