// The result list's arithmetic: clicks with Ctrl and Shift, the drag box on the
// 26-pixel pitch, the folder navigation and the major-change finder.
#include "util/compare_navigation.h"

#include <QTest>

namespace {

using Ints = QList<int>;

// A row with an entry on the first side only; the second side is a null pointer.
CompareItemPtr file(const QString& path, bool visible = true) {
    auto row = CompareItemPtr::create(CompactFileItemPtr::create(path, path, false, 1, QString(), path, QString()),
                                      CompactFileItemPtr());
    row->isVisible = visible;
    return row;
}

CompareItemPtr folder(const QString& path, bool visible = true) {
    // The same entry stands on both sides of a folder row.
    auto e = CompactFileItemPtr::create(path, path, true, -1, QString(), path, QString());
    auto row = CompareItemPtr::create(e, e, true);
    row->isVisible = visible;
    return row;
}

} // namespace

class TestCompareNavigation : public QObject {
    Q_OBJECT
private slots:
    void dragBox_data() {
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("y2");
        QTest::addColumn<double>("offset");
        QTest::addColumn<Ints>("rows");
        // Row n starts at 26n and its divider is the last pixel of the pitch. 64.5 / 26 is about
        // 2.5, inside row 2, and 104 is exactly the top of row 4, which counts as touched.
        QTest::newRow("middle of row 2 to the top of row 4") << 64.5 << 104.0 << 0.0 << Ints{2, 3, 4};
        QTest::newRow("drawn upwards") << 104.0 << 64.5 << 0.0 << Ints{2, 3, 4};
        QTest::newRow("inside the divider under row 0") << 25.5 << 25.9 << 0.0 << Ints{};
        // Both edges are included: 25 is the lower edge of row 0 and 26 the upper edge of row 1.
        QTest::newRow("25 to 26") << 25.0 << 26.0 << 0.0 << Ints{0, 1};
        // The offset is added to the box: 0 to 10 becomes 52 to 62, and row 2 starts at 52.
        QTest::newRow("scrolled by 52") << 0.0 << 10.0 << 52.0 << Ints{2};
        // Ten rows end at 260, so a box from 300 on touches nothing.
        QTest::newRow("below the last row") << 300.0 << 400.0 << 0.0 << Ints{};
        QTest::newRow("over everything") << -10.0 << 1000.0 << 0.0 << Ints{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
    void dragBox() {
        QFETCH(double, y1);
        QFETCH(double, y2);
        QFETCH(double, offset);
        QFETCH(Ints, rows);
        QCOMPARE(rowsInDragBox(y1, y2, offset, 10), rows);
        CompareSelection s;
        // Gives the selection an anchor on row 7, which the drag box must replace as a selection
        // but keep as an anchor.
        s.tap(7, false, false);
        s.setFromDragBox(y1, y2, offset, 10);
        QCOMPARE(s.indices(), rows);
        QCOMPARE(s.lastSelectedIndex(), std::optional<int>(7)); // a drag keeps the anchor
    }

    void clicks() {
        CompareSelection s;
        s.tap(3, false, false);
        // Shift alone replaces the selection by the range from the anchor 3 to the clicked row,
        // both included.
        s.tap(7, false, true);
        QCOMPARE(s.indices(), (Ints{3, 4, 5, 6, 7}));
        s.tap(9, false, false);
        s.tap(10, false, false);
        s.tap(12, true, true); // Ctrl+Shift adds the range from the anchor 10
        QCOMPARE(s.indices(), (Ints{10, 11, 12}));
        // Ctrl toggles one row. The list keeps the order of selection, so row 1 goes to the end
        // and is not sorted in.
        s.tap(1, true, false);
        QCOMPARE(s.indices(), (Ints{10, 11, 12, 1}));
        s.tap(11, true, false);
        QCOMPARE(s.indices(), (Ints{10, 12, 1}));
        // The anchor moves to the clicked row even when that click has just taken it out of the
        // selection.
        QCOMPARE(s.lastSelectedIndex(), std::optional<int>(11));

        // Shift on 7 after 3, Ctrl+Shift adds, then Shift on 5 from the moved anchor.
        CompareSelection t;
        t.tap(0, false, false);
        t.tap(3, false, false);
        t.tap(7, true, true);
        QCOMPARE(t.indices(), (Ints{3, 4, 5, 6, 7}));
        // The Ctrl+Shift click moved the anchor to 7. The range is listed starting there, so it
        // comes out descending as 7, 6, 5.
        t.tap(5, false, true);
        QCOMPARE(t.indices(), (Ints{7, 6, 5}));
        QCOMPARE(t.lastSelectedIndex(), std::optional<int>(5));

        // A plain click on the only selected row empties the selection; on
        // one of two rows it leaves that row alone.
        CompareSelection u;
        u.tap(4, false, false);
        u.tap(4, false, false);
        QVERIFY(u.isEmpty());
        // Emptying the selection this way also forgets the anchor.
        QVERIFY(!u.lastSelectedIndex());
        u.tap(2, false, false);
        u.tap(3, true, false);
        u.tap(3, false, false);
        QCOMPARE(u.indices(), Ints{3});
        // Shift without an anchor selects the row alone.
        CompareSelection v;
        v.tap(6, false, true);
        QCOMPARE(v.indices(), Ints{6});
    }

    void remapFollowsRows() {
        CompareSelection s;
        s.tap(1, false, false);
        s.tap(3, true, false);
        s.tap(4, true, false);
        // The list gives the new position for each old row, with -1 for a removed one. Of the
        // selected rows 1, 3 and 4 only 3 survives, as 2, and the anchor on row 4 is lost with its
        // row.
        s.remap({0, -1, 1, 2, -1}); // rows 1 and 4 gone, 2 and 3 moved up
        QCOMPARE(s.indices(), Ints{2});
        QVERIFY(!s.lastSelectedIndex());
    }

    void folderNavigation() {
        const QList<CompareItemPtr> rows{file("a"), folder("d1"), file("d1/x"), file("d1/y"), folder("d2"),
                                         file("d2/z")};
        CompareSelection none;
        // With nothing selected the search starts from outside the list: upwards it finds the last
        // folder row, downwards the first.
        QCOMPARE(upperFolderPosition(rows, none), std::optional<int>(4));
        QCOMPARE(lowerFolderPosition(rows, none), std::optional<int>(1));
        CompareSelection s;
        s.selectOne(3);
        // From row 3 the nearest folder rows are 1 above and 4 below; the file rows between are
        // skipped.
        QCOMPARE(upperFolderPosition(rows, s), std::optional<int>(1));
        QCOMPARE(lowerFolderPosition(rows, s), std::optional<int>(4));
        s.selectOne(1);
        QCOMPARE(upperFolderPosition(rows, s), std::nullopt); // the first folder row: nothing above
        s.selectOne(4);
        QCOMPARE(lowerFolderPosition(rows, s), std::nullopt);
    }

    void centredOffset() {
        // The top of the row, minus half the view height, plus half a row: 2600 - 200 + 13 = 2413
        // puts the middle of row 100 in the middle of the view.
        QCOMPARE(centredScrollOffset(100, 400, 100000), 100 * 26 - 200 + 13);
        QCOMPARE(centredScrollOffset(2, 400, 100000), 0);
        QCOMPARE(centredScrollOffset(1000, 400, 5000), 5000);
    }

    void finder() {
        // Folder rows at 0, 2, 4, 6; the one at 6 (largest) is hidden.
        const QList<CompareItemPtr> all{folder("a"), file("a/1"), folder("b"), file("b/1"),
                                        folder("c"), file("c/1"), folder("d", false), file("d/1", false)};
        // Each pair is a row and its amount of change, sorted by ascending amount. The order is
        // therefore rows 2, 0, 4, 6 and not the order on screen.
        const QList<FolderChange> list{{2, 1}, {0, 3}, {4, 3}, {6, 9}};
        QCOMPARE(findVisibleFolderIndex(list, all), std::optional<int>(2));
        QCOMPARE(findLastVisibleFolderIndex(list, all), std::optional<int>(4)); // 6 is hidden
        // The number passed in is a position in the sorted list, but the result is a row. After
        // position 2 comes only hidden row 6, so nothing is found; after position 0 comes row 0.
        QCOMPARE(findNextVisibleFolderIndex(list, 2, all), std::nullopt);
        QCOMPARE(findNextVisibleFolderIndex(list, 0, all), std::optional<int>(0));
        QCOMPARE(findPreviousVisibleFolderIndex(list, 3, all), std::optional<int>(4));
        QCOMPARE(findPreviousVisibleFolderIndex(list, 0, all), std::nullopt);
        // The other direction, from a row to its position in the sorted list: row 4 is the third
        // pair.
        QCOMPARE(findIndexInSortedList(list, all.at(4), all), std::optional<int>(2));
        QCOMPARE(findIndexInSortedList(list, all.at(1), all), std::nullopt); // a file row is not listed
        QCOMPARE(visiblePositionOf(all, 4), 4);
        QCOMPARE(visiblePositionOf(all, 6), 5); // a hidden row: the shown row before it
        // Three shown pairs: 0.25 rounds up to the second, 0.2 down to the first.
        QCOMPARE(folderAtSlider(list, 0.25, all), std::optional<int>(0));
        // Three shown pairs have positions 0 to 2, so 0.25 * 2 = 0.5 rounds to 1 and 0.2 * 2 = 0.4
        // rounds to 0. A value above 1, such as 7.0, ends at the last shown pair.
        QCOMPARE(folderAtSlider(list, 0.2, all), std::optional<int>(2));
        QCOMPARE(folderAtSlider(list, 1.0, all), std::optional<int>(4));
        QCOMPARE(folderAtSlider(list, 7.0, all), std::optional<int>(4));
        QCOMPARE(folderAtSlider({}, 0.5, all), std::nullopt);
    }

    void percentLabels_data() {
        QTest::addColumn<QList<FolderChange>>("list");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("empty") << QList<FolderChange>{} << "0%" << "0%";
        QTest::newRow("one folder") << QList<FolderChange>{{3, 5}} << "100%" << "100%";
        // The labels relate the smallest and the largest amount to the largest: 1 of 3 is 33%, 3
        // of 3 is 100%. With a single folder both are the same.
        QTest::newRow("a third") << QList<FolderChange>{{3, 1}, {5, 3}} << "33%" << "100%";
    }
    void percentLabels() {
        QFETCH(QList<FolderChange>, list);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QCOMPARE(finderPercentLabels(list), std::make_pair(left, right));
    }
};

QTEST_GUILESS_MAIN(TestCompareNavigation)
#include "tst_compare_navigation.moc"
