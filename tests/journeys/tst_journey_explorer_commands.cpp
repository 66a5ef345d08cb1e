// A user makes a folder in the explorer (after a refused name), uploads a file
// from this computer into it through the file picker, downloads it back into
// another folder of this computer, and deletes two of three selected files:
// each step changes exactly what the user named, on both disks.
#include "l10n/app_localizations.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

class TestJourneyExplorerCommands : public JourneyTest {
    Q_OBJECT

private slots:
    void newFolderUploadDownload() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/old.txt", "O"));
        QVERIFY(j->writeFile("computer/outbox/report.txt", "quarterly figures"));
        QVERIFY(j->makeFolder("computer/inbox"));
        QVERIFY(j->writeFile("computer/inbox/keep.txt", "K"));
        QVERIFY(j->openRemote(0, Journey::kWork));

        // New Folder from the empty area's menu: ".." is refused with its
        // reason and nothing is made; "reports" is made.
        QVERIFY(j->rightClickListBackground(0));
        QVERIFY(j->chooseMenuEntry(t.newFolder()));
        QVERIFY(j->typeIntoDialog("nameDialog", "..", Qt::Key_Return));
        QWidget* dialog = j->waitForDialog("nameDialog");
        QVERIFY(dialog);
        auto* reason = dialog->findChild<QLabel*>(QStringLiteral("nameRefusal"));
        QVERIFY(reason);
        QVERIFY(Journey::waitFor([reason] { return reason->isVisible(); }));
        QCOMPARE(reason->text(), t.nameReserved());
        QCOMPARE(j->listFolder("work"), QStringList{"old.txt"});
        QVERIFY(j->typeIntoDialog("nameDialog", "reports", Qt::Key_Return));
        QVERIFY(j->waitForFile("work/reports"));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(j->rowOf(0, "reports") >= 0);

        // Into it, and Upload from this computer through the picker.
        QVERIFY(j->doubleClickRow(0, "reports"));
        QVERIFY(j->waitForListing(0, "reports"));
        QVERIFY(j->rightClickListBackground(0));
        QVERIFY(j->chooseMenuEntry(t.upload()));
        QVERIFY(Journey::pickFilePath(Journey::waitForFilePicker(), j->localPath("computer/outbox/report.txt")));
        // (rclone writes the file in place: it is whole once its bytes are.)
        QVERIFY(Journey::waitFor([&] { return j->readBytes("work/reports/report.txt") == "quarterly figures"; }));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, "reports"));
        QCOMPARE(j->filesBelow("computer/outbox"), QStringList{"report.txt"});  // copied, not moved

        // Download it into another folder of this computer.
        QVERIFY(j->rightClickRow(0, "report.txt"));
        QVERIFY(j->chooseMenuEntry(t.download()));
        QVERIFY(Journey::pickFilePath(Journey::waitForFilePicker(), j->localPath("computer/inbox")));
        QVERIFY(Journey::waitFor([&] { return j->readBytes("computer/inbox/report.txt") == "quarterly figures"; }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("computer/inbox"), (QStringList{"keep.txt", "report.txt"}));
        QCOMPARE(j->filesBelow("work"), (QStringList{"old.txt", "reports/report.txt"}));
    }

    void deleteTwoOfThreeSelected() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->writeFile("work/b.txt", "B"));
        QVERIFY(j->writeFile("work/c.txt", "C"));
        QVERIFY(j->writeFile("work/sub/a.txt", "deep A"));
        QVERIFY(j->openRemote(0, Journey::kWork));

        QVERIFY(j->clickRow(0, "a.txt"));
        QVERIFY(j->clickRow(0, "c.txt", Qt::ControlModifier));
        QVERIFY(j->rightClickRow(0, "c.txt"));
        QVERIFY(j->chooseMenuEntry(t.deleteMultipleItems(2)));
        QVERIFY(j->answerDialog("deleteDialog", t.delete_()));
        QVERIFY(j->waitForNoFile("work/a.txt"));
        QVERIFY(j->waitForNoFile("work/c.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, ""));
        QCOMPARE(j->filesBelow("work"), (QStringList{"b.txt", "sub/a.txt"}));
    }
};

QTEST_MAIN(TestJourneyExplorerCommands)
#include "tst_journey_explorer_commands.moc"
