/*
 * Turns comparison rows into what a copy needs and brings the results back. Row types decide which
 * rows an action takes, and path segments decide the destination folder. During a batch, one
 * function derives the transfer bar's texts and state from running totals, without changing those
 * totals. A finished transfer is then written into its row, so the row reflects the copy without a
 * new comparison.
 */
#include "util/compare_transfer_util.h"

#include "l10n/app_localizations.h"
#include "util/filesize_formatter.h"

#include <QStringList>
#include <cmath>

FileItemPtr makeFileItemFromCompactItem(const CompactFileItem& item, const QString& remote) {
    // The parent is built from the entry's ParentPath alone; its name is not set here.
    auto parent = FileItemPtr::create();
    parent->ID = QString();
    parent->IsDir = true;
    parent->Path = item.ParentPath;
    parent->Size = -1;
    parent->Remote = remote;
    auto file = FileItemPtr::create();
    file->ID = item.ID;
    file->IsDir = item.IsDir;
    file->ModTime = item.ModTime;
    file->Name = item.Name;
    file->Path = item.Path;
    file->Size = item.Size;
    file->Remote = remote;
    file->Parent = parent;
    return file;
}

// Source "a/b/c.txt" with base "a" and target "x/" leaves the folder "b", then "x/b", and finally
// "/x/b" because the source base is not empty.
QString compareDestinationFolder(const QString& sourcePath, const QString& sourceBase, const QString& targetBase) {
    QStringList folder = sourcePath.split(u'/', Qt::SkipEmptyParts);
    if (!folder.isEmpty())
        folder.removeLast(); // the file's own name
    const QStringList base = sourceBase.split(u'/', Qt::SkipEmptyParts);
    // The size test must come first, since std::equal reads as many segments from `folder` as
    // `base` has. A source outside the base keeps its whole folder path.
    if (folder.size() >= base.size() && std::equal(base.begin(), base.end(), folder.begin()))
        folder = folder.mid(base.size());
    QString target = targetBase;
    // Stops at one character so that a target of "/" survives.
    while (target.size() > 1 && target.endsWith(u'/'))
        target.chop(1);
    QString result = target;
    if (!folder.isEmpty()) {
        if (!result.isEmpty() && !result.endsWith(u'/'))
            result += u'/';
        result += folder.join(u'/');
    }
    if (!sourceBase.isEmpty() && !result.startsWith(u'/'))
        result.prepend(u'/');
    return result;
}

double getProgress(qint64 received, qint64 total) { return total == 0 ? 0.0 : double(received) / double(total); }

QString progressPercentText(qint64 received, qint64 total) {
    // 1 of 8 bytes is 12.5, which becomes "13%".
    const double percent = total == 0 ? 0.0 : double(received) * 100.0 / double(total);
    return QString::number(qint64(std::floor(percent + 0.5))) + QLatin1Char('%');
}

// A row that differs can be copied either way, provided the source side has an entry.
bool rowCopiesTo(const CompareItem& row, FileOperationType operation) {
    if (operation == FileOperationType::copyToRight)
        return (row.type == FileComparisonType::copyToRight || row.type == FileComparisonType::notEqual) &&
               row.leftItem;
    if (operation == FileOperationType::copyToLeft)
        return (row.type == FileComparisonType::copyToLeft || row.type == FileComparisonType::notEqual) &&
               row.rightItem;
    return false;
}

bool rowHasFileOn(const CompareItem& row, bool leftSide) {
    const bool shared = row.type == FileComparisonType::notEqual || row.type == FileComparisonType::equal;
    return leftSide ? row.type == FileComparisonType::copyToRight || shared
                    : row.type == FileComparisonType::copyToLeft || shared;
}

TransferPass checkTransferPass(const TransferItemsInfo& info, TransferState current, bool cancelled,
                               int preparingDots) {
    const AppLocalizations& t = AppLocalizations::current();
    TransferPass pass;
    pass.state = current;
    pass.progress = getProgress(info.totalReceivedSize, info.totalSize);
    // Compares counts, not bytes, so a batch of empty files can finish too; a batch of 0 items
    // counts as done at once.
    pass.done = info.totalCount == info.totalCompleteCount;
    if (pass.done) {
        if (info.totalErrorCount < 1)
            pass.statusText = QStringLiteral("%1/%2 ").arg(info.totalCompleteCount).arg(info.totalCount) + t.copied() +
                              QLatin1Char('.');
        else
            pass.statusText = QStringLiteral("%1/%2, %3 ")
                                  .arg(info.totalCount - info.totalErrorCount)
                                  .arg(info.totalCount)
                                  .arg(info.totalErrorCount) +
                              (cancelled ? t.cancel() : t.errors()) + QLatin1Char('.');
    } else {
        // Names the item in progress: with 2 of 5 complete it says 3. The min keeps the number
        // within the total.
        pass.statusText = t.copyingItems(std::min(info.totalCompleteCount + 1, info.totalCount),
                                         t.itemCount(info.totalCount));
    }
    if (info.totalReceivedSize > 0 || pass.done) {
        pass.state = TransferState::transferring;
        pass.progressText = progressPercentText(info.totalReceivedSize, info.totalSize) + QLatin1Char('(') +
                            readableFileSize(double(info.totalReceivedSize)) + QLatin1Char('/') +
                            readableFileSize(double(info.totalSize)) + QStringLiteral(") ") + t.completed() +
                            QLatin1Char('.');
    } else {
        // The clamp bounds the dots to 0 to 3, whatever counter the caller passes.
        pass.progressText = t.preparingCopy() + QString(std::clamp(preparingDots, 0, 3), QLatin1Char('.'));
    }
    return pass;
}

bool applyFinishedCopy(const TransferItem& item, bool cancelled) {
    if (!item.isCompleted || !item.row)
        return false;
    CompareItem& row = *item.row;
    // Failure is handled before the entry checks below, so a failed copy marks its row even when
    // `item.item` is null.
    if (!item.isSuccess) {
        if (cancelled)
            return false;
        row.isError = true;
        return true;
    }
    if (!item.item)
        return false;
    const bool toRight = item.operationType == FileOperationType::copyToRight;
    // Paths come from the transfer's own item, while the result goes into the row.
    const FileItemPtr source = toRight ? item.item->leftItem : item.item->rightItem;
    const FileItemPtr destination = toRight ? item.item->rightItem : item.item->leftItem;
    if (!source || !destination)
        return false;
    // An empty destination path must not produce a leading slash: "a.txt" there, but "x/a.txt"
    // below "x".
    const QString path =
        destination->Path.isEmpty() ? source->Name : destination->Path + QLatin1Char('/') + source->Name;
    auto written = CompactFileItemPtr::create(QString(), source->Name, source->IsDir, source->Size, source->ModTime,
                                              path, QString());
    (toRight ? row.rightItem : row.leftItem) = written;
    // A folder row gains the new entry but keeps its type.
    if (!row.isDir)
        row.type = FileComparisonType::equal;
    return true;
}
