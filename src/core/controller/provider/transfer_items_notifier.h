#pragma once
// The compare window's copy queue: one queue per main page (made by the
// composition root, kept across compare windows) of single-file copies, at most four rclone jobs at a time, first in
// first out. Each job is polled until it ends; the bytes copied so far come
// from the live job statistics. A finished, failed or cancelled item is
// reported once through itemsCompleted, so the window applies it to its row
// without walking the whole batch.

#include "model/compare_transfer.h"
#include "model/job_group_info.h"
#include "util/speed_calculator.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <deque>
#include <memory>

class AsyncMutex;
class CoreStatsNotifier;
class JobStateLogNotifier;
struct CompareFileOps;

// The copies of a large action, made ready a slice at a time by the caller (the
// items and their total size), so that queueing them touches none of them.
class PreparedTransfers {
public:
    void reserve(qsizetype count) { m_items.reserve(count); }
    void add(TransferItem item) {
        m_size += item.size;
        m_items.append(TransferItemPtr::create(std::move(item)));
    }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }

private:
    friend class TransferItemsNotifier;
    QList<TransferItemPtr> m_items;
    qint64 m_size = 0;
};

class TransferItemsNotifier : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int pollMs = 500;
        int maxActiveJobs = 4;
        // Failed status requests over a monitor's life before it gives up.
        int maxStatusErrors = 3;
    };

    // `ops`: the calls to make (kept by reference: they outlive the queue);
    // `stats`: the statistics store to follow (the program's by default).
    explicit TransferItemsNotifier(const CompareFileOps& ops, CoreStatsNotifier* stats = nullptr,
                                   SpeedCalculator::Clock clock = {}, QObject* parent = nullptr);
    ~TransferItemsNotifier() override;

    const TransferItemsInfo& state() const { return m_state; }
    void setTimings(const Timings& timings) { m_timings = timings; }
    int activeJobCount() const { return int(m_active.size()); }
    int queuedCount() const { return int(m_waitingCount); }

    // Queues one copy; completes once the queue has been processed.
    QCoro::Task<void> addTransferItem(JobStateLogNotifier* ref, TransferItem item);
    // Queues the copies of one action: one published state for all of them.
    QCoro::Task<void> addTransferItems(JobStateLogNotifier* ref, QList<TransferItem> items);
    // The same for copies made ready already: queued in one step that does not
    // depend on their number.
    QCoro::Task<void> addPreparedTransfers(JobStateLogNotifier* ref, PreparedTransfers prepared);
    // Starts a new batch: an empty state; jobs already running are left to end.
    void clearTransferItems();
    // Stops the batch: every unfinished job is asked to stop and every item
    // not yet completed ends as failed and cancelled.
    QCoro::Task<void> cancelTransferring();
    // Takes the bytes copied so far from a statistics list (runs on every
    // change of the statistics store).
    void applyStats(const QList<JobStatsItemJobId>& stats);

signals:
    void changed();
    // Items of the current batch that have just completed (each reported once).
    void itemsCompleted(const QList<TransferItemPtr>& items);

private:
    struct Running {
        TransferItemPtr item;
        quint64 batch = 0;
    };

    QCoro::Task<void> processQueue();
    QCoro::Task<void> startFileTransfer(TransferItemPtr item, quint64 batch);
    QCoro::Task<void> monitorTransferCompletion(qint64 jobId);
    // Marks the item completed once; the totals change only for the current batch.
    void complete(const TransferItemPtr& item, quint64 batch, bool success, const QString& error);
    void setReceived(const TransferItemPtr& item, qint64 received);
    void publish(const QList<TransferItemPtr>& completed = {});
    const CompareFileOps& ops() const { return m_ops; }

    CoreStatsNotifier* m_stats;
    const CompareFileOps& m_ops;
    Timings m_timings;
    TransferItemsInfo m_state;
    // The items waiting for a job, batch by batch (a batch's list is shared
    // with the state's, not copied), first in first out.
    struct Waiting {
        QList<TransferItemPtr> items;
        qsizetype next = 0;
    };
    std::deque<Waiting> m_queue;
    qsizetype m_waitingCount = 0;
    QSet<qint64> m_active;
    QHash<qint64, Running> m_running;
    std::shared_ptr<AsyncMutex> m_lock;
    SpeedCalculator::Clock m_clock;
    SpeedCalculator m_speedCalculator;
    JobStateLogNotifier* m_viewRef = nullptr;
    quint64 m_batch = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
