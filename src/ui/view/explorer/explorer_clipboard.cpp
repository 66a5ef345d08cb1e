#include "view/explorer/explorer_clipboard.h"

#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "util/drop_rules.h"
#include "util/log.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"

namespace explorer_clipboard {
namespace {
bool takeSelection(const ExplorerListView* list, bool cut) {
    if (list->selectedItems().isEmpty())
        return false;
    CutCopyPaste::setItems(list->selectedItems(), cut);
    return true;
}

bool takeFolder(const ExplorerTreeView* tree, bool cut) {
    const FileItemPtr folder = tree->selectedFolder();
    // Moving a root would move the whole remote's content.
    if (!folder || (cut && folder->Path.isEmpty()))
        return false;
    CutCopyPaste::setItems({folder}, cut);
    return true;
}

// A key paste into `target`: through the tab's drop, then the clipboard is emptied.
bool pasteInto(const ExplorerCommands& commands, const FileItemPtr& target) {
    const QList<FileItemPtr> items = CutCopyPaste::items();
    if (items.isEmpty() || !target || !commands.onDrop)
        return false;
    if (refusePaste(items, dropTargetFolder(target)))
        return false;
    commands.onDrop(items, target, isCtrlKeyDown, true, CutCopyPaste::isCut());
    CutCopyPaste::clearItems();
    return true;
}

bool anyPressed(const CopyCutPasteState& s) { return s.isCopyPressed || s.isCutPressed || s.isPastePressed; }

// Runs the request the view read, when the pointer is over the view and the
// request has not been answered since.
template <typename View>
void check(View* view, const CopyCutPasteState& flags) {
    CopyCutPasteStateNotifier& store = copyCutPasteStateProvider();
    const CopyCutPasteState now = store.state();
    if (!view->isHovered() || !anyPressed(flags))
        return;
    if ((flags.isCopyPressed && !now.isCopyPressed) || (flags.isCutPressed && !now.isCutPressed) ||
        (flags.isPastePressed && !now.isPastePressed))
        return;
    if (flags.isCopyPressed || flags.isCutPressed) {
        const bool taken = flags.isCopyPressed ? copySelectedItems(view) : cutSelectedItems(view);
        store.resetState();
        if (taken)
            store.setCopyWaiting();
        return;
    }
    const bool started = pasteItems(view);
    store.resetState();
    // A refused paste keeps the clipboard, and the mark that a copy waits.
    if (!started && flags.isCopyWaiting && CutCopyPaste::hasItems())
        store.setCopyWaiting();
}
} // namespace

bool copySelectedItems(const ExplorerListView* list) { return takeSelection(list, false); }
bool cutSelectedItems(const ExplorerListView* list) { return takeSelection(list, true); }

bool pasteItems(ExplorerListView* list) {
    const QList<FileItemPtr>& selection = list->selectedItems();
    const FileItemPtr target =
        !selection.isEmpty() && selection.first()->IsDir ? selection.first() : list->currentFolder();
    QStringList names;
    for (const FileItemPtr& item : CutCopyPaste::items())
        names << item->Name;
    const bool started = pasteInto(list->commands(), target);
    // Pasted into the folder shown: the keys go to the pasted item once it is listed.
    if (started && target == list->currentFolder())
        list->expectNames(names);
    return started;
}

bool copySelectedItems(const ExplorerTreeView* tree) { return takeFolder(tree, false); }
bool cutSelectedItems(const ExplorerTreeView* tree) { return takeFolder(tree, true); }

bool pasteItems(ExplorerTreeView* tree) { return pasteInto(tree->commands(), tree->selectedFolder()); }

bool refusePaste(const QList<FileItemPtr>& items, const FileItemPtr& target) {
    if (checkPasteAcceptance(items, target))
        return false;
    appLogInfo(QStringLiteral("paste - refused into ") + (target ? target->Path : QStringLiteral("(none)")));
    showSnackBar(AppLocalizations::current().cannotPasteHere(), SnackBarKind::failure);
    return true;
}

void clipboardCheck(ExplorerListView* list, CopyCutPasteState flags) { check(list, flags); }
void clipboardCheck(ExplorerTreeView* tree, CopyCutPasteState flags) { check(tree, flags); }

} // namespace explorer_clipboard
