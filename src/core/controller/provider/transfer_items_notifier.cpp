/*
 * Runs single-file copies between the two sides of a comparison as rclone jobs and keeps the
 * totals of their batch. Added copies go into the state and the queue, processQueue starts them
 * one by one under a lock while a job slot is free, and a monitor for each started job polls it,
 * completes its item and calls processQueue again for the freed slot. Between polls, applyStats
 * feeds in the bytes copied. Code resuming after a wait checks a shared alive flag before touching
 * members, and a batch number keeps results of an earlier batch out of the current totals.
 */
#include "controller/provider/transfer_items_notifier.h"

#include "controller/compare_file_ops.h"
#include "controller/provider/core_stats_notifier.h"
#include "l10n/app_localizations.h"
#include "util/async_mutex.h"
#include "util/log.h"

#include <QCoroTimer>
#include <chrono>

// The class declares m_clock before m_speedCalculator, so the clock, or its current-time fallback,
// is ready when the calculator is built from it.
TransferItemsNotifier::TransferItemsNotifier(const CompareFileOps& ops, CoreStatsNotifier* stats,
                                             SpeedCalculator::Clock clock, QObject* parent)
    : QObject(parent), m_stats(stats ? stats : &CoreStatsNotifier::instance()), m_ops(ops),
      m_lock(std::make_shared<AsyncMutex>()), m_clock(clock ? std::move(clock) : [] {
          return QDateTime::currentDateTime();
      }),
      m_speedCalculator(m_clock) {
    connect(m_stats, &CoreStatsNotifier::changed, this, [this] { applyStats(m_stats->state()); });
}

// Waiting coroutines hold their own reference to this flag, so they can still read it once the
// object is gone and leave without touching a member.
TransferItemsNotifier::~TransferItemsNotifier() { *m_alive = false; }

void TransferItemsNotifier::publish(const QList<TransferItemPtr>& completed) {
    m_speedCalculator.update(m_state.totalReceivedSize);
    m_state.totalSpeed = m_speedCalculator.speed;
    if (!completed.isEmpty())
        emit itemsCompleted(completed);
    emit changed();
}

QCoro::Task<void> TransferItemsNotifier::addTransferItem(JobStateLogNotifier* ref, TransferItem item) {
    return addTransferItems(ref, {std::move(item)});
}

QCoro::Task<void> TransferItemsNotifier::addTransferItems(JobStateLogNotifier* ref, QList<TransferItem> items) {
    PreparedTransfers prepared;
    prepared.reserve(items.size());
    for (TransferItem& item : items)
        prepared.add(std::move(item));
    return addPreparedTransfers(ref, std::move(prepared));
}

QCoro::Task<void> TransferItemsNotifier::addPreparedTransfers(JobStateLogNotifier* ref, PreparedTransfers prepared) {
    // Everything up to the first wait: a caller sees its items in the state at once.
    m_viewRef = ref;
    const QList<TransferItemPtr> items = std::move(prepared.m_items);
    if (m_state.items.isEmpty())
        m_state.items = items; // shared with the queue: nothing is copied
    else
        m_state.items.append(items);
    m_state.totalCount += items.size();
    m_state.totalSize += prepared.m_size;
    // An empty list must stay out of the queue: processQueue takes an item from the front entry
    // without checking that it has one.
    if (!items.isEmpty()) {
        m_queue.push_back({items, 0});
        m_waitingCount += items.size();
    }
    emit changed();
    co_await processQueue();
}

QCoro::Task<void> TransferItemsNotifier::processQueue() {
    const auto alive = m_alive;
    const auto lock = m_lock; // outlives this notifier while a turn is under way
    // Declared after `lock`, the guard is destroyed first and releases a mutex that still exists.
    // Holding it across each start matters because a slot is taken only after the copy request is
    // answered; two callers could otherwise both count the same free slot.
    auto guard = co_await lock->lock();
    // With six items and a limit of four, four jobs start and two items wait until a monitor ends
    // and calls in again.
    while (*alive && m_active.size() < m_timings.maxActiveJobs && !m_queue.empty()) {
        Waiting& waiting = m_queue.front();
        TransferItemPtr item = waiting.items.at(waiting.next++);
        --m_waitingCount;
        // The item was taken out above because pop_front leaves `waiting` dangling.
        if (waiting.next == waiting.items.size())
            m_queue.pop_front();
        co_await startFileTransfer(std::move(item), m_batch);
    }
}

QCoro::Task<void> TransferItemsNotifier::startFileTransfer(TransferItemPtr item, quint64 batch) {
    const auto alive = m_alive;
    if (m_active.size() >= m_timings.maxActiveJobs)
        co_return;
    const bool toRight = item->operationType == FileOperationType::copyToRight;
    const FileItemPtr source = item->item ? (toRight ? item->item->leftItem : item->item->rightItem) : FileItemPtr();
    const FileItemPtr destination =
        item->item ? (toRight ? item->item->rightItem : item->item->leftItem) : FileItemPtr();
    // Stays -1 when no request is made or the request throws; 0 is an answer without a job id.
    // Both count as never started.
    qint64 jobId = -1;
    QString failure;
    if (!source || !destination) {
        failure = QStringLiteral("nothing to copy");
    } else {
        const QList<FileItemPtr> sources{source};
        try {
            jobId = co_await ops().copyFileItems(m_viewRef, sources, destination);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!*alive)
        co_return;
    if (jobId <= 0) {
        // Never started: it will not finish by itself, so it fails now and
        // the batch can still come to an end.
        if (failure.isEmpty())
            failure = jobId == 0 ? QStringLiteral("rclone answered without a job id")
                                 : QStringLiteral("the copy could not be started");
        appLogError(QStringLiteral("Compare copy of %1 failed: %2")
                        .arg(source ? source->Path : QStringLiteral("?"), failure));
        complete(item, batch, false, failure);
        co_return;
    }
    // Stored before anything else waits, so that a cancelTransferring still going round its items
    // finds the new id and asks that job to stop.
    item->jobid = jobId;
    if (item->isCancelled) {
        // Cancelled while its copy was being requested: the job stops at once.
        try {
            co_await ops().cancelJob(jobId);
        } catch (...) {
        }
        co_return;
    }
    m_active.insert(jobId);
    m_running.insert(jobId, Running{item, batch});
    if (batch == m_batch)
        publish();
    // Not awaited: the monitor runs on by itself, so the queue can start the next copy while this
    // one is still running.
    monitorTransferCompletion(jobId);
}

QCoro::Task<void> TransferItemsNotifier::monitorTransferCompletion(qint64 jobId) {
    const auto alive = m_alive;
    int errorCount = 0;
    while (true) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_timings.pollMs));
        if (!*alive)
            co_return;
        QString failure;
        API::JobStatusReply reply;
        try {
            reply = co_await ops().jobStatus(jobId);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!*alive)
            co_return;
        // The entry stays in m_running after a cancel or a new batch, so the monitor still finds
        // its item and the batch it was started in.
        const Running running = m_running.value(jobId);
        if (failure.isEmpty()) {
            if (reply.jobNotFound) {
                complete(running.item, running.batch, false, AppLocalizations::current().jobNoLongerKnown());
                break;
            }
            // A reply without a finished flag counts as still running. Once finished, any error
            // text means failure, and a missing success flag counts as success.
            if (reply.status.finished().value_or(false)) {
                const QString error = reply.status.error().value_or(QString());
                const bool success = error.isEmpty() && reply.status.success().value_or(true);
                complete(running.item, running.batch, success, error);
                break;
            }
            if (!isFailedStatusRequest(reply))
                continue;
            failure = reply.status.error().value_or(QString());
        }
        // The count is not reset by a good reply: with a limit of three, failures at polls 2, 9
        // and 20 end the item at poll 20.
        ++errorCount;
        appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                        .arg(jobId)
                        .arg(failure)
                        .arg(errorCount));
        if (errorCount >= m_timings.maxStatusErrors) {
            complete(running.item, running.batch, false, failure);
            break;
        }
    }
    // The slot has to be free before processQueue runs, or its loop would still count this job as
    // active.
    m_active.remove(jobId);
    m_running.remove(jobId);
    co_await processQueue();
}

void TransferItemsNotifier::setReceived(const TransferItemPtr& item, qint64 received) {
    // Adding only the difference keeps the total equal to the sum over the items: going from 30 to
    // 50 bytes adds 20.
    m_state.totalReceivedSize += received - item->receivedByte;
    item->receivedByte = received;
}

void TransferItemsNotifier::complete(const TransferItemPtr& item, quint64 batch, bool success, const QString& error) {
    // The first outcome stands. A monitor that sees its job end after cancelTransferring has
    // completed the item changes nothing here.
    if (!item || item->isCompleted)
        return;
    item->isCompleted = true;
    item->isSuccess = success;
    item->error = success ? QString() : error;
    // A job that ran counts as fully received; a copy that never started received nothing.
    const qint64 received = item->jobid > 0 ? item->size : item->receivedByte;
    if (batch != m_batch) {
        item->receivedByte = received;
        return; // an earlier batch: its totals are gone
    }
    setReceived(item, received);
    ++m_state.totalCompleteCount;
    if (!success)
        ++m_state.totalErrorCount;
    publish({item});
}

void TransferItemsNotifier::applyStats(const QList<JobStatsItemJobId>& stats) {
    bool any = false;
    for (const JobStatsItemJobId& entry : stats) {
        const auto it = m_running.constFind(entry.jobId);
        if (it == m_running.constEnd() || it->batch != m_batch || it->item->isCompleted)
            continue;
        const TransferItemPtr& item = it->item;
        qint64 bytes = entry.stats.bytes().value_or(0);
        // rclone's counter can run past the file (a retried transfer counts again).
        if (bytes > item->size)
            bytes = item->size > 0 ? bytes % item->size : 0;
        setReceived(item, bytes);
        any = true;
    }
    if (any)
        publish();
}

QCoro::Task<void> TransferItemsNotifier::cancelTransferring() {
    const auto alive = m_alive;
    const quint64 batch = m_batch;
    // A shared copy of the list, so the loop below stays valid if items are added or the state is
    // replaced during a wait.
    const QList<TransferItemPtr> items = m_state.items;
    // Nothing more of this batch starts while the stop requests are answered.
    m_queue.clear();
    m_waitingCount = 0;
    // A copy whose start was under way may get its job id meanwhile: it is
    // asked to stop as well (each item once per job id it had when asked).
    QHash<const TransferItem*, qint64> asked;
    for (bool again = true; again;) {
        again = false;
        for (const TransferItemPtr& item : items) {
            if (item->isCompleted)
                continue;
            // An item asked before it had a job id is asked again once it has one; an unchanged id
            // is skipped. The passes end when one of them asks nothing.
            const auto it = asked.constFind(item.get());
            if (it != asked.constEnd() && (it.value() == item->jobid || item->jobid <= 0))
                continue;
            const qint64 jobId = item->jobid;
            asked.insert(item.get(), jobId);
            again = true;
            try {
                co_await ops().cancelJob(jobId);
            } catch (...) {
                // the item ends as cancelled whatever the answer
            }
            if (!*alive)
                co_return;
        }
    }
    // A batch begun during the round trips owns the queue and the running
    // slots now: its items must still start and end.
    if (batch != m_batch)
        co_return;
    // Copies added to this batch during the waits are dropped from the queue too; the loop below
    // ends them because it walks the state's list, not the earlier copy.
    m_queue.clear();
    m_waitingCount = 0;
    m_active.clear();
    QList<TransferItemPtr> ended;
    for (const TransferItemPtr& item : std::as_const(m_state.items)) {
        if (item->isCompleted)
            continue;
        item->isCompleted = true;
        item->isSuccess = false;
        // startFileTransfer reads this flag when a copy request is answered late, and then stops
        // the job instead of monitoring it.
        item->isCancelled = true;
        ++m_state.totalCompleteCount;
        ++m_state.totalErrorCount;
        ended.append(item);
    }
    publish(ended);
}

void TransferItemsNotifier::clearTransferItems() {
    m_state = TransferItemsInfo();
    m_queue.clear();
    m_waitingCount = 0;
    m_active.clear();
    // Jobs still running keep their entries in m_running with the old number, so their results no
    // longer reach the new totals or signals.
    ++m_batch;
    m_speedCalculator.start(m_clock());
    emit changed();
}
