#pragma once
// The mount service: one saved mount record turned into a "mount/mount"
// request, unmounting, and the reconciliation of the saved records' statuses
// with the server's list of active mounts.

#include "db/mount.h"
#include "model/mount_point.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class JobStateLogNotifier;

// What "mount/mount" is sent for one record.
struct MountRequest {
    QString fs;          // "<remote>:<path>" or "<remote>:"
    QString mountPoint;
    QString mountType;
    nlohmann::ordered_json mountOpt;  // VolumeName, NetworkMode, AllowOther
    nlohmann::ordered_json vfsOpt;    // CacheMode, CacheMaxSize, CacheMaxAge, DirCacheTime, ReadOnly,
                                      // DirPerms and FilePerms (when typed)
};

// VFS durations reach rclone in nanoseconds; these are the fallbacks for a
// record without a readable value (1 h and 1 min).
inline constexpr qint64 kDefaultCacheMaxAgeNs = Q_INT64_C(3600) * 1000000000;
inline constexpr qint64 kDefaultDirCacheTimeNs = Q_INT64_C(60) * 1000000000;

// Nothing when the record lacks a remote name, a mount point or a mount type.
// The fs is the remote name, ":" and the path without its leading "/", except
// for a remote of type "local" (`remoteType`), whose "/x" is the absolute
// folder /x and "x" a folder below rclone's working folder: its path goes as typed.
std::optional<MountRequest> mountRequestFor(const Mount& mount, const QString& remoteType = QString());

// Mounts the record's remote; true when rclone accepted it. No request for a
// record that mountRequestFor refuses. Schedules a tray refresh after a request.
// Why it failed goes to `failure` (when given). A mount folder the program
// made (below) is made again first when it is gone.
QCoro::Task<bool> mountRemote(Mount mount, JobStateLogNotifier* ref, QString* failure = nullptr);
// False at once for an empty mount point. Once unmounted, a mount folder the
// program made is removed (when it is empty).
QCoro::Task<bool> unmountRemote(QString mountPoint, JobStateLogNotifier* ref, QString* failure = nullptr);

// A saved mount mounted or unmounted where no dialog is open (the tray, the
// auto-mount at start), its outcome stored in its row as the mount manager
// stores it: "mounted" / "unmounted", or "error" with what failed.
struct SavedMountOutcome {
    bool done = false;    // rclone did it
    QString failure;      // why not (rclone's reason)
    bool stored = false;  // the row took its new status
    QString storeError;   // the database's reason when it did not
};
QCoro::Task<SavedMountOutcome> mountSaved(Mount mount, JobStateLogNotifier* ref);
QCoro::Task<SavedMountOutcome> unmountSaved(Mount mount, JobStateLogNotifier* ref);
// Tells the user (an alert) of a saved mount that rclone did not mount or
// unmount, with rclone's reason, and of a status its row did not take.
void tellSavedMountOutcome(const Mount& mount, bool mounting, const SavedMountOutcome& outcome);
// Every mount of the server, also those no record describes; then the empty
// mount folders the program made for the connection's mounts are removed.
QCoro::Task<bool> unmountAllRemotes(JobStateLogNotifier* ref);

// Mount folders the program makes itself: on a macOS or Linux server, a mount
// folder that did not exist when the mount was saved. Kept in the preference
// store per connection, so that such a folder exists only while its mount
// needs it: it is made before each mount and removed after each unmount. A
// folder the user had is never among them and never removed.
inline const QString kMadeMountFoldersKey = QStringLiteral("madeMountFolders");
void rememberMadeMountFolder(const QString& mountPoint);
bool isMadeMountFolder(const QString& mountPoint);

// The selected connection's saved mounts with statuses brought in line with the
// server: listed ones become "mounted", "mounted" ones that are not listed
// become "unmounted" (stored too). Records of other connections are neither
// returned nor touched, and when the server's list cannot be had no status is
// changed. The database's error when the saved mounts cannot be read. A
// status the database refuses to store is still returned as the server lists
// it; *notStored (when given) then says so, in the user's words with the
// database's reason ("" when every status was stored).
QCoro::Task<DbResult<QList<Mount>>> configuredMounts(QString* notStored = nullptr);

// --- Matching (pure) ----------------------------------------------------------

// Removes every "{...}" run (rclone's marks of connection-string options).
QString stripBraceRuns(QString fs);
// "<target>" joined with a path inside it, as rclone reports an alias mount.
QString joinFsPath(const QString& target, const QString& path);
// A comparable form: braces removed, no slash right after "remote:", no trailing slash.
QString normalizeFs(const QString& fs);

struct MountMatch {
    QString remoteName;
    QString remotePath;                  // "" counts as "/"
    QString mountPoint;
    std::optional<QString> aliasTarget;  // the alias's "remote" when the remote is an alias
};
// Whether a listed mount is this record's mount: the same mount point (case
// counts) and a file system of "<remote>:<path>" with or without the leading
// slash, or any listing of the same remote (rclone reports a local-type
// remote's path resolved), or, for an alias, its target joined with the path.
bool mountMatches(const MountMatch& record, const MountPoint& listed);
