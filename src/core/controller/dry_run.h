#pragma once
// A dry run of one sync job: rclone runs the job's command line with
// "--dry-run" through "core/command" and answers with its JSON log, which
// tells what would be transferred and deleted. The dialogs around it live in
// the window layer; this file talks to rclone and reads its answer.

#include "controller/api/api.h"
#include "controller/sync_runner.h"
#include "util/ansi_parser.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class JobStateLogNotifier;

// What rclone said a dry run would do.
struct DryRunResult {
    bool error = false;        // rclone logged an error, or a piece of the answer was not JSON
    qint64 bytes = 0;          // of the last statistics object
    qint64 transfers = 0;
    qint64 totalFiles = 0;     // rclone's "totalTransfers"
    qint64 deletedDirs = 0;
    qint64 deletes = 0;
    qint64 totalChecks = 0;
    double speed = 0.0;        // always 0
    double elapsedTime = 0.0;
    QStringList logDetails;    // "<object>:<msg>" per log message
    AnsiParser ansiParser{false};  // every message followed by a line break
    // Set when the answer cannot be read as rclone's (a statistics value of
    // the wrong type): the job then fails with this text.
    QString failure;
};

// Reads rclone's answer (already trimmed). `dark` and `foreground` colour the log.
DryRunResult collectDryRunResult(const QString& output, bool dark, quint32 foreground);

// "transfers/totalFiles" as a percentage with one decimal ("0.0" without files).
QString dryRunPercentage(qint64 transfers, qint64 totalFiles);

// How one job's dry run ended.
struct DryRunJobOutcome {
    enum class Kind {
        done,       // `result` holds what would change
        errorLog,   // rclone reported errors: `spans` is the log to show
        failure,    // the run could not be done or read: `spans` says why
        cancelled,  // the caller cancelled; nothing is to be shown
    };
    Kind kind = Kind::failure;
    std::optional<SyncRunSettings> setup;  // none when the job's settings cannot be read
    std::optional<DryRunResult> result;
    QList<AnsiSpan> spans;
};

// The log of the failure path: a line break pair and "Error: <text>" in red.
QList<AnsiSpan> dryRunFailureSpans(const QString& text, bool dark, quint32 foreground);

// Runs one job's dry run and waits for rclone's whole answer (no time limit:
// rclone answers only when the command has ended). `cancel` aborts it, which
// makes rclone end the command.
QCoro::Task<DryRunJobOutcome> dryRunSingleJob(Job job, JobStateLogNotifier* ref, QPointer<API::CancelToken> cancel,
                                              bool dark, quint32 foreground);
