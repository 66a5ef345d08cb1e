#pragma once
// The entries of the file list's context menus: which actions the row menu or
// the empty-area menu offers, in order, with their texts and icons, from what
// the menu sees when it opens. Pure: no widgets, no storage.

#include "model/menu_action.h"

#include <QList>
#include <QString>

// What was right-clicked.
enum class MenuRowKind {
    none,   // the empty area
    file,
    folder,
    root,   // the "." row shown at a root: the root folder itself
};

struct ListMenuInputs {
    MenuRowKind row = MenuRowKind::none;
    int selected = 0;                // items selected in the list
    int clipboard = 0;               // items on the explorer clipboard
    bool local = false;              // the shown folder lies on a local disk
    bool publicLinkFeature = false;  // the tab's remote makes public links
    bool atRoot = false;             // the shown folder is the remote's root
};

struct ListMenuEntry {
    MenuAction action;
    QString text;  // as shown (a "&" is an ampersand, not a shortcut mark)
    QString icon;  // Material icon name
    bool operator==(const ListMenuEntry&) const = default;
};

// The entries in menu order. A root is never cut, deleted, renamed or shared:
// the "." row offers none of these, whatever is selected.
QList<ListMenuEntry> listMenuEntries(const ListMenuInputs& in);
// Only the actions, in the same order.
QList<MenuAction> listMenuActions(const ListMenuInputs& in);
