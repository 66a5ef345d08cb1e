#pragma once
// Where the job manager's export goes and where its import comes from, handed
// to the job manager by whoever opens it: the program's is the exchange through
// rclone (a folder or file chosen among the connection's remotes and disks);
// the exchange on this computer's disks uses Qt's file dialogs. Tests hand
// over their own.

#include "model/file_item.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;

struct JobFileExchange {
    // tooLarge: the chosen file is larger than a job file may be (not copied).
    enum class Outcome { done, cancelled, failed, tooLarge };
    // Puts the written job file where the user chooses.
    std::function<QCoro::Task<Outcome>(QWidget* context, QString localFile)> exportFile;
    // Copies a job file that the user chooses to `localPath`.
    std::function<QCoro::Task<Outcome>(QWidget* context, QString localPath)> importFile;

    // Both are given.
    bool complete() const { return exportFile && importFile; }
};

// The exchange on this computer's disks: a folder or a file picked in Qt's
// file dialog, the file copied with QFile.
JobFileExchange localJobFileExchange();

// Chooses a folder (or, with `selectFile`, a file) on the connection's
// remotes and disks under `title`; null when cancelled.
using RemoteItemPicker = std::function<QCoro::Task<FileItemPtr>(QString title, bool selectFile)>;

// The exchange through rclone: the export is copied into the chosen folder
// (started, not waited for; a failing copy shows in the job-state log), the
// import copies the chosen file to the local path and waits. Without a picker
// the remote browse dialog chooses.
JobFileExchange remoteJobFileExchange(RemoteItemPicker pick = {});
