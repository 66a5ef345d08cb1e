// Live statistics per monitored job, against a loopback server.
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace rctest;

class TestCoreStatsNotifier : public QObject {
    Q_OBJECT
    std::unique_ptr<HttpStub> m_stub;

private slots:
    void init() {
        m_stub = std::make_unique<HttpStub>();
        QVERIFY(m_stub->listen());
        selectAddress(m_stub->address());
        m_stub->setResponse({200, "{\"bytes\":5,\"speed\":2,\"totalBytes\":10,\"transfers\":1}", false});
    }

    void onlyMonitoredJobsAreAsked() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(stats.coreStat(3));
        QVERIFY(m_stub->received().isEmpty());
        QVERIFY(stats.state().isEmpty());
        stats.addJob(3);
        QCoro::waitFor(stats.coreStat(3));
        QCOMPARE(m_stub->received().size(), 1);
        QCOMPARE(m_stub->received().first().body, QByteArray("{\"group\":\"job/3\"}"));
        QCoro::waitFor(stats.removeJob(3));
        QVERIFY(!stats.hasJobsRunning());
        // A late request for a finished job cannot bring it back.
        QCoro::waitFor(stats.coreStat(3));
        QCOMPARE(m_stub->received().size(), 1);
        QVERIFY(stats.state().isEmpty());
    }

    void entriesKeepTheirPlaceAndExpansion() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/2", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        stats.addJob(1);
        stats.addJob(2);
        // Listed in the order of their first answers, not of registration.
        QCoro::waitFor(stats.coreStat(2));
        QCoro::waitFor(stats.coreStat(1));
        QCOMPARE(stats.state().size(), 2);
        QCOMPARE(stats.state().first().jobId, 2);
        QVERIFY(stats.state().first().isExpanded);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(5));
        const JobGroupInfoPtr g = table.getJobGroupInfoNoWait("job/2");
        QCOMPARE(g->bytes, 5);
        QCOMPARE(g->totalBytes, 10);

        stats.toggleExpand(2);
        QVERIFY(!stats.state().first().isExpanded);
        // A new answer replaces the entry in its place, keeping its expansion.
        m_stub->setResponse({200, "{\"bytes\":6,\"speed\":3,\"totalBytes\":10,\"transfers\":1}", false});
        QCoro::waitFor(stats.coreStat(2));
        QCOMPARE(stats.state().first().jobId, 2);
        QVERIFY(!stats.state().first().isExpanded);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(6));
        QCOMPARE(g->bytes, 6);
    }

    // A read of the statistics that fails is not the job's figures: the entry
    // and the job's group keep the last ones read, and nothing is announced.
    void aFailedReadKeepsTheLastFigures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 500 << QByteArray(R"({"error":"busy"})");
        QTest::newRow("not rclone's") << 200 << QByteArray("<html><body>Welcome</body></html>");
        QTest::newRow("figures that do not read") << 200 << QByteArray(R"({"bytes":"many"})");
    }
    void aFailedReadKeepsTheLastFigures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/4", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        const JobGroupInfoPtr g = table.getJobGroupInfoNoWait("job/4");
        QVERIFY(g);
        stats.addJob(4);
        // Nothing read yet: the amount moved is not known.
        m_stub->setResponse({status, body, false});
        QCoro::waitFor(stats.coreStat(4));
        QVERIFY(stats.state().isEmpty());
        QVERIFY(!g->bytesKnown);

        m_stub->setResponse({200, "{\"bytes\":5,\"speed\":2,\"totalBytes\":10,\"transfers\":1}", false});
        QCoro::waitFor(stats.coreStat(4));
        QVERIFY(g->bytesKnown);
        QSignalSpy changed(&stats, &CoreStatsNotifier::changed);
        m_stub->setResponse({status, body, false});
        QCoro::waitFor(stats.coreStat(4));
        QCOMPARE(m_stub->received().size(), 3);
        QCOMPARE(stats.state().size(), 1);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(5));
        QCOMPARE(g->bytes, 5);
        QVERIFY(g->bytesKnown);
        QCOMPARE(g->speed, 2.0);
        QCOMPARE(g->totalBytes, 10);
        QCOMPARE(g->doneTransfers, std::optional<qint64>(1));
        QCOMPARE(changed.count(), 0);
    }

    // Two reads of one job under way at once: the later one is not held up
    // by the earlier, and the earlier's answer, arriving last, does not
    // replace the newer figures (in the list or in the job's group).
    void aLateAnswerNeverReplacesNewerFigures() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/4", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        const JobGroupInfoPtr g = table.getJobGroupInfoNoWait("job/4");
        QVERIFY(g);
        stats.addJob(4);
        const QByteArray early = "{\"bytes\":1,\"speed\":1,\"totalBytes\":10,\"transfers\":0}";
        const QByteArray late = "{\"bytes\":10,\"speed\":3,\"totalBytes\":10,\"transfers\":1}";
        m_stub->setResponder([this, early, late](const HttpStub::Received&) {
            HttpStub::Response r;
            // The first request's answer leaves long after the second's.
            r.body = m_stub->received().size() <= 1 ? early : late;
            r.delayMs = m_stub->received().size() <= 1 ? 5000 : 0;
            return r;
        });
        auto firstDone = std::make_shared<bool>(false);
        [](CoreStatsNotifier* s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->coreStat(4);
            *done = true;
        }(&stats, firstDone);
        QTRY_COMPARE(m_stub->received().size(), 1);
        QCoro::waitFor(stats.coreStat(4));
        QVERIFY(!*firstDone);
        QCOMPARE(stats.state().size(), 1);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(10));
        QCOMPARE(g->bytes, 10);
        QTRY_VERIFY_WITH_TIMEOUT(*firstDone, 20000);
        QCOMPARE(stats.state().size(), 1);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(10));
        QCOMPARE(g->bytes, 10);
        QCOMPARE(g->doneTransfers, std::optional<qint64>(1));
    }

    // A job's monitoring ends and a job of the same number is monitored
    // again (a restarted rclone numbers its jobs from 1 again) while a read
    // for the old job is still out: its late answer is not the new job's
    // figures, in the list or in the group; the new job's own answer is.
    void aLateAnswerForAnEndedJobIsNotTheNewJobsFigures() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/7", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        const JobGroupInfoPtr g = table.getJobGroupInfoNoWait("job/7");
        QVERIFY(g);
        stats.addJob(7);
        const QByteArray old = "{\"bytes\":2,\"speed\":1,\"totalBytes\":50,\"transfers\":0}";
        const QByteArray fresh = "{\"bytes\":9,\"speed\":4,\"totalBytes\":9,\"transfers\":1}";
        m_stub->setResponder([this, old, fresh](const HttpStub::Received&) {
            HttpStub::Response r;
            // The old job's read answers late; later reads at once.
            const bool first = m_stub->received().size() <= 1;
            r.body = first ? old : fresh;
            r.delayMs = first ? 3000 : 0;
            return r;
        });
        auto oldDone = std::make_shared<bool>(false);
        [](CoreStatsNotifier* s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->coreStat(7);
            *done = true;
        }(&stats, oldDone);
        QTRY_COMPARE(m_stub->received().size(), 1);
        QCoro::waitFor(stats.removeJob(7));
        stats.addJob(7);
        QVERIFY(!*oldDone);
        QVERIFY(stats.isMonitored(7));

        QTRY_VERIFY_WITH_TIMEOUT(*oldDone, 20000);
        // Nothing of the new job has been read yet.
        QVERIFY2(stats.state().isEmpty(),
                 qPrintable(QString::number(stats.state().isEmpty() ? -1 : stats.state().first().stats.bytes().value_or(-1))));
        QVERIFY(!g->bytesKnown);
        QVERIFY(!g->doneTransfers);
        QVERIFY(g->totalBytes != 50);

        QCoro::waitFor(stats.coreStat(7));
        QCOMPARE(m_stub->received().size(), 2);
        QCOMPARE(stats.state().size(), 1);
        QCOMPARE(stats.state().first().jobId, 7);
        QCOMPARE(stats.state().first().stats.bytes(), std::optional<qint64>(9));
        QVERIFY(g->bytesKnown);
        QCOMPARE(g->bytes, 9);
        QCOMPARE(g->totalBytes, 9);
        QCOMPARE(g->doneTransfers, std::optional<qint64>(1));
    }

    // A job's last figures are read and its monitoring ends while an earlier
    // read of it is still out. That read's answer, arriving last, is older
    // than the final figures: the ended job does not come back into the list,
    // and its group keeps the final figures.
    void aLateAnswerForAJobNoLongerMonitoredIsDropped() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/8", JobGroupType::copy, "s", "d",
                                                     QDateTime::currentDateTime()));
        const JobGroupInfoPtr g = table.getJobGroupInfoNoWait("job/8");
        QVERIFY(g);
        stats.addJob(8);
        const QByteArray early = "{\"bytes\":2,\"speed\":1,\"totalBytes\":40,\"transfers\":0}";
        const QByteArray last = "{\"bytes\":40,\"speed\":4,\"totalBytes\":40,\"transfers\":1}";
        m_stub->setResponder([this, early, last](const HttpStub::Received&) {
            HttpStub::Response r;
            // The first read's answer leaves long after the final one.
            const bool first = m_stub->received().size() <= 1;
            r.body = first ? early : last;
            r.delayMs = first ? 3000 : 0;
            return r;
        });
        auto earlyDone = std::make_shared<bool>(false);
        [](CoreStatsNotifier* s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->coreStat(8);
            *done = true;
        }(&stats, earlyDone);
        QTRY_COMPARE(m_stub->received().size(), 1);
        // The job's final figures, then its end.
        QCoro::waitFor(stats.coreStat(8));
        QCOMPARE(g->bytes, 40);
        QCoro::waitFor(stats.removeJob(8));
        QVERIFY(!*earlyDone);
        QVERIFY(!stats.isMonitored(8));
        QVERIFY(stats.state().isEmpty());
        QSignalSpy changed(&stats, &CoreStatsNotifier::changed);

        QTRY_VERIFY_WITH_TIMEOUT(*earlyDone, 20000);
        QVERIFY2(stats.state().isEmpty(), "an ended job came back into the statistics list");
        QVERIFY(!stats.hasJobsRunning());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g->bytes, 40);
        QCOMPARE(g->totalBytes, 40);
        QCOMPARE(g->doneTransfers, std::optional<qint64>(1));
    }

    // Two jobs read at once: the one whose answer is slow does not hold up
    // the other's figures, and its own answer, arriving after the other's,
    // is still stored (it is the newest of its job).
    void aSlowAnswerOfOneJobHoldsUpNoOther() {
        JobGroupManager table;
        CoreStatsNotifier stats(&table);
        for (const char* name : {"job/5", "job/6"})
            QCoro::waitFor(table.addOrUpdateJobGroupInfo(name, JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        const JobGroupInfoPtr slow = table.getJobGroupInfoNoWait("job/5");
        const JobGroupInfoPtr quick = table.getJobGroupInfoNoWait("job/6");
        QVERIFY(slow && quick);
        stats.addJob(5);
        stats.addJob(6);
        m_stub->setResponder([](const HttpStub::Received& asked) {
            HttpStub::Response r;
            const bool isSlow = asked.body.contains("job/5");
            r.body = isSlow ? "{\"bytes\":3,\"speed\":1,\"totalBytes\":9,\"transfers\":0}"
                            : "{\"bytes\":7,\"speed\":2,\"totalBytes\":9,\"transfers\":0}";
            r.delayMs = isSlow ? 4000 : 0;
            return r;
        });
        auto slowDone = std::make_shared<bool>(false);
        [](CoreStatsNotifier* s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->coreStat(5);
            *done = true;
        }(&stats, slowDone);
        QTRY_COMPARE(m_stub->received().size(), 1);
        QCoro::waitFor(stats.coreStat(6));
        QVERIFY(!*slowDone);
        QCOMPARE(quick->bytes, 7);
        QVERIFY(!slow->bytesKnown);
        QTRY_VERIFY_WITH_TIMEOUT(*slowDone, 20000);
        QCOMPARE(slow->bytes, 3);
        QVERIFY(slow->bytesKnown);
        QCOMPARE(quick->bytes, 7);
        QCOMPARE(stats.state().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCoreStatsNotifier)
#include "tst_core_stats_notifier.moc"
