#pragma once
// Pure helpers of the compare window's copy and delete actions: file items
// from a comparison's entries, where a copy goes, and the texts of the
// transfer bar.

#include "model/compare_item.h"
#include "model/compare_transfer.h"
#include "model/file_item.h"

#include <QString>

// A file item for one side's entry on `remote`, with its listed folder as parent.
FileItemPtr makeFileItemFromCompactItem(const CompactFileItem& item, const QString& remote);

// The folder a copy writes into: the other side's compared base joined, by
// path segments, with the source's folder below its own compared base. A
// source below a named base gets a leading "/" as the copy paths always had.
QString compareDestinationFolder(const QString& sourcePath, const QString& sourceBase, const QString& targetBase);

// Received over total, 0 when total is 0.
double getProgress(qint64 received, qint64 total);
// Received × 100 / total rounded half up, followed by "%" ("0%" for no total).
QString progressPercentText(qint64 received, qint64 total);

// Which rows an action takes: the copies towards a side, the deletes on a side.
bool rowCopiesTo(const CompareItem& row, FileOperationType operation);
bool rowHasFileOn(const CompareItem& row, bool leftSide);

// One pass over the copy queue's published state: the texts and what the
// copy phase becomes.
struct TransferPass {
    bool done = false;
    QString statusText;
    QString progressText;
    double progress = 0;
    // transferring once bytes arrived or the batch is done; the state kept otherwise.
    TransferState state = TransferState::start;
};
TransferPass checkTransferPass(const TransferItemsInfo& info, TransferState current, bool cancelled,
                               int preparingDots);

// A finished copy applied to its row: the written file becomes the row's other
// entry and the row turns equal (a failed copy marks the row unless the batch
// was cancelled). Returns whether the row changed.
bool applyFinishedCopy(const TransferItem& item, bool cancelled);
