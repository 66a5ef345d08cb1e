#pragma once
// What the mount dialog's buttons do: the mount point worked out from the
// target fields, the row built from the form and saved, and, for Save and
// mount, the mount itself; and the work after the dialog's first frame (the
// drives in use on a Windows server, the mount driver check on this computer).

#include "db/mount.h"
#include "view/mount_and_sync/mount_dlg.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// Both, as the dialog takes them (the composition root hands them to whoever
// opens a mount dialog).
MountDialogActions mountDialogActions();

// Save (andMount false) or Save and mount; true when the dialog may close.
QCoro::Task<bool> handleMountDialogSave(MountDialog* dialog, bool andMount);
// The drive search of a Windows server, then the mount driver check.
QCoro::Task<void> mountDialogAfterFirstFrame(MountDialog* dialog);

// A Windows server's point: with a folder target the drive's letter, ":/",
// the folder path without its outer "/", "/" and the name (D:/Media/Cloud);
// with a drive-letter target that letter, "Auto:" taking the highest free
// letter (the last of `driveLetters`) while there is one.
QString windowsMountPoint(const QString& selectedTarget, bool mountToLocalPath, const QString& folderPath,
                          const QString& folderName, const QStringList& driveLetters);
// Parent and name joined with one "/" (an empty name leaves the parent).
QString joinMountFolder(const QString& parent, const QString& name);
// Whether a mount folder name names one folder: not "." or "..", without "/",
// "\" or control characters (an empty name is left to the callers).
bool isSingleFolderName(const QString& name);
// Whether a point is a bare drive letter such as "Z:".
bool isDriveLetterPoint(const QString& point);

// The row the form describes (no id, status "configured"); writes nothing.
Mount mountConfigFromForm(const MountDialog& dialog, const QString& point);

// The mount driver alert (with its download button while on the embedded rclone).
void showDriverNotInstalledDialog(bool windowsServer);
