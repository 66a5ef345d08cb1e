// Drag and drop between explorer views, offscreen: the feedback, the targets'
// answers and frames, the drop's confirmation, and files from the desktop,
// against a real rclone (a local tree reached as the alias remote "work").
#include "controller/connection_controller.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/provider/drag_target_provider.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_test_helpers.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "support/ui/dialog_probe.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_drag_drop.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/components/folder_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QElapsedTimer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace rctest;
using namespace fileoptest;

namespace {
// Where a drag's picture first shows, and where the pointer is at that moment.
class FeedbackCatcher : public QObject {
public:
    bool shown = false;
    QPoint topLeft;
    QPoint pointer;
    Qt::WindowFlags flags;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (auto* f = qobject_cast<DragFeedback*>(watched); f && e->type() == QEvent::Show && !shown) {
            shown = true;
            topLeft = f->pos();
            pointer = QCursor::pos();
            flags = f->windowFlags();
        }
        return false;
    }
};

// The first folder row of an explorer view's tree with that name (the root: empty).
FileItemPtr treeRow(ExplorerView& view, const QString& name) {
    FolderTreeWidget* tree = view.tree()->tree();
    QList<QModelIndex> open{QModelIndex()};
    while (!open.isEmpty()) {
        const QModelIndex parent = open.takeFirst();
        for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
            const QModelIndex at = tree->model()->index(r, 0, parent);
            const FileItemPtr item = tree->folderModel()->itemAt(at);
            if (item && (name.isEmpty() ? !item->Parent && item->Path.isEmpty() : item->Name == name))
                return item;
            open << at;
        }
    }
    return {};
}

// Opens the root of an explorer view's tree (its folders listed) with its expander.
void openTreeRoot(ExplorerView& view) {
    FolderTreeWidget* tree = view.tree()->tree();
    FileItemPtr root;
    QTRY_VERIFY_WITH_TIMEOUT((root = treeRow(view, QString())) && tree->expanderRect(root).isValid(), 20000);
    if (!tree->isItemExpanded(root))
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->expanderRect(root).center());
    QTRY_VERIFY_WITH_TIMEOUT(tree->isItemExpanded(root), 20000);
}
} // namespace

class TestExplorerDragDrop : public QObject {
    Q_OBJECT
    WorkServer m_work;
    InstalledSettings m_settings;
    QWidget m_window;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

    // Sends a drag of `data` to the list's table at `pos` (enter, move), then drops it when asked.
    static bool dragOver(ExplorerListView* list, QMimeData* data, QPoint pos,
                         Qt::KeyboardModifiers mods = {}) {
        QWidget* target = list->table()->viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(target, &move);
        return move.isAccepted();
    }
    static bool dropOn(ExplorerListView* list, QMimeData* data, QPoint pos, Qt::KeyboardModifiers mods = {}) {
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, mods);
        QApplication::sendEvent(list->table()->viewport(), &drop);
        return drop.isAccepted();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
        m_window.resize(1000, 700);
        DialogHost::instance().attach(&m_window);
        m_window.show();
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        DialogHost::instance().attach(nullptr);
        m_work.stop();
    }
    void init() {
        QVERIFY(m_work.startTest());
        m_settings->updateConfirmDragAndDrop(false);
        Global::logger().clear();
    }
    void cleanup() {
        dialogprobe::closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    // The payload travels as the records themselves, within this process.
    void payloadRoundTrip() {
        const FileItemPtr a = child(folder("work", "x"), "a.txt");
        std::unique_ptr<QMimeData> data(explorer_dnd::makeMimeData({a}));
        const auto items = explorer_dnd::itemsOf(data.get());
        QVERIFY(items);
        QCOMPARE(items->first(), a);
        std::unique_ptr<QMimeData> newer(explorer_dnd::makeMimeData({a}));
        QVERIFY(!explorer_dnd::itemsOf(data.get())); // an old drag's data names nothing
        QMimeData foreign;
        foreign.setData(explorer_dnd::kMimeType, "1");
        QVERIFY(!explorer_dnd::itemsOf(&foreign));
    }

    // "Move to" on the same remote without Ctrl, "Copy to" with it (and the
    // reverse across remotes), "Cannot drop here" without a target; live.
    void feedbackFollowsTargetAndCtrl() {
        const AppLocalizations& t = AppLocalizations::current();
        const FileItemPtr dragged = child(folder("work", "a"), "f.txt");
        const FileItemPtr photos = folder("work", "Photos");
        ctrlKeyDownProvider().setKeyDown(false);
        DragFeedback feedback(dragged, photos, false);
        QCOMPARE(feedback.text(), t.moveTo() + " Photos");
        ctrlKeyDownProvider().setKeyDown(true); // pressed during the drag
        QCOMPARE(feedback.text(), t.copyTo() + " Photos");
        dragTargetProvider().setTarget(folder("other", "Photos"));
        QCOMPARE(feedback.text(), t.moveTo() + " Photos");
        dragTargetProvider().setTarget({});
        QCOMPARE(feedback.text(), t.cannotDropHere());
        feedback.setControlKeyPressed(false); // as read from a drag event
        dragTargetProvider().setTarget(folder("other", ""));
        QCOMPARE(feedback.text(), t.copyTo() + " other"); // a root shows its remote
        ctrlKeyDownProvider().setKeyDown(false);
        dragTargetProvider().setTarget({});
    }

    // The picture under the pointer: the file list's has its top-left corner
    // at the pointer, the folder tree's stays held where the name was grabbed.
    // It takes no input, so that the window system never takes it for where
    // the drag would drop.
    void feedbackHeldWhereGrabbed_data() {
        QTest::addColumn<bool>("fromTree");
        QTest::newRow("file list") << false;
        QTest::newRow("folder tree") << true;
    }
    void feedbackHeldWhereGrabbed() {
        QFETCH(bool, fromTree);
        QVERIFY(writeFile(work("grab/inner/g.txt"), "g"));
        ExplorerView view(ExplorerViewLayout::horizontal, {RemoteItemPtr::create("work", "alias")}, 0, 0, {}, {},
                          &m_window);
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        view.onFolderSelectedByTreeView(folder("work", "grab"));
        QWidget* viewport = nullptr;
        QPoint press;
        QPoint offset;
        if (fromTree) {
            FolderTreeWidget* tree = view.tree()->tree();
            FileItemPtr row;
            openTreeRoot(view);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2_WITH_TIMEOUT((row = treeRow(view, "grab")) && tree->nameRect(row).width() > 30, "no row for the folder grab in the tree", 20000);
            const QRect name = tree->nameRect(row);
            offset = QPoint(name.width() / 2, name.height() / 2 + 3);
            press = name.topLeft() + offset;
            viewport = tree->viewport();
        } else {
            ExplorerListModel* model = view.list()->table()->listModel();
            int fileRow = -1;
            const auto rowOfInner = [model] {
                for (int r = 0; r < model->rowCount(); ++r)
                    if (model->item(r) && model->item(r)->Name == "inner")
                        return r;
                return -1;
            };
            QTRY_VERIFY2_WITH_TIMEOUT((fileRow = rowOfInner()) >= 0, "no row for the folder inner in the list", 20000);
            const QRect name = view.list()->table()->nameLabelRect(fileRow);
            press = name.topLeft() + QPoint(name.width() / 2, name.height() / 2 + 2);
            viewport = view.list()->table()->viewport();
        }
        QVERIFY(viewport->rect().contains(press));
        const QPoint moved = press + QPoint(QApplication::startDragDistance() + 8, 4);
        QCursor::setPos(viewport->mapToGlobal(moved));
        QApplication::processEvents();
        FeedbackCatcher catcher;
        qApp->installEventFilter(&catcher);
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        QTest::mouseMove(viewport, moved);
        qApp->removeEventFilter(&catcher);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, moved);
        QVERIFY2(catcher.shown, "the drag showed no picture");
        QCOMPARE(catcher.pointer, viewport->mapToGlobal(moved));
        QCOMPARE(catcher.topLeft, catcher.pointer - offset);
        QVERIFY(catcher.flags.testFlag(Qt::WindowTransparentForInput));
    }

    // The confirmation: Cancel leaves everything, OK moves; unticking the box
    // stores the setting at once and later drops go without asking.
    void confirmation() {
        QVERIFY(writeFile(work("a/f.txt"), "f"));
        QVERIFY(writeFile(work("a/g.txt"), "g"));
        QVERIFY(QDir().mkpath(work("b")));
        m_settings->updateConfirmDragAndDrop(true);
        const FileItemPtr a = folder("work", "a");
        const FileItemPtr b = folder("work", "b");
        b->Parent = folder("work", "");
        explorer_dnd::onDrop({child(a, "f.txt")}, b, false, false, false, {});
        QWidget* dialog = dialogprobe::openDialog("confirmDropDialog");
        QVERIFY(dialog);
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QCOMPARE(title->text(), QStringLiteral("Are you sure you want to move 1 item to b?"));
        QVERIFY(dialogprobe::press(dialog, "cancelButton"));
        QTRY_VERIFY(!dialogprobe::openDialog("confirmDropDialog"));
        QTest::qWait(50);
        QVERIFY(exists(work("a/f.txt")));

        explorer_dnd::onDrop({child(a, "f.txt")}, b, false, false, false, {});
        dialog = dialogprobe::openDialog("confirmDropDialog");
        QVERIFY(dialog);
        auto* box = dialog->findChild<QCheckBox*>("confirmDragAndDropBox");
        QVERIFY(box && box->isChecked());
        box->setChecked(false);
        QVERIFY(!m_settings->state().confirmDragAndDrop);
        QVERIFY(dialogprobe::press(dialog, "okButton"));
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("b/f.txt")) && !exists(work("a/f.txt")), 20000);

        // No dialog now; Ctrl on the same remote copies.
        explorer_dnd::onDrop({child(a, "g.txt")}, b, true, false, false, {});
        QVERIFY(!dialogprobe::openDialog("confirmDropDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("b/g.txt")), 20000);
        QVERIFY(exists(work("a/g.txt")));
    }

    // The root's confirmation names the remote; a drop on a file goes to its folder.
    void rootNamedAndFileTargetMeansItsFolder() {
        QVERIFY(writeFile(work("a/f.txt"), "f"));
        QVERIFY(writeFile(work("b/x.txt"), "x"));
        m_settings->updateConfirmDragAndDrop(true);
        explorer_dnd::onDrop({child(folder("work", "a"), "f.txt")}, folder("work", ""), false, false, false, {});
        QWidget* dialog = dialogprobe::openDialog("confirmDropDialog");
        QVERIFY(dialog);
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QCOMPARE(title->text(), QStringLiteral("Are you sure you want to move 1 item to work?"));
        dialogprobe::closeAll();
        m_settings->updateConfirmDragAndDrop(false);
        const FileItemPtr b = folder("work", "b");
        explorer_dnd::onDrop({child(folder("work", "a"), "f.txt")}, child(b, "x.txt"), false, false, false, {});
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("b/f.txt")), 20000);
    }

    // A list of a real tab: a drag from another folder is taken (green) and
    // dropped into the list's folder; the list's own items are refused (red).
    void listTargetsAnswerAndDrop() {
        QVERIFY(writeFile(work("src/m.txt"), "m"));
        QVERIFY(writeFile(work("dst/here.txt"), "h"));
        ExplorerView view(ExplorerViewLayout::horizontal, {RemoteItemPtr::create("work", "alias")}, 0, 0, {}, {},
                          &m_window);
        view.resize(900, 600);
        view.show();
        const FileItemPtr dst = folder("work", "dst");
        view.onFolderSelectedByTreeView(dst);
        QTRY_VERIFY_WITH_TIMEOUT(view.list()->currentFolder() && view.list()->currentFolder()->Path == "dst",
                                 20000);
        ExplorerListView* list = view.list();
        const QPoint empty(list->table()->viewport()->width() - 5, list->table()->viewport()->height() - 5);

        std::unique_ptr<QMimeData> own(explorer_dnd::makeMimeData({child(dst, "here.txt")}));
        QVERIFY(!dragOver(list, own.get(), empty));
        QVERIFY(list->isDragOver());
        QVERIFY(!list->canAcceptDrop());
        QVERIFY(!dragTargetProvider().state());
        QDragLeaveEvent leave;
        QApplication::sendEvent(list->table()->viewport(), &leave);
        QVERIFY(!list->isDragOver());

        std::unique_ptr<QMimeData> other(explorer_dnd::makeMimeData({child(folder("work", "src"), "m.txt")}));
        QVERIFY(dragOver(list, other.get(), empty));
        QVERIFY(list->isDragOver() && list->canAcceptDrop());
        QCOMPARE(dragTargetProvider().state()->Path, QStringLiteral("dst"));
        QVERIFY(dropOn(list, other.get(), empty));
        QVERIFY(!list->isDragOver());
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/m.txt")) && !exists(work("src/m.txt")), 20000);
    }

    // Files from the desktop keep their own folders; a name holding "\" is one
    // name on this system; a vanished path abandons the drop.
    void desktopItemsKeepTheirFolders() {
        QVERIFY(writeFile(m_work.data + "/desk/one/a.txt", "a"));
        QVERIFY(writeFile(m_work.data + "/desk/two/a.txt", "other a"));
        QVERIFY(writeFile(m_work.data + "/desk/two/x\\y.txt", "bs"));
        QVERIFY(QDir().mkpath(m_work.data + "/desk/two/dir"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_work.data + "/desk/one/a.txt"),
                      QUrl::fromLocalFile(m_work.data + "/desk/two/x\\y.txt"),
                      QUrl::fromLocalFile(m_work.data + "/desk/two/dir")});
        const auto items = explorer_dnd::desktopItems(&data);
        QVERIFY(items);
        QCOMPARE(items->size(), 3);
        QCOMPARE(items->at(0)->Remote, QStringLiteral("/"));
        QCOMPARE(items->at(0)->Path, (m_work.data + "/desk/one/a.txt").mid(1));
        QCOMPARE(items->at(1)->Name, QStringLiteral("x\\y.txt"));
        QCOMPARE(items->at(1)->Path, (m_work.data + "/desk/two/x\\y.txt").mid(1));
        QCOMPARE(items->at(1)->Size, 2);
        QVERIFY(!items->at(1)->ModTime.isEmpty());
        QVERIFY(items->at(2)->IsDir);
        QCOMPARE(items->at(2)->Size, 0);
        QVERIFY(items->at(2)->ModTime.isEmpty());
        QCOMPARE(items->at(0)->Parent->Path, (m_work.data + "/desk/one").mid(1));

        QMimeData gone;
        gone.setUrls({QUrl::fromLocalFile(m_work.data + "/desk/one/a.txt"),
                      QUrl::fromLocalFile(m_work.data + "/desk/nope.txt")});
        QVERIFY(!explorer_dnd::desktopItems(&gone));

        // Copied into a remote folder: exactly those files, from their own folders.
        QVERIFY(QDir().mkpath(work("in")));
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(m_work.data + "/desk/one/a.txt"),
                     QUrl::fromLocalFile(m_work.data + "/desk/two/x\\y.txt")});
        explorer_dnd::onDrop(*explorer_dnd::desktopItems(&two), folder("work", "in"), false, false, false, {});
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work("in")), (QStringList{"a.txt", "x\\y.txt"}), 20000);
        // The local backend writes under the final name: the bytes may follow the name.
        QTRY_COMPARE(readFile(work("in/a.txt")), QByteArray("a"));
        QTRY_COMPARE(readFile(work("in/x\\y.txt")), QByteArray("bs"));
        QVERIFY(exists(m_work.data + "/desk/one/a.txt")); // copied, not moved

        // The same drive's local-disk tab moves.
        QVERIFY(QDir().mkpath(m_work.data + "/desk/three"));
        QMimeData one;
        one.setUrls({QUrl::fromLocalFile(m_work.data + "/desk/one/a.txt")});
        explorer_dnd::onDrop(*explorer_dnd::desktopItems(&one), folder("/", (m_work.data + "/desk/three").mid(1)),
                             false, false, false, {});
        QTRY_VERIFY_WITH_TIMEOUT(exists(m_work.data + "/desk/three/a.txt") && !exists(m_work.data + "/desk/one/a.txt"),
                                 20000);
    }

    // Desktop items dropped on the local-disk tab showing the folder they lie in stay
    // where they are: an empty folder moved onto itself used to be removed afterwards.
    void desktopDropOntoItsOwnFolder() {
        QVERIFY(QDir().mkpath(m_work.data + "/desk4/empty"));
        QVERIFY(writeFile(m_work.data + "/desk4/f.txt", "f"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_work.data + "/desk4/empty"),
                      QUrl::fromLocalFile(m_work.data + "/desk4/f.txt")});
        const auto items = explorer_dnd::desktopItems(&data);
        QVERIFY(items);
        explorer_dnd::onDrop(*items, folder("/", (m_work.data + "/desk4").mid(1)), false, false, false, {});
        // A drop elsewhere afterwards shows that the first one has been handled.
        QVERIFY(QDir().mkpath(m_work.data + "/desk4b"));
        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(m_work.data + "/desk4/f.txt")});
        explorer_dnd::onDrop(*explorer_dnd::desktopItems(&other), folder("work", ""), false, false, false, {});
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("f.txt")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QVERIFY(QFileInfo(m_work.data + "/desk4/empty").isDir());
        QCOMPARE(readFile(m_work.data + "/desk4/f.txt"), QByteArray("f"));
    }

    // Pictures of the feedback and of the confirmation, in build/tests/grabs, and what a user would notice in them.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_settings.prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        root.resize(1000, 760);
        root.show();
        DialogHost::instance().attach(&root);
        const FileItemPtr dragged = child(folder("work", "a"), "f.txt");
        DragFeedback move(dragged, folder("work", "Photos"), false);
        DragFeedback copy(dragged, folder("other", "Photos"), false);
        DragFeedback refused(dragged, {}, false);
        const std::pair<DragFeedback*, QString> feedbacks[] = {
            {&move, QStringLiteral("drag-move")}, {&copy, QStringLiteral("drag-copy")}, {&refused, QStringLiteral("drag-refused")}};
        for (const auto& [feedback, name] : feedbacks) {
            feedback->show();
            QVERIFY(QTest::qWaitForWindowExposed(feedback));
            QVERIFY(feedback->grab().save(grabPath(name)));
            VERIFY_READABLE(feedback);
            if (feedback == &refused) {
                // The refusal's mark is the error sign: a filled red disc, standing out 3:1.
                auto* icon = refused.findChild<QLabel*>(QStringLiteral("dragFeedbackIcon"));
                QVERIFY(icon);
                const QImage mark = icon->pixmap().toImage();
                int red = 0;
                for (int y = 0; y < mark.height(); ++y)
                    for (int x = 0; x < mark.width(); ++x) {
                        const QColor c = mark.pixelColor(x, y);
                        red += c.alpha() > 200 && c.red() > 60 && c.green() < 30 && c.blue() < 30 ? 1 : 0;
                    }
                QVERIFY2(red * 100 >= 35 * mark.width() * mark.height(),
                         qPrintable(QStringLiteral("%1 red pixels of %2").arg(red).arg(mark.width() * mark.height())));
                const QRect at(icon->contentsRect().center() - QPoint(10, 10), QSize(20, 20));
                const double contrast = uitest::markContrast(&refused, icon, at);
                QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("error mark: %1:1").arg(contrast, 0, 'f', 2)));
            }
            feedback->hide();
        }
        m_settings->updateConfirmDragAndDrop(true);
        QList<FileItemPtr> items;
        for (int i = 0; i < 12; ++i) {
            FileItemPtr f = child(folder("work", "a"), QStringLiteral("holiday-photo-%1.jpg").arg(i));
            f->Size = 1024 * 1024 * (i + 1);
            f->ModTime = QStringLiteral("2026-05-01T14:03:07Z");
            items << f;
        }
        items << child(folder("work", "a"), "Documents", true);
        const FileItemPtr photos = folder("work", "Photos");
        photos->Parent = folder("work", "");
        explorer_dnd::onDrop(items, photos, true, false, false, {});
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        // The question shows whole once drawn.
        auto* question = DialogHost::instance().topDialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(question);
        QTRY_VERIFY(question->height() >= question->heightForWidth(question->width()));
        QVERIFY(root.grab().save(grabPath(QStringLiteral("drop-confirmation"))));
        VERIFY_READABLE(&root);
        dialogprobe::closeAll();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        m_settings->updateConfirmDragAndDrop(false);
        DialogHost::instance().attach(&m_window);
    }

    // A real drag with the pointer, driven by xdotool, from a file list and
    // from a folder tree (whose picture lies under the pointer): only under a
    // display (xvfb-run -a env QT_QPA_PLATFORM=xcb ./tst_explorer_drag_drop realDrag).
    void realDrag_data() {
        QTest::addColumn<bool>("fromTree");
        QTest::newRow("file list") << false;
        QTest::newRow("folder tree") << true;
    }
    void realDrag() {
        QFETCH(bool, fromTree);
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) QSKIP("needs xdotool");
        const QString name = fromTree ? QStringLiteral("tree-moved") : QStringLiteral("moved-by-drag.txt");
        // The tree's folder at the top, beside the one the left tab shows.
        QVERIFY(writeFile(work(fromTree ? "tree-moved/t.txt" : "src/moved-by-drag.txt"), "m"));
        QVERIFY(QDir().mkpath(work("dst")));
        QWidget window;
        window.resize(1300, 600);
        auto* row = new QHBoxLayout(&window);
        auto* left = new ExplorerView(ExplorerViewLayout::horizontal,
                                      {RemoteItemPtr::create("work", "alias")}, 0, 0, {}, {});
        auto* right = new ExplorerView(ExplorerViewLayout::horizontal,
                                       {RemoteItemPtr::create("work", "alias")}, 1, 0, {}, {});
        row->addWidget(left);
        row->addWidget(right);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        left->onFolderSelectedByTreeView(folder("work", "src"));
        right->onFolderSelectedByTreeView(folder("work", "dst"));
        QWidget* from = nullptr;
        QPoint start;
        if (fromTree) {
            FolderTreeWidget* tree = left->tree()->tree();
            FileItemPtr grabbed;
            openTreeRoot(*left);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2_WITH_TIMEOUT((grabbed = treeRow(*left, name)) && tree->nameRect(grabbed).width() > 30,
                                      "no row for the folder in the tree", 20000);
            from = tree->viewport();
            // Held in the middle of the name: the picture lies under the pointer.
            start = from->mapToGlobal(tree->nameRect(grabbed).center());
        } else {
            ExplorerListModel* model = left->list()->table()->listModel();
            int fileRow = -1;
            QTRY_VERIFY_WITH_TIMEOUT((fileRow =
                                          [&] {
                                              for (int r = 0; r < model->rowCount(); ++r)
                                                  if (model->item(r) && model->item(r)->Name == name)
                                                      return r;
                                              return -1;
                                          }()) >= 0,
                                     20000);
            from = left->list()->table()->viewport();
            start = from->mapToGlobal(left->list()->table()->nameLabelRect(fileRow).center());
        }
        QWidget* to = right->list()->table()->viewport();
        const QPoint end = to->mapToGlobal(QPoint(to->width() / 2, to->height() - 40));
        bool pictureUnderPointer = false;
        QTimer look;
        look.setInterval(50);
        connect(&look, &QTimer::timeout, this, [&] {
            if (DragFeedback* f = DragFeedback::current())
                pictureUnderPointer = pictureUnderPointer || f->geometry().contains(QCursor::pos());
        });
        look.start();
        // The pointer goes one step at a time, each once the window has taken
        // the one before (a loaded machine may be slow to): pressed, the drag
        // under way, half-way, over the other list's folder, let go. The drag
        // runs a loop of its own, so the steps are taken from a timer.
        const QPoint nudge(start.x() + 30, start.y() + 5);
        const QPoint middle((start.x() + end.x()) / 2, end.y());
        const auto overDestination = [&] {
            const FileItemPtr& target = dragTargetProvider().state();
            return QCursor::pos() == end && target && target->Name == QLatin1String("dst");
        };
        struct Step {
            QStringList args;
            std::function<bool()> taken;
            QString what;
        };
        const QList<Step> steps{
            {{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
              QStringLiteral("mousedown"), QStringLiteral("1")},
             [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); },
             QStringLiteral("the press")},
            // Under the pointer lie the picture and the grabbed row: the row's
            // view answers (nothing is dropped onto itself), not the picture.
            {{QStringLiteral("mousemove"), QString::number(nudge.x()), QString::number(nudge.y())},
             [] { return DragFeedback::current() != nullptr && !DragFeedback::current()->dragTarget(); },
             QStringLiteral("the drag's start, answered by the view under the picture")},
            {{QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())},
             [&] { return QCursor::pos() == middle; },
             QStringLiteral("half-way")},
            {{QStringLiteral("mousemove"), QString::number(end.x()), QString::number(end.y())},
             overDestination,
             QStringLiteral("the other list's folder")},
            {{QStringLiteral("mouseup"), QStringLiteral("1")}, [] { return true; }, QStringLiteral("the release")},
        };
        int next = 0;
        bool stepRunning = false;
        bool grabbed = false;
        QProcess driver;
        QTimer stepper;
        stepper.setInterval(30);
        // The steps are waited for within the drag's own loop, where the
        // test's limit cannot end the wait: each step has a limit of its own,
        // at which the drag is ended and the step named.
        constexpr qint64 kStepLimitMs = 20000;
        QElapsedTimer stepTime;
        QString stuck;
        const auto giveUp = [&] {
            stuck = QStringLiteral("the drag stopped before %1 (not taken within %2 s; the picture read \"%3\")")
                        .arg(steps.at(next).what)
                        .arg(kStepLimitMs / 1000)
                        .arg(DragFeedback::current() ? DragFeedback::current()->text() : QStringLiteral("no picture"));
            stepper.stop();
            driver.kill();
            driver.waitForFinished(5000);
            QDrag::cancel();
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        };
        connect(&stepper, &QTimer::timeout, this, [&] {
            if (stepRunning && stepTime.elapsed() > kStepLimitMs) {
                giveUp();
                return;
            }
            if (driver.state() != QProcess::NotRunning)
                return;
            if (stepRunning) {
                if (!steps.at(next).taken())
                    return;
                stepRunning = false;
                if (next == 3 && !grabbed) {
                    grabbed = true;
                    QGuiApplication::primaryScreen()->grabWindow(0).save(
                        grabPath(fromTree ? QStringLiteral("real-drag-tree") : QStringLiteral("real-drag")));
                }
                ++next;
            }
            if (next >= steps.size()) {
                stepper.stop();
                return;
            }
            stepRunning = true;
            stepTime.start();
            driver.start(QStringLiteral("xdotool"), steps.at(next).args);
        });
        stepper.start();
        QTRY_VERIFY2_WITH_TIMEOUT(next >= steps.size() || !stuck.isEmpty(),
                                  qPrintable(QStringLiteral("the drag stopped before %1")
                                                 .arg(next < steps.size() ? steps.at(next).what : QString())),
                                  60000);
        QVERIFY2(stuck.isEmpty(), qPrintable(stuck));
        QTRY_VERIFY_WITH_TIMEOUT(exists(work("dst/" + name)), 30000);
        QVERIFY(!exists(work(fromTree ? name : "src/" + name)));
        if (fromTree)
            QVERIFY2(pictureUnderPointer, "the tree's picture never lay under the pointer");
    }
};

QTEST_MAIN(TestExplorerDragDrop)
#include "tst_explorer_drag_drop.moc"
