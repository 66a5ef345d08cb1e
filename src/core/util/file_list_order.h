#pragma once
// How a folder listing is put in order, counted and checked for repeated names
// before a file table shows it. Pure functions over the listing's records.

#include "model/column_id.h"
#include "model/file_item.h"

#include <QList>
#include <Qt>
#include <optional>

// Folders before files, each group by name in code-unit order (case-sensitive).
void sortFileItemsDefault(QList<FileItemPtr>& rows);
// One column's order, reversed for Qt::DescendingOrder: names and the date
// texts in code-unit order, sizes as numbers, and for the type folders always
// first, then the MIME type texts. Any other column leaves the order as it is.
void sortFileItems(QList<FileItemPtr>& rows, ColumnId column, Qt::SortOrder order);

// One record per name that occurs more than once: the first one listed.
QList<FileItemPtr> findDuplicateNames(const QList<FileItemPtr>& rows);

struct ListingCounts {
    int files = 0;
    int folders = 0;
    qint64 totalSize = 0;  // sizes of the files, negative ones included as they are
    bool operator==(const ListingCounts&) const = default;
};
ListingCounts countListing(const QList<FileItemPtr>& rows);

// The row that leads out of (or, at the root, stands for) `folder`: a folder
// named "." at the root (empty path) and ".." below it, whose path is the
// parent of the folder's path, on the folder's remote, size -1, no parent.
FileItemPtr makeNavigationRow(const FileItemPtr& folder);
bool isNavigationName(const QString& name);

// A listing made ready for a file table: its repeated names and counts, and
// its rows in the column's order (the default order without one) under the
// navigation row of `folder`. Pure: may run on a worker thread.
struct PreparedListing {
    QList<FileItemPtr> rows;
    QList<FileItemPtr> duplicateNames;
    ListingCounts counts;
};
struct ColumnOrder {
    ColumnId column = ColumnId::name;
    Qt::SortOrder order = Qt::AscendingOrder;
};
PreparedListing prepareListing(QList<FileItemPtr> rows, const FileItemPtr& folder, std::optional<ColumnOrder> order);
