// A user browses a remote in the main window with the folder tree and the
// file list, renames one file and deletes another: exactly those two change
// on disk, and the list shows the folder as the disk holds it.
#include "l10n/app_localizations.h"
#include "model/file_item.h"
#include "support/ui/journey.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

class TestJourneyExplorer : public JourneyTest {
    Q_OBJECT

    // The left tree shows the folder opened (by its expander, unless it is open already).
    bool openedInTree(const QString& path) {
        if (!Journey::waitFor([&] { return bool(j->treeFolder(0, path)); }))
            return false;
        if (j->tree(0)->tree()->isItemExpanded(j->treeFolder(0, path)))
            return true;
        return j->expandTreeFolder(0, path);
    }

private slots:
    void browseRenameAndDelete() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/top.txt", "T"));
        QVERIFY(j->writeFile("work/docs/a.txt", "A"));
        QVERIFY(j->writeFile("work/docs/b.txt", "B"));
        QVERIFY(j->writeFile("work/docs/keep/k.txt", "K"));
        QVERIFY(j->writeFile("other/o.txt", "O"));

        // The remote opens in the left panel at its root.
        ExplorerView* view = j->openRemote(0, Journey::kWork);
        QVERIFY(view);
        QVERIFY(j->waitForListing(0, ""));

        // The tree opens "docs" in the list; a double click in the list goes
        // down into "keep"; the tree brings the list back up to "docs".
        QVERIFY(j->expandTreeFolder(0, ""));
        QVERIFY(j->clickTreeFolder(0, "docs"));
        QVERIFY(j->waitForListing(0, "docs"));
        QCOMPARE(view->selectedFolder()->Path, QStringLiteral("docs"));
        QVERIFY(j->doubleClickRow(0, "keep"));
        QVERIFY(j->waitForListing(0, "docs/keep"));
        QVERIFY(j->expandTreeFolder(0, "docs"));
        QVERIFY(j->clickTreeFolder(0, "docs"));
        QVERIFY(j->waitForListing(0, "docs"));

        // Rename a.txt through the row's menu.
        QVERIFY(j->rightClickRow(0, "a.txt"));
        QVERIFY(j->chooseMenuEntry(t.rename()));
        QVERIFY(j->typeIntoDialog("nameDialog", "renamed.txt"));
        QVERIFY(j->waitForFile("work/docs/renamed.txt"));
        QVERIFY(j->waitForNoFile("work/docs/a.txt"));
        QVERIFY(j->waitForListing(0, "docs"));

        // Delete b.txt through the row's menu, after the confirmation.
        QVERIFY(j->rightClickRow(0, "b.txt"));
        QVERIFY(j->chooseMenuEntry(t.delete_()));
        QVERIFY(j->answerDialog("deleteDialog", t.delete_()));
        QVERIFY(j->waitForNoFile("work/docs/b.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, "docs"));

        // Exactly those two changed; the other remote was not touched.
        QCOMPARE(j->filesBelow("work"),
                 (QStringList{"docs/keep/k.txt", "docs/renamed.txt", "top.txt"}));
        QCOMPARE(j->readBytes("work/docs/renamed.txt"), QByteArray("A"));
        QCOMPARE(j->readBytes("work/docs/keep/k.txt"), QByteArray("K"));
        QCOMPARE(j->readBytes("work/top.txt"), QByteArray("T"));
        QCOMPARE(j->filesBelow("other"), QStringList{"o.txt"});
    }
    // A folder opens at its top, whatever place the folder shown before was
    // scrolled to; listing the same folder again keeps the user's place.
    void aFolderOpensAtItsTop() {
        for (int i = 0; i < 300; ++i) {
            QVERIFY(j->writeFile(QStringLiteral("work/big/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
            QVERIFY(j->writeFile(QStringLiteral("work/big/sub/g%1.txt").arg(i, 3, 10, QLatin1Char('0')), "y"));
        }
        ExplorerView* view = j->openRemote(0, Journey::kWork);
        QVERIFY(view);
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(openedInTree(""));
        QVERIFY(j->clickTreeFolder(0, "big"));
        QVERIFY(j->waitForListing(0, "big"));

        // The user scrolls to the end of the big folder.
        QTableView* table = j->list(0)->table();
        QScrollBar* bar = table->verticalScrollBar();
        QVERIFY2(Journey::waitFor([bar] { return bar->maximum() > 0; }), "the big folder does not scroll");
        QTest::keyClick(bar, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        const int scrolled = bar->value();

        // Reloading the same folder keeps that place.
        QTest::mouseClick(view->reloadButton(), Qt::LeftButton);
        QVERIFY(j->waitForListing(0, "big"));
        QCOMPARE(table, j->list(0)->table());
        QCOMPARE(bar->value(), scrolled);

        // Another folder, as big, opens at its top with its first row shown.
        const auto showsFirstRow = [&] {
            return bar->value() == 0 && table->rowAt(0) == 0 && table->rowViewportPosition(0) == 0;
        };
        QVERIFY(openedInTree("big"));
        QVERIFY(j->clickTreeFolder(0, "big/sub"));
        QVERIFY(j->waitForListing(0, "big/sub"));
        QVERIFY2(bar->maximum() > 0, "the subfolder does not scroll");
        QVERIFY2(showsFirstRow(), qPrintable(QStringLiteral("scrolled to %1 of %2").arg(bar->value()).arg(bar->maximum())));
        QCOMPARE(j->rowOf(0, ".."), 0);

        // Scrolled down there, the way back up opens the big folder at its top too.
        QTest::keyClick(bar, Qt::Key_End);
        QVERIFY(bar->value() > 0);
        QVERIFY(j->clickTreeFolder(0, "big"));
        QVERIFY(j->waitForListing(0, "big"));
        QVERIFY2(showsFirstRow(), qPrintable(QStringLiteral("scrolled to %1 of %2").arg(bar->value()).arg(bar->maximum())));
    }
};

QTEST_MAIN(TestJourneyExplorer)
#include "tst_journey_explorer.moc"
