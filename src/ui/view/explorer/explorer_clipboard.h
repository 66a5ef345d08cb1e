#pragma once
// The keyboard clipboard of the file lists and folder trees: Ctrl+C, Ctrl+X
// and Ctrl+V carried out by the one list or tree under the pointer after the
// frame in which the key handler set its flag, and the check that keeps a
// paste (from the keys or a menu) out of the pasted folders themselves.

#include "controller/provider/copy_paste_provider.h"
#include "model/file_item.h"

#include <QList>

class ExplorerListView;
class ExplorerTreeView;

namespace explorer_clipboard {

// The list's selection (a copy of the list) replaces the clipboard's items,
// copied or cut. With nothing selected the clipboard stays as it was: false.
bool copySelectedItems(const ExplorerListView* list);
bool cutSelectedItems(const ExplorerListView* list);
// The clipboard's items go, through the tab's drop (with its confirmation),
// into the first selected item when it is a folder, else into the list's
// folder; the clipboard is then emptied. False when nothing was started
// (empty clipboard, or the paste was refused and the clipboard kept).
bool pasteItems(ExplorerListView* list);

// The same for a tree: its selected folder alone, or into it. A root is
// copied but never cut (false, the clipboard as it was).
bool copySelectedItems(const ExplorerTreeView* tree);
bool cutSelectedItems(const ExplorerTreeView* tree);
bool pasteItems(ExplorerTreeView* tree);

// True, after saying why, when `items` may not be pasted into `target`
// (see checkPasteAcceptance).
bool refusePaste(const QList<FileItemPtr>& items, const FileItemPtr& target);

// The end-of-frame check with the flags the view read: nothing unless the
// pointer is over the view and the flag is still set; then the copy, cut or
// paste, and the flags reset (a copy or cut leaves isCopyWaiting set).
void clipboardCheck(ExplorerListView* list, CopyCutPasteState flags);
void clipboardCheck(ExplorerTreeView* tree, CopyCutPasteState flags);

} // namespace explorer_clipboard
