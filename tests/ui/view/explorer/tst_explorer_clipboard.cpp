// The explorer's context menus and keyboard clipboard, offscreen, with two
// tab views side by side over a real rclone (a local tree reached as the
// alias remote "work"): the row menu with a selection, the "." row's menu,
// Ctrl+X / Ctrl+C / Ctrl+V / Escape through the window's key handler and the
// list under the pointer, and pastes refused into a pasted folder.
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_test_helpers.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "support/ui/dialog_probe.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_clipboard.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_menu.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/name_clash_dialog.h"
#include "view/main/key_handler.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
const QColor kGreen(0x4C, 0xAF, 0x50);

QStringList entryTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Chooses the entry with the keyboard, as a user would: the menu closes and runs it.
bool choose(QMenu* menu, const QString& text) {
    if (!menu)
        return false;
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    return false;
}

QStringList namesOf(const QList<FileItemPtr>& items) {
    QStringList out;
    for (const FileItemPtr& i : items)
        out << i->Path;
    return out;
}
} // namespace

class TestExplorerClipboard : public QObject {
    Q_OBJECT
    WorkServer m_work;
    InstalledSettings m_settings;
    std::unique_ptr<QWidget> m_window;
    ExplorerView* m_left = nullptr;
    ExplorerView* m_right = nullptr;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

    static FileItemPtr row(ExplorerListView* list, const QString& name) {
        for (const FileItemPtr& r : list->children())
            if (r->Name == name)
                return r;
        return {};
    }
    // Opens `path` in the view and waits until its list shows every entry the
    // folder holds on disk: a listing of the folder made before the test wrote
    // its files (an earlier test's, or the view's first) does not count.
    void open(ExplorerView* view, const QString& path) const {
        const FileItemPtr target = folder("work", path);
        const FileItemPtr shown = view->list()->currentFolder();
        // Selecting the folder the list already shows lists nothing again: the
        // list may have been read before the files were written, so reload it.
        if (shown && shown->Path == path)
            view->list()->reloadFolder(target);
        else
            view->onFolderSelectedByTreeView(target);
        const QStringList onDisk =
            QDir(work(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const auto showsAll = [view, &path, &onDisk] {
            ExplorerListView* list = view->list();
            if (!list->currentFolder() || list->currentFolder()->Path != path || list->isLoading())
                return false;
            for (const QString& name : onDisk)
                if (!row(list, name))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsAll(), 20000);
    }
    static QWidget* frameOf(ExplorerView* view) { return view->list()->findChild<QWidget*>("explorerListFrame"); }
    static void enter(QWidget* w) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
    // The pointer moves over `view`'s list (and out of every other view).
    void pointTo(ExplorerView* view) {
        for (ExplorerView* v : {m_left, m_right}) {
            leave(frameOf(v));
            leave(v->tree());
        }
        if (view)
            enter(frameOf(view));
    }
    // Ctrl + key through the window, as the keyboard sends it.
    void ctrlKey(Qt::Key key) {
        QWindow* w = m_window->windowHandle();
        QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(w, key, Qt::ControlModifier);
        QTest::keyRelease(w, key, Qt::ControlModifier);
        QTest::keyRelease(w, Qt::Key_Control);
    }
    static bool flagsIdle() {
        const CopyCutPasteState& s = copyCutPasteStateProvider().state();
        return !s.isCopyPressed && !s.isCutPressed && !s.isPastePressed;
    }
    static QString snackText() { return SnackBar::current() ? SnackBar::current()->text() : QString(); }
    // The program's tabs ask with the name-clash dialog.
    static ExplorerServices services() {
        ExplorerServices s;
        s.transferAskers.clash = nameClashDialog::asker();
        return s;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    void init() {
        QVERIFY(m_work.startTest());
        m_settings->updateConfirmDragAndDrop(false);
        CutCopyPaste::clearItems();
        copyCutPasteStateProvider().resetState();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 700);
        auto* row = new QHBoxLayout(m_window.get());
        const RemoteItemPtr work = RemoteItemPtr::create("work", "alias");
        work->features = QJsonObject{{"PublicLink", true}};
        m_left = new ExplorerView(ExplorerViewLayout::horizontal, {work}, 0, 0, services(), {});
        m_right = new ExplorerView(ExplorerViewLayout::horizontal, {RemoteItemPtr::create("work", "alias")}, 1, 0,
                                   services(), {});
        row->addWidget(m_left);
        row->addWidget(m_right);
        new MainKeyHandler({}, m_window.get());
        DialogHost::instance().attach(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        pointTo(nullptr);
    }
    void cleanup() {
        if (QMenu* menu = openMenu())
            menu->close();
        dialogprobe::closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        DialogHost::instance().attach(nullptr);
        m_window.reset();
        ctrlKeyDownProvider().setKeyDown(false);
        isCtrlKeyDown = false;
    }

    // A right click on an unselected file while two others are selected:
    // Cut, Copy and Delete count and take the two; Rename takes the file.
    void rowMenuWithTwoSelected() {
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(writeFile(work(QStringLiteral("src/") + name), name));
        open(m_left, "src");
        ExplorerListView* list = m_left->list();
        const FileItemPtr a = row(list, "a.txt"), b = row(list, "b.txt"), c = row(list, "c.txt");
        QVERIFY(a && b && c);
        list->setSelectedItems({a, b});
        const QPoint at = list->mapToGlobal(QPoint(100, 100));

        list->onDataRowSecondaryTap(at, c);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("listRowMenu"));
        QCOMPARE(entryTexts(menu), (QStringList{"Download", "Upload", "Cut 2 items", "Copy 2 items",
                                                "Delete 2 items", "Rename", "New Folder", "Reload",
                                                "Get Public Link"}));
        QVERIFY(choose(menu, "Copy 2 items"));
        QTRY_VERIFY(!openMenu());
        QCOMPARE(CutCopyPaste::items(), (QList<FileItemPtr>{a, b}));
        QVERIFY(!CutCopyPaste::isCut());

        list->onDataRowSecondaryTap(at, c);
        QVERIFY(choose(openMenu(), "Cut 2 items"));
        QCOMPARE(CutCopyPaste::items(), (QList<FileItemPtr>{a, b}));
        QVERIFY(CutCopyPaste::isCut());
        list->setSelectedItems({c}); // the clipboard holds its own copy of the list
        QCOMPARE(CutCopyPaste::items(), (QList<FileItemPtr>{a, b}));
        list->setSelectedItems({a, b});

        list->onDataRowSecondaryTap(at, c);
        QVERIFY(choose(openMenu(), "Delete 2 items"));
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = dialogprobe::openDialog("deleteDialog")));
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QCOMPARE(title->text(), AppLocalizations::current().deleteItems(2));
        QVERIFY(dialogprobe::press(dialog, "cancelButton"));
        QTRY_VERIFY(!dialogprobe::openDialog("deleteDialog"));

        list->onDataRowSecondaryTap(at, c);
        QVERIFY(choose(openMenu(), "Rename"));
        QTRY_VERIFY((dialog = dialogprobe::openDialog("nameDialog")));
        title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QCOMPARE(title->text(), AppLocalizations::current().renameItem("c.txt"));
        QVERIFY(dialogprobe::press(dialog, "cancelButton"));
        QTRY_VERIFY(!dialogprobe::openDialog("nameDialog"));
        QVERIFY(exists(work("src/a.txt")) && exists(work("src/b.txt")) && exists(work("src/c.txt")));
    }

    // The "." row stands for the root: copied, pasted into, reloaded, never
    // cut, deleted, renamed or shared.
    void dotRowMenuSparesTheRoot() {
        QVERIFY(writeFile(work("top.txt"), "t"));
        open(m_left, "");
        ExplorerListView* list = m_left->list();
        const FileItemPtr dot = list->children().first();
        QCOMPARE(dot->Name, QStringLiteral("."));
        CutCopyPaste::copyItem(child(folder("other", "x"), "y.txt"));
        list->onDataRowSecondaryTap(list->mapToGlobal(QPoint(50, 50)), dot);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entryTexts(menu),
                 (QStringList{"Download", "Upload", "Copy", "Paste 1 item", "New Folder", "Reload"}));
        menu->close();
        // A file row of the same remote does offer the link.
        list->onDataRowSecondaryTap(list->mapToGlobal(QPoint(50, 50)), row(list, "top.txt"));
        QVERIFY(entryTexts(openMenu()).contains("Get Public Link"));
        openMenu()->close();

        // Picked anyway, the root-destroying actions do nothing.
        for (MenuAction action : {MenuAction::delete_, MenuAction::rename, MenuAction::cut, MenuAction::publicLink})
            explorer_menu::runListMenuAction(list, action, dot);
        QTest::qWait(100); // a dialog would have opened at once
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
        QCOMPARE(CutCopyPaste::items().size(), 1);
        QCOMPARE(CutCopyPaste::items().first()->Remote, std::optional<QString>("other"));

        // Copy takes the root folder itself.
        explorer_menu::runListMenuAction(list, MenuAction::copy, dot);
        QCOMPARE(CutCopyPaste::items(), (QList<FileItemPtr>{list->currentFolder()}));
        QVERIFY(CutCopyPaste::items().first()->Path.isEmpty());
        // Pasted on its own remote, it is refused.
        explorer_menu::runListMenuAction(list, MenuAction::paste, dot);
        QTRY_COMPARE(snackText(), AppLocalizations::current().cannotPasteHere());
        QVERIFY(exists(work("top.txt")));
    }

    // What each entry hands the tab: paste into a folder row or else the shown
    // folder (the selection emptied after), the empty area's link of the shown
    // folder, a lone row's download.
    void entriesHandTheTabTheirTargets() {
        QVERIFY(writeFile(work("src/f.txt"), "f"));
        QVERIFY(QDir().mkpath(work("src/d")));
        QList<QPair<QString, QString>> calls; // command, path
        ExplorerCommands commands;
        commands.onPaste = [&](FileItemPtr t) { calls.append({"paste", t->Path}); };
        commands.onGetPublicLink = [&](FileItemPtr t) { calls.append({"link", t->Path}); };
        commands.onDownload = [&](QList<FileItemPtr> items) {
            calls.append({"download", namesOf(items).join(',')});
        };
        const RemoteItemPtr remote = RemoteItemPtr::create("work", "alias");
        remote->features = QJsonObject{{"PublicLink", true}};
        ExplorerListView list({remote}, folder("work", "src"), 0, 0, commands, {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(!list.isLoading(), 20000);
        CutCopyPaste::copyItem(child(folder("work", "elsewhere"), "x.txt"));
        const FileItemPtr f = row(&list, "f.txt"), d = row(&list, "d");
        list.setSelectedItems({f});
        explorer_menu::runListMenuAction(&list, MenuAction::paste, d);
        QVERIFY(list.selectedItems().isEmpty());
        explorer_menu::runListMenuAction(&list, MenuAction::paste, f);
        explorer_menu::runListMenuAction(&list, MenuAction::paste, {});
        explorer_menu::runListMenuAction(&list, MenuAction::publicLink, {});
        explorer_menu::runListMenuAction(&list, MenuAction::publicLink, f);
        explorer_menu::runListMenuAction(&list, MenuAction::download, f);
        QCOMPARE(calls, (QList<QPair<QString, QString>>{{"paste", "src/d"},
                                                        {"paste", "src"},
                                                        {"paste", "src"},
                                                        {"link", "src"},
                                                        {"link", "src/f.txt"},
                                                        {"download", "src/f.txt"}}));
    }

    // Ctrl+X over one list, Ctrl+V over the other: into the selected folder
    // (after the confirmation), then with a file selected into the list's folder.
    void keyCutAndPasteAcrossPanels() {
        QVERIFY(writeFile(work("src/m.txt"), "m"));
        QVERIFY(writeFile(work("src/n.txt"), "n"));
        QVERIFY(writeFile(work("dst/f.txt"), "f"));
        QVERIFY(QDir().mkpath(work("dst/inner")));
        open(m_left, "src");
        open(m_right, "dst");
        ExplorerListView* left = m_left->list();
        ExplorerListView* right = m_right->list();

        pointTo(m_left);
        left->setSelectedItems({row(left, "m.txt")});
        ctrlKey(Qt::Key_X);
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/m.txt"});
        QVERIFY(CutCopyPaste::isCut());
        QVERIFY(copyCutPasteStateProvider().state().isCopyWaiting);
        QCOMPARE(left->frameColor(), kGreen);
        QCOMPARE(right->frameColor(), QColor(Qt::transparent));

        pointTo(m_right);
        QCOMPARE(left->frameColor(), QColor(Qt::transparent));
        QCOMPARE(right->frameColor(), kGreen);
        right->setSelectedItems({row(right, "inner")});
        m_settings->updateConfirmDragAndDrop(true);
        ctrlKey(Qt::Key_V);
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = dialogprobe::openDialog("confirmDropDialog")));
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QCOMPARE(title->text(), AppLocalizations::current().confirmDragAndDropMoveText(1, "inner"));
        QVERIFY(CutCopyPaste::items().isEmpty()); // handed to the drop
        QVERIFY(!copyCutPasteStateProvider().state().isCopyWaiting);
        QVERIFY(dialogprobe::press(dialog, "okButton"));
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/inner/m.txt")) && !exists(work("src/m.txt")), 20000);
        m_settings->updateConfirmDragAndDrop(false);

        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle() && !row(left, "m.txt") && !left->isLoading(),
                                 20000);
        pointTo(m_left);
        left->setSelectedItems({row(left, "n.txt")});
        ctrlKey(Qt::Key_X);
        QTRY_COMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/n.txt"});
        pointTo(m_right);
        right->setSelectedItems({row(right, "f.txt")});
        ctrlKey(Qt::Key_V);
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/n.txt")) && !exists(work("src/n.txt")), 20000);
        QVERIFY(!exists(work("dst/inner/n.txt")));
    }

    // Ctrl+C with nothing selected keeps the clipboard; Escape empties it and
    // takes the green frame away.
    void copyWithoutSelectionThenEscape() {
        QVERIFY(writeFile(work("src/k.txt"), "k"));
        open(m_left, "src");
        ExplorerListView* list = m_left->list();
        const FileItemPtr kept = child(folder("work", "elsewhere"), "kept.txt");
        CutCopyPaste::cutItem(kept);
        pointTo(m_left);
        ctrlKey(Qt::Key_C);
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(CutCopyPaste::items(), QList<FileItemPtr>{kept});
        QVERIFY(CutCopyPaste::isCut());
        QVERIFY(!copyCutPasteStateProvider().state().isCopyWaiting);

        list->setSelectedItems({row(list, "k.txt")});
        pointTo(m_left);
        ctrlKey(Qt::Key_C);
        QTRY_COMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/k.txt"});
        QVERIFY(!CutCopyPaste::isCut());
        QCOMPARE(list->frameColor(), kGreen);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
        QVERIFY(CutCopyPaste::items().isEmpty());
        QVERIFY(!copyCutPasteStateProvider().state().isCopyWaiting);
        QCOMPARE(list->frameColor(), QColor(Qt::transparent));
    }

    // A shortcut pressed with the pointer over no list waits for the first
    // list the pointer enters; a tree copies its selected folder and never
    // cuts a root.
    void shortcutOutsideEveryListAndTrees() {
        QVERIFY(writeFile(work("dst/f.txt"), "f"));
        QVERIFY(QDir().mkpath(work("src/sub")));
        open(m_right, "dst");
        ExplorerListView* right = m_right->list();
        right->setSelectedItems({row(right, "f.txt")});
        pointTo(nullptr);
        ctrlKey(Qt::Key_C);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(copyCutPasteStateProvider().state().isCopyPressed);
        QVERIFY(CutCopyPaste::items().isEmpty());
        pointTo(m_right);
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"dst/f.txt"});
        QVERIFY(copyCutPasteStateProvider().state().isCopyWaiting);

        // The tree under the pointer: its selected folder alone.
        open(m_left, "src/sub");
        pointTo(nullptr);
        enter(m_left->tree());
        ctrlKey(Qt::Key_C);
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/sub"});
        QCOMPARE(m_left->tree()->frameColor(), kGreen);
        // A root is copied but never cut.
        open(m_left, "");
        enter(m_left->tree());
        ctrlKey(Qt::Key_X);
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/sub"});
        QVERIFY(!CutCopyPaste::isCut());
    }

    // A folder never goes into itself or its subfolder: a key paste, a list
    // menu paste and a tree menu paste are refused and nothing is copied; a
    // menu paste elsewhere copies and keeps the clipboard.
    void pasteIntoOwnSubfolderRefused() {
        QVERIFY(writeFile(work("src/p/file.txt"), "p"));
        QVERIFY(QDir().mkpath(work("src/p/q")));
        QVERIFY(QDir().mkpath(work("dst")));
        open(m_left, "src");
        ExplorerListView* list = m_left->list();
        pointTo(m_left);
        list->setSelectedItems({row(list, "p")});
        ctrlKey(Qt::Key_C);
        QTRY_COMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/p"});

        open(m_left, "src/p");
        const FileItemPtr q = row(list, "q");
        QVERIFY(q);
        list->setSelectedItems({q});
        pointTo(m_left);
        ctrlKey(Qt::Key_V);
        QTRY_COMPARE(snackText(), AppLocalizations::current().cannotPasteHere());
        QTRY_VERIFY(flagsIdle());
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/p"}); // kept for another try
        SnackBar::current()->close();

        list->onDataRowSecondaryTap(list->mapToGlobal(QPoint(80, 80)), q);
        QVERIFY(choose(openMenu(), "Paste 1 item"));
        QTRY_COMPARE(snackText(), AppLocalizations::current().cannotPasteHere());
        SnackBar::current()->close();

        m_left->tree()->runMenuAction(MenuAction::paste, folder("work", "src/p/q"));
        QTRY_COMPARE(snackText(), AppLocalizations::current().cannotPasteHere());
        QVERIFY(JobStatusNotifier::instance().idle());
        QCOMPARE(filesBelow(work("src")), (QStringList{"p/file.txt"}));

        // The list's menu pastes into another folder, and the clipboard keeps the folder.
        open(m_right, "dst");
        m_right->list()->onSecondaryPress(m_right->list()->mapToGlobal(QPoint(80, 300)));
        QTRY_VERIFY(openMenu()); // the empty-area menu, after its delay
        QCOMPARE(openMenu()->objectName(), QStringLiteral("listAreaMenu"));
        QVERIFY(choose(openMenu(), "Paste 1 item"));
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/p/file.txt")), 20000);
        QVERIFY(exists(work("src/p/file.txt")));
        QCOMPARE(namesOf(CutCopyPaste::items()), QStringList{"src/p"});
    }

    // Pictures of the row menu with three items selected (looked at by eye),
    // in build/tests/grabs.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        for (const char* name : {"Budget 2026.xlsx", "Holiday & Travel.jpg", "notes.txt", "Quarterly report.pdf",
                                 "summary.docx"})
            QVERIFY(writeFile(work(QStringLiteral("Documents/") + name), QByteArray(2048, 'x')));
        QVERIFY(QDir().mkpath(work("Documents/Archive")));
        ThemedRoot themed(m_settings.prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        const RemoteItemPtr work = RemoteItemPtr::create("work", "alias");
        work->features = QJsonObject{{"PublicLink", true}};
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {work}, 0, 0, {}, {});
        root.setMainPage(view);
        root.resize(1000, 820);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        open(view, "Documents");
        ExplorerListView* list = view->list();
        list->setSelectedItems({row(list, "Budget 2026.xlsx"), row(list, "Holiday & Travel.jpg"),
                                row(list, "notes.txt")});
        CutCopyPaste::copyItem(row(list, "summary.docx"));
        // The folder names are the user's own.
        VERIFY_READABLE_WITH(&root, (uitest::ReadableOptions{.userTexts = {QStringLiteral("Archive")}}));
        const FileItemPtr clicked = row(list, "Quarterly report.pdf");
        const int clickedRow = int(list->children().indexOf(clicked));
        const QPoint local =
            list->table()->viewport()->mapTo(&root, list->table()->nameLabelRect(clickedRow).center());
        list->onDataRowSecondaryTap(root.mapToGlobal(local), clicked);
        QMenu* menu = openMenu();
        QVERIFY(menu);
        QPixmap shot = root.grab();
        {
            QPainter p(&shot);
            p.drawPixmap(local, menu->grab());
        }
        menu->close();
        QVERIFY(shot.save(grabPath(QStringLiteral("list-row-menu"))));
    }
};

QTEST_MAIN(TestExplorerClipboard)
#include "tst_explorer_clipboard.moc"
