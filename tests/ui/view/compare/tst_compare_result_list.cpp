// The compare window's result list, toolbar and finder on a fake tree: the
// display switches (stored, logged, the folder rule, the selection kept on its
// rows), clicks and the drag box with the mouse, finished deletes, the copy
// locks, the navigation and the finder, and pictures of every row kind.
#include "controller/compare_session.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "controller/provider/filter_settings_notifier.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/fake_listing_tree.h"
#include "support/temp_prefs.h"
#include "support/ui/compare_window_parts.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "util/analytics/usage_data_collector.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"

#include <QAccessible>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

class TestCompareResultList : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<TempPrefs> m_prefs;
    IdleCompareQueues m_queues; // the window copies and deletes nothing here
    std::unique_ptr<FilterSettingsNotifier> m_filters;
    std::unique_ptr<CompareRetrievingNotifier> m_expected;
    std::unique_ptr<FakeTree> m_tree;
    QStringList m_events;

    // Left "L:base", right "R:bak": top-level files, "sub" with every row
    // kind, "sub/deep" with one change, "holder" holding only a folder.
    void fillTree() {
        m_tree->add("L", "base", {{"top.txt", false, 1}, {"sub", true}, {"holder", true}});
        m_tree->add("L", "base/sub", {{"left.txt", false, 2}, {"same.txt", false, 3}, {"diff.txt", false, 4},
                                      {"deep", true}});
        m_tree->add("L", "base/sub/deep", {{"d1.txt", false, 5}, {"d2.txt", false, 6}, {"d3.txt", false, 7}});
        m_tree->add("L", "base/holder", {{"inner", true}});
        m_tree->add("L", "base/holder/inner", {{"x.txt", false, 8}});
        m_tree->add("R", "bak", {{"sub", true}, {"holder", true}, {"gone", true}});
        m_tree->add("R", "bak/sub", {{"same.txt", false, 3}, {"diff.txt", false, 9}, {"right.txt", false, 10},
                                     {"deep", true}});
        m_tree->add("R", "bak/sub/deep", {});
        m_tree->add("R", "bak/holder", {{"inner", true}});
        m_tree->add("R", "bak/holder/inner", {{"x.txt", false, 8}});
        m_tree->failing.insert("R|bak/gone");
    }

    SyncFolderCompareDlg* open() {
        auto* session = new CompareSession(m_tree->lister(), m_expected.get(), m_filters.get());
        session->setLeft({QStringLiteral("L"), QStringLiteral("base")});
        session->setRight({QStringLiteral("R"), QStringLiteral("bak")});
        session->setExpectedTotalsRequester([](const QString&) {});
        auto* d = new SyncFolderCompareDlg(m_queues.parts(), session, nullptr, &m_prefs->prefs());
        session->setParent(d);
        QSignalSpy finished(session, &CompareSession::finished);
        DialogOptions o;
        o.dismissOnOutsideClick = false;
        DialogHost::instance().show(d, o);
        if (!finished.wait(20000))
            return d;
        while (DialogHost::instance().openDialogs().size() > 1) // the summary
            DialogHost::instance().closeTop();
        return d;
    }

    static QString rowName(const CompareItemPtr& row) {
        const CompactFileItemPtr e = row->leftItem ? row->leftItem : row->rightItem;
        return (row->isDir ? QStringLiteral("D:") : QString()) + e->Name;
    }
    static QStringList shown(SyncFolderCompareDlg* d) {
        QStringList out;
        for (const CompareItemPtr& row : d->model().visibleItems())
            out << rowName(row);
        return out;
    }
    static int positionOf(SyncFolderCompareDlg* d, const QString& name) {
        const QList<CompareItemPtr>& rows = d->model().visibleItems();
        for (int i = 0; i < rows.size(); ++i)
            if (rowName(rows.at(i)) == name)
                return i;
        return -1;
    }
    static QStringList selectedNames(SyncFolderCompareDlg* d) {
        QStringList out;
        for (const CompareItemPtr& row : d->selectedRows())
            out << rowName(row);
        return out;
    }
    static void click(SyncFolderCompareDlg* d, int position, Qt::KeyboardModifiers keys = {}) {
        CompareResultView& view = d->resultView();
        view.scrollTo(view.model()->index(position, 0));
        const QRect r = view.visualRect(view.model()->index(position, 0));
        ctrlKeyDownProvider().setKeyDown(keys.testFlag(Qt::ControlModifier));
        shiftKeyDownProvider().setKeyDown(keys.testFlag(Qt::ShiftModifier));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
        ctrlKeyDownProvider().setKeyDown(false);
        shiftKeyDownProvider().setKeyDown(false);
    }
    static QToolButton* button(SyncFolderCompareDlg* d, const char* name) {
        return d->findChild<QToolButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        m_window = uitest::makeDialogWindow(QSize(1400, 900));
        QVERIFY(m_window);
        UsageDataCollector::instance().setEventTap(
            [this](const QString& name, const nlohmann::ordered_json&) { m_events << name; });
    }
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_filters = std::make_unique<FilterSettingsNotifier>(&m_prefs->prefs());
        m_expected = std::make_unique<CompareRetrievingNotifier>();
        m_tree = std::make_unique<FakeTree>();
        fillTree();
        m_events.clear();
    }
    void cleanup() { uitest::closeAllDialogs(); }
    void cleanupTestCase() { UsageDataCollector::instance().setEventTap({}); }

    // Rows arriving a few at a time, some into the rows in view and some far
    // below them: what the screen shows, at the top and once scrolled to the
    // end, is what a list given every row at once shows.
    void rowsArrivingInBatchesShowAsIfGivenAtOnce() {
        QList<CompareItemPtr> rows;
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            const auto entry = CompactFileItemPtr::create(name, name, false, i, QString(), name, QString());
            rows << CompareItemPtr::create(i % 3 ? entry : CompactFileItemPtr(), i % 2 ? entry : CompactFileItemPtr());
        }
        QWidget window;
        window.resize(1300, 400);
        CompareResultModel growing;
        CompareResultModel whole;
        auto* grown = new CompareResultView(&growing, &window);
        auto* given = new CompareResultView(&whole, &window);
        grown->setGeometry(0, 0, 640, 6 * kCompareRowPitch + 10);
        given->setGeometry(650, 0, 640, 6 * kCompareRowPitch + 10);
        whole.append(rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (qsizetype at = 0; at < rows.size(); at += 4) {
            growing.append(rows.mid(at, 4));
            QCoreApplication::processEvents(); // each batch painted before the next
        }
        // What the window's backing store holds, not a fresh rendering.
        const auto onScreen = [&](CompareResultView* view) {
            const QPoint at = view->viewport()->mapTo(&window, QPoint(0, 0));
            return window.screen()
                ->grabWindow(window.winId(), at.x(), at.y(), view->viewport()->width(), view->viewport()->height())
                .toImage();
        };
        QTRY_COMPARE(onScreen(grown), onScreen(given));
        QCOMPARE(grown->verticalScrollBar()->maximum(), given->verticalScrollBar()->maximum());
        grown->verticalScrollBar()->setValue(grown->verticalScrollBar()->maximum());
        given->verticalScrollBar()->setValue(given->verticalScrollBar()->maximum());
        QTRY_COMPARE(onScreen(grown), onScreen(given));
        QVERIFY(onScreen(grown) != QImage());
    }

    void switchesAreStoredLoggedAndKeepTheSelection() {
        SyncFolderCompareDlg* d = open();
        // "gone" could not be listed on the right: its folder row, then its error row.
        QCOMPARE(shown(d), (QStringList{"top.txt", "D:sub", "left.txt", "same.txt", "diff.txt", "right.txt",
                                        "D:sub/deep", "d1.txt", "d2.txt", "d3.txt", "D:holder", "D:holder/inner",
                                        "x.txt", "D:gone", "D:gone"}));
        // Select "diff.txt" and "left.txt"; turn on the not-equal switch alone.
        click(d, positionOf(d, "left.txt"));
        click(d, positionOf(d, "diff.txt"), Qt::ControlModifier);
        QCOMPARE(selectedNames(d), (QStringList{"left.txt", "diff.txt"}));
        button(d, "compareShowNotEqual")->click();
        QCOMPARE(m_events.last(), QStringLiteral("click_toggle_not_equal"));
        QVERIFY(m_prefs->prefs().getBool("isShowNotEqual"));
        QVERIFY(!m_prefs->prefs().getBool("isShowEqual"));
        QVERIFY(m_prefs->prefs().contains("isShowError"));
        // Only the changed row, its folder, and the folder that could not be listed.
        QCOMPARE(shown(d), (QStringList{"D:sub", "diff.txt", "D:gone"}));
        QCOMPARE(selectedNames(d), QStringList{"diff.txt"}); // left.txt is hidden: it left the selection
        QCOMPARE(d->findChild<QLabel*>("compareStatusText")->text(), AppLocalizations::current().itemsSelected(1));
        // Off again: every file; "holder" holds only a folder and stays hidden.
        button(d, "compareShowNotEqual")->click();
        QVERIFY(!shown(d).contains("D:holder"));
        QVERIFY(shown(d).contains("D:holder/inner"));
        QCOMPARE(selectedNames(d), QStringList{"diff.txt"});
        // A new window takes the stored switches (rows arriving get them).
        uitest::closeAllDialogs(); // closing stores the switches
        QVERIFY(!m_prefs->prefs().getBool("isShowNotEqual"));
        m_prefs->prefs().setBool("isShowCopyToLeft", true);
        SyncFolderCompareDlg* again = open();
        QVERIFY(button(again, "compareShowCopyToLeft")->isChecked());
        QVERIFY(shown(again).contains("right.txt"));
        QVERIFY(!shown(again).contains("left.txt"));
    }

    void clicksAndTheDragBox() {
        SyncFolderCompareDlg* d = open();
        click(d, 3);
        click(d, 7, Qt::ShiftModifier);
        QCOMPARE(d->selectedIndices(), (QList<int>{3, 4, 5, 6, 7}));
        click(d, 5, Qt::ShiftModifier);
        QCOMPARE(d->selectedIndices(), (QList<int>{7, 6, 5}));
        click(d, 9);
        click(d, 9);
        QVERIFY(d->selectedIndices().isEmpty());
        // A drag from the middle of row 2 to the top of row 4.
        CompareResultView& view = d->resultView();
        view.verticalScrollBar()->setValue(0);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(100, 64));
        QTest::mouseMove(view.viewport(), QPoint(100, 80));
        QTest::mouseMove(view.viewport(), QPoint(100, 104));
        QVERIFY(view.isDragging());
        QCOMPARE(d->selectedIndices(), (QList<int>{2, 3, 4}));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(100, 104));
        QVERIFY(!view.isDragging());
        QCOMPARE(d->selectedIndices(), (QList<int>{2, 3, 4}));
    }

    void finishedDeletesFollowRowsAndSelection() {
        SyncFolderCompareDlg* d = open();
        const auto rowNamed = [&](const QString& name) { return d->model().visibleItems().at(positionOf(d, name)); };
        const CompareItemPtr same = rowNamed("same.txt"), left = rowNamed("left.txt"), right = rowNamed("right.txt");
        const int rightAt = positionOf(d, "right.txt");
        const int moves = positionOf(d, "left.txt") < rightAt ? 1 : 0;
        click(d, positionOf(d, "right.txt"));
        d->applyDeletes({{same, true}, {left, true}, {right, true}});
        QCOMPARE(same->type, FileComparisonType::copyToLeft); // equal → only its right entry
        QCOMPARE(positionOf(d, "left.txt"), -1);              // copy-to-right → gone
        QCOMPARE(right->type, FileComparisonType::copyToLeft); // copy-to-left on the left: unchanged
        QCOMPARE(positionOf(d, "right.txt"), rightAt - moves);
        QCOMPARE(selectedNames(d), QStringList{"right.txt"}); // the selection moved with its row
        QCOMPARE(d->model().visibleItems().size(), d->session().allItems().size());
    }

    void copyPhaseLocks() {
        SyncFolderCompareDlg* d = open();
        QSignalSpy left(d, &SyncFolderCompareDlg::finishedPhaseLeft);
        d->setTransferState(TransferState::transferring);
        click(d, 2);
        QVERIFY(d->selectedIndices().isEmpty());
        QVERIFY(!button(d, "compareShowEqual")->isEnabled());
        QVERIFY(!button(d, "compareFindLargest")->isEnabled());
        QVERIFY(!d->findChild<QSlider*>("compareFinderSlider")->isEnabled());
        d->setTransferState(TransferState::finish);
        QVERIFY(button(d, "compareShowEqual")->isEnabled());
        click(d, 2);
        QCOMPARE(left.size(), 1);
        QCOMPARE(d->transferState(), TransferState::none);
        QCOMPARE(d->selectedIndices(), QList<int>{2});
    }

    void navigationAndFinder() {
        SyncFolderCompareDlg* d = open();
        // Changes: "sub" 3 files (left 2 + diff 4 + right 10 = 16 bytes), "sub/deep" 3 (18 bytes).
        QCOMPARE(d->findChild<QLabel*>("compareFinderLowPercent")->text(), QStringLiteral("100%"));
        QCOMPARE(d->findChild<QLabel*>("compareFinderHighPercent")->text(), QStringLiteral("100%"));
        QVERIFY(d->findChild<QSlider*>("compareFinderSlider")->isEnabled());
        button(d, "compareLowerFolder")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub"});
        button(d, "compareLowerFolder")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub/deep"});
        button(d, "compareUpperFolder")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub"});
        button(d, "compareUpperFolder")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub"}); // the first folder row: nothing above
        // Size mode: sub 16 bytes, deep 18: Largest is deep, Smaller goes to sub.
        button(d, "compareFindModeSize")->click();
        QCOMPARE(d->findChild<QLabel*>("compareFinderLowPercent")->text(), QStringLiteral("89%"));
        button(d, "compareFindLargest")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub/deep"});
        QCOMPARE(d->sliderValue(), 1.0);
        button(d, "compareFindSmaller")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub"});
        QCOMPARE(d->sliderValue(), 0.0);
        // The largest hidden: Largest takes the next visible one.
        button(d, "compareShowNotEqual")->click(); // only "sub" holds a not-equal row
        QVERIFY(!shown(d).contains("D:sub/deep"));
        button(d, "compareFindLargest")->click();
        QCOMPARE(selectedNames(d), QStringList{"D:sub"});
        // The slider at 1 with one folder shown.
        d->navigateFolderBySlider(1.0);
        QCOMPARE(selectedNames(d), QStringList{"D:sub"});
    }

    // Every row kind with a drag box drawn, light and dark, English and German.
    // Each row tells a screen reader what the comparison found, in the
    // window's language: the middle cell says it, the row's first cell (where
    // the keyboard is) ends with it, and every cell has it as its description.
    void accessibleVerdicts_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("verdicts"); // left only, right only, same, different
        QTest::newRow("English") << "en_US"
                                 << QStringList{"Only on the left", "Only on the right", "Same", "Different"};
        QTest::newRow("German") << "de_DE" << QStringList{"Nur links", "Nur rechts", "Gleich", "Unterschiedlich"};
    }
    void accessibleVerdicts() {
        QFETCH(QString, language);
        QFETCH(QStringList, verdicts);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto restore = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QStringLiteral("en_US"))); });
        const auto entry = [](const QString& name, qint64 size) {
            return CompactFileItemPtr::create(name, name, false, size, QStringLiteral("2026-01-02T03:04:05.000Z"),
                                              name, QString());
        };
        const auto row = [](CompactFileItemPtr left, CompactFileItemPtr right, FileComparisonType type) {
            auto item = CompareItemPtr::create(left, right, false);
            item->type = type;
            return item;
        };
        CompareResultModel model;
        model.append({row(entry("l.txt", 1), {}, FileComparisonType::copyToRight),
                      row({}, entry("r.txt", 2), FileComparisonType::copyToLeft),
                      row(entry("s.txt", 3), entry("s.txt", 3), FileComparisonType::equal),
                      row(entry("d.txt", 4), entry("d.txt", 5), FileComparisonType::notEqual)});
        CompareResultView view(&model);
        view.resize(600, 300);
        view.show();
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 4);
        // The first cell names the entry on whichever side it is (a row only
        // on the right by its right entry), then the verdict.
        const QStringList names{"l.txt", "r.txt", "s.txt", "d.txt"};
        for (int r = 0; r < 4; ++r) {
            QAccessibleInterface* first = table->tableInterface()->cellAt(r, 0);
            QCOMPARE(table->tableInterface()->cellAt(r, 1)->text(QAccessible::Name), verdicts[r]);
            const QString firstText = first->text(QAccessible::Name);
            QVERIFY2(firstText.startsWith(names[r] + QStringLiteral(", ")) &&
                         firstText.endsWith(QStringLiteral(", ") + verdicts[r]),
                     qPrintable(firstText));
            QCOMPARE(table->tableInterface()->cellAt(r, 2)->text(QAccessible::Description), verdicts[r]);
        }
        // The four verdicts are told apart.
        QCOMPARE(QSet<QString>(verdicts.begin(), verdicts.end()).size(), 4);
    }

    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        SyncFolderCompareDlg* d = open();
        click(d, 1);
        CompareResultView& view = d->resultView();
        view.startDrag(QPoint(200, 3 * 26 + 10));
        view.updateDrag(QPoint(700, 6 * 26 + 5));
        QVERIFY(uitest::saveGrab(m_window.get(), "compare-list"));
        VERIFY_READABLE(m_window.get());
        view.endDrag();
    }
};

QTEST_MAIN(TestCompareResultList)
#include "tst_compare_result_list.moc"
