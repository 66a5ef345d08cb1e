/*
 * Reads a remote's storage quota from JSON. The helper gives one byte count per key or throws, and
 * fromJson turns that throw into an empty result with a message.
 */
#include "model/remote_about.h"

#include "model/json_field.h"

namespace {
qint64 quota(const QJsonObject& json, const QString& key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined() || v.isNull())
        return -1;
    return JsonField::toWholeInt(v, key);
}
} // namespace

std::optional<RemoteAbout> RemoteAbout::fromJson(const QJsonObject& json, QString* error) {
    try {
        RemoteAbout a;
        a.free = quota(json, QStringLiteral("free"));
        a.other = quota(json, QStringLiteral("other"));
        a.used = quota(json, QStringLiteral("used"));
        // Keep this call although its result is dropped: it rejects a bad "total".
        quota(json, QStringLiteral("total"));
        return a;
    } catch (const JsonFieldError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}
