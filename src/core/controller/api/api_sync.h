#pragma once
// Remote-control calls that run the user's sync jobs: one-way sync
// ("sync/sync"), two-way sync ("sync/bisync"), the same work as an rclone
// command line run by the server ("core/command", for dry runs and to repeat a
// bisync run), and the path of the server's configuration file.

#include "controller/api/api.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class JobStateLogNotifier;

namespace API {

// "sync/sync": the job number, 0 without one, -1 on failure (log label "Sync").
QCoro::Task<qint64> syncSyncJob(QString srcFs, QString dstFs, JobStateLogNotifier* ref, bool checksum, int checkers,
                                QStringList excludeRules, bool createEmptySrcDirs, std::optional<QString> maxAge,
                                std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                int multiThreadStreams, int retries, int transfers,
                                std::shared_ptr<QString> failure = {});

// "sync/bisync": as syncSyncJob, with resync and force. `failure`, when given,
// receives why a call that answers -1 failed.
QCoro::Task<qint64> syncBisyncJob(QString path1, QString path2, JobStateLogNotifier* ref, bool checksum,
                                  int checkers, QStringList excludeRules, bool force, bool createEmptySrcDirs,
                                  std::optional<QString> maxAge, std::optional<QString> maxDepth,
                                  std::optional<QString> maxSize, int multiThreadStreams, bool resync, int retries,
                                  int transfers, std::shared_ptr<QString> failure = {});

// The outcome of a command-line run: its output and whether it succeeded.
struct CommandRunResult {
    bool success = false;
    QString output;  // the streamed output as received, also when the command failed
    QString error;   // why it failed
    bool cancelled = false;  // the caller aborted the request
};

// Why a command rclone ran failed, in rclone's own words: its closing
// "Failed to ..." line (without the time stamp), else the last error its log
// gave ("object: message"); empty when the output says nothing of it.
QString commandFailureReason(const QByteArray& output);

// "core/command" with "sync" or "bisync": the command's output, or the empty
// text when the request or the command failed (one job-state-log row, "Sync").
QCoro::Task<QString> runSyncJobWithCoreCommand(QString srcFs, QString dstFs, JobStateLogNotifier* ref,
                                               bool checksum, int checkers, QString configPath,
                                               std::optional<QStringList> excludeRules, bool force, bool bisync,
                                               bool createEmptySrcDirs, bool dryRun, std::optional<QString> maxAge,
                                               std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                               int multiThreadStreams, int retries, int transfers, bool resync);

// The same run, keeping a failed command's output (its error lines) for the
// caller. rclone sends nothing until the command has ended, so long runs pass
// kNoTimeLimit as `timeoutMs` (-2: the usual answerTimeout()); `cancel` aborts
// the request, which makes rclone end the command.
QCoro::Task<CommandRunResult> runSyncCommand(QString srcFs, QString dstFs, JobStateLogNotifier* ref,
                                             bool checksum, int checkers, QString configPath,
                                             std::optional<QStringList> excludeRules, bool force, bool bisync,
                                             bool createEmptySrcDirs, bool dryRun, std::optional<QString> maxAge,
                                             std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                             int multiThreadStreams, int retries, int transfers, bool resync,
                                             int timeoutMs = -2, QPointer<CancelToken> cancel = {},
                                             QString runName = {});

// "config/paths": the server's configuration file, or the empty text. A
// server without that call (rclone before it existed answers 404) gives, for
// the embedded rclone, the configuration file of our own settings; for
// another server the empty text (it then uses its own default).
QCoro::Task<QString> getConfigPath();

} // namespace API
