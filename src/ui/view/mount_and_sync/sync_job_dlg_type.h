#pragma once
// How the job editor is opened: its mode and what its caller hands it.

#include "db/job.h"

#include <QString>
#include <functional>
#include <optional>

// The editor's mode: a new job stored on Save, an existing job rewritten on
// Save, or a one-off sync run at once (it may also be stored by "Save to Jobs").
enum class SyncJobDlgType { add, edit, standalone };

// "SyncJobDlgType.add", "SyncJobDlgType.edit" or "SyncJobDlgType.standalone".
QString syncJobDlgTypeText(SyncJobDlgType type);

struct SyncJobDlgArgs {
    SyncJobDlgType dlgType = SyncJobDlgType::add;
    std::optional<Job> job;            // the job to edit (edit mode)
    std::function<void()> refreshJobs; // called after a save
    int tabIndex = 0;                  // the explorer panel that gives the source
};
