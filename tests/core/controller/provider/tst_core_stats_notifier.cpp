// Live statistics per monitored job, against a loopback server.
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"

#include <QCoroTask>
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
        // A failed request still replaces the entry, with empty statistics.
        m_stub->setResponse({500, "{}", false});
        QCoro::waitFor(stats.coreStat(2));
        QCOMPARE(stats.state().first().jobId, 2);
        QVERIFY(!stats.state().first().isExpanded);
        QVERIFY(stats.state().first().stats.isEmpty());
        QCOMPARE(g->bytes, 0);
        QCOMPARE(g->speed, 0.0);
        QCOMPARE(g->totalBytes, 10);
    }
};

QTEST_GUILESS_MAIN(TestCoreStatsNotifier)
#include "tst_core_stats_notifier.moc"
