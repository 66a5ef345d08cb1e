#pragma once
// A sync job definition: one row of the table `job`. A job may have child jobs
// (same source, other destinations), stored as rows of their own; the parent's
// `anotherAddTargetList` lists their ids and each child has `isChildJob` "true"
// and `parentId`.

#include "db/db_record.h"
#include "db/db_result.h"

#include <nlohmann/json_fwd.hpp> // the whole library where a record is turned into JSON
#include <QList>

class Job : public DbRecord {
public:
    enum Column {
        Id,
        Title,
        Type,
        LastUpdated,
        LastExecution,
        Created,
        SrcRemote,
        SrcPath,
        DstRemote,
        DstPath,
        ConfigJson,
        AnotherAddTargetList,
        IsChildJob,
        ParentId,
        ConnectionName
    };
    static inline const QString kTable = QStringLiteral("job");

    Job();

    NUVORA_DB_INT(id, setId, Id)
    NUVORA_DB_TEXT(title, setTitle, Title)
    NUVORA_DB_INT(type, setType, Type)
    NUVORA_DB_TEXT(lastUpdated, setLastUpdated, LastUpdated)
    NUVORA_DB_TEXT(lastExecution, setLastExecution, LastExecution)
    NUVORA_DB_TEXT(created, setCreated, Created)
    NUVORA_DB_TEXT(srcRemote, setSrcRemote, SrcRemote)
    NUVORA_DB_TEXT(srcPath, setSrcPath, SrcPath)
    NUVORA_DB_TEXT(dstRemote, setDstRemote, DstRemote)
    NUVORA_DB_TEXT(dstPath, setDstPath, DstPath)
    NUVORA_DB_TEXT(configJson, setConfigJson, ConfigJson)
    NUVORA_DB_TEXT(anotherAddTargetList, setAnotherAddTargetList, AnotherAddTargetList)
    NUVORA_DB_TEXT(isChildJob, setIsChildJob, IsChildJob)
    NUVORA_DB_TEXT(parentId, setParentId, ParentId)
    NUVORA_DB_TEXT(connectionName, setConnectionName, ConnectionName)

    // The row with this id; an empty Job (every field unset) when there is none.
    static DbResult<Job> get(qint64 id);
    // Every job of every connection, parents and children, in row id order.
    static DbResult<QList<Job>> getAll();
    // Inserts (replacing a row with the same id); returns the row id.
    static DbResult<qint64> insert(const Job& job);
    // Writes the set fields to the row with the job's id; returns the rows changed.
    static DbResult<int> update(const Job& job);
    static DbResult<int> updateParentId(qint64 id, qint64 parentId);
    static DbResult<int> remove(qint64 id);
    static DbResult<int> deleteChildJobs(qint64 parentId);
    // The child jobs listed by the parent, in the order of its list (an id
    // without a row gives an empty Job at its place). A list that is not JSON
    // or not an array, an element that is not an integer and a row that
    // cannot be read are errors: nothing of the list is given then.
    static DbResult<QList<Job>> getChildJobs(const std::optional<Job>& job);
    static DbResult<int> deleteJobByConnectionName(const QString& name);
    static DbResult<int> updateConnectionName(const QString& oldName, const QString& newName);

    // The 15 columns in order, null for an unset field (for the job exporter).
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};
