/*
 * Builds the context menu of a folder list, opens it and carries out the entry the user picks. The
 * kind of the clicked row, the counts of selected and clipboard items and the state of the shown
 * folder are gathered into one ListMenuInputs, from which the entries follow. Every entry carries
 * its MenuAction as integer data, which comes back through the menu's triggered signal. The inputs
 * are gathered a second time before the action runs, so a choice that no longer applies is
 * dropped. Most work then goes out through the tab's ExplorerCommands; the clipboard and the file
 * manager are reached directly.
 */
#include "view/explorer/explorer_menu.h"

#include "controller/fetch_remote_list.h"
#include "model/copy_paste.h"
#include "theme/app_theme.h"
#include "util/common.h"
#include "util/rclone_path.h"
#include "view/components/ui_icons.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"

#include <QMenu>
#include <QPointer>

namespace explorer_menu {
namespace {
// Both conditions count: an item with an empty path but another name is not taken for the root
// row.
bool isRootRow(const FileItemPtr& row) {
    return row && row->Name == QLatin1String(".") && row->Path.isEmpty();
}

MenuRowKind rowKind(const FileItemPtr& row) {
    if (!row)
        return MenuRowKind::none;
    // Tested before IsDir, or the root row would be reported as a plain folder or file and get
    // that kind's entries.
    if (isRootRow(row))
        return MenuRowKind::root;
    return row->IsDir ? MenuRowKind::folder : MenuRowKind::file;
}

// Whether the tab can carry out the action at all (else the entry is disabled).
bool isAvailable(MenuAction action, const ExplorerCommands& c) {
    switch (action) {
    case MenuAction::download: return bool(c.onDownload);
    case MenuAction::upload: return bool(c.onUpload);
    case MenuAction::paste: return bool(c.onPaste);
    case MenuAction::delete_: return bool(c.onDelete);
    case MenuAction::rename: return bool(c.onRename);
    case MenuAction::newFolder: return bool(c.onCreateDirectory);
    case MenuAction::reload: return bool(c.onReload);
    case MenuAction::publicLink: return bool(c.onGetPublicLink);
    // Cut, copy and openInExplorer are carried out by runListMenuAction without a callback of the
    // tab, so no missing callback can disable them.
    case MenuAction::cut:
    case MenuAction::copy:
    case MenuAction::openInExplorer:
    case MenuAction::sync:
    case MenuAction::mount:
    case MenuAction::info: break;
    }
    return true;
}
} // namespace

QMenu* makeMenu(QWidget* parent, const QString& objectName) {
    // The colours are read once, so a menu that stays alive over a theme change keeps the old
    // ones. The translucent ones are written as HexArgb because plain name() drops the alpha: an
    // opacity of 0.08, alpha 20 of 255, would turn solid.
    const AppTheme& theme = AppTheme::current();
    auto* menu = new QMenu(parent);
    menu->setObjectName(objectName);
    // A thin divider line keeps the menu apart from a list of the same colour.
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; padding: 4px 0; border: 1px solid %5; }"
                                       "QMenu::item { height: 44px; padding: 0 22px 0 10px; color: %2;"
                                       " border: 2px solid transparent; border-radius: 4px; }"
                                       // The entry the keys are on is framed in the primary colour.
                                       "QMenu::item:selected { background: %3; border-color: %6; }"
                                       "QMenu::item:disabled { color: %4; }"
                                       "QMenu::icon { padding-left: 12px; }")
                            .arg(theme.surface.name(), theme.onSecondary.name(),
                                 AppTheme::withOpacity(theme.onSecondary, 0.08).name(QColor::HexArgb),
                                 AppTheme::withOpacity(theme.onSecondary, 0.38).name(QColor::HexArgb),
                                 theme.divider.name(QColor::HexArgb), theme.primary.name()));
    menu->setFont(theme.font());
    return menu;
}

// Qt takes a single ampersand in an action's text as the mark of a shortcut letter, so "A & B" is
// passed as "A && B" to be shown unchanged.
QAction* addEntry(QMenu* menu, MenuAction action, const QString& text, const QString& materialIcon, bool enabled) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* entry = menu->addAction(uiIcon(materialIcon, AppTheme::current().onSecondary), shown);
    entry->setData(int(action));
    entry->setEnabled(enabled);
    return entry;
}

// Only for entries made by addEntry: an action without data reads as 0 and would pass for
// whichever MenuAction has that value.
MenuAction actionOf(const QAction* entry) { return MenuAction(entry->data().toInt()); }

ListMenuInputs listMenuInputs(const ExplorerListView* list, const FileItemPtr& row) {
    ListMenuInputs in;
    in.row = rowKind(row);
    in.selected = int(list->selectedItems().size());
    in.clipboard = int(CutCopyPaste::items().size());
    const FileItemPtr folder = list->currentFolder();
    in.local = folder && isLocalFs(folder->Remote);
    in.atRoot = folder && folder->Path.isEmpty();
    // value(0) gives a null pointer for an empty list of remotes, which leaves the public link
    // feature off.
    const RemoteItemPtr first = list->remoteItems().value(0);
    in.publicLinkFeature = first && first->offersPublicLink();
    // The answer is not waited for: this menu is built from what is known now. As the inputs are
    // also gathered when an entry is chosen, that can ask again too.
    if (first && !first->featuresError.isEmpty())  // could not be read: asked again for the next menu
        [[maybe_unused]] auto asking = FetchRemoteList::instance().fetchFeatures(first);
    return in;
}

// The list becomes the menu's parent and so its owner. An action the tab has no callback for stays
// visible but disabled.
QMenu* buildListMenu(ExplorerListView* list, const FileItemPtr& row) {
    QMenu* menu = makeMenu(list, row ? QStringLiteral("listRowMenu") : QStringLiteral("listAreaMenu"));
    for (const ListMenuEntry& e : listMenuEntries(listMenuInputs(list, row)))
        addEntry(menu, e.action, e.text, e.icon, isAvailable(e.action, list->commands()));
    return menu;
}

void showListMenu(ExplorerListView* list, QPoint globalPos, FileItemPtr row) {
    QMenu* menu = buildListMenu(list, row);
    // popup() returns while the menu is still open, so the menu has to delete itself on closing;
    // otherwise each one would stay until the list goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<ExplorerListView> self(list);
    QObject::connect(menu, &QMenu::triggered, list, [self, row](QAction* entry) {
        if (self)
            runListMenuAction(self, actionOf(entry), row);
    });
    // The row the menu acts on is shown as the current one while the menu is
    // open (after a scroll or a new order it may not be where the user thinks).
    if (ExplorerListTable* table = list->table(); table && row) {
        // The rows may have been listed anew since the click. An item no longer among them gives a
        // negative index, and then no row is marked.
        const int at = table->listModel()->rowOf(row.data());
        if (at >= 0) {
            table->setCurrentIndex(table->listModel()->index(at, ExplorerListModel::nameColumn));
            table->setMenuRow(at);
            const QPointer<ExplorerListTable> shown(table);
            QObject::connect(menu, &QMenu::aboutToHide, table, [shown] {
                if (shown)
                    shown->setMenuRow(-1);
            });
        }
    }
    menu->popup(globalPos);
}

void runListMenuAction(ExplorerListView* list, MenuAction action, FileItemPtr row) {
    // What the menu offered decides; a root is never cut, deleted, renamed or shared.
    if (!listMenuActions(listMenuInputs(list, row)).contains(action))
        return;
    // The "." row stands for the root folder the list shows.
    if (isRootRow(row))
        row = list->currentFolder();
    // A selection wins over the clicked row: with a.txt and b.txt selected and c.txt passed as the
    // row, a download takes a.txt and b.txt. The list is copied, so emptying the selection later
    // does not change it.
    const QList<FileItemPtr> selection = list->selectedItems();
    const QList<FileItemPtr> chosen = !selection.isEmpty() ? selection
                                      : row               ? QList<FileItemPtr>{row}
                                                          : QList<FileItemPtr>{};
    const ExplorerCommands& c = list->commands();
    const FileItemPtr folder = list->currentFolder();
    switch (action) {
    case MenuAction::download:
        if (c.onDownload && !chosen.isEmpty())
            c.onDownload(chosen);
        break;
    // Upload, new folder and reload act on the shown folder even when the menu was opened on a
    // folder row, unlike paste.
    case MenuAction::upload:
        if (c.onUpload)
            c.onUpload(folder);
        break;
    case MenuAction::cut:
    case MenuAction::copy:
        // The clipboard takes a copy of the selection, else the clicked row.
        CutCopyPaste::clearItems();
        // With nothing chosen the clipboard stays empty, as its former items are already cleared.
        if (!chosen.isEmpty())
            CutCopyPaste::setItems(chosen, action == MenuAction::cut);
        break;
    case MenuAction::paste:
        CutCopyPaste::toStringItems();
        // A folder row receives the items itself; a file row or the empty area means the shown
        // folder.
        if (c.onPaste)
            c.onPaste(row && row->IsDir ? row : folder);
        list->setSelectedItems({});
        break;
    case MenuAction::delete_:
        if (c.onDelete && !chosen.isEmpty())
            c.onDelete(chosen);
        break;
    case MenuAction::rename:
        // Here the clicked row wins over the selection, the reverse of `chosen`. Without a row
        // exactly one item must be selected; with two, nothing is renamed.
        if (c.onRename && (row || selection.size() == 1))
            c.onRename(row ? row : selection.first());
        break;
    case MenuAction::newFolder:
        if (c.onCreateDirectory)
            c.onCreateDirectory(folder);
        break;
    case MenuAction::openInExplorer:
        if (row)
            openInFileManager(row->Remote.value_or(QString()), row->Path);
        break;
    case MenuAction::reload:
        if (c.onReload)
            c.onReload(folder);
        break;
    case MenuAction::publicLink:
        // Without a row: the shown folder's link.
        if (c.onGetPublicLink)
            c.onGetPublicLink(row ? row : folder);
        break;
    case MenuAction::sync:
    case MenuAction::mount:
    case MenuAction::info: break;
    }
}

} // namespace explorer_menu
