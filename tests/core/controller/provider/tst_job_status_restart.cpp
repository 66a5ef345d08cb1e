// A job on the embedded rclone when that rclone is killed: the restarted
// rclone numbers its jobs from 1 again, so the job must end as failed with its
// reason, in the jobs area, the job's history and the stored group, and must
// never be taken for the new server's job of the same number.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/api/api_sync.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "model/rclone_settings.h"
#include "platform/process.h"
#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/own_rclone.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

class TestJobStatusRestart : public QObject {
    Q_OBJECT
    // The program's own rclone, started again by its manager when it goes away.
    OwnRclone m_own;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_own.data(name); }

    // An answer of the embedded rclone, through the program's own client.
    static QJsonObject call(const QString& endpoint, const QJsonObject& params = {}) { return ownCall(endpoint, params); }

private slots:
    void initTestCase() {
        OwnRclone::Options options;
        options.lossPolicy = EmbeddedRcloneManager::LossPolicy::restart;
        QVERIFY2(m_own.start(options), qPrintable(m_own.lastError()));
        // No status is asked for before the kill: only knowing which rclone
        // the job ran on can tell that it ended with it.
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 8000;
        t.firstStatusChecks = {8000};
        t.slowCycle = 100;
        JobStatusNotifier::instance().setTimings(t);
    }

    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_own.manager().setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
        m_own.stop();
    }

    void aSyncOfAKilledRcloneEndsAsFailed() {
        QVERIFY(writeFile(data("src/big.bin"), QByteArray(8 * 1024 * 1024, 'x')));
        QCOMPARE(call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).value("rate").toString(),
                 QStringLiteral("256Ki"));
        const Job job = jobtest::savedJob(jobtest::makeJob(data("src"), data("dst")));
        const RunSyncResult run = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(run.started, qPrintable(run.error));
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(run.rcloneJobId));
        QVERIFY(group);
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);

        // The copy is under way when rclone is killed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(data("dst/big.bin")).size() > 0 || !QDir(data("dst")).isEmpty(), 30000);
        QCOMPARE(History::getHistoryOfJob(*job.id()).value().first().status(), QStringLiteral("running"));
        const qint64 pid = m_own.manager().processId();
        QSignalSpy recovered(&m_own.manager(), &EmbeddedRcloneManager::serverRecovered);
        QVERIFY(platform::forceEndProcess(pid));
        QVERIFY(recovered.wait(60000));
        QVERIFY(m_own.manager().processId() != pid);

        // The new rclone has a job of the same number, and it succeeded (every
        // remote-control call counts as a job there: the new numbers soon
        // reach the old job's).
        QVERIFY(writeFile(data("small/a.txt"), "a"));
        qint64 id = 0;
        for (int i = 0; id < run.rcloneJobId; ++i) {
            const QString to = data(QStringLiteral("small-out/%1").arg(i));
            id = QCoro::waitFor(API::syncCopyJob(data("small"), to, JobGroupType::copy, &m_log));
            QVERIFY(id > 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(API::getJobStatus(run.rcloneJobId)).finished().value_or(false), 30000);
        QVERIFY(QCoro::waitFor(API::getJobStatus(run.rcloneJobId)).success().value_or(false));

        // The run's history says it failed, and why.
        const QString reason = AppLocalizations::current().jobEndedRcloneStopped();
        QTRY_VERIFY_WITH_TIMEOUT(History::getHistoryOfJob(*job.id()).value().first().status() != "running", 60000);
        const DbResult<QList<History>> runs = History::getHistoryOfJob(*job.id());
        QVERIFY(runs.ok() && runs.value().size() == 1);
        const History h = runs.value().first();
        QCOMPARE(h.status(), QStringLiteral("error"));
        QCOMPARE(h.failureDetails(), std::optional<QString>(reason));

        // So does its row in the jobs area.
        QCOMPARE(group->outcome, JobOutcome::failed);
        QCOMPARE(group->jobError, reason);
        const QList<TransferredJobContent> rows = completedRowsOf(group);
        QCOMPARE(rows.first().statusText(), QStringLiteral("Error"));
        QVERIFY(rows.first().statusIsError());

        // And the stored group, read back as the next start of the program would.
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() >= 1, 30000);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(group->jobGroupIdString).value();
        QVERIFY(row.has_value());
        QCOMPARE(row->outcome(), std::optional<QString>(QStringLiteral("failed")));
        QCOMPARE(row->failure(), std::optional<QString>(reason));
        QCOMPARE(group->sessionId, Global::sessionId());
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QCOMPARE(back->outcome, JobOutcome::failed);
        QCOMPARE(back->jobError, reason);
        QCOMPARE(completedRowsOf(back).first().statusText(), QStringLiteral("Error"));
        // What rclone wrote before it was killed is all there is: not the whole file.
        QVERIFY(QFileInfo(data("dst/big.bin")).size() < 8 * 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestJobStatusRestart)
#include "tst_job_status_restart.moc"
