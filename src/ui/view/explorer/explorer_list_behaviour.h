#pragma once
// What the rest of the explorer adds to a file list: the context menus, the
// keyboard clipboard, and drag and drop (downloads, uploads and the file
// commands are the tab's commands, shared with the folder tree). The tab view
// fills it for the list it makes; a list given an empty member offers nothing
// for it (no menu, no key copy or paste, no drags or drops).

#include "controller/provider/copy_paste_provider.h"
#include "model/file_item.h"

#include <QPoint>
#include <functional>

class ExplorerListView;
class QDragMoveEvent;
class QDropEvent;

struct ExplorerListBehaviour {
    // Opens the row menu (`row` set) or the empty-area menu (`row` null) at a
    // global position and runs the chosen entry.
    std::function<void(ExplorerListView* list, QPoint globalPos, FileItemPtr row)> showPopupMenu;

    // The keyboard clipboard: called after the list was drawn while one of the
    // copy, cut or paste flags is set (with the flags the list read). It
    // decides whether the list is the one under the pointer and acts.
    std::function<void(ExplorerListView* list, CopyCutPasteState flags)> clipboardCheck;

    // Drag and drop. `startDrag`: the user drags the name of `grabbed` (never
    // "." or ".."). `dragMove`: a drag enters or moves over the list; `row` is
    // the row whose name cell is under the pointer (null elsewhere); answers
    // whether the drop would be taken (and sets the list's drag state).
    // `dragLeave`: the drag left the list. `drop`: dropped where dragMove last
    // answered true. A list without `dragMove` takes no drops.
    std::function<void(ExplorerListView* list, FileItemPtr grabbed)> startDrag;
    std::function<bool(ExplorerListView* list, QDragMoveEvent* event, FileItemPtr row)> dragMove;
    std::function<void(ExplorerListView* list)> dragLeave;
    std::function<void(ExplorerListView* list, QDropEvent* event, FileItemPtr row)> drop;
};
