// A delete of many items is recorded as it ended, whatever rclone forgot by
// then: each item's job is looked at while rclone still knows it (rclone here
// forgets a finished job after two seconds), and the batch's one entry takes
// those ends and counts its items. A delete cut by a quit is recorded with
// what it deleted. Once a job's final figures are stored, rclone drops its
// statistics group; the group of a run is kept.
#include "controller/api/api.h"
#include "controller/api/api_jobs.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "db/db_job_group_info.h"
#include "support/file_op_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
QString nameOf(int i) {
    return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
}

// The stored entries of deletes in the folder `parent`.
QList<DbJobGroupInfo> storedDeletes(const QString& parent) {
    QList<DbJobGroupInfo> deletes;
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    if (rows.ok())
        for (const DbJobGroupInfo& row : rows.value())
            if (row.jobGroupTypeEnum() == JobGroupType::delete_ &&
                row.srcPath() == std::optional<QString>(parent))
                deletes << row;
    return deletes;
}
} // namespace

class TestFileDeleteEnds : public QObject {
    Q_OBJECT
    WorkServer m_work;
    JobStateLogNotifier m_log;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

    QList<FileItemPtr> files(const QString& dir, int count) {
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", dir);
        for (int i = 0; i < count; ++i) {
            if (!writeFile(work(dir + "/" + nameOf(i)), nameOf(i).toUtf8())) return {};
            items << child(parent, nameOf(i), false);
        }
        return items;
    }

    void useProxy(const RcProxy& proxy) {
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(m_work.server(), false, proxy.address().chopped(1)));
    }

    bool setTransfers(int n) {
        return m_work.server()
                   .call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", n}}}})
                   .status == 200;
    }

    // The statistics groups rclone holds now.
    QStringList groups() const {
        const auto r = m_work.server().call("core/group-list", QJsonObject{});
        QStringList out;
        for (const QJsonValue& v : r.body.value("groups").toArray())
            out << v.toString();
        return out;
    }

    const ItemsProgress::Action* lastAction() const {
        const auto& all = ItemsProgress::instance().actions();
        return all.isEmpty() ? nullptr : &all.last();
    }

private slots:
    void initTestCase() {
        RcloneServer::Options o;
        // rclone forgets a finished job two seconds after its end.
        o.extraArgs = QStringList{"--rc-job-expire-duration", "2s", "--rc-job-expire-interval", "500ms"};
        QVERIFY(m_work.start(o));
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    void init() {
        QVERIFY(m_work.startTest());
        ItemsProgress::instance().dismissEnded();
    }
    void cleanup() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        setTransfers(4);
        rctest::selectServer(m_work.server());
    }

    // Each request reaches rclone late, two at once: the first jobs ended
    // (and were forgotten by rclone) long before the last item was sent.
    void aDeleteThatOutlastsRcloneMemoryIsRecordedAsItEnded() {
        constexpr int kItems = 6;
        const QList<FileItemPtr> items = files("many", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(setTransfers(2));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.delayRequests(2500, {"/operations/deletefile"});

        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::deleteFileItems(log, items);
        }(&m_log, items, result);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 120000);
        QVERIFY(*result > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        QCOMPARE(proxy.receivedCount("/operations/deletefile"), kItems);
        QVERIFY(QDir(work("many")).isEmpty());

        // One entry: success, every item counted, nothing failed.
        const QList<DbJobGroupInfo> stored = storedDeletes("many");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].totalTransfers(), std::optional<qint64>(kItems));
        QCOMPARE(stored[0].transfers(), std::optional<qint64>(kItems));
        QCOMPARE(stored[0].errors(), std::optional<qint64>(0));
        JobGroupInfoPtr shown;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupType == JobGroupType::delete_ && g->srcPath == QLatin1String("many")) shown = g;
        QVERIFY(shown);
        const TransferredJobContent row = completedRowsOf(shown).first();
        QCOMPARE(row.statusText(), QStringLiteral("Success"));
        QCOMPARE(row.filesDone, qint64(kItems));
        QCOMPARE(row.filesTotal, qint64(kItems));
        // The Transfer tab's count agrees.
        QVERIFY(lastAction());
        QCOMPARE(lastAction()->done, kItems);
        QCOMPARE(lastAction()->failed, 0);
        JobStatusNotifier::instance().removePathAfterDelay("work:many");
    }

    // A delete whose items go out one at a time, each held back on its way
    // to rclone: its one entry starts when the action did (not when its last
    // item went out), and its time spent covers every item.
    void aLongDeleteIsStoredFromItsStartForItsWholeTime() {
        constexpr int kItems = 5;
        constexpr int kHeldMs = 1200;
        const QList<FileItemPtr> items = files("long", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(setTransfers(1));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        // When each item's request reached the proxy (it then waits kHeldMs).
        auto arrived = std::make_shared<QList<QDateTime>>();
        proxy.setRule([arrived](const RcProxy::Request& request) {
            if (request.path == "/operations/deletefile") arrived->append(QDateTime::currentDateTime());
            return RcProxy::Answer{};
        });
        proxy.delayRequests(kHeldMs, {"/operations/deletefile"});

        auto result = std::make_shared<qint64>(-2);
        const QDateTime before = QDateTime::currentDateTime();
        [](JobStateLogNotifier* log, QList<FileItemPtr> items,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::deleteFileItems(log, items);
        }(&m_log, items, result);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 120000);
        QVERIFY(*result > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(QDir(work("long")).isEmpty());
        QCOMPARE(arrived->size(), kItems);
        const QDateTime first = arrived->first();
        const QDateTime last = arrived->last();
        // One at a time, each held: the last item went out long after the first.
        QVERIFY2(first.msecsTo(last) >= (kItems - 1) * kHeldMs,
                 qPrintable(QString::number(first.msecsTo(last))));

        const QList<DbJobGroupInfo> stored = storedDeletes("long");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].transfers(), std::optional<qint64>(kItems));
        const QDateTime start = stored[0].startTimeAsDateTime();
        QVERIFY(start.isValid());
        const auto at = [](const QDateTime& t) { return t.toString(QStringLiteral("HH:mm:ss.zzz")); };
        const QString seen = QStringLiteral("stored start %1; asked %2; first item out %3; last %4; ended %5")
                                 .arg(at(start), at(before), at(first), at(last), at(after));
        // Started when the delete was asked for, before its first item went out...
        QVERIFY2(start >= before, qPrintable(seen));
        QVERIFY2(start <= first.addMSecs(500), qPrintable(seen));
        // ... not near its last item's start.
        QVERIFY2(start.msecsTo(last) >= (kItems - 2) * kHeldMs, qPrintable(seen));
        // Its time spent covers the action: from before the first item went out
        // to after the last item reached rclone (held kHeldMs), within the test's own clock.
        const double spent = stored[0].transferTime().value_or(-1);
        const double atLeast = double(first.msecsTo(last) + kHeldMs) / 1000.0 - 0.5;
        const double atMost = double(before.msecsTo(after)) / 1000.0 + 1.0;
        QVERIFY2(spent >= atLeast && spent <= atMost,
                 qPrintable(QStringLiteral("time spent %1 s, not within %2..%3 s; ")
                                .arg(spent).arg(atLeast).arg(atMost) + seen));
        JobStatusNotifier::instance().removePathAfterDelay("work:long");
    }

    // A failed item of a long batch is the batch's failure with rclone's
    // reason, told by its item too; the others count as deleted.
    void aFailedItemOfALongDeleteFailsItsEntry() {
        constexpr int kItems = 6;
        QList<FileItemPtr> items = files("some", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QFile::remove(work("some/" + nameOf(0))));
        QVERIFY(setTransfers(2));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.delayRequests(2500, {"/operations/deletefile"});
        QVERIFY(QCoro::waitFor(FileOperation::deleteFileItems(&m_log, items)) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        QVERIFY(QDir(work("some")).isEmpty());
        const QList<DbJobGroupInfo> stored = storedDeletes("some");
        QCOMPARE(stored.size(), 1);
        const DbJobGroupInfo& last = stored.first();
        QCOMPARE(last.outcome(), std::optional<QString>("failed"));
        QCOMPARE(last.totalTransfers(), std::optional<qint64>(kItems));
        QCOMPARE(last.transfers(), std::optional<qint64>(kItems - 1));
        QCOMPARE(last.errors(), std::optional<qint64>(1));
        QVERIFY(lastAction());
        QCOMPARE(lastAction()->failed, 1);
        QCOMPARE(lastAction()->failures.first().item, nameOf(0));
        QVERIFY2(lastAction()->failures.first().reason.contains("not found", Qt::CaseInsensitive),
                 qPrintable(lastAction()->failures.first().reason));
        JobStatusNotifier::instance().removePathAfterDelay("work:some");
    }

    // No item's turn could read its job's end (rclone's job/status refused
    // while the items were sent): the monitor reads each end itself, and the
    // entry counts every item, the deleted ones and the failed one.
    void endsTheTurnsMissedAreEachCountedByTheMonitor() {
        constexpr int kItems = 4;
        QList<FileItemPtr> items = files("unseen", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QFile::remove(work("unseen/" + nameOf(0))));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        auto result = std::make_shared<qint64>(-2);
        auto refused = std::make_shared<int>(0);
        // Refused until the delete has handed its batch to the monitor.
        proxy.setRule([result, refused](const RcProxy::Request& request) {
            RcProxy::Answer answer;
            if (request.path == "/job/status" && *result == -2) {
                ++*refused;
                answer.status = 502;
                answer.body = "{\"error\":\"refused\"}";
            }
            return answer;
        });
        [](JobStateLogNotifier* log, QList<FileItemPtr> items,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::deleteFileItems(log, items);
        }(&m_log, items, result);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 60000);
        QVERIFY(*result > 0);
        // Each item's turn asked, and was refused.
        QVERIFY2(*refused >= kItems, qPrintable(QString::number(*refused)));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        QVERIFY(QDir(work("unseen")).isEmpty());
        const QList<DbJobGroupInfo> stored = storedDeletes("unseen");
        QCOMPARE(stored.size(), 1);
        const DbJobGroupInfo& entry = stored.first();
        QCOMPARE(entry.outcome(), std::optional<QString>("failed"));
        QCOMPARE(entry.totalTransfers().value_or(-1), qint64(kItems));
        QCOMPARE(entry.transfers().value_or(-1), qint64(kItems - 1));
        QCOMPARE(entry.errors().value_or(-1), qint64(1));
        JobStatusNotifier::instance().removePathAfterDelay("work:unseen");
    }

    // The program quits half-way through a delete, while copies keep every
    // poll of the job monitor busy: what was deleted is one stored entry, a
    // success that counts exactly the files gone from the disk.
    void aDeleteCutByAQuitRecordsWhatItDeleted() {
        constexpr int kItems = 40;
        const QList<FileItemPtr> items = files("cut", kItems);
        QCOMPARE(items.size(), kItems);
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);

        // Four slow copies, each followed by one of the monitor's polls.
        QList<FileItemPtr> big;
        for (int i = 0; i < JobStatusNotifier::kMaxRunningJobs; ++i) {
            QVERIFY(writeFile(work(QStringLiteral("big/b%1.bin").arg(i)), QByteArray(256 * 1024, 'b')));
            big << child(folder("work", "big"), QStringLiteral("b%1.bin").arg(i));
        }
        QVERIFY(QDir().mkpath(work("bigDst")));
        QCOMPARE(m_work.server().call("core/bwlimit", QJsonObject{{"rate", "16k"}}).status, 200);
        const auto unlimited = qScopeGuard([this] {
            m_work.server().call("core/bwlimit", QJsonObject{{"rate", "off"}});
        });
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr into) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, into);
        }(&m_log, big, folder("work", "bigDst"));
        QTRY_COMPARE_WITH_TIMEOUT(JobStatusNotifier::instance().runningJobs(),
                                  JobStatusNotifier::kMaxRunningJobs, 30000);

        QVERIFY(setTransfers(1));
        proxy.delayRequests(150, {"/operations/deletefile"});
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::deleteFileItems(log, items);
        }(&m_log, items, result);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(work("cut")).entryList(QDir::Files).size() <= kItems - 3, 60000);
        QCoro::waitFor(recordRunsAtQuit(false));
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const qsizetype left = QDir(work("cut")).entryList(QDir::Files).size();
        QVERIFY2(left > 0, "the quit came after the last item");
        const QList<DbJobGroupInfo> stored = storedDeletes("cut");
        QCOMPARE(stored.size(), 1);
        const DbJobGroupInfo& entry = stored.first();
        QCOMPARE(entry.outcome(), std::optional<QString>("success"));
        QCOMPARE(entry.totalTransfers(), std::optional<qint64>(kItems - left));
        QCOMPARE(entry.transfers(), std::optional<qint64>(kItems - left));
        JobStatusNotifier::instance().removePathAfterDelay("work:cut");
    }

    // An item job's statistics group goes once its figures are stored.
    void anItemJobsGroupGoesOnceStored() {
        QVERIFY(writeFile(work("one/a.txt"), "some bytes"));
        QVERIFY(QDir().mkpath(work("into")));
        const FileItemPtr parent = folder("work", "one");
        const qint64 id = QCoro::waitFor(
            FileOperation::copyFileItems(&m_log, {child(parent, "a.txt")}, folder("work", "into")));
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(work("into/a.txt")), QByteArray("some bytes"));
        // Its figures are stored...
        bool stored = false;
        const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
        QVERIFY(rows.ok());
        for (const DbJobGroupInfo& row : rows.value())
            stored = stored || (row.jobGroupTypeEnum() == JobGroupType::copy &&
                                row.bytes() == std::optional<qint64>(10));
        QVERIFY(stored);
        // ... and rclone holds its group (the one its start gave it) no more.
        const QString group = API::statsGroupOf(id);
        QVERIFY(API::isItemGroup(group));
        QTRY_VERIFY_WITH_TIMEOUT(!groups().contains(group), 30000);
        JobStatusNotifier::instance().removePathAfterDelay("work:into");
    }

    // A run's group is read again (its history, the next start): it stays.
    void aRunsGroupStays() {
        QVERIFY(writeFile(work("runSrc/b.txt"), "run bytes"));
        const QString group = API::newRunGroup();
        const auto started = m_work.server().call("sync/copy", QJsonObject{{"srcFs", "work:runSrc"},
                                                                           {"dstFs", "work:runDst"},
                                                                           {"_async", true},
                                                                           {"_group", group}});
        QCOMPARE(started.status, 200);
        const qint64 id = qint64(started.body.value("jobid").toDouble());
        QVERIFY(id > 0);
        API::rememberRunGroup(API::serverURL(), id, group);
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, {"work:runDst"}, "work",
                                                                       JobGroupType::sync, "work"));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().isMonitored(id), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(work("runDst/b.txt")), QByteArray("run bytes"));
        QVERIFY2(groups().contains(group), qPrintable(groups().join(' ')));
        JobStatusNotifier::instance().removePathAfterDelay("work:runDst");
    }
};

QTEST_GUILESS_MAIN(TestFileDeleteEnds)
#include "tst_file_delete_ends.moc"
