#pragma once
// The program's table of job groups of this run, keyed by group name
// ("job/<id>"). Every operation but getJobGroupInfoNoWait runs under the
// table's asynchronous lock, so operations take effect in call order: a
// lookup issued after an add sees the added group.

#include "model/job_group_info.h"
#include "util/async_mutex.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

class JobGroupManager {
public:
    JobGroupManager() = default;
    JobGroupManager(const JobGroupManager&) = delete;
    JobGroupManager& operator=(const JobGroupManager&) = delete;

    // The program's table, made on first use.
    static JobGroupManager& instance();

    QCoro::Task<JobGroupInfoPtr> getJobGroupInfo(QString key);
    // At once, without the lock (views while building).
    JobGroupInfoPtr getJobGroupInfoNoWait(const QString& key) const { return m_groups.value(key); }
    // Stores the group under its name, replacing any group of that name.
    QCoro::Task<void> addJobGroupInfo(JobGroupInfoPtr info);
    // Stores a fresh group made from the arguments (totals at their start
    // values, its bytes not known yet, no files), replacing any group of that
    // name; holders of the old object keep it.
    QCoro::Task<void> addOrUpdateJobGroupInfo(QString jobGroupIdString, JobGroupType jobGroupType, QString srcRemote,
                                              QString dstRemote, QDateTime startTime, QString srcPath = QString(),
                                              QString dstPath = QString(), bool jobGroupVisible = true);
    QCoro::Task<void> removeJobGroupInfo(QString key);
    QCoro::Task<void> removeAllJobGroupInfos();

    // The groups in insertion order (a snapshot, without the lock).
    QList<JobGroupInfoPtr> groupsNoWait() const;
    int sizeNoWait() const { return int(m_order.size()); }

private:
    void put(const JobGroupInfoPtr& info);

    QHash<QString, JobGroupInfoPtr> m_groups;
    QList<QString> m_order;
    AsyncMutex m_lock;
};
