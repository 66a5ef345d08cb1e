#pragma once
// The compare window's result list without widgets: the selection (clicks with
// Ctrl and Shift, the drag box on the fixed row pitch), the folder navigation
// and the major-change finder over the shown rows.

#include "model/compare_item.h"

#include <QList>
#include <QSet>
#include <optional>

// Every row of the result list is this many pixels high (25 plus a 1-pixel divider).
inline constexpr int kCompareRowPitch = 26;

// Selected positions in the shown rows, in the order they were added, and the
// anchor of Shift ranges.
class CompareSelection {
public:
    const QList<int>& indices() const { return m_order; }
    bool contains(int position) const { return m_set.contains(position); }
    int count() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.isEmpty(); }
    std::optional<int> lastSelectedIndex() const { return m_anchor; }

    // A click on the row at `position`: Shift selects the range from the
    // anchor (added to the selection with Ctrl, replacing it without); Ctrl
    // flips the row; a plain click on the only selected row empties the
    // selection and drops the anchor; any other plain click selects the row alone.
    void tap(int position, bool ctrl, bool shift);
    // The row alone, and the anchor on it.
    void selectOne(int position);
    // Empties the selection and drops the anchor.
    void clear();
    // Empties the selection; the anchor stays (a drag box starts so).
    void empty();
    // Replaces the selection by the rows a drag box touches (the anchor stays).
    void setFromDragBox(double y1, double y2, double scrollOffset, int rowCount);
    // Moves every position (and the anchor) to `moved[position]`; a position
    // mapped to -1, or beyond the list, leaves the selection.
    void remap(const QList<int>& moved);

private:
    void add(int position);
    QList<int> m_order;
    QSet<int> m_set;
    std::optional<int> m_anchor;
};

// The rows (positions from 0 to rowCount - 1) a box between two heights
// touches: a row whose top, position × 26 − scroll offset, satisfies
// top + 25 ≥ box top and top ≤ box bottom.
QList<int> rowsInDragBox(double y1, double y2, double scrollOffset, int rowCount);

// The scroll offset that brings a row to the middle of a view `viewHeight`
// high, clamped to 0..maxOffset.
int centredScrollOffset(int position, int viewHeight, int maxOffset);

// The folder rows above and below: from the row before (after) the anchor when
// rows are selected, else from the last (first) row. None when there is none.
std::optional<int> upperFolderPosition(const QList<CompareItemPtr>& visible, const CompareSelection& selection);
std::optional<int> lowerFolderPosition(const QList<CompareItemPtr>& visible, const CompareSelection& selection);

// The finder over one sorted change list (positions in `all`): the folder of
// the first, last, next or previous pair whose row is shown; none when there is none.
std::optional<int> findVisibleFolderIndex(const QList<FolderChange>& list, const QList<CompareItemPtr>& all);
std::optional<int> findLastVisibleFolderIndex(const QList<FolderChange>& list, const QList<CompareItemPtr>& all);
std::optional<int> findNextVisibleFolderIndex(const QList<FolderChange>& list, int k, const QList<CompareItemPtr>& all);
std::optional<int> findPreviousVisibleFolderIndex(const QList<FolderChange>& list, int k,
                                                  const QList<CompareItemPtr>& all);
// The index of the first pair whose folder row is `row`; none when it is not listed.
std::optional<int> findIndexInSortedList(const QList<FolderChange>& list, const CompareItemPtr& row,
                                         const QList<CompareItemPtr>& all);
// The folder the slider points at: `value` (0 to 1) over the shown pairs,
// rounded half away from zero; none when no pair is shown.
std::optional<int> folderAtSlider(const QList<FolderChange>& list, double value, const QList<CompareItemPtr>& all);
// The position among the shown rows of the row at `position` in `all`.
int visiblePositionOf(const QList<CompareItemPtr>& all, int position);
// The labels under the slider: the smallest value over the largest as a whole
// percent and "100%"; "0%" twice for an empty list.
std::pair<QString, QString> finderPercentLabels(const QList<FolderChange>& list);
