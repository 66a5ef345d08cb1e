#pragma once
// Runs saved sync jobs at the times of their schedules. One pass reads the
// parent jobs of the selected connection and keeps one task per job whose
// schedule is on; a timer wakes at the start of every local minute and starts
// the jobs whose schedules match that minute (the job with its child jobs).
// Only the main window's process starts the scheduler. Jobs are saved in
// every window, and each window is a process of its own: when another process
// changed the database since the last pass, the wake-up runs a new pass first.

#include "db/job.h"
#include "util/schedule.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// How a run is asked for.
struct RunSyncOptions {
    bool scheduledRun = false; // started by the scheduler (history execution type 1)
    bool withResync = false;   // bisync with --resync forced
};

struct TaskSchedule {
    bool enableScheduling = false;
    ScheduleFields fields; // empty texts where the record has none
};

class TaskScheduler : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Starts one job on the selected connection and returns at once (the
    // scheduler does not wait for rclone; the runner logs a refused start in
    // the job's history).
    using JobStarter = std::function<void(const Job& job, RunSyncOptions options)>;

    static TaskScheduler& instance();

    // One scheduling pass, replacing the tasks of any earlier pass; from then
    // on the minute timer runs and due jobs are handed to `start` (required:
    // an empty one is a fault that ends the program). A job whose schedule
    // cannot be read is skipped with a log line; the others are scheduled.
    void startScheduler(JobStarter start);
    // Drops all tasks and runs a new pass. Does nothing before startScheduler
    // (a client window's process schedules nothing).
    void rescheduleTasks();
    // Drops all tasks and stops the timer (tests, shutdown).
    void stop();
    bool isStarted() const { return m_started; }

    // The parent jobs of the selected connection (only jobs without a
    // connection name when none is selected), in stored order; nullopt when
    // the database could not be read.
    static std::optional<QList<Job>> readJobs();
    // The job's schedule from its configJson; nullopt when the job has none.
    // A record that is not a JSON object, or a non-text schedule field, is an
    // error (nullopt with the reason in `error`).
    static std::optional<TaskSchedule> loadSchedule(const Job& job, QString* error = nullptr);
    // "a-b/c" written out as "a,a+c,…" up to b (an empty text when a > b); a
    // step of 0 and any other text are returned unchanged.
    static QString expandRange(const QString& text);

    // The jobs read by the last pass, and the ids of the jobs it scheduled.
    const QList<Job>& jobs() const { return m_jobs; }
    QList<qint64> scheduledJobIds() const;

    // Tests: the clock read at every wake-up (the local time).
    void setClock(Clock clock);
    // The wake-up: starts the jobs due at the present minute (once per minute
    // of the local clock; a repeated hour of a daylight-saving change does not
    // fire again) and re-arms the timer for the start of the next minute.
    void checkMinute();
    // Milliseconds until the timer wakes (-1 when it does not run).
    int msUntilWake() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

signals:
    // A scheduled job (the parent) was started at `minute`.
    void jobStarted(qint64 jobId, const QDateTime& minute);
    // A due job was not started because it, or one of its extra destinations,
    // could not be read (nothing of it runs); `why` says so in the user's language.
    void jobNotStarted(const Job& job, const QString& why);
    // A new pass replaced the tasks after the saved jobs changed (rescheduleTasks).
    void rescheduled();

private:
    explicit TaskScheduler(QObject* parent = nullptr);

    struct Task {
        qint64 jobId = 0;
        QString title;
        ScheduleMatcher matcher;
    };

    void schedulePass();
    void arm();
    void fire(const Task& task, QDate day, QTime minute);

    Clock m_clock;
    JobStarter m_start;
    QTimer m_timer;
    bool m_started = false;
    quint64 m_generation = 0;
    QList<Job> m_jobs;
    QList<Task> m_tasks;
    // The database's change count from other processes when the last pass read the jobs.
    std::optional<qint64> m_dataVersion;
    // Local minutes already handled (key: day and minute), with the instant at
    // which they were handled, kept for a few hours.
    QHash<qint64, qint64> m_handled;
};
