#pragma once
// What the compare window reaches in other parts of the program.

#include "model/file_item.h"

#include <QCoroTask>
#include <QString>
#include <functional>

struct CompareWindowHooks {
    // The remote and folder browse dialog in folder mode: the chosen folder, or
    // null when the user cancelled. Unset: the side buttons are disabled.
    using BrowseFolder = std::function<QCoro::Task<FileItemPtr>(QString remote, QString path)>;
    static BrowseFolder& browseFolder() {
        static BrowseFolder hook;
        return hook;
    }
};
