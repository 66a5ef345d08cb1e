/*
 * Carries a mount dialog's form from its fields to a saved row and, on request, to a running
 * mount. A save goes in a fixed order: the remote is required, the mount point is worked out and
 * checked, the row is built and stored, and then the mount request is sent. The helpers alert the
 * user when a step fails, and their result decides whether the dialog may close. Steps that await
 * hold the dialog through a QPointer, because it can be destroyed while they are suspended.
 * Separately, the work after the first frame narrows the drive letters that a later save picks
 * from, then checks the driver.
 */
#include "view/mount_and_sync/mount_save.h"

#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "util/analytics/usage_data_collector.h"
#include "controller/file_listing.h"
#include "controller/mount_util.h"
#include "controller/provider/job_state_log.h"
#include "controller/tab_config.h"
#include "controller/windows_drive_probe.h"
#include "l10n/app_localizations.h"
#include "platform/build_settings.h"
#include "platform/mount_driver.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/url_launcher.h"
#include "util/windows_drives.h"
#include "view/main/tray.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_progress.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>

namespace {

// The target entry that stands for a letter chosen at save time. mountDialogAfterFirstFrame spells
// the same text out, so the two must change together.
const QString kAutoTarget = QStringLiteral("Auto:");

// False too when no connection is selected, so callers then take the path of a remote server.
bool embeddedConnection() {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    return c && c->isInternal;
}

// Only shows a title, a message and an OK button, so handleSuccessfulMount uses it for good news
// as well.
void alertMountFailure(const QString& title, const QString& message) {
    showAlertDialog(AppLocalizations::current().ok(), message, title);
}

// What is at a mount folder: on this computer for the embedded rclone,
// otherwise as the server sees it. A question the server did not answer is
// `unknown` (with the reason): it is neither missing nor empty.
struct MountFolderState {
    enum class Kind { missing, empty, notEmpty, file, unknown };
    Kind kind = Kind::unknown;
    QString error;
};

// Looks at the local disk directly, or asks the server in two steps: operations/stat for whether
// the path exists and is a folder, then a listing for whether it holds anything. A failure of
// either becomes unknown, which unixMountPoint refuses, so a network error cannot pass for an
// empty folder.
QCoro::Task<MountFolderState> inspectMountFolder(QString path) {
    using Kind = MountFolderState::Kind;
    if (embeddedConnection()) {
        const QFileInfo info(path);
        if (!info.exists())
            co_return MountFolderState{Kind::missing, {}};
        if (!info.isDir())
            co_return MountFolderState{Kind::file, {}};
        // Hidden and system entries count as content: a folder holding only a dot file is
        // notEmpty.
        const bool empty =
            QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
        co_return MountFolderState{empty ? Kind::empty : Kind::notEmpty, {}};
    }
    // With fs set to "/", the remote is relative to the root: "/mnt/cloud" is sent as "mnt/cloud".
    QString remote = path;
    while (remote.startsWith(u'/'))
        remote.remove(0, 1);
    const QJsonObject body{{QStringLiteral("fs"), QStringLiteral("/")}, {QStringLiteral("remote"), remote}};
    const API::HttpResponse r = co_await API::post(QStringLiteral("operations/stat"), body);
    if (!r.ok())
        co_return MountFolderState{Kind::unknown, r.answered() ? QStringLiteral("operations/stat: status %1").arg(r.statusCode)
                                                               : QStringLiteral("operations/stat: ") + r.errorText};
    const std::optional<QJsonObject> answer = r.json();
    if (!answer)
        co_return MountFolderState{Kind::unknown, QStringLiteral("operations/stat: the answer is not a JSON object")};
    // rclone answers a missing path with a null "item".
    const QJsonValue item = answer->value(QStringLiteral("item"));
    if (!item.isObject())
        co_return MountFolderState{Kind::missing, {}};
    if (!item.toObject().value(QStringLiteral("IsDir")).toBool())
        co_return MountFolderState{Kind::file, {}};
    // The listing call takes a file item, so one is built by hand for the folder; it gets the path
    // as it was given, not the stripped form of the stat request.
    auto folder = FileItemPtr::create();
    folder->IsDir = true;
    folder->Remote = QStringLiteral("/");
    folder->Path = path;
    const FileListing listing = co_await fetchChildFileItemsResult(folder, false, false, 3, false);
    if (!listing.ok())
        co_return MountFolderState{Kind::unknown, QStringLiteral("operations/list: ") + *listing.error};
    co_return MountFolderState{listing.items.isEmpty() ? Kind::empty : Kind::notEmpty, {}};
}

// With neither a point nor told set, determineMountPoint shows its general alert; told keeps that
// second message away.
struct MountPointResult {
    std::optional<QString> point;
    // The user has already been told why there is no point.
    bool told = false;
};

MountPointResult refused(const QString& message) {
    alertMountFailure(AppLocalizations::current().validationError(), message);
    MountPointResult r;
    r.told = true;
    return r;
}

// An empty folder name makes the target path itself the mount point. The dialog is read only
// before the await, since it may be gone afterwards; from there on the code works with the joined
// path and the folder state.
QCoro::Task<MountPointResult> unixMountPoint(QPointer<MountDialog> dialog) {
    const AppLocalizations& t = AppLocalizations::current();
    if (!isSingleFolderName(dialog->folderName()))
        co_return refused(t.mountFolderNameInvalid());
    const QString joined = joinMountFolder(dialog->targetPath(), dialog->folderName());
    // Empty only when both the target path and the name are empty; the general alert of
    // determineMountPoint covers that case.
    if (joined.isEmpty())
        co_return MountPointResult{};
    const MountFolderState folder = co_await inspectMountFolder(joined);
    switch (folder.kind) {
    case MountFolderState::Kind::file:
        // rclone would mount over the file and report success; the point would only give errors.
        co_return refused(t.mountPointIsFile());
    case MountFolderState::Kind::notEmpty:
        alertMountFailure(t.error(), t.mountFolderExistsAndNotEmpty());
        co_return MountPointResult{};
    case MountFolderState::Kind::unknown: {
        // A folder that could not be looked at may hold the user's files:
        // nothing is mounted over it.
        appLogError(QStringLiteral("The mount folder %1 could not be checked: %2").arg(joined, folder.error));
        alertMountFailure(t.error(), t.mountFolderNotChecked(folder.error));
        MountPointResult told;
        told.told = true;
        co_return told;
    }
    // Only these two go on: a missing folder can be made, and an empty one has no content that the
    // mount would hide.
    case MountFolderState::Kind::missing:
    case MountFolderState::Kind::empty:
        break;
    }
    MountPointResult r;
    // The point is absolute: "mnt/cloud" becomes "/mnt/cloud". A folder to be made is remembered
    // under this same text, which is also what the row stores.
    r.point = joined.startsWith(u'/') ? joined : u'/' + joined;
    // A missing folder is the program's to make: it is made right before each
    // mount and removed after each unmount (never left behind unused).
    if (folder.kind == MountFolderState::Kind::missing)
        rememberMadeMountFolder(*r.point);
    co_return r;
}

// A returned point is never an empty string, so handleMountDialogSave tests only whether there is
// one.
QCoro::Task<MountPointResult> determineMountPoint(QPointer<MountDialog> dialog) {
    const AppLocalizations& t = AppLocalizations::current();
    MountPointResult r;
    if (ConnectionController::instance().isWindows()) {
        // A blank name gets its own message here, because isSingleFolderName lets an empty one
        // through. With a drive letter as the target the name plays no part and is not checked.
        if (dialog->mountToLocalPath() && dialog->folderName().trimmed().isEmpty()) {
            alertMountFailure(t.validationError(), t.mountFolderNameRequired());
            co_return MountPointResult{};
        }
        if (dialog->mountToLocalPath() && !isSingleFolderName(dialog->folderName()))
            co_return refused(t.mountFolderNameInvalid());
        r.point = windowsMountPoint(dialog->selectedTarget().value_or(QString()), dialog->mountToLocalPath(),
                                    dialog->targetPath(), dialog->folderName(), dialog->driveLetters());
    } else {
        r = co_await unixMountPoint(dialog);
    }
    if (r.told)
        co_return r;
    // Reached on Windows when no target is selected, since windowsMountPoint then returns an empty
    // string.
    if (!r.point || r.point->isEmpty()) {
        alertMountFailure(t.error(), t.failedToDetermineMountPoint());
        co_return MountPointResult{};
    }
    co_return r;
}

// Writes the row: an edit keeps the loaded row's id, status and last error; a
// new mount that matches a saved one (same connection, remote, path and point)
// updates that row's options instead of adding a second. False after telling
// the user why.
bool saveMountConfig(MountDialog* dialog, Mount row) {
    const AppLocalizations& t = AppLocalizations::current();
    const bool edit = dialog->isEditMode();
    const QString failure = edit ? t.failedToUpdateMountConfig() : t.failedToSaveMountConfig();
    // Returns false so that each error path can alert and leave in one statement; the detail
    // follows a colon only when there is one.
    auto fail = [&](const QString& error) {
        alertMountFailure(t.error(), error.isEmpty() ? failure : failure + QStringLiteral(": ") + error);
        return false;
    };
    // mountConfigFromForm gives a row no id, the status configured and an empty error. Without
    // this step, storing an edit would replace the status and last error of the saved row with
    // those defaults.
    const auto keepIdentity = [&row](const Mount& stored) {
        row.setId(stored.id());
        row.setStatus(stored.status().value_or(Mount::kConfigured));
        row.setLastError(stored.lastError().value_or(QString()));
    };
    if (edit) {
        const std::optional<Mount>& existing = dialog->existingMount();
        if (!existing || !existing->id())
            return fail(QStringLiteral("Cannot update mount with null ID."));
        keepIdentity(*existing);
        UsageDataCollector::instance().logEvent(QStringLiteral("click_update_mount_config"));
        if (const DbStatus stored = Mount::storeRow(row); !stored)
            return fail(stored.error());
        return true;
    }
    // Whether the same mount is saved already: when that cannot be read, no
    // second row is added on the guess that it is not.
    const DbResult<std::optional<Mount>> found =
        Mount::findByMountConfig(row.rcloneInfo(), row.remoteName(), row.remotePath(), row.mountPoint());
    if (!found)
        return fail(found.error());
    if (const std::optional<Mount>& same = found.value()) {
        keepIdentity(*same);
        UsageDataCollector::instance().logEvent(QStringLiteral("click_update_mount_config"));
        if (const DbStatus stored = Mount::storeRow(row); !stored)
            return fail(stored.error());
        return true;
    }
    UsageDataCollector::instance().logEvent(QStringLiteral("click_save_mount_config"));
    if (const DbResult<qint64> inserted = Mount::insertRow(row); !inserted) {
        appLogError(QStringLiteral("Mount.insert - Error: ") + inserted.error());
        return fail(inserted.error());
    }
    return true;
}

void handleSuccessfulMount(const QString& point) {
    const AppLocalizations& t = AppLocalizations::current();
    alertMountFailure(t.mount() + QStringLiteral(" (") + point + u')', t.mountSuccess());
    // The mounted drive or folder becomes a local disk of the explorer.
    TabConfig::instance().addLocalDisk(point + u'/');
}

} // namespace

QString windowsMountPoint(const QString& selectedTarget, bool mountToLocalPath, const QString& folderPath,
                          const QString& folderName, const QStringList& driveLetters) {
    // The letter is the first character, so "D:" and "D:/" both give "D". A folder path of "/"
    // strips to nothing, and with the name Cloud the result is "D:/Cloud", without a doubled
    // slash.
    if (mountToLocalPath) {
        if (selectedTarget.isEmpty())
            return {};
        const QString letter = selectedTarget.left(1);
        QString path = folderPath;
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        while (path.endsWith(u'/'))
            path.chop(1);
        return path.isEmpty() ? letter + QStringLiteral(":/") + folderName
                              : letter + QStringLiteral(":/") + path + u'/' + folderName;
    }
    // The list holds the "Auto:" entry as well, hence the test for more than one: "Auto:", "X:",
    // "Z:" gives "Z:", while "Auto:" alone is returned unchanged. The last letter is the highest
    // only while the list is in ascending order.
    if (selectedTarget == kAutoTarget && driveLetters.size() > 1)
        return driveLetters.last();
    return selectedTarget;
}

QString joinMountFolder(const QString& parent, const QString& name) {
    if (name.isEmpty())
        return parent;
    // Both "/mnt" and "/mnt/" with "cloud" give "/mnt/cloud". An empty parent gives just "cloud",
    // to which unixMountPoint adds the leading slash.
    if (parent.isEmpty() || parent.endsWith(u'/'))
        return parent + name;
    return parent + u'/' + name;
}

// The name is appended to the chosen parent path, so a separator or ".." in it would put the mount
// somewhere else. "..cloud" passes, "a/b" does not.
bool isSingleFolderName(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The length test leaves out roots and folders: "Z:/" has three characters and gives false.
bool isDriveLetterPoint(const QString& point) {
    return point.size() == 2 && point.at(0).isLetter() && point.at(1) == u':';
}

// Switches are stored as 1 or 0. A remote that is not selected would become an empty name, so
// handleMountDialogSave tests the selection before it gets here.
Mount mountConfigFromForm(const MountDialog& d, const QString& point) {
    const bool windows = ConnectionController::instance().isWindows();
    const MountOptions& o = d.options();
    Mount m;
    m.setRcloneInfo(ConnectionController::instance().selectedConnectionInfo());
    m.setRemoteName(d.selectedRemote().value_or(QString()));
    m.setRemotePath(d.remotePath());
    m.setMountPoint(point);
    m.setMountCmdType(o.selectedMountType);
    m.setVolumeName(o.mount.volumeNameText);
    m.setNetworkMode(o.mount.networkMode ? 1 : 0);
    m.setAllowOther(o.mount.allowOther ? 1 : 0);
    // Not taken from the form: 0 for Windows, 1 elsewhere.
    m.setAllowNonEmpty(windows ? 0 : 1);
    m.setVfsCacheMode(o.selectedCacheMode);
    m.setVfsCacheMaxSize(o.vfs.cacheMaxSizeText);
    m.setVfsCacheMaxAge(o.vfs.cacheMaxAgeText);
    m.setVfsDirCacheTime(o.vfs.dirCacheTimeText);
    m.setReadOnly(o.vfs.readOnly ? 1 : 0);
    // The permission texts are dropped for Windows even when the form holds some.
    m.setVfsFilePerms(windows ? QString() : o.vfs.filePermsText);
    m.setVfsDirPerms(windows ? QString() : o.vfs.dirPermsText);
    m.setStatus(Mount::kConfigured);
    m.setLastError(QString());
    m.setAutoMount(d.autoMountEnabled() ? 1 : 0);
    return m;
}

// A failed mount returns false after the row has been stored. Saving a new mount again with the
// same fields then finds that row through findByMountConfig and updates it instead of adding
// another.
QCoro::Task<bool> handleMountDialogSave(MountDialog* dialog, bool andMount) {
    const AppLocalizations& t = AppLocalizations::current();
    QPointer<MountDialog> self(dialog);
    if (!dialog->selectedRemote()) {
        alertMountFailure(t.remoteSelRequired(), t.remoteSelRequiredDescription());
        co_return false;
    }
    MountPointResult where = co_await determineMountPoint(self);
    // The dialog can be closed during the folder check, and the next steps read its fields through
    // the raw pointer.
    if (!self)
        co_return false;
    if (!where.point) {
        appLogError(QStringLiteral("Mount point is null or empty."));
        co_return false;
    }
    const Mount row = mountConfigFromForm(*dialog, *where.point);
    if (!saveMountConfig(dialog, row))
        co_return false;
    if (!andMount) {
        // Started but not awaited: the save does not wait for the tray menu.
        [[maybe_unused]] auto rebuild = Tray::instance().setTrayContextMenu();
        co_return true;
    }
    if (!self)
        co_return false;
    // The dialog is the parent of the progress window and is not touched after this await; the
    // rest needs only the point.
    const bool mounted = co_await mountRemoteShowingProgress(dialog, row, &JobStateLogNotifier::instance());
    if (!mounted) {
        alertMountFailure(t.mount(), t.failedMount());
        co_return false;
    }
    handleSuccessfulMount(*where.point);
    co_return true;
}

void showDriverNotInstalledDialog(bool windowsServer) {
    const AppLocalizations& t = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("show_mount_driver_not_installed"));
    QList<AlertButton> buttons;
    // The page opens on this computer, so the button is offered only when the driver is needed
    // here.
    if (embeddedConnection()) {
        const QString page = windowsServer ? QStringLiteral(NUVORA_WINFSP_DOWNLOAD_URL)
                                           : QStringLiteral(NUVORA_FUSE_T_HOME_URL);
        // The page is captured by value, because the press can come after this function has
        // returned.
        buttons << AlertButton{t.goToDownloadPage(), QStringLiteral("downloadDriverButton"), false, [page] {
                                   UsageDataCollector::instance().logEvent(QStringLiteral("click_download_mount_driver"));
                                   launchURL(page); // logs "Could not launch <page>" when it cannot
                               }};
    }
    buttons << AlertButton{t.ok(), QStringLiteral("alertButton"), true, {}};
    showAlertDialogWithButtons(t.error(), windowsServer ? t.winFSPNotInstalled() : t.macFUSENotInstalled(), buttons);
}

// The drive search can outlast the dialog, so self is tested before the first call on it. For
// other servers the search is skipped and the work starts with the driver check.
QCoro::Task<void> mountDialogAfterFirstFrame(MountDialog* dialog) {
    QPointer<MountDialog> self(dialog);
    ConnectionController& connections = ConnectionController::instance();
    const bool windows = connections.isWindows();
    if (windows) {
        const QList<WindowsDrive> drives = co_await fetchWindowsDrives(embeddedConnection());
        if (!self)
            co_return;
        QStringList found;
        for (const WindowsDrive& d : drives)
            found << d.driveLetter;
        // Offered (and browsed) as roots, "C:/".
        self->setLocalDrives(found);
        // An edit keeps its letters unfiltered: the letter of the mount being edited may itself be
        // in use.
        if (!self->isEditMode()) {
            // A drive in use is no letter to mount on.
            QStringList letters = self->driveLetters();
            // "Auto:" stays, since it names no drive. With drive D in use, "Auto:", "D:", "Z:"
            // becomes "Auto:", "Z:", and windowsMountPoint later resolves "Auto:" to "Z:".
            letters.removeIf([&found](const QString& letter) {
                return letter != QLatin1String("Auto:") &&
                       std::any_of(found.begin(), found.end(),
                                   [&letter](const QString& drive) { return MountDialog::sameDrive(letter, drive); });
            });
            self->setDriveLetters(letters);
        }
    }
    // Only the drivers of this computer can be looked at.
    const ConnectionInfoPtr selected = connections.selectedConnection();
    if (!selected || !selected->isInternal)
        co_return;
    // The alert only informs: nothing here closes the dialog or stops a save.
    if (!platform::isMountDriverInstalled(selected->os()) && self)
        showDriverNotInstalledDialog(windows);
}

// The save task goes back to the dialog for its result, while the step after the first frame is
// started and its task dropped, so nothing waits for it.
MountDialogActions mountDialogActions() {
    return {.save = [](MountDialog* dialog, bool andMount) { return handleMountDialogSave(dialog, andMount); },
            .afterFirstFrame =
                [](MountDialog* dialog) { [[maybe_unused]] auto step = mountDialogAfterFirstFrame(dialog); }};
}
