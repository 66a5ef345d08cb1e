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
// With `group`, rclone gives the job that statistics group ("_group"), and
// reports it back as the job's group.
QCoro::Task<qint64> syncSyncJob(QString srcFs, QString dstFs, JobStateLogNotifier* ref, bool checksum, int checkers,
                                QStringList excludeRules, bool createEmptySrcDirs, std::optional<QString> maxAge,
                                std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                int multiThreadStreams, int retries, int transfers,
                                std::shared_ptr<QString> failure = {}, std::shared_ptr<bool> mayHaveStarted = {},
                                QString group = {});

// "sync/bisync": as syncSyncJob, with resync and force. `failure`, when given,
// receives why a call that answers -1 failed; `mayHaveStarted` whether rclone
// may still have taken it (no answer came in time).
QCoro::Task<qint64> syncBisyncJob(QString path1, QString path2, JobStateLogNotifier* ref, bool checksum,
                                  int checkers, QStringList excludeRules, bool force, bool createEmptySrcDirs,
                                  std::optional<QString> maxAge, std::optional<QString> maxDepth,
                                  std::optional<QString> maxSize, int multiThreadStreams, bool resync, int retries,
                                  int transfers, std::shared_ptr<QString> failure = {},
                                  std::shared_ptr<bool> mayHaveStarted = {}, QString group = {});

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

// What is known of the configuration file the server reads. A command the
// server runs ("core/command") does not inherit it: such a command is sent
// only when the file is known, else it could read another configuration
// whose remotes of the same names point elsewhere.
struct ServerConfigPath {
    bool known = false;
    QString path;  // when known; empty: rclone's own default, which the command reads too
    QString why;   // when not known: why, in the user's language
};

// "config/paths" of the server. A server without that call (rclone before it
// existed answers 404) tells nothing: for the embedded rclone the file is the
// one of our own settings, which it was started with; for another server it
// is not known. A refused or unanswered call leaves it unknown as well.
QCoro::Task<ServerConfigPath> getConfigPath();

// A one-way sync's dry run done by the server itself ("sync/sync" with
// "_config": {"DryRun": true}), for servers whose configuration file is not
// known: rclone copies and deletes nothing and counts what it would do.
struct ServerDryRunResult {
    bool success = false;
    bool cancelled = false;
    QString error;               // why it failed
    qint64 bytes = 0;
    qint64 transfers = 0;
    qint64 totalTransfers = 0;
    qint64 deletes = 0;
    qint64 deletedDirs = 0;
    qint64 totalChecks = 0;
    double elapsedTime = 0.0;    // seconds the job took
    QStringList wouldCopy;       // names rclone listed as copied (it keeps about the last 100)
};
QCoro::Task<ServerDryRunResult> dryRunSyncOnServer(QString srcFs, QString dstFs, JobStateLogNotifier* ref,
                                                   bool checksum, int checkers, QStringList excludeRules,
                                                   bool createEmptySrcDirs, std::optional<QString> maxAge,
                                                   std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                                   int multiThreadStreams, int retries, int transfers,
                                                   QPointer<CancelToken> cancel = {}, QString runName = {});

} // namespace API
