/*
 * Draws a 270-degree arc that a timer turns by 12 degrees at each 30 ms tick; the show and hide
 * events start and stop that timer, so a hidden indicator keeps its angle and goes on from there.
 */
#include "view/components/busy_indicator.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(QWidget* parent, int size) : QWidget(parent), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("busyIndicator"));
    setFixedSize(size, size);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, width() / 9.0);
    p.setPen(QPen(AppTheme::current().primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree and counter-clockwise, so the negated start
    // angle makes the arc turn clockwise.
    p.drawArc(QRectF(rect()).adjusted(pen, pen, -pen, -pen), -m_angle * 16, 270 * 16);
}

// Turning costs a repaint every 30 ms: only while someone can see it.
void BusyIndicator::showEvent(QShowEvent*) { m_timer->start(); }
void BusyIndicator::hideEvent(QHideEvent*) { m_timer->stop(); }
