/*
 * Starts one rclone job for each delete and polls the queued jobs on a timer until each has an
 * outcome. A started job joins the queue, and a polling pass moves it to the completed list of the
 * state, where it stays until it is acknowledged by id. Coroutines share the queue and the state,
 * and both can change at every co_await, so code after one reads the members again instead of
 * relying on earlier copies.
 */
#include "controller/provider/compare_delete_item_notifier.h"

#include "controller/compare_file_ops.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

QList<int> CompareDeleteItemState::completedIndices() const {
    QList<int> indices;
    indices.reserve(completed.size());
    for (const CompletedDelete& c : completed)
        indices.append(c.index);
    return indices;
}

CompareDeleteItemNotifier::CompareDeleteItemNotifier(const CompareFileOps& ops, QObject* parent)
    : QObject(parent), m_ops(ops) {
    m_pollingTimer.setInterval(m_timings.pollMs);
    connect(&m_pollingTimer, &QTimer::timeout, this, [this] {
        // One pass at a time: a tick during a slow pass is skipped.
        if (!m_passRunning)
            pollOnce();
    });
}

CompareDeleteItemNotifier::~CompareDeleteItemNotifier() { *m_alive = false; }

void CompareDeleteItemNotifier::setTimings(const Timings& timings) {
    m_timings = timings;
    m_pollingTimer.setInterval(timings.pollMs);
}

void CompareDeleteItemNotifier::setState(CompareDeleteItemState state) {
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<void> CompareDeleteItemNotifier::addTransferItem(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                             CompareItemPtr row, int index, bool isLeftSide) {
    // This copy of the shared flag outlives the object, so it can still be read after the co_await
    // if the notifier was destroyed meanwhile; touching a member then would be use after free.
    const auto alive = m_alive;
    CompareDeleteItemState loading = m_state;
    loading.isLoading = true;
    loading.isLeftSide = isLeftSide;
    setState(std::move(loading));

    qint64 jobId = -1;
    QString failure;
    try {
        jobId = co_await ops().deleteFileItems(ref, items);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!*alive)
        co_return;
    // Ids are given out once the request has ended, so they follow the order of the answers, not
    // of the calls.
    const quint64 id = m_nextId++;
    if (jobId < 0) {
        // Reported at once: the row stays as it is and the loading state ends
        // unless other deletes are still running.
        if (failure.isEmpty())
            failure = items.isEmpty() ? QStringLiteral("nothing to delete")
                                      : QStringLiteral("the delete could not be started");
        appLogError(QStringLiteral("Compare delete failed: ") + failure);
        // Copied again from m_state, not from the value set before the request: a pass or an
        // acknowledgement may have changed the completed list during the wait.
        CompareDeleteItemState next = m_state;
        next.completed.append(CompletedDelete{id, row, index, isLeftSide, false, failure});
        setState(std::move(next));
        if (m_deleteItemList.isEmpty())
            stopPolling();
        co_return;
    }
    m_deleteItemList.append(DeleteItemsInfo{id, jobId, index, row, isLeftSide, 0});
    startPolling();
}

void CompareDeleteItemNotifier::startPolling() {
    if (!m_pollingTimer.isActive())
        m_pollingTimer.start();
}

QCoro::Task<void> CompareDeleteItemNotifier::pollOnce() {
    const auto alive = m_alive;
    if (m_deleteItemList.isEmpty()) {
        stopPolling();
        co_return;
    }
    m_passRunning = true;
    QList<CompletedDelete> ended;
    // The pass walks a copy because addTransferItem can append to the queue while a status request
    // is awaited, which could invalidate iterators. Jobs added meanwhile wait for the next pass.
    const QList<DeleteItemsInfo> pending = m_deleteItemList;
    for (const DeleteItemsInfo& entry : pending) {
        QString failure;
        API::JobStatusReply reply;
        try {
            reply = co_await ops().jobStatus(entry.jobId);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!*alive)
            co_return;
        std::optional<CompletedDelete> done;
        // An unknown job ends as failed at once, without using up the allowed status errors.
        if (failure.isEmpty() && reply.jobNotFound) {
            const QString why = AppLocalizations::current().jobNoLongerKnown();
            done = CompletedDelete{entry.id, entry.row, entry.index, entry.isLeftSide, false, why};
        } else if (failure.isEmpty() && reply.status.finished().value_or(false)) {
            const QString error = reply.status.error().value_or(QString());
            // A finished job without a success value counts as successful if its error is empty;
            // any error text makes it failed.
            const bool success = error.isEmpty() && reply.status.success().value_or(true);
            done = CompletedDelete{entry.id, entry.row, entry.index, entry.isLeftSide, success, error};
        } else if (!failure.isEmpty() || isFailedStatusRequest(reply)) {
            if (failure.isEmpty())
                failure = reply.status.error().value_or(QString());
            // The count must go into the live entry, found by id, since the copy is dropped after
            // the pass. With a limit of 3, two failed requests leave the job queued and the third
            // ends it; a good reply in between does not reset the count.
            for (DeleteItemsInfo& kept : m_deleteItemList) {
                if (kept.id != entry.id)
                    continue;
                ++kept.statusErrors;
                appLogDebug(QStringLiteral("Error fetching job status for job %1: %2 (Error count: %3)")
                                .arg(entry.jobId)
                                .arg(failure)
                                .arg(kept.statusErrors));
                if (kept.statusErrors >= m_timings.maxStatusErrors)
                    done = CompletedDelete{entry.id, entry.row, entry.index, entry.isLeftSide, false, failure};
            }
        }
        if (done) {
            ended.append(*done);
            m_deleteItemList.removeIf([&](const DeleteItemsInfo& d) { return d.id == entry.id; });
        }
    }
    m_passRunning = false;
    // All deletes that ended in this pass go out in one change, before the loading state can end.
    if (!ended.isEmpty()) {
        CompareDeleteItemState next = m_state;
        next.completed += ended;
        setState(std::move(next));
    }
    if (m_deleteItemList.isEmpty())
        stopPolling();
}

void CompareDeleteItemNotifier::stopPolling() {
    m_pollingTimer.stop();
    if (m_state.isLoading) {
        CompareDeleteItemState next = m_state;
        next.isLoading = false;
        setState(std::move(next));
    }
}

void CompareDeleteItemNotifier::clearCompleted(quint64 id) {
    CompareDeleteItemState next = m_state;
    next.completed.removeIf([id](const CompletedDelete& c) { return c.id == id; });
    // An id that matches nothing leaves the size equal, so no change is announced.
    if (next.completed.size() != m_state.completed.size())
        setState(std::move(next));
}
