#pragma once
// One run of a job: one row of the table `history`.

#include "db/db_record.h"
#include "db/db_result.h"

#include <QDateTime>
#include <QList>

class History : public DbRecord {
public:
    enum Column {
        Id,
        JobId,
        StartTime,
        ElapsedTime,
        Status,
        NumFiles,
        NumBytes,
        ExecutionType,
        FailureDetails,
        RcloneGroup,
        RcloneServer
    };
    static inline const QString kTable = QStringLiteral("history");

    History();

    NUVORA_DB_INT(id, setId, Id)
    NUVORA_DB_INT(jobId, setJobId, JobId)
    NUVORA_DB_TEXT(startTime, setStartTime, StartTime)
    NUVORA_DB_INT(elapsedTime, setElapsedTime, ElapsedTime)
    NUVORA_DB_TEXT(status, setStatus, Status)
    NUVORA_DB_INT(numFiles, setNumFiles, NumFiles)
    NUVORA_DB_INT(numBytes, setNumBytes, NumBytes)
    NUVORA_DB_INT(executionType, setExecutionType, ExecutionType)
    NUVORA_DB_TEXT(failureDetails, setFailureDetails, FailureDetails)
    // The statistics group the program gave the run's rclone job (see
    // API::newRunGroup); none for runs stored by older versions.
    NUVORA_DB_TEXT(rcloneGroup, setRcloneGroup, RcloneGroup)
    // The rclone the run was given to (see API::rcloneKeyOf): the program's
    // own, or an outside server's address; none for runs stored by older versions.
    NUVORA_DB_TEXT(rcloneServer, setRcloneServer, RcloneServer)

    // The new row id, or -1 when the row is rejected (nothing is written then).
    static qint64 insert(const History& history);
    // The same, with the database's reason when the row is rejected.
    static DbResult<qint64> insertRow(const History& history);
    static DbResult<int> update(const History& history);
    static DbResult<std::optional<History>> getHistory(qint64 id);
    // The most recently inserted run of the job; an empty History when it has none.
    static DbResult<History> getLatestHistoryOfJob(qint64 jobId);
    static DbResult<QList<History>> getHistoryOfJob(qint64 jobId);
    // Every run whose row says "running", oldest first.
    static DbResult<QList<History>> getRunning();
    // Runs whose start time lies between the bounds, both included. With both
    // bounds null: every run of the job. A missing bound is 1 January 2000 or
    // 1 January 2100 (local midnight).
    static DbResult<QList<History>> getHistoryOfJobWithDateRange(qint64 jobId, const QDateTime& from,
                                                                 const QDateTime& to);
    static DbResult<int> remove(qint64 id);
    // Every run of one job.
    static DbResult<int> deleteAll(qint64 jobId);
    static DbResult<int> updateJobId(qint64 oldJobId, qint64 newJobId);

    // ISO 8601 local time without zone, with milliseconds ("2024-03-01T00:00:00.000").
    static QString isoText(const QDateTime& time);
    QString toString() const;
};
