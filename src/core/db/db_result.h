#pragma once
// Outcome of a database operation: success, or the error text of SQLite / the
// driver. Operations that hand errors to their caller return these instead of
// throwing, so a failure can never be mistaken for an empty result.

#include <QString>
#include <utility>

class DbStatus {
public:
    DbStatus() = default;
    static DbStatus failure(QString error) {
        DbStatus s;
        s.m_ok = false;
        s.m_error = error.isEmpty() ? QStringLiteral("unknown database error") : std::move(error);
        return s;
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

template <typename T> class DbResult {
public:
    DbResult(T value) : m_value(std::move(value)) {}         // NOLINT: implicit on purpose
    DbResult(const DbStatus& failure) : m_status(failure) {} // NOLINT
    static DbResult failure(QString error) { return DbResult(DbStatus::failure(std::move(error))); }

    bool ok() const { return m_status.ok(); }
    explicit operator bool() const { return m_status.ok(); }
    const QString& error() const { return m_status.error(); }
    DbStatus status() const { return m_status; }

    // The value; default-constructed on failure. On a temporary result the
    // value is moved out, so `for (x : f().value())` is safe.
    const T& value() const& { return m_value; }
    T& value() & { return m_value; }
    T value() && { return std::move(m_value); }
    T valueOr(T fallback) const { return ok() ? m_value : std::move(fallback); }

private:
    T m_value{};
    DbStatus m_status;
};
