#pragma once
// Where the job manager's export goes and where its import comes from. The
// program installs the remote-aware exchange (the browse dialog of the
// selected connection and an rclone copy) once the file operations are there;
// until then the exchange works on this computer's disks with Qt's file
// dialogs. Tests install their own.

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;

struct JobFileExchange {
    enum class Outcome { done, cancelled, failed };
    // Puts the written job file where the user chooses.
    std::function<QCoro::Task<Outcome>(QWidget* context, QString localFile)> exportFile;
    // Copies a job file that the user chooses to `localPath`.
    std::function<QCoro::Task<Outcome>(QWidget* context, QString localPath)> importFile;

    static void set(JobFileExchange exchange);
    // The installed exchange, or the local one.
    static JobFileExchange get();
};

// The exchange on this computer's disks: a folder or a file picked in Qt's
// file dialog, the file copied with QFile.
JobFileExchange localJobFileExchange();
