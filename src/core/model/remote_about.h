#pragma once
// The storage quota of a remote, in bytes; -1 where the server did not report it.

#include <QJsonObject>
#include <optional>

struct RemoteAbout {
    qint64 free = -1;
    qint64 other = -1;
    qint64 used = -1;

    // Each field from its key ("free", "other", "used"), -1 when absent or null.
    // "total" must be an integer when present and is not kept. A value that is
    // not an integer makes the reading fail (nothing is returned).
    static std::optional<RemoteAbout> fromJson(const QJsonObject& json, QString* error = nullptr);
};
