/*
 * Gives the copy queue's records their text form, partial copying, equality, hashing and reset.
 * TransferItem's text builds on that of the CompareTransferItem it points to, which in turn prints
 * both file items. Equality and qHash cover the same eight fields and have to change together.
 */
#include "model/compare_transfer.h"

#include <QHashFunctions>

QString fileOperationTypeName(FileOperationType type) {
    switch (type) {
    case FileOperationType::copyToRight: return QStringLiteral("copyToRight");
    case FileOperationType::copyToLeft: return QStringLiteral("copyToLeft");
    case FileOperationType::deleteLeftSide: return QStringLiteral("deleteLeftSide");
    case FileOperationType::deleteRightSide: return QStringLiteral("deleteRightSide");
    case FileOperationType::none: break;
    }
    // Reached for none and also for a number cast to the enum that matches no enumerator.
    return QStringLiteral("none");
}

namespace {
QString itemText(const FileItemPtr& item) { return item ? item->toString() : QStringLiteral("null"); }
} // namespace

QString CompareTransferItem::toString() const {
    // The type is printed as its index, so notEqual shows as 4.
    return QStringLiteral("CompareTransferItem(leftItem: %1, rightItem: %2, type: %3)")
        .arg(itemText(leftItem), itemText(rightItem))
        .arg(int(type));
}

TransferItem TransferItem::copyWith(std::optional<qint64> newJobid, std::optional<bool> newIsCompleted,
                                    std::optional<bool> newIsSuccess) const {
    // The copy shares item and row with the original, as only the pointers are copied.
    TransferItem copy = *this;
    if (newJobid)
        copy.jobid = *newJobid;
    // Tests whether a value was passed, not the value itself, so passing false does reset the
    // flag.
    if (newIsCompleted)
        copy.isCompleted = *newIsCompleted;
    if (newIsSuccess)
        copy.isSuccess = *newIsSuccess;
    return copy;
}

bool TransferItem::operator==(const TransferItem& other) const {
    // item is compared by pointer. row, error and isCancelled take no part, so a cancelled item
    // can equal one that is not.
    return jobid == other.jobid && item == other.item && index == other.index && isCompleted == other.isCompleted &&
           isSuccess == other.isSuccess && receivedByte == other.receivedByte && size == other.size &&
           operationType == other.operationType;
}

QString TransferItem::toString() const {
    return QStringLiteral("TransferItem(jobid: %1, item: %2, index: %3, isCompleted: %4, receivedByte: %5, size: %6, "
                          "isSuccess: %7, operationType: %8)")
        .arg(jobid)
        .arg(item ? item->toString() : QStringLiteral("null"))
        .arg(index)
        .arg(isCompleted ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(receivedByte)
        .arg(size)
        .arg(isSuccess ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(QStringLiteral("FileOperationType.") + fileOperationTypeName(operationType));
}

size_t qHash(const TransferItem& item, size_t seed) {
    // Progress is part of the hash, so an item whose receivedByte changes while it is a key in a
    // hash container can no longer be found there.
    return qHashMulti(seed, item.jobid, item.item.get(), item.index, item.isCompleted, item.isSuccess,
                      item.receivedByte, item.size, int(item.operationType));
}

void TransferItemsInfo::clear() {
    // Drops only this list's references; items held elsewhere live on. With both counts at 0,
    // isFinished() is then true.
    items.clear();
    totalSpeed = 0;
    totalCount = 0;
    totalCompleteCount = 0;
    totalSize = 0;
    totalReceivedSize = 0;
    totalErrorCount = 0;
}
