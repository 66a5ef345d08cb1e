#pragma once
// One file that an rclone job is transferring right now, as the "transferring"
// entries of a "core/stats" answer give it. Immutable, compared by value.

#include <QJsonObject>
#include <QString>
#include <nlohmann/json_fwd.hpp> // the whole library where a record is turned into JSON
#include <optional>

class TransferringItem {
public:
    TransferringItem() = default;
    TransferringItem(std::optional<qint64> bytes, std::optional<qint64> eta, std::optional<QString> group,
                     QString name, std::optional<qint64> percentage, qint64 size, std::optional<double> speed,
                     std::optional<double> speedAvg, bool isWaiting = false);

    // "name" (text) and "size" (number) are required; a missing one or a field of
    // the wrong type throws JsonFieldError.
    static TransferringItem fromJson(const QJsonObject& json);
    // Every field under its key, in declaration order; absent fields as null.
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    const std::optional<qint64>& bytes() const { return m_bytes; }
    const std::optional<qint64>& eta() const { return m_eta; }
    const std::optional<QString>& group() const { return m_group; }
    const QString& name() const { return m_name; }
    const std::optional<qint64>& percentage() const { return m_percentage; }
    qint64 size() const { return m_size; }
    const std::optional<double>& speed() const { return m_speed; }
    const std::optional<double>& speedAvg() const { return m_speedAvg; }
    bool isWaiting() const { return m_isWaiting; }

    bool operator==(const TransferringItem& other) const = default;

private:
    std::optional<qint64> m_bytes;
    std::optional<qint64> m_eta;
    std::optional<QString> m_group;
    QString m_name;
    std::optional<qint64> m_percentage;
    qint64 m_size = 0;
    std::optional<double> m_speed;
    std::optional<double> m_speedAvg;
    bool m_isWaiting = false;
};

size_t qHash(const TransferringItem& item, size_t seed = 0);
