#pragma once
// What other parts of the explorer add to every file list: the context menus
// with the keyboard clipboard, and drag and drop (downloads and uploads are
// tab commands, shared with the folder tree). The list calls
// these when they are set and offers nothing for a hook that is not (no
// download on a double click, no menu, no drags).

#include "controller/provider/copy_paste_provider.h"
#include "model/file_item.h"

#include <QList>
#include <QPoint>
#include <functional>

class ExplorerListView;
class QDragMoveEvent;
class QDropEvent;

struct ExplorerListHooks {
    // Opens the row menu (`row` set) or the empty-area menu (`row` null) at a
    // global position and runs the chosen entry.
    std::function<void(ExplorerListView* list, QPoint globalPos, FileItemPtr row)> showPopupMenu;

    // The keyboard clipboard: called after the list was drawn while one of the
    // copy, cut or paste flags is set (with the flags the list read). The hook
    // decides whether the list is the one under the pointer and acts.
    std::function<void(ExplorerListView* list, CopyCutPasteState flags)> clipboardCheck;

    // Drag and drop. `startDrag`: the user drags the name of `grabbed` (never
    // "." or ".."). `dragMove`: a drag enters or moves over the list; `row` is
    // the row whose name cell is under the pointer (null elsewhere); answers
    // whether the drop would be taken (the hook sets the list's drag state).
    // `dragLeave`: the drag left the list. `drop`: dropped where dragMove last
    // answered true.
    std::function<void(ExplorerListView* list, FileItemPtr grabbed)> startDrag;
    std::function<bool(ExplorerListView* list, QDragMoveEvent* event, FileItemPtr row)> dragMove;
    std::function<void(ExplorerListView* list)> dragLeave;
    std::function<void(ExplorerListView* list, QDropEvent* event, FileItemPtr row)> drop;

    // The process's hooks; set once at start-up (tests set and clear their own).
    static ExplorerListHooks& instance();
};
