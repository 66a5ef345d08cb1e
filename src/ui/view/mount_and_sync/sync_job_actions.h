#pragma once
// The job editor's Save, Run, Dry run and "Save to Jobs", and the load of an
// edited job: the job store (sync_job_store.h) with the editor's dialogs, the
// scheduler and the runner.

#include "db/job.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class QWidget;

namespace syncJobActions {

// The editor's actions below, with `pickFolder` as its folder chooser: what
// the composition root hands to every job editor it opens (and to the job
// manager, which opens editors too).
SyncJobDlgActions actions(JobEditorFolderPicker pickFolder);

// Save in add and edit mode and in the name dialog: writes the rows, then
// reschedules, refreshes the caller's list, records the usage event and closes
// the editor. An empty name or a failed write shows an error dialog and leaves
// the editor open. A click while a save runs is ignored.
void saveJob(SyncJobDlg& dlg);
// Run in standalone mode: starts the unsaved jobs, the main one first, as the
// job manager's Run does. The editor closes once rclone has taken the main job;
// when rclone refuses it (or cannot be asked) the reason is shown and the
// editor stays open. A click while a start is under way is ignored.
void runJob(SyncJobDlg& dlg);
// The same with the start given: it starts the main job and then the others
// and completes with whether rclone took the main job.
using RunStarter = std::function<QCoro::Task<bool>(QWidget* context, Job main, QList<Job> children)>;
void runJob(SyncJobDlg& dlg, RunStarter start);
// Dry run: hands the unsaved jobs with the values on screen to the dry run
// with its progress and result dialogs; the editor stays open.
void performDryRun(SyncJobDlg& dlg);
// The same with what the jobs are handed to given.
using DryRunStarter = std::function<void(QWidget* context, Job job, QList<Job> childJobs)>;
void performDryRun(SyncJobDlg& dlg, DryRunStarter start);
// "Save to Jobs": the name dialog; its Save saves as a new job.
void showSaveToJobDialog(SyncJobDlg& dlg);

} // namespace syncJobActions
