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

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

class TestJobStatusRestart : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    std::unique_ptr<jobtest::TempDatabase> m_db;
    QTemporaryDir m_dir;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_dir.filePath(QStringLiteral("data/") + name); }

    // An answer of the embedded rclone, through the program's own client.
    static QJsonObject call(const QString& endpoint, const QJsonObject& params = {}) {
        const API::HttpResponse r = QCoro::waitFor(API::post(endpoint, params));
        return r.json().value_or(QJsonObject());
    }

private slots:
    void initTestCase() {
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.close();
        m_secrets = installFakeSecretStore();
        forgetEmbeddedServerCredential();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        m_manager = std::make_unique<EmbeddedRcloneManager>();
        m_manager->setPreferences(&m_prefs->prefs());
        m_manager->setFirstPort(RcloneServer::freePort());
        m_manager->setStartupProbe(50, 400);
        m_manager->setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
        EmbeddedRcloneManager::setInstance(m_manager.get());
        m_manager->setLossPolicy(EmbeddedRcloneManager::LossPolicy::restart);
        RcloneSettings s;
        s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
        QVERIFY(QCoro::waitFor(m_manager->start(s)));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(m_manager->port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QVERIFY(m_connections->selectedConnection() && m_connections->selectedConnection()->isInternal);

        m_db = std::make_unique<jobtest::TempDatabase>();
        TabConfig::instance().addLocalDisk(QStringLiteral("/"));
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
        m_manager->setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
        QCoro::waitFor(m_manager->kill());
        QCoro::waitFor(m_manager->stop());
        m_db.reset();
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
        const qint64 pid = m_manager->processId();
        QSignalSpy recovered(m_manager.get(), &EmbeddedRcloneManager::serverRecovered);
        QVERIFY(platform::forceEndProcess(pid));
        QVERIFY(recovered.wait(60000));
        QVERIFY(m_manager->processId() != pid);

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
