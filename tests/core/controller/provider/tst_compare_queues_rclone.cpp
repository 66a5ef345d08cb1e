// The compare copy and delete queues against a real rclone on two local trees:
// files land where they should with at most four copy jobs at once, an expired
// job ends as failed, and a delete of a missing file is reported as failed.
#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/compare_file_ops.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/transfer_items_notifier.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_compare_ops.h"
#include "support/rclone_server.h"

#include <QScopeGuard>
#include <QTest>

using namespace rctest;

namespace {

// Describes a file by what the caller says, without looking at the disk, so a path that was never
// written can be passed too. The name is the last part of the path: "/x/six/left/f0.txt" gives
// "f0.txt".
FileItemPtr localFile(const QString& path, qint64 size) {
    auto f = FileItemPtr::create();
    f->Remote = QStringLiteral("/");
    f->Path = path;
    f->Name = QFileInfo(path).fileName();
    f->Size = size;
    return f;
}

// A folder has no size of its own, so -1 stands in its place. The tests use it as the right side,
// the target a copy goes into.
FileItemPtr localFolder(const QString& path) {
    auto f = localFile(path, -1);
    f->IsDir = true;
    return f;
}

} // namespace

// One server and one log serve all the tests. They stay apart by working in their own subfolders
// of the data directory (six, exp, del), and each builds its own queue.
class TestCompareQueuesRclone : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    // The queues get a pointer to this log. As a member it outlives every queue, since those are
    // locals of the tests.
    JobStateLogNotifier m_log;

private slots:
    void initTestCase() {
        RcloneServer::Options o;
        // A finished job is forgotten a second later: long polls then find it gone.
        o.extraArgs = QStringList{"--rc-job-expire-duration", "1s", "--rc-job-expire-interval", "200ms"};
        m_server = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        selectServer(*m_server, true);
    }
    void cleanupTestCase() { m_server.reset(); }

    void sixFilesCopiedFourJobsAtATime() {
        const QString left = m_server->dataDir() + "/six/left";
        const QString right = m_server->dataDir() + "/six/right";
        QList<TransferItem> items;
        for (int i = 0; i < 6; ++i) {
            const QString path = left + QStringLiteral("/f%1.txt").arg(i);
            // Length and letter both differ per file, so a mixed-up or cut copy shows in the last
            // check: f2.txt is 1002 times 'c'.
            const QByteArray data = QByteArray(1000 + i, char('a' + i));
            QVERIFY(writeFile(path, data));
            TransferItem t;
            t.item = CompareTransferItemPtr::create();
            t.item->leftItem = localFile(path, data.size());
            t.item->rightItem = localFolder(right);
            t.item->type = FileComparisonType::copyToRight;
            t.size = data.size();
            items << t;
        }
        // Slowed, so that four copies run at once however busy the machine is
        // (at full speed the first may end before the fourth has started).
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "2k"}}).status, 200);
        // The limit applies to the whole shared server, so it is lifted even when a failed check
        // leaves the test early.
        const auto unthrottle = qScopeGuard([this] { m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}}); });
        int mostAtOnce = 0;
        CompareFileOps ops = rcloneCompareOps();
        // Declared before the queue that keeps a pointer to it, and so destroyed after it.
        CoreStatsNotifier stats;
        TransferItemsNotifier queue(ops, &stats);
        TransferItemsNotifier::Timings t;
        // Far below the one second a finished job is kept. A slower poll could find the job gone
        // and count a good copy as an error.
        t.pollMs = 50;
        queue.setTimings(t);
        QObject::connect(&queue, &TransferItemsNotifier::changed, [&] {
            mostAtOnce = std::max(mostAtOnce, queue.activeJobCount());
        });
        // Added only after the signal is connected, so that the first job starts are counted in
        // the peak.
        queue.addTransferItems(&m_log, items);
        QTRY_VERIFY_WITH_TIMEOUT(queue.state().isFinished(), 60000);
        QCOMPARE(queue.state().totalErrorCount, 0);
        QVERIFY(mostAtOnce <= 4);
        // The upper bound alone would also hold for a queue that copies one file at a time. Six
        // items must fill all four places.
        QCOMPARE(mostAtOnce, 4);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(readFile(right + QStringLiteral("/f%1.txt").arg(i)), QByteArray(1000 + i, char('a' + i)));
    }

    void anExpiredCopyJobEndsAsFailed() {
        const QString path = m_server->dataDir() + "/exp/a.txt";
        QVERIFY(writeFile(path, "hello"));
        CompareFileOps ops = rcloneCompareOps();
        CoreStatsNotifier stats;
        TransferItemsNotifier queue(ops, &stats);
        TransferItemsNotifier::Timings t;
        // The five bytes are copied at once and the job is forgotten about 1.2 seconds later at
        // most, well before 4 seconds.
        t.pollMs = 4000; // first poll long after the job ended and expired
        queue.setTimings(t);
        TransferItem item;
        item.item = CompareTransferItemPtr::create();
        item.item->leftItem = localFile(path, 5);
        item.item->rightItem = localFolder(m_server->dataDir() + "/exp/out");
        item.size = 5;
        queue.addTransferItems(&m_log, {item});
        QTRY_VERIFY_WITH_TIMEOUT(queue.state().isFinished(), 30000);
        // Once the server has forgotten the job its result cannot be learned, and the queue must
        // count that as an error, not as a success.
        QCOMPARE(queue.state().totalErrorCount, 1);
        QVERIFY(queue.state().items.first()->error.contains("no longer knows"));
    }

    void deletesOfBothSidesEachWithItsOwnRowAndResult() {
        const QString left = m_server->dataDir() + "/del/left/a.txt";
        const QString right = m_server->dataDir() + "/del/right/b.txt";
        QVERIFY(writeFile(left, "a"));
        QVERIFY(writeFile(right, "b"));
        CompareFileOps ops = rcloneCompareOps();
        CompareDeleteItemNotifier deletes(ops);
        CompareDeleteItemNotifier::Timings t;
        t.pollMs = 50;
        deletes.setTimings(t);
        // A row filled on one side only, as for a file that exists on just that side. The rows
        // serve as identities here; the paths to delete come from the item lists.
        const auto rowLeft = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr());
        const auto rowRight = CompareItemPtr::create(CompactFileItemPtr(), CompactFileItemPtr::create());
        const auto rowMissing = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr());
        QCoro::waitFor(deletes.addTransferItem(&m_log, {localFile(left, 1)}, rowLeft, 0, true));
        QCoro::waitFor(deletes.addTransferItem(&m_log, {localFile(right, 1)}, rowRight, 1, false));
        QCoro::waitFor(deletes.addTransferItem(&m_log, {localFile(left + ".missing", 1)}, rowMissing, 2, true));
        // Waiting for each add does not mean that its delete has ended, so the results are read
        // only when loading is over.
        QTRY_VERIFY_WITH_TIMEOUT(!deletes.state().isLoading, 30000);
        QCOMPARE(deletes.state().completed.size(), 3);
        // Keyed by the row's address, so the checks do not depend on the order in which the
        // deletes finish. The local row pointers keep the addresses valid.
        QHash<CompareItem*, CompletedDelete> byRow;
        for (const CompletedDelete& c : deletes.state().completed)
            byRow.insert(c.row.get(), c);
        QVERIFY(byRow.value(rowLeft.get()).success);
        QVERIFY(byRow.value(rowLeft.get()).isLeftSide);
        QVERIFY(byRow.value(rowRight.get()).success);
        QVERIFY(!byRow.value(rowRight.get()).isLeftSide);
        QVERIFY(!byRow.value(rowMissing.get()).success);
        // Looks at the disk itself, so a reported success without a real delete fails too.
        QVERIFY(!exists(left));
        QVERIFY(!exists(right));
    }
};

QTEST_GUILESS_MAIN(TestCompareQueuesRclone)
#include "tst_compare_queues_rclone.moc"
