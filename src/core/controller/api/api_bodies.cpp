/*
 * Turns sync options and paths into the JSON bodies and argument lists rclone takes, and reads how
 * a streamed command ended; nothing here sends a request or keeps job state between calls. The two
 * sync bodies share syncConfigAndFilter, while syncCommandArgs writes the same kind of options as
 * flags. Both routes use parseMaxDepth and normalizeMaxAge, so a depth or an age is read alike in
 * each. A depth that cannot be read stops the build, so callers must look at ok() before they use
 * the result.
 */
#include "controller/api/api_bodies.h"

#include "util/json_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace API {

namespace {

std::string s(const QString& text) { return text.toStdString(); }

nlohmann::ordered_json list(const QStringList& texts) {
    // The explicit array makes an empty list come out as [], where a default json value would be
    // null.
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const QString& t : texts)
        a.push_back(s(t));
    return a;
}

// Seconds per unit of rclone's duration texts.
double unitSeconds(const QString& unit) {
    if (unit == QLatin1String("ms"))
        return 0.001;
    if (unit == QLatin1String("s"))
        return 1;
    if (unit == QLatin1String("m"))
        return 60;
    if (unit == QLatin1String("h"))
        return 3600;
    if (unit == QLatin1String("d"))
        return 86400;
    if (unit == QLatin1String("w"))
        return 7 * 86400;
    // Case matters: "M" is a month of 30 days, "m" above is a minute.
    if (unit == QLatin1String("M"))
        return 30 * 86400;
    // Also the fallback for an unknown unit, so a unit added to the patterns in normalizeMaxAge
    // needs its own case here or it counts as a year.
    return 365 * 86400; // "y"
}

} // namespace

std::optional<qint64> parseMaxDepth(const QString& text) {
    bool ok = false;
    // Empty text, "2.5" and numbers beyond 64 bits fail here, while " 3 " gives 3 and a negative
    // such as "-1" passes.
    const qint64 depth = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return depth;
}

QString normalizeMaxAge(const QString& text) {
    const QString t = text.trimmed();
    // Anchored at both ends, so one stray character, as in "1h 30m", leaves the whole text
    // unconverted instead of dropping a piece of it.
    static const QRegularExpression whole(QStringLiteral("^(?:\\d+(?:\\.\\d+)?(?:ms|s|m|h|d|w|M|y))+$"));
    // "ms" has to stand before "m": this pattern is not anchored, so "5ms" would otherwise match
    // as "5m", five minutes.
    static const QRegularExpression part(QStringLiteral("(\\d+(?:\\.\\d+)?)(ms|s|m|h|d|w|M|y)"));
    if (!whole.match(t).hasMatch())
        return t;
    double seconds = 0;
    int parts = 0;
    for (auto it = part.globalMatch(t); it.hasNext(); ++parts) {
        const auto m = it.next();
        seconds += m.captured(1).toDouble() * unitSeconds(m.captured(2));
    }
    // Parts are counted, not different units: "7d" stays "7d", while "1h30m" adds 3600 and 1800
    // and becomes "5400s".
    if (parts < 2)
        return t;
    // The integer conversion keeps long ages in plain digits; QString::number on a double would
    // turn 66054645 into exponent form.
    if (seconds == std::floor(seconds))
        return QString::number(qint64(seconds)) + QLatin1Char('s');
    // Three decimals reach down to one millisecond: "1s500ms" becomes "1.500s".
    return QString::number(seconds, 'f', 3) + QLatin1Char('s');
}

BuiltBody syncConfigAndFilter(const SyncOptions& o) {
    // The body is assigned only at the end, so a failed build carries an error and a null body.
    BuiltBody r;
    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    config["Transfers"] = o.transfers;
    config["Checkers"] = o.checkers;
    config["MultiThreadStreams"] = o.multiThreadStreams;
    config["Retries"] = o.retries;
    config["CheckSum"] = o.checksum;
    if (o.maxDepth) {
        const auto depth = parseMaxDepth(*o.maxDepth);
        if (!depth) {
            r.error = QStringLiteral("The maximum depth must be a whole number: \"%1\"").arg(*o.maxDepth);
            return r;
        }
        config["MaxDepth"] = *depth;
    }
    nlohmann::ordered_json filter = nlohmann::ordered_json::object();
    if (o.maxAge)
        filter["MaxAge"] = s(normalizeMaxAge(*o.maxAge));
    if (o.maxSize)
        filter["MaxSize"] = s(o.maxSize->trimmed() + QLatin1Char('M'));
    // Written even without rules, as an empty array, unlike the age and size keys, which are left
    // out when unset.
    filter["ExcludeRule"] = list(o.excludeRules);
    r.body = nlohmann::ordered_json::object();
    r.body["_config"] = std::move(config);
    r.body["_filter"] = std::move(filter);
    return r;
}

BuiltBody syncSyncBody(const QString& srcFs, const QString& dstFs, const SyncOptions& options) {
    BuiltBody tail = syncConfigAndFilter(options);
    // The failed result is handed on as it is, so the caller sees the depth error unchanged.
    if (!tail.ok())
        return tail;
    BuiltBody r;
    r.body = nlohmann::ordered_json::object();
    r.body["srcFs"] = s(srcFs);
    r.body["dstFs"] = s(dstFs);
    r.body["createEmptySrcDirs"] = options.createEmptySrcDirs;
    // Makes rclone start a job and answer with its id at once instead of holding the request open
    // until the sync ends.
    r.body["_async"] = true;
    r.body["_config"] = tail.body["_config"];
    r.body["_filter"] = tail.body["_filter"];
    return r;
}

BuiltBody syncBisyncBody(const QString& path1, const QString& path2, bool resync, bool force,
                         const SyncOptions& options) {
    BuiltBody tail = syncConfigAndFilter(options);
    if (!tail.ok())
        return tail;
    BuiltBody r;
    r.body = nlohmann::ordered_json::object();
    r.body["path1"] = s(path1);
    r.body["path2"] = s(path2);
    r.body["resync"] = resync;
    r.body["createEmptySrcDirs"] = options.createEmptySrcDirs;
    r.body["force"] = force;
    r.body["checkSync"] = "true";
    r.body["_async"] = true;
    r.body["_config"] = tail.body["_config"];
    r.body["_filter"] = tail.body["_filter"];
    return r;
}

CommandLineFeatures CommandLineFeatures::forVersion(int major, int minor, int patch) {
    Q_UNUSED(patch);
    CommandLineFeatures f;
    // The major number decides first, so 2.0 qualifies although its minor is below 64, and 1.63
    // does not.
    f.bisyncTakesCreateEmptySrcDirs = major > 1 || (major == 1 && minor >= 64);
    return f;
}

BuiltArgs syncCommandArgs(const QString& source, const QString& destination, const QString& configPath,
                          bool bisync, bool dryRun, bool resync, bool force, const SyncOptions& o,
                          const std::optional<QStringList>& excludeRules, const CommandLineFeatures& features) {
    BuiltArgs r;
    // A reference into the result: what is appended here is already in r when it is returned. On a
    // depth error r.args therefore holds a partial list, which must not be run.
    QStringList& a = r.args;
    a << source << destination;
    a << QStringLiteral("--transfers=%1").arg(o.transfers)
      << QStringLiteral("--multi-thread-streams=%1").arg(o.multiThreadStreams)
      << QStringLiteral("--checkers=%1").arg(o.checkers) << QStringLiteral("--retries=%1").arg(o.retries)
      << QStringLiteral("--use-json-log=true") << QStringLiteral("--log-level=NOTICE");
    if (!configPath.isEmpty())
        a << QStringLiteral("--config=") + configPath;
    if (dryRun)
        a << QStringLiteral("--dry-run");
    // --resync and --force belong to bisync alone; for a plain sync the two settings are dropped
    // without an error.
    if (bisync && resync)
        a << QStringLiteral("--resync");
    if (o.checksum)
        a << QStringLiteral("--checksum");
    if (bisync && force)
        a << QStringLiteral("--force");
    if (o.createEmptySrcDirs && (!bisync || features.bisyncTakesCreateEmptySrcDirs))
        a << QStringLiteral("--create-empty-src-dirs");
    if (o.maxAge)
        a << QStringLiteral("--max-age=") + normalizeMaxAge(*o.maxAge);
    if (o.maxDepth) {
        const auto depth = parseMaxDepth(*o.maxDepth);
        if (!depth) {
            r.error = QStringLiteral("The maximum depth must be a whole number: \"%1\"").arg(*o.maxDepth);
            return r;
        }
        a << QStringLiteral("--max-depth=%1").arg(*depth);
    }
    if (o.maxSize)
        a << QStringLiteral("--max-size=") + o.maxSize->trimmed() + QLatin1Char('M');
    // The rules come from the parameter, not from o.excludeRules, so a caller has to pass them
    // separately.
    if (excludeRules)
        for (const QString& rule : *excludeRules)
            a << QStringLiteral("--exclude=") + rule;
    return r;
}

QStringList dedupeCommandArgs(const QString& location, const QString& configPath) {
    QStringList a{location, QStringLiteral("--dedupe-mode=rename"), QStringLiteral("--use-json-log=true"),
                  QStringLiteral("--log-level=DEBUG")};
    if (!configPath.isEmpty())
        a << QStringLiteral("--config=") + configPath;
    return a;
}

nlohmann::ordered_json coreCommandBody(const QString& command, const QStringList& args) {
    nlohmann::ordered_json b = nlohmann::ordered_json::object();
    b["command"] = s(command);
    b["arg"] = list(args);
    // With the streamed return type, the command's output is the answer to this same request,
    // which lasts as long as the command runs.
    b["_async"] = false;
    b["returnType"] = "STREAM";
    return b;
}

StreamOutcome commandStreamOutcome(const QByteArray& body) {
    StreamOutcome r;
    const QStringList objects = extractJsonStrings(QString::fromUtf8(body));
    // Output without a JSON object keeps the defaults: not failed, status 200.
    if (objects.isEmpty())
        return r;
    const QJsonObject last = QJsonDocument::fromJson(objects.last().toUtf8()).object();
    // A log line of the command is not the closing status object.
    if (last.contains(QLatin1String("level")))
        return r;
    const QJsonValue error = last.value(QLatin1String("error"));
    const QJsonValue status = last.value(QLatin1String("status"));
    if (status.isDouble())
        r.status = status.toInt();
    if (error.isString() && !error.toString().isEmpty())
        r.error = error.toString();
    // Either sign is enough. {"status": 500} alone fails with the text "Status Code: 500", and an
    // error text fails even if the status is missing and stays 200.
    r.failed = !r.error.isEmpty() || r.status != 200;
    if (r.failed && r.error.isEmpty())
        r.error = QStringLiteral("Status Code: %1").arg(r.status);
    return r;
}

} // namespace API
