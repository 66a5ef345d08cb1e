/*
 * Holds one table row as a value and a set flag per column, both indexed by the column's place in
 * the table description. A column is thus unset, set to null or set to a value. setValue and
 * readRow pass values through convert, while the typed setters store theirs directly; toMap gives
 * out only the set columns.
 */
#include "db/db_record.h"

#include <cmath>
#include <QSqlField>
#include <QSqlRecord>

DbRecord::DbRecord(std::span<const DbColumn> columns)
    : m_columns(columns), m_values(int(columns.size())), m_set(int(columns.size()), false) {}

// Compares names case-sensitively; -1 means no such column, which the callers by name check for.
int DbRecord::indexOf(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i) {
        if (name == QLatin1String(m_columns[i].name)) return i;
    }
    return -1;
}

bool DbRecord::isSet(const QString& name) const {
    const int i = indexOf(name);
    return i >= 0 && m_set[i];
}

// An unknown name, an unset column and a null all read as a null QVariant; isSet tells a set null
// from the other two.
QVariant DbRecord::value(const QString& name) const {
    const int i = indexOf(name);
    return i >= 0 ? m_values[i] : QVariant();
}

// The result has two levels: nullopt means the value does not fit the type, while an optional
// holding a null QVariant is an accepted null.
std::optional<QVariant> DbRecord::convert(const QVariant& value, DbValueType type) {
    if (value.isNull()) return QVariant();
    const int id = value.metaType().id();
    const bool isNumber = id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
                          id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float ||
                          id == QMetaType::Long || id == QMetaType::ULong || id == QMetaType::Short ||
                          id == QMetaType::UShort;
    const bool isIntegral = isNumber && id != QMetaType::Double && id != QMetaType::Float;
    const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray;
    bool ok = false;
    switch (type) {
    case DbValueType::Integer: {
        // Integers skip the path through double, which is exact only up to 2^53.
        if (isIntegral) return QVariant(value.toLongLong());
        if (isNumber) {
            const double d = value.toDouble();
            // Only whole numbers within qint64's range pass: 3.0 becomes 3, while 3.5 and NaN are
            // refused. The bound lies just under the qint64 maximum of about 9.22e18, beyond which
            // the cast would be undefined.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return QVariant(qint64(d));
            return std::nullopt;
        }
        if (id == QMetaType::Bool) return QVariant(qint64(value.toBool() ? 1 : 0));
        if (isText) {
            // " 42 " gives 42; "4.5" and an empty text are refused.
            const qint64 v = value.toString().trimmed().toLongLong(&ok, 10);
            if (ok) return QVariant(v);
        }
        return std::nullopt;
    }
    case DbValueType::Real: {
        if (isNumber) return QVariant(value.toDouble());
        if (isText) {
            const double v = value.toString().trimmed().toDouble(&ok);
            if (ok) return QVariant(v);
        }
        return std::nullopt;
    }
    case DbValueType::Boolean: {
        if (id == QMetaType::Bool) return QVariant(value.toBool());
        // toMap gives booleans out as 1 or 0, and this branch turns such numbers back into a bool.
        if (isNumber) return QVariant(value.toDouble() != 0.0);
        if (isText) {
            const QString t = value.toString();
            // Only these exact lower-case words count; "True" and "1" as text are refused.
            if (t == QLatin1String("true")) return QVariant(true);
            if (t == QLatin1String("false")) return QVariant(false);
        }
        return std::nullopt;
    }
    case DbValueType::Text:
        if (id == QMetaType::Bool)
            return QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        if (value.canConvert<QString>()) return QVariant(value.toString());
        return std::nullopt;
    }
    return std::nullopt;
}

// A refused value leaves the column's old value and flag unchanged. `column` must be a valid
// index; it is not checked here.
bool DbRecord::setValue(int column, const QVariant& value) {
    const std::optional<QVariant> v = convert(value, m_columns[column].type);
    if (!v) return false;
    m_values[column] = *v;
    m_set[column] = true;
    return true;
}

bool DbRecord::setValue(const QString& name, const QVariant& value) {
    const int i = indexOf(name);
    return i >= 0 && setValue(i, value);
}

// An unset column is left out of toMap, whereas one set to null is included with its null.
void DbRecord::unset(int column) {
    m_values[column] = QVariant();
    m_set[column] = false;
}

DbValues DbRecord::toMap() const {
    DbValues out;
    for (int i = 0; i < columnCount(); ++i) {
        if (!m_set[i]) continue;
        QVariant v = m_values[i];
        if (m_columns[i].type == DbValueType::Boolean && !v.isNull())
            v = QVariant(qint64(v.toBool() ? 1 : 0));
        out.append({columnName(i), v});
    }
    return out;
}

void DbRecord::readRow(const QSqlRecord& row) {
    for (int i = 0; i < columnCount(); ++i) {
        // A column the row lacks keeps its present state, so a query may return just some columns
        // or extra ones. A null in the row makes the column set.
        const int f = row.indexOf(columnName(i));
        if (f < 0) continue;
        setValue(i, row.isNull(f) ? QVariant() : row.value(f));
    }
}

QString DbRecord::fieldText(int column) const {
    QString v;
    if (!m_set[column])
        v = QStringLiteral("<unset>");
    else if (m_values[column].isNull())
        v = QStringLiteral("null");
    else
        v = m_values[column].toString();
    return columnName(column) + QStringLiteral(": ") + v;
}

// Unset and null both give nullopt, as in the other typed getters.
std::optional<qint64> DbRecord::intValue(int column) const {
    const QVariant& v = m_values[column];
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<double> DbRecord::realValue(int column) const {
    const QVariant& v = m_values[column];
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

std::optional<bool> DbRecord::boolValue(int column) const {
    const QVariant& v = m_values[column];
    if (v.isNull()) return std::nullopt;
    return v.toBool();
}

std::optional<QString> DbRecord::textValue(int column) const {
    const QVariant& v = m_values[column];
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

// The typed setters do not call convert, so the caller must pick the one that fits the column's
// type. nullopt stores a null and still marks the column as set.
void DbRecord::setInt(int column, std::optional<qint64> v) {
    m_values[column] = v ? QVariant(*v) : QVariant();
    m_set[column] = true;
}

void DbRecord::setReal(int column, std::optional<double> v) {
    m_values[column] = v ? QVariant(*v) : QVariant();
    m_set[column] = true;
}

void DbRecord::setBool(int column, std::optional<bool> v) {
    m_values[column] = v ? QVariant(*v) : QVariant();
    m_set[column] = true;
}

void DbRecord::setText(int column, std::optional<QString> v) {
    // Only nullopt becomes null; an empty text "" stays a text.
    m_values[column] = v ? QVariant(*v) : QVariant();
    m_set[column] = true;
}
