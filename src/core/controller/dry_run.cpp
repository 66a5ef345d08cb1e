/*
 * Runs a sync job as a dry run and turns the answer into figures, log lines and coloured text.
 * dryRunSingleJob reads the job's settings, then asks which configuration the server uses: when
 * that is known, rclone's command runs and collectDryRunResult reads its JSON output; when it is
 * not, a one-way job goes to the server's own dry run and a two-way job is refused. The outcome
 * starts as a failure, so an early return needs only the spans that explain it.
 */
#include "controller/dry_run.h"

#include "controller/api/api_sync.h"
#include "l10n/app_localizations.h"
#include "util/json_util.h"
#include "util/log.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using json = nlohmann::json;

constexpr quint32 kErrorRed = 0xFFE53935u;

// A missing or null figure counts as 0. A value of another kind, such as 1.5 or "3", throws with
// the key as its message, which collectDryRunResult turns into the failure text.
qint64 statInteger(const json& stats, const char* key) {
    if (!stats.contains(key) || stats.at(key).is_null())
        return 0;
    const json& v = stats.at(key);
    if (!v.is_number_integer())
        throw std::invalid_argument(key);  // the figure's name: the reason names it
    return v.get<qint64>();
}

double statReal(const json& stats, const char* key) {
    if (!stats.contains(key) || stats.at(key).is_null())
        return 0.0;
    const json& v = stats.at(key);
    // A whole number is a real number too (Go writes 0.0 as 0).
    if (!v.is_number())
        throw std::invalid_argument(key);
    return v.get<double>();
}

// A value that is neither text nor null is shown as its JSON source, so the number 5 becomes "5"
// and an unexpected type in a log line does not throw.
QString textOf(const json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

} // namespace

DryRunResult collectDryRunResult(const QString& output, bool dark, quint32 foreground) {
    DryRunResult r;
    r.ansiParser = AnsiParser(dark, foreground);
    for (const QString& raw : extractJsonStrings(output)) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        // With exceptions switched off, malformed input yields a discarded value, which the next
        // check catches.
        const json o = json::parse(piece.toStdString(), nullptr, false);
        // A piece that is no JSON object marks the result as an error, but reading goes on so that
        // the later log messages are still collected for display.
        if (o.is_discarded() || !o.is_object()) {
            r.error = true;
            continue;
        }
        if (o.contains("level")) {
            if (o.contains("msg")) {
                const QString object = o.contains("object") ? textOf(o.at("object")) : QString();
                const QString msg = textOf(o.at("msg"));
                r.ansiParser.parse(msg);
                r.ansiParser.addText(QStringLiteral("\n"));
                r.logDetails << object + QLatin1Char(':') + msg;
            }
            // Tested outside the "msg" branch, so an error entry without a message still counts.
            if (o.at("level") == "error")
                r.error = true;
        }
        if (o.contains("stats") && o.at("stats").is_object()) {
            // Each statistics object overwrites the figures of the one before, and a key it lacks
            // goes back to 0. The figures are therefore those of the last object, not a sum.
            const json& s = o.at("stats");
            try {
                r.bytes = statInteger(s, "bytes");
                r.transfers = statInteger(s, "transfers");
                r.totalFiles = statInteger(s, "totalTransfers");
                r.deletedDirs = statInteger(s, "deletedDirs");
                r.deletes = statInteger(s, "deletes");
                r.totalChecks = statInteger(s, "totalChecks");
                r.elapsedTime = statReal(s, "elapsedTime");
            } catch (const std::exception& e) {
                r.failure = AppLocalizations::current().reasonFigureWrongKind(QString::fromUtf8(e.what()));
                // Reading stops here with some figures possibly already set, so a caller must look
                // at `failure` before using any of them.
                return r;
            }
        }
    }
    r.speed = 0.0;
    return r;
}

// For example, 1 transfer of 3 files gives "33.3". The zero check avoids a division by zero, and
// the conversion to double keeps the fraction that integer division would drop.
QString dryRunPercentage(qint64 transfers, qint64 totalFiles) {
    if (totalFiles == 0)
        return QStringLiteral("0.0");
    return QString::number(double(transfers) / double(totalFiles) * 100.0, 'f', 1);
}

QList<AnsiSpan> dryRunFailureSpans(const QString& text, bool dark, quint32 foreground) {
    AnsiParser parser(dark, foreground);
    parser.parse(QString());
    parser.addText(QStringLiteral("\n\n"));
    parser.addText(AppLocalizations::current().errorWithReason(text), kErrorRed);
    return parser.spans();
}

QCoro::Task<DryRunJobOutcome> dryRunSingleJob(Job job, JobStateLogNotifier* ref, QPointer<API::CancelToken> cancel,
                                              bool dark, quint32 foreground) {
    DryRunJobOutcome out;
    QString why;
    out.setup = readSyncRunSettings(job, kDryRunDefaults, &why);
    if (!out.setup) {
        appLogError(QStringLiteral("dryRunSync - Error: ") + why);
        out.spans = dryRunFailureSpans(why, dark, foreground);
        co_return out;
    }
    const SyncRunSettings s = *out.setup;
    const API::ServerConfigPath config = co_await API::getConfigPath();
    // `cancel` may be null, either because none was given or because the token was deleted during
    // a wait (QPointer clears itself), so it is tested again after each wait.
    if (cancel && cancel->isCancelled()) {
        out.kind = DryRunJobOutcome::Kind::cancelled;
        co_return out;
    }
    if (!config.known) {
        // A command the server runs could read another configuration: a
        // one-way run is asked of the server itself; a two-way run cannot be.
        if (s.isBisync) {
            appLogError(QStringLiteral("dryRunSync - Error: not run: ") + config.why);
            out.spans = dryRunFailureSpans(AppLocalizations::current().dryRunTwoWayNotPossible(config.why), dark,
                                           foreground);
            co_return out;
        }
        const API::ServerDryRunResult r = co_await API::dryRunSyncOnServer(
            s.srcFs, s.dstFs, ref, s.checkSum, s.checkers, s.excludeRules, s.createEmptyDir, s.maxAge, s.maxDepth,
            s.maxSize, s.multiThreadStreams, s.retries, s.transfers, cancel, job.title().value_or(QString()));
        // Cancelling is checked before success, so that a run the user aborted is not shown as a
        // failure.
        if (r.cancelled || (cancel && cancel->isCancelled())) {
            out.kind = DryRunJobOutcome::Kind::cancelled;
            co_return out;
        }
        if (!r.success) {
            out.spans = dryRunFailureSpans(r.error, dark, foreground);
            co_return out;
        }
        DryRunResult result;
        result.ansiParser = AnsiParser(dark, foreground);
        result.bytes = r.bytes;
        result.transfers = r.transfers;
        result.totalFiles = r.totalTransfers;
        result.deletes = r.deletes;
        result.deletedDirs = r.deletedDirs;
        result.totalChecks = r.totalChecks;
        result.elapsedTime = r.elapsedTime;
        const AppLocalizations& t = AppLocalizations::current();
        for (const QString& name : r.wouldCopy)
            result.logDetails << name + QLatin1Char(':') + t.dryRunWouldCopy();
        // The server may count more transfers than it names. With 12 transfers and 10 names, one
        // closing line without an object name tells of the 2 others.
        if (r.transfers > r.wouldCopy.size())
            result.logDetails << QLatin1Char(':') + t.dryRunMoreNotListed(r.transfers - r.wouldCopy.size());
        out.kind = DryRunJobOutcome::Kind::done;
        out.result = std::move(result);
        co_return out;
    }
    // The literal `true` asks for the dry run. forceSync and resync are passed on only for a
    // two-way job, so values left in a one-way job's settings have no effect.
    const API::CommandRunResult r = co_await API::runSyncCommand(
        s.srcFs, s.dstFs, ref, s.checkSum, s.checkers, config.path, s.excludeRules, s.isBisync && s.forceSync,
        s.isBisync, s.createEmptyDir, true, s.maxAge, s.maxDepth, s.maxSize, s.multiThreadStreams, s.retries,
        s.transfers, s.isBisync && s.resync, API::kNoTimeLimit, cancel, job.title().value_or(QString()));
    if (r.cancelled || (cancel && cancel->isCancelled())) {
        out.kind = DryRunJobOutcome::Kind::cancelled;
        co_return out;
    }
    appLogDebug(r.output);
    const QString output = r.output.trimmed();
    if (output.isEmpty()) {
        // Nothing to read is never "nothing would change".
        out.spans = dryRunFailureSpans(r.success ? AppLocalizations::current().reasonAnswerEmpty() : r.error, dark,
                                       foreground);
        co_return out;
    }
    DryRunResult result = collectDryRunResult(output, dark, foreground);
    // Comes before the error check: unreadable statistics end the reading early, so neither the
    // figures nor the log are complete enough to show.
    if (!result.failure.isEmpty()) {
        out.spans = dryRunFailureSpans(result.failure, dark, foreground);
        co_return out;
    }
    // The log is shown when it holds an error or when the command itself failed; in the second
    // case the command's own reason is added below the log.
    if (result.error || !r.success) {
        out.kind = DryRunJobOutcome::Kind::errorLog;
        out.spans = result.ansiParser.spans();
        if (!r.success)
            out.spans += dryRunFailureSpans(r.error, dark, foreground);
        co_return out;
    }
    out.kind = DryRunJobOutcome::Kind::done;
    out.result = std::move(result);
    co_return out;
}
