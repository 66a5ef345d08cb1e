/*
 * Converts disk usage figures between JSON, log text and hash, relying on QMap's sorted keys for a
 * repeatable order.
 */
#include "model/disk_usage.h"

#include "model/json_field.h"

#include <QHash>
#include <QStringList>

std::optional<DiskUsage> DiskUsage::fromJson(const QJsonObject& json, QString* error) {
    try {
        const QString dir = JsonField::reqText(json, QLatin1String("dir"));
        const QJsonObject infoJson = JsonField::reqObject(json, QLatin1String("info"));
        QMap<QString, qint64> info;
        // One value that is refused throws out of the loop and discards the whole result, so a
        // partly filled map is never returned.
        for (auto it = infoJson.begin(); it != infoJson.end(); ++it)
            info.insert(it.key(), JsonField::toWholeInt(it.value(), it.key()));
        return DiskUsage(dir, info);
    } catch (const JsonFieldError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

QJsonObject DiskUsage::toJson() const {
    QJsonObject info;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        info.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("dir"), m_dir}, {QStringLiteral("info"), info}};
}

QString DiskUsage::toString() const {
    QStringList parts;
    // Sorted iteration makes equal objects print the same text.
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        parts << it.key() + QStringLiteral(": ") + QString::number(it.value());
    return QStringLiteral("DiskUsage(dir: %1, info: {%2})").arg(m_dir, parts.join(QStringLiteral(", ")));
}

size_t qHash(const DiskUsage& u, size_t seed) {
    size_t h = qHash(u.dir(), seed);
    // Each step seeds the next, so the result depends on the order of entries; equal maps iterate
    // alike and therefore hash alike.
    for (auto it = u.info().begin(); it != u.info().end(); ++it)
        h = qHashMulti(h, it.key(), it.value());
    return h;
}
