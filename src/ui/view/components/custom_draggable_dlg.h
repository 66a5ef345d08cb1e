#pragma once
// The frame of the large dialogs that the user can move with the mouse. It fills
// the dialog layer and shows its child at a position: placed once when first
// shown (a little left of and above the centre, by the given width and height),
// then moved by drags that start on the child. The child is kept inside the
// window: wholly when it fits, otherwise with its top-left corner visible.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class DraggableDialog : public QWidget {
    Q_OBJECT
public:
    DraggableDialog(QWidget* child, int width, int height, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QPoint position() const { return m_position; }
    bool isPlaced() const { return m_placed; }

    // The first placement in an area of `area` for a dialog of width × height,
    // clamped for a child of `childSize`.
    static QPoint initialPosition(QSize area, int width, int height, QSize childSize);
    // A position moved into the area as far as the child allows.
    static QPoint clamped(QPoint pos, QSize area, QSize childSize);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void moveChildTo(QPoint pos);

    QPointer<QWidget> m_child;
    int m_width;
    int m_height;
    QPoint m_position;
    bool m_placed = false;
    bool m_dragging = false;
    QPoint m_lastGlobal;
};

// Shows `child` in a DraggableDialog on the dialog layer (none when the dialog
// was answered ahead of time or no window is attached).
QPointer<DraggableDialog> showDraggableDialog(QWidget* child, int width, int height, bool dismissOnOutsideClick = true);
