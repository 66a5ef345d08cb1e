#pragma once
// Explorer actions that other parts of the program provide: the job editor,
// the mount dialog, downloads and uploads. Each part sets
// its own member once at start-up; the explorer offers an action only while
// its member is set (menus show the entry disabled otherwise).

#include "model/file_item.h"

#include <QList>
#include <functional>

struct ExplorerHooks {
    static ExplorerHooks& instance();

    // Opens the job editor for a one-off sync whose source is the panel's
    // recorded tab information (TabConfig::tabInfo).
    std::function<void(int panelIndex)> showSyncJobDialog;
    // Opens the mount dialog with the panel's recorded remote and path as defaults.
    std::function<void(int panelIndex)> showMountDialog;
    // Downloads the items to a folder the user picks on this computer.
    std::function<void(QList<FileItemPtr> items)> downloadFiles;
    // Uploads files the user picks on this computer into `folder`.
    std::function<void(FileItemPtr folder)> uploadFiles;

    // Forgets every member (tests).
    void clear() { *this = ExplorerHooks(); }
};
