/*
 * Holds one job status as a value: an id that is always there and seven optional fields that may
 * be unknown. Objects are built by the constructor or by fromJson and have no setters; a changed
 * status is a new object. Equality and the free qHash together let a status serve as a QHash key
 * or QSet member.
 */
#pragma once
// rclone's status of an asynchronous job. Immutable, compared by value.

#include <QJsonObject>
#include <QString>
#include <optional>

class JobStatus {
public:
    JobStatus() = default;
    // Explicit, so that a bare integer does not turn into a status unnoticed.
    explicit JobStatus(qint64 id, std::optional<QString> startTime = std::nullopt,
                       std::optional<QString> endTime = std::nullopt, std::optional<bool> finished = std::nullopt,
                       std::optional<bool> success = std::nullopt, std::optional<QString> error = std::nullopt,
                       std::optional<QString> group = std::nullopt, std::optional<QJsonObject> output = std::nullopt);

    // "id" is required; every other key is optional. Returns nothing (and the
    // reason in *error) when the answer does not have that form.
    static std::optional<JobStatus> fromJson(const QJsonObject& json, QString* error = nullptr);
    QJsonObject toJson() const;
    QString toString() const;

    qint64 id() const { return m_id; }
    // The getters return references into this object, so they must not outlive it.
    const std::optional<QString>& startTime() const { return m_startTime; }
    const std::optional<QString>& endTime() const { return m_endTime; }
    const std::optional<bool>& finished() const { return m_finished; }
    const std::optional<bool>& success() const { return m_success; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& group() const { return m_group; }
    const std::optional<QJsonObject>& output() const { return m_output; }

    bool operator==(const JobStatus& other) const;
    bool operator!=(const JobStatus& other) const { return !(*this == other); }

private:
    qint64 m_id = 0;
    std::optional<QString> m_startTime;
    std::optional<QString> m_endTime;
    // Empty means the answer did not say, which is not the same as false; test for a value before
    // reading it.
    std::optional<bool> m_finished;
    std::optional<bool> m_success;
    std::optional<QString> m_error;
    std::optional<QString> m_group;
    std::optional<QJsonObject> m_output;
};

size_t qHash(const JobStatus& status, size_t seed = 0);
