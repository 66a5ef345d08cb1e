#pragma once
// The explorer's own clipboard for files and folders, apart from the system
// clipboard: the items last cut or copied and whether they were cut (a paste
// then moves them) or copied. One per process; the item list is replaced as a
// whole, never changed in place.

#include "model/file_item.h"

#include <QList>

class CutCopyPaste {
public:
    CutCopyPaste() = delete;

    static const QList<FileItemPtr>& items();
    static bool isCut();
    static bool hasItems() { return !items().isEmpty(); }

    // The clipboard holds this one item, copied.
    static void copyItem(const FileItemPtr& item);
    // The clipboard holds this one item, cut.
    static void cutItem(const FileItemPtr& item);
    // The clipboard holds these items (a copy of the list), cut or copied.
    static void setItems(QList<FileItemPtr> items, bool cut);
    // Empties the item list; the cut flag stays as it was.
    static void clearItems();
    // Logs the path of every item (debug level).
    static void toStringItems();
};
