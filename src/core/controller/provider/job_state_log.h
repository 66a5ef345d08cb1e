#pragma once
// The job-state log: one row per outcome of the calls that start rclone work,
// newest first, kept in memory for the life of the program (no size limit).

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// The outcome of one request: answered 200, answered otherwise, or an error.
enum class OperationStatus { success, failed, exception };

// "OperationStatus." followed by the value's name.
QString operationStatusToString(OperationStatus status);

struct JobStateLogItem {
    QDateTime time;          // local time when the row was added
    QString level;           // "INFO" or "ERROR", as the caller passes it
    QString jobType;         // the operation label ("Copy", "Sync", "getVersion", ...)
    OperationStatus status = OperationStatus::success;
    QString message;         // answer text, "Status Code: N" or the error's text
};

// The store behind the log view. Its state (the list) is replaced on every change.
class JobStateLogNotifier : public QObject {
    Q_OBJECT
public:
    explicit JobStateLogNotifier(QObject* parent = nullptr);

    // The program's log.
    static JobStateLogNotifier& instance();

    // Newest first.
    const QList<JobStateLogItem>& state() const { return m_state; }

    // Adds a row with the current local time in front of the others. Cannot fail.
    void addJobStateLog(const QString& level, const QString& jobType, OperationStatus status, const QString& message);
    void addLog(const JobStateLogItem& item);
    void clear();

signals:
    void changed();

private:
    QList<JobStateLogItem> m_state;
};

// Writes a row through the caller's reference; nothing happens without one.
void addJobStateLog(JobStateLogNotifier* ref, const QString& level, const QString& jobType, OperationStatus status,
                    const QString& message);
