/*
 * Turns the editor's mode into fixed text; a value outside the enum gives an empty string.
 */
#include "view/mount_and_sync/sync_job_dlg_type.h"

QString syncJobDlgTypeText(SyncJobDlgType type) {
    switch (type) {
    case SyncJobDlgType::add: return QStringLiteral("SyncJobDlgType.add");
    case SyncJobDlgType::edit: return QStringLiteral("SyncJobDlgType.edit");
    case SyncJobDlgType::standalone: return QStringLiteral("SyncJobDlgType.standalone");
    }
    return {};
}
