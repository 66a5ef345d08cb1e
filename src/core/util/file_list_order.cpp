/*
 * Turns the raw records of a folder into what a file table shows. prepareListing takes the
 * repeated names and the counts from the rows as they came, sorts them by the given column or the
 * default order, and only then puts the navigation row on top. The sorts are all stable, so rows
 * that compare equal keep the order they came in.
 */
#include "util/file_list_order.h"

#include "util/rclone_path.h"

#include <QHash>
#include <algorithm>

namespace {
// Code-unit order, as QString's own comparison does it.
bool nameLess(const FileItemPtr& a, const FileItemPtr& b) { return a->Name < b->Name; }

template <typename Less>
void sortBy(QList<FileItemPtr>& rows, Less less, Qt::SortOrder order) {
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&less](const FileItemPtr& a, const FileItemPtr& b) {
            // Swapping the arguments, not reversing the sorted rows, keeps ties in their incoming
            // order when descending too: equal sizes stay as listed.
            return less(b, a);
        });
}
} // namespace

void sortFileItemsDefault(QList<FileItemPtr>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const FileItemPtr& a, const FileItemPtr& b) {
        if (a->IsDir != b->IsDir)
            return a->IsDir;
        return nameLess(a, b);
    });
}

void sortFileItems(QList<FileItemPtr>& rows, ColumnId column, Qt::SortOrder order) {
    switch (column) {
    case ColumnId::name:
        sortBy(rows, nameLess, order);
        return;
    case ColumnId::dateModified:
        sortBy(rows, [](const FileItemPtr& a, const FileItemPtr& b) { return a->ModTime < b->ModTime; }, order);
        return;
    case ColumnId::size:
        sortBy(rows, [](const FileItemPtr& a, const FileItemPtr& b) { return a->Size < b->Size; }, order);
        return;
    case ColumnId::type: {
        // Folders first whatever the direction: split, then order each part.
        const auto firstFile = std::stable_partition(rows.begin(), rows.end(),
                                                     [](const FileItemPtr& i) { return i->IsDir; });
        auto mimeLess = [](const FileItemPtr& a, const FileItemPtr& b) { return a->MimeType < b->MimeType; };
        // The partition iterator points into rows, so both parts are copied out before rows is
        // replaced.
        QList<FileItemPtr> folders(rows.begin(), firstFile);
        QList<FileItemPtr> files(firstFile, rows.end());
        sortBy(folders, mimeLess, order);
        sortBy(files, mimeLess, order);
        rows = folders + files;
        return;
    }
    case ColumnId::icon:
        return;
    }
}

QList<FileItemPtr> findDuplicateNames(const QList<FileItemPtr>& rows) {
    QHash<QString, int> counts;
    counts.reserve(rows.size());
    for (const FileItemPtr& r : rows)
        ++counts[r->Name];
    QList<FileItemPtr> out;
    for (const FileItemPtr& r : rows) {
        // For names a, b, a the counts are 2 and 1: the first a is taken and its count zeroed, so
        // the later a fails the test.
        int& n = counts[r->Name];
        if (n >= 2) {
            out.append(r);
            n = 0;  // the first one listed stands for the name
        }
    }
    return out;
}

ListingCounts countListing(const QList<FileItemPtr>& rows) {
    ListingCounts c;
    for (const FileItemPtr& r : rows) {
        if (r->IsDir) {
            ++c.folders;
        } else {
            ++c.files;
            // Folder sizes stay out of the total, whatever value they carry.
            c.totalSize += r->Size;
        }
    }
    return c;
}

FileItemPtr makeNavigationRow(const FileItemPtr& folder) {
    auto row = FileItemPtr::create();
    row->IsDir = true;
    row->ID = QString();
    row->Name = folder->Path.isEmpty() ? QStringLiteral(".") : QStringLiteral("..");
    row->Path = getParentPath(folder->Path);
    row->Size = -1;
    row->Remote = folder->Remote;
    return row;
}

bool isNavigationName(const QString& name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

PreparedListing prepareListing(QList<FileItemPtr> rows, const FileItemPtr& folder, std::optional<ColumnOrder> order) {
    PreparedListing p;
    // Must come before the sort and the prepend: the first of a repeated name is meant in incoming
    // order, and the navigation row, a folder, would add one to the folder count.
    p.duplicateNames = findDuplicateNames(rows);
    p.counts = countListing(rows);
    if (order)
        sortFileItems(rows, order->column, order->order);
    else
        sortFileItemsDefault(rows);
    rows.prepend(makeNavigationRow(folder));
    p.rows = std::move(rows);
    return p;
}
