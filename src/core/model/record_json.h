#pragma once
// Strict readers for the fields of rclone's answers, shared by the record classes.
// A required field must be present with its type; an optional one that is absent
// or null stays absent. "Int" accepts any JSON number and keeps its integer part.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <optional>

namespace recordjson {

// Thrown inside the readers only; fromJson functions catch it and report failure.
struct ReadError {
    QString message;
};

inline QJsonValue present(const QJsonObject& o, const QString& key, bool required) {
    const QJsonValue v = o.value(key);
    if ((v.isUndefined() || v.isNull()) && required)
        throw ReadError{QStringLiteral("missing required field \"%1\"").arg(key)};
    return v;
}

inline std::optional<QString> text(const QJsonObject& o, const QString& key, bool required) {
    const QJsonValue v = present(o, key, required);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw ReadError{QStringLiteral("field \"%1\" is not a text").arg(key)};
    return v.toString();
}

inline std::optional<bool> boolean(const QJsonObject& o, const QString& key, bool required) {
    const QJsonValue v = present(o, key, required);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        throw ReadError{QStringLiteral("field \"%1\" is not a bool").arg(key)};
    return v.toBool();
}

// Any number; a real number is truncated toward zero.
inline qint64 truncatedInt(const QJsonValue& v, const QString& key) {
    if (!v.isDouble())
        throw ReadError{QStringLiteral("field \"%1\" is not a number").arg(key)};
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min())
        return exact;
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
        throw ReadError{QStringLiteral("field \"%1\" is out of range").arg(key)};
    return static_cast<qint64>(d);
}

// A number with an integral value; 5.5 or a text fails.
inline qint64 strictInt(const QJsonValue& v, const QString& key) {
    if (!v.isDouble())
        throw ReadError{QStringLiteral("field \"%1\" is not an integer").arg(key)};
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact == std::numeric_limits<qint64>::min())
        throw ReadError{QStringLiteral("field \"%1\" is not an integer").arg(key)};
    return exact;
}

inline std::optional<qint64> integer(const QJsonObject& o, const QString& key, bool required) {
    const QJsonValue v = present(o, key, required);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return truncatedInt(v, key);
}

inline std::optional<QJsonObject> object(const QJsonObject& o, const QString& key, bool required) {
    const QJsonValue v = present(o, key, required);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        throw ReadError{QStringLiteral("field \"%1\" is not an object").arg(key)};
    return v.toObject();
}

} // namespace recordjson
