#pragma once
// The latest rclone statistics of every monitored job that has reported at
// least once: the list behind the Transferring tab, oldest first reporter
// first. Jobs run in this window from the moment a job is registered
// (addJob), before its first statistics answer, until it is removed.

#include "controller/api/api.h"
#include "model/job_group_info.h"
#include "util/async_mutex.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class JobGroupManager;

class CoreStatsNotifier : public QObject {
    Q_OBJECT
public:
    // `groups`: the table whose groups take each answer (the program's by default).
    explicit CoreStatsNotifier(JobGroupManager* groups = nullptr, QObject* parent = nullptr);

    // The program's store (coreStatsProvider), made on first use.
    static CoreStatsNotifier& instance();

    const QList<JobStatsItemJobId>& state() const { return m_state; }
    // A job is registered or listed: quitting now would end rclone's work.
    bool hasJobsRunning() const { return !m_monitored.isEmpty() || !m_state.isEmpty(); }
    bool isMonitored(qint64 jobId) const { return m_monitored.contains(jobId); }

    // Starts monitoring the id (no lock, no state change).
    void addJob(qint64 jobId);
    // Stops monitoring the id and drops its entry; an answer still on its way
    // for it is dropped when it arrives.
    QCoro::Task<void> removeJob(qint64 jobId);
    // Fetches the job's statistics (of `target`, the rclone it runs on; the
    // selected one when none) and stores them under the lock; nothing
    // for an id that is not monitored. The answer also goes into the job's
    // group. Requests of several jobs (and of one job) may be under way at
    // once: of one job's answers, only one asked later than the figures
    // stored is taken, so an answer that arrives late never replaces newer
    // figures. A read that fails changes nothing: the last figures read stay.
    QCoro::Task<void> coreStat(qint64 jobId, std::optional<API::Target> target = {});
    // Flips the entry's expanded flag.
    void toggleExpand(qint64 jobId);

signals:
    void changed();

private:
    void setState(QList<JobStatsItemJobId> state);

    JobGroupManager* m_groups;
    QList<JobStatsItemJobId> m_state;
    QList<qint64> m_monitored;
    AsyncMutex m_lock;
    // Requests are numbered as they are asked: per monitored job, the number
    // its monitoring began with and the number of the figures stored last.
    quint64 m_asked = 0;
    QHash<qint64, quint64> m_since;
    QHash<qint64, quint64> m_stored;
};
