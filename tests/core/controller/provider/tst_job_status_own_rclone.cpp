// A job registered with the rclone its action started on is followed there,
// also while another connection is selected; and job numbers are each
// rclone's own: another rclone's job of the same number is not taken for the
// one being followed, but is followed on its own rclone once that one ended.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "support/fake_secret_store.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <memory>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
struct Finished {
    int calls = 0;
    JobGroupInfoPtr group;
};
using FinishedPtr = std::shared_ptr<Finished>;

JobFinishedCallback recorder(FinishedPtr into) {
    return [into](JobGroupInfoPtr group) -> QCoro::Task<void> {
        ++into->calls;
        into->group = group;
        co_return;
    };
}

// The newest job number `server` has given (every call is one; the list's own included).
ConnectionInfoPtr connectionNamed(const QString& name, const RcloneServer& server) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = server.address();
    f.userName = server.user();
    f.password = server.pass();
    f.useAccount = true;
    return ConnectionInfo::create(f);
}

qint64 newestJobId(const RcloneServer& server) {
    qint64 newest = 0;
    for (const QJsonValue& v : server.call("job/list").body.value("jobids").toArray())
        newest = std::max(newest, qint64(v.toDouble()));
    return newest;
}

QCoro::Task<void> addFetch(JobStatusNotifier* monitor, qint64 id, QString folder, JobStatusFetchOptions o) {
    const QStringList paths{QStringLiteral("/:") + folder};
    const QString none;
    co_await monitor->addJobStatusFetch(id, paths, folder, JobGroupType::copy, none, std::move(o));
}
} // namespace

class TestJobStatusOwnRclone : public QObject {
    Q_OBJECT
    RcloneServer m_a;
    RcloneServer m_b;
    // A third rclone that forgets a finished job within two seconds (rclone's
    // own default is a minute).
    static RcloneServer::Options forgetsSoon() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--rc-job-expire-duration", "2s", "--rc-job-expire-interval", "500ms"};
        return o;
    }
    RcloneServer m_c{forgetsSoon()};
    ConnectionInfoPtr m_toC;
    QTemporaryDir m_db;
    TempPrefs m_prefs;
    std::shared_ptr<FakeSecretStore> m_secrets;
    ConnectionInfoPtr m_toA;
    ConnectionInfoPtr m_toB;
    std::unique_ptr<JobGroupManager> m_table;
    std::unique_ptr<CoreStatsNotifier> m_stats;
    std::unique_ptr<CoreTransferredNotifier> m_completed;
    std::unique_ptr<JobStatusNotifier> m_monitor;
    JobStateLogNotifier m_log;

private slots:
    void initTestCase() {
        QVERIFY2(m_a.start(), qPrintable(m_a.lastError()));
        QVERIFY2(m_b.start(), qPrintable(m_b.lastError()));
        QVERIFY2(m_c.start(), qPrintable(m_c.lastError()));
        DatabaseProvider::setDatabaseFolder(m_db.path());
        m_secrets = installFakeSecretStore();
        // Both rclones are connections of the program; the first is selected.
        ConnectionController& connections = ConnectionController::instance();
        QCoro::waitFor(connections.init(&m_prefs.prefs()));
        m_toA = connectionNamed(QStringLiteral("First"), m_a);
        m_toB = connectionNamed(QStringLiteral("Second"), m_b);
        connections.replaceSelectionForTests(m_toA);
        QVERIFY(QCoro::waitFor(connections.addConnection(m_toA)));
        QVERIFY(QCoro::waitFor(connections.addConnection(m_toB)));
        m_toC = connectionNamed(QStringLiteral("Third"), m_c);
        QVERIFY(QCoro::waitFor(connections.addConnection(m_toC)));
        m_table = std::make_unique<JobGroupManager>();
        m_stats = std::make_unique<CoreStatsNotifier>(m_table.get());
        m_completed = std::make_unique<CoreTransferredNotifier>(m_table.get(), false);
        m_monitor = std::make_unique<JobStatusNotifier>(m_stats.get(), m_completed.get(), m_table.get());
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 100;
        t.slowCycle = 100;
        t.publishDelay = 20;
        t.removeDelay = 20;
        m_monitor->setTimings(t);
    }
    void cleanupTestCase() {
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 60000);
        QCoro::waitFor(ConnectionController::instance().removeConnection(m_toC));
        QCoro::waitFor(ConnectionController::instance().removeConnection(m_toB));
        QCoro::waitFor(ConnectionController::instance().removeConnection(m_toA));
        m_monitor.reset();
        m_completed.reset();
        m_stats.reset();
        m_table.reset();
        DatabaseProvider::close();
    }

    // A slow copy on the first rclone, followed there while the second is
    // selected. The second rclone then gives a job of its own the same
    // number: it is followed on its own rclone once the first has ended, and
    // both end as they did, each with its own file.
    void aJobOfTheSameNumberOnAnotherRcloneWaitsForTheFirst() {
        constexpr int kSize = 1500 * 1024;
        QVERIFY(writeFile(m_a.dataDir() + "/slow/src/big.bin", QByteArray(kSize, 'a')));
        QVERIFY(writeFile(m_b.dataDir() + "/quick/src/small.txt", "b"));
        QCOMPARE(m_a.call("core/bwlimit", QJsonObject{{"rate", "100k"}}).status, 200);
        // The first rclone's numbers run ahead of the fresh second one's.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(m_a.call("rc/noop").status, 200);

        const std::optional<API::Target> onA = API::selectedTarget();
        QVERIFY(onA);
        const QString aDst = m_a.dataDir() + "/slow/dst";
        const qint64 id = QCoro::waitFor(
            API::syncCopyJob(m_a.dataDir() + "/slow/src", aDst, JobGroupType::copy, &m_log, {}, onA));
        QVERIFY(id > 0);
        // Each time the job's number is taken in, by which rclone's address.
        QStringList followedOn;
        connect(m_monitor.get(), &JobStatusNotifier::jobLoopStarted, this, [&](qint64 started) {
            if (started == id) followedOn << m_monitor->monitoredServers().value(id).address;
        });
        auto onAEnded = std::make_shared<Finished>();
        JobStatusFetchOptions a;
        a.target = onA;
        a.onJobFinished = recorder(onAEnded);
        QCoro::waitFor(addFetch(m_monitor.get(), id, aDst, a));
        QTRY_COMPARE_WITH_TIMEOUT(followedOn, QStringList{m_a.address()}, 30000);

        // The second connection is selected; the second rclone's next job gets the same number.
        ConnectionController::instance().replaceSelectionForTests(m_toB);
        const qint64 newest = newestJobId(m_b);
        QVERIFY2(newest < id - 1, qPrintable(QStringLiteral("%1, %2").arg(newest).arg(id)));
        for (qint64 n = newest + 1; n < id; ++n)
            QCOMPARE(m_b.call("rc/noop").status, 200);
        const std::optional<API::Target> onB = API::selectedTarget();
        const QString bDst = m_b.dataDir() + "/quick/dst";
        const qint64 other = QCoro::waitFor(
            API::syncCopyJob(m_b.dataDir() + "/quick/src", bDst, JobGroupType::copy, &m_log, {}, onB));
        QCOMPARE(other, id);
        auto onBEnded = std::make_shared<Finished>();
        JobStatusFetchOptions b;
        b.target = onB;
        b.onJobFinished = recorder(onBEnded);
        bool registered = false;
        [](JobStatusNotifier* monitor, qint64 jobId, QString folder, JobStatusFetchOptions o,
           bool* done) -> QCoro::Task<void> {
            co_await addFetch(monitor, jobId, folder, std::move(o));
            *done = true;
        }(m_monitor.get(), other, bDst, b, &registered);

        // The first job runs on, followed on its own rclone; the second is taken in after it.
        QCOMPARE(onAEnded->calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(onAEnded->calls, 1, 120000);
        QVERIFY(onAEnded->group);
        QCOMPARE(onAEnded->group->outcome, JobOutcome::success);
        QCOMPARE(QFileInfo(aDst + "/big.bin").size(), qint64(kSize));
        QTRY_VERIFY_WITH_TIMEOUT(registered, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(onBEnded->calls, 1, 60000);
        QVERIFY(onBEnded->group);
        QCOMPARE(onBEnded->group->outcome, JobOutcome::success);
        QCOMPARE(followedOn, (QStringList{m_a.address(), m_b.address()}));
        QVERIFY(QFileInfo::exists(bDst + "/small.txt"));
        QVERIFY(!QFileInfo::exists(aDst + "/small.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 60000);
    }

    // A job followed on its own rclone while another connection is selected
    // reads its figures there, by its own statistics group: the selected
    // rclone's job of the same number carries a group the program gave it (a
    // run), which is not this job's. The job ends with what it moved.
    void aJobFollowedOnItsOwnRcloneReadsItsOwnFigures() {
        constexpr int kSize = 600 * 1024;
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        QVERIFY(writeFile(m_a.dataDir() + "/figures/src/own.bin", QByteArray(kSize, 'f')));
        QVERIFY(writeFile(m_b.dataDir() + "/run/src/other.txt", "b"));
        QCOMPARE(m_a.call("core/bwlimit", QJsonObject{{"rate", "100k"}}).status, 200);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(m_a.call("rc/noop").status, 200);

        const std::optional<API::Target> onA = API::selectedTarget();
        QVERIFY(onA);
        const QString aDst = m_a.dataDir() + "/figures/dst";
        const qint64 id = QCoro::waitFor(
            API::syncCopyJob(m_a.dataDir() + "/figures/src", aDst, JobGroupType::copy, &m_log, {}, onA));
        QVERIFY(id > 0);
        auto onAEnded = std::make_shared<Finished>();
        JobStatusFetchOptions a;
        a.target = onA;
        a.onJobFinished = recorder(onAEnded);
        QCoro::waitFor(addFetch(m_monitor.get(), id, aDst, a));

        // The second rclone is selected, and runs a run of the same number with a group of its own.
        ConnectionController::instance().replaceSelectionForTests(m_toB);
        const qint64 newest = newestJobId(m_b);
        QVERIFY2(newest < id - 1, qPrintable(QStringLiteral("%1, %2").arg(newest).arg(id)));
        for (qint64 n = newest + 1; n < id; ++n)
            QCOMPARE(m_b.call("rc/noop").status, 200);
        const QString runGroup = API::newRunGroup();
        const RcloneServer::Reply run = m_b.call("sync/copy", QJsonObject{{"srcFs", m_b.dataDir() + "/run/src"},
                                                               {"dstFs", m_b.dataDir() + "/run/dst"},
                                                               {"_async", true},
                                                               {"_group", runGroup}});
        QCOMPARE(run.status, 200);
        QCOMPARE(run.body.value("jobid").toInteger(), id);
        API::rememberRunGroup(m_b.address(), id, runGroup);

        QTRY_COMPARE_WITH_TIMEOUT(onAEnded->calls, 1, 120000);
        QVERIFY(onAEnded->group);
        QCOMPARE(onAEnded->group->outcome, JobOutcome::success);
        QCOMPARE(QFileInfo(aDst + "/own.bin").size(), qint64(kSize));
        // rclone's figures of the job itself: what it moved, its one file.
        QCOMPARE(onAEnded->group->bytes, qint64(kSize));
        QCOMPARE(onAEnded->group->transfers(), qint64(1));
        // Its figures stored, its own rclone drops its statistics group; the
        // second rclone keeps its run's.
        const auto groupsOf = [](const RcloneServer& server) {
            QStringList names;
            for (const QJsonValue& v : server.call("core/group-list").body.value("groups").toArray())
                names << v.toString();
            return names;
        };
        const QString jobGroup = QStringLiteral("job/%1").arg(id);
        QTRY_VERIFY2(!groupsOf(m_a).contains(jobGroup), qPrintable(groupsOf(m_a).join(u", ")));
        QVERIFY(groupsOf(m_b).contains(runGroup));
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 60000);
    }

    // A job of the same number on another rclone that forgets finished jobs
    // soon: it ends while the first rclone's job of its number is followed,
    // and its rclone has forgotten it before it is taken in. It ends with its
    // own result and figures, as its statistics group on its rclone holds
    // them (not "no longer known"), and the group is dropped there once read.
    void aJobOfTheSameNumberForgottenByItsRcloneEndsWithItsOwnResult() {
        constexpr int kSizeA = 1500 * 1024;
        constexpr int kSizeC = 300 * 1024 + 17;
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        QVERIFY(writeFile(m_a.dataDir() + "/held/src/big.bin", QByteArray(kSizeA, 'a')));
        QVERIFY(writeFile(m_c.dataDir() + "/held/src/own.bin", QByteArray(kSizeC, 'c')));
        QCOMPARE(m_a.call("core/bwlimit", QJsonObject{{"rate", "100k"}}).status, 200);
        // The first rclone's numbers run ahead of the third's.
        while (newestJobId(m_a) < newestJobId(m_c) + 20)
            QCOMPARE(m_a.call("rc/noop").status, 200);

        const std::optional<API::Target> onA = API::selectedTarget();
        QVERIFY(onA);
        const QString aDst = m_a.dataDir() + "/held/dst";
        const qint64 id = QCoro::waitFor(
            API::syncCopyJob(m_a.dataDir() + "/held/src", aDst, JobGroupType::copy, &m_log, {}, onA));
        QVERIFY(id > 0);
        auto onAEnded = std::make_shared<Finished>();
        JobStatusFetchOptions a;
        a.target = onA;
        a.onJobFinished = recorder(onAEnded);
        QCoro::waitFor(addFetch(m_monitor.get(), id, aDst, a));

        // The third connection is selected; its rclone's next job gets the same number.
        ConnectionController::instance().replaceSelectionForTests(m_toC);
        for (qint64 n = newestJobId(m_c) + 1; n < id; ++n)
            QCOMPARE(m_c.call("rc/noop").status, 200);
        const std::optional<API::Target> onC = API::selectedTarget();
        const QString cDst = m_c.dataDir() + "/held/dst";
        const qint64 other = QCoro::waitFor(
            API::syncCopyJob(m_c.dataDir() + "/held/src", cDst, JobGroupType::copy, &m_log, {}, onC));
        QCOMPARE(other, id);
        auto onCEnded = std::make_shared<Finished>();
        JobStatusFetchOptions c;
        c.target = onC;
        c.onJobFinished = recorder(onCEnded);
        [](JobStatusNotifier* monitor, qint64 jobId, QString folder, JobStatusFetchOptions o) -> QCoro::Task<void> {
            co_await addFetch(monitor, jobId, folder, std::move(o));
        }(m_monitor.get(), other, cDst, c);

        // The third rclone ends its copy and forgets it while the first's runs on.
        QTRY_COMPARE_WITH_TIMEOUT(m_c.call("job/status", QJsonObject{{"jobid", id}}).status, 500, 30000);
        QCOMPARE(m_c.call("job/status", QJsonObject{{"jobid", id}}).body.value("error").toString(),
                 QStringLiteral("job not found"));
        QCOMPARE(QFileInfo(cDst + "/own.bin").size(), qint64(kSizeC));
        QCOMPARE(onCEnded->calls, 0);
        // The first connection is selected again: its rclone holds a group
        // "job/N" of its own job, which is not the third's.
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});

        QTRY_COMPARE_WITH_TIMEOUT(onAEnded->calls, 1, 120000);
        QVERIFY(onAEnded->group);
        QCOMPARE(onAEnded->group->outcome, JobOutcome::success);
        QCOMPARE(onAEnded->group->bytes, qint64(kSizeA));
        QTRY_COMPARE_WITH_TIMEOUT(onCEnded->calls, 1, 60000);
        QVERIFY(onCEnded->group);
        QCOMPARE(onCEnded->group->outcome, JobOutcome::success);
        QCOMPARE(onCEnded->group->jobError, QString());
        QVERIFY(onCEnded->group->bytesKnown);
        QCOMPARE(onCEnded->group->bytes, qint64(kSizeC));
        QCOMPARE(onCEnded->group->transfers(), qint64(1));
        // Its one file listed, without an error.
        QCOMPARE(onCEnded->group->listedFiles(), qint64(1));
        QCOMPARE(onCEnded->group->failedFiles(), qint64(0));
        // Its figures stored, the third rclone drops the job's group.
        const QString jobGroup = QStringLiteral("job/%1").arg(id);
        const auto groupsOfC = [this] {
            QStringList names;
            for (const QJsonValue& v : m_c.call("core/group-list").body.value("groups").toArray())
                names << v.toString();
            return names;
        };
        QTRY_VERIFY2(!groupsOfC().contains(jobGroup), qPrintable(groupsOfC().join(u", ")));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 60000);
    }
};

QTEST_GUILESS_MAIN(TestJobStatusOwnRclone)
#include "tst_job_status_own_rclone.moc"
