#pragma once
// Disk usage of a local drive or folder: rclone's figures in bytes by key ("Free", ...).

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

class DiskUsage {
public:
    DiskUsage() = default;
    DiskUsage(QString dir, QMap<QString, qint64> info) : m_dir(std::move(dir)), m_info(std::move(info)) {}

    // "dir" (text) and "info" (an object whose every value is an integer) are required.
    static std::optional<DiskUsage> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    QString toString() const;

    const QString& dir() const { return m_dir; }
    const QMap<QString, qint64>& info() const { return m_info; }

    bool operator==(const DiskUsage& o) const { return m_dir == o.m_dir && m_info == o.m_info; }
    bool operator!=(const DiskUsage& o) const { return !(*this == o); }

private:
    QString m_dir;
    QMap<QString, qint64> m_info;
};

size_t qHash(const DiskUsage& usage, size_t seed = 0);
