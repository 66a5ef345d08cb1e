/*
 * Builds a context menu as one fixed run of appends, so the order of the code is the order of the
 * menu. The conditions weigh the clicked row, the selection, the clipboard and where the folder
 * lies. listMenuActions runs the same build and keeps only the actions.
 */
#include "util/list_menu_entries.h"

#include "l10n/app_localizations.h"

QList<ListMenuEntry> listMenuEntries(const ListMenuInputs& in) {
    const AppLocalizations& t = AppLocalizations::current();
    const bool anyRow = in.row != MenuRowKind::none;
    // A listed file or folder, not the root standing in its "." row.
    const bool itemRow = in.row == MenuRowKind::file || in.row == MenuRowKind::folder;
    const bool isRootRow = in.row == MenuRowKind::root;
    // One selected item, or none with a row clicked, gets the plain text; from two on the text
    // carries the count.
    const bool several = in.selected >= 2;
    const qint64 count = in.selected;

    QList<ListMenuEntry> out;
    if ((anyRow || in.selected >= 1) && !in.local)
        out.append({MenuAction::download, t.download(), QStringLiteral("download")});
    if (!in.local)
        out.append({MenuAction::upload, t.upload(), QStringLiteral("upload")});
    // The root test is needed on its own: a selection of one or more would otherwise offer cut on
    // the root row.
    if (!isRootRow && (itemRow || in.selected >= 1))
        out.append({MenuAction::cut, several ? t.cutMultipleItems(count) : t.cut(), QStringLiteral("content_cut")});
    if (anyRow || in.selected >= 1)
        out.append(
            {MenuAction::copy, several ? t.copyMultipleItems(count) : t.copy(), QStringLiteral("content_copy")});
    if (in.clipboard >= 1)
        out.append({MenuAction::paste, t.pasteMultipleItems(in.clipboard),
                    QStringLiteral("content_paste")});
    if (!isRootRow && (itemRow || in.selected >= 1))
        out.append({MenuAction::delete_, several ? t.deleteMultipleItems(count) : t.delete_(),
                    QStringLiteral("delete")});
    // On the empty area rename needs exactly one selected item; on a file or folder row it is
    // offered whatever the selection size.
    if (itemRow || (in.row == MenuRowKind::none && in.selected == 1))
        out.append({MenuAction::rename, t.rename(), QStringLiteral("drive_file_rename_outline")});
    out.append({MenuAction::newFolder, t.newFolder(), QStringLiteral("create_new_folder")});
    if (in.local && anyRow)
        out.append({MenuAction::openInExplorer, t.openInExplorer(), QStringLiteral("open_in_new")});
    out.append({MenuAction::reload, t.reload(), QStringLiteral("refresh")});
    // The empty area asks for the shown folder's link, except at a root.
    if (in.publicLinkFeature && (itemRow || (in.row == MenuRowKind::none && !in.atRoot)))
        out.append({MenuAction::publicLink, t.getPublicLink(), QStringLiteral("link")});
    return out;
}

QList<MenuAction> listMenuActions(const ListMenuInputs& in) {
    QList<MenuAction> out;
    for (const ListMenuEntry& e : listMenuEntries(in))
        out.append(e.action);
    return out;
}
