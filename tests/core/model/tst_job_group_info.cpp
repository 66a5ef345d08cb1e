/*
 * Follows a job group from its creation through its statistics, its outcome and its transferred
 * files, and then the table that holds such groups. JSON snippets become StatsItem objects and go
 * into updateStats, whose effect depends on what the group already holds: totals, errors and times
 * survive reports that lack them. The table test drives JobGroupManager through its coroutine
 * calls and waits for them, while the NoWait calls look at the table directly.
 */
#include "controller/job_group_manager.h"
#include "model/global.h"
#include "model/job_group_info.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>

namespace {
// Text that is not valid JSON would give an empty object here and so statistics without values,
// not an error; the snippets must be well formed.
StatsItem stats(const char* json) { return StatsItem::fromJson(QJsonDocument::fromJson(json).object()); }
JobGroupInfoPtr group(JobGroupType type = JobGroupType::sync, QDateTime start = QDateTime::currentDateTime()) {
    return JobGroupInfo::create("job/1", "src", "", "dst", "", type, start, true);
}
} // namespace

class TestJobGroupInfo : public QObject {
    Q_OBJECT
private slots:
    void transferTimeDisplay_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("negative") << -5.0 << "00:00:00";
        // 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds; the rest is cut, not rounded to
        // 06.
        QTest::newRow("fraction cut") << 3725.9 << "01:02:05";
        // Hours do not wrap into days, so 90000 seconds read as 25 hours, and from 100 hours on
        // the field grows to three digits.
        QTest::newRow("past a day") << 90000.0 << "25:00:00";
        QTest::newRow("hundred hours") << 360000.0 << "100:00:00";
    }
    void transferTimeDisplay() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        auto g = group();
        g->transferTime = seconds;
        QCOMPARE(g->transferTimeDisplay(), text);
    }

    void startValues() {
        // A copy group starts with one expected transfer, before any statistics arrive; the other
        // types start at 0.
        QCOMPARE(group(JobGroupType::copy)->totalTransfers, 1);
        for (JobGroupType t : kAllJobGroupTypes)
            if (t != JobGroupType::copy)
                QCOMPARE(group(t)->totalTransfers, 0);
        // The last three arguments become totalBytes, transferTime and errors. The session id is
        // not passed in; the group takes it from Global.
        auto g = JobGroupInfo::create("job/2", "a", "p", "b", "q", JobGroupType::move, QDateTime(), false, 10, 2.5, 3);
        QCOMPARE(g->totalBytes, 10);
        QCOMPARE(g->transferTime, 2.5);
        QCOMPARE(g->errors, 3);
        QCOMPARE(g->sessionId, Global::sessionId());
        QCOMPARE(g->outcome, JobOutcome::running);
    }

    void emptyStatisticsResetOnlySpeedAndBytes() {
        auto g = group();
        g->updateStats(stats(R"({"bytes":5,"speed":2.5,"totalBytes":9,"errors":1,"totalTransfers":4,"elapsedTime":1.5})"));
        QCOMPARE(g->bytes, 5);
        // No transferTime was reported, so elapsedTime fills it.
        QCOMPARE(g->transferTime, 1.5);
        // A report without values puts the running figures, bytes and speed, back to 0, while what
        // was learned before stays.
        g->updateStats(StatsItem());
        QCOMPARE(g->bytes, 0);
        QCOMPARE(g->speed, 0.0);
        QCOMPARE(g->totalBytes, 9);
        QCOMPARE(g->errors, 1);
        QCOMPARE(g->totalTransfers, 4);
        QCOMPARE(g->transferTime, 1.5);
    }

    void completedJobTakesItsTimeOnce() {
        const QDateTime start = QDateTime::currentDateTime();
        auto g = group(JobGroupType::sync, start);
        // As many bytes done as there are in total marks the job as complete, and the report
        // brings no time of its own.
        const StatsItem done = stats(R"({"bytes":500,"totalBytes":500})");
        // The time is then counted from the start to the moment passed in: 3200 ms give 3.2
        // seconds. The second call with 9000 ms must not stretch it, or a finished job would
        // appear to go on running with every poll.
        g->updateStats(done, start.addMSecs(3200));
        QCOMPARE(g->transferTime, 3.2);
        g->updateStats(done, start.addMSecs(9000));
        QCOMPARE(g->transferTime, 3.2);
        // A reported transfer time wins.
        g->updateStats(stats(R"({"bytes":500,"totalBytes":500,"transferTime":7.5})"), start.addMSecs(9000));
        QCOMPARE(g->transferTime, 7.5);
    }

    void aFailedJobNeverReadsAsWithoutErrors() {
        auto g = group();
        // A failed outcome lifts the error count to at least 1. Later statistics can raise it, as
        // the 3 below does, but a reported 0 does not bring it down.
        g->setOutcome(JobOutcome::failed, QStringLiteral("directory not found"));
        QCOMPARE(g->errors, 1);
        // rclone's statistics of a job that failed to start say 0 errors.
        g->updateStats(stats(R"({"errors":0,"bytes":0})"));
        QCOMPARE(g->errors, 1);
        g->updateStats(stats(R"({"errors":3})"));
        QCOMPARE(g->errors, 3);
        auto ok = group();
        ok->setOutcome(JobOutcome::success, QString());
        QCOMPARE(ok->errors, 0);
        // An unknown outcome counts as ended without success and gets the same minimum of one
        // error.
        auto unknown = group();
        unknown->setOutcome(JobOutcome::unknown, QStringLiteral("gone"));
        QVERIFY(unknown->endedWithoutSuccess());
        QCOMPARE(unknown->errors, 1);
    }

    void filesKeepTheirFirstPlace() {
        auto g = group();
        g->putTransferredItem(TransferredItem(QString(), "b", 1, 1, false, {}, {}, {}));
        g->putTransferredItem(TransferredItem(QString(), "a", 1, 1, false, {}, {}, {}));
        // Files are matched by name, so this second "b" replaces the first one's data but keeps
        // its place ahead of "a".
        g->putTransferredItem(TransferredItem(QStringLiteral("late error"), "b", 1, 0, false, {}, {}, {}));
        // An item without a name has nothing to be matched by and is left out, hence 2 transfers
        // after four calls.
        g->putTransferredItem(TransferredItem());
        QCOMPARE(g->transfers(), 2);
        QCOMPARE(g->transferredList().first().name(), std::optional<QString>("b"));
        QCOMPARE(g->transferredList().first().error(), std::optional<QString>("late error"));
    }

    void jobIdOfGroupNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("id");
        QTest::newRow("plain") << "job/12" << qint64(12);
        QTest::newRow("not a number") << "job/x" << qint64(-1);
        QTest::newRow("other prefix") << "task/3" << qint64(-1);
        // The name must have exactly two parts; the id is not taken from the first number found.
        QTest::newRow("three parts") << "job/1/2" << qint64(-1);
    }
    void jobIdOfGroupNames() {
        QFETCH(QString, name);
        QFETCH(qint64, id);
        // jobIdOf gives an empty optional for a name that does not fit; -1 only stands in for it
        // in the data rows.
        QCOMPARE(JobGroupInfo::jobIdOf(name).value_or(-1), id);
    }

    void tableReplacesAndKeepsOrder() {
        JobGroupManager table;
        const auto now = QDateTime::currentDateTime();
        // Not awaited: the lock orders the lookup after the adds.
        table.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d", now);
        // A QCoro task starts at the call, so letting the returned task go does not drop the add.
        table.addOrUpdateJobGroupInfo("job/2", JobGroupType::move, "s", "d", now, "sp", "dp", false);
        const JobGroupInfoPtr first = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        QVERIFY(first);
        first->putTransferredItem(TransferredItem(QString(), "f", 1, 1, false, {}, {}, {}));
        first->totalBytes = 99;
        // Adding a known name builds a new group and puts it in the old one's place. Files and
        // totals start over, and the position is kept, which is why job/1 is still first further
        // down.
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::sync, "s2", "d2", now));
        const JobGroupInfoPtr again = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        QVERIFY(again != first);
        QCOMPARE(again->transfers(), 0);
        QCOMPARE(again->totalBytes, 0);
        QCOMPARE(again->jobGroupType, JobGroupType::sync);
        QCOMPARE(first->totalBytes, 99); // the old holder keeps its object
        const JobGroupInfoPtr second = QCoro::waitFor(table.getJobGroupInfo("job/2"));
        QCOMPARE(second->srcPath, QStringLiteral("sp"));
        QCOMPARE(second->visible, false);
        QCOMPARE(table.groupsNoWait().first(), again);
        // Removing a name that is not in the table does nothing, so after job/1 goes as well
        // exactly one group is left.
        QCoro::waitFor(table.removeJobGroupInfo("job/404"));
        QCoro::waitFor(table.removeJobGroupInfo("job/1"));
        QVERIFY(!table.getJobGroupInfoNoWait("job/1"));
        QCOMPARE(table.sizeNoWait(), 1);
        QCoro::waitFor(table.removeAllJobGroupInfos());
        QCOMPARE(table.sizeNoWait(), 0);
    }
};

QTEST_GUILESS_MAIN(TestJobGroupInfo)
#include "tst_job_group_info.moc"
