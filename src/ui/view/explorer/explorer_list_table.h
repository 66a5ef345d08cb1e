#pragma once
// The table widget of a file list and the painting of its cells: a check box,
// the item's icon and its name in the Name column, the hovered row shaded, the
// selected names highlighted. Rows have one fixed height, so the view never
// measures them; only rows on screen are formatted and painted.

#include "model/file_item.h"
#include "view/components/table_announcer.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

class ExplorerListModel;
class ExplorerListView;

class ExplorerListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Within a Name cell: the check box, the icon, and the icon with the name.
    static QRect checkBoxRect(const QRect& cell);
    static QRect iconRect(const QRect& cell);
    static QRect nameLabelRect(const QRect& cell, const QFontMetrics& fm, const QString& name);
    // Within another cell: where its value (a size, a date, a type) is drawn.
    static QRect valueRect(const QRect& cell);
    // The texts painted in a cell: a value in its value rectangle, a name
    // beside its icon, each cut at its end with "…" where it does not fit.
    static QString shownValue(const QFontMetrics& fm, const QString& text, const QRect& cell);
    static QString shownName(const QFontMetrics& fm, const QString& name, const QRect& cell);

private:
    static void paintCurrentFrame(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index);
};

// Its current cell is told to assistive technology by components::announceCurrentCell.
class ExplorerListTable : public components::AnnouncedTable {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    // The widest the Date Modified, Type and Size columns grow to fit their texts.
    static constexpr int kMaxDateWidth = 180;
    static constexpr int kMaxTypeWidth = 200;
    static constexpr int kMaxSizeWidth = 130;
    // Room for this many average characters of a name beside its check box and icon.
    static constexpr int kMinNameChars = 10;
    // Name grows to this many before the other columns grow past their least.
    static constexpr int kWishedNameChars = 22;
    // How many rows (from the top) the content widths are measured on.
    static constexpr int kMeasuredRows = 300;

    ExplorerListTable(ExplorerListView* list, ExplorerListModel* model, QWidget* parent = nullptr);

    ExplorerListModel* listModel() const { return m_model; }
    // In viewport coordinates; empty for a row that does not exist.
    QRect checkBoxRect(int row) const;
    QRect nameLabelRect(int row) const;
    // Name takes the room the other columns leave. Date Modified, Type and Size
    // are as wide as their header and their texts need (up to a limit), or as
    // the user made them; where the list is too narrow for all of them, Type
    // goes first, then Date Modified, then Size, so that no header is cut and
    // no sideways scrolling is needed. Run again whenever the width, the texts
    // or the font change.
    void layoutColumns();
    // The least width of the Name column (its header, the check box, the icon
    // and a few characters) and the least and wished widths of another column.
    int nameMinimumWidth() const;
    int nameWishedWidth() const;
    int columnMinimumWidth(int column) const;
    int columnWishedWidth(int column) const;
    // Widths the user gave columns by dragging their borders (kept until the
    // list goes).
    bool isUserSized(int column) const { return m_userWidths.contains(column); }
    // One layoutColumns() after the current events (texts, rows and font change in bursts).
    void scheduleLayout();

    // The row a context menu is open for (-1: none). While its menu is open the
    // row is drawn as the current one, whatever has the focus.
    void setMenuRow(int row);
    int menuRow() const { return m_menuRow; }
    // The row drawn as the current one (a frame round it): the menu's row while
    // a menu is open, else the keyboard's row while the list has the focus; -1: none.
    int shownCurrentRow() const;
    // The menu key (or Shift+F10): the current row's menu, else the shown folder's.
    void openMenuByKey();
    // Sets the keyboard's row; with `heard` false assistive technology is not
    // told (the same row set again after a re-listing). A list without the
    // keys never tells it.
    using QTableView::setCurrentIndex;
    void setCurrentIndex(const QModelIndex& index, bool heard);

signals:
    void rowTapped(int row);
    void rowDoubleTapped(int row);
    void checkBoxClicked(int row);
    void rowSecondaryTapped(QPoint globalPos, int row);
    void secondaryPressed(QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Tells assistive technology that the check box of the keys' row changed
    // (the toolkit says nothing when a model's check state changes).
    void tellCheckChanged();
    // How the announcer tells the row of `index` apart: its place and its name.
    QString rowKey(const QModelIndex& index) const;
    // The row whose name cell (check box and name) lies under a viewport point, or -1.
    int nameCellRowAt(QPoint pos) const;
    void updateHover(QPoint pos);
    // The widest text of a column among the first kMeasuredRows rows.
    int contentWidth(int column) const;

    ExplorerListView* m_list;
    ExplorerListModel* m_model;
    int m_pressRow = -1;
    int m_menuRow = -1;
    bool m_currentHeard = true;
    // The key of the last row the keys were set on with `heard` (a row set
    // again after a re-listing keeps it, wherever it now is).
    QString m_currentKey;
    // The entry the last press was on: a double click acts only on that same
    // entry (the first click may already have shown another folder).
    FileItemPtr m_pressItem;
    bool m_pressOnCheckBox = false;
    bool m_pressOnName = false;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_layingOut = false;
    bool m_layoutPending = false;
    QHash<int, int> m_userWidths;
    // Content widths of the last rows measured; cleared when rows or texts change.
    mutable QHash<int, int> m_contentWidths;
};
