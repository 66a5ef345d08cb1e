// The file list's menu entries as a table over what the menu sees: the row
// right-clicked, the selection and clipboard counts, a local folder, the
// public-link feature, and the root ("." row) that is never cut, deleted,
// renamed or shared.
#include "util/list_menu_entries.h"

#include <QTest>

// Lets the enum travel through QVariant, which the test table's columns and QFETCH need.
Q_DECLARE_METATYPE(MenuRowKind)

class TestListMenuEntries : public QObject {
    Q_OBJECT
private slots:
    // The first six columns stand in the field order of ListMenuInputs, since entries() fills that
    // struct by position. The last column is the expected menu from top to bottom.
    void entries_data() {
        QTest::addColumn<MenuRowKind>("row");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("clipboard");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("feature");
        QTest::addColumn<bool>("atRoot");
        QTest::addColumn<QStringList>("texts");
        using K = MenuRowKind;
        // The counts in the texts come from the selection, not from the clicked row. Rename stays
        // because the clicked file gives it a single target.
        QTest::newRow("unselected file, two selected")
            << K::file << 2 << 0 << false << false << false
            << QStringList{"Download", "Upload", "Cut 2 items", "Copy 2 items", "Delete 2 items", "Rename",
                           "New Folder", "Reload"};
        // A count of one is left out of the text: "Cut", not "Cut 1 item".
        QTest::newRow("one selected counts as one")
            << K::file << 1 << 0 << false << false << false
            << QStringList{"Download", "Upload", "Cut", "Copy", "Delete", "Rename", "New Folder", "Reload"};
        // With no row and no selection, what remains are the actions that need no item.
        QTest::newRow("empty area, nothing")
            << K::none << 0 << 0 << false << false << false << QStringList{"Upload", "New Folder", "Reload"};
        // A link can be asked for without a clicked row as long as the folder shown is not a root;
        // the next row differs in atRoot alone and loses the entry.
        QTest::newRow("empty area, public links")
            << K::none << 0 << 0 << false << true << false
            << QStringList{"Upload", "New Folder", "Reload", "Get Public Link"};
        QTest::newRow("empty area at a root, public links")
            << K::none << 0 << 0 << false << true << true << QStringList{"Upload", "New Folder", "Reload"};
        // One selected item stands in for a clicked row, so the menu equals the one of a clicked
        // file.
        QTest::newRow("empty area, one selected")
            << K::none << 1 << 0 << false << false << false
            << QStringList{"Download", "Upload", "Cut", "Copy", "Delete", "Rename", "New Folder", "Reload"};
        // Two selected items and no clicked row leave Rename without a single target, so it goes.
        QTest::newRow("empty area, two selected")
            << K::none << 2 << 0 << false << false << false
            << QStringList{"Download", "Upload", "Cut 2 items", "Copy 2 items", "Delete 2 items", "New Folder",
                           "Reload"};
        // Paste names its count even for one item, unlike Cut, Copy and Delete.
        QTest::newRow("clipboard of one")
            << K::none << 0 << 1 << false << false << false
            << QStringList{"Upload", "Paste 1 item", "New Folder", "Reload"};
        // Nothing is selected, yet the item actions appear: the clicked row alone is their target.
        QTest::newRow("folder, clipboard, public links")
            << K::folder << 0 << 3 << false << true << false
            << QStringList{"Download", "Upload", "Cut", "Copy", "Paste 3 items", "Delete", "Rename", "New Folder",
                           "Reload", "Get Public Link"};
        // Local folders have no Download or Upload. Open in Explorer needs a row, so the empty
        // area below does not offer it.
        QTest::newRow("local file")
            << K::file << 0 << 0 << true << false << false
            << QStringList{"Cut", "Copy", "Delete", "Rename", "New Folder", "Open in Explorer", "Reload"};
        QTest::newRow("local empty area") << K::none << 0 << 0 << true << false << false
                                          << QStringList{"New Folder", "Reload"};
        // The feature is on, but the root row still gets no public link; Copy and Paste remain.
        QTest::newRow("dot row")
            << K::root << 0 << 2 << false << true << true
            << QStringList{"Download", "Upload", "Copy", "Paste 2 items", "New Folder", "Reload"};
        QTest::newRow("dot row, one selected")
            << K::root << 1 << 0 << false << true << true
            << QStringList{"Download", "Upload", "Copy", "New Folder", "Reload"};
        // A selection does not bring back Cut, Delete or Rename while the root row is the one
        // clicked, though Copy still shows the count.
        QTest::newRow("dot row, two selected")
            << K::root << 2 << 0 << false << false << true
            << QStringList{"Download", "Upload", "Copy 2 items", "New Folder", "Reload"};
        QTest::newRow("local dot row") << K::root << 0 << 0 << true << false << true
                                       << QStringList{"Copy", "New Folder", "Open in Explorer", "Reload"};
    }
    void entries() {
        QFETCH(MenuRowKind, row);
        QFETCH(int, selected);
        QFETCH(int, clipboard);
        QFETCH(bool, local);
        QFETCH(bool, feature);
        QFETCH(bool, atRoot);
        QFETCH(QStringList, texts);
        const ListMenuInputs in{row, selected, clipboard, local, feature, atRoot};
        QStringList shown;
        const QList<ListMenuEntry> entries = listMenuEntries(in);
        for (const ListMenuEntry& e : entries)
            shown << e.text;
        QCOMPARE(shown, texts);
        // Both functions must yield the same number of items, because actionsAndIcons() uses an
        // index from one list in the other.
        QCOMPARE(listMenuActions(in).size(), entries.size());
    }

    // Each action keeps its icon, in the menu's order.
    void actionsAndIcons() {
        // A remote folder row with one clipboard item and public links shows ten actions at once,
        // all that are checked here except openInExplorer, which needs a local row and so gets its
        // own input below.
        const ListMenuInputs all{MenuRowKind::folder, 0, 1, false, true, false};
        QList<MenuAction> actions;
        QStringList icons;
        for (const ListMenuEntry& e : listMenuEntries(all)) {
            actions << e.action;
            icons << e.icon;
        }
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(actions, (QList<MenuAction>{MenuAction::download, MenuAction::upload, MenuAction::cut,
                                             MenuAction::copy, MenuAction::paste, MenuAction::delete_,
                                             MenuAction::rename, MenuAction::newFolder, MenuAction::reload,
                                             MenuAction::publicLink}));
        QCOMPARE(icons, (QStringList{"download", "upload", "content_cut", "content_copy", "content_paste", "delete",
                                     "drive_file_rename_outline", "create_new_folder", "refresh", "link"}));
        const ListMenuInputs local{MenuRowKind::file, 0, 0, true, false, false};
        const qsizetype open = listMenuActions(local).indexOf(MenuAction::openInExplorer);
        // indexOf() gives -1 when the action is missing; stopping here keeps that value out of
        // at(), which needs a valid index.
        QVERIFY(open >= 0);
        QCOMPARE(listMenuEntries(local).at(open).icon, QStringLiteral("open_in_new"));
    }
};

QTEST_MAIN(TestListMenuEntries)
#include "tst_list_menu_entries.moc"
