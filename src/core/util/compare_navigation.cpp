/*
 * Works out row positions for the compare list: which rows are selected, which a drag box covers,
 * where to scroll, and which folder comes next. The selection keeps the same positions twice, in a
 * list for their order and in a set for quick lookup, plus an anchor that can outlive them.
 * Positions count shown rows in the selection and the folder steps, but the change finder's
 * positions index the full list and are checked for visibility on each call.
 */
#include "util/compare_navigation.h"

#include <cmath>

// Keeps list and set in step; a position added again keeps its first place in the order.
void CompareSelection::add(int position) {
    if (m_set.contains(position))
        return;
    m_set.insert(position);
    m_order.append(position);
}

void CompareSelection::tap(int position, bool ctrl, bool shift) {
    // Shift without an anchor falls through to the Ctrl or plain click below.
    if (shift && m_anchor) {
        const int anchor = *m_anchor;
        if (!ctrl) {
            m_order.clear();
            m_set.clear();
        }
        // With anchor 5 and a click on 2, the rows are added as 5, 4, 3, 2.
        const int from = std::min(anchor, position);
        const int to = std::max(anchor, position);
        // Added from the anchor towards the clicked row.
        if (anchor <= position)
            for (int i = from; i <= to; ++i)
                add(i);
        else
            for (int i = to; i >= from; --i)
                add(i);
    } else if (ctrl) {
        if (m_set.remove(position))
            m_order.removeOne(position);
        else
            add(position);
    } else if (m_order.size() == 1 && m_order.first() == position) {
        // Returns early so that the anchor dropped by clear() is not set again below.
        clear();
        return;
    } else {
        m_order.clear();
        m_set.clear();
        add(position);
    }
    // The anchor follows the click even after a Shift range or a Ctrl deselection, so the next
    // range starts at this row.
    m_anchor = position;
}

void CompareSelection::selectOne(int position) {
    m_order = {position};
    m_set = {position};
    m_anchor = position;
}

void CompareSelection::clear() {
    m_order.clear();
    m_set.clear();
    m_anchor.reset();
}

void CompareSelection::empty() {
    m_order.clear();
    m_set.clear();
}

void CompareSelection::setFromDragBox(double y1, double y2, double scrollOffset, int rowCount) {
    m_order = rowsInDragBox(y1, y2, scrollOffset, rowCount);
    m_set = QSet<int>(m_order.begin(), m_order.end());
}

void CompareSelection::remap(const QList<int>& moved) {
    const auto target = [&](int p) { return p >= 0 && p < moved.size() ? moved.at(p) : -1; };
    QList<int> order;
    QSet<int> set;
    // Order survives the move, and when two positions map to one, the first wins. With selection
    // {4, 1} and moved {0, -1, 1, 2, 3}, 4 becomes 3 and 1 drops out.
    for (int p : std::as_const(m_order)) {
        const int q = target(p);
        if (q >= 0 && !set.contains(q)) {
            set.insert(q);
            order.append(q);
        }
    }
    m_order = std::move(order);
    m_set = std::move(set);
    // Mapped separately because the anchor need not be among the selected positions.
    if (m_anchor) {
        const int q = target(*m_anchor);
        m_anchor = q >= 0 ? std::optional<int>(q) : std::nullopt;
    }
}

QList<int> rowsInDragBox(double y1, double y2, double scrollOffset, int rowCount) {
    // The box may be drawn upwards, so its ends are sorted first. For a box from 30 to 60 at
    // offset 0, first is ceil(5 / 26) = 1 and last is floor(60 / 26) = 2, giving rows 1 and 2.
    const double top = std::min(y1, y2);
    const double bottom = std::max(y1, y2);
    // i × 26 − offset + 25 ≥ top and i × 26 − offset ≤ bottom.
    const double first = std::max(0.0, std::ceil((top + scrollOffset - (kCompareRowPitch - 1)) / kCompareRowPitch));
    const double last = std::min(double(rowCount) - 1, std::floor((bottom + scrollOffset) / kCompareRowPitch));
    QList<int> rows;
    // Also taken for a row count of 0, where last is at most -1; reserve below relies on a range
    // that is not empty.
    if (last < first)
        return rows;
    rows.reserve(qsizetype(last - first) + 1);
    for (int i = int(first); i <= int(last); ++i)
        rows.append(i);
    return rows;
}

int centredScrollOffset(int position, int viewHeight, int maxOffset) {
    // Row 10 in a view 260 high gives 260 - 130 + 13 = 143. The inner max keeps the upper bound
    // from falling below 0, as std::clamp requires.
    const int target = position * kCompareRowPitch - viewHeight / 2 + kCompareRowPitch / 2;
    return std::clamp(target, 0, std::max(0, maxOffset));
}

std::optional<int> upperFolderPosition(const QList<CompareItemPtr>& visible, const CompareSelection& selection) {
    // The anchor alone is not enough, since empty() leaves it behind without a selection.
    const bool fromAnchor = !selection.isEmpty() && selection.lastSelectedIndex();
    const int start = fromAnchor ? *selection.lastSelectedIndex() - 1 : int(visible.size()) - 1;
    for (int i = std::min(start, int(visible.size()) - 1); i >= 0; --i)
        if (visible.at(i)->isDir)
            return i;
    return std::nullopt;
}

std::optional<int> lowerFolderPosition(const QList<CompareItemPtr>& visible, const CompareSelection& selection) {
    const bool fromAnchor = !selection.isEmpty() && selection.lastSelectedIndex();
    const int start = fromAnchor ? *selection.lastSelectedIndex() + 1 : 0;
    for (int i = std::max(start, 0); i < visible.size(); ++i)
        if (visible.at(i)->isDir)
            return i;
    return std::nullopt;
}

namespace {

bool isShown(const FolderChange& c, const QList<CompareItemPtr>& all) {
    return c.position >= 0 && c.position < all.size() && all.at(c.position)->isVisible;
}

} // namespace

std::optional<int> findVisibleFolderIndex(const QList<FolderChange>& list, const QList<CompareItemPtr>& all) {
    for (const FolderChange& c : list)
        if (isShown(c, all))
            return c.position;
    return std::nullopt;
}

std::optional<int> findLastVisibleFolderIndex(const QList<FolderChange>& list, const QList<CompareItemPtr>& all) {
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (isShown(*it, all))
            return it->position;
    return std::nullopt;
}

std::optional<int> findNextVisibleFolderIndex(const QList<FolderChange>& list, int k, const QList<CompareItemPtr>& all) {
    // A k of -1 starts at the first pair.
    for (int i = std::max(k + 1, 0); i < list.size(); ++i)
        if (isShown(list.at(i), all))
            return list.at(i).position;
    return std::nullopt;
}

std::optional<int> findPreviousVisibleFolderIndex(const QList<FolderChange>& list, int k,
                                                  const QList<CompareItemPtr>& all) {
    for (int i = std::min(k - 1, int(list.size()) - 1); i >= 0; --i)
        if (isShown(list.at(i), all))
            return list.at(i).position;
    return std::nullopt;
}

std::optional<int> findIndexInSortedList(const QList<FolderChange>& list, const CompareItemPtr& row,
                                         const QList<CompareItemPtr>& all) {
    for (int i = 0; i < list.size(); ++i) {
        const int p = list.at(i).position;
        if (p >= 0 && p < all.size() && all.at(p) == row)
            return i;
    }
    return std::nullopt;
}

std::optional<int> folderAtSlider(const QList<FolderChange>& list, double value, const QList<CompareItemPtr>& all) {
    QList<int> shown;
    for (const FolderChange& c : list)
        if (isShown(c, all))
            shown.append(c.position);
    if (shown.isEmpty())
        return std::nullopt;
    const double clamped = std::clamp(value, 0.0, 1.0);
    // With 4 shown pairs, 0.5 gives 1.5, which rounds to index 2, the third pair.
    const int i = int(std::round(clamped * double(shown.size() - 1)));
    return shown.at(std::clamp(i, 0, int(shown.size()) - 1));
}

int visiblePositionOf(const QList<CompareItemPtr>& all, int position) {
    // Counts the shown rows up to and including `position`. A hidden row therefore yields the
    // nearest shown row above it, or -1 when there is none.
    int shown = 0;
    for (int i = 0; i <= position && i < all.size(); ++i)
        if (all.at(i)->isVisible)
            ++shown;
    return shown - 1;
}

std::pair<QString, QString> finderPercentLabels(const QList<FolderChange>& list) {
    // Expects ascending values, as the last is taken for the largest; this test also prevents a
    // division by zero. Values from 50 to 200 give "25%".
    if (list.isEmpty() || list.last().value <= 0)
        return {QStringLiteral("0%"), QStringLiteral("0%")};
    const double percent = double(list.first().value) / double(list.last().value) * 100.0;
    return {QString::number(qRound64(percent)) + QLatin1Char('%'), QStringLiteral("100%")};
}
