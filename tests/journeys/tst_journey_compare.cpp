// A user compares two folders from the main window (one remote in each
// panel, the ribbon's Compare), copies a difference to the right and another
// to the left, and deletes one side of a file that differs. Both folders are
// checked on disk after every step, and the result rows tell what the disk holds.
#include "controller/compare_session.h"
#include "controller/provider/filter_settings_notifier.h"
#include "l10n/app_localizations.h"
#include "model/compare_item.h"
#include "support/ui/journey.h"
#include "view/compare/compare_action_bar.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QTest>

namespace {
// The file row of that name (either side), or null.
CompareItemPtr rowNamed(SyncFolderCompareDlg* d, const QString& name) {
    for (const CompareItemPtr& row : d->model().visibleItems()) {
        const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
        if (!row->isDir && e && e->Name == name)
            return row;
    }
    return {};
}
// The rows as the list shows them, in order: a folder by its path below the
// compared folders, a file by its name.
QStringList shownNames(SyncFolderCompareDlg* d) {
    QStringList names;
    for (const CompareItemPtr& row : d->model().visibleItems()) {
        const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
        names.append(e ? e->Name : QString());
    }
    return names;
}
int positionOf(SyncFolderCompareDlg* d, const QString& name) {
    return int(d->model().visibleItems().indexOf(rowNamed(d, name)));
}
} // namespace

class TestJourneyCompare : public JourneyTest {
    Q_OBJECT

    // A click on the row of that name in the result list.
    bool clickResultRow(SyncFolderCompareDlg* d, const QString& name) {
        const int position = positionOf(d, name);
        if (position < 0)
            return false;
        CompareResultView& view = d->resultView();
        const QModelIndex index = view.model()->index(position);
        view.scrollTo(index);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
        return true;
    }
    // Clicks one of the action bar's buttons once it can be clicked.
    bool clickAction(SyncFolderCompareDlg* d, const char* objectName) {
        auto* b = d->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
        return b && Journey::waitFor([b] { return b->isEnabled() && b->isVisible(); }) && Journey::click(b);
    }

private slots:
    void compareCopyBothWaysAndDelete() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/cmp/left-only.txt", "L"));
        QVERIFY(j->writeFile("work/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("work/cmp/differs.txt", "1111"));
        QVERIFY(j->writeFile("other/cmp/right-only.txt", "RR"));
        QVERIFY(j->writeFile("other/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("other/cmp/differs.txt", "22"));

        // "work:cmp" on the left, "other:cmp" on the right, then Compare.
        QVERIFY(j->openFolder(0, Journey::kWork, "cmp"));
        QVERIFY(j->openFolder(1, Journey::kOther, "cmp"));
        QVERIFY(j->clickRibbonCommand(t.compare()));
        auto* d = qobject_cast<SyncFolderCompareDlg*>(j->waitForDialog("syncFolderCompareDlg"));
        QVERIFY(d);
        QCOMPARE(d->session().left().remote, std::optional<QString>(Journey::kWork));
        QCOMPARE(d->session().right().remote, std::optional<QString>(Journey::kOther));
        QVERIFY(j->answerDialog("comparisonSummaryDialog", t.ok()));
        QVERIFY(!d->session().isRetrieving());
        QCOMPARE(rowNamed(d, "left-only.txt")->type, FileComparisonType::copyToRight);
        QCOMPARE(rowNamed(d, "right-only.txt")->type, FileComparisonType::copyToLeft);
        QCOMPARE(rowNamed(d, "same.txt")->type, FileComparisonType::equal);
        QCOMPARE(rowNamed(d, "differs.txt")->type, FileComparisonType::notEqual);

        // Copy the left-only file to the right.
        QVERIFY(clickResultRow(d, "left-only.txt"));
        QTRY_COMPARE(d->selectedIndices(), QList<int>{positionOf(d, "left-only.txt")});
        QVERIFY(clickAction(d, "compareCopyToRight"));
        QTRY_COMPARE(d->transferState(), TransferState::finish);
        QCOMPARE(j->readBytes("other/cmp/left-only.txt"), QByteArray("L"));
        CompareItemPtr row = rowNamed(d, "left-only.txt");
        QCOMPARE(row->type, FileComparisonType::equal);
        QVERIFY(row->leftItem && row->rightItem);
        QVERIFY(!row->isError);

        // Copy the right-only file to the left: the row's left side is the copy,
        // its right side still the original.
        QVERIFY(clickResultRow(d, "right-only.txt"));
        QTRY_COMPARE(d->transferState(), TransferState::none); // the first click leaves the finished phase
        if (d->selectedIndices().isEmpty())
            QVERIFY(clickResultRow(d, "right-only.txt"));
        QTRY_COMPARE(d->selectedIndices(), QList<int>{positionOf(d, "right-only.txt")});
        QVERIFY(clickAction(d, "compareCopyToLeft"));
        QTRY_COMPARE(d->transferState(), TransferState::finish);
        QCOMPARE(j->readBytes("work/cmp/right-only.txt"), QByteArray("RR"));
        row = rowNamed(d, "right-only.txt");
        QCOMPARE(row->type, FileComparisonType::equal);
        QVERIFY(row->leftItem && row->rightItem);
        QCOMPARE(row->leftItem->Name, QStringLiteral("right-only.txt"));
        QCOMPARE(row->rightItem->Size, 2);

        // Delete the right side of the file that differs, after the warning.
        QVERIFY(clickResultRow(d, "differs.txt"));
        QTRY_COMPARE(d->transferState(), TransferState::none);
        if (d->selectedIndices().isEmpty())
            QVERIFY(clickResultRow(d, "differs.txt"));
        QTRY_COMPARE(d->selectedIndices(), QList<int>{positionOf(d, "differs.txt")});
        QVERIFY(clickAction(d, "compareDeleteRight"));
        QVERIFY(j->answerDialog("deleteWarningDialog", t.continueMsg()));
        QVERIFY(j->waitForNoFile("other/cmp/differs.txt"));
        QTRY_COMPARE(rowNamed(d, "differs.txt")->type, FileComparisonType::copyToRight);
        row = rowNamed(d, "differs.txt");
        QVERIFY(row->leftItem && !row->rightItem);

        // Both sides on disk: exactly what the three actions did.
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("work/cmp"), (QStringList{"differs.txt", "left-only.txt", "right-only.txt", "same.txt"}));
        QCOMPARE(j->filesBelow("other/cmp"), (QStringList{"left-only.txt", "right-only.txt", "same.txt"}));
        QCOMPARE(j->readBytes("work/cmp/differs.txt"), QByteArray("1111"));
        QCOMPARE(j->readBytes("work/cmp/left-only.txt"), QByteArray("L"));
        QCOMPARE(j->readBytes("other/cmp/right-only.txt"), QByteArray("RR"));
        // Every row agrees with the disk.
        QCOMPARE(d->session().summary().leftOnly, 1);
        QCOMPARE(d->session().summary().rightOnly, 0);
        QCOMPARE(d->session().summary().different, 0);
        QCOMPARE(d->session().summary().identical, 3);
    }

    // With a rule that leaves "*.log" out, the compare window shows no row of
    // a log file at any depth, counts them as excluded, and a copy of every
    // row shown to the right leaves the logs where they were.
    void rulesLeaveFilesOutOfACopy() {
        const AppLocalizations& t = AppLocalizations::current();
        FilterSettingsNotifier& filters = filterSettingsProvider();
        filters.clearFilters();
        filters.addFilter(ExcludeRule(ExcludeRuleType::customRule, QStringLiteral("*.log"), true, 0));
        filters.saveFilters();
        const auto noRules = qScopeGuard([&filters] {
            filters.clearFilters();
            filters.saveFilters();
        });
        QVERIFY(j->writeFile("work/flt/top.txt", "top"));
        QVERIFY(j->writeFile("work/flt/top.log", "log"));
        QVERIFY(j->writeFile("work/flt/a/b/deep.txt", "deep"));
        QVERIFY(j->writeFile("work/flt/a/b/deep.log", "deep log"));
        QVERIFY(j->writeFile("work/flt/a/b/both.log", "left log"));
        QVERIFY(j->writeFile("other/flt/a/b/both.log", "right"));

        QVERIFY(j->openFolder(0, Journey::kWork, "flt"));
        QVERIFY(j->openFolder(1, Journey::kOther, "flt"));
        QVERIFY(j->clickRibbonCommand(t.compare()));
        auto* d = qobject_cast<SyncFolderCompareDlg*>(j->waitForDialog("syncFolderCompareDlg"));
        QVERIFY(d);
        QVERIFY(j->answerDialog("comparisonSummaryDialog", t.ok()));
        QVERIFY(!d->session().isRetrieving());
        QVERIFY(rowNamed(d, "top.txt") && rowNamed(d, "deep.txt"));
        for (const char* log : {"top.log", "deep.log", "both.log"})
            QVERIFY2(!rowNamed(d, log), log);
        // top.log and deep.log alone, both.log on both sides.
        QCOMPARE(d->session().totals().excludedCount, 4);
        // Each file under its own folder.
        QCOMPARE(shownNames(d), (QStringList{"top.txt", "a", "a/b", "deep.txt"}));

        // Every row shown, copied to the right.
        CompareResultView& view = d->resultView();
        QVERIFY(clickResultRow(d, "top.txt"));
        QTRY_VERIFY(!d->selectedIndices().isEmpty());
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTRY_COMPARE(d->selectedIndices().size(), d->model().rowCount());
        QVERIFY(clickAction(d, "compareCopyToRight"));
        QTRY_COMPARE(d->transferState(), TransferState::finish);
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("other/flt"), (QStringList{"a/b/both.log", "a/b/deep.txt", "top.txt"}));
        QCOMPARE(j->readBytes("other/flt/a/b/both.log"), QByteArray("right"));
        QCOMPARE(j->readBytes("other/flt/a/b/deep.txt"), QByteArray("deep"));
        QCOMPARE(j->filesBelow("work/flt"),
                 (QStringList{"a/b/both.log", "a/b/deep.log", "a/b/deep.txt", "top.log", "top.txt"}));
    }
};

QTEST_MAIN(TestJourneyCompare)
#include "tst_journey_compare.moc"
