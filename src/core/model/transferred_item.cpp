/*
 * Reads a finished transfer from rclone's JSON and writes it as JSON, as a line of text or as a
 * hash. The constructor, both writers and the hash each list the eight fields by hand, so a new
 * field has to be added to every one of them.
 */
#include "model/transferred_item.h"

#include "model/json_field.h"
#include "model/record_hash.h"

TransferredItem::TransferredItem(std::optional<QString> error, std::optional<QString> name,
                                 std::optional<qint64> size, std::optional<qint64> bytes,
                                 std::optional<bool> checked, std::optional<QString> startedAt,
                                 std::optional<QString> completedAt, std::optional<QString> group)
    : m_error(std::move(error)), m_name(std::move(name)), m_size(size), m_bytes(bytes), m_checked(checked),
      m_startedAt(std::move(startedAt)), m_completedAt(std::move(completedAt)), m_group(std::move(group)) {}

TransferredItem TransferredItem::fromJson(const QJsonObject& json) {
    using F = JsonField;
    // C++ does not fix the order in which these arguments are evaluated, so with several bad
    // fields it is open which one the exception reports.
    return TransferredItem(F::optText(json, QLatin1String("error")), F::optText(json, QLatin1String("name")),
                           F::optInt(json, QLatin1String("size")), F::optInt(json, QLatin1String("bytes")),
                           F::optBool(json, QLatin1String("checked")),
                           F::optText(json, QLatin1String("started_at")),
                           F::optText(json, QLatin1String("completed_at")),
                           F::optText(json, QLatin1String("group")));
}

nlohmann::ordered_json TransferredItem::toJson() const {
    using R = RecordText;
    // An ordered object keeps its keys as inserted, so the order of these assignments is the order
    // of the output.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["error"] = R::json(m_error);
    j["name"] = R::json(m_name);
    j["size"] = R::json(m_size);
    j["bytes"] = R::json(m_bytes);
    j["checked"] = R::json(m_checked);
    j["started_at"] = R::json(m_startedAt);
    j["completed_at"] = R::json(m_completedAt);
    j["group"] = R::json(m_group);
    return j;
}

QString TransferredItem::toString() const {
    using R = RecordText;
    // One arg call with all values replaces the markers in a single pass, so a "%2" inside an
    // error text is not filled in again.
    return QStringLiteral("TransferredItem(error: %1, name: %2, size: %3, bytes: %4, checked: %5, started_at: %6, "
                          "completed_at: %7, group: %8)")
        .arg(R::of(m_error), R::of(m_name), R::of(m_size), R::of(m_bytes), R::of(m_checked), R::of(m_startedAt),
             R::of(m_completedAt), R::of(m_group));
}

size_t qHash(const TransferredItem& i, size_t seed) {
    // Covers the same fields as the defaulted equality, which equal items need to hash alike.
    return RecordHash::combine(seed, i.error(), i.name(), i.size(), i.bytes(), i.checked(), i.startedAt(),
                               i.completedAt(), i.group());
}
