// A sync run whose status cannot be read for a while, against a real rclone:
// through a proxy that answers 502 or drops every connection for a few
// seconds, and with rclone itself frozen (SIGSTOP) and then continued. The
// run is still watched meanwhile, its row says "status unknown" and never
// "Success", and once rclone answers again its answer is taken: the row, the
// history and the stored group say how the run really ended, and how long
// it took as rclone tells it (never a time read before the outage).
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "model/global.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <memory>
#include <signal.h>

using namespace rctest;

namespace {
constexpr qint64 kFileSize = 6 * 1024 * 1024;

QString historyStatus(qint64 jobId) {
    const DbResult<QList<History>> runs = History::getHistoryOfJob(jobId);
    if (!runs.ok() || runs.value().isEmpty())
        return {};
    return runs.value().first().status().value_or(QString());
}

// The status texts a group's Completed row showed, each change once, from
// the moment it is made.
class RowWatch : public QObject {
public:
    explicit RowWatch(JobGroupInfoPtr group) : m_group(std::move(group)) {
        connect(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed, this, [this] { look(); });
        look();
    }
    void look() {
        if (!CoreTransferredNotifier::instance().state().contains(m_group))
            return;
        const QString text = completedRowsOf(m_group).first().statusText();
        if (seen.isEmpty() || seen.last() != text)
            seen << text;
    }
    QStringList seen;

private:
    JobGroupInfoPtr m_group;
};
} // namespace

class TestJobStatusOutage : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    std::unique_ptr<RcProxy> m_proxy;
    JobStateLogNotifier m_log;
    bool m_frozen = false;

    QString data(const QString& name) const { return m_jobs.data(name); }

    void selectProxy() {
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = m_proxy->address().chopped(1);
        f.userName = m_jobs.server->user();
        f.password = m_jobs.server->pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
    }

    void setRate(const QString& rate) {
        QCOMPARE(m_jobs.server->call("core/bwlimit", QJsonObject{{"rate", rate}}).status, 200);
    }

    // A saved one-way job copying one large file, started; its group.
    JobGroupInfoPtr startRun(const QString& name, qint64* savedJobId) {
        const QString src = data(name + "/src");
        const QString dst = data(name + "/dst");
        if (!writeFile(src + "/big.bin", QByteArray(kFileSize, 'x')))
            return {};
        const Job job = jobtest::savedJob(jobtest::makeJob(src, dst));
        const RunSyncResult run = QCoro::waitFor(runSync(job, &m_log));
        if (!run.started)
            return {};
        *savedJobId = *job.id();
        return JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(run.rcloneJobId));
    }

    // How the run ended, everywhere it is told: success.
    void checkSucceeded(const JobGroupInfoPtr& group, qint64 savedJobId, const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(historyStatus(savedJobId) != QStringLiteral("running"), 120000);
        QCOMPARE(historyStatus(savedJobId), QStringLiteral("completed"));
        QCOMPARE(group->outcome, JobOutcome::success);
        QCOMPARE(group->errors, 0);
        QVERIFY(!group->statusUnreadable());
        QCOMPARE(completedRowsOf(group).first().statusText(), QStringLiteral("Success"));
        QCOMPARE(QFileInfo(data(name + "/dst/big.bin")).size(), kFileSize);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(group->jobGroupIdString).value();
        QVERIFY(row.has_value());
        QCOMPARE(row->outcome(), std::optional<QString>(QStringLiteral("success")));
        QCOMPARE(row->errors(), std::optional<qint64>(0));
        // Read back as the next start of the program would.
        QCOMPARE(group->sessionId, Global::sessionId());
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QCOMPARE(back->outcome, JobOutcome::success);
        QCOMPARE(completedRowsOf(back).first().statusText(), QStringLiteral("Success"));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_jobs.start({}, 0), qPrintable(m_jobs.server->lastError()));
        JobStatusNotifier::Timings t = JobStatusNotifier::instance().timings();
        t.statusOverdue = 1500;
        JobStatusNotifier::instance().setTimings(t);
        m_proxy = std::make_unique<RcProxy>(m_jobs.server->address());
        QVERIFY(m_proxy->listen());
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_proxy.reset();
        m_jobs.stop();
    }
    void init() {
        selectProxy();
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
    }
    void cleanup() {
        if (m_frozen)
            ::kill(pid_t(m_jobs.server->pid()), SIGCONT);
        m_frozen = false;
        m_proxy->clearFaults();
        m_jobs.server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 120000);
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
    }

    // A few seconds in which nothing of rclone's reaches the program, in the
    // middle of a copy: more failed status reads than the monitor once took
    // for the end of the job.
    void aRunOutlivesAShortOutage_data() {
        QTest::addColumn<bool>("dropConnections");
        QTest::newRow("502 answers") << false;
        QTest::newRow("connections closed") << true;
    }
    void aRunOutlivesAShortOutage() {
        QFETCH(bool, dropConnections);
        const QString name = dropConnections ? QStringLiteral("dropped") : QStringLiteral("bad-gateway");
        setRate(QStringLiteral("1M"));
        qint64 savedJobId = 0;
        const JobGroupInfoPtr group = startRun(name, &savedJobId);
        QVERIFY(group);
        RowWatch watch(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, 30000); // the copy is under way
        QTRY_VERIFY(CoreTransferredNotifier::instance().state().contains(group));
        // Slow enough that the copy outlasts the outage by far.
        setRate(QStringLiteral("64k"));

        QElapsedTimer outage;
        outage.start();
        const int fault = dropConnections ? m_proxy->closeConnections() : m_proxy->failWith(502);
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultedCount("/job/status") >= 5 && outage.elapsed() >= 3000, 60000);
        // Still watched, and saying that its status is not known.
        QVERIFY(group->statusUnreadable());
        QCOMPARE(completedRowsOf(group).first().statusText(), QStringLiteral("Status unknown"));
        QCOMPARE(group->outcome, JobOutcome::running);
        QCOMPARE(historyStatus(savedJobId), QStringLiteral("running"));
        m_proxy->removeFault(fault);
        // rclone answers again while the copy goes on: the row no longer says
        // that the status is unknown, long before the run ends.
        QTRY_VERIFY_WITH_TIMEOUT(!group->statusUnreadable(), 60000);
        QCOMPARE(group->outcome, JobOutcome::running);
        QVERIFY(completedRowsOf(group).first().statusText() != QStringLiteral("Status unknown"));
        QVERIFY(QFileInfo(data(name + "/dst/big.bin")).size() < kFileSize);
        setRate(QStringLiteral("off"));

        checkSucceeded(group, savedJobId, name);
        QVERIFY2(watch.seen.contains(QStringLiteral("Status unknown")), qPrintable(watch.seen.join(", ")));
        QVERIFY2(!watch.seen.contains(QStringLiteral("Error")), qPrintable(watch.seen.join(", ")));
        QCOMPARE(watch.seen.last(), QStringLiteral("Success"));
    }

    // The copy goes on and ends while nothing of rclone's reaches the
    // program; its end is read late. Its time spent is rclone's own duration
    // of the job, in the list and as stored, never the elapsed time read
    // before the outage (rclone's final statistics of an ended group say 0).
    void theTimeSpentIsRclonesWhenTheEndIsReadLate() {
        setRate(QStringLiteral("1M"));
        qint64 savedJobId = 0;
        const JobGroupInfoPtr group = startRun(QStringLiteral("late"), &savedJobId);
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0 && group->transferTime > 0, 30000);
        const double before = group->transferTime;
        const int fault = m_proxy->failWith(502);
        const qint64 jobId = JobGroupInfo::jobIdOf(group->jobGroupIdString).value();
        // rclone, asked past the proxy, ends the copy meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_jobs.server->call("job/status", QJsonObject{{"jobid", jobId}}).body.value("finished").toBool(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->faultedCount("/job/status") >= 3, 60000);
        QCOMPARE(group->outcome, JobOutcome::running);
        m_proxy->removeFault(fault);
        setRate(QStringLiteral("off"));
        checkSucceeded(group, savedJobId, QStringLiteral("late"));
        const double duration =
            m_jobs.server->call("job/status", QJsonObject{{"jobid", jobId}}).body.value("duration").toDouble(-1);
        QVERIFY2(duration > before + 2, qPrintable(QStringLiteral("%1 s, %2 s before").arg(duration).arg(before)));
        QVERIFY2(qAbs(group->transferTime - duration) < 0.01,
                 qPrintable(QStringLiteral("%1 s for rclone's %2 s").arg(group->transferTime).arg(duration)));
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QVERIFY2(qAbs(back->transferTime - duration) < 0.01,
                 qPrintable(QStringLiteral("stored %1 s for rclone's %2 s").arg(back->transferTime).arg(duration)));
    }

    // rclone frozen (SIGSTOP) in the middle of a copy: its answers time out.
    // The row says "status unknown" until rclone runs again (SIGCONT), never
    // "Success"; then rclone's own answer ends the run.
    void aFrozenRcloneIsStatusUnknownUntilItAnswers() {
        API::setAnswerTimeout(1500);
        setRate(QStringLiteral("1M"));
        qint64 savedJobId = 0;
        const JobGroupInfoPtr group = startRun(QStringLiteral("frozen"), &savedJobId);
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, 30000);
        QTRY_VERIFY(CoreTransferredNotifier::instance().state().contains(group));

        const int askedBefore = m_proxy->receivedCount("/job/status");
        QCOMPARE(::kill(pid_t(m_jobs.server->pid()), SIGSTOP), 0);
        m_frozen = true;
        QTRY_VERIFY_WITH_TIMEOUT(group->statusUnreadable(), 60000);
        RowWatch watch(group);
        // Four status requests sent into the freeze, at least three of them
        // timed out: the monitor once ended the run here.
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->receivedCount("/job/status") - askedBefore >= 4, 120000);
        QVERIFY(JobStatusNotifier::instance().isMonitored(JobGroupInfo::jobIdOf(group->jobGroupIdString).value()));
        QCOMPARE(group->outcome, JobOutcome::running);
        QCOMPARE(completedRowsOf(group).first().statusText(), QStringLiteral("Status unknown"));
        QCOMPARE(historyStatus(savedJobId), QStringLiteral("running"));

        QCOMPARE(::kill(pid_t(m_jobs.server->pid()), SIGCONT), 0);
        m_frozen = false;
        setRate(QStringLiteral("off"));
        checkSucceeded(group, savedJobId, QStringLiteral("frozen"));
        // Once rclone answers, the copy may be seen running for a moment before it ends.
        QStringList ends = watch.seen;
        if (ends.size() == 3 && ends[1] == QLatin1String("Running"))
            ends.removeAt(1);
        QCOMPARE(ends, (QStringList{QStringLiteral("Status unknown"), QStringLiteral("Success")}));
    }
};

QTEST_GUILESS_MAIN(TestJobStatusOutage)
#include "tst_job_status_outage.moc"
