// A user pastes, drags and uploads files (and copies a compared row) into a
// folder that already holds a file of the same name: the program asks once for the batch, and the disk
// shows exactly the choice (replace, skip, keep both under a numbered name,
// or nothing at all when cancelled). A folder that cannot be read is never
// taken for an empty one: nothing is copied, and the user is told why.
#include "controller/compare_session.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/compare_item.h"
#include "support/ui/journey.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_list_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

class TestJourneyNameClash : public JourneyTest {
    Q_OBJECT

    // "work:src" in the left panel, "other:dst" in the right one, both listed.
    bool openBoth() {
        return j->openFolder(0, Journey::kWork, "src") && j->openFolder(1, Journey::kOther, "dst");
    }

    // Ctrl+C over the left list with these rows selected, Ctrl+V over the right one.
    bool copyAndPasteByKeys(const QStringList& names) {
        for (int i = 0; i < names.size(); ++i)
            if (!j->clickRow(0, names[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier))
                return false;
        if (!Journey::waitFor([&] { return j->list(0)->selectedItems().size() == names.size(); }))
            return false;
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        if (SettingsController::instance().state().confirmDragAndDrop)
            return j->answerDialog("confirmDropDialog", AppLocalizations::current().ok());
        return true;
    }

    // The compare window's file row of that name, or null.
    static CompareItemPtr rowNamed(SyncFolderCompareDlg* d, const QString& name) {
        for (const CompareItemPtr& row : d->model().visibleItems()) {
            const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
            if (!row->isDir && e && e->Name == name)
                return row;
        }
        return {};
    }
    // Selects that row alone (a click) and presses the action bar's button.
    static bool copyRow(SyncFolderCompareDlg* d, const QString& name, const char* action) {
        const int position = int(d->model().visibleItems().indexOf(rowNamed(d, name)));
        if (position < 0)
            return false;
        CompareResultView& view = d->resultView();
        const QModelIndex index = view.model()->index(position);
        view.scrollTo(index);
        if (!Journey::waitFor([&] {
                if (d->selectedIndices() == QList<int>{position})
                    return true;
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
                return false;
            }, 20000)) {
            qWarning("row %d not selected alone", position);
            return false;
        }
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(action));
        if (!b || !Journey::waitFor([b] { return b->isEnabled() && b->isVisible(); }, 20000)) {
            qWarning("no enabled %s", action);
            return false;
        }
        return Journey::click(b);
    }

    static QString snackText() {
        return SnackBar::current() ? SnackBar::current()->text() : QString();
    }

private slots:
    void init() {
        JourneyTest::init();
        QVERIFY(j->writeFile("work/src/file1.txt", "new bytes"));
        QVERIFY(j->writeFile("work/src/fresh.txt", "fresh"));
        QVERIFY(j->writeFile("other/dst/file1.txt", "old bytes"));
    }

    // Two files pasted by keys into a folder that holds one of them: the
    // question names the one already there, once; each answer shows on disk.
    // The file without a clash arrives whatever the answer (but Cancel).
    void pasteOverASameNamedFile_data() {
        const AppLocalizations& t = AppLocalizations::current();
        QTest::addColumn<QString>("answer");  // a button's text; "keys" = Tab and Return from the first focus
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("file1");  // what other/dst/file1.txt holds afterwards
        QTest::newRow("replace") << t.nameClashReplace() << QStringList{"dst/file1.txt", "dst/fresh.txt"}
                                 << "new bytes";
        QTest::newRow("skip") << t.nameClashSkip() << QStringList{"dst/file1.txt", "dst/fresh.txt"} << "old bytes";
        QTest::newRow("keep both") << t.nameClashKeepBoth()
                                   << QStringList{"dst/file1 (1).txt", "dst/file1.txt", "dst/fresh.txt"}
                                   << "old bytes";
        QTest::newRow("replace by keys") << "keys" << QStringList{"dst/file1.txt", "dst/fresh.txt"} << "new bytes";
        QTest::newRow("cancel") << t.cancel() << QStringList{"dst/file1.txt"} << "old bytes";
    }
    void pasteOverASameNamedFile() {
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QFETCH(QString, file1);
        QVERIFY(openBoth());
        QVERIFY(copyAndPasteByKeys({"file1.txt", "fresh.txt"}));

        QWidget* dialog = j->waitForDialog("nameClashDialog");
        QVERIFY(dialog);
        const QPointer<QWidget> open(dialog);
        auto* names = dialog->findChild<QLabel*>(QStringLiteral("clashingNames"));
        QVERIFY(names);
        QCOMPARE(names->text(), QStringLiteral("file1.txt"));
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(dialog)->titleWidget());
        QVERIFY(title);
        QCOMPARE(title->text(), AppLocalizations::current().nameClashTitle(1, "other:dst"));
        // Nothing is copied while the question is open.
        QCOMPARE(j->readBytes("other/dst/file1.txt"), QByteArray("old bytes"));
        QCOMPARE(j->filesBelow("other"), QStringList{"dst/file1.txt"});
        if (answer == "keys") {
            // The keyboard starts on Keep both; Tab goes on to Replace, Return presses it.
            auto* keepBoth = dialog->findChild<QAbstractButton*>(QStringLiteral("keepBothButton"));
            QVERIFY(keepBoth);
            // The user's keys go to the active window (a drag or a menu may have left it inactive offscreen).
            QWidget* window = dialog->window();
            window->activateWindow();
            QVERIFY(Journey::waitFor([&] { return QApplication::activeWindow() == window; }));
            QVERIFY(Journey::waitFor([&] { return window->focusWidget() == keepBoth; }));
            j->key(Qt::Key_Tab);
            auto* replace = dialog->findChild<QAbstractButton*>(QStringLiteral("replaceButton"));
            QVERIFY(Journey::waitFor([&] { return window->focusWidget() == replace; }));
            j->key(Qt::Key_Return);
        } else {
            QVERIFY(j->answerDialog("nameClashDialog", answer));
        }
        QVERIFY(Journey::waitFor([&] { return !open || !open->isVisible(); }));
        QVERIFY(Journey::waitFor([&] {
            return j->filesBelow("other") == files && j->readBytes("other/dst/file1.txt") == file1.toUtf8() &&
                   (!files.contains("dst/fresh.txt") || j->readBytes("other/dst/fresh.txt") == "fresh") &&
                   (!files.contains("dst/file1 (1).txt") || j->readBytes("other/dst/file1 (1).txt") == "new bytes");
        }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other"), files);
        QCOMPARE(j->readBytes("other/dst/file1.txt"), file1.toUtf8());
        if (files.contains("dst/file1 (1).txt"))
            QCOMPARE(j->readBytes("other/dst/file1 (1).txt"), QByteArray("new bytes"));
        // Copied, never moved: the sources stay.
        QCOMPARE(j->filesBelow("work"), (QStringList{"src/file1.txt", "src/fresh.txt"}));
    }

    // The batch itself holds a numbered name ("file1 (1).txt") that the
    // folder lacks: Keep both numbers the clashing file past the batch's own
    // names too, so that no pasted file replaces another.
    void keepBothNumbersPastTheBatchsOwnNames() {
        QVERIFY(j->writeFile("work/src/file1 (1).txt", "numbered already"));
        QVERIFY(openBoth());
        QVERIFY(copyAndPasteByKeys({"file1 (1).txt", "file1.txt"}));
        QWidget* dialog = j->waitForDialog("nameClashDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("clashingNames"))->text(), QStringLiteral("file1.txt"));
        QVERIFY(j->answerDialog("nameClashDialog", AppLocalizations::current().nameClashKeepBoth()));
        const QStringList expected{"dst/file1 (1).txt", "dst/file1 (2).txt", "dst/file1.txt"};
        QVERIFY(Journey::waitFor([&] {
            return j->filesBelow("other") == expected && j->readBytes("other/dst/file1 (2).txt") == "new bytes" &&
                   j->readBytes("other/dst/file1 (1).txt") == "numbered already";
        }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other"), expected);
        QCOMPARE(j->readBytes("other/dst/file1.txt"), QByteArray("old bytes"));
        QCOMPARE(j->readBytes("other/dst/file1 (1).txt"), QByteArray("numbered already"));
        QCOMPARE(j->readBytes("other/dst/file1 (2).txt"), QByteArray("new bytes"));
    }

    // A drag across remotes over a file of the same name asks the same
    // question; Keep both twice numbers on ("file1 (2).txt").
    void dragOverASameNamedFileKeepsBoth() {
        QVERIFY(j->writeFile("other/dst/file1 (1).txt", "first copy"));
        QVERIFY(openBoth());
        const bool confirm = SettingsController::instance().state().confirmDragAndDrop;
        QVERIFY(j->dragRows(0, "file1.txt", 1, QString()));
        if (confirm)
            QVERIFY(j->answerDialog("confirmDropDialog", AppLocalizations::current().ok()));
        QVERIFY(j->answerDialog("nameClashDialog", AppLocalizations::current().nameClashKeepBoth()));
        QVERIFY(Journey::waitFor([&] { return j->readBytes("other/dst/file1 (2).txt") == "new bytes"; }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other"), (QStringList{"dst/file1 (1).txt", "dst/file1 (2).txt", "dst/file1.txt"}));
        QCOMPARE(j->readBytes("other/dst/file1.txt"), QByteArray("old bytes"));
        QCOMPARE(j->readBytes("other/dst/file1 (1).txt"), QByteArray("first copy"));
        QCOMPARE(j->filesBelow("work"), (QStringList{"src/file1.txt", "src/fresh.txt"}));  // copied, not moved
    }

    // Copied by keys, pasted from the folder tree's menu onto a folder that
    // holds the name: the same question; Keep both numbers the new copy.
    void pasteFromTheTreeMenuAsks() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(openBoth());
        QVERIFY(j->clickRow(0, "file1.txt"));
        QVERIFY(Journey::waitFor([&] { return j->list(0)->selectedItems().size() == 1; }));
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY(j->rightClickTreeFolder(1, "dst"));
        QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems(1)));
        QVERIFY(j->answerDialog("nameClashDialog", t.nameClashKeepBoth()));
        QVERIFY(Journey::waitFor([&] { return j->readBytes("other/dst/file1 (1).txt") == "new bytes"; }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other"), (QStringList{"dst/file1 (1).txt", "dst/file1.txt"}));
        QCOMPARE(j->readBytes("other/dst/file1.txt"), QByteArray("old bytes"));
    }

    // An upload of a file the folder holds: Skip leaves the folder as it was;
    // Keep both uploads it under the numbered name and leaves the old file.
    void uploadOverASameNamedFile_data() {
        const AppLocalizations& t = AppLocalizations::current();
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("skip") << t.nameClashSkip() << QStringList{"dst/file1.txt"};
        QTest::newRow("keep both") << t.nameClashKeepBoth() << QStringList{"dst/file1 (1).txt", "dst/file1.txt"};
    }
    void uploadOverASameNamedFile() {
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QVERIFY(j->writeFile("computer/outbox/file1.txt", "from this computer"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
        QVERIFY(j->rightClickListBackground(1));
        QVERIFY(j->chooseMenuEntry(AppLocalizations::current().upload()));
        QVERIFY(Journey::pickFilePath(Journey::waitForFilePicker(), j->localPath("computer/outbox/file1.txt")));
        QVERIFY(j->answerDialog("nameClashDialog", answer));
        QVERIFY(Journey::waitFor([] { return DialogHost::instance().openDialogs().isEmpty(); }));
        QVERIFY(Journey::waitFor([&] { return j->filesBelow("other") == files; }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other"), files);
        QCOMPARE(j->readBytes("other/dst/file1.txt"), QByteArray("old bytes"));
        if (files.contains("dst/file1 (1).txt"))
            QCOMPARE(j->readBytes("other/dst/file1 (1).txt"), QByteArray("from this computer"));
        QCOMPARE(j->readBytes("computer/outbox/file1.txt"), QByteArray("from this computer"));
    }

    // Compared rows: a file found on the left only whose name has turned up
    // on the right since the comparison is asked about (skipped, then kept
    // both under a numbered name); a file that differs is a replacement the
    // user chose, and is replaced without a question.
    void compareCopyOfARowThatTurnedUpAsks() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/cmp/late.txt", "from the left"));
        QVERIFY(j->writeFile("work/cmp/differs.txt", "1111"));
        QVERIFY(j->writeFile("other/cmp/differs.txt", "22"));
        QVERIFY(j->openFolder(0, Journey::kWork, "cmp"));
        QVERIFY(j->openFolder(1, Journey::kOther, "cmp"));
        QVERIFY(j->clickRibbonCommand(t.compare()));
        auto* d = qobject_cast<SyncFolderCompareDlg*>(j->waitForDialog("syncFolderCompareDlg"));
        QVERIFY(d);
        QVERIFY(j->answerDialog("comparisonSummaryDialog", t.ok()));
        QVERIFY(!d->session().isRetrieving());
        QCOMPARE(rowNamed(d, "late.txt")->type, FileComparisonType::copyToRight);
        QCOMPARE(rowNamed(d, "differs.txt")->type, FileComparisonType::notEqual);
        // Someone else writes the same name on the right meanwhile.
        QVERIFY(j->writeFile("other/cmp/late.txt", "written meanwhile"));

        QVERIFY(copyRow(d, "late.txt", "compareCopyToRight"));
        QWidget* dialog = j->waitForDialog("nameClashDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("clashingNames"))->text(), QStringLiteral("late.txt"));
        QVERIFY(j->answerDialog("nameClashDialog", t.nameClashSkip()));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->readBytes("other/cmp/late.txt"), QByteArray("written meanwhile"));
        QCOMPARE(j->filesBelow("other/cmp"), (QStringList{"differs.txt", "late.txt"}));

        QVERIFY(copyRow(d, "late.txt", "compareCopyToRight"));
        QVERIFY(j->answerDialog("nameClashDialog", t.nameClashKeepBoth()));
        QTRY_COMPARE(d->transferState(), TransferState::finish);
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->readBytes("other/cmp/late (1).txt"), QByteArray("from the left"));
        QCOMPARE(j->readBytes("other/cmp/late.txt"), QByteArray("written meanwhile"));

        QVERIFY(copyRow(d, "differs.txt", "compareCopyToRight"));
        QTRY_COMPARE(d->transferState(), TransferState::finish);
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(!DialogHost::instance().topDialog() ||
                DialogHost::instance().topDialog()->objectName() != QStringLiteral("nameClashDialog"));
        QCOMPARE(j->readBytes("other/cmp/differs.txt"), QByteArray("1111"));
        QCOMPARE(j->filesBelow("other/cmp"), (QStringList{"differs.txt", "late (1).txt", "late.txt"}));
        QCOMPARE(j->filesBelow("work/cmp"), (QStringList{"differs.txt", "late.txt"}));
    }

    // The folder shown is gone from the disk by the time of the paste: its
    // listing fails, which is said, and nothing is copied (a copy would make
    // the folder again).
    void aFolderThatCannotBeReadGetsNothing() {
        QVERIFY(openBoth());
        QVERIFY(QDir(j->localPath("other/dst")).removeRecursively());
        QVERIFY(copyAndPasteByKeys({"fresh.txt"}));
        const AppLocalizations& t = AppLocalizations::current();
        const QString prefix = t.nameClashCheckFailed("other:dst", QString());
        QVERIFY(Journey::waitFor([&] { return snackText().startsWith(prefix) && snackText().size() > prefix.size(); }));
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(!j->exists("other/dst"));
        QVERIFY(!DialogHost::instance().topDialog() ||
                DialogHost::instance().topDialog()->objectName() != QStringLiteral("nameClashDialog"));
        QCOMPARE(j->filesBelow("work"), (QStringList{"src/file1.txt", "src/fresh.txt"}));
    }
};

QTEST_MAIN(TestJourneyNameClash)
#include "tst_journey_name_clash.moc"
