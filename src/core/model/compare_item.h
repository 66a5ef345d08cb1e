#pragma once
// Rows of a folder comparison: a slim copy of each listed entry, and a row
// holding the left entry, the right entry or both with what differs.

#include "model/time_text.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <optional>

// One listing entry, reduced to what the comparison shows. Rows share entries.
struct CompactFileItem {
    CompactFileItem() = default;
    CompactFileItem(QString id, QString name, bool isDir, qint64 size, TimeText modTime, QString path,
                    QString parentPath)
        : ID(std::move(id)), Name(std::move(name)), IsDir(isDir), Size(size), ModTime(std::move(modTime)),
          Path(std::move(path)), ParentPath(std::move(parentPath)) {}

    QString ID;
    // For folder rows: the folder's path relative to the comparison's base path.
    QString Name;
    bool IsDir = false;
    qint64 Size = 0;
    TimeText ModTime;    // shown, never compared
    QString Path;
    QString ParentPath;  // the folder listed to find this entry
    // Left out by the comparison's exclude rules or size limit (set by the
    // comparator when it was given an entry test).
    bool isExcluded = false;
};
using CompactFileItemPtr = QSharedPointer<CompactFileItem>;

// The form two entry names are paired by: Unicode's composed form (NFC), so a
// name written decomposed on one side ("e" + combining accent) and composed on
// the other is one name, as rclone pairs them. Names in plain ASCII are their
// own key (no copy).
QString pairingKey(const QString& name);
// Whether two names pair: equal, or equal once composed.
bool samePairingName(const QString& a, const QString& b);

// Indexes matter: views switch on them.
enum class FileComparisonType {
    copyToRight = 0,  // only on the left
    none = 1,         // a folder row
    copyToLeft = 2,   // only on the right
    equal = 3,        // same name, same size
    notEqual = 4,     // same name, sizes differ
};

struct CompareItem {
    CompareItem(CompactFileItemPtr left, CompactFileItemPtr right, bool isDir = false);

    // The type for a pair: one-sided files copy towards the empty side, two
    // files of equal name (by samePairingName) and size are equal, other pairs
    // differ, folder rows are none.
    static FileComparisonType typeFor(const CompactFileItemPtr& left, const CompactFileItemPtr& right, bool isDir);

    CompactFileItemPtr leftItem;
    CompactFileItemPtr rightItem;
    FileComparisonType type;
    bool isDir = false;
    bool isVisible = true;  // passes the display filters
    bool isError = false;   // a copy of this row failed
    // Set on a folder row whose folder could not be listed on one side or both:
    // nothing below it was compared.
    std::optional<QString> listingError;
};
using CompareItemPtr = QSharedPointer<CompareItem>;

// Lets go of a list of rows on a worker thread: a comparison's last reference
// to 100,000 rows frees well over a million blocks, tens of milliseconds the
// window would stand still for. Rows held elsewhere stay as they are; short
// lists are let go of at once. Every holder of a large list lets go this way,
// so the last reference never falls on the window's thread.
void releaseRowsAside(QList<CompareItemPtr>&& rows);

// One folder row and its change value in a sorted change list.
struct FolderChange {
    int position = 0;  // the folder row's position among all rows
    qint64 value = 0;
    bool operator==(const FolderChange&) const = default;
};
