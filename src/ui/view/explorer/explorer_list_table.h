#pragma once
// The table widget of a file list and the painting of its cells: a check box,
// the item's icon and its name in the Name column, the hovered row shaded, the
// selected names highlighted. Rows have one fixed height, so the view never
// measures them; only rows on screen are formatted and painted.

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
};

class ExplorerListTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kNameWidth = 450;
    static constexpr int kDateWidth = 150;
    static constexpr int kMinTypeWidth = 130;
    static constexpr int kMinSizeWidth = 100;

    ExplorerListTable(ExplorerListView* list, ExplorerListModel* model, QWidget* parent = nullptr);

    ExplorerListModel* listModel() const { return m_model; }
    // In viewport coordinates; empty for a row that does not exist.
    QRect checkBoxRect(int row) const;
    QRect nameLabelRect(int row) const;
    // The Name and Date columns keep their widths; Type and Size share the rest.
    void layoutColumns();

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

private:
    // The row whose name cell (check box and name) lies under a viewport point, or -1.
    int nameCellRowAt(QPoint pos) const;
    void updateHover(QPoint pos);

    ExplorerListView* m_list;
    ExplorerListModel* m_model;
    int m_pressRow = -1;
    bool m_pressOnCheckBox = false;
    bool m_pressOnName = false;
    QPoint m_pressPos;
    bool m_dragging = false;
};
