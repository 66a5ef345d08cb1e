/*
 * Keeps the one function that opens the job editor, so that commands need not know the editor
 * itself; until setOpener has stored one, show logs an error and returns false.
 */
#include "view/mount_and_sync/sync_job_dlg_entry.h"

#include "util/log.h"

QString syncJobDlgTypeText(SyncJobDlgType type) {
    switch (type) {
    case SyncJobDlgType::add: return QStringLiteral("SyncJobDlgType.add");
    case SyncJobDlgType::edit: return QStringLiteral("SyncJobDlgType.edit");
    case SyncJobDlgType::standalone: return QStringLiteral("SyncJobDlgType.standalone");
    }
    return {};
}

namespace SyncJobDlgEntry {
namespace {
// Built on first use, so registering does not depend on static initialisation order.
Opener& opener() {
    static Opener o;
    return o;
}
} // namespace

void setOpener(Opener o) { opener() = std::move(o); }
bool isAvailable() { return bool(opener()); }

bool show(QWidget* context, const SyncJobDlgArgs& args) {
    if (!opener()) {
        appLogError(QStringLiteral("The job editor is not available"));
        return false;
    }
    opener()(context, args);
    return true;
}
} // namespace SyncJobDlgEntry
