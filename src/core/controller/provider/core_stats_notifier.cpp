#include "controller/provider/core_stats_notifier.h"

#include "controller/api/api_jobs.h"
#include "controller/job_group_manager.h"
#include "util/log.h"

CoreStatsNotifier::CoreStatsNotifier(JobGroupManager* groups, QObject* parent)
    : QObject(parent), m_groups(groups ? groups : &JobGroupManager::instance()) {}

CoreStatsNotifier& CoreStatsNotifier::instance() {
    static CoreStatsNotifier* notifier = new CoreStatsNotifier();
    return *notifier;
}

void CoreStatsNotifier::setState(QList<JobStatsItemJobId> state) {
    m_state = std::move(state);
    emit changed();
}

void CoreStatsNotifier::addJob(qint64 jobId) {
    if (!m_monitored.contains(jobId)) {
        m_monitored.append(jobId);
        m_since.insert(jobId, ++m_asked);
        m_stored.remove(jobId);
    }
}

QCoro::Task<void> CoreStatsNotifier::removeJob(qint64 jobId) {
    auto guard = co_await m_lock.lock();
    m_monitored.removeAll(jobId);
    m_since.remove(jobId);
    m_stored.remove(jobId);
    QList<JobStatsItemJobId> next;
    for (const JobStatsItemJobId& e : m_state)
        if (e.jobId != jobId)
            next.append(e);
    if (next.size() != m_state.size())
        setState(std::move(next));
}

QCoro::Task<void> CoreStatsNotifier::coreStat(qint64 jobId, std::optional<API::Target> target) {
    if (!m_monitored.contains(jobId))
        co_return;
    // Asked without the lock: the jobs' requests do not wait for each other.
    const quint64 ticket = ++m_asked;
    try {
        const std::optional<StatsItem> answer = co_await API::coreStatsJob(jobId, std::move(target));
        if (!answer) {
            // Not figures of the job: the last ones read stay, in the list and in its group.
            appLogWarning(QStringLiteral("The statistics of job %1 could not be read; its last figures are kept").arg(jobId));
            co_return;
        }
        auto guard = co_await m_lock.lock();
        // Monitored still (and since before this request), and newer than the figures stored.
        if (!m_monitored.contains(jobId) || ticket < m_since.value(jobId) || ticket < m_stored.value(jobId))
            co_return;
        m_stored.insert(jobId, ticket);
        const StatsItem& stats = *answer;
        const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
        // Once quitting has asked rclone to stop the job, rclone's figures are
        // of a cancelled job (its plan shrinks to what was moved): the run
        // keeps the figures read before.
        if (group && group->endedByQuit)
            co_return;
        JobStatsItemJobId entry{jobId, stats, true};
        QList<JobStatsItemJobId> next;
        bool replaced = false;
        for (const JobStatsItemJobId& e : m_state) {
            if (e.jobId == jobId) {
                next.append(JobStatsItemJobId{jobId, stats, e.isExpanded});
                replaced = true;
            } else {
                next.append(e);
            }
        }
        if (!replaced)
            next.append(entry);
        setState(std::move(next));
        if (group)
            group->updateStats(stats);
    } catch (const std::exception& e) {
        appLogDebug(QStringLiteral("Error fetching job status for job %1: %2").arg(jobId).arg(QString::fromUtf8(e.what())));
    }
}

void CoreStatsNotifier::toggleExpand(qint64 jobId) {
    QList<JobStatsItemJobId> next = m_state;
    for (JobStatsItemJobId& e : next)
        if (e.jobId == jobId)
            e.isExpanded = !e.isExpanded;
    setState(std::move(next));
}
