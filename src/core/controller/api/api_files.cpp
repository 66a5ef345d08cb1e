/*
 * Starts rclone's copy, move, delete and create operations as job calls, and asks directly for
 * public links, dedupe runs and sizes. Each job function logs its arguments, builds a body and
 * hands it to run, which adds a statistics group where needed and passes everything to jobCall. An
 * optional target replaces the current server and, for single files, also decides how paths are
 * split. The direct requests go through post instead, and each checks transport, status and
 * content in that order before it reports in its own form.
 */
#include "controller/api/api_files.h"

#include "controller/api/api.h"
#include "controller/api/api_bodies.h"
#include "controller/api/api_sync.h"
#include "controller/connection_controller.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/job_state_log.h"
#include "model/json_field.h"
#include "util/log.h"
#include "util/rclone_path.h"

namespace API {

namespace {

using json = nlohmann::ordered_json;

// toStdString gives UTF-8, the only encoding nlohmann's dump accepts without throwing.
std::string stdText(const QString& text) { return text.toStdString(); }
QString jsonText(const json& j) { return QString::fromStdString(j.dump()); }

// Shared by the three delete calls and the refusal row in deleteDirectoryJob, so all of them
// appear in the job log under one label.
const QString kDelete = QStringLiteral("Delete");

bool windowsServer() { return ConnectionController::instance().isWindows(); }

// Logs the body as the second debug line of a job call, then runs the call.
// A job rclone runs on its own ("_async") gets a statistics group of its own
// (newItemGroup), remembered for the job it started: its figures are asked
// for by that group, and its entry keeps it.
QCoro::Task<qint64> run(QString endpoint, json body, QString label, QString callName, QString failureText,
                        JobStateLogNotifier* ref, std::shared_ptr<QString> failure = {},
                        std::optional<Target> target = {}) {
    // Stays empty for a synchronous call or a body that already names a group; the check after the
    // call relies on that to remember only groups made here.
    QString group;
    if (body.value("_async", false) && !body.contains("_group")) {
        group = newItemGroup();
        body["_group"] = stdText(group);
    }
    // Logged after the group is added, so the line shows the body as it is sent.
    appLogDebug(jsonText(body));
    // Has to be read before target is moved into the call below. Taking it before the wait also
    // means that a change of the current server in the meantime does not file the group under the
    // wrong address.
    const QString server = target ? target->address : serverURL();
    JobCall call;
    call.endpoint = std::move(endpoint);
    call.body = Body(body);
    call.label = std::move(label);
    call.callName = std::move(callName);
    call.failureText = std::move(failureText);
    call.target = std::move(target);
    const qint64 id = co_await jobCall(std::move(call), ref, std::move(failure));
    // Only a positive id stands for a started job; a failed call has nothing to remember a group
    // for.
    if (id > 0 && !group.isEmpty())
        rememberRunGroup(server, id, group);
    co_return id;
}

json fileBody(const QString& srcRemote, const QString& srcPath, const QString& dstRemote,
              const QString& dstPath, bool async, const std::optional<Target>& target = {}) {
    // The path rules follow the server that runs the operation, not the machine this program runs
    // on, so a target's own flag wins over the current connection's.
    const bool windows = target ? target->windows : windowsServer();
    const FsAndPath src = getFsPath(srcRemote, srcPath, windows);
    const FsAndPath dst = getFsPath(dstRemote, dstPath, windows);
    json b = json::object();
    b["srcFs"] = stdText(src.fs);
    b["srcRemote"] = stdText(src.path);
    b["dstFs"] = stdText(dst.fs);
    b["dstRemote"] = stdText(dst.path);
    b["_async"] = async;
    return b;
}

// Unlike fileBody, this splits nothing: fs and remote must already be in the form the server
// expects.
json fsBody(const QString& fs, const QString& remote, bool async) {
    json b = json::object();
    b["fs"] = stdText(fs);
    b["remote"] = stdText(remote);
    b["_async"] = async;
    return b;
}

QString fileArgs(const QString& endpoint, const QString& srcRemote, const QString& srcPath,
                 const QString& dstRemote, const QString& dstPath) {
    // All five texts go into one arg call, so a path that itself contains "%2" is not mistaken for
    // a placeholder, as could happen with chained calls.
    return QStringLiteral(">>> API: %1: srcRemote=%2, srcPath=%3, dstRemote=%4, dstPath=%5")
        .arg(endpoint, srcRemote, srcPath, dstRemote, dstPath);
}

} // namespace

// The texts are taken by value because a coroutine can outlive its caller's temporaries: after the
// first suspension a reference could dangle. With async false rclone copies before it answers, and
// run adds no statistics group.
QCoro::Task<qint64> copyFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                bool async, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure, std::optional<Target> target) {
    const QString endpoint = QStringLiteral("operations/copyfile");
    appLogDebug(fileArgs(endpoint, srcRemote, srcPath, dstRemote, dstPath));
    co_return co_await run(endpoint, fileBody(srcRemote, srcPath, dstRemote, dstPath, async, target),
                           jobGroupTypeLabel(type), QStringLiteral("copyFileJob"),
                           QStringLiteral("copy file"), ref, std::move(failure), std::move(target));
}

// Always asynchronous, so in contrast to copyFileJob each move gets a group of its own from run.
QCoro::Task<qint64> moveFileJob(QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                                JobGroupType type, JobStateLogNotifier* ref, std::shared_ptr<QString> failure,
                                std::optional<Target> target) {
    const QString endpoint = QStringLiteral("operations/movefile");
    appLogDebug(fileArgs(endpoint, srcRemote, srcPath, dstRemote, dstPath));
    co_return co_await run(endpoint, fileBody(srcRemote, srcPath, dstRemote, dstPath, true, target),
                           jobGroupTypeLabel(type), QStringLiteral("moveFileJob"),
                           QStringLiteral("move file"), ref, std::move(failure), std::move(target));
}

// Works on whole fs texts such as "remote:path", which are sent unchanged. The endpoint name also
// serves as the failure text, where the single-file jobs use a phrase.
QCoro::Task<qint64> syncCopyJob(QString srcFs, QString dstFs, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure, std::optional<Target> target) {
    const QString endpoint = QStringLiteral("sync/copy");
    const QString label = jobGroupTypeLabel(type);
    appLogDebug(QStringLiteral(">>> API: %1: src=%2, dst=%3, job type=%4").arg(endpoint, srcFs, dstFs, label));
    json b = json::object();
    b["srcFs"] = stdText(srcFs);
    b["dstFs"] = stdText(dstFs);
    // Without this rclone copies only folders that hold files, and empty ones would be missing at
    // the destination.
    b["createEmptySrcDirs"] = true;
    b["_async"] = true;
    co_return co_await run(endpoint, b, label, QStringLiteral("syncCopyJob"), endpoint, ref,
                           std::move(failure), std::move(target));
}

QCoro::Task<qint64> syncMoveJob(QString srcFs, QString dstFs, JobGroupType type, JobStateLogNotifier* ref,
                                std::shared_ptr<QString> failure, std::optional<Target> target) {
    const QString endpoint = QStringLiteral("sync/move");
    appLogDebug(QStringLiteral(">>> API: %1: src=%2, dst=%3").arg(endpoint, srcFs, dstFs));
    json b = json::object();
    b["srcFs"] = stdText(srcFs);
    b["dstFs"] = stdText(dstFs);
    b["createEmptySrcDirs"] = true;
    // rclone moves file by file, so without this the emptied source folders would stay behind
    // after the move.
    b["deleteEmptySrcDirs"] = true;
    b["_async"] = true;
    co_return co_await run(endpoint, b, jobGroupTypeLabel(type), QStringLiteral("syncMoveJob"), endpoint, ref,
                           std::move(failure), std::move(target));
}

// Always asynchronous. If the caller passes a failure holder, it travels through run to jobCall,
// as in the other jobs that take one.
QCoro::Task<qint64> deleteFileJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                  std::shared_ptr<QString> failure, std::optional<Target> target) {
    appLogDebug(QStringLiteral(">>> API: deleteFileJob: fs=%1, remote=%2").arg(fs, remote));
    co_return co_await run(QStringLiteral("operations/deletefile"), fsBody(fs, remote, true), kDelete,
                           QStringLiteral("deleteFileJob"), QStringLiteral("delete file"), ref,
                           std::move(failure), std::move(target));
}

// Purge removes a folder with all its contents, so the path is checked before anything is sent.
QCoro::Task<qint64> deleteDirectoryJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                       std::shared_ptr<QString> failure, std::optional<Target> target) {
    appLogDebug(QStringLiteral(">>> API: deleteDirectoryJob: fs=%1, remote=%2").arg(fs, remote));
    QString bare = remote;
    // Leading slashes are stripped only for the check: "/" and "///" both end up empty and are
    // refused, while "/a" passes and is sent in its original form.
    while (bare.startsWith(QLatin1Char('/')))
        bare.remove(0, 1);
    if (bare.trimmed().isEmpty()) {
        // rclone's purge of an empty path removes the whole fs with everything in it.
        const QString why = QStringLiteral("Refusing to delete the root of %1").arg(fs);
        appLogError(QStringLiteral("deleteDirectoryJob - Error: ") + why);
        // jobCall is not reached on this path, so the log row and the failure text have to be
        // written here or the refusal would go unseen in the job log.
        addJobStateLog(ref, QStringLiteral("ERROR"), kDelete, OperationStatus::exception, why);
        if (failure)
            *failure = why;
        // Not positive, so callers that test for a started job treat the refusal like any other
        // failed start.
        co_return -1;
    }
    co_return co_await run(QStringLiteral("operations/purge"), fsBody(fs, remote, true), kDelete,
                           QStringLiteral("deleteDirectoryJob"), QStringLiteral("delete directory"), ref,
                           std::move(failure), std::move(target));
}

// rmdir fails on a folder that still has content, so unlike the purge above it cannot take files
// with it. The call is synchronous, and no failure holder is passed on, so the reason is not
// handed back to the caller.
QCoro::Task<qint64> deleteEmptyDirectoryJob(QString fs, QString remote, JobStateLogNotifier* ref,
                                            std::optional<Target> target) {
    appLogDebug(QStringLiteral(">>> API: deleteEmptyDirectoryJob: fs=%1, remote=%2").arg(fs, remote));
    co_return co_await run(QStringLiteral("operations/rmdir"), fsBody(fs, remote, false), kDelete,
                           QStringLiteral("deleteEmptyDirectoryJob"), QStringLiteral("delete directory"), ref,
                           {}, std::move(target));
}

// Takes neither a target nor a failure holder, so the call is made without both. With async true
// run adds a statistics group, with false it does not.
QCoro::Task<qint64> createDirectoryJob(QString fs, QString remote, JobGroupType type, JobStateLogNotifier* ref,
                                       bool async) {
    appLogDebug(QStringLiteral(">>> API: createDirectoryJob: fs=%1, remote=%2, async=%3")
                    .arg(fs, remote, async ? QStringLiteral("true") : QStringLiteral("false")));
    co_return co_await run(QStringLiteral("operations/mkdir"), fsBody(fs, remote, async), jobGroupTypeLabel(type),
                           QStringLiteral("createDirectoryJob"), QStringLiteral("create directory"), ref);
}

// Has three outcomes a caller must tell apart: the link, an empty text when the request or its
// answer failed, and no value when a valid answer has no "url".
QCoro::Task<std::optional<QString>> getPublicLink(QString remoteName, QString path) {
    appLogDebug(QStringLiteral(">>> API: getPublicLink for remote: %1, path: %2").arg(remoteName, path));
    json b = json::object();
    // rclone names a remote's root with a trailing colon, so "photos" is sent as "photos:" and the
    // path goes separately in "remote".
    b["fs"] = stdText(remoteName + QLatin1Char(':'));
    b["remote"] = stdText(path);
    const HttpResponse r = co_await post(QStringLiteral("operations/publiclink"), Body(b));
    if (!r.answered()) {
        appLogError(QStringLiteral("getPublicLink - Error: ") + r.errorText);
        co_return QString();
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch public link for %1. Status Code: %2").arg(remoteName).arg(r.statusCode));
        co_return QString();
    }
    const auto answer = r.json();
    if (!answer) {
        appLogError(QStringLiteral("getPublicLink - Error: FormatException: the answer is not a JSON object"));
        co_return QString();
    }
    if (!answer->contains(QLatin1String("url"))) {
        appLogError(QStringLiteral("No public link found in the response for ") + remoteName);
        co_return std::nullopt;
    }
    const QJsonValue url = answer->value(QLatin1String("url"));
    // A null or a number under "url" ends here and counts as a failed answer, not as a missing
    // link.
    if (!url.isString()) {
        appLogError(QStringLiteral("getPublicLink - Error: \"url\" is not a text"));
        co_return QString();
    }
    co_return url.toString();
}

QCoro::Task<DedupeResult> dedupeWithCoreCommand(QString path) {
    appLogDebug(QStringLiteral(">>> API: core/command: path=") + path);
    DedupeResult result;
    // Asked first because the command runs as a child process of the server and must be told which
    // configuration file to use.
    const ServerConfigPath config = co_await getConfigPath();
    if (!config.known) {
        // The command could rename in another configuration's remote of the same name.
        appLogError(QStringLiteral("dedupeWithCoreCommand - Error: not run: ") + config.why);
        result.error = config.why;
        co_return result;
    }
    // The path may be known and still empty; dedupeCommandArgs then leaves --config out.
    const QStringList args = dedupeCommandArgs(path, config.path);
    const HttpResponse r = co_await post(QStringLiteral("core/command"), Body(coreCommandBody(QStringLiteral("dedupe"), args)));
    if (!r.answered()) {
        appLogError(QStringLiteral("dedupeWithCoreCommand - Error: ") + r.errorText);
        result.error = r.errorText;
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to dedupe. Status Code: %1").arg(r.statusCode));
        result.error = QStringLiteral("Status Code: %1").arg(r.statusCode);
        co_return result;
    }
    // rclone answers 200 even when the command failed; its closing object tells.
    const StreamOutcome outcome = commandStreamOutcome(r.body);
    if (outcome.failed) {
        appLogError(QStringLiteral("dedupeWithCoreCommand - Error: ") + outcome.error);
        // The closing error is often as bare as "exit status 1", so a reason found in the
        // command's own output is preferred and the closing text is only the fallback.
        const QString reason = commandFailureReason(r.body);
        result.error = reason.isEmpty() ? outcome.error : reason;
        co_return result;
    }
    // The whole stream is kept, log lines included, not just the closing object.
    result.output = QString::fromUtf8(r.body);
    result.success = true;
    co_return result;
}

// Returns nothing: the count reaches the caller only through ref, and after a failure only the log
// tells. ref is used after the wait, so the notifier must live until the answer has arrived.
QCoro::Task<void> getTotalSize(QString fs, CompareRetrievingNotifier* ref) {
    const QJsonObject body{{QStringLiteral("fs"), fs}};
    const HttpResponse r = co_await post(QStringLiteral("operations/size"), body);
    if (!r.answered()) {
        appLogError(QStringLiteral("getTotalSize - Error: ") + r.errorText);
        co_return;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to getTotalSize. Status Code: %1").arg(r.statusCode));
        co_return;
    }
    const auto answer = r.json();
    if (!answer) {
        appLogError(QStringLiteral("getTotalSize - Error: FormatException: the answer is not a JSON object"));
        co_return;
    }
    const QJsonValue count = answer->value(QLatin1String("count"));
    // toInteger falls back to -1 for anything that is not a whole number, so 12 passes, while
    // 12.5, the text "12" and a missing "count" are all refused by the check below.
    const qint64 whole = count.toInteger(-1);
    if (!count.isDouble() || whole < 0 || double(whole) != count.toDouble()) {
        appLogError(QStringLiteral("getTotalSize - Error: \"count\" is not an integer"));
        co_return;
    }
    // A null ref is allowed; the answer is then checked and logged but counted nowhere.
    if (ref)
        ref->addFileCount(whole);
}

} // namespace API
