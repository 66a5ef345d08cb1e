/*
 * Builds and sends rclone's sync and bisync requests and turns the answers into results and
 * job-state-log rows. There are three routes: a job started through sync/sync or sync/bisync,
 * whose number goes back to the caller; a command line run through core/command, whose text output
 * is judged once it has ended; and a dry run started as a job, polled to its end and summed up
 * from its statistics. All three build their body or arguments first and send nothing when that
 * fails. The configuration path lookup stands apart and only reads from the server.
 */
#include "controller/api/api_sync.h"

#include "controller/api/api.h"
#include "controller/api/api_bodies.h"
#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "model/job_group_info.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/rclone_time.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroTimer>
#include <QRegularExpression>
#include <chrono>

namespace API {

namespace {

const QString kSync = QStringLiteral("Sync");
// The job-state-log label of a command-line run that changes nothing.
const QString kDryRun = QStringLiteral("Dry run");

// One compact line of JSON with the keys in the order they were inserted, so the debug log shows
// the body as it was built.
QString text(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); }

// Gathers the settings shared by the three routes into one SyncOptions. The arguments are
// positional and several neighbours have the same type (maxAge, maxDepth, maxSize, then three
// ints), so a swapped pair still compiles; keep the order the same in every caller.
SyncOptions options(bool checksum, int checkers, QStringList excludeRules, bool createEmptySrcDirs,
                    std::optional<QString> maxAge, std::optional<QString> maxDepth, std::optional<QString> maxSize,
                    int multiThreadStreams, int retries, int transfers) {
    SyncOptions o;
    o.checksum = checksum;
    o.checkers = checkers;
    o.excludeRules = std::move(excludeRules);
    o.createEmptySrcDirs = createEmptySrcDirs;
    o.maxAge = std::move(maxAge);
    o.maxDepth = std::move(maxDepth);
    o.maxSize = std::move(maxSize);
    o.multiThreadStreams = multiThreadStreams;
    o.retries = retries;
    o.transfers = transfers;
    return o;
}

// A body that cannot be built fails the call before anything is sent.
qint64 refuse(const QString& callName, const QString& why, JobStateLogNotifier* ref,
              const std::shared_ptr<QString>& failure = {}) {
    // The caller's string is optional. The -1 returned below stands where a job number would, so a
    // caller tells a refusal from a started job by the value alone.
    if (failure)
        *failure = why;
    appLogError(callName + QStringLiteral(" - Error: ") + why);
    addJobStateLog(ref, QStringLiteral("ERROR"), kSync, OperationStatus::exception, why);
    return -1;
}

// What the server's version allows on the command line; the oldest behaviour
// when the version cannot be had.
QCoro::Task<CommandLineFeatures> commandLineFeatures() {
    // The version is asked for on each call and not kept here, so a change of server between two
    // runs is noticed. It costs one more wait before the command is sent.
    const auto version = co_await serverVersion();
    if (!version)
        co_return CommandLineFeatures();
    co_return CommandLineFeatures::forVersion(version->major, version->minor, version->patch);
}

// Copies the counters out of a core/stats answer. A key that is missing or not a number reads as
// 0, so an absent figure cannot be told from a real zero. The values pass through double, which is
// exact for whole numbers up to 2^53.
void fillDryRunFigures(const QJsonObject& figures, ServerDryRunResult& result) {
    const auto number = [&figures](const QString& key) { return qint64(figures.value(key).toDouble()); };
    result.bytes = number(QStringLiteral("bytes"));
    result.transfers = number(QStringLiteral("transfers"));
    result.totalTransfers = number(QStringLiteral("totalTransfers"));
    result.deletes = number(QStringLiteral("deletes"));
    result.deletedDirs = number(QStringLiteral("deletedDirs"));
    result.totalChecks = number(QStringLiteral("totalChecks"));
}

} // namespace

// Starts a one-way sync and returns what jobCall gives, or -1 when the body cannot be built. The
// strings are taken by value because a coroutine outlives the expression that called it;
// references could dangle after the first suspension. `failure` and `mayHaveStarted` are shared
// pointers for the same reason: both sides keep them alive. On a refused body `mayHaveStarted` is
// left untouched, since nothing was sent.
QCoro::Task<qint64> syncSyncJob(QString srcFs, QString dstFs, JobStateLogNotifier* ref, bool checksum, int checkers,
                                QStringList excludeRules, bool createEmptySrcDirs, std::optional<QString> maxAge,
                                std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                int multiThreadStreams, int retries, int transfers,
                                std::shared_ptr<QString> failure, std::shared_ptr<bool> mayHaveStarted,
                                QString group) {
    appLogDebug(QStringLiteral(">>> API: sync/sync: src=%1, dst=%2").arg(srcFs, dstFs));
    BuiltBody body = syncSyncBody(srcFs, dstFs,
                                        options(checksum, checkers, std::move(excludeRules), createEmptySrcDirs,
                                                std::move(maxAge), std::move(maxDepth), std::move(maxSize),
                                                multiThreadStreams, retries, transfers));
    if (!body.ok())
        co_return refuse(QStringLiteral("syncSyncJob"), body.error, ref, failure);
    // "_group" names the statistics group rclone counts this job under. With an empty name the key
    // is left out altogether, and rclone then picks a group of its own for the job. It has to be
    // set before the body is handed to the call below.
    if (!group.isEmpty())
        body.body["_group"] = group.toStdString();
    appLogDebug(text(body.body));
    JobCall call;
    call.endpoint = QStringLiteral("sync/sync");
    call.body = Body(body.body);
    call.label = kSync;
    call.callName = QStringLiteral("syncSyncJob");
    call.failureText = QStringLiteral("sync/sync");
    co_return co_await jobCall(std::move(call), ref, failure, mayHaveStarted);
}

// The two-way counterpart of syncSyncJob, with the same steps and the same return values. `resync`
// and `force` exist only here and go straight into the body builder, not into the shared options.
QCoro::Task<qint64> syncBisyncJob(QString path1, QString path2, JobStateLogNotifier* ref, bool checksum,
                                  int checkers, QStringList excludeRules, bool force, bool createEmptySrcDirs,
                                  std::optional<QString> maxAge, std::optional<QString> maxDepth,
                                  std::optional<QString> maxSize, int multiThreadStreams, bool resync, int retries,
                                  int transfers, std::shared_ptr<QString> failure,
                                  std::shared_ptr<bool> mayHaveStarted, QString group) {
    appLogDebug(QStringLiteral(">>> API: syncBisyncJob: src=%1, dst=%2").arg(path1, path2));
    BuiltBody body = syncBisyncBody(path1, path2, resync, force,
                                          options(checksum, checkers, std::move(excludeRules), createEmptySrcDirs,
                                                  std::move(maxAge), std::move(maxDepth), std::move(maxSize),
                                                  multiThreadStreams, retries, transfers));
    if (!body.ok())
        co_return refuse(QStringLiteral("syncBisyncJob"), body.error, ref, failure);
    // Same rule as in syncSyncJob: the key is added for a named group only, and before the body is
    // handed over.
    if (!group.isEmpty())
        body.body["_group"] = group.toStdString();
    appLogDebug(QStringLiteral("syncBiSyncJob: ") + text(body.body));
    JobCall call;
    call.endpoint = QStringLiteral("sync/bisync");
    call.body = Body(body.body);
    call.label = kSync;
    call.callName = QStringLiteral("syncBisyncJob");
    call.failureText = QStringLiteral("sync/bisync");
    co_return co_await jobCall(std::move(call), ref, failure, mayHaveStarted);
}

// Finds the line of a command's output that best explains its failure. It reads both log forms,
// JSON lines and plain text, in one pass and keeps two candidates: the last closing message
// ("Failed to ...", "Fatal error: ...") and the last ordinary error. The result is empty when
// neither kind of line occurs, and runSyncCommand then falls back on the exit status.
QString commandFailureReason(const QByteArray& output) {
    // Matches the date and time at the start of a plain log line, with or without a fraction of a
    // second, and the space after it. It is static so that the pattern is compiled once, not per
    // call.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}(\\.\\d+)? "));
    QString lastError;
    QString fatal;
    for (const QString& raw : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('{'))) {
            // One line of rclone's JSON log.
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            // Level names are compared in lower case. A line that starts with a brace but does not
            // parse gives an empty object, hence an empty message, and is skipped by the test
            // below.
            const QString level = o.value(QLatin1String("level")).toString().toLower();
            const QString msg = o.value(QLatin1String("msg")).toString().trimmed();
            if (msg.isEmpty() || (level != QLatin1String("error") && level != QLatin1String("critical") &&
                                  level != QLatin1String("fatal")))
                continue;
            const QString object = o.value(QLatin1String("object")).toString();
            // The object, usually a file name, is put in front: object "a.txt" with message "no
            // space" becomes "a.txt: no space".
            lastError = object.isEmpty() ? msg : object + QStringLiteral(": ") + msg;
            // Such a message also becomes the closing one, without the object in front. A later
            // one replaces it.
            if (msg.startsWith(QLatin1String("Failed to ")))
                fatal = msg;
            continue;
        }
        // The stamp has to go first, because the tests below look at the start of the text. For an
        // error line, the 8 characters of "ERROR : " are cut as well: "ERROR : a.txt: no space"
        // leaves "a.txt: no space".
        QString plain = line;
        plain.remove(stamp);
        if (plain.startsWith(QLatin1String("Failed to ")) || plain.startsWith(QLatin1String("Fatal error: ")))
            fatal = plain;
        else if (plain.startsWith(QLatin1String("ERROR : ")) || plain.contains(QLatin1String(" ERROR : ")))
            lastError = plain.mid(plain.indexOf(QLatin1String("ERROR : ")) + 8).trimmed();
    }
    // A closing message wins even when an ordinary error follows it in the output.
    return fatal.isEmpty() ? lastError : fatal;
}

// Runs a sync or bisync as a command line on the server and waits for its end. The outcomes are
// tested in a fixed order: cancelled, not answered, a status other than 200, a failed command
// inside a 200 answer, success. Each one returns at once, so `success` is set on the last path
// alone, and a cancelled run writes no job-state-log row here.
QCoro::Task<CommandRunResult> runSyncCommand(QString srcFs, QString dstFs, JobStateLogNotifier* ref, bool checksum,
                                             int checkers, QString configPath,
                                             std::optional<QStringList> excludeRules, bool force, bool bisync,
                                             bool createEmptySrcDirs, bool dryRun, std::optional<QString> maxAge,
                                             std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                             int multiThreadStreams, int retries, int transfers, bool resync,
                                             int timeoutMs, QPointer<CancelToken> cancel, QString runName) {
    appLogDebug(QStringLiteral(">>> API: core/command: src=%1, dst=%2").arg(srcFs, dstFs));
    CommandRunResult result;
    const CommandLineFeatures features = co_await commandLineFeatures();
    // The exclude rules are left empty in the options and go to syncCommandArgs on their own:
    // there they are optional, so "no list given" stays distinct from "an empty list".
    const SyncOptions o = options(checksum, checkers, {}, createEmptySrcDirs, std::move(maxAge), std::move(maxDepth),
                                  std::move(maxSize), multiThreadStreams, retries, transfers);
    const BuiltArgs args =
        syncCommandArgs(srcFs, dstFs, configPath, bisync, dryRun, resync, force, o, excludeRules, features);
    if (!args.ok()) {
        refuse(QStringLiteral("runSyncJobWithCoreCommand"), args.error, ref);
        result.error = args.error;
        co_return result;
    }
    const auto body = coreCommandBody(bisync ? QStringLiteral("bisync") : QStringLiteral("sync"), args.args);
    // A dry run is logged as one run that ended, by its job's name (its places
    // without one); a check of a sync is logged as a request. The row names
    // what was compared, never the raw answer.
    const QString label = dryRun ? kDryRun : kSync;
    const QString what = srcFs + QStringLiteral(" \u2192 ") + dstFs;
    const QString subject = runName.trimmed().isEmpty() ? what : runName.trimmed();
    // Captures by reference, which holds because the lambda and everything it names live in this
    // coroutine's frame across the wait below. A dry run's row has no place for `status`; only the
    // request row uses it.
    const auto logFailure = [&](OperationStatus status, const QString& why) {
        if (dryRun)
            addRunEndedLog(ref, label, true, subject, why);
        else
            addJobStateLog(ref, QStringLiteral("ERROR"), label, status, why);
    };
    const HttpResponse r = co_await post(QStringLiteral("core/command"), Body(body), timeoutMs, cancel);
    // Tested before answered(), so that a cancel by the user is not logged as a failure.
    if (r.error == ErrorKind::cancelled) {
        appLogDebug(QStringLiteral("runSyncJobWithCoreCommand: cancelled"));
        result.cancelled = true;
        result.error = r.errorText;
        co_return result;
    }
    if (!r.answered()) {
        appLogError(QStringLiteral("runSyncJobWithCoreCommand - Error: ") + r.errorText);
        logFailure(OperationStatus::exception, r.errorText);
        result.error = r.errorText;
        co_return result;
    }
    const QString status = QStringLiteral("Status Code: %1");
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to dry run. Status Code: %1").arg(r.statusCode));
        logFailure(OperationStatus::failed, status.arg(r.statusCode));
        result.error = status.arg(r.statusCode);
        co_return result;
    }
    // Filled before the command's outcome is known, so a failed run still hands back its output
    // along with the error.
    result.output = QString::fromUtf8(r.body);
    // rclone answers 200 even when the command failed; its closing object tells.
    const StreamOutcome outcome = commandStreamOutcome(r.body);
    if (outcome.failed) {
        // "exit status 1" alone tells the user nothing: rclone's own reason comes first.
        const QString reason = commandFailureReason(r.body);
        // With the reason "Failed to sync: directory not found" and the outcome "exit status 3"
        // the user reads "Failed to sync: directory not found (exit status 3)".
        result.error = reason.isEmpty() ? outcome.error : reason + QStringLiteral(" (") + outcome.error + QLatin1Char(')');
        // This is the status from the closing object of the stream; the HTTP status is already
        // known to be 200 at this point.
        const QString why = status.arg(outcome.status) + QStringLiteral(", Error: ") + result.error;
        appLogError(QStringLiteral("Failed to dry run. ") + why);
        logFailure(OperationStatus::failed, why);
        co_return result;
    }
    if (dryRun)
        addRunEndedLog(ref, label, false, subject, what);
    else
        addJobStateLog(ref, QStringLiteral("INFO"), label, OperationStatus::success, what);
    result.success = true;
    co_return result;
}

// A thin form of runSyncCommand for callers that want just the text. Failure comes back as a null
// string without its reason; a caller that must show why, or tell a cancel from a failure, needs
// runSyncCommand itself.
QCoro::Task<QString> runSyncJobWithCoreCommand(QString srcFs, QString dstFs, JobStateLogNotifier* ref,
                                               bool checksum, int checkers, QString configPath,
                                               std::optional<QStringList> excludeRules, bool force, bool bisync,
                                               bool createEmptySrcDirs, bool dryRun, std::optional<QString> maxAge,
                                               std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                               int multiThreadStreams, int retries, int transfers, bool resync) {
    const CommandRunResult r =
        co_await runSyncCommand(std::move(srcFs), std::move(dstFs), ref, checksum, checkers, std::move(configPath),
                                std::move(excludeRules), force, bisync, createEmptySrcDirs, dryRun, std::move(maxAge),
                                std::move(maxDepth), std::move(maxSize), multiThreadStreams, retries, transfers,
                                resync);
    co_return r.success ? r.output : QString();
}

// Asks the server which configuration file it uses. The result is either `known` with a path or
// not `known` with a translated reason in `why`. Callers must test `known` and not the path, since
// a known path may be empty.
QCoro::Task<ServerConfigPath> getConfigPath() {
    ServerConfigPath result;
    const AppLocalizations& t = AppLocalizations::current();
    const HttpResponse r = co_await post(QStringLiteral("config/paths"), Body());
    if (!r.answered()) {
        appLogError(QStringLiteral("getConfig - Error: ") + r.errorText);
        result.why = t.serverConfigNotAnswered(r.errorText);
        co_return result;
    }
    // Has to come before the general status test below, which would report the 404 as a plain
    // failure.
    if (r.statusCode == 404) {
        // No such call on this server: the embedded rclone was started with the
        // configuration file of our settings (none: rclone's own default).
        const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
        // The setting describes the embedded rclone alone. For another server it would name a file
        // on the wrong machine, so that case ends as unknown.
        if (c && c->isInternal) {
            result.known = true;
            result.path = Preferences::instance().getString(QStringLiteral("vemto.rcloneConfigLocation")).trimmed();
            co_return result;
        }
        appLogInfo(QStringLiteral("getConfig: this server does not tell its configuration file"));
        result.why = t.serverConfigUnknown();
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch config path. Status Code: %1").arg(r.statusCode));
        result.why = t.serverConfigNotAnswered(QStringLiteral("Status Code: %1").arg(r.statusCode));
        co_return result;
    }
    const auto answer = r.json();
    // An unreadable answer, a missing key and a value of another type all end in the one isString
    // test below.
    const QJsonValue config = answer ? answer->value(QLatin1String("config")) : QJsonValue();
    if (!config.isString()) {
        appLogError(QStringLiteral("getConfig - Error: the answer has no \"config\" text"));
        result.why = t.serverConfigNotAnswered(QStringLiteral("the answer has no \"config\" text"));
        co_return result;
    }
    result.known = true;
    result.path = config.toString();
    co_return result;
}

// Runs sync/sync with DryRun set and reports what it would do: start the job, poll it to its end,
// read its statistics, then list its transfers. The order matters, as the figures are complete
// only once the job has ended. Apart from a cancel, each way out writes exactly one "Dry run" row.
QCoro::Task<ServerDryRunResult> dryRunSyncOnServer(QString srcFs, QString dstFs, JobStateLogNotifier* ref,
                                                   bool checksum, int checkers, QStringList excludeRules,
                                                   bool createEmptySrcDirs, std::optional<QString> maxAge,
                                                   std::optional<QString> maxDepth, std::optional<QString> maxSize,
                                                   int multiThreadStreams, int retries, int transfers,
                                                   QPointer<CancelToken> cancel, QString runName) {
    ServerDryRunResult result;
    const QString what = srcFs + QStringLiteral(" \u2192 ") + dstFs;
    const QString subject = runName.trimmed().isEmpty() ? what : runName.trimmed();
    BuiltBody body = syncSyncBody(srcFs, dstFs,
                                  options(checksum, checkers, std::move(excludeRules), createEmptySrcDirs,
                                          std::move(maxAge), std::move(maxDepth), std::move(maxSize),
                                          multiThreadStreams, retries, transfers));
    if (!body.ok()) {
        result.error = body.error;
        addRunEndedLog(ref, kDryRun, true, subject, body.error);
        co_return result;
    }
    // rclone then copies and deletes nothing; its statistics count what it would do.
    body.body["_config"]["DryRun"] = true;
    appLogDebug(QStringLiteral(">>> API: sync/sync (dry run): ") + text(body.body));
    const QString startEndpoint = QStringLiteral("sync/sync");
    const Body startBody(body.body);
    // Every request of the dry run goes to the rclone it starts on, whatever
    // connection is selected meanwhile: its job is that rclone's.
    const std::optional<Target> target = selectedTarget();
    // The server's address is kept for the name of the statistics group further down. It stays
    // empty when there is no target.
    const std::optional<QString> on = target ? std::optional<QString>(target->address) : std::nullopt;
    const HttpResponse start = co_await postTo(target, startEndpoint, startBody, -2, cancel);
    if (start.error == ErrorKind::cancelled) {
        result.cancelled = true;
        co_return result;
    }
    // The common exit for failures from here on: it sets the error, writes the log and adds the
    // row. Cancelled paths bypass it on purpose, so they leave no row.
    const auto fail = [&](const QString& why) {
        result.error = why;
        appLogError(QStringLiteral("dryRunSyncOnServer - Error: ") + why);
        addRunEndedLog(ref, kDryRun, true, subject, why);
    };
    if (!start.answered()) {
        fail(start.errorText);
        co_return result;
    }
    // Read before the status test because a refusal carries its reason in the same JSON, under
    // "error".
    const auto answer = start.json();
    if (start.statusCode != 200) {
        const QString reason = answer ? answer->value(QLatin1String("error")).toString() : QString();
        fail(QStringLiteral("Status Code: %1").arg(start.statusCode) +
             (reason.isEmpty() ? QString() : QStringLiteral(", Error: ") + reason));
        co_return result;
    }
    const QJsonValue id = answer ? answer->value(QLatin1String("jobid")) : QJsonValue();
    // JSON numbers arrive as doubles, so a job number must be whole and positive: 12 passes, while
    // 12.5 (cut to 12, which differs), 0, -1 and the text "12" are rejected.
    if (!id.isDouble() || id.toDouble() != double(qint64(id.toDouble())) || id.toDouble() <= 0) {
        fail(QStringLiteral("the answer has no job number"));
        co_return result;
    }
    const qint64 jobId = qint64(id.toDouble());
    // The job runs on in rclone; it is asked about until it has ended.
    JobStatus status;
    for (;;) {
        // Looked at before each status request. The job lives in rclone and would run on if the
        // loop just returned, so it is stopped there first, on the server it was started on.
        if (cancel && cancel->isCancelled()) {
            co_await cancelJob(jobId, target);
            result.cancelled = true;
            co_return result;
        }
        const JobStatusReply reply = co_await getJobStatusReply(jobId, target);
        // rclone forgets ended jobs after a while, so an unknown job says nothing about success.
        // It is reported as an unknown result, not as a finished run.
        if (reply.jobNotFound) {
            fail(AppLocalizations::current().runResultUnknown());
            co_return result;
        }
        // A reply without a "finished" value counts as still running, and the loop asks again
        // after the pause.
        if (reply.status.finished().value_or(false)) {
            status = reply.status;
            break;
        }
        // Keeps the loop from flooding the server. It also adds up to 200 ms before a cancel or
        // the job's end is noticed.
        const std::chrono::milliseconds pause(200);
        co_await QCoro::sleepFor(pause);
    }
    // A job that ended without saying whether it succeeded is treated as failed. Its own error
    // text is shown when there is one, else the "unknown result" message.
    if (!status.success().value_or(false)) {
        fail(status.error().value_or(QString()).isEmpty() ? AppLocalizations::current().runResultUnknown()
                                                          : status.error().value_or(QString()));
        co_return result;
    }
    const QString statsEndpoint = QStringLiteral("core/stats");
    // Limits the figures to this job's group; without it, rclone would add up the transfers of its
    // other jobs too.
    const QJsonObject statsBody{{QStringLiteral("group"), statsGroupOf(jobId, on)}};
    const HttpResponse stats = co_await postTo(target, statsEndpoint, statsBody);
    std::optional<QJsonObject> figures;
    if (stats.ok())
        figures = stats.json();
    // Reached by a failed request and by an unreadable answer alike. No partial figures are
    // reported: the run fails as a whole.
    if (!figures) {
        fail(stats.answered() ? QStringLiteral("Status Code: %1").arg(stats.statusCode) : stats.errorText);
        co_return result;
    }
    fillDryRunFigures(*figures, result);
    const QDateTime started = rcloneTime(status.startTime().value_or(QString()));
    const QDateTime ended = rcloneTime(status.endTime().value_or(QString()));
    // Both times must be readable, else the field keeps its default. The difference is turned from
    // milliseconds into seconds, so 2500 becomes 2.5.
    if (started.isValid() && ended.isValid())
        result.elapsedTime = double(started.msecsTo(ended)) / 1000.0;
    // The list mixes files that were merely compared with files that would be copied. An entry
    // with no "checked" value counts as a copy, and one without a name is left out, so this list
    // can be shorter than the transfer count above.
    const QList<TransferredItem> items = co_await fetchTransferredJob(jobId, target);
    for (const TransferredItem& item : items)
        if (!item.checked().value_or(false) && item.name())
            result.wouldCopy << *item.name();
    // Set last, when the figures and the file list are both in place.
    result.success = true;
    addRunEndedLog(ref, kDryRun, false, subject, what);
    co_return result;
}

} // namespace API
