#pragma once
// Request bodies and command lines of the sync, bisync and "core/command"
// calls, built apart from sending so that their exact form can be checked.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace API {

// The options of a sync or bisync job as the job's settings give them.
struct SyncOptions {
    bool checksum = false;
    int checkers = 8;
    QStringList excludeRules;
    bool createEmptySrcDirs = false;
    std::optional<QString> maxAge;    // "7d", "2y30d12h" (converted, see normalizeMaxAge)
    std::optional<QString> maxDepth;  // a whole number as text
    std::optional<QString> maxSize;   // megabytes as text; "M" is appended
    int multiThreadStreams = 0;
    int retries = 3;
    int transfers = 4;
};

// A body, or why it cannot be built (the call then fails without sending).
struct BuiltBody {
    nlohmann::ordered_json body;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// A command line, or why it cannot be built.
struct BuiltArgs {
    QStringList args;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The maximum depth as the integer rclone takes; nothing for text that is not
// a whole number (rclone refuses a depth sent as text).
std::optional<qint64> parseMaxDepth(const QString& text);

// rclone takes an age in one unit only ("30d", "2y", "12h30m" in Go's form).
// An age written in several of the units y, M, w, d, h, m, s, ms ("2y30d12h30m45s")
// is turned into the same length in seconds ("66054645s"); any other text is
// kept as it is (trimmed) and left to rclone to judge.
QString normalizeMaxAge(const QString& text);

// "_config" and "_filter" of the sync calls.
BuiltBody syncConfigAndFilter(const SyncOptions& options);

// Body of "sync/sync": srcFs, dstFs, createEmptySrcDirs, _async, _config, _filter.
BuiltBody syncSyncBody(const QString& srcFs, const QString& dstFs, const SyncOptions& options);

// Body of "sync/bisync": path1, path2, resync, createEmptySrcDirs, force,
// checkSync ("true": rclone 1.60 fails every bisync without a check-sync mode),
// _async, then _config and _filter as for sync.
BuiltBody syncBisyncBody(const QString& path1, const QString& path2, bool resync, bool force,
                         const SyncOptions& options);

// What differs between rclone versions for these calls, decided in one place.
struct CommandLineFeatures {
    // rclone's bisync command refuses --create-empty-src-dirs before 1.64.
    bool bisyncTakesCreateEmptySrcDirs = false;
    static CommandLineFeatures forVersion(int major, int minor, int patch);
};

// The argument list of "core/command" for a sync or bisync run: source,
// destination, transfers, streams, checkers, retries, JSON log at NOTICE, then
// --config, --dry-run, --resync, --checksum, --force, --create-empty-src-dirs,
// --max-age, --max-depth, --max-size and one --exclude per rule, each when it applies.
BuiltArgs syncCommandArgs(const QString& source, const QString& destination, const QString& configPath,
                          bool bisync, bool dryRun, bool resync, bool force, const SyncOptions& options,
                          const std::optional<QStringList>& excludeRules, const CommandLineFeatures& features);

// The argument list of "core/command" for rclone's dedupe in rename mode on a
// location ("remote:path"), with a JSON log at DEBUG, then --config when a
// configuration file is named (the child rclone does not inherit the server's).
QStringList dedupeCommandArgs(const QString& location, const QString& configPath);

// Body of "core/command": command, arg, _async false, returnType "STREAM".
nlohmann::ordered_json coreCommandBody(const QString& command, const QStringList& args);

// How a streamed "core/command" answer ended. rclone answers 200 even when the
// command fails; the body then ends with {"error": ..., "status": 500}.
struct StreamOutcome {
    bool failed = false;
    QString error;     // rclone's error text ("exit status 1")
    int status = 200;  // the trailing object's status
};
StreamOutcome commandStreamOutcome(const QByteArray& body);

} // namespace API
