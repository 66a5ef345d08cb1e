#include "controller/provider/job_status_notifier.h"

#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/group_end.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/signal_wait.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How many jobs of one action a poll loop asks about at once.
constexpr qsizetype kStatusesAtOnce = 6;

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

// The end of an action's jobs `ids` as one, from the ends `ends` holds.
JobStatusFetchOptions::JobEnd combinedEnd(const QList<qint64>& ids,
                                          const QHash<qint64, JobStatusFetchOptions::JobEnd>& ends);

// Runs a starter's finish callback; what it threw, or nothing.
QCoro::Task<QString> finishStepError(JobFinishedCallback callback, JobGroupInfoPtr group) {
    try {
        co_await callback(group);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    } catch (...) {
        co_return QStringLiteral("unknown error");
    }
    co_return QString();
}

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

JobStatusNotifier::Server JobStatusNotifier::currentServer() {
    Server server;
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    if (!c)
        return server;
    server.address = c->remoteAddress;
    if (c->isInternal) {
        if (EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current())
            server.pid = manager->processId();
    }
    return server;
}

QString JobStatusNotifier::serverGoneReason(const Server& server, const API::Target& target) {
    if (server.pid != 0) {
        const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
        const qint64 runningPid = manager ? manager->processId() : 0;
        return runningPid == server.pid ? QString() : AppLocalizations::current().jobEndedRcloneStopped();
    }
    const ConnectionController& connections = ConnectionController::instance();
    const auto reaches = [&](const ConnectionInfoPtr& c) {
        return c && c->remoteAddress == server.address && API::rcloneKeyOf(c) == target.rcloneKey;
    };
    if (reaches(connections.selectedConnection()) || reaches(connections.internalConnection())) return {};
    for (const ConnectionInfoPtr& c : connections.connections())
        if (reaches(c)) return {};
    if (connections.wasDeleted(target.rcloneKey)) return AppLocalizations::current().jobEndedConnectionDeleted();
    return AppLocalizations::current().jobEndedConnectionChanged();
}

std::optional<API::Target> JobStatusNotifier::targetOf(qint64 jobId) const {
    const auto it = m_targets.constFind(jobId);
    if (it == m_targets.cend()) return std::nullopt;
    return *it;
}

QString JobStatusNotifier::serverGoneReason(qint64 jobId) const {
    const auto known = m_servers.constFind(jobId);
    if (known == m_servers.cend())
        return {};
    if (const auto target = m_targets.constFind(jobId); target != m_targets.cend())
        return serverGoneReason(*known, *target);
    const Server now = currentServer();
    if (now == *known)
        return {};
    // The embedded rclone the job ran on is no longer the one running (it
    // ended, or another was started): the job ended with it.
    const EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
    const qint64 runningPid = manager ? manager->processId() : 0;
    if (known->pid != 0 && runningPid != known->pid)
        return AppLocalizations::current().jobEndedRcloneStopped();
    return AppLocalizations::current().jobEndedConnectionChanged();
}

JobStatusNotifier& JobStatusNotifier::instance() {
    static JobStatusNotifier* notifier = new JobStatusNotifier();
    return *notifier;
}

void JobStatusNotifier::setState(QList<JobStatusItem> state) {
    m_state = std::move(state);
    emit changed();
}

JobStatusNotifier::StartUnderWay::StartUnderWay(JobStatusNotifier* monitor) : m_monitor(monitor) {
    if (m_monitor)
        ++m_monitor->m_startsUnderWay;
}

JobStatusNotifier::StartUnderWay::StartUnderWay(StartUnderWay&& other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr)) {}

JobStatusNotifier::StartUnderWay& JobStatusNotifier::StartUnderWay::operator=(StartUnderWay&& other) noexcept {
    if (this != &other) {
        end();
        m_monitor = std::exchange(other.m_monitor, nullptr);
    }
    return *this;
}

JobStatusNotifier::StartUnderWay::~StartUnderWay() { end(); }

void JobStatusNotifier::StartUnderWay::end() {
    if (m_monitor)
        --m_monitor->m_startsUnderWay;
    m_monitor = nullptr;
}

QCoro::Task<void> JobStatusNotifier::addJobStatusFetch(qint64 jobId, QStringList paths, QString dstFs,
                                                       JobGroupType jobGroupType, QString srcFs,
                                                       JobStatusFetchOptions options) {
    const auto alive = m_alive;
    const Server server =
        options.target ? Server{options.target->address, options.targetPid} : currentServer();
    // Job numbers are each rclone's own: another rclone's job of this number
    // that is still followed is another job, and this one waits for its end.
    const std::chrono::milliseconds lookAgain(500);
    while (*alive && m_paths.contains(jobId) && m_servers.value(jobId) != server)
        co_await waitForSignal(this, &JobStatusNotifier::jobLoopEnded, lookAgain);
    if (!*alive) co_return;
    // The job runs from now on: quitting before its first statistics answer
    // must still ask first.
    m_stats->addJob(jobId);
    if (options.continues) {
        // The group is the earlier entry's from the first: every save and
        // every listing of it is that entry's.
        const QString name = JobGroupInfo::groupName(jobId);
        const QDateTime now = QDateTime::currentDateTime();
        co_await m_groups->addOrUpdateJobGroupInfo(name, jobGroupType, srcFs, dstFs, now, options.srcPath,
                                                   options.dstPath, options.jobGroupVisible);
        if (const JobGroupInfoPtr group = m_groups->getJobGroupInfoNoWait(name)) {
            group->sessionId = options.continues->sessionId;
            group->runKey = options.continues->runKey;
            if (options.continues->startTime.isValid())
                group->startTime = options.continues->startTime;
        }
    } else {
        // Not waited for: the table's lock orders it before every later lookup.
        // An action of many jobs began with its first: its entry starts then.
        const QDateTime start = options.startedAt.isValid() ? options.startedAt : QDateTime::currentDateTime();
        QCoro::Task<void> added = m_groups->addOrUpdateJobGroupInfo(
            JobGroupInfo::groupName(jobId), jobGroupType, srcFs, dstFs, start,
            options.srcPath, options.dstPath, options.jobGroupVisible);
        // Every job of the action has ended already: the group takes that end
        // now, before anything (a quit) can look at it as running.
        QList<qint64> all{jobId};
        for (const qint64 id : options.batchJobIds)
            if (id >= 0 && id != jobId) all.append(id);
        const bool allEnded =
            std::all_of(all.cbegin(), all.cend(), [&](qint64 id) { return options.endedJobs.contains(id); });
        if (allEnded) {
            co_await std::move(added);
            if (const JobGroupInfoPtr group =
                    m_groups->getJobGroupInfoNoWait(JobGroupInfo::groupName(jobId))) {
                const JobStatusFetchOptions::JobEnd end = combinedEnd(all, options.endedJobs);
                group->setOutcome(end.outcome, end.error);
                // Its last job has just ended: the action ran from its start until now.
                if (group->startTime.isValid())
                    group->ranSeconds = double(group->startTime.msecsTo(QDateTime::currentDateTime())) / 1000.0;
            }
        }
    }
    // The rclone it runs on: its rows open their folders only there.
    {
        const QString rclone = options.target ? options.target->rcloneKey : API::selectedRcloneKey();
        if (const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId)))
            group->rclone = rclone;
        if (!*alive) co_return;
    }
    // A job started with a group of its own (an explorer's item) keeps it
    // with its entry: stored at a quit with the job going on, it is the entry
    // the next start completes.
    const QString itemGroup = API::runGroupOn(server.address, jobId);
    if (API::isItemGroup(itemGroup)) {
        const QString name = JobGroupInfo::groupName(jobId);
        if (const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(name))
            group->rcloneGroup = itemGroup;
    }
    {
        auto guard = co_await m_queueLock.lock();
        const QSet<QString> newPaths(paths.begin(), paths.end());
        const QSet<QString> filesOnly(options.filesOnlyPaths.begin(), options.filesOnlyPaths.end());
        if (m_paths.contains(jobId)) {
            // Files only in a folder while every registration of the job says so.
            QSet<QString>& only = m_filesOnly[jobId];
            for (const QString& path : newPaths) {
                if (!filesOnly.contains(path))
                    only.remove(path);
                else if (!m_touched[jobId].contains(path))
                    only.insert(path);
            }
            m_paths[jobId].unite(newPaths);
            m_touched[jobId].unite(newPaths);
        } else {
            m_filesOnly.insert(jobId, filesOnly & newPaths);
            // A folder is published for the newest job that touches it only.
            for (auto it = m_paths.begin(); it != m_paths.end(); ++it)
                it.value().subtract(newPaths);
            m_paths.insert(jobId, newPaths);
            m_touched.insert(jobId, newPaths);
            m_servers.insert(jobId, server);
            if (options.target) m_targets.insert(jobId, *options.target);
            if (!options.batchJobIds.isEmpty()) {
                // A batch may hold thousands of jobs: each is looked for in a set.
                QList<qint64> others;
                QSet<qint64> seen;
                seen.reserve(options.batchJobIds.size());
                for (qint64 id : options.batchJobIds)
                    if (id >= 0 && id != jobId && !seen.contains(id)) {
                        seen.insert(id);
                        others.append(id);
                    }
                m_batches.insert(jobId, others);
            }
            if (!options.endedJobs.isEmpty()) m_batchEnds.insert(jobId, options.endedJobs);
            if (options.onJobFinished)
                m_callbacks.insert(jobId, options.onJobFinished);
            if (options.endSteps)
                m_endSteps.insert(jobId, *options.endSteps);
            if (options.quick)
                m_quick.insert(jobId);
        }
    }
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
    // A free poll slot takes the job at once rather than at the next tick:
    // a short action is seen to end within a fraction of a second.
    processJobQueue();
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
    QString critical;
    try {
        co_await fetchJobStatus(jobId);
    } catch (const std::exception& e) {
        critical = QString::fromUtf8(e.what());
    } catch (...) {
        critical = QStringLiteral("unknown error");
    }
    if (!*alive)
        co_return;
    if (!critical.isEmpty()) {
        appLogError(QStringLiteral("Critical error while monitoring job %1: %2").arg(jobId).arg(critical));
        co_await releaseAfterError(jobId, critical);
        if (!*alive)
            co_return;
    }
    {
        auto guard = co_await m_queueLock.lock();
        --m_runningJobs;
    }
    --m_loops;
    emit jobLoopEnded(jobId);
    processJobQueue();
}

namespace {

// How one rclone job of a watched action ended.
struct Ending {
    JobOutcome outcome = JobOutcome::running;
    QString error;
};

// The ending a status answer gives, or nothing while the job runs.
std::optional<Ending> endingOf(const API::JobStatusReply& reply) {
    if (reply.jobNotFound) return Ending{JobOutcome::unknown, AppLocalizations::current().jobNoLongerKnown()};
    if (!reply.status.finished().value_or(false))
        return std::nullopt;
    if (reply.status.success().value_or(false))
        return Ending{JobOutcome::success, QString()};
    return Ending{JobOutcome::failed, reply.status.error().value_or(QString())};
}

// The endings of every job of an action as one: failed when any failed (with
// every reason, once each), else unknown when any is unknown, else success.
Ending combined(const QList<Ending>& endings) {
    Ending out{JobOutcome::success, QString()};
    QStringList reasons;
    for (const Ending& e : endings) {
        if (e.outcome == JobOutcome::failed)
            out.outcome = JobOutcome::failed;
        else if (e.outcome == JobOutcome::unknown && out.outcome == JobOutcome::success)
            out.outcome = JobOutcome::unknown;
        if (e.outcome != JobOutcome::success && !e.error.isEmpty() && !reasons.contains(e.error))
            reasons.append(e.error);
    }
    out.error = reasons.join(QLatin1Char('\n'));
    return out;
}

JobStatusFetchOptions::JobEnd combinedEnd(const QList<qint64>& ids,
                                          const QHash<qint64, JobStatusFetchOptions::JobEnd>& ends) {
    QList<Ending> endings;
    for (const qint64 id : ids)
        if (const auto it = ends.constFind(id); it != ends.cend())
            endings.append(Ending{it->outcome, it->error});
    const Ending all = combined(endings);
    return JobStatusFetchOptions::JobEnd{all.outcome, all.error};
}

} // namespace

QCoro::Task<void> JobStatusNotifier::fetchJobStatus(qint64 jobId) {
    const auto alive = m_alive;
    QElapsedTimer lastStatusCheck;
    lastStatusCheck.start();
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
    const std::optional<API::Target> target = targetOf(jobId);
    const bool embedded =
        target ? target->rcloneKey == QLatin1String(API::kEmbeddedRclone) : onEmbeddedRclone();
    const int interval =
        (embedded && group && pollsFast(group->jobGroupType)) ? m_timings.fastCycle : m_timings.slowCycle;
    int failures = 0;
    int statusChecks = 0;
    const bool quick = m_quick.contains(jobId);
    const QList<int>& firstChecks = quick ? m_timings.quickStatusChecks : m_timings.firstStatusChecks;
    // When the next status request is due, counted from the previous one.
    const auto statusDue = [&] {
        if (statusChecks < firstChecks.size())
            return qMin(firstChecks[statusChecks], m_timings.statusInterval);
        return m_timings.statusInterval;
    };
    // rclone's start time of the job, as first reported: an answer with
    // another one is about another job of the same number.
    std::optional<QString> startedAt;
    // The jobs of the action whose end is still to be seen (this one first);
    // those whose end the starter saw are not asked about again.
    const QHash<qint64, JobStatusFetchOptions::JobEnd> seenEnds = m_batchEnds.value(jobId);
    QList<qint64> pending;
    QList<Ending> endings;
    QList<qint64> all{jobId};
    all += m_batches.value(jobId);
    for (const qint64 id : all) {
        if (const auto it = seenEnds.constFind(id); it != seenEnds.cend())
            endings.append(Ending{it->outcome, it->error});
        else
            pending.append(id);
    }
    bool askNow = false;
    bool ended = false;
    if (pending.isEmpty()) {
        const Ending whole = combined(endings);
        if (group && group->outcome == JobOutcome::running) group->setOutcome(whole.outcome, whole.error);
        ended = true;
    }
    // A quick job's files are listed while it runs once a status said it
    // still runs: most end before their first status answer, and their
    // files are read once, at the end.
    bool seenRunning = !quick;
    // rclone said it no longer knows a job of the action (it forgot it, or it
    // is another rclone now): what it would tell of the job's group now is
    // not the job's, so the figures stay the last ones read.
    bool forgotten = false;
    // Since when the status cannot be read (invalid while it can). Shared
    // with the check of an answer that is late.
    const auto outage = std::make_shared<QElapsedTimer>();
    // The job's files are asked for as often as its status, however short
    // the cycle: the jobs area shows no more, and each request is a call
    // rclone serves while it copies.
    QElapsedTimer lastFiles;
    const auto askFiles = [&] {
        if (lastFiles.isValid() && lastFiles.elapsed() < m_timings.statusInterval)
            return;
        if (startTransferred(jobId))
            lastFiles.start();
    };

    while (*alive && !ended) {
        if (!m_paths.contains(jobId))
            co_return; // ended by another loop of the same job, or dropped
        if (const QString gone = serverGoneReason(jobId); !gone.isEmpty()) {
            co_await endOnLostServer(jobId, group, gone);
            co_return;
        }
        if (pending.isEmpty()) {
            ended = true; // never asks about an id it no longer follows
            break;
        }
        QString failure;
        try {
            if (seenRunning && !(group && listsNoFiles(group->jobGroupType)))
                askFiles();
            if (askNow || lastStatusCheck.elapsed() >= statusDue()) {
                askNow = false;
                // The jobs of an action of many (a delete's batch) are asked
                // a few at once, in order; their answers are taken in that
                // order, up to the first job that has not ended.
                const QList<qint64> asking = pending.mid(0, kStatusesAtOnce);
                // An answer that is late already says that the status cannot
                // be read for now; the request waits for its own timeout.
                const auto answered = std::make_shared<bool>(false);
                QTimer::singleShot(m_timings.statusOverdue, this, [this, alive, answered, outage, group, jobId] {
                    if (*alive && !*answered && m_paths.contains(jobId))
                        noteStatusUnreadable(jobId, group, *outage, QStringLiteral("no answer yet"));
                });
                std::vector<QCoro::Task<API::JobStatusReply>> requests;
                requests.reserve(asking.size());
                for (const qint64 id : asking)
                    requests.push_back(API::getJobStatusReply(id, target));
                QList<API::JobStatusReply> replies;
                for (QCoro::Task<API::JobStatusReply>& request : requests) {
                    API::JobStatusReply reply = co_await std::move(request);
                    replies.append(std::move(reply));
                }
                *answered = true;
                if (!*alive)
                    co_return;
                if (!m_paths.contains(jobId))
                    co_return; // ended meanwhile (the program quits): its end stays as recorded
                // An answer that arrives once the server is gone may come from
                // the new one, about another job with this number.
                if (const QString gone = serverGoneReason(jobId); !gone.isEmpty()) {
                    co_await endOnLostServer(jobId, group, gone);
                    co_return;
                }
                for (qsizetype i = 0; i < asking.size() && !ended; ++i) {
                    const qint64 asked = asking.at(i);
                    const API::JobStatusReply& reply = replies.at(i);
                    if (asked == jobId && reply.status.startTime() && !reply.jobNotFound) {
                        if (!startedAt)
                            startedAt = reply.status.startTime();
                        else if (*startedAt != *reply.status.startTime()) {
                            const QString stopped = AppLocalizations::current().jobEndedRcloneStopped();
                            co_await endOnLostServer(jobId, group, stopped);
                            co_return;
                        }
                    }
                    std::optional<Ending> ending = endingOf(reply);
                    bool notKnown = reply.jobNotFound;
                    // rclone forgot the job of a single item after its end (a
                    // minute by default, while it waited its turn here): its
                    // statistics group on its rclone still tells that end.
                    if (notKnown && asked == jobId && !m_batches.contains(jobId) &&
                        !(group && group->endedByQuit)) {
                        const std::optional<JobStatusFetchOptions::JobEnd> read = co_await endFromGroup(jobId, target);
                        if (!*alive || !m_paths.contains(jobId))
                            co_return;
                        if (read) {
                            ending = Ending{read->outcome, read->error};
                            notKnown = false;
                        }
                    }
                    // Quitting asked rclone to stop this job: quitting records how
                    // it ended, with the figures known until then.
                    if (ending && group && group->endedByQuit)
                        co_return;
                    if (ending) {
                        noteStatusReadable(jobId, group, *outage);
                        forgotten = forgotten || notKnown;
                        endings.append(*ending);
                        if (m_batches.contains(jobId))
                            m_batchEnds[jobId].insert(
                                asked, JobStatusFetchOptions::JobEnd{ending->outcome, ending->error});
                        pending.removeFirst();
                        // The next job of the action is asked at once.
                        askNow = true;
                        failures = 0;
                        // A job on its own: rclone's times are the group's (a batch's are its action's).
                        if (asked == jobId && group && !reply.jobNotFound && !m_batches.contains(jobId))
                            group->takeRcloneTimes(reply.status.startTime().value_or(QString()),
                                                   reply.status.endTime().value_or(QString()));
                        if (pending.isEmpty()) {
                            const Ending all = combined(endings);
                            if (group)
                                group->setOutcome(all.outcome, all.error);
                            if (group && m_batches.contains(jobId) && group->startTime.isValid())
                                group->ranSeconds =
                                    double(group->startTime.msecsTo(QDateTime::currentDateTime())) / 1000.0;
                            // Finished outside this block: an error of the finish is
                            // not a failed status read.
                            ended = true;
                        }
                        continue;
                    }
                    askNow = false;
                    if (!reply.status.error().value_or(QString()).isEmpty()) {
                        // The status could not be had (no answer, another status, a bad answer).
                        failure = *reply.status.error();
                    } else {
                        noteStatusReadable(jobId, group, *outage);
                        if (asked == jobId) {
                            startStats(jobId);
                            if (!seenRunning && !(group && listsNoFiles(group->jobGroupType))) {
                                seenRunning = true;
                                askFiles();
                            }
                        }
                        lastStatusCheck.restart();
                        ++statusChecks;
                        failures = 0;
                    }
                    break;
                }
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!*alive)
            co_return;
        if (ended || askNow)
            continue;
        if (!failure.isEmpty()) {
            ++failures;
            appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                            .arg(jobId)
                            .arg(failure)
                            .arg(failures));
            noteStatusUnreadable(jobId, group, *outage, failure);
            if (outage->elapsed() >= m_timings.outageLimit) {
                // rclone has said nothing about the job for long: its result
                // cannot be known. The starter learns that, and the run is stored.
                const int minutes = qMax(1, int((m_timings.outageLimit + 30000) / 60000));
                const QString reason = AppLocalizations::current().jobStatusOutage(minutes);
                appLogWarning(QStringLiteral("Job %1 ended: %2 (last failure: %3)").arg(jobId).arg(reason, failure));
                if (group) {
                    group->setOutcome(JobOutcome::unknown, reason);
                    group->speed = 0.0;
                }
                co_await finishJob(jobId, group, true);
                co_return;
            }
            // Ask again a status interval later: at most one status request a second.
            lastStatusCheck.restart();
            statusChecks = qMax(statusChecks, int(firstChecks.size()));
        }
        // Sleep for the cycle, or until the next status request is due.
        const qint64 untilStatus = qMax<qint64>(0, statusDue() - lastStatusCheck.elapsed());
        co_await sleepMs(int(qMin<qint64>(interval, qMax<qint64>(1, untilStatus))));
    }
    if (*alive && ended) {
        if (forgotten && group)
            group->speed = 0.0;
        co_await finishJob(jobId, group, forgotten);
    }
}

void JobStatusNotifier::noteStatusUnreadable(qint64 jobId, const JobGroupInfoPtr& group, QElapsedTimer& outage,
                                             const QString& why) {
    if (outage.isValid())
        return;
    outage.start();
    appLogWarning(QStringLiteral("The status of job %1 cannot be read (%2); the job is still watched for up to %3 s "
                                 "without an answer")
                      .arg(jobId)
                      .arg(why)
                      .arg(m_timings.outageLimit / 1000));
    if (group && group->outcome == JobOutcome::running) {
        group->statusUnreadableSince = QDateTime::currentDateTime();
        m_transferred->groupChanged(group);
    }
}

void JobStatusNotifier::noteStatusReadable(qint64 jobId, const JobGroupInfoPtr& group, QElapsedTimer& outage) {
    if (!outage.isValid())
        return;
    appLogInfo(QStringLiteral("rclone answers about job %1 again, after %2 ms").arg(jobId).arg(outage.elapsed()));
    outage.invalidate();
    if (group && group->statusUnreadableSince.isValid()) {
        group->statusUnreadableSince = QDateTime();
        m_transferred->groupChanged(group);
    }
}

QCoro::Task<void> JobStatusNotifier::releaseAfterError(qint64 jobId, QString error) {
    if (!m_paths.contains(jobId))
        co_return; // finished or released by another loop already
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(JobGroupInfo::groupName(jobId));
    if (group && group->outcome == JobOutcome::running)
        group->setOutcome(JobOutcome::unknown, QStringLiteral("The job could not be followed: ") + error);
    bool released = false;
    try {
        co_await finishJob(jobId, group, true);
        released = true;
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("Job %1 could not be finished: %2").arg(jobId).arg(QString::fromUtf8(e.what())));
    }
    if (!released) {
        co_await removeJobStatusFetch(jobId);
        co_await m_stats->removeJob(jobId);
    }
}

QCoro::Task<void> JobStatusNotifier::endOnLostServer(qint64 jobId, JobGroupInfoPtr group, QString reason) {
    appLogWarning(QStringLiteral("Job %1 ended with its server: %2").arg(jobId).arg(reason));
    if (group) {
        // Nothing of the new server is about this job: its figures stay as last seen.
        const bool stopped = reason == AppLocalizations::current().jobEndedRcloneStopped();
        group->setOutcome(stopped ? JobOutcome::failed : JobOutcome::unknown, reason);
        // Only the way to it is gone: that rclone goes on with the job.
        group->leftToItsRclone = !stopped;
        group->speed = 0.0;
    }
    co_await finishJob(jobId, group, true);
}

QCoro::Task<void> JobStatusNotifier::finishJob(qint64 jobId, JobGroupInfoPtr group, bool serverGone) {
    const auto alive = m_alive;
    if (group)
        group->statusUnreadableSince = QDateTime(); // its end is known now (or known to be unknown)
    if (m_paths.contains(jobId) && !m_endKnown.contains(jobId)) {
        m_endKnown.insert(jobId);
        emit jobEndKnown(jobId);
        if (!*alive)
            co_return;
    }
    if (!serverGone) {
        // The last file list and the final statistics, both asked once the
        // job has ended (so both are rclone's totals of the whole job) and at
        // once, are in before the starter and the views are told.
        QCoro::Task<void> files = finalTransferred(jobId);
        const std::optional<API::Target> target = targetOf(jobId);
        QCoro::Task<void> figures = m_stats->coreStat(jobId, target);
        co_await std::move(files);
        if (!*alive)
            co_return;
        co_await std::move(figures);
        if (!*alive)
            co_return;
    }
    countBatch(jobId, group);
    co_await runCallback(jobId, group, true);
    if (!*alive)
        co_return;
    const QList<qint64> others = m_batches.value(jobId);
    const Server server = m_servers.value(jobId);
    const std::optional<API::Target> target = targetOf(jobId);
    co_await removeJobStatusFetch(jobId);
    // Waited for, so that "jobs running" is false once the job's monitoring has ended.
    co_await m_stats->removeJob(jobId);
    if (!*alive)
        co_return;
    // The group is saved as it ended.
    co_await m_transferred->storeGroup(group);
    if (!*alive) co_return;
    // Its final figures were read here (a quit, a lost server or a job rclone
    // forgot leave rclone's groups as they are).
    if (!serverGone) dropStatsGroups(jobId, others, group, server, target);
}

void JobStatusNotifier::countBatch(qint64 jobId, const JobGroupInfoPtr& group) const {
    if (!group || !m_batches.contains(jobId)) return;
    const QHash<qint64, JobStatusFetchOptions::JobEnd> ends = m_batchEnds.value(jobId);
    qint64 done = 0;
    qint64 failed = 0;
    for (const JobStatusFetchOptions::JobEnd& end : ends) {
        done += end.outcome == JobOutcome::success;
        failed += end.outcome == JobOutcome::failed;
    }
    group->totalTransfers = 1 + m_batches.value(jobId).size();
    group->doneTransfers = done;
    group->errors = failed;
    if (group->endedWithoutSuccess() && group->errors < 1) group->errors = 1;
}

QCoro::Task<void> JobStatusNotifier::dropStatsGroups(qint64 jobId, QList<qint64> others,
                                                     JobGroupInfoPtr group, Server server,
                                                     std::optional<API::Target> target) {
    const auto alive = m_alive;
    // Kept while its figures are not stored, or its end is not decided.
    if (!group || !group->storeError.isEmpty() ||
        (group->outcome != JobOutcome::success && group->outcome != JobOutcome::failed))
        co_return;
    ++m_dropsUnderWay;
    const auto over = qScopeGuard([this, alive] {
        if (*alive) --m_dropsUnderWay;
    });
    // A request of the job's polls still on its way would make the group again.
    while (*alive && (m_statsInFlight.contains(jobId) || m_transferredInFlight.contains(jobId)))
        co_await sleepMs(5);
    QList<qint64> ids{jobId};
    ids += others;
    // A batch may hold thousands of jobs: a few requests at once.
    constexpr qsizetype kAtOnce = 8;
    for (qsizetype from = 0; from < ids.size(); from += kAtOnce) {
        // The job's rclone gone (or, for a job of the selected rclone, another
        // one selected): the groups there are not those of the job's.
        if (!*alive || (target ? !serverGoneReason(server, *target).isEmpty() : currentServer() != server))
            co_return;
        std::vector<QCoro::Task<bool>> requests;
        // The groups of the job's own rclone (a job of the same number on
        // the selected one may carry another group).
        const std::optional<QString> on = target ? std::optional<QString>(target->address) : std::nullopt;
        for (const qint64 id : ids.mid(from, kAtOnce)) {
            const QString name = API::statsGroupOf(id, on);
            // A run's group is read again (its history row, the next start).
            if (!API::isRunGroup(name)) requests.push_back(API::deleteStatsGroup(name, target));
        }
        for (QCoro::Task<bool>& request : requests)
            co_await std::move(request);
    }
}

QCoro::Task<std::optional<JobStatusFetchOptions::JobEnd>> JobStatusNotifier::endFromGroup(
    qint64 jobId, std::optional<API::Target> target) {
    // The job's own group there: the one its start gave it, else rclone's "job/N".
    const std::optional<QString> on = target ? std::optional<QString>(target->address) : std::nullopt;
    const QString name = API::statsGroupOf(jobId, on);
    QString why;
    const std::optional<QSet<QString>> groups = co_await API::listStatsGroups(&why, target);
    if (!groups) {
        appLogWarning(QStringLiteral("rclone no longer knows job %1, and its statistics groups cannot be read: %2")
                          .arg(jobId)
                          .arg(why));
        co_return std::nullopt;
    }
    const GroupEnd read = co_await endOfGroup(name, groups->contains(name), target);
    if (read.read != GroupEnd::Read::ended) {
        appLogWarning(QStringLiteral("rclone no longer knows job %1, and its group %2 tells nothing of its end")
                          .arg(jobId)
                          .arg(name));
        co_return std::nullopt;
    }
    appLogInfo(QStringLiteral("rclone no longer knows job %1; its group %2 tells its end: %3")
                   .arg(jobId)
                   .arg(name, read.failed ? QStringLiteral("error: ") + read.error : QStringLiteral("success")));
    co_return JobStatusFetchOptions::JobEnd{read.end.outcome, read.failed ? read.error : QString()};
}

QCoro::Task<bool> JobStatusNotifier::stopJob(qint64 jobId) {
    if (!m_paths.contains(jobId)) {
        // Its monitoring ended meanwhile: it has ended, nothing is left to stop.
        appLogInfo(QStringLiteral("Job %1 is not stopped: it has ended already").arg(jobId));
        co_return true;
    }
    if (const QString gone = serverGoneReason(jobId); !gone.isEmpty()) {
        appLogWarning(QStringLiteral("Job %1 is not stopped: its rclone is gone (%2)").arg(jobId).arg(gone));
        co_return false;
    }
    // A job without a target of its own is followed only while its rclone
    // is the selected one (it is, its server not being gone).
    std::optional<API::Target> target = targetOf(jobId);
    if (!target) target = API::selectedTarget();
    if (!target) {
        appLogWarning(QStringLiteral("Job %1 is not stopped: no connection is selected").arg(jobId));
        co_return false;
    }
    const bool stopped = co_await API::cancelJob(jobId, target);
    co_return stopped;
}

QCoro::Task<void> JobStatusNotifier::endNow(qint64 jobId) {
    if (!m_paths.contains(jobId))
        co_return;
    const QString name = JobGroupInfo::groupName(jobId);
    const JobGroupInfoPtr group = co_await m_groups->getJobGroupInfo(name);
    if (group)
        group->speed = 0.0;
    co_await finishJob(jobId, group, true);
}

QCoro::Task<void> JobStatusNotifier::runCallback(qint64 jobId, JobGroupInfoPtr group, bool publish) {
    auto guard = co_await m_queueLock.lock();
    if (m_callbacks.contains(jobId)) {
        const JobFinishedCallback callback = m_callbacks.take(jobId);
        // A failed finish step is the starter's: the job still ends here.
        const QString failed = co_await finishStepError(callback, group);
        if (!failed.isEmpty())
            appLogError(QStringLiteral("The finish step of job %1 failed: %2").arg(jobId).arg(failed));
    }
    if (publish) {
        // Every folder the job changed, also one that a newer registration took
        // over: what this job made shows now, even while another job on the
        // same folder still runs (that one publishes it again when it ends).
        const QSet<QString> paths = m_touched.value(jobId);
        const QSet<QString> filesOnly = m_filesOnly.value(jobId);
        m_published.insert(jobId);
        QList<JobStatusItem> now;
        for (const QString& path : paths)
            now.append(JobStatusItem{path, !filesOnly.contains(path)});
        if (!now.isEmpty())
            publishLater(std::move(now));
    }
}

QCoro::Task<void> JobStatusNotifier::addFoldersToNewestJob(QList<qint64> jobIds, QStringList paths) {
    bool merged = false;
    {
        auto guard = co_await m_queueLock.lock();
        for (auto it = jobIds.crbegin(); it != jobIds.crend() && !merged; ++it) {
            if (m_paths.contains(*it) && !m_published.contains(*it)) {
                m_paths[*it].unite(QSet<QString>(paths.begin(), paths.end()));
                m_touched[*it].unite(QSet<QString>(paths.begin(), paths.end()));
                m_filesOnly[*it].subtract(QSet<QString>(paths.begin(), paths.end()));
                merged = true;
            }
        }
    }
    if (!merged) {
        QList<JobStatusItem> now;
        for (const QString& path : std::as_const(paths))
            now.append(JobStatusItem{path});
        publishLater(std::move(now));
    }
}

QCoro::Task<void> JobStatusNotifier::finalTransferred(qint64 jobId) {
    const auto alive = m_alive;
    // After a request still on its way, so that no merge lands after this one.
    while (*alive && m_transferredInFlight.contains(jobId))
        co_await sleepMs(5);
    if (!*alive)
        co_return;
    m_transferredInFlight.insert(jobId);
    try {
        const std::optional<API::Target> target = targetOf(jobId);
        co_await m_transferred->coreTransferred(jobId, false, target);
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
    m_endSteps.remove(jobId);
    m_touched.remove(jobId);
    m_filesOnly.remove(jobId);
    m_servers.remove(jobId);
    m_targets.remove(jobId);
    m_batches.remove(jobId);
    m_batchEnds.remove(jobId);
    m_quick.remove(jobId);
    m_endKnown.remove(jobId);
}

QCoro::Task<void> JobStatusNotifier::publishLater(QList<JobStatusItem> items) {
    const auto alive = m_alive;
    ++m_pendingChanges;
    co_await sleepMs(m_timings.publishDelay);
    if (!*alive)
        co_return;
    --m_pendingChanges;
    for (const JobStatusItem& item : items) {
        QList<JobStatusItem> next = m_state;
        next.append(item);
        setState(std::move(next));
        if (!*alive)
            co_return;
    }
}

bool JobStatusNotifier::startTransferred(qint64 jobId) {
    if (m_transferredInFlight.contains(jobId))
        return false;
    m_transferredInFlight.insert(jobId);
    transferredOnce(jobId);
    return true;
}

QCoro::Task<void> JobStatusNotifier::transferredOnce(qint64 jobId) {
    const auto alive = m_alive;
    try {
        const std::optional<API::Target> target = targetOf(jobId);
        co_await m_transferred->coreTransferred(jobId, false, target);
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
        const std::optional<API::Target> target = targetOf(jobId);
        co_await m_stats->coreStat(jobId, target);
    } catch (...) {
    }
    if (*alive)
        m_statsInFlight.remove(jobId);
}
