#pragma once
// Records of the compare window's copy queue: what one queued copy moves, its
// progress, and the published totals of a batch.

#include "model/compare_item.h"
#include "model/file_item.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

// Indexes matter: the compare window keys its action buttons by them.
enum class FileOperationType { copyToRight = 0, copyToLeft = 1, deleteLeftSide = 2, deleteRightSide = 3, none = 4 };
QString fileOperationTypeName(FileOperationType type);

// The compare window's copy phase.
enum class TransferState { none, start, transferring, finish };

// Source and destination of one copy. The destination item names the folder
// to copy into (`Path`) on the destination remote (`Remote`).
struct CompareTransferItem {
    FileItemPtr leftItem;
    FileItemPtr rightItem;
    FileComparisonType type = FileComparisonType::copyToRight;

    QString toString() const;
};
using CompareTransferItemPtr = QSharedPointer<CompareTransferItem>;

// One queued copy. The queue owns these objects and updates their progress in
// place; everybody else only reads them.
struct TransferItem {
    qint64 jobid = 0;
    CompareTransferItemPtr item;
    // Position of the row among the displayed rows when it was queued (for logs);
    // `row` is the row itself, which stays right when rows are removed meanwhile.
    int index = -1;
    bool isCompleted = false;
    bool isSuccess = true;
    qint64 receivedByte = 0;
    qint64 size = 0;
    FileOperationType operationType = FileOperationType::copyToRight;
    CompareItemPtr row;
    // rclone's reason when the copy failed; empty otherwise or when cancelled.
    QString error;
    bool isCancelled = false;

    // Only the job id and the two flags can be replaced.
    TransferItem copyWith(std::optional<qint64> jobid = std::nullopt, std::optional<bool> isCompleted = std::nullopt,
                          std::optional<bool> isSuccess = std::nullopt) const;
    // All eight recorded fields; `item` and `row` compared as the same objects.
    bool operator==(const TransferItem& other) const;
    bool operator!=(const TransferItem& other) const { return !(*this == other); }
    QString toString() const;
};
using TransferItemPtr = QSharedPointer<TransferItem>;
size_t qHash(const TransferItem& item, size_t seed = 0);

// The published state of the copy queue.
struct TransferItemsInfo {
    // Every item queued since the last clearTransferItems, in queueing order.
    QList<TransferItemPtr> items;
    double totalSpeed = 0;
    qint64 totalCount = 0;
    qint64 totalCompleteCount = 0;
    qint64 totalSize = 0;
    qint64 totalReceivedSize = 0;
    qint64 totalErrorCount = 0;

    // Empties the list and sets every number to 0 in this record (nothing is published).
    void clear();
    bool isFinished() const { return totalCompleteCount == totalCount; }
};
