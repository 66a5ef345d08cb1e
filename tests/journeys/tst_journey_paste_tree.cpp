// A user pastes a few thousand files (and a few folders) into a folder the
// folder tree shows, opened. While the items arrive and right after, a click
// on another folder of the tree lists it at once, in the tree and in the
// list. The tree lists the folder the items go to again only for the folders
// pasted, and those listings are made together, not one per item: files
// pasted leave its subfolders as they were (the requests are counted at a
// proxy in front of rclone). At the end the tree shows every folder pasted.
//
// The paste's question names the folder the items go to also when that
// folder was reached by typing its path.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/custom_dialog.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {
constexpr int kFiles = 2000;
constexpr int kFolders = 20;
constexpr int kLong = 1500000;  // a few thousand jobs on a busy machine
// A folder chosen is listed well within this on a busy machine; a backlog of
// listings of the folder pasted into held such a click for minutes.
constexpr int kPromptMs = 5000;

QString fileName(int i) { return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')); }
QString folderName(int i) { return QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')); }
}  // namespace

class TestJourneyPasteTree : public JourneyTest {
    Q_OBJECT

    std::unique_ptr<RcProxy> m_proxy;

    // The listings of the subfolders of folder `path` of "work" (the tree's).
    int treeListingsOf(const QString& path) const {
        int n = 0;
        for (const RcProxy::Request& r : m_proxy->received())
            n += r.path == "/operations/list" && r.body.value("fs").toString() == QLatin1String("work:")
                 && r.body.value("remote").toString() == path
                 && r.body.value("opt").toObject().value("dirsOnly").toBool();
        return n;
    }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // Space on the ".." row of panel `panel` selects every item of its folder.
    bool selectAllByKeys(int panel, int expected) {
        ExplorerListView* list = j->list(panel);
        ExplorerListTable* table = list->table();
        if (!activeWindow())
            return false;
        table->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([table] { return table->hasFocus(); }))
            return false;
        j->hoverList(panel);
        j->key(Qt::Key_Home);
        if (!Journey::waitFor([table] { return table->currentIndex().row() == 0; }))
            return false;
        j->key(Qt::Key_Space);
        return Journey::waitFor([&] { return list->selectedItems().size() == expected; });
    }

    // Files pasted into "work/into" so far (its folders left out).
    int filesPasted() const {
        int n = 0;
        for (const QString& name : j->listFolder(QStringLiteral("work/into")))
            n += name.endsWith(QLatin1Char('/')) ? 0 : 1;
        return n;
    }

    // A click on folder `folder` in panel 1's tree: its subfolders in the tree
    // and its items in the list are shown within kPromptMs.
    void clickListsPromptly(const QString& folder, const char* when) {
        QElapsedTimer t;
        t.start();
        QVERIFY(j->clickTreeFolder(1, folder));
        QTRY_VERIFY_WITH_TIMEOUT(j->listingShows(1, folder) && j->treeShows(1, folder), kPromptMs);
        qInfo("%s: \"%s\" listed in %lld ms", when, qPrintable(folder), t.elapsed());
    }

    // The question of the paste open now: its title's text.
    static QString questionOf(QWidget* dialog) {
        auto* custom = qobject_cast<CustomDialog*>(dialog);
        auto* title = custom ? qobject_cast<QLabel*>(custom->titleWidget()) : nullptr;
        return title ? title->text() : QString();
    }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        if (!j)
            return;
        // The window's requests go through the proxy that counts them.
        m_proxy = std::make_unique<RcProxy>(j->server().address());
        QVERIFY(m_proxy->listen());
        ConnectionController::instance().setSelectedConnection(
            rctest::connectionTo(j->server(), false, m_proxy->address()));
        QVERIFY(Journey::waitFor(
            [] { return FetchRemoteList::instance().state() == RemoteListState::success; }));
    }

    void treeListsTheFolderPastedIntoAFewTimesOnly() {
        SettingsController::instance().updateConfirmDragAndDrop(true);
        for (int i = 0; i < kFolders; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/%1/x.txt").arg(folderName(i)), "x"));
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + fileName(i), QByteArray::number(i)));
        QVERIFY(j->makeFolder("work/into/keep"));
        QVERIFY(j->writeFile(QStringLiteral("work/elsewhere/e1/a.txt"), "a"));
        QVERIFY(j->writeFile(QStringLiteral("work/elsewhere/e2/b.txt"), "b"));
        QVERIFY(j->writeFile(QStringLiteral("work/elsewhere/c.txt"), "c"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kWork, "into"));
        // The right panel's tree shows the folder pasted into, opened.
        QVERIFY(j->waitForTreeFolder(1, QString()));
        QVERIFY(j->expandTreeFolder(1, QStringLiteral("into")));
        QVERIFY(j->waitForTreeFolder(1, QStringLiteral("into")));

        // Every item of the left panel, pasted into the right one.
        QVERIFY(selectAllByKeys(0, kFiles + kFolders));
        j->key(Qt::Key_C, Qt::ControlModifier);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        j->hoverList(1);
        const int listingsBefore = treeListingsOf("into");
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(question);
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!question);
        QElapsedTimer pasting;
        pasting.start();

        // The folders come first (the list's order). Their listings in the
        // tree are made together: about one a second at most, until files
        // have begun to arrive.
        QVERIFY(Journey::waitFor(
            [&] {
                for (int i = 0; i < kFolders; ++i)
                    if (!j->exists(QStringLiteral("work/into/%1/x.txt").arg(folderName(i))))
                        return false;
                return true;
            },
            kLong));
        // Files arrive (the folders' jobs have ended and told so long before).
        QVERIFY(Journey::waitFor([&] { return filesPasted() > 50; }, kLong));
        // Every folder pasted shows in the tree: none of the listings asked
        // for is lost by being made together.
        QVERIFY(Journey::waitFor([&] { return j->treeShows(1, QStringLiteral("into")); }));
        const FileItemPtr intoRow = j->treeFolder(1, QStringLiteral("into"));
        QVERIFY(intoRow);
        QVERIFY(Journey::waitFor([&] {
            return !j->tree(1)->isJobReloadPending(intoRow) && !j->tree(1)->model()->isLoading(intoRow);
        }));
        const double folderSeconds = pasting.elapsed() / 1000.0;
        const int folderListings = treeListingsOf("into") - listingsBefore;
        qInfo("%d tree listings of the folder for %d folders pasted in %.1f s", folderListings, kFolders,
              folderSeconds);
        QVERIFY2(folderListings >= 1 && folderListings <= folderSeconds + 2,
                 qPrintable(QStringLiteral("%1 listings in %2 s").arg(folderListings).arg(folderSeconds, 0, 'f', 1)));
        const int afterFolders = treeListingsOf("into");

        // While files arrive, another folder chosen in the tree lists at
        // once, and so does the folder they go to.
        clickListsPromptly(QStringLiteral("elsewhere"), "during the paste");
        QVERIFY(j->clickTreeFolder(1, QStringLiteral("into")));
        QVERIFY(Journey::waitFor([&] {
            return j->treeShows(1, QStringLiteral("into")) && j->list(1)->currentFolder()->Path == "into"
                   && !j->list(1)->isLoading();
        }));
        QVERIFY2(filesPasted() < kFiles, "the paste ended before the folders were visited");

        // Right after it, too.
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, kLong));
        QCOMPARE(filesPasted(), kFiles);
        clickListsPromptly(QStringLiteral("elsewhere"), "after the paste");
        QVERIFY(j->clickTreeFolder(1, QStringLiteral("into")));
        QVERIFY(j->waitForListing(1, QStringLiteral("into")));
        QVERIFY(Journey::waitFor([&] {
            return j->treeShows(1, QStringLiteral("into")) && !j->tree(1)->isJobReloadPending(intoRow);
        }));

        // Files pasted leave the folder's subfolders as they were: the tree
        // listed it for the two clicks on it (and at most once more, for a
        // folder's job told late), not for thousands of files.
        const int fileListings = treeListingsOf("into") - afterFolders;
        qInfo("%d tree listings of the folder while %d files were pasted (two clicks on it)", fileListings, kFiles);
        QVERIFY2(fileListings >= 2 && fileListings <= 3, qPrintable(QString::number(fileListings)));
        // The tree shows "keep" and every folder pasted, nothing more.
        QVERIFY(j->treeShows(1, QStringLiteral("into")));
        QCOMPARE(j->tree(1)->model()->rowCount(j->tree(1)->model()->indexForItem(j->treeFolder(1, "into"))),
                 kFolders + 1);
    }

    // Items copied (Ctrl+C) or moved (Ctrl+X) into a folder reached by typing
    // its path: the question names that folder, and they land there.
    void questionNamesTheTypedFolder_data() {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void questionNamesTheTypedFolder() {
        QFETCH(bool, move);
        SettingsController::instance().updateConfirmDragAndDrop(true);
        QVERIFY(j->writeFile("work/src/a.txt", "A"));
        QVERIFY(j->writeFile("work/src/b.txt", "B"));
        QVERIFY(j->makeFolder("work/deep/moved"));
        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openRemote(1, Journey::kWork));
        QLineEdit* path = j->view(1)->pathField();
        QVERIFY(Journey::typeInto(path, QStringLiteral("deep/moved")));
        QTest::keyClick(path, Qt::Key_Return);
        QVERIFY(j->waitForListing(1, QStringLiteral("deep/moved")));

        QVERIFY(activeWindow());
        QVERIFY(j->clickRow(0, QStringLiteral("a.txt")));
        QVERIFY(j->clickRow(0, QStringLiteral("b.txt"), Qt::ControlModifier));
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 2);
        ExplorerListTable* from = j->list(0)->table();
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        j->hoverList(0);
        j->key(move ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(CutCopyPaste::items().size(), 2);
        ExplorerListTable* target = j->list(1)->table();
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(question);
        const AppLocalizations& t = AppLocalizations::current();
        const QString expected = move ? t.confirmDragAndDropMoveText(2, QStringLiteral("moved"))
                                      : t.confirmDragAndDropCopyText(2, QStringLiteral("moved"));
        QCOMPARE(questionOf(question), expected);
        QVERIFY(questionOf(question).contains(QStringLiteral("moved")));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!question);
        QVERIFY(j->waitForFile("work/deep/moved/a.txt"));
        QVERIFY(j->waitForFile("work/deep/moved/b.txt"));
        QCOMPARE(j->readBytes("work/deep/moved/b.txt"), QByteArray("B"));
        if (move) {
            QVERIFY(j->waitForNoFile("work/src/a.txt"));
            QVERIFY(j->waitForNoFile("work/src/b.txt"));
        } else {
            QCOMPARE(j->listFolder("work/src"), (QStringList{"a.txt", "b.txt"}));
        }
        QVERIFY(j->waitForJobsIdle());
    }
};

QTEST_MAIN(TestJourneyPasteTree)
#include "tst_journey_paste_tree.moc"
