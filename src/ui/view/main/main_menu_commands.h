#pragma once
// The windows and dialogs the ribbon opens that other parts of the program
// own. The composition root fills one table per main page and hands it to the
// page, which gives it to its ribbon; the ribbon records the command's usage
// event and then calls the entry. An entry left empty is shown disabled (the
// composition root fills every one: see complete()).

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

    // Every entry is given.
    bool complete() const {
        return showSyncJobDialog && showCompareWindow && showJobManager && showNewRemoteDialog && showRemoteManager &&
               showMountManager && showConnectionManager && showSettingsDialog;
    }
};
