// Explorer transfers a second window leaves to the main window when it ends,
// on the program's own rclone: what the window hands over (every rclone job of
// the action), and how the main window takes them up. One process plays both:
// first the second window (its window number, and a manager that found the
// main window's rclone running), then the main window (the manager that
// started that rclone).
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "support/own_rclone.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>

using namespace rctest;

namespace {

// The stored Completed entry of job `jobId` that window session `sessionId` made.
std::optional<DbJobGroupInfo> storedEntry(const QString& sessionId, const QString& runKey, qint64 jobId) {
    const auto found = DbJobGroupInfo::getGroup(sessionId, runKey, JobGroupInfo::groupName(jobId));
    if (!found.ok())
        return std::nullopt;
    return found.value();
}

QString outcomeOf(const std::optional<DbJobGroupInfo>& entry) {
    return entry ? entry->outcome().value_or(QString()) : QStringLiteral("(none)");
}

bool hasEnded(const std::optional<DbJobGroupInfo>& entry) {
    const QString o = outcomeOf(entry);
    return o == QLatin1String("success") || o == QLatin1String("failed");
}

} // namespace

class TestTransfersLeftToMainWindow : public QObject {
    Q_OBJECT
    OwnRclone m_own;
    ConnectionInfoPtr m_ownConnection;
    JobStateLogNotifier m_log;

    // Starts a copy of a file of `size` bytes on the own rclone (at most 512 KiB/s
    // for all its copies together), as an explorer's paste sends it; its job id.
    qint64 startCopy(const QString& name, qint64 size) {
        const QString src = m_own.data(QStringLiteral("src"));
        const QString dst = m_own.data(QStringLiteral("dst"));
        if (!writeFile(src + QLatin1Char('/') + name, QByteArray(size, 'x')))
            return -1;
        QDir().mkpath(dst);
        const QJsonObject r = ownCall(QStringLiteral("operations/copyfile"),
                                      QJsonObject{{"srcFs", src}, {"srcRemote", name}, {"dstFs", dst},
                                                  {"dstRemote", name}, {"_async", true}});
        return r.value("jobid").toInteger(-1);
    }

    static bool finishedOnRclone(qint64 jobId) {
        return ownCall(QStringLiteral("job/status"), QJsonObject{{"jobid", jobId}}).value("finished").toBool();
    }

    // As the second window: follows `jobId` (with the other jobs `batch` of the
    // same action) and ends while it runs, leaving it to the main window.
    // What the main window reads of its message.
    TransfersLeft leaveAsSecondWindow(qint64 jobId, const QList<qint64>& batch, bool* ok) {
        *ok = false;
        std::unique_ptr<EmbeddedRcloneManager> second = m_own.managerOfAnotherWindow();
        if (!QCoro::waitFor(second->start(m_own.settings())) || second->processId() != m_own.manager().processId()) {
            qWarning("The second window's manager did not find the main window's rclone");
            return {};
        }
        Global::setWindowId(2);
        EmbeddedRcloneManager::setInstance(second.get());
        const auto back = qScopeGuard([this] {
            Global::setWindowId(0);
            EmbeddedRcloneManager::setInstance(&m_own.manager());
        });
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        JobStatusFetchOptions options;
        options.srcPath = QStringLiteral("src");
        options.dstPath = QStringLiteral("dst");
        options.batchJobIds = batch;
        const QString dst = m_own.data(QStringLiteral("dst"));
        const QString root = QStringLiteral("/");
        QCoro::waitFor(monitor.addJobStatusFetch(jobId, QStringList(QStringLiteral("/:") + dst.mid(1)), root,
                                                 JobGroupType::copy, root, options));
        const TransfersLeft left = transfersOnTheMainWindowsRclone();
        if (left.transfers.size() != 1 || left.transfers.first().jobId != jobId) {
            qWarning("The second window does not hand its transfer over");
            return {};
        }
        // Its message (nobody listens here: the main window reads the texts below).
        CommClient client(QStringLiteral("127.0.0.1"), 1);
        leaveTransfersToTheMainWindow(&client, left);
        const QStringList texts = transfersLeftTexts(left);
        // The window ends: it follows nothing any more.
        QCoro::waitFor(monitor.endNow(jobId));
        if (texts.size() != 1)
            return {};
        const std::optional<TransfersLeft> read = parseTransfersLeft(texts.first());
        if (!read)
            return {};
        *ok = true;
        return *read;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_own.start(), qPrintable(m_own.lastError()));
        m_ownConnection = m_own.connections().selectedConnection();
        QVERIFY(m_ownConnection && m_ownConnection->isInternal);
        QCOMPARE(ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "512k"}}).value("rate").toString(),
                 QStringLiteral("512Ki"));
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_own.stop();
    }
    void init() { ConnectionController::instance().replaceSelectionForTests(m_ownConnection); }
    void cleanup() {
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
    }

    // An action of several rclone jobs (as a delete of several items) is
    // handed over with all its jobs: the main window's entry ends once every
    // one of them has ended, and fails when one of them failed.
    void everyJobOfTheActionIsHandedOver() {
        const qint64 main = startCopy(QStringLiteral("a1.bin"), 3 * 1024 * 1024);
        const qint64 other = startCopy(QStringLiteral("a2.bin"), 8 * 1024 * 1024);
        QVERIFY(main > 0 && other > 0);
        const auto stopOther = qScopeGuard([other] { ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", other}}); });
        bool ok = false;
        const TransfersLeft left = leaveAsSecondWindow(main, {main, other}, &ok);
        QVERIFY(ok);
        QCOMPARE(left.transfers.first().batch, QList<qint64>{other});
        QCOMPARE(left.rclonePid, m_own.manager().processId());
        const QString runKey = left.transfers.first().runKey;
        QVERIFY(!finishedOnRclone(main));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(main));

        // The main window follows it; one job of the action then fails.
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left));
        QVERIFY(JobStatusNotifier::instance().isMonitored(main));
        ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", other}});
        std::optional<DbJobGroupInfo> entry;
        QTRY_VERIFY2_WITH_TIMEOUT(hasEnded(entry = storedEntry(left.sessionId, runKey, main)), qPrintable(outcomeOf(entry)),
                                  120000);
        QVERIFY(finishedOnRclone(main));
        QCOMPARE(outcomeOf(entry), QStringLiteral("failed"));
        QVERIFY(!entry->failure().value_or(QString()).isEmpty());
        QCOMPARE(entry->bytes(), std::optional<qint64>(3 * 1024 * 1024));
        QCOMPARE(QFileInfo(m_own.data(QStringLiteral("dst/a1.bin"))).size(), qint64(3 * 1024 * 1024));
    }

    // Transfers left while another connection is selected wait: they are taken
    // up once the program's own rclone is selected again, and followed to their end.
    void transfersLeftWhileAnotherServerIsSelectedAreTakenUpLater() {
        // Some ten seconds at the rate it is given: still under way when it is taken up.
        const qint64 size = 5 * 1024 * 1024;
        const qint64 job = startCopy(QStringLiteral("b.bin"), size);
        QVERIFY(job > 0);
        const auto stop = qScopeGuard([job] { ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}}); });
        bool ok = false;
        const TransfersLeft left = leaveAsSecondWindow(job, {}, &ok);
        QVERIFY(ok);
        const QString runKey = left.transfers.first().runKey;

        RcloneServer outside;
        QVERIFY2(outside.start(), qPrintable(outside.lastError()));
        selectServer(outside, false);
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left));
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(job));
        QCOMPARE(outcomeOf(storedEntry(left.sessionId, runKey, job)), QStringLiteral("unknown"));

        // The own rclone is selected again.
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY(JobStatusNotifier::instance().isMonitored(job) || hasEnded(storedEntry(left.sessionId, runKey, job)));
        std::optional<DbJobGroupInfo> entry;
        QTRY_VERIFY2_WITH_TIMEOUT(hasEnded(entry = storedEntry(left.sessionId, runKey, job)), qPrintable(outcomeOf(entry)),
                                  120000);
        QCOMPARE(outcomeOf(entry), QStringLiteral("success"));
        QCOMPARE(entry->bytes(), std::optional<qint64>(size));
    }

    // A transfer the main window takes up is the second window's one entry:
    // it started when the second window started it, not when the main window
    // took it up. The Completed entry says so while it runs and once it ended.
    void aTakenUpTransferKeepsItsStartTime() {
        const qint64 size = 4 * 1024 * 1024;
        const qint64 job = startCopy(QStringLiteral("c.bin"), size);
        QVERIFY(job > 0);
        const auto stop = qScopeGuard([job] {
            ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}});
        });
        bool ok = false;
        const TransfersLeft left = leaveAsSecondWindow(job, {}, &ok);
        QVERIFY(ok);
        const QString runKey = left.transfers.first().runKey;
        const std::optional<DbJobGroupInfo> leftEntry = storedEntry(left.sessionId, runKey, job);
        QVERIFY(leftEntry);
        const QDateTime started = leftEntry->startTimeAsDateTime();
        QVERIFY(started.isValid());
        // The main window takes it up clearly later than it started.
        QTRY_VERIFY(started.msecsTo(QDateTime::currentDateTime()) > 1500);

        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left));
        QVERIFY(JobStatusNotifier::instance().isMonitored(job));
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(job));
        QVERIFY(group);
        QCOMPARE(group->sessionId, left.sessionId);
        QCOMPARE(group->startTime.toMSecsSinceEpoch(), started.toMSecsSinceEpoch());

        // Ended (stopped here, to be quick): the stored entry and the listed one keep that start.
        ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}});
        std::optional<DbJobGroupInfo> entry;
        QTRY_VERIFY2_WITH_TIMEOUT(hasEnded(entry = storedEntry(left.sessionId, runKey, job)),
                                  qPrintable(outcomeOf(entry)), 120000);
        QCOMPARE(entry->startTimeAsDateTime().toMSecsSinceEpoch(), started.toMSecsSinceEpoch());
        int listed = 0;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupIdString == JobGroupInfo::groupName(job) && g->sessionId == left.sessionId &&
                g->runKey == runKey) {
                ++listed;
                QCOMPARE(g->startTime.toMSecsSinceEpoch(), started.toMSecsSinceEpoch());
            }
        QCOMPARE(listed, 1);
    }

    // A transfer left that the main window cannot follow: rclone no longer
    // lists its job, or the rclone it ran on has ended. Its entry says that
    // how it ended is not known, and why.
    void aLeftTransferThatCannotBeFollowedEndsUnknown_data() {
        QTest::addColumn<bool>("rcloneReplaced");
        QTest::newRow("rclone no longer lists it") << false;
        QTest::newRow("its rclone has ended") << true;
    }
    void aLeftTransferThatCannotBeFollowedEndsUnknown() {
        QFETCH(bool, rcloneReplaced);
        // A job number rclone has not given.
        const qint64 jobId = rcloneReplaced ? 987001 : 987002;
        QVERIFY(!ownCall(QStringLiteral("job/list")).value("jobids").toArray().contains(QJsonValue(jobId)));
        const AppLocalizations& t = AppLocalizations::current();
        const JobGroupInfoPtr group =
            JobGroupInfo::create(JobGroupInfo::groupName(jobId), QStringLiteral("/"), QStringLiteral("src"),
                                 QStringLiteral("/"), QStringLiteral("dst"), JobGroupType::copy,
                                 QDateTime::currentDateTime(), true);
        group->sessionId = QStringLiteral("0badf00d");
        group->setOutcome(JobOutcome::unknown, t.transferLeftToMainWindow());
        QString error;
        QVERIFY2(CoreTransferredNotifier::saveToDb(group, &error), qPrintable(error));

        TransfersLeft left;
        left.rclonePid = m_own.manager().processId() + (rcloneReplaced ? 100000 : 0);
        left.sessionId = group->sessionId;
        left.transfers << TransferLeft{jobId, group->runKey, {}};
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(jobId));
        const std::optional<DbJobGroupInfo> entry = storedEntry(group->sessionId, group->runKey, jobId);
        QVERIFY(entry);
        QCOMPARE(outcomeOf(entry), QStringLiteral("unknown"));
        QCOMPARE(entry->failure(),
                 std::optional<QString>(rcloneReplaced ? t.runRcloneReplaced() : t.runNoLongerListed()));
    }
};

QTEST_GUILESS_MAIN(TestTransfersLeftToMainWindow)
#include "tst_transfers_left_to_main_window.moc"
