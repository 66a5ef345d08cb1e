#pragma once
// rclone's mount defaults of the selected server ("options/get" blocks "mount"
// and "vfs", plus "mount/types"), with editable texts for the mount dialog.
// Durations are nanoseconds and sizes bytes, as rclone keeps them.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

struct MountOption {
    bool allowOther = false;
    QString volumeName;
    bool networkMode = false;
    QString volumeNameText;  // the dialog's field, starts as volumeName

    static std::optional<MountOption> fromJson(const QJsonObject& json, QString* error = nullptr);
    static MountOption copy(const MountOption& source);
};

struct VFSOption {
    bool readOnly = false;
    qint64 dirCacheTime = 0;   // ns
    QString cacheMode;
    qint64 cacheMaxAge = 0;    // ns
    qint64 cacheMaxSize = 0;   // bytes
    int dirPerms = 0;
    int filePerms = 0;
    QString cacheMaxAgeText, cacheMaxSizeText, dirCacheTimeText, dirPermsText, filePermsText;

    static std::optional<VFSOption> fromJson(const QJsonObject& json, QString* error = nullptr);
    static VFSOption copy(const VFSOption& source);
    // rclone's cache mode as a name: 0..3 -> off/minimal/writes/full, any other
    // number or type -> "writes", a text unchanged.
    static QString cacheModeName(const QJsonValue& value);
};

struct MountOptions {
    MountOption mount;
    VFSOption vfs;
    QStringList mountTypes;
    QString selectedMountType;
    QStringList cacheModes = defaultCacheModes();
    QString selectedCacheMode;

    static QStringList defaultCacheModes();
    // Needs "mount" and "vfs" objects and a "mountTypes" list of texts.
    static std::optional<MountOptions> fromJson(const QJsonObject& json, QString* error = nullptr);
    // An independent copy: new texts made from the values, selections empty.
    static MountOptions copy(const MountOptions& source);
};
