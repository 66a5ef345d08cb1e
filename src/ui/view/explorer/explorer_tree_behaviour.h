#pragma once
// What the rest of the explorer adds to a folder tree: the keyboard clipboard
// and drag and drop. The tab view fills it for the tree it makes; a tree given
// an empty member offers nothing for it (no drags, no key copy or paste).

#include "controller/provider/copy_paste_provider.h"
#include "model/file_item.h"

#include <QPoint>
#include <functional>

class ExplorerTreeView;
class QDragMoveEvent;
class QDropEvent;

struct ExplorerTreeBehaviour {
    // The keyboard clipboard: called after the tree was drawn while one of the
    // copy, cut or paste flags is set (with the flags the tree read). It
    // decides whether the tree is the one under the pointer (isHovered) and acts.
    std::function<void(ExplorerTreeView* tree, CopyCutPasteState flags)> clipboardCheck;

    // Drag and drop. `startDrag`: the user drags the name of `grabbed`, held
    // `grabOffset` from the top-left corner of that name's area.
    // `dragMove`: a drag enters or moves over the tree; `row` is the folder
    // whose name is under the pointer (null elsewhere); answers whether the drop
    // would be taken (and sets the tree's drag state with setDragState).
    // `dragLeave`: the drag left the tree. `drop`: dropped where dragMove last
    // answered true.
    std::function<void(ExplorerTreeView* tree, FileItemPtr grabbed, QPoint grabOffset)> startDrag;
    std::function<bool(ExplorerTreeView* tree, QDragMoveEvent* event, FileItemPtr row)> dragMove;
    std::function<void(ExplorerTreeView* tree)> dragLeave;
    std::function<void(ExplorerTreeView* tree, QDropEvent* event, FileItemPtr row)> drop;
};
