#pragma once
// The windows and dialogs the ribbon opens that other parts of the program
// own. Each owner registers its entry point at start-up; the ribbon records
// the command's usage event and then calls the entry. A command whose entry
// is not registered is shown disabled.

#include <functional>

struct MainMenuCommands {
    std::function<void()> showSyncJobDialog;     // the job editor for a one-off sync (panel 0, standalone)
    std::function<void()> showCompareWindow;     // the folder comparison window
    std::function<void()> showJobManager;        // the job manager
    std::function<void()> showNewRemoteDialog;   // the remote wizard for a new remote
    std::function<void()> showRemoteManager;     // the remote manager
    std::function<void()> showMountManager;      // the mount manager
    std::function<void()> showConnectionManager; // the connection manager
    std::function<void()> showSettingsDialog;    // the settings dialog

    // The process's table.
    static MainMenuCommands& instance() {
        static MainMenuCommands commands;
        return commands;
    }
};
