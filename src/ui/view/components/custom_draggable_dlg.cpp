#include "view/components/custom_draggable_dlg.h"

#include "view/components/dialog_host.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
// Controls that use a drag of their own (text selection, scrolling, sliders).
bool ownsDrags(QObject* watched, QWidget* top) {
    for (QObject* o = watched; o && o != top; o = o->parent()) {
        if (qobject_cast<QLineEdit*>(o) || qobject_cast<QAbstractScrollArea*>(o) || qobject_cast<QAbstractSlider*>(o) ||
            qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<QComboBox*>(o))
            return true;
    }
    return false;
}
} // namespace

DraggableDialog::DraggableDialog(QWidget* child, int width, int height, QWidget* parent)
    : QWidget(parent), m_child(child), m_width(width), m_height(height) {
    if (child) {
        child->setParent(this);
        child->adjustSize();
        child->installEventFilter(this);
        // Presses on the child's own labels and panels reach the filter too.
        for (QWidget* w : child->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
}

QPoint DraggableDialog::initialPosition(QSize area, int width, int height, QSize childSize) {
    const QPoint raw((area.width() - (width + 140)) / 2, (area.height() - (height + 220)) / 2);
    return clamped(raw, area, childSize);
}

QPoint DraggableDialog::clamped(QPoint pos, QSize area, QSize childSize) {
    const int maxX = std::max(0, area.width() - childSize.width());
    const int maxY = std::max(0, area.height() - childSize.height());
    return {std::clamp(pos.x(), 0, maxX), std::clamp(pos.y(), 0, maxY)};
}

void DraggableDialog::moveChildTo(QPoint pos) {
    if (!m_child)
        return;
    m_position = clamped(pos, size(), m_child->size());
    m_child->move(m_position);
}

void DraggableDialog::resizeEvent(QResizeEvent*) {
    if (!m_child || size().isEmpty())
        return;
    // The dialog's own size, but never past the window (its minimum permitting):
    // in a smaller window its far edge stays in view, and it grows back with it.
    const QSize wanted = m_child->sizeHint().expandedTo(m_child->minimumSize());
    m_child->resize(wanted.boundedTo(size()).expandedTo(m_child->minimumSize()));
    if (!m_placed) {
        m_placed = true;
        moveChildTo(initialPosition(size(), m_width, m_height, m_child->size()));
    } else {
        moveChildTo(m_position); // a smaller window pulls the dialog back in
    }
    m_child->show();
}

bool DraggableDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && !ownsDrags(watched, m_child)) {
            m_dragging = true;
            m_lastGlobal = e->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragging && (e->buttons() & Qt::LeftButton)) {
            const QPoint g = e->globalPosition().toPoint();
            moveChildTo(m_position + (g - m_lastGlobal));
            m_lastGlobal = g;
        }
        break;
    }
    case QEvent::MouseButtonRelease: m_dragging = false; break;
    case QEvent::ChildAdded: {
        auto* ce = static_cast<QChildEvent*>(event);
        if (ce->child()->isWidgetType())
            ce->child()->installEventFilter(this);
        break;
    }
    default: break;
    }
    return false;
}

void DraggableDialog::mousePressEvent(QMouseEvent* e) {
    // A press on a blank spot of the child (no control of it took the press)
    // comes here too: it stays with the dialog. Only a press outside the child
    // goes on to the dialog layer, as a click outside.
    if (m_child && m_child->isVisible() && m_child->geometry().contains(e->position().toPoint()))
        e->accept();
    else
        e->ignore();
}

QPointer<DraggableDialog> showDraggableDialog(QWidget* child, int width, int height, bool dismissOnOutsideClick) {
    auto* d = new DraggableDialog(child, width, height);
    DialogOptions o;
    o.dismissOnOutsideClick = dismissOnOutsideClick;
    o.fillLayer = true;
    DialogHost::instance().show(d, o);
    return d;
}
