#pragma once
// The commands an explorer tab offers its folder tree and its file list: the
// file commands, the drop of items into a folder, the public link, downloads
// and uploads, and the job editor and mount dialog of the tab's panel. The tab
// view fills them; a member left empty means the command is not available.

#include "model/file_item.h"

#include <QList>
#include <functional>

struct ExplorerCommands {
    // A new folder inside `folder`.
    std::function<void(FileItemPtr folder)> onCreateDirectory;
    // Deletes the items (after asking).
    std::function<void(QList<FileItemPtr> items)> onDelete;
    // Pastes the explorer clipboard into `target`.
    std::function<void(FileItemPtr target)> onPaste;
    std::function<void(FileItemPtr item)> onRename;
    // Lists `folder` again (list and tree).
    std::function<void(FileItemPtr folder)> onReload;
    // Moves or copies `items` into `target` (a file target means its folder).
    std::function<void(QList<FileItemPtr> items, FileItemPtr target, bool isCtrlDown, bool isKeyPaste, bool isCut)>
        onDrop;
    std::function<void(FileItemPtr item)> onGetPublicLink;
    // Downloads the items to a folder the user picks on this computer.
    std::function<void(QList<FileItemPtr> items)> onDownload;
    // Uploads files the user picks on this computer into `folder`.
    std::function<void(FileItemPtr folder)> onUpload;
    // The job editor (a one-off sync) and the mount dialog for a panel, from
    // the panel's recorded tab information (TabConfig::tabInfo).
    std::function<void(int panelIndex)> onShowSyncJobDialog;
    std::function<void(int panelIndex)> onShowMountDialog;
};
