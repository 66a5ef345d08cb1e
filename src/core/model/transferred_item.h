#pragma once
// One file that an rclone job group transferred (or failed to transfer), as an
// entry of a "core/transferred" answer. Every field may be absent.
// Immutable, compared by value.

#include <QJsonObject>
#include <QString>
#include <nlohmann/json_fwd.hpp> // the whole library where a record is turned into JSON
#include <optional>

class TransferredItem {
public:
    TransferredItem() = default;
    TransferredItem(std::optional<QString> error, std::optional<QString> name, std::optional<qint64> size,
                    std::optional<qint64> bytes, std::optional<bool> checked, std::optional<QString> startedAt,
                    std::optional<QString> completedAt, std::optional<QString> group);

    // "size" and "bytes" accept any number (integer part kept), "checked" must be
    // a bool and the other five texts; another type throws JsonFieldError.
    static TransferredItem fromJson(const QJsonObject& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<qint64>& size() const { return m_size; }
    const std::optional<qint64>& bytes() const { return m_bytes; }
    const std::optional<bool>& checked() const { return m_checked; }
    const std::optional<QString>& startedAt() const { return m_startedAt; }
    const std::optional<QString>& completedAt() const { return m_completedAt; }
    const std::optional<QString>& group() const { return m_group; }

    bool operator==(const TransferredItem& other) const = default;

private:
    std::optional<QString> m_error;
    std::optional<QString> m_name;
    std::optional<qint64> m_size;
    std::optional<qint64> m_bytes;
    std::optional<bool> m_checked;
    std::optional<QString> m_startedAt;
    std::optional<QString> m_completedAt;
    std::optional<QString> m_group;
};

size_t qHash(const TransferredItem& item, size_t seed = 0);
