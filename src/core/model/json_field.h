#pragma once
// Strict reading of single fields of a decoded rclone answer, for every record
// parser. A field that is absent or null reads as empty (a required one throws);
// a field of the wrong JSON type throws JsonFieldError. Callers either let it
// reach the rc operation (a failed call) or catch it and report the message.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

class JsonFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonField {
public:
    // Any JSON number; a real number keeps its integer part (truncated toward zero).
    static std::optional<qint64> optInt(const QJsonObject& json, QLatin1String key);
    static qint64 reqInt(const QJsonObject& json, QLatin1String key);
    // Any JSON number, as a real number.
    static std::optional<double> optReal(const QJsonObject& json, QLatin1String key);
    static std::optional<bool> optBool(const QJsonObject& json, QLatin1String key);
    static bool reqBool(const QJsonObject& json, QLatin1String key);
    static std::optional<QJsonObject> optObject(const QJsonObject& json, QLatin1String key);
    static QJsonObject reqObject(const QJsonObject& json, QLatin1String key);
    static std::optional<QString> optText(const QJsonObject& json, QLatin1String key);
    static QString reqText(const QJsonObject& json, QLatin1String key);

    // The integer value of a number (truncated toward zero); throws for any other type.
    static qint64 toInt(const QJsonValue& value, QLatin1String what);
    // A number whose value is whole (5 or 5.0, not 5.5 nor beyond 64 bits); throws otherwise.
    static qint64 toWholeInt(const QJsonValue& value, const QString& what);
};

// Text forms and ordered JSON output of record fields: absent values show as
// "null", real numbers always with a fraction ("1024.0").
class RecordText {
public:
    static QString of(const std::optional<qint64>& v) { return v ? QString::number(*v) : null(); }
    static QString of(const std::optional<double>& v) { return v ? real(*v) : null(); }
    static QString of(const std::optional<bool>& v) { return v ? of(*v) : null(); }
    static QString of(const std::optional<QString>& v) { return v ? *v : null(); }
    static QString of(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString real(double v);
    static QString null() { return QStringLiteral("null"); }

    template <typename T> static nlohmann::ordered_json json(const std::optional<T>& v) {
        if (!v)
            return nullptr;
        return json(*v);
    }
    static nlohmann::ordered_json json(qint64 v) { return v; }
    static nlohmann::ordered_json json(double v) { return v; }
    static nlohmann::ordered_json json(bool v) { return v; }
    static nlohmann::ordered_json json(const QString& v) { return v.toStdString(); }
};
