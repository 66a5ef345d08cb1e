#pragma once
// Remote-control calls of the file operations: copy and move of files and
// folders, delete, create folder, public links, renaming of duplicate names
// and the file count of a folder tree.
//
// The job calls give rclone's job number (0 when the answer has none, -1 on
// failure) and add one row per outcome to the job-state log `ref`. Calls on
// single files take a remote name and a path for each side; calls on folders
// take whole rclone paths ("remote:path" or a local path).

#include "controller/api/api.h"
#include "model/job_group_type.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class JobStateLogNotifier;
class CompareRetrievingNotifier;

namespace API {

// The calls that start a job take `failure`: when given, it receives why a
// start failed (rclone's own reason when its answer carries one); and
// `target`: the rclone it goes to (the selected connection's when none).

// "operations/copyfile".
QCoro::Task<qint64> copyFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                bool async, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure = {}, std::optional<Target> target = {});
// "operations/movefile", asynchronous.
QCoro::Task<qint64> moveFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure = {}, std::optional<Target> target = {});
// "sync/copy" of a folder, with empty source folders, asynchronous.
QCoro::Task<qint64> syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure = {}, std::optional<Target> target = {});
// "sync/move" of a folder, with empty source folders, removing emptied ones, asynchronous.
QCoro::Task<qint64> syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure = {}, std::optional<Target> target = {});
// "operations/deletefile", asynchronous; log label "Delete".
QCoro::Task<qint64> deleteFileJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                  std::shared_ptr<QString> failure = {}, std::optional<Target> target = {});
// "operations/purge": the folder and everything in it, asynchronous; label
// "Delete". An empty path (the root of `fs`) is refused without sending:
// rclone would delete everything the fs holds.
QCoro::Task<qint64> deleteDirectoryJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                       std::shared_ptr<QString> failure = {},
                                       std::optional<Target> target = {});
// "operations/rmdir" of an empty folder, synchronous (0 on success); label "Delete".
QCoro::Task<qint64> deleteEmptyDirectoryJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                            std::optional<Target> target = {});
// "operations/mkdir".
QCoro::Task<qint64> createDirectoryJob(QString fs, QString remote, JobGroupType type, JobStateLogNotifier* ref,
                                       bool async = false);

// "operations/publiclink": the link; nothing when the answer holds none; the
// empty text when the request failed.
QCoro::Task<std::optional<QString>> getPublicLink(QString remoteName, QString path);

// rclone's dedupe in rename mode on a folder ("core/command", streamed), run
// with the server's configuration file (getConfigPath) so that the child
// rclone knows the same remotes. Not sent at all when that file is not known.
struct DedupeResult {
    bool success = false;
    QString output;  // the log output (one JSON object per line)
    QString error;   // why it failed or was not run
};
QCoro::Task<DedupeResult> dedupeWithCoreCommand(QString path);

// "operations/size": adds the number of files under `fs` to the compare
// window's counter `ref`. Failures are only logged.
QCoro::Task<void> getTotalSize(QString fs, CompareRetrievingNotifier* ref);

} // namespace API
