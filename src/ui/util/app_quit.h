#pragma once
// Quitting the program from the main window: asks whether any window still
// runs jobs, lets the user confirm when one does, tells the client windows to
// end, then ends the program (stopping the embedded rclone when the settings
// say so). Every wait is bounded, so a silent client window cannot hold it up.

#include "controller/quit_runs.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class CommServer;
class Preferences;

// What the quit works with; the program's own services unless replaced (tests).
struct QuitDependencies {
    // The inter-window server whose clients are asked; none: no client windows.
    std::function<CommServer*()> server;
    // Whether jobs are monitored in this window.
    std::function<bool()> hasJobsRunning;
    // The store of "vemto.killRcloneWithApp".
    std::function<Preferences*()> prefs;
    // The end of the program (closeAppAndKillRclone); never returns in the program.
    std::function<QCoro::Task<void>(bool killRclone)> closeApp;
    // What quitting does to this window's jobs (quitRunsPicture).
    std::function<QuitRunsPicture(bool killRclone)> runsPicture;
    // Ends and records this window's runs before the end (recordRunsAtQuit).
    std::function<QCoro::Task<void>(bool killRclone)> recordRuns;
    // How long a quit that stops rclone waits for the client windows told to
    // end to record their runs (each closes its connection when done).
    int clientsEndWaitMs = 4000;
};
// The process's dependencies; fields left empty take the program's services.
QuitDependencies& quitDependencies();

// The confirmation's message: what quitting really does to the running jobs,
// with the kill setting, this window's jobs (`here`) and whether another
// window said it runs jobs (where they run is not known here).
QString prepareQuitDialogContent(bool killRclone, const QuitRunsPicture& here = {}, bool otherWindows = false);

// Tells the client windows to end ("terminate", after whether the quit stops
// rclone). When it does, waits until each window not known to be idle has
// recorded its runs and gone (at most clientsEndWaitMs), so that rclone is
// stopped after their records, not under them.
QCoro::Task<void> endClientWindows(CommServer* server, bool killRclone, QList<int> idle = {});

// The quit sequence. False when the user declined or the end has been started;
// true when an error stopped it (the program keeps running).
QCoro::Task<bool> processMainAppQuit();
