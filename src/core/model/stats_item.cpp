/*
 * Converts rclone's transfer statistics from JSON into an immutable-style record and back out as
 * JSON, readable text or a hash. fromJson gathers the values in a Fields struct and hands it to
 * the constructor; the output functions then read the members. Absent values stay absent all the
 * way through. A new field has to be added to the constructor, fromJson, toJson, toString and
 * qHash alike, or it is silently lost in one of them.
 */
#include "model/stats_item.h"

#include "model/json_field.h"
#include "model/record_hash.h"

#include <QJsonArray>
#include <QStringList>

StatsItem::StatsItem(const Fields& f)
    : m_bytes(f.bytes), m_checks(f.checks), m_deletedDirs(f.deletedDirs), m_deletes(f.deletes),
      m_elapsedTime(f.elapsedTime), m_errors(f.errors), m_eta(f.eta), m_fatalError(f.fatalError),
      m_renames(f.renames), m_retryError(f.retryError), m_serverSideCopies(f.serverSideCopies),
      m_serverSideCopyBytes(f.serverSideCopyBytes), m_serverSideMoveBytes(f.serverSideMoveBytes),
      m_serverSideMoves(f.serverSideMoves), m_speed(f.speed), m_totalBytes(f.totalBytes),
      m_totalChecks(f.totalChecks), m_totalTransfers(f.totalTransfers), m_transferTime(f.transferTime),
      m_transferring(f.transferring), m_transfers(f.transfers) {}

// Reports a malformed "transferring" by throwing JsonFieldError rather than through an empty
// result, so callers must be ready to catch it.
StatsItem StatsItem::fromJson(const QJsonObject& json) {
    using F = JsonField;
    auto key = [](const char* k) { return QLatin1String(k); };
    Fields f;
    f.bytes = F::optInt(json, key("bytes"));
    f.checks = F::optInt(json, key("checks"));
    f.deletedDirs = F::optInt(json, key("deletedDirs"));
    f.deletes = F::optInt(json, key("deletes"));
    f.elapsedTime = F::optReal(json, key("elapsedTime"));
    f.errors = F::optInt(json, key("errors"));
    f.eta = F::optInt(json, key("eta"));
    f.fatalError = F::optBool(json, key("fatalError"));
    f.renames = F::optInt(json, key("renames"));
    f.retryError = F::optBool(json, key("retryError"));
    f.serverSideCopies = F::optInt(json, key("serverSideCopies"));
    f.serverSideCopyBytes = F::optInt(json, key("serverSideCopyBytes"));
    f.serverSideMoveBytes = F::optInt(json, key("serverSideMoveBytes"));
    f.serverSideMoves = F::optInt(json, key("serverSideMoves"));
    f.speed = F::optReal(json, key("speed"));
    f.totalBytes = F::optInt(json, key("totalBytes"));
    f.totalChecks = F::optInt(json, key("totalChecks"));
    f.totalTransfers = F::optInt(json, key("totalTransfers"));
    f.transferTime = F::optReal(json, key("transferTime"));
    const QJsonValue t = json.value(key("transferring"));
    // Absent or null leaves the list unset, while [] gives a list that is set but empty. toJson,
    // toString and qHash keep the two cases apart.
    if (!t.isUndefined() && !t.isNull()) {
        if (!t.isArray())
            throw JsonFieldError("type is not a subtype of type 'List' of 'transferring'");
        QList<TransferringItem> items;
        const QJsonArray arr = t.toArray();
        items.reserve(arr.size());
        for (const QJsonValue& e : arr) {
            // One bad entry rejects the whole record; entries are not skipped.
            if (!e.isObject())
                throw JsonFieldError("a 'transferring' entry is not an object");
            items.append(TransferringItem::fromJson(e.toObject()));
        }
        // Stored only after every entry has been read.
        f.transferring = std::move(items);
    }
    f.transfers = F::optInt(json, key("transfers"));
    return StatsItem(f);
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output.
nlohmann::ordered_json StatsItem::toJson() const {
    using R = RecordText;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["bytes"] = R::json(m_bytes);
    j["checks"] = R::json(m_checks);
    j["deletedDirs"] = R::json(m_deletedDirs);
    j["deletes"] = R::json(m_deletes);
    j["elapsedTime"] = R::json(m_elapsedTime);
    j["errors"] = R::json(m_errors);
    j["eta"] = R::json(m_eta);
    j["fatalError"] = R::json(m_fatalError);
    j["renames"] = R::json(m_renames);
    j["retryError"] = R::json(m_retryError);
    j["serverSideCopies"] = R::json(m_serverSideCopies);
    j["serverSideCopyBytes"] = R::json(m_serverSideCopyBytes);
    j["serverSideMoveBytes"] = R::json(m_serverSideMoveBytes);
    j["serverSideMoves"] = R::json(m_serverSideMoves);
    j["speed"] = R::json(m_speed);
    j["totalBytes"] = R::json(m_totalBytes);
    j["totalChecks"] = R::json(m_totalChecks);
    j["totalTransfers"] = R::json(m_totalTransfers);
    j["transferTime"] = R::json(m_transferTime);
    if (m_transferring) {
        // Created explicitly as an array because a default-made value is null: an empty list must
        // come out as [], not as null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const TransferringItem& t : *m_transferring)
            list.push_back(t.toJson());
        j["transferring"] = std::move(list);
    } else {
        // The key is written even without a list, so the output has the same keys for every
        // record.
        j["transferring"] = nullptr;
    }
    j["transfers"] = R::json(m_transfers);
    return j;
}

QString StatsItem::toString() const {
    using R = RecordText;
    // Starts as the text for an absent value and is replaced only when a list is set; an empty
    // list gives "[]".
    QString transferring = R::null();
    if (m_transferring) {
        QStringList parts;
        for (const TransferringItem& t : *m_transferring)
            parts << t.toString();
        transferring = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // The pairs follow the key order of toJson. The list text is built beforehand because it is
    // joined from the text of each item.
    const QList<QPair<const char*, QString>> fields{
        {"bytes", R::of(m_bytes)},
        {"checks", R::of(m_checks)},
        {"deletedDirs", R::of(m_deletedDirs)},
        {"deletes", R::of(m_deletes)},
        {"elapsedTime", R::of(m_elapsedTime)},
        {"errors", R::of(m_errors)},
        {"eta", R::of(m_eta)},
        {"fatalError", R::of(m_fatalError)},
        {"renames", R::of(m_renames)},
        {"retryError", R::of(m_retryError)},
        {"serverSideCopies", R::of(m_serverSideCopies)},
        {"serverSideCopyBytes", R::of(m_serverSideCopyBytes)},
        {"serverSideMoveBytes", R::of(m_serverSideMoveBytes)},
        {"serverSideMoves", R::of(m_serverSideMoves)},
        {"speed", R::of(m_speed)},
        {"totalBytes", R::of(m_totalBytes)},
        {"totalChecks", R::of(m_totalChecks)},
        {"totalTransfers", R::of(m_totalTransfers)},
        {"transferTime", R::of(m_transferTime)},
        {"transferring", transferring},
        {"transfers", R::of(m_transfers)},
    };
    QStringList parts;
    // Gives "name: value" parts, which end up as "StatsItem(bytes: ..., checks: ..., ...)".
    for (const auto& [name, value] : fields)
        parts << QLatin1String(name) + QStringLiteral(": ") + value;
    return QStringLiteral("StatsItem(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Equal records must give equal hashes, so use only values here that equality also compares.
size_t qHash(const StatsItem& s, size_t seed) {
    // The list is hashed by hand because RecordHash has no overload for lists. Absent gives 0 and
    // empty gives 1. Items with hashes a and b give (31 + a) * 31 + b, so their order counts.
    size_t transferring = 0;
    if (s.transferring()) {
        transferring = 1;
        for (const TransferringItem& t : *s.transferring())
            transferring = transferring * 31u + qHash(t);
    }
    // Each step mixes the seed left by the one before, so reordering the arguments changes the
    // result.
    seed = RecordHash::combine(seed, s.bytes(), s.checks(), s.deletedDirs(), s.deletes(), s.elapsedTime(),
                               s.errors(), s.eta(), s.fatalError(), s.renames(), s.retryError(),
                               s.serverSideCopies(), s.serverSideCopyBytes(), s.serverSideMoveBytes(),
                               s.serverSideMoves(), s.speed(), s.totalBytes(), s.totalChecks(),
                               s.totalTransfers(), s.transferTime(), s.transfers());
    // Mixes in the list hash with the same formula as RecordHash::combine, as the last step.
    return seed ^ (transferring + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}
