#include "view/components/custom_menu_item.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QKeyEvent>
#include <QPainter>

CustomMenuItem::CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                               QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_selected(isSelected), m_onTap(std::move(onTap)), m_width(width) {
    // First: assistive technology may ask for the tab's interface at any change below.
    components::markAsPageTab(this);
    setProperty("selected", isSelected);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(std::max(0, width) + 5);
    setText(label);
    setFocusPolicy(Qt::TabFocus);
    setProperty("selected", isSelected);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            components::runKeepingFocus(this, m_onTap);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QSize CustomMenuItem::sizeHint() const { return {std::max(0, m_width) + 5, 32}; }

namespace {
// `top` laid over the opaque `under`.
QColor menuItemBlend(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}
} // namespace

QColor CustomMenuItem::backgroundColor() const {
    const AppTheme& t = AppTheme::current();
    if (m_selected)
        return t.surface;
    if (!m_hovered)
        return t.primary;
    // The hover veil: surface at opacity 0.2, lighter where the label would
    // read below 4.5:1 on it.
    for (int alpha = 51; alpha > 0; alpha -= 3) {
        const QColor veil = AppTheme::withAlpha(t.surface, alpha);
        if (AppTheme::contrast(t.onPrimary, menuItemBlend(veil, t.primary)) >= 4.8)
            return veil;
    }
    return AppTheme::withAlpha(t.surface, 0);
}

QColor CustomMenuItem::labelColor() const {
    const AppTheme& t = AppTheme::current();
    if (m_selected)
        return t.onSurface;
    // A tab not chosen has its label dimmed (alpha 200 of 255) where it still
    // reads well on the strip under it (with room for the thin strokes of
    // some scripts, which never reach the full colour); otherwise it is whole.
    const QColor strip = menuItemBlend(backgroundColor(), t.primary);
    const QColor dimmed = AppTheme::withAlpha(t.onPrimary, 200);
    return AppTheme::contrast(menuItemBlend(dimmed, strip), strip) >= 5.5 ? dimmed : t.onPrimary;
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
    // The mark is drawn in the label's colour, which stands out from the tab.
    if (hasFocus())
        components::paintFocusRing(p, QRectF(box).adjusted(0, 2, 0, -2), 4, m_selected ? labelColor() : AppTheme::current().onPrimary);
}

void CustomMenuItem::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}
void CustomMenuItem::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}
void CustomMenuItem::keyPressEvent(QKeyEvent* e) {
    if (!components::handleButtonKey(this, e, true))
        QAbstractButton::keyPressEvent(e);
}
