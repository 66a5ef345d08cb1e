#pragma once
// The actions of the explorer's context menus (file list and folder tree).
// Values are only compared with each other.

enum class MenuAction {
    download,
    upload,
    cut,
    copy,
    paste,
    delete_,
    rename,
    newFolder,
    openInExplorer,
    reload,
    publicLink,
    sync,   // folder tree only
    mount,  // folder tree only
    info,   // in no menu; choosing it does nothing
};
