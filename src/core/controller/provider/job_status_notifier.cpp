#include "controller/provider/job_status_notifier.h"

#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "util/log.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <chrono>

namespace {

bool pollsFast(JobGroupType t) {
    return t == JobGroupType::sync || t == JobGroupType::copy || t == JobGroupType::move ||
           t == JobGroupType::upload || t == JobGroupType::download;
}

bool listsNoFiles(JobGroupType t) {
    return t == JobGroupType::delete_ || t == JobGroupType::rename || t == JobGroupType::newFolder;
}

bool onEmbeddedRclone() {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    return c && c->isInternal;
}

QCoro::Task<void> sleepMs(int ms) { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }

} // namespace

JobStatusNotifier::JobStatusNotifier(CoreStatsNotifier* stats, CoreTransferredNotifier* transferred,
                                     JobGroupManager* groups, QObject* parent)
    : QObject(parent), m_stats(stats ? stats : &CoreStatsNotifier::instance()),
      m_transferred(transferred ? transferred : &CoreTransferredNotifier::instance()),
      m_groups(groups ? groups : &JobGroupManager::instance()) {}

JobStatusNotifier::~JobStatusNotifier() {
    *m_alive = false;
    if (m_timer)
        m_timer->stop();
}

JobStatusNotifier& JobStatusNotifier::instance() {
    static JobStatusNotifier* notifier = new JobStatusNotifier();
    return *notifier;
}

void JobStatusNotifier::setState(QList<JobStatusItem> state) {
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<void> JobStatusNotifier::addJobStatusFetch(qint64 jobId, QStringList paths, QString dstFs,
                                                       JobGroupType jobGroupType, QString srcFs,
                                                       JobStatusFetchOptions options) {
    // Not waited for: the table's lock orders it before every later lookup.
    m_groups->addOrUpdateJobGroupInfo(JobGroupInfo::groupName(jobId), jobGroupType, srcFs, dstFs,
                                      QDateTime::currentDateTime(), options.srcPath, options.dstPath,
                                      options.jobGroupVisible);
    {
        auto guard = co_await m_queueLock.lock();
        const QSet<QString> newPaths(paths.begin(), paths.end());
        if (m_paths.contains(jobId)) {
            m_paths[jobId].unite(newPaths);
        } else {
            // A folder is published for the newest job that touches it only.
            for (auto it = m_paths.begin(); it != m_paths.end(); ++it)
                it.value().subtract(newPaths);
            m_paths.insert(jobId, newPaths);
            if (options.onJobFinished)
                m_callbacks.insert(jobId, options.onJobFinished);
        }
    }
    m_stats->addJob(jobId);
    {
        auto guard = co_await m_queueLock.lock();
        m_jobQueue.push_back(jobId);
    }
    {
        auto guard = co_await m_timerLock.lock();
        if (!m_timer) {
            m_timer = std::make_unique<QTimer>();
            connect(m_timer.get(), &QTimer::timeout, this, [this] { processJobQueue(); });
            m_timer->start(m_timings.queueTick);
        }
    }
}

void JobStatusNotifier::removePathAfterDelay(const QString& path) { removePathLater(path); }

QCoro::Task<void> JobStatusNotifier::removePathLater(QString path) {
    const auto alive = m_alive;
    ++m_pendingChanges;
    co_await sleepMs(m_timings.removeDelay);
    if (!*alive)
        co_return;
    --m_pendingChanges;
    QList<JobStatusItem> next;
    for (const JobStatusItem& item : m_state)
        if (item.path != path)
            next.append(item);
    if (next.size() != m_state.size())
        setState(std::move(next));
}

QCoro::Task<void> JobStatusNotifier::processJobQueue() {
    const auto alive = m_alive;
    while (m_runningJobs < kMaxRunningJobs && !m_jobQueue.empty()) {
        qint64 jobId = 0;
        {
            auto guard = co_await m_queueLock.lock();
            if (!*alive)
                co_return;
            // Another run of the queue may have taken the last id meanwhile.
            if (m_jobQueue.empty() || m_runningJobs >= kMaxRunningJobs)
                co_return;
            jobId = m_jobQueue.front();
            m_jobQueue.pop_front();
            ++m_runningJobs;
        }
        runLoop(jobId);
    }
}

QCoro::Task<void> JobStatusNotifier::runLoop(qint64 jobId) {
    const auto alive = m_alive;
    ++m_loops;
    emit jobLoopStarted(jobId);
    try {
        co_await fetchJobStatus(jobId);
    } catch (const std::exception& e) {
        if (*alive)
            appLogDebug(QStringLiteral("Critical error while monitoring job %1: %2").arg(jobId).arg(QString::fromUtf8(e.what())));
    }
    if (!*alive)
        co_return;
    {
        auto guard = co_await m_queueLock.lock();
        --m_runningJobs;
    }
    --m_loops;
    emit jobLoopEnded(jobId);
    processJobQueue();
}

QCoro::Task<void> JobStatusNotifier::fetchJobStatus(qint64 jobId) {
    const auto alive = m_alive;
    QElapsedTimer lastStatusCheck;
    lastStatusCheck.start();
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
    const int interval =
        (onEmbeddedRclone() && group && pollsFast(group->jobGroupType)) ? m_timings.fastCycle : m_timings.slowCycle;
    int failures = 0;

    while (*alive) {
        if (!m_paths.contains(jobId))
            co_return; // ended by another loop of the same job, or dropped
        QString failure;
        try {
            if (!(group && listsNoFiles(group->jobGroupType)))
                startTransferred(jobId);
            if (lastStatusCheck.elapsed() >= m_timings.statusInterval) {
                const API::JobStatusReply reply = co_await API::getJobStatusReply(jobId);
                if (!*alive)
                    co_return;
                const JobStatus& status = reply.status;
                if (reply.jobNotFound) {
                    if (group)
                        group->setOutcome(JobOutcome::unknown,
                                          QStringLiteral("rclone no longer knows this job; its result is unknown"));
                    co_await finishJob(jobId, group);
                    co_return;
                }
                if (status.finished().value_or(false)) {
                    if (group) {
                        if (status.success().value_or(false))
                            group->setOutcome(JobOutcome::success, QString());
                        else
                            group->setOutcome(JobOutcome::failed, status.error().value_or(QString()));
                    }
                    co_await finishJob(jobId, group);
                    co_return;
                }
                if (!status.error().value_or(QString()).isEmpty()) {
                    // The status could not be had (no answer, another status, a bad answer).
                    failure = *status.error();
                } else {
                    startStats(jobId);
                    lastStatusCheck.restart();
                    failures = 0;
                }
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!*alive)
            co_return;
        if (!failure.isEmpty()) {
            ++failures;
            appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                            .arg(jobId)
                            .arg(failure)
                            .arg(failures));
            if (failures >= kMaxFailedCycles) {
                // The starter still learns that the run ended, with its result unknown.
                if (group)
                    group->setOutcome(JobOutcome::unknown,
                                      QStringLiteral("The job's status could not be read: ") + failure);
                co_await runCallback(jobId, group);
                if (!*alive)
                    co_return;
                co_await removeJobStatusFetch(jobId);
                co_await m_stats->removeJob(jobId);
                co_return;
            }
            // Ask again a status interval later: at most one status request a second.
            lastStatusCheck.restart();
        }
        co_await sleepMs(interval);
    }
}

QCoro::Task<void> JobStatusNotifier::finishJob(qint64 jobId, JobGroupInfoPtr group) {
    const auto alive = m_alive;
    // The final statistics reach the group before anyone reads it.
    co_await m_stats->coreStat(jobId);
    if (!*alive)
        co_return;
    co_await runCallback(jobId, group, true);
    if (!*alive)
        co_return;
    co_await removeJobStatusFetch(jobId);
    // Waited for, so that "jobs running" is false once the job's monitoring has ended.
    co_await m_stats->removeJob(jobId);
    // The last file list is merged and the group saved (not waited for).
    finalTransferred(jobId);
}

QCoro::Task<void> JobStatusNotifier::runCallback(qint64 jobId, JobGroupInfoPtr group, bool publish) {
    auto guard = co_await m_queueLock.lock();
    if (m_callbacks.contains(jobId)) {
        const JobFinishedCallback callback = m_callbacks.take(jobId);
        co_await callback(group);
    }
    if (publish) {
        const QSet<QString> paths = m_paths.value(jobId);
        m_published.insert(jobId);
        publishLater(QStringList(paths.begin(), paths.end()));
    }
}

QCoro::Task<void> JobStatusNotifier::addFoldersToNewestJob(QList<qint64> jobIds, QStringList paths) {
    bool merged = false;
    {
        auto guard = co_await m_queueLock.lock();
        for (auto it = jobIds.crbegin(); it != jobIds.crend() && !merged; ++it) {
            if (m_paths.contains(*it) && !m_published.contains(*it)) {
                m_paths[*it].unite(QSet<QString>(paths.begin(), paths.end()));
                merged = true;
            }
        }
    }
    if (!merged)
        publishLater(std::move(paths));
}

QCoro::Task<void> JobStatusNotifier::finalTransferred(qint64 jobId) {
    const auto alive = m_alive;
    // After a request still on its way, so that no merge lands after the save.
    while (*alive && m_transferredInFlight.contains(jobId))
        co_await sleepMs(5);
    if (!*alive)
        co_return;
    m_transferredInFlight.insert(jobId);
    try {
        co_await m_transferred->coreTransferred(jobId, true);
    } catch (...) {
    }
    if (*alive)
        m_transferredInFlight.remove(jobId);
}

QCoro::Task<void> JobStatusNotifier::removeJobStatusFetch(qint64 jobId) {
    auto guard = co_await m_queueLock.lock();
    m_paths.remove(jobId);
    m_published.remove(jobId);
    m_callbacks.remove(jobId);
}

QCoro::Task<void> JobStatusNotifier::publishLater(QStringList paths) {
    const auto alive = m_alive;
    ++m_pendingChanges;
    co_await sleepMs(m_timings.publishDelay);
    if (!*alive)
        co_return;
    --m_pendingChanges;
    for (const QString& path : paths) {
        QList<JobStatusItem> next = m_state;
        next.append(JobStatusItem{path});
        setState(std::move(next));
        if (!*alive)
            co_return;
    }
}

void JobStatusNotifier::startTransferred(qint64 jobId) {
    if (m_transferredInFlight.contains(jobId))
        return;
    m_transferredInFlight.insert(jobId);
    transferredOnce(jobId);
}

QCoro::Task<void> JobStatusNotifier::transferredOnce(qint64 jobId) {
    const auto alive = m_alive;
    try {
        co_await m_transferred->coreTransferred(jobId);
    } catch (...) {
    }
    if (*alive)
        m_transferredInFlight.remove(jobId);
}

void JobStatusNotifier::startStats(qint64 jobId) {
    if (m_statsInFlight.contains(jobId))
        return;
    m_statsInFlight.insert(jobId);
    statsOnce(jobId);
}

QCoro::Task<void> JobStatusNotifier::statsOnce(qint64 jobId) {
    const auto alive = m_alive;
    try {
        co_await m_stats->coreStat(jobId);
    } catch (...) {
    }
    if (*alive)
        m_statsInFlight.remove(jobId);
}
