// The job scheduler on a fake clock with a temporary database: which jobs it
// schedules, when they start, and that it starts them exactly at the times the
// editor's preview lists.
#include "controller/connection_controller.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "model/global.h"
#include "model/job_config.h"
#include "util/log.h"
#include "support/refusing_db.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <memory>

namespace {
void setZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QString config(const ScheduleFields& f, bool enabled = true) {
    JobConfig c;
    c.enableScheduling = enabled;
    c.minutes = f.minutes;
    c.hours = f.hours;
    c.daysOfWeek = f.daysOfWeek;
    c.daysOfMonth = f.daysOfMonth;
    c.months = f.months;
    return c.toJsonText();
}

qint64 addJob(const QString& title, const QString& configJson, const QString& connection = QStringLiteral("Conn"),
              bool child = false) {
    Job j;
    j.setTitle(title);
    j.setType(7);
    j.setSrcRemote(QStringLiteral("/"));
    j.setSrcPath(QStringLiteral("/src"));
    j.setDstRemote(QStringLiteral("/"));
    j.setDstPath(QStringLiteral("/dst"));
    j.setConfigJson(configJson);
    j.setIsChildJob(child ? QStringLiteral("true") : QStringLiteral("false"));
    j.setAnotherAddTargetList(QStringLiteral("[]"));
    j.setConnectionName(connection);
    return Job::insert(j).value();
}

struct Started {
    QString title;
    bool scheduled;
    QDateTime minute;
};
} // namespace

class TestTaskScheduler : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
    QList<Started> m_started;
    TaskScheduler& s = TaskScheduler::instance();

    // What the scheduler hands its due jobs to: a record of each start.
    TaskScheduler::JobStarter starter() {
        return [this](const Job& job, RunSyncOptions o) {
            m_started << Started{job.title().value_or(QString()), o.scheduledRun, m_now};
        };
    }
    void setNow(const QDateTime& t) { m_now = t; }
    void tickAt(const QDateTime& t) {
        m_now = t;
        s.checkMinute();
    }
    // A statement run by another connection to the database file, as
    // another window of the program would.
    static void otherWindow(const QString& sql) {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other window"));
            other.setDatabaseName(DatabaseProvider::databaseFilePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other window"));
    }
    QStringList startedTitles() const {
        QStringList out;
        for (const Started& st : m_started)
            out << st.title;
        return out;
    }

private slots:
    void init() {
        setZone("UTC");
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        QVERIFY(DatabaseProvider::database().ok());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("Conn");
        f.remoteAddress = QStringLiteral("http://127.0.0.1:1");
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        m_started.clear();
        s.setClock([this] { return m_now; });
        m_now = at(2026, 1, 5, 8, 0); // a Monday
    }
    void cleanup() {
        s.stop();
        s.setClock({});
        DatabaseProvider::close();
        m_dir.reset();
        setZone("UTC");
    }

    void expandRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("quarters") << "0-59/15" << "0,15,30,45";
        QTest::newRow("reversed") << "10-5/5" << "";
        QTest::newRow("no range") << "5/10" << "5/10";
        QTest::newRow("inside a list") << "1,0-30/10" << "1,0-30/10";
        QTest::newRow("step 0") << "1-5/0" << "1-5/0";
        QTest::newRow("plain") << "7" << "7";
    }
    void expandRange() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(TaskScheduler::expandRange(text), result);
    }

    void loadSchedule() {
        Job j;
        QVERIFY(!TaskScheduler::loadSchedule(j).has_value()); // no configJson
        j.setConfigJson(QStringLiteral("{\"minutes\":\"0\",\"hours\":null}"));
        const auto s1 = TaskScheduler::loadSchedule(j);
        QVERIFY(s1 && !s1->enableScheduling);
        QCOMPARE(s1->fields.minutes, QStringLiteral("0"));
        QCOMPARE(s1->fields.hours, QString());
        QString error;
        j.setConfigJson(QStringLiteral("[1]"));
        QVERIFY(!TaskScheduler::loadSchedule(j, &error) && !error.isEmpty());
        j.setConfigJson(QStringLiteral("{\"enableScheduling\":true,\"minutes\":5}"));
        QVERIFY(!TaskScheduler::loadSchedule(j, &error) && error.contains(QStringLiteral("minutes")));
    }

    // Weekdays at 09:00: once in the matching minute, whatever the number of wake-ups.
    void firesOncePerMatchingMinute() {
        addJob(QStringLiteral("weekdays"), config({"0", "9", "1-5", "", ""}));
        s.startScheduler(starter());
        tickAt(at(2026, 1, 5, 8, 59, 59, 990));
        QVERIFY(m_started.isEmpty());
        tickAt(at(2026, 1, 5, 9, 0, 0, 5));
        tickAt(at(2026, 1, 5, 9, 0, 40));
        QCOMPARE(m_started.size(), 1);
        QVERIFY(m_started.first().scheduled);
        tickAt(at(2026, 1, 5, 9, 1));
        tickAt(at(2026, 1, 6, 9, 0));  // Tuesday
        tickAt(at(2026, 1, 10, 9, 0)); // Saturday
        QCOMPARE(m_started.size(), 2);
        QCOMPARE(m_started.at(1).minute, at(2026, 1, 6, 9, 0));
    }

    void timerWakesAtTheNextMinute() {
        addJob(QStringLiteral("j"), config({"0", "9", "", "", ""}));
        setNow(at(2026, 1, 5, 8, 30, 20));
        s.startScheduler(starter());
        QVERIFY(s.msUntilWake() > 39000 && s.msUntilWake() <= 40000);
        tickAt(at(2026, 1, 5, 8, 30, 59, 500));
        QVERIFY(s.msUntilWake() > 0 && s.msUntilWake() <= 500);
    }

    // Times at which the program was asleep are not made up for.
    void noCatchUpAfterSleep() {
        addJob(QStringLiteral("ten"), config({"0", "10", "", "", ""}));
        s.startScheduler(starter());
        tickAt(at(2026, 1, 5, 9, 59));
        tickAt(at(2026, 1, 5, 11, 30));
        QVERIFY(m_started.isEmpty());
    }

    void childJobsStartAfterTheParent() {
        const qint64 parent = addJob(QStringLiteral("parent"), config({"0", "9", "", "", ""}));
        const qint64 c1 = addJob(QStringLiteral("child1"), config({"0", "9", "", "", ""}), QStringLiteral("Conn"), true);
        const qint64 c2 = addJob(QStringLiteral("child2"), config({"0", "9", "", "", ""}), QStringLiteral("Conn"), true);
        Job p = Job::get(parent).value();
        p.setAnotherAddTargetList(QStringLiteral("[%1,99999,%2]").arg(c1).arg(c2)); // 99999: no such row
        QVERIFY(Job::update(p).ok());
        s.startScheduler(starter());
        QCOMPARE(s.scheduledJobIds(), QList<qint64>{parent}); // children never on their own
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), QStringList({"parent", "child1", "child2"}));
        // The extra destinations are part of the scheduled run: their history says so too.
        for (const Started& st : m_started)
            QVERIFY2(st.scheduled, qPrintable(st.title + QStringLiteral(" started as a manual run")));
    }

    // A due job whose extra destination (or itself) cannot be read runs
    // nowhere, and the reason is handed on to be recorded and told; a
    // later minute with everything readable runs the job as usual.
    void aDueJobThatCannotBeReadInFullRunsNowhere_data() {
        QTest::addColumn<bool>("parentUnreadable");
        QTest::newRow("an extra destination") << false;
        QTest::newRow("the job itself") << true;
    }
    void aDueJobThatCannotBeReadInFullRunsNowhere() {
        QFETCH(bool, parentUnreadable);
        const qint64 parent = addJob(QStringLiteral("parent"), config({"0", "", "", "", ""}));
        const qint64 c1 = addJob(QStringLiteral("child1"), config({"0", "", "", "", ""}), QStringLiteral("Conn"), true);
        const qint64 c2 = addJob(QStringLiteral("child2"), config({"0", "", "", "", ""}), QStringLiteral("Conn"), true);
        Job p = Job::get(parent).value();
        p.setAnotherAddTargetList(QStringLiteral("[%1,%2]").arg(c1).arg(c2));
        QVERIFY(Job::update(p).ok());
        QList<std::pair<qint64, QString>> notStarted;
        const auto c = connect(&s, &TaskScheduler::jobNotStarted, this, [&](const Job& job, const QString& why) {
            notStarted << std::pair{job.id().value_or(-1), why};
        });
        s.startScheduler(starter());
        QVERIFY(jobtest::makeJobRowUnreadable(parentUnreadable ? parent : c2));
        tickAt(at(2026, 1, 5, 9, 0));
        QVERIFY(jobtest::restoreJobRows());
        disconnect(c);
        QCOMPARE(startedTitles(), QStringList());
        QCOMPARE(notStarted.size(), 1);
        QCOMPARE(notStarted[0].first, parent);
        QVERIFY2(notStarted[0].second.contains(QStringLiteral("overflow")), qPrintable(notStarted[0].second));
        QVERIFY2(notStarted[0].second.contains(parentUnreadable ? QStringLiteral("The job could not be read")
                                                                : QStringLiteral("extra destinations")),
                 qPrintable(notStarted[0].second));
        tickAt(at(2026, 1, 5, 10, 0));
        QCOMPARE(startedTitles(), QStringList({"parent", "child1", "child2"}));
    }

    void onlyTheSelectedConnectionsEnabledJobs() {
        addJob(QStringLiteral("other"), config({"0", "9", "", "", ""}), QStringLiteral("Elsewhere"));
        addJob(QStringLiteral("off"), config({"0", "9", "", "", ""}, false));
        addJob(QStringLiteral("empty config"), QString());
        const qint64 mine = addJob(QStringLiteral("mine"), config({"0", "9", "", "", ""}));
        s.startScheduler(starter());
        QCOMPARE(s.jobs().size(), 3);
        QCOMPARE(s.scheduledJobIds(), QList<qint64>{mine});
    }

    // One unreadable stored schedule never stops the others.
    void badStoredScheduleBeforeAGoodOne_data() {
        QTest::addColumn<QString>("bad");
        QTest::newRow("not json") << "{oops";
        QTest::newRow("not an object") << "[]";
        QTest::newRow("number field") << "{\"enableScheduling\":true,\"minutes\":5}";
        QTest::newRow("letter") << config({"x", "9", "", "", ""});
        QTest::newRow("far beyond the unit") << config({"0-99999", "9", "", "", ""});
        QTest::newRow("step 0") << config({"0-30/0", "9", "", "", ""});
    }
    void badStoredScheduleBeforeAGoodOne() {
        QFETCH(QString, bad);
        addJob(QStringLiteral("bad"), bad);
        addJob(QStringLiteral("good"), config({"0", "9", "", "", ""}));
        s.startScheduler(starter());
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), QStringList{"good"});
    }

    // Stepped ranges anywhere in a list and reversed ranges read as the preview reads them.
    void readsFieldsLikeThePreview() {
        addJob(QStringLiteral("list"), config({"1,3-10/3", "9", "", "", ""}));
        addJob(QStringLiteral("reversed month"), config({"0", "9", "", "", "5-1"}));
        s.startScheduler(starter());
        for (int m : {0, 1, 2, 3, 6, 9, 10})
            tickAt(at(2026, 1, 5, 9, m));
        QCOMPARE(startedTitles(), QStringList({"reversed month", "list", "list", "list", "list"}));
    }

    void twoQuickReschedulesFireOnce() {
        addJob(QStringLiteral("j"), config({"0", "9", "", "", ""}));
        s.startScheduler(starter());
        s.rescheduleTasks();
        s.rescheduleTasks();
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(m_started.size(), 1);
    }

    void deletedOrUnscheduledAfterSchedulingDoesNotRun() {
        const qint64 gone = addJob(QStringLiteral("gone"), config({"0", "9", "", "", ""}));
        const qint64 off = addJob(QStringLiteral("off"), config({"0", "9", "", "", ""}));
        const qint64 moved = addJob(QStringLiteral("moved"), config({"0", "9", "", "", ""}));
        addJob(QStringLiteral("kept"), config({"0", "9", "", "", ""}));
        s.startScheduler(starter());
        QVERIFY(Job::remove(gone).ok());
        Job o = Job::get(off).value();
        o.setConfigJson(config({"0", "9", "", "", ""}, false));
        QVERIFY(Job::update(o).ok());
        Job mv = Job::get(moved).value();
        mv.setConfigJson(config({"30", "9", "", "", ""}));
        QVERIFY(Job::update(mv).ok());
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), QStringList{"kept"});
    }

    // A client window's process never schedules: reschedules before the start do nothing.
    // Another window is another process with its own connection to the file:
    // a job it adds, or moves to another time, runs at its new time here, and
    // no longer at its old one.
    void changesFromAnotherProcessAreScheduled() {
        const qint64 moved = addJob(QStringLiteral("moved"), config({QStringLiteral("0"), QStringLiteral("9")}));
        s.startScheduler(starter());
        QCOMPARE(s.scheduledJobIds(), QList<qint64>{moved});
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other window"));
            other.setDatabaseName(DatabaseProvider::databaseFilePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            q.prepare(QStringLiteral("UPDATE job SET configJson = ? WHERE id = ?"));
            q.addBindValue(config({QStringLiteral("30"), QStringLiteral("8")}));
            q.addBindValue(moved);
            QVERIFY(q.exec());
            q.prepare(QStringLiteral("INSERT INTO job (title, type, configJson, isChildJob, connectionName) "
                                     "VALUES ('added', 7, ?, 'false', 'Conn')"));
            q.addBindValue(config({QStringLiteral("45"), QStringLiteral("8")}));
            QVERIFY(q.exec());
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other window"));
        tickAt(at(2026, 1, 5, 8, 30));
        tickAt(at(2026, 1, 5, 8, 45));
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), (QStringList{QStringLiteral("moved"), QStringLiteral("added")}));
        QCOMPARE(m_started.first().minute, at(2026, 1, 5, 8, 30));
        QCOMPARE(m_started.last().minute, at(2026, 1, 5, 8, 45));
    }

    // A pass that cannot read the jobs (the table is not there for a moment)
    // keeps what was scheduled and says so; the next wake-up reads again.
    void anUnreadablePassKeepsTheScheduledJobs() {
        const qint64 id = addJob(QStringLiteral("kept"), config({QStringLiteral("0"), QStringLiteral("9")}));
        s.startScheduler(starter());
        QCOMPARE(s.scheduledJobIds(), QList<qint64>{id});
        otherWindow(QStringLiteral("ALTER TABLE job RENAME TO job_elsewhere"));
        Global::logger().clear();
        tickAt(at(2026, 1, 5, 8, 30));
        QCOMPARE(s.scheduledJobIds(), QList<qint64>{id});
        bool told = false;
        for (const LogEntry& e : Global::logger().entries())
            told = told || e.message.contains(QStringLiteral("could not be read"));
        QVERIFY(told);
        otherWindow(QStringLiteral("ALTER TABLE job_elsewhere RENAME TO job"));
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), QStringList{QStringLiteral("kept")});
    }

    // The jobs cannot be read when the scheduler starts: it still wakes up
    // on its own at the next minute, reads them then and runs what is due
    // (the clock here runs on from 08:59:59.7 with the real one).
    void anUnreadableStartStillWakesUp() {
        addJob(QStringLiteral("nine"), config({QStringLiteral("0"), QStringLiteral("9")}));
        otherWindow(QStringLiteral("ALTER TABLE job RENAME TO job_elsewhere"));
        QElapsedTimer since;
        since.start();
        const QDateTime base = at(2026, 1, 5, 8, 59, 59, 700);
        s.setClock([&since, base] { return base.addMSecs(since.elapsed()); });
        s.startScheduler(starter());
        QVERIFY(s.scheduledJobIds().isEmpty());
        otherWindow(QStringLiteral("ALTER TABLE job_elsewhere RENAME TO job"));
        QTRY_COMPARE(startedTitles(), QStringList{QStringLiteral("nine")});
        QVERIFY(m_started.first().scheduled);
    }

    // A reschedule after a save of this window (which moves no data version of
    // its own) cannot read the jobs: the next wake-up reads them again, and the
    // saved job runs.
    void aFailedRescheduleReadsAgainAtTheNextWakeUp() {
        addJob(QStringLiteral("kept"), config({QStringLiteral("0"), QStringLiteral("9")}));
        s.startScheduler(starter());
        QCOMPARE(s.scheduledJobIds().size(), 1);
        const auto ownConnection = [](const QString& sql) {
            QSqlQuery q(DatabaseProvider::database().value());
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        };
        ownConnection(QStringLiteral("ALTER TABLE job RENAME TO job_elsewhere"));
        s.rescheduleTasks();
        QCOMPARE(s.scheduledJobIds().size(), 1);
        ownConnection(QStringLiteral("ALTER TABLE job_elsewhere RENAME TO job"));
        addJob(QStringLiteral("saved"), config({QStringLiteral("0"), QStringLiteral("9")}));
        tickAt(at(2026, 1, 5, 9, 0));
        QCOMPARE(startedTitles(), (QStringList{QStringLiteral("kept"), QStringLiteral("saved")}));
    }

    void rescheduleBeforeStartDoesNothing() {
        addJob(QStringLiteral("j"), config({"0", "9", "", "", ""}));
        s.rescheduleTasks();
        QVERIFY(!s.isStarted());
        QVERIFY(s.scheduledJobIds().isEmpty());
        QCOMPARE(s.msUntilWake(), -1);
    }

    // Schedules the editor accepts, generated at random: over a simulated month
    // (with a daylight-saving change), the minutes at which the scheduler starts
    // each job are exactly the run times of its preview. Three schedules have
    // their runs worked out by hand for each month:
    //  - "dst hours" (minutes 0,30 of hours 1 to 3, every day): six runs a day;
    //    the clock skips 02:00-02:59 once in spring (two runs fewer) and goes
    //    through 02:00-02:59 (Berlin) or 01:00-01:59 (New York) twice in
    //    autumn, where each run comes once;
    //  - "weekday mornings" (07:15, Monday to Friday): the month's weekdays;
    //  - "friday the 13th" (12:00 on day 13 when it is a Friday): both the day
    //    of the month and the day of the week must match.
    void firesExactlyAtThePreviewTimes_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("month"); // of 2026
        QTest::addColumn<int>("dstHourRuns");
        QTest::addColumn<QString>("repeatedRun"); // a run in the hour the clock goes through twice
        QTest::addColumn<QStringList>("weekdayMornings"); // the first and the last
        QTest::addColumn<int>("weekdayMorningRuns");
        QTest::addColumn<QStringList>("fridayThe13th");
        // 1 October 2026 is a Thursday, the clocks go back on Sunday 25 October.
        QTest::newRow("autumn, Berlin") << QByteArray("Europe/Berlin") << 10 << 31 * 6 << "2026-10-25 02:30"
                                        << QStringList{"2026-10-01 07:15", "2026-10-30 07:15"} << 22
                                        << QStringList{};
        // 1 March 2026 is a Sunday, the clocks go forward on Sunday 29 March.
        QTest::newRow("spring, Berlin") << QByteArray("Europe/Berlin") << 3 << 31 * 6 - 2 << QString()
                                        << QStringList{"2026-03-02 07:15", "2026-03-31 07:15"} << 22
                                        << QStringList{"2026-03-13 12:00"};
        // 1 November 2026 is a Sunday, and the clocks go back that night.
        QTest::newRow("New York, November") << QByteArray("America/New_York") << 11 << 30 * 6 << "2026-11-01 01:30"
                                            << QStringList{"2026-11-02 07:15", "2026-11-30 07:15"} << 21
                                            << QStringList{"2026-11-13 12:00"};
    }
    void firesExactlyAtThePreviewTimes() {
        QFETCH(QByteArray, zone);
        QFETCH(int, month);
        QFETCH(int, dstHourRuns);
        QFETCH(QString, repeatedRun);
        QFETCH(QStringList, weekdayMornings);
        QFETCH(int, weekdayMorningRuns);
        QFETCH(QStringList, fridayThe13th);
        setZone(zone.constData());
        const QDateTime from(QDate(2026, month, 1), QTime(0, 0)); // in the zone just set
        QRandomGenerator rng(20261214);
        const auto item = [&](int min, int max) -> QString {
            const int a = min + int(rng.bounded(max - min + 1));
            const int b = min + int(rng.bounded(max - min + 1));
            switch (rng.bounded(4)) {
            case 0: return QString::number(a);
            case 1: return QStringLiteral("%1-%2").arg(a).arg(b); // may be reversed
            case 2: return QStringLiteral("%1-%2/%3").arg(a).arg(b).arg(1 + rng.bounded(7));
            default: return QString::number(b);
            }
        };
        const auto field = [&](int min, int max, int emptyChance) -> QString {
            if (int(rng.bounded(100)) < emptyChance)
                return {};
            QStringList items;
            for (int i = 0, n = 1 + int(rng.bounded(3)); i < n; ++i)
                items << item(min, max);
            return items.join(u',');
        };
        QHash<QString, ScheduleFields> schedules;
        // The repeated and the skipped hours of daylight saving are always covered.
        schedules.insert(QStringLiteral("dst hours"), {"0,30", "1-3", "", "", ""});
        schedules.insert(QStringLiteral("weekday mornings"), {"15", "7", "1-5", "", ""});
        schedules.insert(QStringLiteral("friday the 13th"), {"0", "12", "5", "13", ""});
        for (int i = 0; i < 40; ++i) {
            ScheduleFields f{field(0, 59, 10), field(0, 23, 30), field(0, 6, 60), field(1, 31, 60), field(1, 12, 70)};
            for (const auto& [text, min, max] : {std::tuple{f.minutes, 0, 59}, std::tuple{f.hours, 0, 23},
                                                  std::tuple{f.daysOfWeek, 0, 6}, std::tuple{f.daysOfMonth, 1, 31},
                                                  std::tuple{f.months, 1, 12}})
                QVERIFY2(acceptsTypedScheduleText(text, min, max), qPrintable(text));
            if (f.allEmpty())
                continue;
            schedules.insert(QStringLiteral("job%1").arg(i), f);
        }
        for (auto it = schedules.begin(); it != schedules.end(); ++it)
            addJob(it.key(), config(it.value()));

        m_now = from.addSecs(-30);
        s.startScheduler(starter());
        QCOMPARE(s.scheduledJobIds().size(), schedules.size());
        const QDateTime to = from.addMonths(1);
        // Every real minute of the month, through the wall clock of the zone.
        for (qint64 t = from.toSecsSinceEpoch(); t < to.toSecsSinceEpoch(); t += 60) {
            m_now = QDateTime::fromSecsSinceEpoch(t).addMSecs(250);
            s.checkMinute();
        }
        QHash<QString, QStringList> fired;
        for (const Started& st : m_started)
            fired[st.title] << st.minute.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        for (auto it = schedules.begin(); it != schedules.end(); ++it) {
            const auto preview = getNextRunTimes(it.value(), 2, 0, from.addSecs(-30));
            QVERIFY(preview.has_value());
            QStringList expected;
            for (const QDateTime& r : *preview)
                if (r < to)
                    expected << r.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            const ScheduleFields& f = it.value();
            QVERIFY2(fired.value(it.key()) == expected,
                     qPrintable(QStringLiteral("%1 [%2|%3|%4|%5|%6]: fired %7, preview %8")
                                    .arg(it.key(), f.minutes, f.hours, f.daysOfWeek, f.daysOfMonth, f.months)
                                    .arg(fired.value(it.key()).size())
                                    .arg(expected.size())));
        }
        // The runs worked out by hand.
        const QStringList dstHours = fired.value(QStringLiteral("dst hours"));
        QCOMPARE(dstHours.size(), dstHourRuns);
        QCOMPARE(QSet<QString>(dstHours.begin(), dstHours.end()).size(), dstHourRuns);
        if (!repeatedRun.isEmpty())
            QCOMPARE(dstHours.count(repeatedRun), 1);
        if (month == 3) // the skipped hour
            QVERIFY(!dstHours.contains(QStringLiteral("2026-03-29 02:00")) &&
                    !dstHours.contains(QStringLiteral("2026-03-29 02:30")) &&
                    dstHours.contains(QStringLiteral("2026-03-29 03:00")));
        const QStringList mornings = fired.value(QStringLiteral("weekday mornings"));
        QCOMPARE(mornings.size(), weekdayMorningRuns);
        QCOMPARE((QStringList{mornings.first(), mornings.last()}), weekdayMornings);
        QCOMPARE(fired.value(QStringLiteral("friday the 13th")), fridayThe13th);
    }
};

QTEST_GUILESS_MAIN(TestTaskScheduler)
#include "tst_task_scheduler.moc"
