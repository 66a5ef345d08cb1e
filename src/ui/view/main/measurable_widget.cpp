/*
 * Fills itself with one child and watches that child's resize events through an event filter. A
 * new size is remembered at once but handed to the callback from a zero timer, when control is
 * back in the event loop.
 */
#include "view/main/measurable_widget.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

MeasurableWidget::MeasurableWidget(QWidget* child, std::function<void(QSize)> onSize,
                                   std::function<void()> onUnmount, QWidget* parent)
    : QWidget(parent), m_child(child), m_onSize(std::move(onSize)), m_onUnmount(std::move(onUnmount)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    child->installEventFilter(this);
}

MeasurableWidget::~MeasurableWidget() {
    if (m_onUnmount)
        m_onUnmount();
}

bool MeasurableWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_child && event->type() == QEvent::Resize)
        sizeChanged(static_cast<QResizeEvent*>(event)->size());
    return QWidget::eventFilter(watched, event);
}

void MeasurableWidget::sizeChanged(QSize size) {
    if (m_lastReported == size)
        return;
    m_lastReported = size;
    // After the current layout and paint, not inside them.
    QPointer<MeasurableWidget> self(this);
    // Two resizes in a row, 100x50 then 120x50, queue two timers; the first finds the remembered
    // size changed and stays silent, so 120x50 alone is reported.
    QTimer::singleShot(0, this, [self, size] {
        if (self && self->m_onSize && self->m_lastReported == size)
            self->m_onSize(size);
    });
}
