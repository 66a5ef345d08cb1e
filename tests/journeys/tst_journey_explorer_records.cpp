// A user opens one folder from the tree, reloads another from the tree's
// menu, then deletes, renames or cuts and pastes the first through the tree's
// menu: only that folder changes on disk. A remote's root copied from one
// panel and pasted into a folder of the other arrives as a folder named after
// the remote, and the target's file of the same name keeps its bytes.
#include "l10n/app_localizations.h"
#include "model/file_item.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_view.h"

#include <QLineEdit>
#include <QTest>

class TestJourneyExplorerRecords : public QObject {
    Q_OBJECT
    std::unique_ptr<Journey> j;

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(), qPrintable(j->lastError()));
    }
    void cleanupTestCase() { j.reset(); }
    void init() { QVERIFY(j->resetFolders()); }

    // The remote's tab in the panel with its tree open at the root and listed
    // afresh (an earlier test's tab may still show what the disk held then).
    ExplorerView* openFresh(int panel, const QString& remote) {
        ExplorerView* view = j->openRemote(panel, remote);
        if (!view)
            return nullptr;
        const FileItemPtr root = view->tree()->rootFolders().first();
        if (!view->tree()->tree()->isItemExpanded(root) && !j->expandTreeFolder(panel, ""))
            return nullptr;
        if (!j->rightClickTreeFolder(panel, "") || !j->chooseMenuEntry(AppLocalizations::current().reload()))
            return nullptr;
        return j->waitForListing(panel, "") ? view : nullptr;
    }
    void cleanup() { QVERIFY(j->settle()); }

    void theFolderClickedIsTheOneChanged_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("delete") << "delete";
        QTest::newRow("rename") << "rename";
        QTest::newRow("cut and paste") << "cut";
    }
    void theFolderClickedIsTheOneChanged() {
        QFETCH(QString, command);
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

        QVERIFY(j->rightClickTreeFolder(0, "alpha"));
        if (command == "delete") {
            QVERIFY(j->chooseMenuEntry(t.delete_()));
            QVERIFY(j->answerDialog("deleteDialog", t.delete_()));
            QVERIFY(j->waitForNoFile("work/alpha"));
        } else if (command == "rename") {
            QVERIFY(j->chooseMenuEntry(t.rename()));
            QVERIFY(j->typeIntoDialog("nameDialog", "gamma"));
            QVERIFY(j->waitForFile("work/gamma/a.txt"));
            QVERIFY(j->waitForNoFile("work/alpha"));
        } else {
            QVERIFY(j->chooseMenuEntry(t.cut()));
            QVERIFY(j->rightClickTreeFolder(0, "dst"));
            QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems("1")));
            QVERIFY(j->waitForFile("work/dst/alpha/a.txt"));
            QVERIFY(j->waitForNoFile("work/alpha/a.txt"));
        }
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("work/beta"), QStringList{"b.txt"});
        QCOMPARE(j->readBytes("work/beta/b.txt"), QByteArray("beta's"));
        QVERIFY(!j->exists("work/dst/beta"));
        QStringList alphaNow;
        for (const QString& f : j->filesBelow("work"))
            if (f.endsWith("a.txt"))
                alphaNow << f;
        QCOMPARE(alphaNow.size(), command == "delete" ? 0 : 1);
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
        QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems("1")));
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
