// A user opens one folder from the tree, reloads another from the tree's
// menu, then deletes, renames or cuts and pastes the first through the tree's
// menu, or cuts it with Ctrl+X over the tree: only that folder changes on
// disk. A remote's root copied from one panel and pasted into a folder of the
// other arrives as a folder named after the remote, and the target's file of
// the same name keeps its bytes.
#include "l10n/app_localizations.h"
#include "model/file_item.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_view.h"

#include <QLineEdit>
#include <QTest>

class TestJourneyExplorerRecords : public JourneyTest {
    Q_OBJECT

    // The remote's tab in the panel, its tree open at the root and the root's
    // subfolders listed afresh (an earlier test's tab may show what the disk
    // held then): the user clicks the root row, which lists it again.
    ExplorerView* openFresh(int panel, const QString& remote) {
        ExplorerView* view = j->openRemote(panel, remote);
        if (!view)
            return nullptr;
        const FileItemPtr root = view->tree()->rootFolders().first();
        if (!view->tree()->tree()->isItemExpanded(root) && !j->expandTreeFolder(panel, ""))
            return nullptr;
        if (!j->clickTreeFolder(panel, "") || !j->waitForTreeFolder(panel, ""))
            return nullptr;
        return j->waitForListing(panel, "") ? view : nullptr;
    }

private slots:
    // Alpha clicked in the tree, beta reloaded from the tree's menu: the list
    // and the path field show beta, the tree still highlights alpha. A command
    // on the alpha row (its menu), or Ctrl+X over the tree (which takes the
    // highlighted folder), then changes alpha and only alpha on disk.
    void theFolderClickedIsTheOneChanged_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("after");  // every file below work/ afterwards
        QTest::newRow("delete") << "delete" << QStringList{"beta/b.txt"};
        QTest::newRow("rename") << "rename" << QStringList{"beta/b.txt", "gamma/a.txt"};
        QTest::newRow("cut and paste") << "cut" << QStringList{"beta/b.txt", "dst/alpha/a.txt"};
        QTest::newRow("cut by keys") << "keys" << QStringList{"beta/b.txt", "dst/alpha/a.txt"};
    }
    void theFolderClickedIsTheOneChanged() {
        QFETCH(QString, command);
        QFETCH(QStringList, after);
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/alpha/a.txt", "alpha's"));
        QVERIFY(j->writeFile("work/beta/b.txt", "beta's"));
        QVERIFY(j->makeFolder("work/dst"));
        ExplorerView* view = openFresh(0, Journey::kWork);
        QVERIFY(view);

        QVERIFY(j->clickTreeFolder(0, "alpha"));
        QVERIFY(j->waitForListing(0, "alpha"));
        QVERIFY(j->rightClickTreeFolder(0, "beta"));
        QVERIFY(j->chooseMenuEntry(t.reload()));
        QVERIFY(j->waitForListing(0, "beta"));
        QCOMPARE(view->pathField()->text(), QStringLiteral("beta"));
        FolderTreeWidget* tree = j->tree(0)->tree();
        const FileItemPtr alphaRow = j->treeFolder(0, "alpha");
        const FileItemPtr betaRow = j->treeFolder(0, "beta");
        QVERIFY(alphaRow && betaRow);
        // What the tree highlights as the user goes on (checked after the disk,
        // which tells more when both are wrong): alpha, and beta not.
        const bool alphaHighlighted = tree->isHighlighted(alphaRow);
        const bool betaHighlighted = tree->isHighlighted(betaRow);

        if (command == "keys") {
            j->hover(tree->viewport());
            j->key(Qt::Key_X, Qt::ControlModifier);
        } else {
            QVERIFY(j->rightClickTreeFolder(0, "alpha"));
        }
        if (command == "delete") {
            QVERIFY(j->chooseMenuEntry(t.delete_()));
            QVERIFY(j->answerDialog("deleteDialog", t.delete_()));
        } else if (command == "rename") {
            QVERIFY(j->chooseMenuEntry(t.rename()));
            QVERIFY(j->typeIntoDialog("nameDialog", "gamma"));
        } else {
            if (command == "cut")
                QVERIFY(j->chooseMenuEntry(t.cut()));
            QVERIFY(j->rightClickTreeFolder(0, "dst"));
            QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems(1)));
        }
        // Whichever folder the command took, the disk changes; then it is exactly as meant.
        const QStringList before{"alpha/a.txt", "beta/b.txt"};
        QVERIFY(Journey::waitFor([&] { return j->filesBelow("work") != before; }));
        QVERIFY(j->waitForJobsIdle());
        // (Joined, so that a failure names every file.)
        QCOMPARE(j->filesBelow("work").join(", "), after.join(", "));
        QCOMPARE(j->readBytes("work/beta/b.txt"), QByteArray("beta's"));
        QVERIFY(!j->exists("work/alpha"));
        QVERIFY(!j->exists("work/dst/beta"));
        if (command != "delete")
            QCOMPARE(j->readBytes("work/" + after.last()), QByteArray("alpha's"));
        QVERIFY(alphaHighlighted);
        QVERIFY(!betaHighlighted);
    }

    void aRootPastedIntoAFolderOfAnotherRemote() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/r1.txt", "from work"));
        QVERIFY(j->writeFile("work/sub/s.txt", "s"));
        QVERIFY(j->writeFile("other/out/r1.txt", "keep"));
        QVERIFY(openFresh(0, Journey::kWork));
        QVERIFY(openFresh(1, Journey::kOther));

        QVERIFY(j->rightClickTreeFolder(0, ""));
        QVERIFY(j->chooseMenuEntry(t.copy()));
        QVERIFY(j->rightClickTreeFolder(1, "out"));
        QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems(1)));
        // rclone copies the files side by side: the copy is done once both are whole.
        QVERIFY(Journey::waitFor([&] {
            return j->filesBelow("other/out") == QStringList{"r1.txt", "work/r1.txt", "work/sub/s.txt"} &&
                   j->readBytes("other/out/work/r1.txt") == "from work" &&
                   j->readBytes("other/out/work/sub/s.txt") == "s";
        }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other/out"), (QStringList{"r1.txt", "work/r1.txt", "work/sub/s.txt"}));
        QCOMPARE(j->readBytes("other/out/r1.txt"), QByteArray("keep"));
        QCOMPARE(j->readBytes("other/out/work/r1.txt"), QByteArray("from work"));
        QCOMPARE(j->filesBelow("work"), (QStringList{"r1.txt", "sub/s.txt"}));
    }
};

QTEST_MAIN(TestJourneyExplorerRecords)
#include "tst_journey_explorer_records.moc"
