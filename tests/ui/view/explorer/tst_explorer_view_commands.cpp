// The commands of explorer tabs as a user reaches them (tree clicks, the
// folder menu, the list's rows and menus, the name dialogs, drops), offscreen,
// over a real rclone with two alias remotes ("work" and "other") of local
// folders, reached through a loopback proxy that can fail one folder's
// listing or hold its answers back. Each step is checked on the disk.
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/providers.h"
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "model/global.h"
#include "support/installed_settings.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "support/ui/dialog_probe.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/explorer/alias_remote.h"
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

#include <QAbstractButton>
#include <cmath>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace rctest;

namespace {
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

QString snackText() { return SnackBar::current() ? SnackBar::current()->text() : QString(); }

// Answers the file picker with the files the test chose.
class ScriptedPickers : public FilePickers {
public:
    QStringList files;
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QString) override { co_return files; }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
};

QLineEdit* nameField() {
    QWidget* d = dialogprobe::openDialog(QStringLiteral("nameDialog"));
    return d ? d->findChild<QLineEdit*>(QStringLiteral("nameField")) : nullptr;
}
QLabel* nameRefusal() {
    QWidget* d = dialogprobe::openDialog(QStringLiteral("nameDialog"));
    return d ? d->findChild<QLabel*>(QStringLiteral("nameRefusal")) : nullptr;
}
} // namespace

class TestExplorerViewCommands : public QObject {
    Q_OBJECT
    QTemporaryDir m_db;
    std::unique_ptr<RcloneServer> m_rclone;
    std::unique_ptr<RcProxy> m_proxy;
    InstalledSettings m_settings;
    std::shared_ptr<ScriptedPickers> m_pickers = std::make_shared<ScriptedPickers>();
    std::unique_ptr<QWidget> m_window;
    QString m_data;

    QString work(const QString& rel = {}) const { return m_data + "/work" + (rel.isEmpty() ? "" : "/" + rel); }
    QString other(const QString& rel = {}) const { return m_data + "/other" + (rel.isEmpty() ? "" : "/" + rel); }

    // What the program gives every tab: the name-clash dialog, and the
    // scripted pickers for this computer's files.
    ExplorerServices services() const {
        ExplorerServices s;
        s.transferAskers = {nameClashDialog::asker(), m_pickers};
        return s;
    }
    // A tab over `remote`'s root in the test window (one or two side by side).
    ExplorerView* addTab(const QString& remote, int panel) {
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {RemoteItemPtr::create(remote, "alias")}, panel,
                                      0, services(), {});
        m_window->layout()->addWidget(view);
        return view;
    }
    void showWindow() {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The tree node at `path` on the view's first root, the tree opened down to it.
    static FileItemPtr treeNode(ExplorerView* view, const QString& path) {
        ExplorerTreeView* tree = view->tree();
        FileItemPtr node = tree->rootFolders().first();
        if (path.isEmpty())
            return node;
        const QStringList parts = path.split('/');
        for (int i = 0; i < parts.size(); ++i) {
            if (!tree->model()->isListed(node) || tree->model()->isLoading(node))
                tree->loadTreeChildren(node);
            if (!QTest::qWaitFor([&] { return tree->model()->isListed(node) && !tree->model()->isLoading(node); },
                                 30000))
                return {};
            tree->tree()->expandItem(node);
            const QString want = parts.mid(0, i + 1).join('/');
            FileItemPtr next;
            for (const FileItemPtr& c : tree->childrenProvider(node))
                if (c->Path == want)
                    next = c;
            if (!next)
                return {};
            node = next;
        }
        return node;
    }
    static void clickNode(ExplorerView* view, const FileItemPtr& node) {
        FolderTreeWidget* tree = view->tree()->tree();
        tree->scrollTo(view->tree()->model()->indexForItem(node));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->nameRect(node).center());
    }
    // A right click on the node, then the entry chosen in its menu.
    static bool nodeMenu(ExplorerView* view, const FileItemPtr& node, const QString& entry) {
        FolderTreeWidget* tree = view->tree()->tree();
        tree->scrollTo(view->tree()->model()->indexForItem(node));
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->nameRect(node).center());
        if (!QTest::qWaitFor([] { return openMenu() != nullptr; }, 10000))
            return false;
        return choose(openMenu(), entry);
    }
    static FileItemPtr row(ExplorerListView* list, const QString& name) {
        for (const FileItemPtr& r : list->children())
            if (r->Name == name)
                return r;
        return {};
    }
    // Waits until the list shows `path` with every entry the disk holds there.
    bool listShows(ExplorerView* view, const QString& path, const QString& disk) {
        const QStringList onDisk = QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        return QTest::qWaitFor(
            [&] {
                ExplorerListView* list = view->list();
                if (list->isLoading() || list->currentFolder()->Path != path)
                    return false;
                for (const QString& name : onDisk)
                    if (!row(list, name))
                        return false;
                return true;
            },
            30000);
    }
    void typeAndConfirm(const QString& text) {
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = nameField()));
        QTest::keyClicks(field, text);
        QVERIFY(dialogprobe::press(dialogprobe::openDialog("nameDialog"), "confirmButton"));
    }
    // The paths of the requests rclone received after the first `from`.
    QString sentSince(int from) const {
        QStringList paths;
        const auto all = m_proxy->received();
        for (qsizetype i = from; i < all.size(); ++i)
            paths << QString::fromLatin1(all.at(i).path);
        return QStringLiteral("sent: ") + paths.join(QLatin1String(", "));
    }
    int sent(const char* endpoint) const { return m_proxy->receivedCount(QByteArray("/") + endpoint); }

private slots:
    void initTestCase() {
        DatabaseProvider::setDatabaseFolder(m_db.path());
        m_rclone = std::make_unique<RcloneServer>();
        m_data = QDir(m_rclone->dataDir()).absolutePath();
        QVERIFY(writeFile(m_rclone->configPath(),
                          QStringLiteral("[work]\ntype = alias\nremote = %1/work\n\n[other]\ntype = alias\nremote = %1/other\n")
                              .arg(m_data)
                              .toUtf8()));
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        installConfirmDialog();
        m_proxy = std::make_unique<RcProxy>(m_rclone->address());
        QVERIFY(m_proxy->listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = m_proxy->address();
        f.userName = m_rclone->user();
        f.password = m_rclone->pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 150;
        t.slowCycle = 100;
        t.publishDelay = 20;
        JobStatusNotifier::instance().setTimings(t);
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        ConnectionController::instance().replaceSelectionForTests({});
        m_proxy.reset();
        m_rclone.reset();
        DatabaseProvider::close();
    }
    void init() {
        QDir(work()).removeRecursively();
        QDir(other()).removeRecursively();
        QVERIFY(QDir().mkpath(work()) && QDir().mkpath(other()));
        m_proxy->setRule({});
        m_proxy->setHolding(false);
        m_settings->updateConfirmDragAndDrop(false);
        m_settings->updateShowUploadJobs(true);
        m_settings->updateDefaultDownloadFolder(QString());
        CutCopyPaste::clearItems();
        copyCutPasteStateProvider().resetState();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 700);
        new QHBoxLayout(m_window.get());
        DialogHost::instance().attach(m_window.get());
        Global::logger().clear();
    }
    void cleanup() {
        m_proxy->setHolding(false);
        if (QMenu* menu = openMenu())
            menu->close();
        dialogprobe::closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        DialogHost::instance().attach(nullptr);
        m_window.reset();
    }

    // Click alpha in the tree, Reload beta from the tree's menu: the list and
    // the path field show beta, and the alpha row still names alpha. Delete,
    // Rename and Cut + Paste on the alpha row then change alpha, and only alpha.
    void commandsOnARowAfterAnotherFoldersReload_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete") << "delete";
        QTest::newRow("rename") << "rename";
        QTest::newRow("cut and paste") << "cut";
    }
    void commandsOnARowAfterAnotherFoldersReload() {
        QFETCH(QString, command);
        QVERIFY(writeFile(work("alpha/a.txt"), "alpha's"));
        QVERIFY(writeFile(work("beta/b.txt"), "beta's"));
        QVERIFY(QDir().mkpath(work("dst")));
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr alpha = treeNode(view, "alpha");
        const FileItemPtr beta = treeNode(view, "beta");
        const FileItemPtr dst = treeNode(view, "dst");
        QVERIFY(alpha && beta && dst);

        clickNode(view, alpha);
        QVERIFY(listShows(view, "alpha", work("alpha")));
        QCOMPARE(view->pathField()->text(), QStringLiteral("alpha"));
        // The list keeps a record of its own, never the tree's node.
        QVERIFY(view->list()->currentFolder() != alpha);

        QVERIFY(nodeMenu(view, beta, AppLocalizations::current().reload()));
        QVERIFY(listShows(view, "beta", work("beta")));
        QVERIFY(row(view->list(), "b.txt"));
        QCOMPARE(view->pathField()->text(), QStringLiteral("beta"));
        // The tree's records keep their own folders.
        QCOMPARE(alpha->Path, QStringLiteral("alpha"));
        QCOMPARE(view->selectedFolder()->Path, QStringLiteral("alpha"));

        if (command == "delete") {
            QVERIFY(nodeMenu(view, alpha, AppLocalizations::current().delete_()));
            QWidget* dialog = nullptr;
            QTRY_VERIFY((dialog = dialogprobe::openDialog("deleteDialog")));
            QVERIFY(dialogprobe::press(dialog, "deleteButton"));
            QTRY_VERIFY_WITH_TIMEOUT(!exists(work("alpha")), 30000);
        } else if (command == "rename") {
            QVERIFY(nodeMenu(view, alpha, AppLocalizations::current().rename()));
            typeAndConfirm("gamma");
            QTRY_VERIFY_WITH_TIMEOUT(exists(work("gamma/a.txt")) && !exists(work("alpha")), 30000);
            QCOMPARE(readFile(work("gamma/a.txt")), QByteArray("alpha's"));
        } else {
            QVERIFY(nodeMenu(view, alpha, AppLocalizations::current().cut()));
            QVERIFY(nodeMenu(view, dst, AppLocalizations::current().pasteMultipleItems(1)));
            QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/alpha/a.txt")) && !exists(work("alpha/a.txt")), 30000);
            QCOMPARE(readFile(work("dst/alpha/a.txt")), QByteArray("alpha's"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(work("beta/b.txt")), QByteArray("beta's"));
        QCOMPARE(QDir(work("beta")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"b.txt"});
        QVERIFY(!exists(work("dst/beta")));
    }

    // A remote's root copied from its tree and pasted into a folder of another
    // remote goes into a new folder named after the remote; the target's file
    // of the same name as one at the root keeps its bytes. A drop does the same.
    void rootCopyGoesIntoAFolderNamedAfterTheRemote() {
        QVERIFY(writeFile(work("r1.txt"), "from work"));
        QVERIFY(writeFile(work("sub/s.txt"), "s"));
        QVERIFY(writeFile(other("out/r1.txt"), "keep"));
        QVERIFY(QDir().mkpath(other("drop")));
        ExplorerView* left = addTab("work", 0);
        ExplorerView* right = addTab("other", 1);
        showWindow();
        const FileItemPtr out = treeNode(right, "out");
        const FileItemPtr drop = treeNode(right, "drop");
        QVERIFY(out && drop);

        QVERIFY(nodeMenu(left, treeNode(left, ""), AppLocalizations::current().copy()));
        QVERIFY(nodeMenu(right, out, AppLocalizations::current().pasteMultipleItems(1)));
        QTRY_VERIFY_WITH_TIMEOUT(exists(other("out/work/sub/s.txt")) && exists(other("out/work/r1.txt")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(other("out/r1.txt")), QByteArray("keep"));
        QCOMPARE(readFile(other("out/work/r1.txt")), QByteArray("from work"));
        QVERIFY(!exists(other("out/sub")));
        QVERIFY(exists(work("r1.txt")));

        // Dropped (copy across remotes), with the confirmation naming the folder it makes.
        m_settings->updateConfirmDragAndDrop(true);
        explorer_dnd::onDrop({left->tree()->rootFolders().first()}, drop, false, false, false, nameClashDialog::asker());
        QWidget* confirm = nullptr;
        QTRY_VERIFY((confirm = dialogprobe::openDialog("confirmDropDialog")));
        auto* table = confirm->findChild<QTableView*>("dropItemsTable");
        QVERIFY(table);
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("work"));
        QVERIFY(dialogprobe::press(confirm, "okButton"));
        QTRY_VERIFY_WITH_TIMEOUT(exists(other("drop/work/r1.txt")), 30000);
        QVERIFY(!exists(other("drop/r1.txt")));
    }

    // Moving a root (a cut pasted, a drop with Ctrl across remotes) is refused
    // with a message: the remote keeps its content and nothing is sent.
    void rootMoveIsRefused() {
        QVERIFY(writeFile(work("r1.txt"), "from work"));
        QVERIFY(writeFile(other("out/r1.txt"), "keep"));
        ExplorerView* left = addTab("work", 0);
        ExplorerView* right = addTab("other", 1);
        showWindow();
        const FileItemPtr root = left->tree()->rootFolders().first();
        const FileItemPtr out = treeNode(right, "out");
        QVERIFY(out);
        const int before = sent("sync/move") + sent("operations/movefile") + sent("sync/copy");

        explorer_dnd::onDrop({root}, out, true, false, false, nameClashDialog::asker());
        QTRY_COMPARE(snackText(), AppLocalizations::current().rootMoveRefused());
        const QPointer<SnackBar> first = SnackBar::current();
        CutCopyPaste::cutItem(root);
        right->commands().onPaste(out);
        QTRY_VERIFY(SnackBar::current() && SnackBar::current() != first.data());
        QCOMPARE(snackText(), AppLocalizations::current().rootMoveRefused());
        QTest::qWait(300);
        QCOMPARE(sent("sync/move") + sent("operations/movefile") + sent("sync/copy"), before);
        QCOMPARE(readFile(work("r1.txt")), QByteArray("from work"));
        QCOMPARE(readFile(other("out/r1.txt")), QByteArray("keep"));
        QCOMPARE(QDir(other("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"r1.txt"});
    }

    // A folder whose listing fails shows no rows of the folder before it: the
    // list is empty and says why, and New Folder there goes into that folder.
    // The same folder reloaded keeps what it showed; once it lists, its rows come.
    void failedListingOfAnotherFolderEmptiesTheList() {
        QVERIFY(writeFile(work("top.txt"), "t"));
        QVERIFY(writeFile(work("sub/in.txt"), "i"));
        m_proxy->setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/operations/list" && r.body.value("remote").toString() == "sub") {
                a.status = 500;
                a.body = R"({"error":"listing refused for this test","status":500})";
            }
            return a;
        });
        ExplorerView* view = addTab("work", 0);
        showWindow();
        ExplorerListView* list = view->list();
        QVERIFY(listShows(view, "", work()));
        const FileItemPtr sub = row(list, "sub");
        QVERIFY(sub);

        list->onDataRowDoubleTap(sub);
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && list->currentFolder()->Path == "sub", 30000);
        QVERIFY(list->children().isEmpty());
        QVERIFY(!row(list, "top.txt"));
        QCOMPARE(list->page(), ExplorerListView::Page::empty);
        auto* failure = list->findChild<QLabel*>("listFailure");
        QVERIFY(failure && failure->isVisible());
        QVERIFY(failure->text().startsWith(AppLocalizations::current().folderListingFailed("")));
        QVERIFY2(failure->text().contains("500"), qPrintable(failure->text()));
        auto* reload = list->findChild<QAbstractButton*>("listFailureReload");
        QVERIFY(reload && reload->isVisible());
        QCOMPARE(view->pathField()->text(), QStringLiteral("sub"));

        // New Folder from the empty list's menu goes into "sub", never into the root.
        explorer_menu::runListMenuAction(list, MenuAction::newFolder, {});
        typeAndConfirm("made");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("sub/made")).isDir(), 30000);
        QVERIFY(!exists(work("made")));

        // Listed at last: Reload shows its rows.
        m_proxy->setRule({});
        QTest::mouseClick(reload, Qt::LeftButton);
        QVERIFY(listShows(view, "sub", work("sub")));
        QVERIFY(row(list, "in.txt") && row(list, "made"));
        QVERIFY(!failure->isVisible());
    }

    // The rename and New Folder dialogs refuse names rclone would mangle or
    // that climb out of the folder, and say why in the dialog; nothing is sent.
    void namesAreRefusedInTheDialogs_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        const AppLocalizations& t = AppLocalizations::current();
        const QList<std::pair<const char*, QString>> names{
            {".", t.nameReserved()},
            {"..", t.nameReserved()},
            {"a/../b", t.nameReserved()},
            {"./x", t.nameReserved()},
            {"   ", t.nameEmpty()},
            {"a\nb", t.nameHasControlCharacters()},
            {"a\tb", t.nameHasControlCharacters()},
            {"a\x1b", t.nameHasControlCharacters()},
        };
        for (const char* command : {"rename", "newFolder"}) {
            for (const auto& [typed, reason] : names) {
                const QByteArray tag = QByteArray(command) + " [" + QByteArray(typed).toPercentEncoding() + "]";
                QTest::newRow(tag.constData()) << QString::fromLatin1(command) << QString::fromUtf8(typed) << reason;
            }
        }
    }
    void namesAreRefusedInTheDialogs() {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QVERIFY(writeFile(work("p/f.txt"), "f"));
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr p = treeNode(view, "p");
        QVERIFY(p);
        clickNode(view, p);
        QVERIFY(listShows(view, "p", work("p")));
        const FileItemPtr f = row(view->list(), "f.txt");
        QVERIFY(f);
        const QStringList before = QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const int requests = int(m_proxy->received().size());

        if (command == "rename")
            view->commands().onRename(f);
        else
            view->commands().onCreateDirectory(view->list()->currentFolder());
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = nameField()));
        field->insert(typed);  // as pasted: line breaks and tabs included
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(nameRefusal() && nameRefusal()->isVisible());
        QCOMPARE(nameRefusal()->text(), reason);
        QVERIFY(dialogprobe::openDialog("nameDialog"));
        // Typing clears the reason; a good name then goes through.
        field->clear();
        QTest::keyClicks(field, "fine");
        QVERIFY(!nameRefusal()->isVisible());
        QCOMPARE(m_proxy->received().size(), requests);
        // Cancel asks before the typed name goes; Discard by keys closes it.
        QVERIFY(dialogprobe::press(dialogprobe::openDialog("nameDialog"), "cancelButton"));
        QVERIFY(dialogprobe::answerQuestionByKeys(true));
        QTRY_VERIFY(!dialogprobe::openDialog("nameDialog"));
        QTest::qWait(100);
        QVERIFY2(m_proxy->received().size() == requests, qPrintable(sentSince(requests)));
        QCOMPARE(filesBelow(work()), QStringList{"p/f.txt"});
        QCOMPARE(QDir(work("p")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"f.txt"});
        QCOMPARE(QDir(m_data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // Ten files uploaded at once: before the first answer comes, as many
    // requests are out as rclone moves files at once (its transfers setting).
    void uploadsAreSentAtOnce() {
        const TransfersSetTo transfers(*m_rclone, kInFlight);
        QVERIFY(transfers.ok);
        QTemporaryDir local;
        m_pickers->files.clear();
        for (int i = 0; i < 10; ++i) {
            const QString path = local.path() + QStringLiteral("/u%1.txt").arg(i);
            QVERIFY(writeFile(path, QByteArray::number(i)));
            m_pickers->files << path;
        }
        QVERIFY(QDir().mkpath(work("up")));
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr up = treeNode(view, "up");
        QVERIFY(up);
        clickNode(view, up);
        QVERIFY(listShows(view, "up", work("up")));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);

        // The copies' answers wait (the look for names already there goes through).
        m_proxy->setHolding(true, {QByteArrayLiteral("/operations/copyfile")});
        const qsizetype from = m_proxy->received().size();
        // The files whose copy has been asked for since the upload began.
        const auto asked = [this, from] {
            QSet<QString> files;
            for (qsizetype i = from; i < m_proxy->received().size(); ++i)
                if (m_proxy->received().at(i).path == "/operations/copyfile")
                    files.insert(m_proxy->received().at(i).body.value("dstRemote").toString());
            return int(files.size());
        };
        explorer_menu::runListMenuAction(view->list(), MenuAction::upload, {});
        QTRY_COMPARE_WITH_TIMEOUT(asked(), kInFlight, 30000);
        m_proxy->setHolding(false);
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work("up")).size(), 10, 30000);
        QCOMPARE(asked(), 10);
        // A file shows as soon as rclone opens it: its bytes follow.
        for (int i = 0; i < 10; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(readFile(work(QStringLiteral("up/u%1.txt").arg(i))), QByteArray::number(i), 30000);
    }

    // Ten files downloaded at once, as uploads are: as many copies as rclone
    // moves at once are asked for before the first answer comes (one round
    // trip per file otherwise).
    void downloadsAreSentAtOnce() {
        const TransfersSetTo transfers(*m_rclone, kInFlight);
        QVERIFY(transfers.ok);
        QTemporaryDir local;
        for (int i = 0; i < 10; ++i)
            QVERIFY(writeFile(work(QStringLiteral("dn/d%1.txt").arg(i)), QByteArray::number(i)));
        m_settings->updateDefaultDownloadFolder(local.path());
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr dn = treeNode(view, "dn");
        QVERIFY(dn);
        clickNode(view, dn);
        QVERIFY(listShows(view, "dn", work("dn")));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QList<FileItemPtr> files;
        for (const FileItemPtr& item : view->list()->children())
            if (!item->IsDir)
                files << item;
        QCOMPARE(files.size(), 10);
        view->list()->setSelectedItems(files);

        // The copies' answers wait (the look for names already there goes through).
        m_proxy->setHolding(true, {QByteArrayLiteral("/operations/copyfile")});
        const qsizetype from = m_proxy->received().size();
        // The files whose copy has been asked for since the download began.
        const auto asked = [this, from] {
            QSet<QString> names;
            for (qsizetype i = from; i < m_proxy->received().size(); ++i)
                if (m_proxy->received().at(i).path == "/operations/copyfile")
                    names.insert(m_proxy->received().at(i).body.value("srcRemote").toString());
            return int(names.size());
        };
        explorer_menu::runListMenuAction(view->list(), MenuAction::download, files.first());
        QTRY_COMPARE_WITH_TIMEOUT(asked(), kInFlight, 30000);
        m_proxy->setHolding(false);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(local.path()).entryList(QDir::Files).size(), qsizetype(10), 30000);
        QCOMPARE(asked(), 10);
        // A file shows as soon as rclone opens it: its bytes follow.
        for (int i = 0; i < 10; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(readFile(local.path() + QStringLiteral("/d%1.txt").arg(i)), QByteArray::number(i),
                                      30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    // Drops by whole path names: a top-level folder into an unrelated nested
    // folder and a/x into a2/y are taken; a folder into itself or below it is not.
    void dropsCompareWholeNames_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("top folder into a nested one") << "a" << "b/c" << true;
        QTest::newRow("a/x into a2/y") << "a/x" << "a2/y" << true;
        QTest::newRow("into itself") << "a" << "a" << false;
        QTest::newRow("below itself") << "a" << "a/x" << false;
        QTest::newRow("deep below itself") << "a" << "a/x/z" << false;
    }
    void dropsCompareWholeNames() {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        for (const char* d : {"a/x/z", "a2/y", "b/c"})
            QVERIFY(QDir().mkpath(work(d)));
        QVERIFY(writeFile(work("a/x/in.txt"), "in"));
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr item = treeNode(view, dragged);
        const FileItemPtr onto = treeNode(view, target);
        QVERIFY(item && onto);
        const int moves = sent("sync/move");
        FolderTreeWidget* tree = view->tree()->tree();
        tree->scrollTo(view->tree()->model()->indexForItem(onto));
        const QPoint at = tree->nameRect(onto).center();
        std::unique_ptr<QMimeData> data(explorer_dnd::makeMimeData({item}));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &move);
        QCOMPARE(move.isAccepted(), accepted);
        QCOMPARE(bool(dragTargetProvider().state()), accepted);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &dropped);
        const QString name = dragged.section('/', -1);
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(exists(work(target + "/" + name)) && !exists(work(dragged)), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        } else {
            QTest::qWait(300);
            QVERIFY(exists(work("a/x/in.txt")));
            QVERIFY(!exists(work(target + "/" + name)) || target == dragged);
        }
        QCOMPARE(sent("sync/move") - moves, accepted ? 1 : 0);
    }

    // The path field left empty names the shown folder again.
    void pathFieldRefilledWhenLeftEmpty() {
        QVERIFY(QDir().mkpath(work("deep/er")));
        ExplorerView* view = addTab("work", 0);
        showWindow();
        const FileItemPtr er = treeNode(view, "deep/er");
        QVERIFY(er);
        clickNode(view, er);
        QVERIFY(listShows(view, "deep/er", work("deep/er")));
        QLineEdit* field = view->pathField();
        QCOMPARE(field->text(), QStringLiteral("deep/er"));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QString());
        view->tree()->tree()->setFocus();
        QTRY_COMPARE(field->text(), QStringLiteral("deep/er"));
    }

    // One rule for alias remotes, whatever the case of the type: no Mount in the
    // tree's menu and a Mount button that cannot be used.
    void aliasRuleIgnoresCase() {
        auto remote = RemoteItemPtr::create("work", "Alias");
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {remote}, 0, 0, {}, {});
        m_window->layout()->addWidget(view);
        showWindow();
        QVERIFY(view->isAliasTab());
        QVERIFY(!view->mountButton()->isEnabled());
        const auto context = view->tree()->menuContextFor(view->tree()->rootFolders().first());
        QVERIFY(context.isAliasRemote);
        QVERIFY(!ExplorerTreeView::menuActions(context).contains(MenuAction::mount));
    }

    // The star makes an alias of the folder the list shows and the path field
    // names: after a Reload of another folder from the tree's menu, that one.
    void theStarOffersTheShownFolder() {
        QVERIFY(QDir().mkpath(work("alpha")));
        QVERIFY(QDir().mkpath(work("beta")));
        auto remote = RemoteItemPtr::create("work", "sftp"); // a remote of its own kind: the star is offered
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {remote}, 0, 0, {}, {});
        m_window->layout()->addWidget(view);
        showWindow();
        const FileItemPtr alpha = treeNode(view, "alpha");
        const FileItemPtr beta = treeNode(view, "beta");
        QVERIFY(alpha && beta);
        clickNode(view, alpha);
        QVERIFY(listShows(view, "alpha", work("alpha")));
        QVERIFY(nodeMenu(view, beta, AppLocalizations::current().reload()));
        QVERIFY(listShows(view, "beta", work("beta")));
        QCOMPARE(view->pathField()->text(), QStringLiteral("beta"));

        auto* star = view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"));
        QVERIFY(star && star->isEnabled());
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        QTest::mouseClick(star, Qt::LeftButton);
        QTRY_COMPARE(opened.count(), 1);
        auto* dialog = qobject_cast<CreateAliasDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(dialog);
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("work_beta"));
        DialogHost::instance().closeTop();
    }

    // The alias name box is drawn with corners of radius 5: its rounded
    // corner covers the pixels a box of radius 5 covers, not those of one of
    // radius 4 (the settings' fields).
    void theAliasNameBoxHasCornersOfRadiusFive() {
        QVERIFY(QDir().mkpath(work("delta")));
        auto remote = RemoteItemPtr::create("work", "sftp");
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {remote}, 0, 0, {}, {});
        m_window->layout()->addWidget(view);
        showWindow();
        const FileItemPtr delta = treeNode(view, "delta");
        QVERIFY(delta);
        QPointer<CreateAliasDialog> dialog = CreateAliasDialog::show(0, delta, QStringLiteral("deltabox"));
        QVERIFY(dialog);
        QLineEdit* field = dialog->nameField();
        QTRY_VERIFY(field->isVisible() && field->hasFocus());
        // Unfocused, as the box sits while the user looks at the button.
        auto* create = dialog->findChild<QWidget*>(QStringLiteral("createAliasButton"));
        QVERIFY(create);
        create->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        // How much of each pixel of the top-left corner the box's border
        // covers: 0 where the fill shows, 1 where the border does (read at the
        // straight part of the top edge, past any corner).
        const auto cornerCover = [](QWidget* w) {
            const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const double fill = qGray(image.pixel(8, 8));
            const double border = qGray(image.pixel(12, 0));
            QList<double> cover;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    cover << (fill - qGray(image.pixel(x, y))) / (fill - border);
            return cover;
        };
        const auto difference = [](const QList<double>& a, const QList<double>& b) {
            double most = 0;
            for (qsizetype i = 0; i < a.size(); ++i)
                most = std::max(most, std::abs(a[i] - b[i]));
            return most;
        };
        const auto drawnWithRadius = [&](int radius) {
            QLineEdit reference;
            reference.setStyleSheet(QStringLiteral("QLineEdit { background: #808080; border: 1px solid black; "
                                                   "border-radius: %1px; padding: 10px 12px; }")
                                        .arg(radius));
            reference.setFixedSize(field->size());
            return cornerCover(&reference);
        };
        const QList<double> radius5 = drawnWithRadius(5);
        QVERIFY(difference(radius5, drawnWithRadius(4)) > 0.3); // the picture tells the two apart
        const double off = difference(cornerCover(field), radius5);
        QVERIFY2(off < 0.1, qPrintable(QString::number(off)));
        DialogHost::instance().close(dialog);
    }

    // Making an alias of a folder: rclone's refusal reaches the user with its
    // reason; an alias rclone took whose save could not be checked opens and
    // says so.
    void anAliasThatFailsSaysWhy() {
        QCoro::waitFor(Providers::instance().init());
        QVERIFY(Providers::instance().provider(QStringLiteral("alias")));
        QVERIFY(QDir().mkpath(work("gamma")));
        auto remote = RemoteItemPtr::create("work", "sftp");
        auto* view = new ExplorerView(ExplorerViewLayout::horizontal, {remote}, 0, 0, {}, {});
        m_window->layout()->addWidget(view);
        showWindow();
        const FileItemPtr gamma = treeNode(view, "gamma");
        QVERIFY(gamma);
        const auto alertText = [] {
            QWidget* top = DialogHost::instance().topDialog();
            const auto* l = top && top->objectName() == QLatin1String("alertDialog")
                                ? top->findChild<QLabel*>(QStringLiteral("dialogText"))
                                : nullptr;
            return l ? l->text() : QString();
        };
        const AppLocalizations& t = AppLocalizations::current();

        m_proxy->setRule([](const RcProxy::Request& r) {
            if (r.path == "/config/create")
                return RcProxy::Answer{500, R"({"error":"aliases are refused here","status":500})"};
            return RcProxy::Answer{};
        });
        QPointer<CreateAliasDialog> dialog = CreateAliasDialog::show(0, gamma, QStringLiteral("gammarefused"));
        QVERIFY(dialog);
        QVERIFY(!QCoro::waitFor(dialog->createAlias()));
        QCOMPARE(alertText(), t.createAsAliasFailedReason(QStringLiteral("aliases are refused here")));
        DialogHost::instance().closeTop();
        QVERIFY(dialog);  // kept open to try again
        DialogHost::instance().close(dialog);

        bool created = false;
        m_proxy->setRule([&created](const RcProxy::Request& r) {
            if (r.path == "/config/create")
                created = true;
            else if (created && r.path == "/config/get")
                return RcProxy::Answer{500, R"({"error":"read back refused","status":500})"};
            return RcProxy::Answer{};
        });
        dialog = CreateAliasDialog::show(0, gamma, QStringLiteral("gammaunchecked"));
        QVERIFY(QCoro::waitFor(dialog->createAlias()));
        QCOMPARE(m_rclone->remoteSettings(QStringLiteral("gammaunchecked")).value("type").toString(), QStringLiteral("alias"));
        QTRY_VERIFY(!dialog);
        const QString marker(QChar(0x1));
        const QString words = t.remoteSaveNotChecked(QStringLiteral("gammaunchecked"), marker);
        QVERIFY2(alertText().startsWith(words.section(marker, 0, 0)), qPrintable(alertText()));
        QVERIFY2(alertText().contains(QLatin1String("read back refused")), qPrintable(alertText()));
        DialogHost::instance().closeTop();
        m_proxy->setRule({});
        m_rclone->call(QStringLiteral("config/delete"), {{QStringLiteral("name"), QStringLiteral("gammaunchecked")}});
    }

    // The failed folder and a refused name, in each theme and language: the
    // red texts stay readable on their backgrounds, and the pictures go to
    // build/tests/grabs for a look by eye.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        // A root in that theme and language sets them for every view; the test
        // window takes its palette.
        ThemedRoot themed(m_settings.prefs(), dark, UILanguage(language));
        m_window->setPalette(AppTheme::current().palette());
        m_window->setStyleSheet(AppTheme::current().styleSheet());
        DialogHost::instance().attach(m_window.get());
        QVERIFY(writeFile(work("sub/in.txt"), "i"));
        m_proxy->setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/operations/list" && r.body.value("remote").toString() == "sub") {
                a.status = 500;
                a.body = R"({"error":"directory not found","status":500})";
            }
            return a;
        });
        ExplorerView* view = addTab("work", 0);
        m_window->resize(1000, 600);
        showWindow();
        ExplorerListView* list = view->list();
        QVERIFY(listShows(view, "", work()));
        list->onDataRowDoubleTap(row(list, "sub"));
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && list->listFailure(), 30000);
        auto* failure = list->findChild<QLabel*>("listFailure");
        QVERIFY(failure && failure->isVisible());
        const QImage shot = m_window->grab().toImage();
        QVERIFY(shot.save(grabPath("explorer-list-failure")));
        const QColor text = failure->palette().color(QPalette::WindowText);
        const QColor behind = shot.pixelColor(failure->mapTo(m_window.get(), QPoint(1, 1)));
        QVERIFY2(contrast(text, behind) >= 4.5, qPrintable(text.name() + " on " + behind.name()));
        VERIFY_READABLE(m_window.get());

        view->commands().onCreateDirectory(list->currentFolder());
        QLineEdit* field = nullptr;
        QTRY_VERIFY((field = nameField()));
        field->insert("..");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(nameRefusal() && nameRefusal()->isVisible());
        QWidget* dialog = dialogprobe::openDialog("nameDialog");
        QVERIFY(dialog->width() <= 1280 && dialog->height() <= 800);
        const QImage dialogShot = m_window->grab().toImage();
        QVERIFY(dialogShot.save(grabPath("name-dialog-refusal")));
        const QColor reasonText = nameRefusal()->palette().color(QPalette::WindowText);
        const QColor reasonBehind = dialogShot.pixelColor(nameRefusal()->mapTo(m_window.get(), QPoint(1, 1)));
        QVERIFY2(contrast(reasonText, reasonBehind) >= 4.5,
                 qPrintable(reasonText.name() + " on " + reasonBehind.name()));
        // The reason is shown whole: the dialog holds the label's full width.
        QVERIFY(nameRefusal()->width() >= nameRefusal()->sizeHint().width());
        QVERIFY(dialog->rect().contains(nameRefusal()->mapTo(dialog, QPoint(nameRefusal()->width() - 1, 0))));
        VERIFY_READABLE(m_window.get());
        dialogprobe::closeAll();
    }

private:
    static double luminance(const QColor& c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    }
    static double contrast(const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // rclone's number of transfers for the uploads and downloads of ten files
    // (its default is 4): that many copies are under way at once, the rest wait.
    static constexpr int kInFlight = 5;
    struct TransfersSetTo {
        TransfersSetTo(const RcloneServer& rclone, int n) : server(rclone) {
            ok = server.call(QStringLiteral("options/set"), QJsonObject{{"main", QJsonObject{{"Transfers", n}}}})
                     .status == 200;
        }
        ~TransfersSetTo() {
            server.call(QStringLiteral("options/set"), QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        }
        const RcloneServer& server;
        bool ok = false;
    };
};

QTEST_MAIN(TestExplorerViewCommands)
#include "tst_explorer_view_commands.moc"
