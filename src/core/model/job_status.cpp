/*
 * Turns a decoded job answer into a JobStatus and back into JSON, text or a hash. Parsing goes
 * through JsonField, whose exceptions stop at fromJson and become an error message. An absent
 * field stays an empty optional all the way through and comes out as null in both JSON and text.
 * Comparison and hashing cover the same eight fields, so a new field has to be added to both, as
 * well as to the parser and the two output forms.
 */
#include "model/job_status.h"

#include "model/json_field.h"

#include <QHash>
#include <QJsonDocument>

namespace {
QString show(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString show(const std::optional<bool>& v) {
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}
// Keys of a QJsonObject are kept sorted, so the compact text is canonical.
QByteArray canonical(const std::optional<QJsonObject>& o) {
    return o ? QJsonDocument(*o).toJson(QJsonDocument::Compact) : QByteArray("null");
}
} // namespace

JobStatus::JobStatus(qint64 id, std::optional<QString> startTime, std::optional<QString> endTime,
                     std::optional<bool> finished, std::optional<bool> success, std::optional<QString> error,
                     std::optional<QString> group, std::optional<QJsonObject> output)
    : m_id(id), m_startTime(std::move(startTime)), m_endTime(std::move(endTime)), m_finished(finished),
      m_success(success), m_error(std::move(error)), m_group(std::move(group)), m_output(std::move(output)) {}

// A missing key and an explicit null both give an empty optional, except for "id", where both are
// errors. Fields are read in the order below and the first bad one ends the parse, so *error names
// just that one. On success *error is left as it was.
std::optional<JobStatus> JobStatus::fromJson(const QJsonObject& json, QString* error) {
    try {
        using F = JsonField;
        // A fractional id is cut, not refused: 7.9 reads as 7.
        const qint64 id = F::reqInt(json, QLatin1String("id"));
        std::optional<QString> startTime = F::optText(json, QLatin1String("startTime"));
        std::optional<QString> endTime = F::optText(json, QLatin1String("endTime"));
        const std::optional<bool> finished = F::optBool(json, QLatin1String("finished"));
        const std::optional<bool> success = F::optBool(json, QLatin1String("success"));
        std::optional<QString> errorText = F::optText(json, QLatin1String("error"));
        std::optional<QString> group = F::optText(json, QLatin1String("group"));
        std::optional<QJsonObject> output = F::optObject(json, QLatin1String("output"));
        return JobStatus(id, std::move(startTime), std::move(endTime), finished, success, std::move(errorText),
                         std::move(group), std::move(output));
    } catch (const JsonFieldError& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

// Writes all eight keys, with null for an empty field instead of leaving the key out. fromJson
// reads that null as empty again, so "finished" keeps its three states: true, false and unknown.
QJsonObject JobStatus::toJson() const {
    auto opt = [](const auto& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonObject o;
    o.insert(QStringLiteral("id"), m_id);
    o.insert(QStringLiteral("startTime"), opt(m_startTime));
    o.insert(QStringLiteral("endTime"), opt(m_endTime));
    o.insert(QStringLiteral("finished"), opt(m_finished));
    o.insert(QStringLiteral("success"), opt(m_success));
    o.insert(QStringLiteral("error"), opt(m_error));
    o.insert(QStringLiteral("group"), opt(m_group));
    o.insert(QStringLiteral("output"), opt(m_output));
    return o;
}

QString JobStatus::toString() const {
    // The texts go into a single arg call, which fills all places in one pass. With chained calls,
    // a "%7" inside an error text would be taken for a place to fill.
    return QStringLiteral("JobStatus(id: %1, startTime: %2, endTime: %3, finished: %4, success: %5, error: %6, "
                          "group: %7, output: %8)")
        .arg(QString::number(m_id), show(m_startTime), show(m_endTime), show(m_finished), show(m_success),
             show(m_error), show(m_group), QString::fromUtf8(canonical(m_output)));
}

bool JobStatus::operator==(const JobStatus& o) const {
    return m_id == o.m_id && m_startTime == o.m_startTime && m_endTime == o.m_endTime && m_finished == o.m_finished &&
           m_success == o.m_success && m_error == o.m_error && m_group == o.m_group && m_output == o.m_output;
}

// Must agree with operator==, since equal statuses need equal hashes in a QHash or QSet.
size_t qHash(const JobStatus& s, size_t seed) {
    // An empty optional counts as 0 and a present one as its hash plus 1, so a present value
    // hashing to 0, such as false, still differs from an absent one.
    auto h = [](const auto& v) -> size_t { return v ? ::qHash(*v) + 1 : 0; };
    return qHashMulti(seed, s.id(), h(s.startTime()), h(s.endTime()), h(s.finished()), h(s.success()), h(s.error()),
                      h(s.group()), ::qHash(canonical(s.output())));
}
