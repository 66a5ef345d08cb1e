#pragma once
// rclone's transfer statistics of one job group, as "core/stats" answers them.
// Every field is optional; the empty StatsItem has all of them absent.
// Immutable, compared by value (the transferring entries in order).

#include "model/transferring_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp> // the whole library where a record is turned into JSON
#include <optional>

class StatsItem {
public:
    StatsItem() = default;

    // Fields absent or null stay absent; a field of the wrong type, or a
    // "transferring" entry without "name" or "size", throws JsonFieldError.
    static StatsItem fromJson(const QJsonObject& json);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    const std::optional<qint64>& bytes() const { return m_bytes; }
    const std::optional<qint64>& checks() const { return m_checks; }
    const std::optional<qint64>& deletedDirs() const { return m_deletedDirs; }
    const std::optional<qint64>& deletes() const { return m_deletes; }
    const std::optional<double>& elapsedTime() const { return m_elapsedTime; }
    const std::optional<qint64>& errors() const { return m_errors; }
    const std::optional<qint64>& eta() const { return m_eta; }
    const std::optional<bool>& fatalError() const { return m_fatalError; }
    const std::optional<qint64>& renames() const { return m_renames; }
    const std::optional<bool>& retryError() const { return m_retryError; }
    const std::optional<qint64>& serverSideCopies() const { return m_serverSideCopies; }
    const std::optional<qint64>& serverSideCopyBytes() const { return m_serverSideCopyBytes; }
    const std::optional<qint64>& serverSideMoveBytes() const { return m_serverSideMoveBytes; }
    const std::optional<qint64>& serverSideMoves() const { return m_serverSideMoves; }
    const std::optional<double>& speed() const { return m_speed; }
    const std::optional<qint64>& totalBytes() const { return m_totalBytes; }
    const std::optional<qint64>& totalChecks() const { return m_totalChecks; }
    const std::optional<qint64>& totalTransfers() const { return m_totalTransfers; }
    const std::optional<double>& transferTime() const { return m_transferTime; }
    const std::optional<QList<TransferringItem>>& transferring() const { return m_transferring; }
    const std::optional<qint64>& transfers() const { return m_transfers; }

    bool isEmpty() const { return *this == StatsItem(); }
    bool operator==(const StatsItem& other) const = default;

    // Builder for tests and for records made by the program itself.
    struct Fields;
    explicit StatsItem(const Fields& f);

private:
    std::optional<qint64> m_bytes;
    std::optional<qint64> m_checks;
    std::optional<qint64> m_deletedDirs;
    std::optional<qint64> m_deletes;
    std::optional<double> m_elapsedTime;
    std::optional<qint64> m_errors;
    std::optional<qint64> m_eta;
    std::optional<bool> m_fatalError;
    std::optional<qint64> m_renames;
    std::optional<bool> m_retryError;
    std::optional<qint64> m_serverSideCopies;
    std::optional<qint64> m_serverSideCopyBytes;
    std::optional<qint64> m_serverSideMoveBytes;
    std::optional<qint64> m_serverSideMoves;
    std::optional<double> m_speed;
    std::optional<qint64> m_totalBytes;
    std::optional<qint64> m_totalChecks;
    std::optional<qint64> m_totalTransfers;
    std::optional<double> m_transferTime;
    std::optional<QList<TransferringItem>> m_transferring;
    std::optional<qint64> m_transfers;
};

struct StatsItem::Fields {
    std::optional<qint64> bytes, checks, deletedDirs, deletes;
    std::optional<double> elapsedTime;
    std::optional<qint64> errors, eta;
    std::optional<bool> fatalError;
    std::optional<qint64> renames;
    std::optional<bool> retryError;
    std::optional<qint64> serverSideCopies, serverSideCopyBytes, serverSideMoveBytes, serverSideMoves;
    std::optional<double> speed;
    std::optional<qint64> totalBytes, totalChecks, totalTransfers;
    std::optional<double> transferTime;
    std::optional<QList<TransferringItem>> transferring;
    std::optional<qint64> transfers;
};

size_t qHash(const StatsItem& item, size_t seed = 0);
