#pragma once
// What the job manager and the job editor do to run a job: start it (and its
// extra destinations) and confirm at the bottom of the window, or dry-run it
// and show what would change, destination by destination.

#include "controller/dry_run.h"
#include "db/job.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class JobStateLogNotifier;
class QWidget;

// Starts the job, then each child job in order (manual runs). Once rclone has
// taken the main job, the dialog holding `context` closes and "Job … started."
// shows for 3 s at the bottom of the window; a start rclone refused (or could
// not be asked for) is reported in an alert with the reason. When the job's
// previous run (or its check) is still under way, the dialog closes at once
// and "Job … will start when its previous run has ended." shows while the
// run waits for its turn. True when the main job started.
QCoro::Task<bool> runSyncAndShowSnackBar(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job,
                                         QList<Job> childJobs, bool withResync = false);

// Dry-runs the job and then each child job, one after the other, under a
// progress dialog whose Cancel stops the run in rclone. Ends with one summary
// block per destination, or with the log of the job that failed.
QCoro::Task<void> dryRunSync(QWidget* context, JobStateLogNotifier* ref, std::optional<Job> job,
                             QList<Job> childJobs);

// The summary dialog's content: one block per result, headed by the matching
// setup's destination (shown by dryRunSync; public for tests and screenshots).
QWidget* makeDryRunSummary(const QList<DryRunResult>& results, const QList<SyncRunSettings>& setups);
// Opens the summary dialog.
void showCombinedDryRunResultDialog(const QList<DryRunResult>& results, const QList<SyncRunSettings>& setups);
// Opens the details dialog of one destination's log lines.
void showDryRunDetails(const QStringList& logDetails);
