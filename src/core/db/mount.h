#pragma once
// A saved mount definition: one row of the table `mounts`. Reads never fail
// loudly (an empty list or nothing); writes tell the caller whether they
// happened and log a failure.

#include "db/db_record.h"
#include "db/db_result.h"

#include <optional>
#include <QList>

class Mount : public DbRecord {
public:
    enum Column {
        Id,
        RcloneInfo,
        RemoteName,
        RemotePath,
        MountPoint,
        MountCmdType,
        VolumeName,
        NetworkMode,
        AllowOther,
        AllowNonEmpty,
        VfsCacheMode,
        VfsCacheMaxSize,
        VfsCacheMaxAge,
        VfsDirCacheTime,
        ReadOnly,
        VfsFilePerms,
        VfsDirPerms,
        Status,
        LastError,
        AutoMount
    };
    static inline const QString kTable = QStringLiteral("mounts");
    static inline const QString kConfigured = QStringLiteral("configured");
    static inline const QString kMounted = QStringLiteral("mounted");
    static inline const QString kUnmounted = QStringLiteral("unmounted");
    static inline const QString kError = QStringLiteral("error");

    // Every field unset except `status`, which is "configured".
    Mount();

    NUVORA_DB_INT(id, setId, Id)
    NUVORA_DB_TEXT(rcloneInfo, setRcloneInfo, RcloneInfo)
    NUVORA_DB_TEXT(remoteName, setRemoteName, RemoteName)
    NUVORA_DB_TEXT(remotePath, setRemotePath, RemotePath)
    NUVORA_DB_TEXT(mountPoint, setMountPoint, MountPoint)
    NUVORA_DB_TEXT(mountCmdType, setMountCmdType, MountCmdType)
    NUVORA_DB_TEXT(volumeName, setVolumeName, VolumeName)
    NUVORA_DB_INT(networkMode, setNetworkMode, NetworkMode)
    NUVORA_DB_INT(allowOther, setAllowOther, AllowOther)
    NUVORA_DB_INT(allowNonEmpty, setAllowNonEmpty, AllowNonEmpty)
    NUVORA_DB_TEXT(vfsCacheMode, setVfsCacheMode, VfsCacheMode)
    NUVORA_DB_TEXT(vfsCacheMaxSize, setVfsCacheMaxSize, VfsCacheMaxSize)
    NUVORA_DB_TEXT(vfsCacheMaxAge, setVfsCacheMaxAge, VfsCacheMaxAge)
    NUVORA_DB_TEXT(vfsDirCacheTime, setVfsDirCacheTime, VfsDirCacheTime)
    NUVORA_DB_INT(readOnly, setReadOnly, ReadOnly)
    NUVORA_DB_TEXT(vfsFilePerms, setVfsFilePerms, VfsFilePerms)
    NUVORA_DB_TEXT(vfsDirPerms, setVfsDirPerms, VfsDirPerms)
    NUVORA_DB_TEXT(status, setStatus, Status)
    NUVORA_DB_TEXT(lastError, setLastError, LastError)
    NUVORA_DB_INT(autoMount, setAutoMount, AutoMount)

    // In row id order; the database's error when they cannot be read (never
    // an empty list that could be taken for "no mounts").
    static DbResult<QList<Mount>> getAll();
    // Nothing when there is no such row; the error when it cannot be read.
    static DbResult<std::optional<Mount>> getMount(qint64 id);
    // Exact match of all four values (case matters; a null never matches);
    // nothing when none matches, the error when the rows cannot be read.
    static DbResult<std::optional<Mount>> findByMountConfig(const std::optional<QString>& rcloneInfo,
                                                            const std::optional<QString>& remoteName,
                                                            const std::optional<QString>& remotePath,
                                                            const std::optional<QString>& mountPoint);
    // The new row id, or the database's error. A null status is stored as "configured".
    static DbResult<qint64> insertRow(Mount mount);
    // The new row id, or -1 on an error (logged).
    static qint64 insert(Mount mount);
    // True when the statement ran (a missing row is not a failure); false and a
    // log line when the database refused it.
    static bool update(const Mount& mount);
    // The same, with the database's error when it refused (logged too).
    static DbStatus storeRow(const Mount& mount);
    // Sets the status and, when errorDetails is given, the last error; without
    // errorDetails the last error is cleared, except for the status "error",
    // which keeps the stored one.
    static bool updateStatus(qint64 id, const QString& status,
                             const std::optional<QString>& errorDetails = std::nullopt);
    // The same, with the database's error when it refused (logged too).
    static DbStatus storeStatus(qint64 id, const QString& status,
                                const std::optional<QString>& errorDetails = std::nullopt);
    static bool remove(qint64 id);

    QString toString() const;
};
