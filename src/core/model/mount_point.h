#pragma once
// One active mount as "mount/listmounts" reports it.

#include <QJsonObject>
#include <QString>
#include <optional>

struct MountPoint {
    QString fs;          // "Fs": the remote and path as rclone reports them
    QString mountPoint;  // "MountPoint"

    // Both keys must hold text.
    static std::optional<MountPoint> fromJson(const QJsonObject& json) {
        const QJsonValue fs = json.value(QStringLiteral("Fs"));
        const QJsonValue point = json.value(QStringLiteral("MountPoint"));
        if (!fs.isString() || !point.isString())
            return std::nullopt;
        return MountPoint{fs.toString(), point.toString()};
    }
    friend bool operator==(const MountPoint&, const MountPoint&) = default;
};
