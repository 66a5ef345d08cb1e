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

// What a row tells of: the answer to a request, the start of an rclone job
// (the request was taken and the job runs on), the end of a run, or a run
// whose record (its entry of the Completed list, its row of the job's
// history) the database refused: the row's message holds the database's words.
enum class JobStateLogKind { request, runStarted, runEnded, runNotStored, historyNotStored };

struct JobStateLogItem {
    QDateTime time;          // local time when the row was added
    QString level;           // "INFO" or "ERROR", as the caller passes it
    QString jobType;         // the operation label ("Copy", "Sync", "getVersion", ...)
    OperationStatus status = OperationStatus::success;
    QString message;         // answer text, "Status Code: N" or the error's text;
                             // of an ended run: its places, or rclone's error when it failed
    JobStateLogKind kind = JobStateLogKind::request;
    qint64 rcloneJobId = 0;  // the job a runStarted row tells of
    QString subject;         // what ended in a runEnded row (what was not stored in a
                             // runNotStored or historyNotStored row): the job's name, or its places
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
    // The end of a run ("Sync", "Dry run", ...), stamped now: success, or failed
    // with rclone's error in `message`.
    void addRunEnded(const QString& jobType, bool failed, const QString& subject, const QString& message);
    void clear();

signals:
    void changed();

private:
    QList<JobStateLogItem> m_state;
};

// Writes a row through the caller's reference; nothing happens without one.
void addJobStateLog(JobStateLogNotifier* ref, const QString& level, const QString& jobType, OperationStatus status,
                    const QString& message);
// A request that started rclone job `jobId`; `message` keeps rclone's answer.
void addJobStartedLog(JobStateLogNotifier* ref, const QString& jobType, qint64 jobId, const QString& message);
void addRunEndedLog(JobStateLogNotifier* ref, const QString& jobType, bool failed, const QString& subject,
                    const QString& message);
