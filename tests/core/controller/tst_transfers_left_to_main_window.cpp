// Explorer transfers a second window leaves to the main window when it ends,
// on the program's own rclone: what the window hands over (every rclone job of
// the action), and how the main window takes them up. One process plays both:
// first the second window (its window number, and a manager that found the
// main window's rclone running), then the main window (the manager that
// started that rclone).
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "model/file_item.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "support/own_rclone.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>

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
    JobStateLogNotifier m_secondLog;  // the second window's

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

    // As the second window: moves `folder` into `target` as its explorer
    // does, and ends once the move is under way, leaving it to the main
    // window. What the main window reads of its message.
    TransfersLeft leaveAMoveAsSecondWindow(const QString& folder, const QString& target, qint64 total, bool* ok) {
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
        const auto localItem = [](const QString& path, bool isDir) {
            auto f = FileItemPtr::create();
            f->IsDir = isDir;
            f->Remote = QStringLiteral("/");
            f->Path = path.mid(1);
            f->Name = path.section(QLatin1Char('/'), -1);
            return f;
        };
        const QList<FileItemPtr> items{localItem(folder, true)};
        QCoro::connect(FileOperation::moveFileItems(&m_secondLog, items, localItem(target, true)), this, [] {});
        // Under way: part of it moved.
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        qint64 jobId = 0;
        const bool underWay = QTest::qWaitFor(
            [&] {
                const QList<qint64> ids = monitor.monitoredServers().keys();
                if (ids.size() != 1) return false;
                const JobGroupInfoPtr g =
                    JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(ids.first()));
                jobId = ids.first();
                return g && g->bytes > 0 && g->bytes < total;
            },
            60000);
        if (!underWay) {
            qWarning("The move was not seen under way");
            return {};
        }
        // The window ends as its close button ends it: nothing more is sent, the transfer is handed over.
        FileOperation::stopSending();
        const TransfersLeft left = transfersOnTheMainWindowsRclone();
        if (left.transfers.size() != 1 || left.transfers.first().jobId != jobId) {
            qWarning("The second window does not hand its move over");
            return {};
        }
        CommClient client(QStringLiteral("127.0.0.1"), 1);
        leaveTransfersToTheMainWindow(&client, left);
        const QStringList texts = transfersLeftTexts(left);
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
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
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
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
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

    // The main window quits while transfers left to it still wait for its own
    // rclone to be selected. When that rclone goes on, each entry is stored
    // as a transfer left running with its group, the form the next start
    // takes up and follows; when quitting stops it, the entry says the program
    // did not see how it ended. Either way nothing waits any more.
    void transfersWaitingAtAQuitAreLeftToTheNextStartOrEnded_data() {
        QTest::addColumn<bool>("rcloneStops");
        QTest::newRow("rclone goes on") << false;
        QTest::newRow("rclone stops") << true;
    }
    void transfersWaitingAtAQuitAreLeftToTheNextStartOrEnded() {
        QFETCH(bool, rcloneStops);
        const AppLocalizations& t = AppLocalizations::current();
        const qint64 size = 5 * 1024 * 1024;
        const QString name = rcloneStops ? QStringLiteral("q1.bin") : QStringLiteral("q2.bin");
        const QString src = m_own.data(QStringLiteral("src"));
        const QString dst = m_own.data(QStringLiteral("dst"));
        QVERIFY(writeFile(src + QLatin1Char('/') + name, QByteArray(size, 'q')));
        QDir().mkpath(dst);
        const QString itemGroup = API::newItemGroup();
        const qint64 job = ownCall(QStringLiteral("operations/copyfile"),
                                   QJsonObject{{"srcFs", src}, {"srcRemote", name}, {"dstFs", dst},
                                               {"dstRemote", name}, {"_async", true}, {"_group", itemGroup}})
                               .value("jobid")
                               .toInteger(-1);
        QVERIFY(job > 0);
        const auto stop = qScopeGuard([job] { ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}}); });
        API::rememberRunGroup(JobStatusNotifier::currentServer().address, job, itemGroup);
        bool ok = false;
        const TransfersLeft left = leaveAsSecondWindow(job, {}, &ok);
        QVERIFY(ok);
        const QString runKey = left.transfers.first().runKey;

        // Left while another connection is selected: it waits.
        RcloneServer outside;
        QVERIFY2(outside.start(), qPrintable(outside.lastError()));
        selectServer(outside, false);
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(job));

        QCoro::waitFor(runningJobs::recordTransfersWaitingAtQuit(rcloneStops));
        const std::optional<DbJobGroupInfo> entry = storedEntry(left.sessionId, runKey, job);
        QVERIFY(entry);
        QVERIFY(!finishedOnRclone(job));
        if (rcloneStops) {
            QCOMPARE(outcomeOf(entry), QStringLiteral("unknown"));
            QCOMPARE(entry->failure(), std::optional<QString>(t.runUnseenAtQuit()));
        } else {
            QCOMPARE(outcomeOf(entry), QStringLiteral("running"));
            QCOMPARE(entry->failure(), std::optional<QString>(t.transferStillRunningAtQuit()));
            // What the next start takes up: the entries left running, by their group.
            const auto unended = DbJobGroupInfo::getUnendedOfGroups(QString::fromLatin1(API::kItemGroupPrefix));
            QVERIFY(unended.ok());
            const bool taken = std::any_of(unended.value().cbegin(), unended.value().cend(), [&](const DbJobGroupInfo& r) {
                return r.id() == entry->id() && r.rcloneGroup() == std::optional<QString>(itemGroup);
            });
            QVERIFY(taken);
        }
        // The own rclone selected again: nothing waits in memory any more; an
        // entry left running is taken up as a next start takes it up, from the
        // database, and followed to its end.
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        if (rcloneStops) {
            QVERIFY(!JobStatusNotifier::instance().isMonitored(job));
            QCOMPARE(outcomeOf(storedEntry(left.sessionId, runKey, job)), QStringLiteral("unknown"));
            return;
        }
        std::optional<DbJobGroupInfo> ended;
        QTRY_VERIFY2_WITH_TIMEOUT(hasEnded(ended = storedEntry(left.sessionId, runKey, job)),
                                  qPrintable(outcomeOf(ended)), 120000);
        QCOMPARE(outcomeOf(ended), QStringLiteral("success"));
        QCOMPARE(ended->bytes(), std::optional<qint64>(size));
        QCOMPARE(QFileInfo(dst + QLatin1Char('/') + name).size(), size);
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

        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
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

    // A folder the second window moves, left to the main window while under
    // way: once every file has arrived, the main window removes the emptied
    // source folder as the second window would have, and its Log tells of
    // the move's end, in a move's words, as the second window's would have.
    void aMovedFolderTakenOverEndsAsItsStarterWould() {
        const QString src = m_own.data(QStringLiteral("mv/src"));
        const QString folder = src + QStringLiteral("/album");
        const QString dst = m_own.data(QStringLiteral("mv/dst"));
        const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("inner/c.bin")};
        constexpr qint64 kEach = 1536 * 1024;
        for (const QString& name : names)
            QVERIFY(writeFile(folder + QLatin1Char('/') + name, QByteArray(kEach, 'm')));
        QVERIFY(QDir().mkpath(dst));
        // Moved file by file, as between two remotes: rclone renames nothing on the spot.
        const QJsonObject noServerSideMoves{{"main", QJsonObject{{"DisableFeatures", QJsonArray{"Move", "DirMove"}}}}};
        ownCall(QStringLiteral("options/set"), noServerSideMoves);
        const auto serverSideMovesAgain = qScopeGuard([] {
            ownCall(QStringLiteral("options/set"), QJsonObject{{"main", QJsonObject{{"DisableFeatures", QJsonArray{}}}}});
        });
        bool ok = false;
        const TransfersLeft left = leaveAMoveAsSecondWindow(folder, dst, kEach * names.size(), &ok);
        QVERIFY(ok);
        const TransferLeft transfer = left.transfers.first();
        const auto stop = qScopeGuard([&] { ownCall(QStringLiteral("job/stop"), QJsonObject{{"jobid", transfer.jobId}}); });
        QVERIFY(!finishedOnRclone(transfer.jobId));
        QVERIFY(QFileInfo::exists(folder));
        const auto moveEnds = [&](const JobStateLogNotifier& log) {
            QList<JobStateLogItem> rows;
            for (const JobStateLogItem& row : log.state())
                if (row.kind == JobStateLogKind::runEnded && row.subject == QLatin1String("album")) rows << row;
            return rows;
        };
        const int secondWindowsRows = int(moveEnds(m_secondLog).size());

        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
        QVERIFY(JobStatusNotifier::instance().isMonitored(transfer.jobId));
        std::optional<DbJobGroupInfo> entry;
        QTRY_VERIFY2_WITH_TIMEOUT(hasEnded(entry = storedEntry(left.sessionId, transfer.runKey, transfer.jobId)),
                                  qPrintable(outcomeOf(entry)), 120000);
        QCOMPARE(outcomeOf(entry), QStringLiteral("success"));
        QCOMPARE(entry->jobGroupType(), std::optional<QString>(QStringLiteral("Move")));
        for (const QString& name : names)
            QCOMPARE(QFileInfo(dst + QStringLiteral("/album/") + name).size(), kEach);
        // The emptied source is gone (its inner folder with it); the folder it was in stays.
        const auto logRows = [this] {
            QStringList rows;
            for (const JobStateLogItem& row : m_log.state())
                rows << row.jobType + QLatin1Char(' ') + row.subject + QLatin1Char(' ') + row.message;
            return rows.join(u" | ");
        };
        QTRY_VERIFY2(!QFileInfo::exists(folder), qPrintable(logRows()));
        QVERIFY(QFileInfo(src).isDir());
        // One row of its end in the main window's Log: a move that finished, between its places.
        QTRY_COMPARE(moveEnds(m_log).size(), 1);
        const JobStateLogItem row = moveEnds(m_log).first();
        QCOMPARE(row.jobType, QStringLiteral("Move"));
        QCOMPARE(row.status, OperationStatus::success);
        QCOMPARE(row.message, folder + QStringLiteral(" \u2192 ") + dst + QStringLiteral("/album"));
        // The second window told nothing more after it handed the move over.
        QCOMPARE(moveEnds(m_secondLog).size(), secondWindowsRows);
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
        left.transfers << TransferLeft{jobId, group->runKey, {}, std::nullopt};
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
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
