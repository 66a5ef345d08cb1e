/*
 * Reads a running transfer from rclone's JSON and writes it as JSON, as a line of text or as a
 * hash. Name, size and the waiting flag are plain values; the other six fields are optional and
 * stay absent when rclone leaves them out.
 */
#include "model/transferring_item.h"

#include "model/json_field.h"
#include "model/record_hash.h"

TransferringItem::TransferringItem(std::optional<qint64> bytes, std::optional<qint64> eta,
                                   std::optional<QString> group, QString name,
                                   std::optional<qint64> percentage, qint64 size, std::optional<double> speed,
                                   std::optional<double> speedAvg, bool isWaiting)
    : m_bytes(bytes), m_eta(eta), m_group(std::move(group)), m_name(std::move(name)),
      m_percentage(percentage), m_size(size), m_speed(speed), m_speedAvg(speedAvg), m_isWaiting(isWaiting) {}

TransferringItem TransferringItem::fromJson(const QJsonObject& json) {
    using F = JsonField;
    // The arguments follow the constructor's order, where neighbours of the same type, such as
    // bytes and eta, could be swapped without a compile error. A missing "isWaiting" becomes
    // false, so it can no longer be told from a false that was sent.
    return TransferringItem(F::optInt(json, QLatin1String("bytes")), F::optInt(json, QLatin1String("eta")),
                            F::optText(json, QLatin1String("group")), F::reqText(json, QLatin1String("name")),
                            F::optInt(json, QLatin1String("percentage")), F::reqInt(json, QLatin1String("size")),
                            F::optReal(json, QLatin1String("speed")), F::optReal(json, QLatin1String("speedAvg")),
                            F::optBool(json, QLatin1String("isWaiting")).value_or(false));
}

nlohmann::ordered_json TransferringItem::toJson() const {
    using R = RecordText;
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["bytes"] = R::json(m_bytes);
    j["eta"] = R::json(m_eta);
    j["group"] = R::json(m_group);
    j["name"] = R::json(m_name);
    j["percentage"] = R::json(m_percentage);
    j["size"] = R::json(m_size);
    j["speed"] = R::json(m_speed);
    j["speedAvg"] = R::json(m_speedAvg);
    // Written as true or false even if the input lacked the key.
    j["isWaiting"] = m_isWaiting;
    return j;
}

QString TransferringItem::toString() const {
    using R = RecordText;
    // All nine values go into one arg call, so a file name containing "%5" is printed unchanged.
    return QStringLiteral("TransferringItem(bytes: %1, eta: %2, group: %3, name: %4, percentage: %5, size: %6, "
                          "speed: %7, speedAvg: %8, isWaiting: %9)")
        .arg(R::of(m_bytes), R::of(m_eta), R::of(m_group), m_name, R::of(m_percentage), QString::number(m_size),
             R::of(m_speed), R::of(m_speedAvg), R::of(m_isWaiting));
}

size_t qHash(const TransferringItem& i, size_t seed) {
    // Must use no field that equality ignores, or equal items could hash differently.
    return RecordHash::combine(seed, i.bytes(), i.eta(), i.group(), i.name(), i.percentage(), i.size(), i.speed(),
                               i.speedAvg(), i.isWaiting());
}
