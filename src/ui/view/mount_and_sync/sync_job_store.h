#pragma once
// What the job editor writes and runs: the configuration record built from
// its values, the job rows of a save (a main row and one child row per further
// destination, in one transaction), the unsaved jobs of a standalone run and
// of a dry run, and the load of a saved job into the editor. No widgets.

#include "db/job.h"
#include "view/mount_and_sync/sync_job_state.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace syncJobStore {

// Job `type`: 7 for a one-way sync, 8 for a bidirectional one.
inline constexpr int kOneWayType = 7;
inline constexpr int kBidirectionalType = 8;

// The record of the editor's values (the number fields parsed, the schedule
// fields without spaces, the user's patterns and the patterns in force stored
// in the state as it goes). Nothing, with the state unchanged, when a number
// field is not a whole number or out of its range; `error` then says why.
std::optional<QString> buildConfigJson(SyncJobState& state, QString* error = nullptr);

struct SaveResult {
    bool ok = false;
    QString error;               // why the save failed (nothing was changed)
    qint64 jobId = -1;           // the main row
    QList<qint64> childIds;      // the further destinations' rows, in order
};

// Writes the job as rows, all or nothing: in edit mode the edited job's child
// rows are replaced and its main row updated (its last execution kept, the
// history of each destination loaded from a child row moved to the new row);
// otherwise a new main row is inserted. `config` is the record text, `saveTime`
// becomes lastUpdated and created of every row. Standalone mode saves as a new job.
SaveResult saveJob(const SyncJobState& state, const QString& config, const QDateTime& saveTime);

// The jobs of a standalone run, the main job first: unsaved (id -1), the main
// one named "Job_" and the local time in ISO 8601 form with fractional seconds,
// the further ones "Job_" and the time as "yyyy-MM-dd HH:mm:ss".
QList<Job> standaloneRunJobs(const SyncJobState& state, const QString& config, const QDateTime& now);
// The jobs of a dry run with the values on screen, the main job first: without
// an id, named with the job name text.
QList<Job> dryRunJobs(const SyncJobState& state, const QString& config, const QDateTime& now);

// Fills the editor from its job (edit mode): the record, the user's patterns
// and checks, the name and numbers, the further destinations (stopping quietly
// at a list that cannot be read or a row that is gone), the schedule fields
// and, with scheduling on, their check and preview. False, logged, when there
// is no job or the record cannot be read; what was applied before stays.
bool loadJobData(SyncJobState& state);

// "yyyy-MM-dd HH:mm:ss", the form of the times written into job rows.
QString rowTime(const QDateTime& time);

} // namespace syncJobStore
