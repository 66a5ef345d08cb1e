#pragma once
// The compare window's result list: the shown rows as a model (grown one batch
// at a time, never rebuilt while rows arrive), and a view with a fixed 26-pixel
// pitch that paints only the rows in view, keeps its own selection (clicks with
// Ctrl and Shift, a drag box), scrolls by the wheel without animation and
// scrolls to a row with a short eased animation.

#include "controller/compare_session.h"
#include "util/compare_navigation.h"

#include <QAbstractListModel>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QPropertyAnimation;

// The rows that pass the display switches, in the order of allItems.
class CompareResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CompareResultModel(QObject* parent = nullptr);
    ~CompareResultModel() override;

    void clear();
    // Appends one batch: one insertion.
    void append(const QList<CompareItemPtr>& rows);
    // Replaces every row (after a display toggle).
    void replaceRows(const QList<CompareItemPtr>& rows);
    // Shows rows that changed and drops removed ones; the returned list maps
    // old positions to new ones (-1: removed). Empty when nothing moved.
    QList<int> applyDeleteOutcome(const DeleteOutcome& outcome);
    const QList<CompareItemPtr>& visibleItems() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CompareItemPtr> m_rows;
};

// Paints one row: the left entry's details, the centre image, the right entry's
// details, the selected or folder/file background and the divider under it.
class CompareRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CompareRowDelegate(const CompareSelection* selection, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Which text of a row lies under a point (for tooltips): its full value.
    static QString textAt(const CompareItem& row, const QRect& rowRect, const QPoint& pos);

private:
    const CompareSelection* m_selection;
};

// Draws only the rows in view: every row is 26 pixels high, so positions and
// scroll offsets convert by multiplication and growing the list costs nothing
// until rows come into view.
class CompareResultView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CompareResultView(CompareResultModel* model, QWidget* parent = nullptr);

    CompareResultModel* model() const { return m_model; }
    CompareResultModel* resultModel() const { return m_model; }
    QModelIndex indexAt(const QPoint& pos) const;
    QRect visualRect(const QModelIndex& index) const;
    // Scrolls the least needed to show the row.
    void scrollTo(const QModelIndex& index);
    CompareSelection& selection() { return m_selection; }
    const CompareSelection& selection() const { return m_selection; }
    // Clicks ask this first; false ignores the click (rows are locked while copies run).
    void setTapGate(std::function<bool()> gate) { m_tapGate = std::move(gate); }

    // A click on the row at `position` with the keys held as the key stores say.
    void handleItemTap(int position);
    // The row the keyboard is on (-1: none): arrows move it, Space flips its
    // selection; it follows clicks.
    int currentRow() const;
    // Flips the selection of one row, as a click with Ctrl does.
    void toggleRow(int position);
    // The row alone selected, and brought to the middle in 300 ms.
    void selectAndScrollTo(int position);
    void scrollToIndex(int position);
    int scrollOffset() const;

    bool isDragging() const { return m_dragging; }
    std::optional<QPoint> dragStart() const { return m_dragStart; }
    std::optional<QPoint> dragEnd() const { return m_dragEnd; }
    // The drag gestures (the mouse handlers call these; tests may too).
    void startDrag(const QPoint& pos);
    void updateDrag(const QPoint& pos);
    void endDrag();

signals:
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void updateScrollRange();
    // Moves the keyboard's row, tells assistive technology and shows the row.
    void setCurrentRow(int position);
    void notifyAccessibility(bool modelChanged);

    CompareResultModel* m_model;
    CompareRowDelegate* m_delegate;
    CompareSelection m_selection;
    std::function<bool()> m_tapGate;
    std::optional<QPoint> m_pressPos;
    bool m_dragging = false;
    std::optional<QPoint> m_dragStart;
    std::optional<QPoint> m_dragEnd;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    int m_current = -1;
    int m_rangeStart = -1; // where a Shift+arrow range started
};

// Paints the drag box: the primary colour at alpha 50, outlined in the primary colour.
void paintDragSelection(QPainter& painter, const QPoint& start, const QPoint& end);
