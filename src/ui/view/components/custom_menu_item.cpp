#include "view/components/custom_menu_item.h"

#include "theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

CustomMenuItem::CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                               QWidget* parent)
    : QWidget(parent), m_label(label), m_selected(isSelected), m_onTap(std::move(onTap)), m_width(width) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(std::max(0, width) + 5);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QSize CustomMenuItem::sizeHint() const { return {std::max(0, m_width) + 5, 32}; }

QColor CustomMenuItem::backgroundColor() const {
    const AppTheme& t = AppTheme::current();
    if (m_selected)
        return t.surface;
    return m_hovered ? AppTheme::withOpacity(t.surface, 0.2) : t.primary;
}

QColor CustomMenuItem::labelColor() const {
    const AppTheme& t = AppTheme::current();
    return m_selected ? t.onSurface : AppTheme::withAlpha(t.onPrimary, 200);
}

void CustomMenuItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(labelColor());
    const QRect box(5, 0, std::max(0, m_width), height());
    p.drawText(box, Qt::AlignCenter, QFontMetrics(f).elidedText(m_label, Qt::ElideRight, box.width()));
}

void CustomMenuItem::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}
void CustomMenuItem::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}
void CustomMenuItem::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}
