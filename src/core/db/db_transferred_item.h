#pragma once
// One file transferred by a job group: one row of the table `TransferredItem`.
// Deleting the group deletes its items.

#include "db/db_record.h"
#include "db/db_result.h"

#include <QDateTime>
#include <QList>

class DbTransferredItem : public DbRecord {
public:
    enum Column {
        Id,
        JobGroupInfoId,
        Error,
        Name,
        Size,
        Bytes,
        Checked,
        StartedAt,
        CompletedAt,
        OriginalGroupField
    };
    static inline const QString kTable = QStringLiteral("TransferredItem");

    DbTransferredItem();

    NUVORA_DB_INT(id, setId, Id)
    NUVORA_DB_INT(jobGroupInfoId, setJobGroupInfoId, JobGroupInfoId)
    NUVORA_DB_TEXT(error, setError, Error)
    NUVORA_DB_TEXT(name, setName, Name)
    NUVORA_DB_INT(size, setSize, Size)
    NUVORA_DB_INT(bytes, setBytes, Bytes)
    NUVORA_DB_BOOL(checked, setChecked, Checked)
    NUVORA_DB_TEXT(startedAt, setStartedAt, StartedAt)
    NUVORA_DB_TEXT(completedAt, setCompletedAt, CompletedAt)
    NUVORA_DB_TEXT(originalGroupField, setOriginalGroupField, OriginalGroupField)

    // Null when the text is null or not a date. Writing a null time sets null.
    QDateTime startedAtAsDateTime() const;
    void setStartedAtAsDateTime(const QDateTime& time);
    QDateTime completedAtAsDateTime() const;
    void setCompletedAtAsDateTime(const QDateTime& time);

    static DbResult<qint64> insert(const DbTransferredItem& item);
    // Inserts every item in one transaction: all or none.
    static DbStatus insertAll(const QList<DbTransferredItem>& items);
    // Ordered by `started_at` text, NULL first.
    static DbResult<QList<DbTransferredItem>> getAllByJobGroupInfoDbId(qint64 jobGroupInfoId);
    static DbResult<int> deleteAllByJobGroupInfoDbId(qint64 jobGroupInfoId);
    static DbResult<int> deleteAll();
};
