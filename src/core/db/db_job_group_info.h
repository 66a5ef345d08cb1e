#pragma once
// A watched rclone job group ("job/<id>") with its totals: one row of the table
// `JobGroupInfo`. Rows are keyed by the program run (`sessionId`), the
// program's own key of the watched job within that run (`runKey`) and the
// group name: rclone numbers its jobs from 1 again whenever it restarts, so
// neither a later run of the program nor a later job of the same number in
// this run ever replaces an earlier group.

#include "db/db_record.h"
#include "db/db_result.h"
#include "model/job_group_type.h"

#include <optional>
#include <QDateTime>
#include <QList>

class DbTransferredItem;

class DbJobGroupInfo : public DbRecord {
public:
    enum Column {
        Id,
        SessionId,
        JobGroupIdString,
        SrcRemote,
        SrcPath,
        DstRemote,
        DstPath,
        JobGroupType,
        StartTime,
        TotalBytes,
        Transfers,
        TotalTransfers,
        TransferTime,
        Errors,
        Visible,
        Bytes,
        Outcome,
        Failure,
        RunKey,
        RcloneGroup
    };
    static inline const QString kTable = QStringLiteral("JobGroupInfo");

    DbJobGroupInfo();

    NUVORA_DB_INT(id, setId, Id)
    NUVORA_DB_TEXT(sessionId, setSessionId, SessionId)
    NUVORA_DB_TEXT(jobGroupIdString, setJobGroupIdString, JobGroupIdString)
    NUVORA_DB_TEXT(srcRemote, setSrcRemote, SrcRemote)
    NUVORA_DB_TEXT(srcPath, setSrcPath, SrcPath)
    NUVORA_DB_TEXT(dstRemote, setDstRemote, DstRemote)
    NUVORA_DB_TEXT(dstPath, setDstPath, DstPath)
    NUVORA_DB_TEXT(jobGroupType, setJobGroupType, JobGroupType)
    NUVORA_DB_TEXT(startTime, setStartTime, StartTime)
    NUVORA_DB_INT(totalBytes, setTotalBytes, TotalBytes)
    NUVORA_DB_INT(transfers, setTransfers, Transfers)
    NUVORA_DB_INT(totalTransfers, setTotalTransfers, TotalTransfers)
    NUVORA_DB_REAL(transferTime, setTransferTime, TransferTime)
    NUVORA_DB_INT(errors, setErrors, Errors)
    NUVORA_DB_BOOL(visible, setVisible, Visible)
    // The bytes the job transferred (its last statistics); null when none
    // could be read.
    NUVORA_DB_INT(bytes, setBytes, Bytes)
    // How the job ended: "success", "failed" or "unknown"; "running" or null
    // for a group whose end was never recorded.
    NUVORA_DB_TEXT(outcome, setOutcome, Outcome)
    // Why it did not succeed (rclone's error, or why its result is unknown).
    NUVORA_DB_TEXT(failure, setFailure, Failure)
    // The program's own key of the watched job within its run (see
    // JobGroupInfo::runKey); empty for groups stored before it was kept.
    NUVORA_DB_TEXT(runKey, setRunKey, RunKey)
    // The statistics group the program gave a sync run, a saved job's or a
    // one-off run (see History::rcloneGroup): the run's one entry, whichever
    // run of the program ends it. None for other groups and groups stored before.
    NUVORA_DB_TEXT(rcloneGroup, setRcloneGroup, RcloneGroup)

    // Null when `startTime` is null or not a date; writing stores ISO 8601 text.
    QDateTime startTimeAsDateTime() const;
    void setStartTimeAsDateTime(const QDateTime& time);

    // Null when `jobGroupType` is null; a label no kind has reads `none`.
    // Writing stores the kind's label.
    std::optional<::JobGroupType> jobGroupTypeEnum() const;
    void setJobGroupTypeEnum(::JobGroupType type);

    // Inserts (replacing the row of the same run, key and group); returns the row id.
    static DbResult<qint64> insert(const DbJobGroupInfo& info);
    // Writes the set fields to the row with the record's id; returns the rows changed.
    static DbResult<int> update(const DbJobGroupInfo& info);
    // This run's newest row of the group name (Global::sessionId), or nothing.
    static DbResult<std::optional<DbJobGroupInfo>> getByJobGroupIdString(const QString& jobGroupIdString);
    // The row of exactly this group: its run, its key and its name; or nothing.
    static DbResult<std::optional<DbJobGroupInfo>> getGroup(const QString& sessionId, const QString& runKey,
                                                            const QString& jobGroupIdString);
    // The newest row of any run that carries the run group `rcloneGroup`, or nothing.
    static DbResult<std::optional<DbJobGroupInfo>> getByRcloneGroup(const QString& rcloneGroup);
    // The rows of any run whose end was never recorded (outcome "running")
    // and whose rcloneGroup starts with `prefix`, oldest first.
    static DbResult<QList<DbJobGroupInfo>> getUnendedOfGroups(const QString& prefix);
    // Every run's rows, newest first.
    static DbResult<QList<DbJobGroupInfo>> getAll();
    // A stored group with the counts of its files, as a list of groups shows
    // it without reading the files themselves.
    struct WithFileCounts;
    // The stored groups whose row id is below `belowId` (from the newest when
    // `belowId` is 0 or less), newest row first, at most `limit` of them: one
    // statement, each group's files counted through their index. The next
    // page starts below the last row's id.
    static DbResult<QList<WithFileCounts>> getPageWithFileCounts(qint64 belowId, int limit);
    // Every row of this run with the group name (whatever its key), with
    // their transferred items.
    static DbStatus deleteByJobGroupIdString(const QString& jobGroupIdString);
    // The row of exactly this group (of this run or an earlier one), with its
    // transferred items; the number of groups deleted (0 when none was stored).
    static DbResult<int> deleteGroup(const QString& sessionId, const QString& runKey,
                                     const QString& jobGroupIdString);
    // Every row of both tables, in one transaction.
    static DbStatus deleteAll();

    // Stores a finished group and its files in one transaction: updates the
    // row of the same run, key and name (replacing its files) or inserts a new one, then
    // inserts the files with `jobGroupInfoId` set. Returns the group's row id.
    static DbResult<qint64> saveWithItems(DbJobGroupInfo info, QList<DbTransferredItem> items);

    // The group's transferred items; empty without a query when the group was
    // never stored (its id is null or unset).
    DbResult<QList<DbTransferredItem>> getTransferredItems() const;

    // ISO 8601 text of a time as stored in the tables: the instant in UTC
    // ("…Z"), whatever zone or offset the time was given in. Rows stored
    // before kept local time without a zone, and are read back as local time.
    static QString isoText(const QDateTime& time);
    static QDateTime parseIso(const std::optional<QString>& text);
};

struct DbJobGroupInfo::WithFileCounts {
    DbJobGroupInfo row;
    qint64 files = 0;     // its files that have a name
    qint64 failed = 0;    // of those, the files with an error
    qint64 succeeded = 0; // of those, the files transferred without an error (not only checked)
};
