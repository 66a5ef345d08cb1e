/*
 * Turns the schedule text stored with saved jobs into timed starts. A pass parses each job's JSON
 * into a matcher and swaps the new task list in; a single-shot timer then wakes at the next minute
 * boundary, compares the local minute with the matchers and is armed again. A match is not yet a
 * start: the job is read from the database once more and tested again before it goes to the
 * starter callback. The data version tells whether the tasks are stale, and the record of handled
 * minutes whether a minute has had its turn. startScheduler must come first, as arming,
 * rescheduling and waking do nothing before it.
 */
#include "controller/task_scheduler.h"

#include "controller/connection_controller.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace {
constexpr qint64 kHandledKeepSecs = 3 * 3600; // longer than any repeated daylight-saving hour

// One number per local calendar minute: Julian day 2460000 at 02:30 gives 2460000 * 1440 + 150 =
// 3542400150, too big for 32 bits. No UTC offset goes in, so both 02:30s of a repeated hour share
// one key.
qint64 minuteKey(QDate day, QTime t) { return day.toJulianDay() * 1440 + t.hour() * 60 + t.minute(); }

QString selectedConnectionName(bool* selected) {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    *selected = bool(c);
    return c ? c->displayName : QString();
}

// A parent job of the connection that is selected now.
bool belongsToScheduler(const Job& job) {
    if (job.isChildJob().value_or(QString()) == QLatin1String("true"))
        return false;
    bool selected = false;
    const QString name = selectedConnectionName(&selected);
    return selected ? job.connectionName() == name : !job.connectionName().has_value();
}
} // namespace

TaskScheduler& TaskScheduler::instance() {
    static TaskScheduler* s = new TaskScheduler;
    return *s;
}

TaskScheduler::TaskScheduler(QObject* parent) : QObject(parent) {
    m_clock = [] { return QDateTime::currentDateTime(); };
    // Each wait is worked out afresh from the clock in arm(), so a late wake-up does not shift the
    // ones after it.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TaskScheduler::checkMinute);
}

std::optional<QList<Job>> TaskScheduler::readJobs() {
    auto all = Job::getAll();
    if (!all) {
        appLogError(QStringLiteral("readJobs - Error: ") + all.error());
        return std::nullopt;
    }
    QList<Job> jobs;
    for (const Job& job : all.value())
        if (belongsToScheduler(job))
            jobs << job;
    return jobs;
}

std::optional<TaskSchedule> TaskScheduler::loadSchedule(const Job& job, QString* error) {
    const QString text = job.configJson().value_or(QString());
    appLogDebug(QStringLiteral("readJobs - configJson: ") + logExcerpt(text));
    if (error)
        error->clear();
    if (text.isEmpty())
        return std::nullopt;
    // Parsing without exceptions: broken text gives a discarded value, which the is_object() test
    // below turns into an ordinary refusal.
    const auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    const auto refuse = [&](const QString& why) -> std::optional<TaskSchedule> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!json.is_object())
        return refuse(QStringLiteral("the job's configJson is not a JSON object"));
    TaskSchedule s;
    if (auto it = json.find("enableScheduling"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean())
            return refuse(QStringLiteral("\"enableScheduling\" is not a boolean"));
        s.enableScheduling = it->get<bool>();
    }
    // An absent or null key succeeds and leaves the text empty, which schedulePass logs as "*";
    // only a value of another type fails.
    const auto field = [&](const char* key, QString& out) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return true;
        if (!it->is_string())
            return refuse(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key))), false;
        out = QString::fromStdString(it->get<std::string>());
        return true;
    };
    ScheduleFields& f = s.fields;
    if (!field("minutes", f.minutes) || !field("hours", f.hours) || !field("daysOfWeek", f.daysOfWeek) ||
        !field("daysOfMonth", f.daysOfMonth) || !field("months", f.months))
        return std::nullopt;
    return s;
}

// "10-35/10" becomes "10,20,30", as 40 lies past the end. schedulePass uses this for its log line
// only; the matcher gets the fields as stored.
QString TaskScheduler::expandRange(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^(\d+)-(\d+)/(\d+)$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return text;
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 a = m.captured(1).toLongLong(&ok1), b = m.captured(2).toLongLong(&ok2),
                 c = m.captured(3).toLongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || c <= 0)
        return text;
    QStringList values;
    // The size is tested before each append, so "0-20000/1" stops after 10001 values, at 10000.
    for (qint64 v = a; v <= b && values.size() <= 10000; v += c)
        values << QString::number(v);
    return values.join(u',');
}

void TaskScheduler::startScheduler(JobStarter start) {
    if (!start)
        qFatal("TaskScheduler::startScheduler: no job starter given");
    appLogInfo(QStringLiteral("Starting scheduler..."));
    m_start = std::move(start);
    // Set before the pass, because arm() at its end does nothing while this is false.
    m_started = true;
    schedulePass();
}

// Builds jobs and tasks in local lists and stores them together at the end, so a failed read
// leaves the former set whole and a job with a bad schedule costs only itself.
void TaskScheduler::schedulePass() {
    const quint64 generation = ++m_generation;
    // Taken before the read: a change that lands during it is seen at the next wake-up.
    const std::optional<qint64> dataVersion = DatabaseProvider::dataVersion();
    std::optional<QList<Job>> read = readJobs();
    if (!read) {
        // The tasks read last stay; the next wake-up reads again, also when no
        // other window changed the data since the last pass that could read
        // (a save of this window moves no data version of its own).
        m_dataVersion.reset();
        appLogWarning(QStringLiteral("The scheduled jobs could not be read; the last read ones stay scheduled"));
        arm();
        return;
    }
    QList<Job> jobs = std::move(*read);
    QList<Task> tasks;
    for (const Job& job : jobs) {
        QString error;
        const std::optional<TaskSchedule> s = loadSchedule(job, &error);
        const QString title = logExcerpt(job.title().value_or(QString()), 80);
        if (!s) {
            if (!error.isEmpty())
                appLogError(QStringLiteral("Schedule of job \"%1\" skipped: %2").arg(title, error));
            continue;
        }
        if (!s->enableScheduling)
            continue;
        std::optional<ScheduleMatcher> matcher = ScheduleMatcher::create(s->fields, &error);
        if (!matcher) {
            appLogError(QStringLiteral("Schedule of job \"%1\" skipped: %2").arg(title, error));
            continue;
        }
        const ScheduleFields& f = s->fields;
        const auto shown = [](const QString& t) { return t.isEmpty() ? QStringLiteral("*") : expandRange(t); };
        appLog(QStringLiteral("debug"), QStringLiteral("Cron schedule: ") + shown(f.minutes) + u' ' + shown(f.hours) +
                                            u' ' + shown(f.daysOfMonth) + u' ' + shown(f.months) + u' ' +
                                            shown(f.daysOfWeek));
        tasks << Task{job.id().value_or(0), title, *matcher}; // the title as logged
    }
    // A pass overtaken by a newer one adds nothing.
    if (generation != m_generation)
        return;
    m_jobs = std::move(jobs);
    m_tasks = std::move(tasks);
    m_dataVersion = dataVersion;
    arm();
}

void TaskScheduler::rescheduleTasks() {
    if (!m_started)
        return;
    appLogInfo(QStringLiteral("Rescheduling all tasks..."));
    schedulePass(); // replaces the tasks once the jobs are read
    emit rescheduled();
}

void TaskScheduler::stop() {
    m_started = false;
    ++m_generation;
    m_tasks.clear();
    m_jobs.clear();
    m_handled.clear();
    m_dataVersion.reset();
    m_timer.stop();
    m_start = {};
}

QList<qint64> TaskScheduler::scheduledJobIds() const {
    QList<qint64> ids;
    for (const Task& t : m_tasks)
        ids << t.jobId;
    return ids;
}

// An empty clock brings the system clock back. A running timer is armed again, since its wait was
// worked out from the former clock.
void TaskScheduler::setClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    if (m_timer.isActive())
        arm();
}

void TaskScheduler::arm() {
    if (!m_started)
        return;
    const QDateTime now = m_clock();
    const QTime t = now.time();
    // At 12:34:56.789 this is 56789, leaving a wait of 3211 ms. The wait lies between 1 and 60000
    // ms; exactly on a boundary it is the full minute.
    const int msIntoMinute = t.second() * 1000 + t.msec();
    m_timer.start(60000 - msIntoMinute);
}

// Looks at the present minute only; minutes that passed while the computer slept are not made up.
// A wake-up slightly before the boundary normally finds its minute already handled, and arm() then
// waits out the rest.
void TaskScheduler::checkMinute() {
    if (!m_started)
        return;
    const QDateTime now = m_clock();
    const QDate day = now.date();
    const QTime minute(now.time().hour(), now.time().minute());
    const qint64 instant = now.toSecsSinceEpoch();
    // Entries more than 10800 s old go, and so do those from the future, which appear when the
    // clock was set back; their minutes may then fire again. In a repeated hour real time still
    // moves on: 02:30 handled 3600 s ago stays and blocks the second 02:30.
    for (auto it = m_handled.begin(); it != m_handled.end();)
        it = (instant - it.value() > kHandledKeepSecs || it.value() > instant) ? m_handled.erase(it) : std::next(it);
    const qint64 key = minuteKey(day, minute);
    if (!m_handled.contains(key)) {
        // A job saved, edited or removed in another window (another process)
        // since the last pass: the tasks are rebuilt before any of them fires.
        const std::optional<qint64> version = DatabaseProvider::dataVersion();
        // An unreadable version keeps the present tasks. After a failed pass m_dataVersion is
        // empty, so any version that can be read differs and leads to a new pass.
        if (version && version != m_dataVersion) {
            appLogInfo(QStringLiteral("The jobs were changed in another window; rescheduling"));
            rescheduleTasks();
        }
        // Marked before the jobs start, so a wake-up that a started job brings about in the same
        // minute does not start them twice.
        m_handled.insert(key, instant);
        const QList<Task> tasks = m_tasks; // a started job may lead to a reschedule
        for (const Task& task : tasks)
            if (task.matcher.matches(day, minute))
                fire(task, day, minute);
    }
    arm();
}

void TaskScheduler::fire(const Task& task, QDate day, QTime minute) {
    // The job as it is stored now: deleted, moved or unscheduled jobs do not run.
    auto stored = Job::get(task.jobId);
    if (!stored) {
        // Unreadable is not deleted: the user is told that it did not run.
        appLogError(QStringLiteral("Scheduled job \"%1\" could not be read; not run: %2").arg(task.title, stored.error()));
        Job unread;
        unread.setId(task.jobId);
        unread.setTitle(task.title);
        emit jobNotStarted(unread, AppLocalizations::current().jobUnreadable(stored.error()));
        return;
    }
    if (!stored.value().id()) {
        appLogWarning(QStringLiteral("Scheduled job \"%1\" no longer exists; not run").arg(task.title));
        return;
    }
    const Job& job = stored.value();
    QString error;
    const std::optional<TaskSchedule> s = loadSchedule(job, &error);
    std::optional<ScheduleMatcher> matcher = s ? ScheduleMatcher::create(s->fields) : std::nullopt;
    // The selected connection or the schedule may have changed since the pass, say from minute 10
    // to 20, so the conditions are tested again. Their order matters: `s` and `matcher` are
    // dereferenced only after they are known to be set.
    if (!belongsToScheduler(job) || !s || !s->enableScheduling || !matcher || !matcher->matches(day, minute)) {
        appLogInfo(QStringLiteral("Job \"%1\" is no longer scheduled at this time; not run").arg(task.title));
        return;
    }
    appLogInfo(QStringLiteral("Task running for job: ") + logExcerpt(job.title().value_or(QString()), 80));
    // The extra destinations are read first: a job that was only partly read runs nowhere.
    const auto children = Job::getChildJobs(job);
    if (!children) {
        appLogError(QStringLiteral("Error fetching child jobs: ") + children.error());
        emit jobNotStarted(job, AppLocalizations::current().childJobsUnreadable(children.error()));
        return;
    }
    // The parent goes first, then its children; jobStarted is sent for the parent alone and
    // carries the scheduled minute, without seconds.
    m_start(job, {.scheduledRun = true});
    emit jobStarted(task.jobId, QDateTime(day, minute));
    for (const Job& child : children.value())
        if (child.id()) // a listed id without a row gives an empty record
            m_start(child, {.scheduledRun = true});
}
