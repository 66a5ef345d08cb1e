// The remote and folder browse dialog against a real rclone: the remote list,
// its jump and its keys (which move without choosing), the start path, the
// tree's scroll, OK in folder and file mode, sorting without listing again,
// and late or failed listings.

#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/tab_config.h"
#include "l10n/app_language.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

namespace {
// Creates a file of exactly the given number of bytes, which the sort by size depends on. The
// parent folder must already exist.
void touch(const QString& path, int size) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(size, 'x'));
}
} // namespace

// Runs the browse dialog against twenty local remotes. initTestCase creates their folders, starts
// rclone, loads the remote list and attaches the dialog host to a visible window, all of which the
// tests share. A test calls browse(), gets the dialog through top(), waits with waitOpened() for
// the start path to be walked, then uses the remote list, the folder tree or the file table. The
// task ends when the dialog closes and yields the chosen item or null. cleanup() closes whatever a
// test left open, so each test begins without a dialog.
class TestBrowseRemoteFolderDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    QWidget m_window;

    // Null when no dialog is open or when the top one is of another type.
    BrowseRemoteFolderDialog* top() {
        return qobject_cast<BrowseRemoteFolderDialog*>(DialogHost::instance().topDialog());
    }
    // Keeps the event loop running while it waits, so the listings can finish, and gives false
    // after 20 seconds.
    bool waitOpened(BrowseRemoteFolderDialog* d) {
        return QTest::qWaitFor([d] { return d->isOpened(); }, 20000);
    }
    // Clicks the name of a folder that the tree has already loaded; it lists nothing itself to
    // find the path.
    void clickName(BrowseRemoteFolderDialog* d, const QString& path) {
        FolderBrowser* b = d->browser();
        FileItemPtr target;
        // Walks the model depth first. Once target is set, the loop condition ends the loops on
        // all levels.
        std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
            for (int r = 0; r < b->model()->rowCount(parent) && !target; ++r) {
                const QModelIndex i = b->model()->index(r, 0, parent);
                if (b->model()->itemAt(i)->Path == path)
                    target = b->model()->itemAt(i);
                find(i);
            }
        };
        find({});
        QVERIFY(target);
        // A row outside the visible part can't be hit by a click in the viewport, so it is
        // scrolled into view before its rectangle is asked for.
        b->tree()->scrollTo(b->model()->indexForItem(target));
        QTest::mouseClick(b->tree()->viewport(), Qt::LeftButton, {}, b->tree()->nameRect(target).center());
    }

private slots:
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        const QString base = m_rclone->dataDir();
        QString conf;
        // The number fills both places marked %1, giving remotes r0 to r19, each an alias for the
        // folder of the same name.
        for (int i = 0; i < 20; ++i)
            conf += QStringLiteral("[r%1]\ntype = alias\nremote = %2/r%1\n\n").arg(i).arg(base);
        QVERIFY(QDir().mkpath(base + "/r0/a/b"));
        // The number is padded to two digits, c00 to c39, so that order by name equals order by
        // number. The row counts in treeScroll rely on this.
        for (int i = 0; i < 40; ++i)
            QVERIFY(QDir().mkpath(base + QStringLiteral("/r0/c%1").arg(i, 2, 10, QLatin1Char('0'))));
        // The sizes 5, 300 and 40 are all different, so each sort direction by size has exactly
        // one right order.
        touch(base + "/r0/a/zeta.txt", 5);
        touch(base + "/r0/a/Alpha.txt", 300);
        touch(base + "/r0/a/beta.pdf", 40);
        touch(base + "/r0/a/b/inner.txt", 1);
        // The other remotes have existing but empty folders: they list without an error and show
        // no rows.
        for (int i = 1; i < 20; ++i)
            QVERIFY(QDir().mkpath(base + QStringLiteral("/r%1").arg(i)));
        QFile f(m_rclone->configPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf.toUtf8());
        f.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        rctest::selectServer(*m_rclone);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        // Leaves "/" as the only local disk whatever the machine has, so the remote list always
        // has 21 rows: the disk and then the twenty remotes.
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("/");
        // Waits inside the listing service end at once, so no test spends real time in them.
        FileListingService::setWaiter([](qint64) -> QCoro::Task<void> { co_return; });
        m_window.resize(1400, 900);
        m_window.show();
        DialogHost::instance().attach(&m_window);
    }

    void cleanupTestCase() { FileListingService::resetTiming(); }

    // Runs after every test. A failed check returns early and would otherwise leave its dialog on
    // top for the next test to pick up.
    void cleanup() {
        while (DialogHost::instance().topDialog())
            DialogHost::instance().closeTop();
    }

    void openedWithoutRemote() {
        auto task = BrowseRemoteFolderDialog::browse("", "");
        auto* d = top();
        QVERIFY(d);
        QVERIFY(waitOpened(d));
        QCOMPARE(d->remoteNames().first(), QStringLiteral("/"));
        // One local disk and twenty remotes.
        QCOMPARE(d->remoteNames().size(), 21);
        QVERIFY(d->remoteList()->selectedItems().isEmpty());
        auto* stack = d->findChild<QLabel*>("pleaseSelectARemote");
        QVERIFY(stack && stack->isVisible());
        QCOMPARE(stack->text(), QStringLiteral("Please select a remote"));
        d->findChild<QAbstractButton*>("okButton")->click();
        const FileItemPtr result = QCoro::waitFor(std::move(task));
        QVERIFY(result);
        // The fallback "x" tells an unset remote from an empty one: only a remote that is set and
        // empty passes.
        QCOMPARE(result->Remote.value_or("x"), QString());
        QCOMPARE(result->Path, QString());
        QCOMPARE(result->Name, QStringLiteral("/"));
    }

    void remoteListJump_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("offset");
        // A remote far enough down the list is scrolled towards on opening, while the one at
        // position 5 leaves the list at its top.
        QTest::newRow("position 8") << 8 << 144;
        QTest::newRow("position 5") << 5 << 0;
    }
    void remoteListJump() {
        QFETCH(int, position);
        QFETCH(int, offset);
        // Local disks come before the remotes, so position 0 is "/" and the remotes start at 1.
        QStringList names = TabConfig::instance().localDisks();
        for (const auto& r : FetchRemoteList::instance().remoteItems())
            names << r->currentRemoteName;
        const QString remote = names.at(position);
        auto task = BrowseRemoteFolderDialog::browse(remote, "");
        auto* d = top();
        QVERIFY(waitOpened(d));
        QCOMPARE(d->remoteList()->verticalScrollBar()->value(), offset);
        QCOMPARE(d->remoteList()->selectedItems().size(), 1);
        QCOMPARE(d->remoteList()->selectedItems().first()->text(), remote);
        d->findChild<QAbstractButton*>("cancelButton")->click();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    void startPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");
        // The last part is selected without being listed: the root and a are listed, and a/b is
        // only found among a's children.
        QTest::newRow("/a/b") << "/a/b" << "a/b" << QStringList{"", "a"};
        // The trailing slash has a/b listed too, and the choice then stays on the remote's root.
        QTest::newRow("a/b/") << "a/b/" << "" << QStringList{"", "a", "a/b"};
        // The walk ends after a, where the name is not found, and the root stays chosen.
        QTest::newRow("missing") << "a/nothing" << "" << QStringList{"", "a"};
    }
    void startPath() {
        QFETCH(QString, path);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        auto task = BrowseRemoteFolderDialog::browse("r0", path);
        auto* d = top();
        QVERIFY(waitOpened(d));
        // The expected lists are written in sorted order, so only the model's keys need sorting.
        QStringList keys = d->browser()->model()->listedKeys();
        keys.sort();
        QCOMPARE(keys, listed);
        // Every folder listed on the way is open.
        const FileItemPtr root = d->browser()->rootItem();
        QVERIFY(d->browser()->tree()->isItemExpanded(root));
        // Looks at the root's direct children: a was listed and must be open, while c00 to c39
        // were not and must be closed.
        for (const FileItemPtr& child : *d->browser()->model()->listedChildren(root))
            QCOMPARE(d->browser()->tree()->isItemExpanded(child), listed.contains(child->Path));
        QCOMPARE(d->browser()->currentFolder()->Path, selected);
        d->findChild<QAbstractButton*>("okButton")->click();
        const FileItemPtr result = QCoro::waitFor(std::move(task));
        QVERIFY(result);
        QCOMPARE(result->Path, selected);
        QCOMPARE(*result->Remote, QStringLiteral("r0"));
    }

    // 20 pixels per counted row, and only from 10 rows down.
    void treeScroll_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("offset");
        // Below the root come a and then c00 to c07, which makes nine rows. That is under ten, so
        // the tree stays at the top.
        QTest::newRow("9 rows") << "c07" << 9 << 0;
        // The folder a and c00 to c10 make twelve rows, and 12 times 20 pixels is 240.
        QTest::newRow("12 rows") << "c10" << 12 << 240;
    }
    void treeScroll() {
        QFETCH(QString, path);
        QFETCH(int, rows);
        QFETCH(int, offset);
        auto task = BrowseRemoteFolderDialog::browse("r0", path);
        auto* d = top();
        QVERIFY(waitOpened(d));
        FolderBrowser* b = d->browser();
        // The row count and the scroll position are checked separately, so a failure shows which
        // of the two went wrong.
        QCOMPARE(b->calculateOffsetForExpandedNodes(b->rootItem(), b->currentFolder()), rows);
        QCOMPARE(b->tree()->verticalScrollBar()->value(), offset);
        d->findChild<QAbstractButton*>("cancelButton")->click();
        QCoro::waitFor(std::move(task));
    }

    void chooseAnotherRemote() {
        auto task = BrowseRemoteFolderDialog::browse("r0", "a");
        auto* d = top();
        QVERIFY(waitOpened(d));
        // The switch itself is immediate: the name and the current folder are r1's before its
        // listing has arrived, so only the listing is waited for.
        d->chooseRemote("r1");
        QCOMPARE(d->selectedRemoteName(), QStringLiteral("r1"));
        QCOMPARE(d->browser()->currentFolder()->Remote, std::optional<QString>("r1"));
        QTRY_VERIFY_WITH_TIMEOUT(d->browser()->model()->isListed(d->browser()->rootItem()), 20000);
        // Only the new root is listed, so the keys that r0 had listed ("" and possibly a) have not
        // been carried over.
        QCOMPARE(d->browser()->model()->listedKeys(), QStringList{""});
        QCOMPARE(d->browser()->model()->rowCount(d->browser()->model()->indexForItem(d->browser()->rootItem())), 0);
        d->findChild<QAbstractButton*>("okButton")->click();
        QCOMPARE(*QCoro::waitFor(std::move(task))->Remote, QStringLiteral("r1"));
    }

    // Opened on "r2", the remote list reached by Shift+Tab from the tree: the
    // keys move only the keyboard's row; the highlighted row stays the chosen
    // remote, whose tree is shown. Space chooses the row the keys are on: the
    // highlight and the tree follow it, and Return on it closes the dialog
    // with that remote.
    void remoteListKeysMoveWithoutChoosing_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("remote");
        // The list: "/" then the remotes by name (r0, r1, r10 … r19, r2 … r9); r2 is row 13.
        QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 14 << "r3";
        // Two rows up from 13 is 11; as r10 is row 3, row 11 is r18.
        QTest::newRow("Up twice") << QList<int>{Qt::Key_Up, Qt::Key_Up} << 11 << "r18";
        QTest::newRow("Down, Down, Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 14 << "r3";
        // The list has 21 rows, so the last one is row 20.
        QTest::newRow("End") << QList<int>{Qt::Key_End} << 20 << "r9";
        QTest::newRow("Home, Down") << QList<int>{Qt::Key_Home, Qt::Key_Down} << 1 << "r0";
    }
    void remoteListKeysMoveWithoutChoosing() {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(QString, remote);
        // Reads the selected rows, which is a different thing from the current row that the arrow
        // keys move. The test depends on keeping the two apart.
        const auto highlighted = [](QListWidget* list) {
            QStringList texts;
            for (const QListWidgetItem* item : list->selectedItems())
                texts << item->text();
            return texts;
        };
        auto task = BrowseRemoteFolderDialog::browse("r2", "");
        auto* d = top();
        QVERIFY(d);
        QVERIFY(waitOpened(d));
        QListWidget* list = d->remoteList();
        // Keyboard focus is only reported for the active window, so the window is activated before
        // focus is checked.
        m_window.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &m_window);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->browser()->tree()));
        // Each press goes to whatever has the focus at that moment, since it moves along the way.
        // The limit of ten keeps a broken tab order from looping forever; the comparison after the
        // loop then fails.
        for (int i = 0; i < 10 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->currentRow(), 13);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("r2"));
        QCOMPARE(highlighted(list), QStringList{"r2"});

        for (int key : keys)
            QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(list->currentRow(), row);
        QCOMPARE(list->currentItem()->text(), remote);
        // What the list shows as chosen is what the dialog has chosen.
        QCOMPARE(highlighted(list), QStringList{"r2"});
        // The dialog's name, the browser's remote and the result that would be given now must all
        // still be r2, so no part of the dialog has followed the arrows on its own.
        QCOMPARE(d->selectedRemoteName(), QStringLiteral("r2"));
        QCOMPARE(d->browser()->remoteName(), QStringLiteral("r2"));
        QCOMPARE(*d->result()->Remote, QStringLiteral("r2"));

        // From here the highlight, the dialog and the tree all have to move to the row the keys
        // are on.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(d->selectedRemoteName(), remote);
        QCOMPARE(d->browser()->remoteName(), remote);
        QCOMPARE(highlighted(list), QStringList{remote});
        QTRY_VERIFY_WITH_TIMEOUT(d->browser()->model()->isListed(d->browser()->rootItem()), 20000);
        // The row is already the chosen remote, so Return finishes the dialog. No folder was
        // picked, hence the empty path.
        QTest::keyClick(list, Qt::Key_Return);
        const FileItemPtr result = QCoro::waitFor(std::move(task));
        QVERIFY(result);
        QCOMPARE(*result->Remote, remote);
        QCOMPARE(result->Path, QString());
    }

    // Opened with no remote chosen (the compare window asking for a side's
    // folder): the keys start in the remote list, and what assistive
    // technology finds focused there (the list's focused row) is the row the
    // keys are on, as the arrows move it. Return chooses the row and takes the
    // keys on to that remote's folders, whose focused row is then what it finds.
    void screenReaderFollowsTheKeysWithoutARemote() {
        // Qt keeps accessibility support inactive until something asks for it, so the test
        // switches it on itself.
        QAccessible::setActive(true);
        m_window.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &m_window);
        auto task = BrowseRemoteFolderDialog::browse("", "");
        auto* d = top();
        QVERIFY(d);
        QVERIFY(waitOpened(d));
        QListWidget* list = d->remoteList();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // The focused part of the widget with the focus, as assistive technology asks for it.
        const auto focusedPart = []() -> QString {
            // Goes from the focused widget to its accessible interface and on to the focused
            // child. An empty string means that one of these is missing or that the child does not
            // report itself as focused.
            QWidget* f = QApplication::focusWidget();
            QAccessibleInterface* iface = f ? QAccessible::queryAccessibleInterface(f) : nullptr;
            QAccessibleInterface* child = iface ? iface->focusChild() : nullptr;
            return child && child->state().focused ? child->text(QAccessible::Name) : QString();
        };
        QTRY_VERIFY(list->currentItem());
        QCOMPARE(focusedPart(), list->currentItem()->text());
        QTest::keyClick(list, Qt::Key_Down);
        // The first press leads from "/" in row 0 to r0 in row 1, and the selected remote stays
        // empty, so moving has chosen nothing.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("r0"));
        QCOMPARE(focusedPart(), QStringLiteral("r0"));
        QVERIFY(d->selectedRemoteName().isEmpty());

        // Return chooses r0; the keys go on to its folders.
        QTest::keyClick(list, Qt::Key_Return);
        // Unlike in the test above, r0 was not the chosen remote yet, so this Return chooses it
        // and leaves the dialog open.
        QCOMPARE(d->selectedRemoteName(), QStringLiteral("r0"));
        QWidget* tree = d->browser()->tree();
        QTRY_COMPARE(QApplication::focusWidget(), tree);
        QTRY_VERIFY_WITH_TIMEOUT(d->browser()->model()->isListed(d->browser()->rootItem()), 20000);
        // The tree can hold the focus before it has a focused row to report, so the name is waited
        // for before it is compared.
        QTRY_VERIFY(!focusedPart().isEmpty());
        QCOMPARE(focusedPart(), d->browser()->model()->indexForItem(d->browser()->currentFolder()).data().toString());
        // Return there takes the remote's root, as OK does.
        QTest::keyClick(tree, Qt::Key_Return);
        const FileItemPtr result = QCoro::waitFor(std::move(task));
        QVERIFY(result);
        QCOMPARE(*result->Remote, QStringLiteral("r0"));
        QCOMPARE(result->Path, QString());
    }

    // A listing of the first remote that ends after another remote was
    // chosen does not appear in the new tree.
    void lateListingOfPreviousRemoteIsDropped() {
        auto task = BrowseRemoteFolderDialog::browse("", "");
        auto* d = top();
        QVERIFY(waitOpened(d));
        // The replacement holds back r0's listings by 300 milliseconds and passes all others
        // straight on to the real fetch. The folder is taken by value, so the coroutine keeps it
        // alive while it is suspended, and nothing is captured.
        d->browser()->model()->setLister([](FileItemPtr folder, QPointer<API::CancelToken>) -> QCoro::Task<FileListing> {
            if (folder->Remote == QStringLiteral("r0")) {
                QTimer t;
                t.start(300);
                co_await t;
            }
            co_return co_await fetchChildFileItemsResult(folder, true);
        });
        d->chooseRemote("r0");
        // Makes sure that r0's listing is under way; otherwise the switch to r2 could come first
        // and there would be no late result to drop.
        QTRY_VERIFY(d->browser()->model()->anyLoading());
        d->chooseRemote("r2");
        QTRY_VERIFY_WITH_TIMEOUT(d->browser()->model()->isListed(d->browser()->rootItem()), 20000);
        // Twice the delay given to r0, so its listing has had time to end before the tree is
        // examined.
        QTest::qWait(600);
        // The folder of r2 is empty while r0 has 41 folders at its top, so any row here would come
        // from the wrong remote.
        QCOMPARE(d->browser()->model()->rowCount(d->browser()->model()->indexForItem(d->browser()->rootItem())), 0);
        QVERIFY(!d->browser()->model()->anyLoading());
        d->findChild<QAbstractButton*>("cancelButton")->click();
        QCoro::waitFor(std::move(task));
    }

    void fileMode() {
        auto task = BrowseRemoteFolderDialog::browse("r0", "", QStringLiteral("Select file to import"), true);
        auto* d = top();
        QVERIFY(waitOpened(d));
        QVERIFY(!d->isFilePaneShown());
        QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Select file to import"));
        d->chooseRemote("r0");
        QTRY_VERIFY_WITH_TIMEOUT(d->browser()->model()->isListed(d->browser()->rootItem()), 20000);
        // The file pane is hidden until a folder is clicked. The folder a also contains b, but
        // only its three files are counted.
        clickName(d, "a");
        QVERIFY(d->isFilePaneShown());
        QTRY_VERIFY_WITH_TIMEOUT(!d->isLoadingFiles() && d->fileList().size() == 3, 20000);
        QStringList names;
        for (const auto& f : d->fileList())
            names << f->Name;
        QCOMPARE(names, (QStringList{"Alpha.txt", "beta.pdf", "zeta.txt"}));
        // A sort reorders what is loaded without listing again.
        const int listings = d->fileListingCount();
        d->fileTable()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);  // Size
        QTRY_VERIFY(!d->isLoadingFiles());
        QCOMPARE(d->fileListingCount(), listings);
        names.clear();
        for (const auto& f : d->fileList())
            names << f->Name;
        // Descending by size gives 300, 40 and 5 bytes, which happens to be the order by name as
        // well. The ascending sort below is what shows a change, with the 5-byte zeta.txt first.
        QCOMPARE(names, (QStringList{"Alpha.txt", "beta.pdf", "zeta.txt"}));
        d->fileTable()->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
        QTRY_VERIFY(!d->isLoadingFiles());
        QCOMPARE(d->fileList().first()->Name, QStringLiteral("zeta.txt"));
        QCOMPARE(d->fileListingCount(), listings);

        // No file chosen: OK gives nothing; a chosen file stays the result
        // after another folder is clicked.
        QVERIFY(!d->result());
        // With 40 bytes, beta.pdf lies between the other two, so it is at index 1 in either
        // direction. The click below relies on that row.
        const FileItemPtr beta = d->fileList().at(1);
        QTest::mouseClick(d->fileTable()->viewport(), Qt::LeftButton, {},
                          d->fileTable()->visualRect(d->fileTable()->model()->index(1, 0)).center());
        QCOMPARE(d->selectedFile(), beta);
        const int before = d->fileListingCount();
        clickName(d, "c00");
        // The count must be part of the condition: before the new listing starts, nothing is
        // loading either, and the old files would still be there.
        QTRY_VERIFY_WITH_TIMEOUT(!d->isLoadingFiles() && d->fileListingCount() == before + 1, 20000);
        QVERIFY(d->fileList().isEmpty());
        d->findChild<QAbstractButton*>("okButton")->click();
        const FileItemPtr result = QCoro::waitFor(std::move(task));
        // Compares with the very item that was clicked, although the table now shows the empty
        // folder c00.
        QCOMPARE(result, beta);
        QCOMPARE(result->Path, QStringLiteral("a/beta.pdf"));
    }

    // A click beside the dialog keeps the choice open; Escape cancels it, as
    // Cancel does.
    void outsideClickKeepsItOpenEscapeCancels() {
        auto task = BrowseRemoteFolderDialog::browse("r0", "a");
        auto* d = top();
        QVERIFY(waitOpened(d));
        // The dialog's parent is the layer around it, and a point 3 pixels from its corner lies
        // beside the dialog.
        QWidget* layer = d->parentWidget();
        QVERIFY(layer);
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(DialogHost::instance().topDialog(), d);
        QVERIFY(d->isVisible());
        // Closing may delete the dialog, so it is followed through a QPointer: either it is gone
        // or the host no longer lists it.
        QPointer<QWidget> shown(d);
        QTest::keyClick(d->findChild<QAbstractButton*>("okButton"), Qt::Key_Escape);
        QTRY_VERIFY(!shown || !DialogHost::instance().openDialogs().contains(shown.data()));
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    void fileModeOkWithoutFileGivesNothing() {
        auto task = BrowseRemoteFolderDialog::browse("r0", "a", std::nullopt, true);
        auto* d = top();
        QVERIFY(waitOpened(d));
        // The start path selects a folder in file mode too, but a folder alone is not a result
        // there: with no file chosen, OK ends the task with null.
        QCOMPARE(d->browser()->currentFolder()->Path, QStringLiteral("a"));
        QVERIFY(!d->isFilePaneShown());
        d->findChild<QAbstractButton*>("okButton")->click();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // Pictures of the dialog in folder and in file mode (grabs/ in the working folder).
    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("fileMode");
        QTest::newRow("folder-light-en") << false << "en_US" << false;
        QTest::newRow("file-dark-de") << true << "de_DE" << true;
        QTest::newRow("file-light-en") << false << "en_US" << true;
    }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QFETCH(bool, fileMode);
        // The language and theme are set before the dialog is opened, so it is built with both
        // already in place.
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        uitest::useTheme(&m_window, dark);
        m_window.resize(1280, 800);
        auto task = BrowseRemoteFolderDialog::browse("r0", "a/b", std::nullopt, fileMode);
        auto* d = top();
        QVERIFY(waitOpened(d));
        // A start path does not open the file pane, so a folder is clicked to get the file list
        // into the picture, with one file selected.
        if (fileMode) {
            clickName(d, "a");
            QTRY_VERIFY_WITH_TIMEOUT(!d->isLoadingFiles() && d->fileList().size() == 3, 20000);
            d->selectFile(d->fileList().at(1));
        }
        QTest::qWait(100);
        const QString dir = QDir::currentPath() + "/grabs";
        QDir().mkpath(dir);
        // The name of the data row is part of the file name, so each combination gets a picture of
        // its own.
        QVERIFY(m_window.grab().save(dir + "/browse-" + QTest::currentDataTag() + ".png"));
        VERIFY_READABLE(&m_window);
        d->findChild<QAbstractButton*>("cancelButton")->click();
        QCoro::waitFor(std::move(task));
        // Language and theme are shared by the whole application, so both are set back for
        // whatever runs next.
        AppLanguage::instance().setApplicationLocale(QLocale("en_US"));
        ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
    }
};

QTEST_MAIN(TestBrowseRemoteFolderDialog)
#include "tst_browse_remote_folder_dialog.moc"
