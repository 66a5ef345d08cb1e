#pragma once
// Hash combination for value records: equal records give equal hashes.
// Absent optional fields hash differently from most present values.

#include <QHashFunctions>
#include <QString>
#include <optional>

class RecordHash {
public:
    template <typename... Ts> static size_t combine(size_t seed, const Ts&... values) {
        ((seed ^= one(values) + 0x9e3779b9u + (seed << 6) + (seed >> 2)), ...);
        return seed;
    }

    template <typename T> static size_t one(const std::optional<T>& v) { return v ? one(*v) * 31u + 1u : 0u; }
    static size_t one(const QString& v) { return qHash(v); }
    static size_t one(qint64 v) { return qHash(v); }
    static size_t one(bool v) { return qHash(v); }
    // +0.0 and -0.0 compare equal, so they must hash equal.
    static size_t one(double v) { return qHash(v == 0.0 ? 0.0 : v); }
};
