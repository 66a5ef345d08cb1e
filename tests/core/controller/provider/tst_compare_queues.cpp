// The compare window's copy and delete queues against scripted rclone calls:
// four jobs at a time, failures that end items instead of leaving them
// unfinished, progress from the statistics, one state per queued action,
// deletes reported with their own row and side.
#include "controller/compare_file_ops.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/transfer_items_notifier.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/stats_item.h"

#include <chrono>
#include <QCoroTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Scripted rclone: copies and deletes get job ids in call order; a job runs
// until the test says how it ended.
struct FakeRclone {
    // Advanced only by accepted calls, copies and deletes alike. After a refused call the job ids
    // therefore lag behind the call numbers: if call 2 is refused, call 3 gets job id 2.
    qint64 nextId = 1;
    int copyCalls = 0;
    int deleteCalls = 0;
    // Numbers start at 1. Copies and deletes are counted separately but look in this same set, so
    // a number in it applies to both kinds of call.
    QSet<int> failingCalls;                // copy/delete call numbers answered with -1
    bool suspend = false;                  // answer the copy request from the event loop
    QHash<qint64, QString> ended;          // job id -> rclone's error text ("" = success)
    QSet<qint64> expired;                  // "job not found"
    // One entry is used up by each status request for the job. Once the list is empty, requests
    // are answered normally.
    QHash<qint64, QList<bool>> requestFails; // per job: next status requests fail (true) or answer (false)
    QList<qint64> cancelled;
    bool holdStops = false;                // job/stop answers wait until this is false again
    QList<QList<FileItemPtr>> copied;

    // The order of the checks decides: an expired job stays unknown even if it was also marked as
    // ended, and a scripted request failure hides the job's end for that one poll. A failed
    // request looks like a running job except for its error text, while an expired one is told
    // apart by jobNotFound.
    API::JobStatusReply status(qint64 id) {
        API::JobStatusReply reply;
        if (expired.contains(id)) {
            reply.jobNotFound = true;
            reply.status = JobStatus(id, std::nullopt, std::nullopt, false, false, QStringLiteral("Failed"));
            return reply;
        }
        // The lookup creates an empty script for an id seen for the first time, hence the test
        // before taking an entry. It has to be a reference, so that the taken entry is really gone
        // at the next poll. A false entry falls through to the real state below.
        auto& script = requestFails[id];
        if (!script.isEmpty() && script.takeFirst()) {
            reply.status = JobStatus(id, std::nullopt, std::nullopt, false, false, QStringLiteral("Connection refused"));
            return reply;
        }
        if (ended.contains(id)) {
            const QString error = ended.value(id);
            // The job is finished in either case; an empty error text is what makes it a success.
            reply.status = JobStatus(id, std::nullopt, std::nullopt, true, error.isEmpty(), error);
        } else {
            reply.status = JobStatus(id, std::nullopt, std::nullopt, false, false, QString());
        }
        return reply;
    }

    // The functions keep a pointer to this object, so it must outlive the returned operations and
    // each coroutine still running in them.
    CompareFileOps ops() {
        CompareFileOps o;
        o.copyFileItems = [this](JobStateLogNotifier*, QList<FileItemPtr> sources,
                                 FileItemPtr) -> QCoro::Task<qint64> {
            // The number is taken before any suspension, so it follows the order of the calls even
            // if their answers come later from the event loop.
            const int call = ++copyCalls;
            copied.append(sources);
            if (suspend)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            // A refused call returns -1 without touching nextId, so no job id is lost to it.
            co_return failingCalls.contains(call) ? -1 : nextId++;
        };
        o.deleteFileItems = [this](JobStateLogNotifier*, QList<FileItemPtr> items) -> QCoro::Task<qint64> {
            const int call = ++deleteCalls;
            // An empty list is refused like a scripted failure: there is nothing to delete, so no
            // job is created.
            co_return (items.isEmpty() || failingCalls.contains(call)) ? -1 : nextId++;
        };
        o.jobStatus = [this](qint64 id) -> QCoro::Task<API::JobStatusReply> { co_return status(id); };
        o.cancelJob = [this](qint64 id) -> QCoro::Task<bool> {
            // Noted before the wait, so a test can see that a stop was asked for while its answer
            // is still held back.
            cancelled.append(id);
            // The sleep gives control back to the event loop every 2 ms, which lets the test go on
            // working with the queue and finally release the answer.
            while (holdStops)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            co_return true;
        };
        return o;
    }
};

// The name is the last part of the path, so "a/b" gives "b" and "f1" stays "f1"; an empty path
// gives an empty name, as used for the target side of a copy.
FileItemPtr file(const QString& remote, const QString& path, qint64 size = 100) {
    auto f = FileItemPtr::create();
    f->Remote = remote;
    f->Path = path;
    f->Name = path.section(QLatin1Char('/'), -1);
    f->Size = size;
    return f;
}

// Builds a copy from left to right of a file that exists only on the left, so its row has no right
// side. With the default size, six of these add up to the 600 bytes the tests expect.
TransferItem copyItem(int n, qint64 size = 100) {
    TransferItem t;
    t.item = CompareTransferItemPtr::create();
    t.item->leftItem = file(QStringLiteral("left"), QStringLiteral("f%1").arg(n), size);
    t.item->rightItem = file(QStringLiteral("right"), QString(), 0);
    t.item->type = FileComparisonType::copyToRight;
    t.operationType = FileOperationType::copyToRight;
    t.size = size;
    t.index = n;
    t.row = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr());
    return t;
}

JobStatsItemJobId statsFor(qint64 jobId, qint64 bytes) {
    StatsItem::Fields f;
    f.bytes = bytes;
    return JobStatsItemJobId{jobId, StatsItem(f), true};
}

} // namespace

// Everything is built anew for each test, so job ids start at 1 again and a test can name them in
// advance. The notifiers work on the operations and the statistics, which in turn lead to the
// fake, and cleanup takes them apart in that order.
class TestCompareQueues : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeRclone> m_fake;
    std::unique_ptr<CompareFileOps> m_ops;
    std::unique_ptr<CoreStatsNotifier> m_stats;
    std::unique_ptr<TransferItemsNotifier> m_queue;
    std::unique_ptr<CompareDeleteItemNotifier> m_deletes;

    // Runs nothing itself: it writes the outcome of these jobs into the script, and the notifiers
    // find it at their next poll. Without an error text the jobs end as successes.
    void runAll(const QList<int>& ids, const QString& error = {}) {
        for (int id : ids)
            m_fake->ended.insert(id, error);
    }

private slots:
    void init() {
        m_fake = std::make_unique<FakeRclone>();
        m_ops = std::make_unique<CompareFileOps>(m_fake->ops());
        m_stats = std::make_unique<CoreStatsNotifier>();
        m_queue = std::make_unique<TransferItemsNotifier>(*m_ops, m_stats.get());
        TransferItemsNotifier::Timings t;
        // Polling every 5 ms keeps the tests short. It is set before anything is queued, so the
        // first monitor already uses it.
        t.pollMs = 5;
        m_queue->setTimings(t);
        m_deletes = std::make_unique<CompareDeleteItemNotifier>(*m_ops);
        CompareDeleteItemNotifier::Timings d;
        d.pollMs = 5;
        m_deletes->setTimings(d);
    }
    void cleanup() {
        // Let every monitor end before the fakes go: finish all jobs.
        for (qint64 id = 1; id < m_fake->nextId; ++id)
            if (!m_fake->ended.contains(id))
                m_fake->ended.insert(id, QString());
        // The wait runs the event loop, in which the monitors make their last polls. Only ids
        // handed out so far were ended above, so a test should leave no copies queued that would
        // start during this wait and get a new id.
        QTRY_VERIFY_WITH_TIMEOUT(m_queue->activeJobCount() == 0 && m_queue->queuedCount() == 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_deletes->deleteItemList().isEmpty() && !m_deletes->isPolling(), 20000);
        // The notifiers go first, then the statistics and operations they were given, and the fake
        // last because the operations point into it.
        m_queue.reset();
        m_deletes.reset();
        m_stats.reset();
        m_ops.reset();
        m_fake.reset();
    }

    void sixItemsFourAtATime() {
        QList<TransferItem> items;
        for (int i = 1; i <= 6; ++i)
            items << copyItem(i);
        m_queue->addTransferItems(nullptr, items);
        QTRY_COMPARE(m_fake->copyCalls, 4);
        QCOMPARE(m_queue->activeJobCount(), 4);
        QCOMPARE(m_queue->state().totalCount, 6);
        QCOMPARE(m_queue->state().totalSize, 600);
        // Thirty milliseconds cover about six polls of 5 ms.
        QTest::qWait(30); // several polls: nothing more starts while four run
        QCOMPARE(m_fake->copyCalls, 4);
        // Ending one job frees one slot, and exactly one waiting item takes it: the calls go from
        // 4 to 5 while the active jobs stay at 4.
        runAll({1});
        QTRY_COMPARE(m_fake->copyCalls, 5);
        QCOMPARE(m_queue->activeJobCount(), 4);
        runAll({2});
        QTRY_COMPARE(m_fake->copyCalls, 6);
        runAll({3, 4, 5, 6});
        QTRY_VERIFY(m_queue->state().isFinished());
        QCOMPARE(m_queue->state().totalErrorCount, 0);
        // No statistics were applied in this test, so the full 600 bytes come from the items'
        // ends: a successful copy counts with its whole size.
        QCOMPARE(m_queue->state().totalReceivedSize, 600);
        for (const TransferItemPtr& item : m_queue->state().items)
            QVERIFY(item->isCompleted && item->isSuccess && item->jobid > 0);
    }

    void aCopyThatCannotStartFailsAtOnce() {
        // The second copy is answered with -1. It never gets a job, so items 1 and 3 hold the job
        // ids 1 and 2, which are the ones ended further down.
        m_fake->failingCalls = {2};
        QSignalSpy completed(m_queue.get(), &TransferItemsNotifier::itemsCompleted);
        m_queue->addTransferItems(nullptr, {copyItem(1), copyItem(2), copyItem(3)});
        QTRY_COMPARE(m_fake->copyCalls, 3);
        const auto items = m_queue->state().items;
        QVERIFY(items[1]->isCompleted);
        QVERIFY(!items[1]->isSuccess);
        QCOMPARE(items[1]->receivedByte, 0);
        // The refused item is complete while the two others still run; without this it would stay
        // unfinished with no job to end it, and the batch could not finish.
        QCOMPARE(m_queue->state().totalCompleteCount, 1);
        QVERIFY(!items[0]->isCompleted);
        runAll({1, 2});
        QTRY_VERIFY(m_queue->state().isFinished());
        QCOMPARE(m_queue->state().totalErrorCount, 1);
        QCOMPARE(completed.size(), 3); // each item reported once
    }

    void aFailedJobKeepsRclonesReason() {
        m_queue->addTransferItems(nullptr, {copyItem(1)});
        QTRY_COMPARE(m_queue->activeJobCount(), 1);
        runAll({1}, QStringLiteral("directory not found"));
        QTRY_VERIFY(m_queue->state().isFinished());
        const TransferItemPtr item = m_queue->state().items.first();
        QVERIFY(!item->isSuccess);
        QCOMPARE(item->error, QStringLiteral("directory not found"));
    }

    void receivedBytesFromTheStatistics_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("reported");
        QTest::addColumn<qint64>("received");
        QTest::newRow("within") << qint64(100) << qint64(40) << qint64(40);
        // The expected 50 is what remains of 250 after dividing by the size of 100. The value thus
        // stays below the file's size, whatever the statistics report.
        QTest::newRow("past the size") << qint64(100) << qint64(250) << qint64(50);
        // A size of -1 or 0 allows no such division, so both rows expect 0 received bytes while
        // the job runs.
        QTest::newRow("unknown size") << qint64(-1) << qint64(250) << qint64(0);
        QTest::newRow("empty file") << qint64(0) << qint64(10) << qint64(0);
    }
    void receivedBytesFromTheStatistics() {
        QFETCH(qint64, size);
        QFETCH(qint64, reported);
        QFETCH(qint64, received);
        m_queue->addTransferItems(nullptr, {copyItem(1, size)});
        QTRY_COMPARE(m_queue->activeJobCount(), 1);
        // Job 99 belongs to no item in the queue. Its 5 bytes must not appear anywhere, which is
        // why the total below equals the one item's figure.
        m_queue->applyStats({statsFor(1, reported), statsFor(99, 5)});
        QCOMPARE(m_queue->state().items.first()->receivedByte, received);
        QCOMPARE(m_queue->state().totalReceivedSize, received);
        runAll({1});
        QTRY_VERIFY(m_queue->state().isFinished());
        // Statistics after the end change nothing.
        m_queue->applyStats({statsFor(1, 7)});
        // The end sets the received bytes to the item's size, also where that is -1 for an unknown
        // size, and the late figure of 7 must not replace it.
        QCOMPARE(m_queue->state().items.first()->receivedByte, size);
    }

    void statusErrorsCountOverTheMonitorsLife() {
        // error, answer, error, answer, error: the third error ends it.
        m_fake->requestFails.insert(1, {true, false, true, false, true});
        QSignalSpy completed(m_queue.get(), &TransferItemsNotifier::itemsCompleted);
        // The second item has no script and keeps running, so the count of active jobs can show
        // that only the first one's slot was given back.
        m_queue->addTransferItems(nullptr, {copyItem(1), copyItem(2)});
        QTRY_VERIFY_WITH_TIMEOUT(m_queue->state().items.first()->isCompleted, 10000);
        QVERIFY(!m_queue->state().items.first()->isSuccess);
        QCOMPARE(m_queue->state().items.first()->error, QStringLiteral("Connection refused"));
        QCOMPARE(completed.size(), 1);
        QCOMPARE(m_queue->activeJobCount(), 1); // its slot was freed
    }

    // rclone no longer knows the job: the item failed, and says why in the window's language.
    void anExpiredJobEndsAsFailed() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        // The language applies to the whole program, and a failing check returns from the test
        // early. The guard restores English on that way out too, so the following tests are not
        // affected.
        const auto english = qScopeGuard([] {
            AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        });
        m_queue->addTransferItems(nullptr, {copyItem(1)});
        QTRY_COMPARE(m_queue->activeJobCount(), 1);
        m_fake->expired.insert(1);
        QTRY_VERIFY(m_queue->state().isFinished());
        QCOMPARE(m_queue->state().totalErrorCount, 1);
        QCOMPARE(m_queue->activeJobCount(), 0);
        QCOMPARE(m_queue->state().items.first()->error,
                 QStringLiteral("rclone kennt diesen Auftrag nicht mehr; sein Ergebnis ist unbekannt"));
    }

    void cancelEndsEveryUnfinishedItem() {
        QList<TransferItem> items;
        for (int i = 1; i <= 6; ++i)
            items << copyItem(i);
        m_queue->addTransferItems(nullptr, items);
        QTRY_COMPARE(m_queue->activeJobCount(), 4);
        // Item 1 ends as a success before the cancel, and item 5 moves into its slot. The cancel
        // then meets four started items, 2 to 5, and one still waiting, which makes the five
        // errors below.
        runAll({1});
        QTRY_VERIFY(m_queue->state().items.first()->isCompleted);
        // Created only after item 1 has completed, so what it records belongs to the cancel: one
        // signal that carries all five items, not one signal each.
        QSignalSpy completed(m_queue.get(), &TransferItemsNotifier::itemsCompleted);
        QCoro::waitFor(m_queue->cancelTransferring());
        const TransferItemsInfo& s = m_queue->state();
        QCOMPARE(s.totalCompleteCount, s.totalCount);
        QCOMPARE(s.totalErrorCount, 5);
        QVERIFY(s.items.first()->isSuccess);
        QVERIFY(s.items[1]->isCancelled);
        QCOMPARE(m_fake->cancelled.size(), 5); // four started + the one queued (job 0)
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().value<QList<TransferItemPtr>>().size(), 5);
        QCOMPARE(m_queue->queuedCount(), 0);
    }

    void aBatchQueuedWhileStopsAreAnsweredStillRuns() {
        QList<TransferItem> first;
        for (int i = 1; i <= 6; ++i)
            first << copyItem(i);
        m_queue->addTransferItems(nullptr, first);
        QTRY_COMPARE(m_queue->activeJobCount(), 4);
        // The user cancels; rclone is slow to answer the stop requests, and
        // meanwhile the user starts another copy of six files.
        m_fake->holdStops = true;
        // The task is kept and not waited for: it hangs in its first stop request until holdStops
        // is false again. Waiting for it here would never end.
        auto stopping = m_queue->cancelTransferring();
        QTRY_COMPARE(m_fake->cancelled.size(), 1);
        m_queue->clearTransferItems();
        QList<TransferItem> second;
        for (int i = 7; i <= 12; ++i)
            second << copyItem(i);
        m_queue->addTransferItems(nullptr, second);
        // Four calls from the first batch and four from the second. The new copies start although
        // the old jobs' stops are still unanswered, so the cancelled jobs no longer hold slots;
        // two of the new six wait.
        QTRY_COMPARE(m_fake->copyCalls, 8);
        QCOMPARE(m_queue->queuedCount(), 2);
        m_fake->holdStops = false;
        // A task can only be moved, not copied. The stops have been released just before, so the
        // rest of the cancel can now run to its end.
        QCoro::waitFor(std::move(stopping));
        // Only the first batch's four jobs were asked to stop (its two queued
        // copies never started and were never asked with a job id).
        QCOMPARE(QSet<qint64>(m_fake->cancelled.begin(), m_fake->cancelled.end()), QSet<qint64>({0, 1, 2, 3, 4}));
        QCOMPARE(m_queue->state().totalCount, 6);
        QCOMPARE(m_queue->state().totalCompleteCount, 0);
        // The second batch goes on to its end: every copy starts and finishes.
        runAll({5, 6, 7, 8});
        QTRY_COMPARE(m_fake->copyCalls, 10);
        runAll({9, 10});
        QTRY_VERIFY(m_queue->state().isFinished());
        QCOMPARE(m_queue->state().totalErrorCount, 0);
        QCOMPARE(m_queue->state().totalCompleteCount, 6);
        QCOMPARE(m_fake->copyCalls, 10);
    }

    void clearWhileJobsRun() {
        m_queue->addTransferItems(nullptr, {copyItem(1), copyItem(2)});
        QTRY_COMPARE(m_queue->activeJobCount(), 2);
        // Clearing empties the list but stops no job: the two running ones are still watched and
        // still count as active until they end.
        m_queue->clearTransferItems();
        QCOMPARE(m_queue->state().items.size(), 0);
        m_queue->addTransferItems(nullptr, {copyItem(3)});
        QTRY_COMPARE(m_fake->copyCalls, 3);
        // The old jobs end as failures on purpose, since an error counted for the wrong batch
        // would then show in the new totals.
        runAll({1, 2}, QStringLiteral("old batch failed"));
        QTRY_COMPARE(m_queue->activeJobCount(), 1);
        // The old batch's ends do not count in the new one.
        QCOMPARE(m_queue->state().totalCount, 1);
        QCOMPARE(m_queue->state().totalCompleteCount, 0);
        QCOMPARE(m_queue->state().totalErrorCount, 0);
        runAll({3});
        QTRY_VERIFY(m_queue->state().isFinished());
        QCOMPARE(m_queue->state().totalErrorCount, 0);
    }

    void oneActionPublishesOneState() {
        // The copy request stays open until the event loop runs, so the check right after the call
        // sees only what the queueing itself published, before any start or end of a copy.
        m_fake->suspend = true;
        QList<TransferItem> items;
        for (int i = 0; i < 10000; ++i)
            items << copyItem(i);
        QSignalSpy changed(m_queue.get(), &TransferItemsNotifier::changed);
        m_queue->addTransferItems(nullptr, items);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_queue->state().items.size(), 10000);
        QCOMPARE(m_queue->state().totalSize, 1000000);
        m_queue->clearTransferItems(); // the rest never starts
        // Only the first request was under way when the list was cleared. Its answer still arrives
        // and leaves one active job; the other 9999 items are gone from the queue.
        QTRY_COMPARE(m_queue->activeJobCount(), 1);
    }

    void deletesReportedWithTheirRowAndSide() {
        const auto rowA = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr::create());
        const auto rowB = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr::create());
        // The two deletes differ in row, index and side, so a mix-up in any of them is noticed.
        // They get the job ids 1 and 2 in this order.
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "a")}, rowA, 3, true));
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("right", "b")}, rowB, 7, false));
        QVERIFY(m_deletes->state().isLoading);
        QCOMPARE(m_deletes->deleteItemList().size(), 2);
        // The later delete ends first, which shows that results are matched to their own entry and
        // not to the order of starting.
        m_fake->ended.insert(2, QString());
        QTRY_COMPARE(m_deletes->state().completed.size(), 1);
        // Taken as a copy, because the list it comes from changes when the second result arrives
        // and when entries are cleared.
        CompletedDelete first = m_deletes->state().completed.first();
        QCOMPARE(first.row, rowB);
        QVERIFY(!first.isLeftSide);
        QVERIFY(first.success);
        QVERIFY(m_deletes->state().isLoading);
        m_fake->ended.insert(1, QStringLiteral("object not found"));
        QTRY_VERIFY(!m_deletes->state().isLoading);
        const CompletedDelete second = m_deletes->state().completed.last();
        QCOMPARE(second.row, rowA);
        QVERIFY(second.isLeftSide);
        QVERIFY(!second.success);
        QCOMPARE(second.error, QStringLiteral("object not found"));
        // Removes just the one result by its id; the other, with index 3, has to stay available.
        m_deletes->clearCompleted(first.id);
        QCOMPARE(m_deletes->state().completed.size(), 1);
        QCOMPARE(m_deletes->state().completedIndices(), QList<int>{3});
    }

    void aRefusedDeleteIsReportedAtOnce() {
        m_fake->failingCalls = {1};
        const auto row = CompareItemPtr::create(CompactFileItemPtr::create(), CompactFileItemPtr());
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "a")}, row, 0, true));
        // Checked without waiting: the refusal is already reported when the call returns, and as
        // there is no job to ask about, polling does not begin.
        QVERIFY(!m_deletes->state().isLoading);
        QCOMPARE(m_deletes->state().completed.size(), 1);
        QVERIFY(!m_deletes->state().completed.first().success);
        QVERIFY(!m_deletes->isPolling());
    }

    void deleteStatusFailuresAndExpiryEndPolling() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const auto english = qScopeGuard([] {
            AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        });
        // Job 1 fails by three status requests that go wrong in a row, job 2 by being unknown to
        // rclone. The two ways of ending without a real result are tried side by side, and polling
        // must stop after both.
        m_fake->requestFails.insert(1, {true, true, true});
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "a")}, {}, 0, true));
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "b")}, {}, 1, true));
        m_fake->expired.insert(2);
        QTRY_VERIFY_WITH_TIMEOUT(!m_deletes->state().isLoading, 10000);
        QCOMPARE(m_deletes->state().completed.size(), 2);
        // The text is compared only for the entry with index 1. Counting it makes sure that entry
        // was really there, as the loop would otherwise pass without comparing anything.
        int expired = 0;
        for (const CompletedDelete& c : m_deletes->state().completed) {
            QVERIFY(!c.success);
            // rclone no longer knows that job: why, in the window's language.
            expired += c.index == 1 ? 1 : 0;
            if (c.index == 1)
                QCOMPARE(c.error, QStringLiteral(
                                      "rclone kennt diesen Auftrag nicht mehr; sein Ergebnis ist unbekannt"));
        }
        QCOMPARE(expired, 1);
    }

    void stopPollingKeepsRunningDeletes() {
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "a")}, {}, 0, true));
        // Stopping ends the loading state but keeps the delete in the list, since rclone goes on
        // with it regardless.
        m_deletes->stopPolling();
        QVERIFY(!m_deletes->state().isLoading);
        QCOMPARE(m_deletes->deleteItemList().size(), 1);
        m_fake->ended.insert(1, QString());
        // Job 1 has ended while nobody was asking. Adding another delete starts the polling again,
        // and it picks up the kept one too, so both results arrive.
        QCoro::waitFor(m_deletes->addTransferItem(nullptr, {file("left", "b")}, {}, 1, true));
        m_fake->ended.insert(2, QString());
        QTRY_COMPARE(m_deletes->state().completed.size(), 2);
        QTRY_VERIFY(!m_deletes->state().isLoading);
    }
};

QTEST_GUILESS_MAIN(TestCompareQueues)
#include "tst_compare_queues.moc"
