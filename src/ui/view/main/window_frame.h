#pragma once
// Pieces of a frameless window's own frame: areas that move the window, edges
// and corners that resize it, and the minimise, maximise and close buttons.

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

// Dragging on it moves the window; a double click maximises or restores it
// when asked to.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr, bool maximiseOnDoubleClick = false);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_maximiseOnDoubleClick;
};

// Dragging on it resizes the window from its edges. A double click on the top
// or bottom edge stretches the window over the screen's height only.
class ResizeEdge : public QWidget {
    Q_OBJECT
public:
    ResizeEdge(Qt::Edges edges, Qt::CursorShape cursor, QWidget* parent = nullptr);
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    Qt::Edges m_edges;
};

class WindowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { Minimise, Maximise, Close };
    WindowButton(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The name told to assistive technology and shown as tooltip (the
    // maximise button says "Restore" while the window is maximised).
    void updateName();

    Kind m_kind;
    bool m_hover = false;
    QWidget* m_watched = nullptr;
};

// Maximises the window or, when it is maximised, restores it.
void toggleMaximised(QWidget* window);
// Stretches the window over its screen's available height, keeping its width and x.
void maximiseVertically(QWidget* window);

// The program's mark for the title bar, drawn at `size` pixels.
QPixmap windowIconPixmap(int size);
