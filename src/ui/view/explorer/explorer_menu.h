#pragma once
// The explorer's context menus: the look shared by the file list's and the
// folder tree's menus, and the file list's row menu and empty-area menu with
// what their entries do.

#include "model/file_item.h"
#include "model/menu_action.h"
#include "util/list_menu_entries.h"

#include <QPoint>
#include <QString>

class ExplorerListView;
class QAction;
class QMenu;
class QWidget;

namespace explorer_menu {

// An empty pop-up menu in the explorer's style: the theme's surface, 48 px
// entries with icon and text in the colour for content on the secondary colour.
QMenu* makeMenu(QWidget* parent, const QString& objectName);
// Adds one entry carrying `action`; a "&" in the text stays an ampersand.
QAction* addEntry(QMenu* menu, MenuAction action, const QString& text, const QString& materialIcon, bool enabled);
// The action an entry carries.
MenuAction actionOf(const QAction* entry);

// The file list's menus. `row` is the right-clicked row, or null for the
// empty area; the "." row stands for the root folder the list shows.
ListMenuInputs listMenuInputs(const ExplorerListView* list, const FileItemPtr& row);
// The menu for `row`, built but not shown (tests); the caller owns it. An
// entry whose command the tab does not offer is shown disabled.
QMenu* buildListMenu(ExplorerListView* list, const FileItemPtr& row);
// Shows the menu at the global position; the chosen entry runs when it closes.
void showListMenu(ExplorerListView* list, QPoint globalPos, FileItemPtr row);
// Carries out `action` as chosen from the menu of `row`; an action that menu
// does not offer does nothing.
void runListMenuAction(ExplorerListView* list, MenuAction action, FileItemPtr row);

} // namespace explorer_menu
