#pragma once
// The compare window's delete queue (one per main page, made by the
// composition root and kept across compare windows): each row's
// delete is one rclone job; the jobs are polled every 500 ms, one pass at a
// time, and every delete that ended is published with its own row and side,
// whether it succeeded or not, until the window acknowledges it.

#include "model/compare_item.h"
#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

class JobStateLogNotifier;
struct CompareFileOps;

// One delete that ended.
struct CompletedDelete {
    quint64 id = 0;          // acknowledged with clearCompleted
    CompareItemPtr row;      // the row whose side was deleted
    int index = -1;          // the row's position when the delete started (for logs)
    bool isLeftSide = true;
    bool success = false;
    QString error;           // why it failed
};

struct CompareDeleteItemState {
    bool isLoading = false;
    // Ended deletes not yet acknowledged, in the order they were seen ending.
    QList<CompletedDelete> completed;
    // The side of the latest delete.
    bool isLeftSide = true;

    QList<int> completedIndices() const;
};

// One delete job still being polled.
struct DeleteItemsInfo {
    quint64 id = 0;
    qint64 jobId = 0;
    int index = -1;
    CompareItemPtr row;
    bool isLeftSide = true;
    int statusErrors = 0;
};

class CompareDeleteItemNotifier : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int pollMs = 500;
        int maxStatusErrors = 3;
    };

    // `ops`: the calls to make (kept by reference: they outlive the queue).
    explicit CompareDeleteItemNotifier(const CompareFileOps& ops, QObject* parent = nullptr);
    ~CompareDeleteItemNotifier() override;

    const CompareDeleteItemState& state() const { return m_state; }
    const QList<DeleteItemsInfo>& deleteItemList() const { return m_deleteItemList; }
    bool isPolling() const { return m_pollingTimer.isActive(); }
    void setTimings(const Timings& timings);

    // Starts the delete of one row's side; completes once rclone answered the request.
    QCoro::Task<void> addTransferItem(JobStateLogNotifier* ref, QList<FileItemPtr> items, CompareItemPtr row,
                                      int index, bool isLeftSide);
    // Stops polling and ends the loading state; deletes still running stay
    // remembered and are polled again with the next delete.
    void stopPolling();
    // Acknowledges one ended delete.
    void clearCompleted(quint64 id);

signals:
    void changed();

private:
    void startPolling();
    QCoro::Task<void> pollOnce();
    void setState(CompareDeleteItemState state);
    const CompareFileOps& ops() const { return m_ops; }

    const CompareFileOps& m_ops;
    Timings m_timings;
    CompareDeleteItemState m_state;
    QList<DeleteItemsInfo> m_deleteItemList;
    QTimer m_pollingTimer;
    bool m_passRunning = false;
    quint64 m_nextId = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
