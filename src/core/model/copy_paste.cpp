/*
 * Keeps the cut or copied items in one static object that the methods reach through clipboard().
 */
#include "model/copy_paste.h"

#include "util/log.h"

namespace {
struct Clipboard {
    QList<FileItemPtr> items;
    bool cut = false;
};
// Built on the first call and returned by reference, so writers change the shared object itself.
Clipboard& clipboard() {
    static Clipboard c;
    return c;
}
} // namespace

// Refers to the live list: a later setItems or clearItems changes what the caller sees.
const QList<FileItemPtr>& CutCopyPaste::items() { return clipboard().items; }
bool CutCopyPaste::isCut() { return clipboard().cut; }

void CutCopyPaste::copyItem(const FileItemPtr& item) { setItems({item}, false); }
void CutCopyPaste::cutItem(const FileItemPtr& item) { setItems({item}, true); }

void CutCopyPaste::setItems(QList<FileItemPtr> items, bool cut) {
    clipboard().items = std::move(items);
    clipboard().cut = cut;
}

void CutCopyPaste::clearItems() { clipboard().items = {}; }

void CutCopyPaste::toStringItems() {
    for (const FileItemPtr& item : clipboard().items)
        appLogDebug(item ? item->Path : QStringLiteral("(null)"));
}
