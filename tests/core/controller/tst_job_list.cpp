// The job manager's reading of the job table: rows and unfolding, other
// connections, duplicate titles, a duplicate with children, deleting a parent
// with its children and histories, the upcoming run and the history tabs.
#include "controller/job_list.h"
#include "db/history.h"
#include "db/job.h"
#include "support/refusing_db.h"
#include "support/job_test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

namespace {

// Fills in a last execution on purpose: duplicateWithChildren checks that copies come out with an
// empty one, which would prove nothing if the source had none. The config is an empty JSON object,
// so a plain job carries no schedule.
Job job(const QString& title, const QString& dst, bool child = false, const QString& connection = "Local") {
    Job j = jobtest::tableJob(title, dst, child, connection);
    j.setConfigJson(QStringLiteral("{}"));
    j.setLastExecution(QStringLiteral("2026-06-01 10:00:00"));
    return j;
}

// Stores three rows, a parent with destination "dst" and children "c1" and "c2", and returns the
// id that the tests use as the parent's. The row counts further down rest on this three per
// family.
qint64 saveFamily(const QString& title, const QString& connection = "Local") {
    return jobtest::saveWithChildren(job(title, QStringLiteral("dst"), false, connection), {"c1", "c2"});
}

// Joins title and destination so that one comparison checks both which rows came and their order.
// Children show their parent's title, so only the destination tells them apart; an unset field
// shows as "?".
QStringList titles(const QList<Job>& rows) {
    QStringList out;
    for (const Job& j : rows)
        out << j.title().value_or("?") + "/" + j.dstRemote().value_or("?");
    return out;
}

// The text replaces the whole config, so it must be complete JSON, not a list of extra fields.
Job scheduled(const QString& fields) {
    Job j = job("S", "d");
    j.setConfigJson(fields);
    return j;
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so every case
// starts on its own database and no ids or rows carry over.
class TestJobList : public QObject {
    Q_OBJECT
    std::optional<jobtest::TempDatabase> m_db;

private slots:
    void init() {
        m_db.emplace();
    }
    void cleanup() { m_db.reset(); }

    void rowsAndUnfolding() {
        const qint64 p = saveFamily("Nightly");
        saveFamily("Elsewhere", "Other");
        Job::insert(job("Alone", "dst"));
        const QList<Job> all = Job::getAll().value();
        // With nothing unfolded, the children stay hidden and the other connection's family is
        // left out.
        QCOMPARE(titles(jobList::visibleRows(all, QString("Local"), {})), (QStringList{"Nightly/dst", "Alone/dst"}));
        // Unfolded children come right after their parent, before the next job.
        QCOMPARE(titles(jobList::visibleRows(all, QString("Local"), {p})),
                 (QStringList{"Nightly/dst", "Nightly/c1", "Nightly/c2", "Alone/dst"}));
        // An unfolded id from another connection has no effect: p belongs to Local, and Elsewhere
        // stays folded.
        QCOMPARE(titles(jobList::visibleRows(all, QString("Other"), {p})), (QStringList{"Elsewhere/dst"}));
        // Without a connection the list is empty, not unfiltered.
        QVERIFY(jobList::visibleRows(all, std::nullopt, {}).isEmpty());
    }

    void duplicateTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "Backup" << QStringList{"Backup"} << "Backup (1)";
        QTest::newRow("again") << "Backup" << QStringList{"Backup", "Backup (1)"} << "Backup (2)";
        // The next number, "Backup (2)", is already shown, so the title keeps its "(1)" and gets a
        // second counter. In the row below, "Backup (8)" is free and the counter itself goes up.
        QTest::newRow("of a copy") << "Backup (1)" << QStringList{"Backup", "Backup (1)", "Backup (2)"} << "Backup (1) (2)";
        QTest::newRow("counted") << "Backup (7)" << QStringList{"Backup (7)"} << "Backup (8)";
        // Only a number at the end counts as a counter. The suffix comes even when no titles are
        // shown.
        QTest::newRow("brackets inside") << "(3) Backup" << QStringList{} << "(3) Backup (1)";
    }
    void duplicateTitles() {
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QString, expected);
        QCOMPARE(jobList::duplicateTitle(title, shown), expected);
    }

    void duplicateWithChildren() {
        const qint64 p = saveFamily("Nightly");
        const QList<Job> all = Job::getAll().value();
        const DbResult<qint64> copy = jobList::duplicateJob(*jobList::findJob(all, p), all, "Nightly (1)",
                                                            QString("Local"), "2026-12-14 21:00:00");
        QVERIFY2(copy.ok(), qPrintable(copy.error()));
        // Three source rows plus three copied ones.
        QCOMPARE(Job::getAll().value().size(), 6);
        const Job parent = Job::get(copy.value()).value();
        QCOMPARE(parent.title(), QStringLiteral("Nightly (1)"));
        QCOMPARE(parent.lastExecution(), QString());
        QCOMPARE(parent.created(), QStringLiteral("2026-12-14 21:00:00"));
        const QList<qint64> children = jobList::childIdsOf(parent);
        QCOMPARE(children.size(), 2);
        QStringList dst;
        for (const qint64 c : children) {
            const Job child = Job::get(c).value();
            // The parent id is stored as text, and must name the copy, not the source parent p.
            QCOMPARE(child.parentId(), QString::number(copy.value()));
            QCOMPARE(child.lastExecution(), QString());
            QCOMPARE(child.isChildJob(), QStringLiteral("true"));
            dst << *child.dstRemote();
        }
        QCOMPARE(dst, (QStringList{"c1", "c2"}));
    }

    // An id in the parent's list is not enough to get a row deleted: another family's child,
    // listed here as well, must survive with its history.
    void deleteRemovesOnlyItsOwnChildren() {
        const qint64 p = saveFamily("Nightly");
        const qint64 other = saveFamily("Other");
        // Read before the list is overwritten below, while it still names just the two own
        // children.
        QList<qint64> children = jobList::childIdsOf(Job::get(p).value());
        const qint64 foreign = jobList::childIdsOf(Job::get(other).value()).first();
        // A list that also names another job's row.
        Job listed;
        listed.setId(p);
        listed.setAnotherAddTargetList(QStringLiteral("[%1,%2,%3]").arg(children[0]).arg(children[1]).arg(foreign));
        Job::update(listed);
        // One history for each of the four jobs, so that a count of 0 afterwards means deleted and
        // a count of 1 means kept.
        for (const qint64 id : children + QList<qint64>{p, foreign}) {
            History h;
            h.setJobId(id);
            h.setStatus(QStringLiteral("completed"));
            History::insert(h);
        }
        QVERIFY(jobList::deleteJob(p, Job::getAll().value()).ok());
        // Six rows less the parent and its two children leaves the whole second family.
        QCOMPARE(Job::getAll().value().size(), 3);
        QVERIFY(!Job::get(p).value().id());
        for (const qint64 c : children) {
            QVERIFY(!Job::get(c).value().id());
            QCOMPARE(History::getHistoryOfJob(c).value().size(), 0);
        }
        QCOMPARE(History::getHistoryOfJob(p).value().size(), 0);
        QVERIFY(Job::get(foreign).value().id());
        QCOMPARE(History::getHistoryOfJob(foreign).value().size(), 1);
    }

    void upcomingRuns() {
        // A fixed time keeps the expected runs independent of the clock.
        const QDateTime now(QDate(2026, 6, 10), QTime(15, 30));
        QCOMPARE(jobList::upcomingRun(job("U", "d"), now).kind, jobList::UpcomingRun::Kind::unscheduled);
        // Valid JSON, but an array where an object is needed: read as no schedule.
        QCOMPARE(jobList::upcomingRun(scheduled("[1]"), now).kind, jobList::UpcomingRun::Kind::unscheduled);
        QCOMPARE(jobList::upcomingRun(scheduled(R"({"enableScheduling":true,"minutes":"0"})"), now).kind,
                 jobList::UpcomingRun::Kind::unscheduled);  // schedule keys missing
        const QString months = R"({"enableScheduling":true,"minutes":"0","hours":"12","daysOfWeek":"","daysOfMonth":"1","months":"%1"})";
        // From 10 June, the next first of October at 12:00 is still ahead in the same year.
        const jobList::UpcomingRun far = jobList::upcomingRun(scheduled(months.arg("10")), now);
        QCOMPARE(far.kind, jobList::UpcomingRun::Kind::at);
        QCOMPARE(far.time, QDateTime(QDate(2026, 10, 1), QTime(12, 0)));
        // The quotes in the search text matter: "1" matches the day of the month but not the hour
        // "12". The result asks for 31 February, a schedule that is complete but has no date,
        // hence never and not unscheduled.
        QCOMPARE(jobList::upcomingRun(scheduled(months.arg("").replace("\"1\"", "\"31\"").replace("\"months\":\"\"", "\"months\":\"2\"")), now).kind,
                 jobList::UpcomingRun::Kind::never);
        QCOMPARE(jobList::withoutSeconds(QString("2026-06-01 10:00:00")), QStringLiteral("2026-06-01 10:00"));
        QCOMPARE(jobList::withoutSeconds(QString("ab")), QStringLiteral("ab"));
        QCOMPARE(jobList::withoutSeconds(std::nullopt), QString());
    }

    void historyTabs() {
        const qint64 p = saveFamily("Nightly");
        const QList<Job> all = Job::getAll().value();
        const QList<qint64> children = jobList::childIdsOf(Job::get(p).value());
        const jobList::HistoryTabs ofParent = jobList::historyTabs(*jobList::findJob(all, p), all);
        QCOMPARE(ofParent.jobs.size(), 3);
        QCOMPARE(ofParent.initialIndex, 0);
        // Opened from a child, the tabs still cover the whole family: parent at 0, c1 at 1, c2 at
        // 2.
        const jobList::HistoryTabs ofSecond = jobList::historyTabs(*jobList::findJob(all, children[1]), all);
        QCOMPARE(ofSecond.initialIndex, 2);
        QCOMPARE(ofSecond.jobs.first().id(), p);
        // Never inserted, and its parent id matches no row.
        Job orphan = job("Orphan", "x", true);
        orphan.setParentId(QStringLiteral("999"));
        const jobList::HistoryTabs alone = jobList::historyTabs(orphan, all);
        QCOMPARE(alone.jobs.size(), 1);
        QCOMPARE(alone.jobs.first().title(), QStringLiteral("Orphan"));
        QVERIFY(alone.error.isEmpty());  // no such parent: nothing failed

        // A parent that the database does not give: the row's own history,
        // and the reason, never a silent stand-in for the whole job.
        QVERIFY(jobtest::makeJobRowUnreadable(p));
        // The list was read earlier and still holds the parent, yet the result must report the
        // failure, so the parent's row in the database is what counts here.
        const jobList::HistoryTabs unread = jobList::historyTabs(*jobList::findJob(all, children[1]), all);
        // Restored before the checks, since a failing check leaves the function at once and would
        // skip it.
        QVERIFY(jobtest::restoreJobRows());
        QCOMPARE(unread.jobs.size(), 1);
        QCOMPARE(unread.jobs.first().id(), std::optional<qint64>(children[1]));
        QVERIFY2(!unread.error.isEmpty(), "the parent's read failure is not told");
    }
};

QTEST_MAIN(TestJobList)
#include "tst_job_list.moc"
