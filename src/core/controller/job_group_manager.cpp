/*
 * Keeps the groups in a hash by name and, beside it, a list of the names that gives listings their
 * insertion order. Both must hold the same names, so put and the two removals change them together
 * under the lock. No coroutine suspends between the two changes, so code on the same thread that
 * reads without the lock finds them in step.
 */
#include "controller/job_group_manager.h"

JobGroupManager& JobGroupManager::instance() {
    static JobGroupManager manager;
    return manager;
}

// The name must be looked up before the insert, or a new group would never enter m_order. A
// replaced group keeps its old place in the order. The pointer is dereferenced, so callers pass a
// non-null one.
void JobGroupManager::put(const JobGroupInfoPtr& info) {
    if (!m_groups.contains(info->jobGroupIdString))
        m_order.append(info->jobGroupIdString);
    m_groups.insert(info->jobGroupIdString, info);
}

QCoro::Task<JobGroupInfoPtr> JobGroupManager::getJobGroupInfo(QString key) {
    auto guard = co_await m_lock.lock();
    co_return m_groups.value(key);
}

QCoro::Task<void> JobGroupManager::addJobGroupInfo(JobGroupInfoPtr info) {
    auto guard = co_await m_lock.lock();
    if (info)
        put(info);
}

QCoro::Task<void> JobGroupManager::addOrUpdateJobGroupInfo(QString jobGroupIdString, JobGroupType jobGroupType,
                                                           QString srcRemote, QString dstRemote, QDateTime startTime,
                                                           QString srcPath, QString dstPath, bool jobGroupVisible) {
    auto guard = co_await m_lock.lock();
    JobGroupInfoPtr group = JobGroupInfo::create(jobGroupIdString, srcRemote, srcPath, dstRemote, dstPath,
                                                 jobGroupType, startTime, jobGroupVisible);
    group->bytesKnown = false;  // until rclone's statistics give them
    put(group);
}

QCoro::Task<void> JobGroupManager::removeJobGroupInfo(QString key) {
    auto guard = co_await m_lock.lock();
    if (m_groups.remove(key))
        m_order.removeOne(key);
}

QCoro::Task<void> JobGroupManager::removeAllJobGroupInfos() {
    auto guard = co_await m_lock.lock();
    m_groups.clear();
    m_order.clear();
}

QList<JobGroupInfoPtr> JobGroupManager::groupsNoWait() const {
    QList<JobGroupInfoPtr> list;
    for (const QString& key : m_order)
        list.append(m_groups.value(key));
    return list;
}
