#pragma once
// Running a saved (or unsaved) sync job on rclone: the job row and its
// configuration record become a "sync/sync" or "sync/bisync" request, the run
// gets a history row, and the job-status monitor follows it to its end, when
// the history row, the job's last execution and a desktop notification are
// completed. A bidirectional run that ended within 5 seconds is repeated as a
// command line so that rclone's error messages reach the user.
//
// The same reading of the configuration record serves the dry run, with its
// own defaults (SyncRunDefaults).

#include "controller/sync_notification.h"
#include "db/job.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class JobStateLogNotifier;

// A job's source, destination and rclone options as a run sends them.
struct SyncRunSettings {
    QString srcFs;
    QString dstFs;
    bool srcIsLocal = false;
    bool dstIsLocal = false;
    bool createEmptyDir = false;
    bool isBisync = false;
    int transfers = 4;
    int multiThreadStreams = 0;
    int checkers = 8;
    int retries = 3;
    QStringList excludeRules;
    bool resync = false;
    bool checkSum = false;
    bool forceSync = false;
    // Present only when the matching "…Enabled" key is true and the value is there.
    std::optional<QString> maxAge;
    std::optional<QString> maxDepth;
    std::optional<QString> maxSize;

    bool operator==(const SyncRunSettings&) const = default;
};

// The values taken for keys missing from the configuration record.
struct SyncRunDefaults {
    bool createEmptyDirRequired = true;  // false: a missing "createEmptyDir" counts as false
    int transfers = 4;
    int multiThreadStreams = 0;
    int checkers = 8;
    int retries = 3;
};
// A run (started by hand, by the scheduler or by the editor).
inline constexpr SyncRunDefaults kRunDefaults{true, 4, 0, 8, 3};
// A dry run.
inline constexpr SyncRunDefaults kDryRunDefaults{false, 4, 4, 8, 1};

// Reads the job's four path columns and its configuration record. Nothing,
// with the reason in `error`, for a job without a source or destination
// column, without a configuration record, a record that is not a JSON object,
// a required key missing or a value of the wrong type.
std::optional<SyncRunSettings> readSyncRunSettings(const Job& job, const SyncRunDefaults& defaults,
                                                   QString* error = nullptr);

struct RunSyncResult {
    bool started = false;     // rclone took the job and the run is monitored
    qint64 rcloneJobId = -1;  // rclone's job id (0 when its answer held none)
    QString error;            // why nothing was started
};

// Starts the job. A run waits first while another run between the same two
// places, or that run's check, is under way. Completes once rclone has
// answered the start: on success the history row ("running") is written, the
// monitor follows the run and the run's job group carries the job's id.
// Nothing is sent (and no history row written) for no job or a job whose
// settings cannot be read. A start that rclone refuses, or that is not sent
// because rclone does not answer, is recorded by recordStartFailure. A start
// whose answer never came may still have been taken: it is recorded as not
// answered, and once rclone answers again the job it started is looked for
// by the run's own group among rclone's new jobs and followed like any other
// run (history, jobs area, Completed); without one its history row says so,
// and says the run is not known when rclone cannot tell. The run itself goes on after this completes;
// callers need not wait for it.
QCoro::Task<RunSyncResult> runSync(std::optional<Job> job, JobStateLogNotifier* ref, bool scheduledRun = false,
                                   bool withResync = false);

// A run of `job` that did not start, or whose start rclone did not answer:
// a saved job's history gets an "error" row that says why, the run log a row,
// and the user is told through a desktop notification (always for a scheduled
// run; for a run started by hand only when `notifyManual`, the window telling
// the rest). The history row's id, or -1 when none was written.
// `rcloneGroup`: the group the start gave rclone's job, kept with the row;
// `rcloneServer`: the rclone it was sent to (API::rcloneKeyOf; empty: the
// selected connection's).
qint64 recordStartFailure(const Job& job, JobStateLogNotifier* ref, bool scheduledRun, const QString& why,
                          SyncStartNotice::Kind kind = SyncStartNotice::Kind::notStarted, bool notifyManual = false,
                          const QString& rcloneGroup = QString(), const QString& rcloneServer = QString());

// A run of the saved `job` that rclone was already running as its job
// `rcloneJobId` when this run of the program took that rclone over (an earlier
// window started it and ended before it). It is followed like a run started
// here: the jobs area, the Completed list, and its history row `historyId`
// ("running") completed when it ends. A run of the same places started
// meanwhile waits for it. False, following nothing, when the job's settings
// cannot be read.
// `rcloneGroup` is the group its start gave the job (the row's): the run's
// figures are those of that group. `rcloneServer`: the rclone the run was
// given to (empty: the selected connection's), kept should the row be written anew.
QCoro::Task<bool> followTakenOverRun(Job job, qint64 historyId, bool scheduledRun, qint64 rcloneJobId,
                                     JobStateLogNotifier* ref, QString rcloneGroup = QString(),
                                     QString rcloneServer = QString());

// A one-off run (of a job never saved) that rclone was already running as its
// job `rcloneJobId` when this run of the program took that rclone over, or that
// a window that ended left to this one: followed like followTakenOverRun, its
// history row `historyId` ("running") completed when it ends and its entry an
// earlier run of the program stored (by `rcloneGroup`) taken up. Its places,
// `srcFs` and `dstFs`, are those that entry names; empty when not known: it is
// then shown as a job found running.
QCoro::Task<void> followTakenOverOneOffRun(QString srcFs, QString dstFs, qint64 historyId, bool scheduledRun,
                                           qint64 rcloneJobId, JobStateLogNotifier* ref, QString rcloneGroup,
                                           QString rcloneServer = QString());

// Whether a run of the job would wait: a run between the same two places, or
// its check, is still under way (runSync starts the new run once they end).
bool runMustWait(const Job& job);

// rclone's JSON log lines: "error" when a line has level "error" (its "msg"
// goes into the details), when the command's closing status object reports a
// failure, or when a piece cannot be read (scanning stops there).
struct RunResult {
    bool error = false;
    QStringList details;
    bool operator==(const RunResult&) const = default;
};
RunResult collectRunResult(const QString& text);

// Whole seconds of an "HH:MM:SS" text (hours may have more digits); 0 when unreadable.
qint64 secondsOfDisplayTime(const QString& hhmmss);
