// Runs against a real rclone, where a start's or a take-over's bookkeeping
// could go wrong unseen: a two-way run's start gives rclone the run's own
// group (its figures are that group's); a start rclone did not answer is
// followed once rclone can tell its jobs' status again, never taken for "not
// started" while it cannot; and the copies and moves an earlier window left
// running on the rclone taken over are followed also when no saved run was
// left "running".
#include "controller/api/api.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/running_jobs_adoption.h"
#include "controller/sync_notification.h"
#include "controller/sync_runner.h"
#include "db/history.h"
#include "db/job.h"
#include "support/job_test_helpers.h"
#include "support/proxied_starts.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

using namespace rctest;

namespace {

QList<History> historyOf(qint64 jobId) { return History::getHistoryOfJob(jobId).value(); }

// A copy or move rclone runs for seconds (`size` bytes at the server's
// limit), started on it directly as a window that has since ended started
// it, with no saved run; its job id, or -1.
qint64 startSlowTransfer(const RcloneServer& server, const QString& command, const QString& src, const QString& dst,
                         qint64 size) {
    if (!writeFile(src + "/a.bin", QByteArray(size, 'x')))
        return -1;
    const RcloneServer::Reply r = server.call(command, QJsonObject{{"srcFs", src}, {"dstFs", dst}, {"_async", true}});
    return r.status == 200 ? r.body.value("jobid").toInteger(-1) : -1;
}

} // namespace

class TestRunStartFaults : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_jobs.data(name); }

private slots:
    void initTestCase() { QVERIFY2(m_jobs.start({}, 50), qPrintable(m_jobs.server->lastError())); }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_jobs.stop();
    }
    void init() { selectServer(*m_jobs.server, true); }
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000); }

    // A two-way run: rclone holds its job under the run's own group (the one
    // its history row keeps), and the row takes that group's figures.
    void aTwoWayRunCarriesItsGroup() {
        QVERIFY(writeFile(data("twoway/one/a.txt"), "alpha"));
        QVERIFY(writeFile(data("twoway/two/b.txt"), "bravo!"));
        const Job job = jobtest::savedJob(
            jobtest::makeJob(data("twoway/one"), data("twoway/two"), R"({"createEmptyDir":false})", 8));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, false, true));
        QVERIFY2(r.started, qPrintable(r.error));
        QVERIFY(r.rcloneJobId > 0);
        const QString group = historyOf(*job.id()).value(0).rcloneGroup().value_or(QString());
        QVERIFY2(API::isRunGroup(group), qPrintable(group));
        const QJsonObject status =
            m_jobs.server->call("job/status", QJsonObject{{"jobid", r.rcloneJobId}}).body;
        QCOMPARE(status.value("group").toString(), group);
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 30000);
        QVERIFY(exists(data("twoway/two/a.txt")));
        QVERIFY(exists(data("twoway/one/b.txt")));
        // What the row says was moved is what rclone counted for the group.
        const QJsonObject stats = m_jobs.server->call("core/stats", QJsonObject{{"group", group}}).body;
        QCOMPARE(stats.value("transfers").toInteger(), 2);
        QCOMPARE(stats.value("bytes").toInteger(), 11);
        const History row = historyOf(*job.id()).value(0);
        QCOMPARE(row.numFiles(), std::optional<qint64>(2));
        QCOMPARE(row.numBytes(), std::optional<qint64>(11));
    }

    // rclone took a start without answering it in time, and then cannot tell
    // its jobs' status for a while (busy) though it lists them: the watch asks
    // again until it can, keeps the places' turn meanwhile, never says rclone
    // did not start the run, and follows the run to its end.
    void anUnansweredStartIsNotGivenUpWhileItsStatusCannotBeRead() {
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        proxy.delayAnswers(4000, {"/sync/sync"});
        // From when the start reached rclone, its jobs' status is refused for
        // 12 s: longer than the looks the watch takes (2 s apart) before it
        // would give a run up as not started.
        QElapsedTimer sinceStart;
        int refused = 0;
        proxy.setRule([&sinceStart, &refused](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/sync/sync" && !sinceStart.isValid())
                sinceStart.start();
            if (r.path == "/job/status" && sinceStart.isValid() && sinceStart.elapsed() < 12000) {
                ++refused;
                a.status = 503;
                a.body = "{\"error\":\"busy\"}";
            }
            return a;
        });
        const auto noRule = qScopeGuard([&proxy] { proxy.setRule({}); });
        QVERIFY(writeFile(data("busystatus/src/a.txt"), "alpha"));
        const Job job = jobtest::savedJob(
            jobtest::makeJob(data("busystatus/src"), data("busystatus/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QTRY_VERIFY_WITH_TIMEOUT(refused >= 3, 60000);
        QVERIFY(runMustWait(job));
        const auto saidNotStarted = [&starts] {
            for (const SyncStartNotice& n : starts.notices)
                if (n.kind == SyncStartNotice::Kind::notFoundLater)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(saidNotStarted() || historyOf(*job.id()).value(0).status() == "completed", 60000);
        QCOMPARE(historyOf(*job.id()).value(0).status().value_or(QString()), QStringLiteral("completed"));
        for (const SyncStartNotice& n : starts.notices)
            QVERIFY2(n.kind != SyncStartNotice::Kind::notFoundLater, "the run was said not to have started");
        QCOMPARE(starts.notices.value(starts.notices.size() - 1).kind, SyncStartNotice::Kind::foundLater);
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(historyOf(*job.id())[0].numBytes(), std::optional<qint64>(5));
        QCOMPARE(readFile(data("busystatus/dst/a.txt")), QByteArray("alpha"));
    }

    // The rclone taken over runs a copy and a move an earlier window started,
    // and no saved run was left "running": both are followed (the jobs area
    // lists them, the quit counts them as running) until they end.
    void transfersLeftRunningWithoutASavedRunAreFollowed() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        RcloneServer slow(o);
        QVERIFY2(slow.start(), qPrintable(slow.lastError()));
        selectServer(slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const qint64 copy = startSlowTransfer(slow, "sync/copy", slow.dataDir() + "/left/copy/src",
                                              slow.dataDir() + "/left/copy/dst", 300000);
        // Into rclone's memory: a move within one disk would be a rename, over at once.
        const qint64 move = startSlowTransfer(slow, "sync/move", slow.dataDir() + "/left/move/src",
                                              QStringLiteral(":memory:left/move"), 300000);
        QVERIFY(copy > 0 && move > 0);

        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QVERIFY2(*taken == (QList<qint64>{copy, move}), qPrintable(QStringLiteral("%1 %2 taken %3").arg(copy).arg(move).arg(taken->value(0))));
        for (const qint64 id : {copy, move}) {
            QVERIFY(JobStatusNotifier::instance().isMonitored(id));
            QVERIFY(JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 10000);

        QVERIFY(waitForJob(slow, copy, 120000).value("success").toBool());
        QVERIFY(waitForJob(slow, move, 120000).value("success").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QVERIFY(exists(slow.dataDir() + "/left/copy/dst/a.bin"));
        QVERIFY(!exists(slow.dataDir() + "/left/move/src/a.bin"));
    }
};

QTEST_MAIN(TestRunStartFaults)
#include "tst_run_start_faults.moc"
