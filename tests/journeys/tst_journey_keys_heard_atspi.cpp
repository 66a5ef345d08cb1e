// What a screen reader hears of selections made by keys, over a real rclone,
// heard where the reader listens: on the accessibility bus
// (support/atspi_listener.h), not on the program's own hook.
//  - Space on ".." ticks every file of the folder: the reader hears the ".."
//    cell's box checked, and unchecked again by the next Space; the disk is
//    left as it was;
//  - Space in the compare list clears and chooses the row under the keys:
//    the reader hears the row's cell say it is no longer selected, then
//    selected again.
#include "l10n/app_localizations.h"
#include "support/atspi_listener.h"
#include "support/ui/journey.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QTest>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

} // namespace

class TestJourneyKeysHeard : public JourneyTest {
    Q_OBJECT

    AtspiListener bus;

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        QVERIFY2(bus.start(), qPrintable(bus.lastError()));
    }

    // 300 files; the keys on "..": Space ticks them all and the reader hears
    // the ".." cell checked; Space again clears them and it is heard unchecked.
    void spaceOnDotDotIsHeard() {
        constexpr int kFiles = 300;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/s%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(table->currentIndex(), table->model()->index(0, ExplorerListModel::nameColumn));
        QCOMPARE(j->rowOf(0, QStringLiteral("..")), 0);
        const QString tablePath = AtspiListener::pathOf(table);
        for (const bool ticked : {true, false}) {
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Space);
            QTRY_COMPARE(j->list(0)->selectedItems().size(), ticked ? kFiles : 0);
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                return e.parentPath == tablePath && e.isState(QStringLiteral("checked"), ticked) &&
                       e.name.contains(QStringLiteral(".."));
            }),
                     qPrintable(bus.dump()));
        }
        QCOMPARE(j->listFolder("work/many").size(), kFiles);
    }

    // Two folders compared; the keys on the first row of the result list
    // (chosen by Home): Space clears it and the reader hears its cell no
    // longer say "Selected"; Space again and it says so. Nothing is copied
    // or deleted.
    void spaceInTheCompareListIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/cmp/left-only.txt", "L"));
        QVERIFY(j->writeFile("work/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("other/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("other/cmp/right-only.txt", "RR"));
        QVERIFY(j->openFolder(0, Journey::kWork, "cmp"));
        QVERIFY(j->openFolder(1, Journey::kOther, "cmp"));
        QVERIFY(j->clickRibbonCommand(t.compare()));
        auto* d = qobject_cast<SyncFolderCompareDlg*>(j->waitForDialog("syncFolderCompareDlg"));
        QVERIFY(d);
        QVERIFY(j->answerDialog("comparisonSummaryDialog", t.ok()));
        QTRY_VERIFY(!d->session().isRetrieving() && d->model().visibleItems().size() >= 3);
        QVERIFY(activeWindow());
        CompareResultView& view = d->resultView();
        view.setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(&view));
        // Home chooses the first row (as the arrows do); Space then clears it and chooses it again.
        j->key(Qt::Key_Home);
        QTRY_COMPARE(view.currentRow(), 0);
        QTRY_VERIFY(view.selection().contains(0));
        const QString viewPath = AtspiListener::pathOf(&view);
        for (const bool chosen : {false, true}) {
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Space);
            QTRY_COMPARE(view.selection().contains(0), chosen);
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                return e.parentPath == viewPath &&
                       e.is(QStringLiteral("object:property-change:accessible-description")) &&
                       e.description.contains(t.selected()) == chosen;
            }),
                     qPrintable(bus.dump()));
        }
        QCOMPARE(j->filesBelow("work/cmp"), (QStringList{"left-only.txt", "same.txt"}));
        QCOMPARE(j->filesBelow("other/cmp"), (QStringList{"right-only.txt", "same.txt"}));
    }
};

QTEST_MAIN(TestJourneyKeysHeard)
#include "tst_journey_keys_heard_atspi.moc"
