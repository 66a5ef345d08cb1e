#pragma once
// The common base of the database records. A record holds one field per
// column of its table, in column order. A field is either unset or set (to a
// value or to null). Inserts and updates write only the set fields, so an unset
// field leaves the column to its default (insert) or to its stored value (update).

#include <optional>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <span>

class QSqlRecord;

enum class DbValueType { Integer, Real, Boolean, Text };

struct DbColumn {
    const char* name;
    DbValueType type;
};

// Column name -> value, in column order.
using DbValues = QList<QPair<QString, QVariant>>;

class DbRecord {
public:
    virtual ~DbRecord() = default;

    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return QString::fromLatin1(m_columns[column].name); }
    DbValueType columnType(int column) const { return m_columns[column].type; }
    // -1 when the record has no such column.
    int indexOf(const QString& name) const;

    bool isSet(int column) const { return m_set[column]; }
    bool isSet(const QString& name) const;
    // A field that is unset or set to null reads null (an invalid QVariant).
    QVariant value(int column) const { return m_values[column]; }
    QVariant value(const QString& name) const;
    bool isNull(int column) const { return m_values[column].isNull(); }

    // Sets the field, converting the value to the column's type; a null value
    // sets the field to null. Returns false, leaving the field as it was, when
    // the value cannot be converted.
    bool setValue(int column, const QVariant& value);
    bool setValue(const QString& name, const QVariant& value);
    void unset(int column);

    // One entry per set field, in column order. Boolean fields are written as
    // 1 or 0, as they are stored.
    DbValues toMap() const;

    // Sets every field whose column is in the row (NULL sets null). A value
    // that does not convert to the field's type leaves that field as it was.
    void readRow(const QSqlRecord& row);

    // "name: value", or "name: <unset>".
    QString fieldText(int column) const;

    // Converts a value to a column type: integer and real from a number or
    // decimal text, boolean from a number (non-zero is true) or "true"/"false",
    // text from the value's text form. nullopt when it does not convert; a null
    // value converts to null.
    static std::optional<QVariant> convert(const QVariant& value, DbValueType type);

protected:
    explicit DbRecord(std::span<const DbColumn> columns);

    std::optional<qint64> intValue(int column) const;
    std::optional<double> realValue(int column) const;
    std::optional<bool> boolValue(int column) const;
    std::optional<QString> textValue(int column) const;
    void setInt(int column, std::optional<qint64> v);
    void setReal(int column, std::optional<double> v);
    void setBool(int column, std::optional<bool> v);
    void setText(int column, std::optional<QString> v);

private:
    std::span<const DbColumn> m_columns;
    QVector<QVariant> m_values;
    QVector<bool> m_set;
};

// Typed accessors of one column: `getter()` reads the value (nullopt when unset
// or null) and `setter(v)` sets it (std::nullopt sets null); `unset(column)`
// unsets it.
#define NUVORA_DB_INT(getter, setter, column)                                                                \
    std::optional<qint64> getter() const {                                                                   \
        return intValue(column);                                                                             \
    }                                                                                                        \
    void setter(std::optional<qint64> v) {                                                                   \
        setInt(column, v);                                                                                   \
    }
#define NUVORA_DB_REAL(getter, setter, column)                                                               \
    std::optional<double> getter() const {                                                                   \
        return realValue(column);                                                                            \
    }                                                                                                        \
    void setter(std::optional<double> v) {                                                                   \
        setReal(column, v);                                                                                  \
    }
#define NUVORA_DB_BOOL(getter, setter, column)                                                               \
    std::optional<bool> getter() const {                                                                     \
        return boolValue(column);                                                                            \
    }                                                                                                        \
    void setter(std::optional<bool> v) {                                                                     \
        setBool(column, v);                                                                                  \
    }
#define NUVORA_DB_TEXT(getter, setter, column)                                                               \
    std::optional<QString> getter() const {                                                                  \
        return textValue(column);                                                                            \
    }                                                                                                        \
    void setter(std::optional<QString> v) {                                                                  \
        setText(column, std::move(v));                                                                       \
    }
