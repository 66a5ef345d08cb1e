#pragma once
// The job editor's entry point, for the commands that open it (the ribbon, the
// folder tree's menu, the job manager). The editor registers its opener when
// the user interface starts; isAvailable() tells whether it has.

#include "db/job.h"

#include <QString>
#include <QWidget>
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

namespace SyncJobDlgEntry {
using Opener = std::function<void(QWidget* context, const SyncJobDlgArgs& args)>;
void setOpener(Opener opener);
bool isAvailable();
// Opens the editor over `context`'s window; false when no editor is registered.
bool show(QWidget* context, const SyncJobDlgArgs& args = {});
} // namespace SyncJobDlgEntry
