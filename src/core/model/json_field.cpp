/*
 * Reads typed fields from JSON objects and formats real numbers as text. Every opt and req reader
 * passes a key and a converter to the field template, which settles absence first and calls the
 * converter only for a value that is there. Converters report a wrong JSON type by throwing
 * through wrongType, so no reader returns a made-up default.
 */
#include "model/json_field.h"

#include <cmath>
#include <limits>
#include <QLocale>

namespace {

// Names the JSON type found and the one wanted. Text under "id" gives: type 'text' is not a
// subtype of type 'int' of 'id'.
[[noreturn]] void wrongType(const QString& key, const char* expected, const QJsonValue& value) {
    static const char* const names[] = {"null", "bool", "number", "text", "array", "object"};
    const char* got = "undefined";
    switch (value.type()) {
    case QJsonValue::Null: got = names[0]; break;
    case QJsonValue::Bool: got = names[1]; break;
    case QJsonValue::Double: got = names[2]; break;
    case QJsonValue::String: got = names[3]; break;
    case QJsonValue::Array: got = names[4]; break;
    case QJsonValue::Object: got = names[5]; break;
    case QJsonValue::Undefined: break;
    }
    throw JsonFieldError(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                             .arg(QLatin1String(got), QLatin1String(expected), key)
                             .toStdString());
}

[[noreturn]] void missing(QLatin1String key) {
    throw JsonFieldError(QStringLiteral("missing required field '%1'").arg(key).toStdString());
}

// A missing key arrives as undefined and an explicit null as null; both count as no value.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

} // namespace

qint64 JsonField::toInt(const QJsonValue& value, QLatin1String what) {
    if (!value.isDouble())
        wrongType(what, "int", value);
    // Integers beyond 2^53 keep their exact value when the parser stored them as integers.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    // The smallest qint64 serves as the mark for "no exact integer", which is what a fraction like
    // 5.9 yields. A genuine value of that size also goes on to the double path, which returns it
    // correctly.
    if (exact != std::numeric_limits<qint64>::min())
        return exact;
    const double d = value.toDouble();
    // 2^63 is excluded and -2^63 allowed, matching the range of qint64. The test has to come
    // before the cast, which is undefined for a double outside that range.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        wrongType(what, "int", value);
    // Cuts toward zero: 5.9 gives 5 and -5.9 gives -5.
    return static_cast<qint64>(std::trunc(d));
}

namespace {
// A field read by `convert` (which throws for a wrong type); none when absent
// or null, and a missing-field error then when required.
template <typename Convert>
auto field(const QJsonObject& json, QLatin1String key, bool required, Convert convert)
    -> std::optional<decltype(convert(QJsonValue()))> {
    const QJsonValue v = json.value(key);
    if (absent(v)) {
        if (required)
            missing(key);
        return std::nullopt;
    }
    // The converter's type check applies to optional fields too: a present value of the wrong type
    // throws instead of reading as empty.
    return convert(v);
}

// These factories capture the key for the error message. It is a view that does not own its
// characters, so a converter must not outlive the key's text.
auto text(QLatin1String key) {
    return [key](const QJsonValue& v) {
        if (!v.isString())
            wrongType(key, "String", v);
        return v.toString();
    };
}
auto boolean(QLatin1String key) {
    return [key](const QJsonValue& v) {
        if (!v.isBool())
            wrongType(key, "bool", v);
        return v.toBool();
    };
}
auto object(QLatin1String key) {
    return [key](const QJsonValue& v) {
        if (!v.isObject())
            wrongType(key, "Map", v);
        return v.toObject();
    };
}
auto integer(QLatin1String key) {
    return [key](const QJsonValue& v) { return JsonField::toInt(v, key); };
}
} // namespace

std::optional<qint64> JsonField::optInt(const QJsonObject& json, QLatin1String key) {
    return field(json, key, false, integer(key));
}
// Dereferencing needs no check, here or in the other req readers: with required set, field either
// returns a value or throws.
qint64 JsonField::reqInt(const QJsonObject& json, QLatin1String key) { return *field(json, key, true, integer(key)); }

std::optional<double> JsonField::optReal(const QJsonObject& json, QLatin1String key) {
    return field(json, key, false, [key](const QJsonValue& v) {
        if (!v.isDouble())
            wrongType(key, "double", v);
        return v.toDouble();
    });
}

std::optional<bool> JsonField::optBool(const QJsonObject& json, QLatin1String key) {
    return field(json, key, false, boolean(key));
}
bool JsonField::reqBool(const QJsonObject& json, QLatin1String key) { return *field(json, key, true, boolean(key)); }

std::optional<QJsonObject> JsonField::optObject(const QJsonObject& json, QLatin1String key) {
    return field(json, key, false, object(key));
}
QJsonObject JsonField::reqObject(const QJsonObject& json, QLatin1String key) {
    return *field(json, key, true, object(key));
}

std::optional<QString> JsonField::optText(const QJsonObject& json, QLatin1String key) {
    return field(json, key, false, text(key));
}
QString JsonField::reqText(const QJsonObject& json, QLatin1String key) { return *field(json, key, true, text(key)); }

// Unlike toInt, this refuses a fraction instead of cutting it: 5.0 gives 5, but 5.5 throws. A
// value that is no number takes the same path, because it is given the mark for "no exact integer"
// directly.
qint64 JsonField::toWholeInt(const QJsonValue& value, const QString& what) {
    const qint64 exact = value.isDouble() ? value.toInteger(std::numeric_limits<qint64>::min())
                                          : std::numeric_limits<qint64>::min();
    if (exact == std::numeric_limits<qint64>::min())
        wrongType(what, "int", value);
    return exact;
}

// Whole values below 1e15 in size get one decimal, so 1024 becomes "1024.0". Others use the
// shortest text that reads back as the same double, such as "0.25".
QString RecordText::real(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
