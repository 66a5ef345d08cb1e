#pragma once
// Follows every rclone job the program starts until it ends: registers its
// group, polls "job/status", keeps the live statistics and the transferred
// files current, runs the starter's finish callback and publishes the folders
// the job changed so that the explorer can reload them. At most four jobs are
// polled at once; the others wait in a queue fed by a 1-second timer.
//
// How a job ends is taken from "job/status" ("success", "error"), never from
// the statistics alone. A job that rclone no longer knows ("job not found":
// it expired, or the server restarted) ends its monitoring at once: with the
// end its statistics group on its rclone still holds (rclone forgets a job a
// minute after its end, not its group), else with an unknown result.
//
// A status that cannot be read (no answer, an error status, an answer that is
// not rclone's, or one still awaited after a few seconds) is not the job's end:
// rclone may be busy, frozen for a moment or behind a proxy that failed. The
// job's group then reads "status unknown" and the job is still watched while
// its server is the same; once rclone answers again its answer is taken. Only
// an outage longer than outageLimit (five minutes) ends the job, with an
// unknown result that says so. Every ending runs the starter's callback,
// publishes the job's folders and stores its group.
//
// A finish callback that fails does not stop the finish: the error is logged
// and the job is released, its folders published and its group stored.
//
// Once a job's end is decided, its final figures read and its group stored,
// rclone drops the job's statistics group ("core/stats-delete"; for an action
// of several jobs, theirs too): nothing reads them again, and rclone would keep
// them for good. A run's group (one the program gave the job) is kept: its
// history and the next start read it; so are the groups of a job that ends
// without its figures read (the quit, a lost server, a job rclone forgot).
//
// Job ids belong to one rclone process: a restarted rclone numbers its jobs
// from 1 again, so "job 3" on it is another job. Each job remembers the server
// it was started on (the connection's address and, for the embedded rclone,
// its process); once that server is gone, the job ends as failed ("rclone
// stopped while the job ran") or, after a switch to another connection, with
// an unknown result, and nothing more is asked about it. A job registered
// with the rclone its action started on (JobStatusFetchOptions::target) is
// followed there instead, whatever connection is selected later, until that
// rclone is gone (serverGoneReason). A job number that another rclone's job
// still being followed has is taken in once that job's monitoring has ended.
//
// A new job is polled at once when fewer than four loops run, and asked for
// its status soon (100, 250 and 500 ms after its poll loop starts, then at the
// normal interval), so that a short file action is
// seen to end at once. Its folders are published as soon as it has ended,
// also while another job that is still monitored changes the same folder (a
// new folder made where a long upload goes): that job publishes the folder
// again when it ends, so the folder shows what each job did at its end.
//
// Once past those first checks, a running job costs rclone about three calls
// a second: its status, its statistics and its transferred files, each at
// most once per status interval, however short the loop's cycle.

#include "controller/api/api.h"
#include "model/job_group_info.h"
#include "util/async_mutex.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class CoreStatsNotifier;
class CoreTransferredNotifier;
class JobGroupManager;

// One folder a finished job changed, as its starter named it: "remote:path",
// or "/:" followed by the local path; and whether its subfolders may have
// changed (false when the job only added, replaced or removed files in it).
struct JobStatusItem {
    QString path;
    bool subfoldersChanged = true;
    bool operator==(const JobStatusItem&) const = default;
};

// The starter's callback, given the job's group (or nothing); the monitor
// waits for it before it publishes the job's folders.
using JobFinishedCallback = std::function<QCoro::Task<void>(JobGroupInfoPtr)>;

// What the starter of a file transfer does once its job has ended, beside
// what the monitor does for every job: the Log row of the end ("Move
// "a.txt" finished.") and, for a moved folder, the removal of its emptied
// source. Kept with the job so that another window of the program that takes
// the job over (the window that started it ended while rclone went on) ends
// it as its starter would have.
struct JobEndSteps {
    JobGroupType type = JobGroupType::none;  // the action, as its Log row names it
    QString subject;                         // the item
    QString places;                          // "source → destination"
    // A moved folder's source (rclone's fs and path): removed once the move
    // succeeded. Empty for anything else.
    QString emptiedSourceFs;
    QString emptiedSourcePath;
    bool removesEmptiedSource() const { return !emptiedSourceFs.isEmpty() || !emptiedSourcePath.isEmpty(); }
    bool operator==(const JobEndSteps&) const = default;
};

struct JobStatusFetchOptions {
    // When the action began, when it began before this job (a batch's first
    // item): its entry's start. Invalid: now.
    QDateTime startedAt;
    QString dstPath;
    // The folders among the job's in which it only adds, replaces or removes
    // files (a file copied into one): their subfolders stay as they were. A
    // folder another registration of the job names without it is not.
    QStringList filesOnlyPaths;
    bool jobGroupVisible = true;
    JobFinishedCallback onJobFinished;
    QString srcPath;
    // Other rclone jobs of the same action (a delete of several items): the
    // group ends once every one of them has ended, and fails when any failed,
    // with their reasons. Their statuses are asked a few at once, in order.
    QList<qint64> batchJobIds;
    // How jobs of the action (this one or batchJobIds) ended, as their starter
    // saw it while rclone still knew them: those are not asked about again
    // (rclone forgets a finished job after a while). When every job of the
    // action is here, the group takes its end at registration. An action of
    // several jobs counts them as its files: all of them, and those that ended
    // well.
    struct JobEnd {
        JobOutcome outcome = JobOutcome::running;
        QString error;
    };
    QHash<qint64, JobEnd> endedJobs;
    // A short job of an action of many items whose next item waits for its
    // end: its status is asked at once and then soon and often
    // (Timings::quickStatusChecks), and its files are listed while it runs
    // only once a status said it still runs (else once, at its end).
    bool quick = false;
    // The Completed entry the job's group continues: a transfer another
    // window of the program started and left to this one (it ended while
    // rclone went on) keeps that window's entry, its run, key and start, so
    // that it stays one entry, which this window completes. None for a job
    // started here.
    struct EarlierEntry {
        QString sessionId;
        QString runKey;
        QDateTime startTime;
    };
    std::optional<EarlierEntry> continues;
    // The rclone the job runs on, as its action took it at its start (and
    // `targetPid`: that rclone's process when it is the program's own, else
    // 0): every request about the job goes there, whatever connection is
    // selected later. None: the selected connection's, and a change of
    // connection ends the job's monitoring.
    std::optional<API::Target> target;
    qint64 targetPid = 0;
    // What the starter does at the job's end (its callback does it): kept
    // for a window that takes the job over (endStepsOf).
    std::optional<JobEndSteps> endSteps;
};

class JobStatusNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunningJobs = 4;

    // Intervals in milliseconds; tests shorten them.
    struct Timings {
        int queueTick = 1000;       // the queue timer
        // At least this long between two status requests of a job, and
        // between two requests for its transferred files.
        int statusInterval = 1000;
        int fastCycle = 5;          // transfer jobs on the embedded rclone
        int slowCycle = 1000;       // every other job
        int publishDelay = 0;       // finished job → its folders published
        int removeDelay = 100;      // removePathAfterDelay
        // The first status requests of a job, counted from the previous one
        // (the first from the start of its poll loop); then statusInterval.
        QList<int> firstStatusChecks{100, 250, 500};
        // The same for a quick job (JobStatusFetchOptions::quick).
        QList<int> quickStatusChecks{0, 10, 25, 50, 100, 250, 500};
        // A status request still unanswered this long: the job's status reads
        // as unknown until an answer comes (the request itself waits for its
        // answer timeout).
        int statusOverdue = 5000;
        // How long a job's status may stay unreadable before the job ends
        // with an unknown result.
        int outageLimit = 5 * 60 * 1000;
    };

    // The parts it drives (the program's by default).
    explicit JobStatusNotifier(CoreStatsNotifier* stats = nullptr, CoreTransferredNotifier* transferred = nullptr,
                               JobGroupManager* groups = nullptr, QObject* parent = nullptr);
    ~JobStatusNotifier() override;

    // The program's monitor (jobStatusProvider), made on first use.
    static JobStatusNotifier& instance();

    void setTimings(const Timings& timings) { m_timings = timings; }
    const Timings& timings() const { return m_timings; }

    // Published folders, in publication order, until the explorer removes
    // them. A folder published again before that is there once more.
    const QList<JobStatusItem>& state() const { return m_state; }

    // Registers a job: its group, its folders and callback, its statistics;
    // queues it and makes sure the queue timer runs.
    QCoro::Task<void> addJobStatusFetch(qint64 jobId, QStringList paths, QString dstFs, JobGroupType jobGroupType,
                                        QString srcFs, JobStatusFetchOptions options = {});
    // Adds folders to the newest of `jobIds` whose folders are not published
    // yet, as a second registration of that job would; when every one of them
    // has published already (or was never monitored), publishes the folders
    // now. For a batch whose last answer failed: the folders it names are
    // still refreshed once the jobs that did start have ended.
    QCoro::Task<void> addFoldersToNewestJob(QList<qint64> jobIds, QStringList paths);
    // The explorer reloaded `path`: it leaves the state 100 ms later.
    void removePathAfterDelay(const QString& path);

    // A job start that is on its way: sent (or about to be) to rclone, its
    // job not registered yet. rclone may already run the job before its
    // answer with the job's number is read, so while one is held the monitor
    // is not idle. The starter holds it from before its request until the
    // job is registered (or its start failed); it ends with the handle.
    class StartUnderWay {
    public:
        StartUnderWay() = default;
        explicit StartUnderWay(JobStatusNotifier* monitor);
        StartUnderWay(StartUnderWay&& other) noexcept;
        StartUnderWay& operator=(StartUnderWay&& other) noexcept;
        StartUnderWay(const StartUnderWay&) = delete;
        StartUnderWay& operator=(const StartUnderWay&) = delete;
        ~StartUnderWay();

    private:
        void end();
        QPointer<JobStatusNotifier> m_monitor;
    };
    [[nodiscard]] StartUnderWay startUnderWay() { return StartUnderWay(this); }
    int startsUnderWay() const { return m_startsUnderWay; }

    // For views and tests.
    bool isMonitored(qint64 jobId) const { return m_paths.contains(jobId); }
    // The monitored job's end is known (rclone said it ended, or its
    // monitoring ends otherwise): its last figures are being read, and its
    // monitoring ends once they are in and its starter was told.
    bool endKnown(qint64 jobId) const { return m_endKnown.contains(jobId); }
    int runningJobs() const { return m_runningJobs; }
    int queuedJobs() const { return int(m_jobQueue.size()); }
    // No job starting, monitored, queued or polled, no change of the
    // published folders waiting for its delay, and no ended job's statistics
    // group still being dropped.
    bool idle() const {
        return m_startsUnderWay == 0 && m_paths.isEmpty() && m_jobQueue.empty() && m_runningJobs == 0 && m_loops == 0 &&
               m_pendingChanges == 0 && m_transferredInFlight.isEmpty() && m_statsInFlight.isEmpty() &&
               m_dropsUnderWay == 0;
    }

    // The server a job runs on: the connection's address and, for the
    // embedded rclone, its process id (0 otherwise).
    struct Server {
        QString address;
        qint64 pid = 0;
        bool operator==(const Server&) const = default;
    };
    static Server currentServer();
    // Why the rclone `server` (reached as `target`) is gone for an action or
    // job that belongs to it: the program's own rclone of that process no
    // longer runs, or no connection of the program reaches that address any
    // more (it was deleted or given another address). Empty while it is there.
    static QString serverGoneReason(const Server& server, const API::Target& target);
    // The server of each monitored job (by job id).
    QHash<qint64, Server> monitoredServers() const { return m_servers; }
    // The other rclone jobs of a monitored job's action (JobStatusFetchOptions::batchJobIds).
    QList<qint64> batchOf(qint64 jobId) const { return m_batches.value(jobId); }
    // What the starter of a monitored job does at its end (JobStatusFetchOptions::endSteps).
    std::optional<JobEndSteps> endStepsOf(qint64 jobId) const {
        const auto it = m_endSteps.constFind(jobId);
        if (it == m_endSteps.cend()) return std::nullopt;
        return *it;
    }
    // Where requests about the followed job go: the rclone its action started
    // on, or (none) the selected one, for a job that is followed only while
    // its rclone is selected.
    std::optional<API::Target> targetOf(qint64 jobId) const;
    // Asks the rclone that runs the followed job `jobId` to stop it
    // ("job/stop" there, whatever connection is selected now). False (and
    // logged) when the stop was not taken: its rclone is gone, or did not
    // accept it. True at once for a job no longer followed (it has ended).
    QCoro::Task<bool> stopJob(qint64 jobId);
    // Ends the job's monitoring now with the outcome its group carries
    // (nothing more is asked of rclone): the starter's callback runs, the
    // job's folders are published and its group is stored. Nothing for a job
    // that is not monitored. The program's quit ends every job so.
    QCoro::Task<void> endNow(qint64 jobId);

signals:
    void changed();
    // A poll loop began following the job (for views and tests).
    void jobLoopStarted(qint64 jobId);
    // A job's monitoring ended: finished, unknown to rclone, or dropped.
    void jobLoopEnded(qint64 jobId);
    // A monitored job's end became known (see endKnown).
    void jobEndKnown(qint64 jobId);

private:
    // Why the job's server is gone (empty while it is the current one, or
    // for a job that belongs to its rclone, while that rclone is there).
    QString serverGoneReason(qint64 jobId) const;
    // The job's server is gone: it ends without asking anything more.
    QCoro::Task<void> endOnLostServer(qint64 jobId, JobGroupInfoPtr group, QString reason);
    QCoro::Task<void> processJobQueue();
    QCoro::Task<void> runLoop(qint64 jobId);
    QCoro::Task<void> fetchJobStatus(qint64 jobId);
    QCoro::Task<void> finishJob(qint64 jobId, JobGroupInfoPtr group, bool serverGone = false);
    // rclone no longer knows the job (it forgot it after its end): how it
    // ended as its statistics group on its rclone tells it; nothing when
    // that group holds nothing of it or cannot be read.
    QCoro::Task<std::optional<JobStatusFetchOptions::JobEnd>> endFromGroup(qint64 jobId,
                                                                            std::optional<API::Target> target);
    // An action of several jobs: its jobs counted as its files (all, and those that ended well).
    void countBatch(qint64 jobId, const JobGroupInfoPtr& group) const;
    // The job's figures are stored and nothing will read them again: rclone
    // drops its statistics group (and those of the other jobs of its action).
    // `server`: the job's; nothing is dropped once another one is selected.
    QCoro::Task<void> dropStatsGroups(qint64 jobId, QList<qint64> others, JobGroupInfoPtr group,
                                     Server server, std::optional<API::Target> target);
    // The job's status could not be read (since `outage` started, now when
    // it is not running yet) / can be read again: the group says so.
    void noteStatusUnreadable(qint64 jobId, const JobGroupInfoPtr& group, QElapsedTimer& outage, const QString& why);
    void noteStatusReadable(qint64 jobId, const JobGroupInfoPtr& group, QElapsedTimer& outage);
    // A poll loop ended by an unexpected error: the job ends without asking
    // rclone more, its folders published and its group stored.
    QCoro::Task<void> releaseAfterError(qint64 jobId, QString error);
    // Runs the starter's callback (once) under the queue lock; optionally
    // publishes the job's folders.
    QCoro::Task<void> runCallback(qint64 jobId, JobGroupInfoPtr group, bool publish = false);
    QCoro::Task<void> removeJobStatusFetch(qint64 jobId);
    QCoro::Task<void> publishLater(QList<JobStatusItem> items);
    // Asks for the job's files unless a request for them is on its way; whether it asked.
    bool startTransferred(qint64 jobId);
    void startStats(qint64 jobId);
    QCoro::Task<void> transferredOnce(qint64 jobId);
    QCoro::Task<void> finalTransferred(qint64 jobId);
    QCoro::Task<void> statsOnce(qint64 jobId);
    QCoro::Task<void> removePathLater(QString path);
    void setState(QList<JobStatusItem> state);

    CoreStatsNotifier* m_stats;
    CoreTransferredNotifier* m_transferred;
    JobGroupManager* m_groups;
    Timings m_timings;

    QList<JobStatusItem> m_state;
    std::unique_ptr<QTimer> m_timer;
    AsyncMutex m_timerLock;
    AsyncMutex m_queueLock;
    QHash<qint64, QSet<QString>> m_paths;
    QSet<qint64> m_published;  // monitored jobs whose folders went out already
    QHash<qint64, QSet<QString>> m_touched;  // every folder each monitored job touches
    QHash<qint64, QSet<QString>> m_filesOnly;  // those of them whose subfolders it leaves as they were
    QHash<qint64, Server> m_servers;         // the server each monitored job runs on
    QHash<qint64, API::Target> m_targets;    // where each job that belongs to its rclone is asked about
    QHash<qint64, QList<qint64>> m_batches;  // the other rclone jobs of a job's action
    // The ends seen so far of the jobs of a monitored job's action of several jobs (by the monitored job).
    QHash<qint64, QHash<qint64, JobStatusFetchOptions::JobEnd>> m_batchEnds;
    QHash<qint64, JobFinishedCallback> m_callbacks;
    QHash<qint64, JobEndSteps> m_endSteps;  // what each job's starter does at its end
    QSet<qint64> m_quick;  // jobs asked soon and often
    QSet<qint64> m_endKnown;  // monitored jobs being finished
    std::deque<qint64> m_jobQueue;
    int m_runningJobs = 0;
    int m_loops = 0;
    int m_pendingChanges = 0;  // publications and removals waiting for their delay
    int m_startsUnderWay = 0;  // StartUnderWay handles alive
    int m_dropsUnderWay = 0;   // dropStatsGroups runs not over
    // At most one "core/transferred" and one "core/stats" request per job in flight.
    QSet<qint64> m_transferredInFlight;
    QSet<qint64> m_statsInFlight;
    // Guards detached work against outliving this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
