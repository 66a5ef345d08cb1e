/*
 * Gives a frameless window the parts a system frame would otherwise supply. Presses on the drag
 * area and the resize edges are handed to the window system, which carries out the move or resize,
 * so no mouse tracking is done here. The buttons act on whatever top-level window holds them and
 * watch its state, so that the maximise button's name and mark follow it however the change came
 * about. The title bar's icon is painted in code too.
 */
#include "view/main/window_frame.h"

#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "view/components/accessible_names.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QWindow>

namespace {
// The native handle of the top-level window that holds the widget. It is null until that window
// has been created natively, so callers test it before starting a move or resize.
QWindow* handleOf(QWidget* w) {
    QWidget* top = w ? w->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
}
} // namespace

void toggleMaximised(QWidget* window) {
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void maximiseVertically(QWidget* window) {
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    QRect g = window->geometry();
    // setTop and setBottom each move one edge and leave the other three, so x and width stay as
    // they were. For an available area 1040 high starting at 0, bottom() is 1039 and the window
    // becomes 1040 high.
    g.setTop(avail.top());
    g.setBottom(avail.bottom());
    window->setGeometry(g);
}

WindowDragArea::WindowDragArea(QWidget* parent, bool maximiseOnDoubleClick)
    : QWidget(parent), m_maximiseOnDoubleClick(maximiseOnDoubleClick) {}

void WindowDragArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (QWindow* w = handleOf(this))
            w->startSystemMove();
    }
    QWidget::mousePressEvent(e);
}

void WindowDragArea::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_maximiseOnDoubleClick && e->button() == Qt::LeftButton)
        toggleMaximised(window());
    QWidget::mouseDoubleClickEvent(e);
}

void WindowDragArea::paintEvent(QPaintEvent* e) {
    // Style sheets with a background apply to plain QWidget subclasses only this way.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    QWidget::paintEvent(e);
}

ResizeEdge::ResizeEdge(Qt::Edges edges, Qt::CursorShape cursor, QWidget* parent) : QWidget(parent), m_edges(edges) {
    setCursor(cursor);
    // Only the plain top and bottom edges get their thickness here. A corner such as top and left
    // combined equals neither value, so corners and side edges take their size from elsewhere.
    if (edges == Qt::TopEdge || edges == Qt::BottomEdge)
        setFixedHeight(2);
    setObjectName(QStringLiteral("resizeEdge"));
}

void ResizeEdge::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (QWindow* w = handleOf(this))
            w->startSystemResize(m_edges);
    }
    QWidget::mousePressEvent(e);
}

void ResizeEdge::mouseDoubleClickEvent(QMouseEvent* e) {
    // Only the plain top or bottom edge; a corner does nothing.
    if (e->button() == Qt::LeftButton && (m_edges == Qt::TopEdge || m_edges == Qt::BottomEdge))
        maximiseVertically(window());
    QWidget::mouseDoubleClickEvent(e);
}

WindowButton::WindowButton(Kind kind, QWidget* parent) : QAbstractButton(parent), m_kind(kind) {
    setFixedSize(40, 32);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(kind == Minimise ? QStringLiteral("minimiseButton")
                  : kind == Maximise ? QStringLiteral("maximiseButton")
                                     : QStringLiteral("closeButton"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        QWidget* w = window();
        switch (m_kind) {
        case Minimise:
            w->showMinimized();
            break;
        case Maximise:
            toggleMaximised(w);
            break;
        case Close:
            w->close(); // the window decides (close-to-tray notice, hide or end)
            break;
        }
    });
    updateName();
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, &WindowButton::updateName);
}

// Runs at construction, on each show, on a language change and when the window's state changes,
// since the maximise button's text depends on both language and state.
void WindowButton::updateName() {
    const AppLocalizations& t = AppLocalizations::current();
    QString name;
    switch (m_kind) {
    case Minimise: name = t.minimizeWindow(); break;
    case Maximise: name = window()->isMaximized() ? t.restoreWindow() : t.maximizeWindow(); break;
    case Close: name = t.close(); break;
    }
    components::setAccessibleNameTold(this, name);
    setToolTip(name);
}

// The filter is placed at show time because window() may have been another widget, even the button
// itself, when the button was constructed. If the button has moved to another window since the
// last show, the filter moves with it.
void WindowButton::showEvent(QShowEvent* e) {
    // The window's state changes decide the maximise button's name.
    if (m_watched != window()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = window();
        m_watched->installEventFilter(this);
    }
    updateName();
    QAbstractButton::showEvent(e);
}

void WindowButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange)
        updateName();
    QAbstractButton::changeEvent(e);
}

bool WindowButton::eventFilter(QObject* watched, QEvent* e) {
    // The mark differs between the two states, so a repaint is needed as well as the new name. The
    // event is only observed and still reaches the window.
    if (watched == m_watched && e->type() == QEvent::WindowStateChange) {
        updateName();
        update();
    }
    return QAbstractButton::eventFilter(watched, e);
}

void WindowButton::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void WindowButton::leaveEvent(QEvent* e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void WindowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover || isDown())
        p.fillRect(rect(), m_kind == Close ? QColor(0xe8, 0x11, 0x23) : QColor(255, 255, 255, isDown() ? 70 : 40));
    p.setPen(QPen(Qt::white, 1.4));
    // A 12 by 12 box centred in the button: at 40 by 32 it spans x 14 to 26 and y 10 to 22.
    const QRectF box(width() / 2.0 - 6, height() / 2.0 - 6, 12, 12);
    switch (m_kind) {
    case Minimise:
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case Maximise:
        if (window()->isMaximized()) {
            // The restore mark is two overlapping squares. The front one spans x 14 to 23 and y 13
            // to 22; the polyline draws only the visible part of the back one, from (17, 13) up
            // and round to (23, 19).
            p.drawRect(box.adjusted(0, 3, -3, 0));
            p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3, 3), box.topLeft() + QPointF(3, 0), box.topRight(),
                                      box.bottomRight() - QPointF(0, 3), box.bottomRight() - QPointF(3, 3)}));
        } else {
            p.drawRect(box);
        }
        break;
    case Close:
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
    if (hasFocus()) {
        // The title bar is in the primary colour with white marks: so is the focus.
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
    }
}

QPixmap windowIconPixmap(int size) {
    // Twice the pixels with a device pixel ratio of 2 keeps the icon sharp on dense screens, while
    // painting still uses logical units: size 20 gives 40 by 40 pixels but coordinates from 0 to
    // 20.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 4.0, size / 4.0);
    // A cloud over two arrows.
    p.setBrush(QColor(0x19, 0x76, 0xd2));
    QPainterPath cloud;
    const double s = size;
    cloud.addEllipse(QRectF(s * 0.22, s * 0.34, s * 0.3, s * 0.26));
    cloud.addEllipse(QRectF(s * 0.38, s * 0.24, s * 0.34, s * 0.34));
    cloud.addRect(QRectF(s * 0.3, s * 0.46, s * 0.42, s * 0.14));
    // Merges the two ellipses and the rectangle into one outline. With the path's default odd-even
    // fill, areas where two of them overlap would otherwise stay unpainted.
    p.drawPath(cloud.simplified());
    p.setPen(QPen(QColor(0x19, 0x76, 0xd2), s / 14.0));
    p.drawLine(QPointF(s * 0.4, s * 0.66), QPointF(s * 0.4, s * 0.8));
    p.drawLine(QPointF(s * 0.6, s * 0.66), QPointF(s * 0.6, s * 0.8));
    return pm;
}
