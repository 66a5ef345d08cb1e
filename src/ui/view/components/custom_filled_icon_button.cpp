/*
 * Draws a compact button from an icon and an optional label, swapping its colours while the
 * pointer is over it. sizeHint, iconRect and labelRect share the constants below and the same
 * label font, so measuring and painting agree. Enter and leave events go through the hover
 * handlers, which tell the caller and set the flag the colour methods read. Clicks from mouse or
 * keyboard reach handleTap through the clicked signal.
 */
#include "view/components/custom_filled_icon_button.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QKeyEvent>
#include <QPainter>

namespace {
constexpr int kIcon = 20;
constexpr int kIconTextGap = 5;
constexpr int kPadH = 10;
constexpr int kPadV = 6;
} // namespace

CustomContainerIconButton::CustomContainerIconButton(std::function<void()> onTap, const QString& label,
                                                     const QIcon& icon, std::function<void(bool)> onHover,
                                                     bool iconFirst, QWidget* parent)
    : QAbstractButton(parent), m_onTap(std::move(onTap)), m_label(label), m_icon(icon), m_onHover(std::move(onHover)),
      m_iconFirst(iconFirst) {
    setAttribute(Qt::WA_Hover);
    setText(label);
    // A button without an action is disabled from the start; the handlers still test the action
    // themselves, so enabling it later does not make them call an empty function.
    setEnabled(bool(m_onTap));
    setFocusPolicy(Qt::StrongFocus);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &CustomContainerIconButton::handleTap);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QFont CustomContainerIconButton::labelFont() const {
    QFont f = AppTheme::current().font();
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

// With a label 40 pixels wide the width is 20 + 5 + 40 + 2 * 10 = 85; without a label it is 40,
// and the gap is dropped too.
QSize CustomContainerIconButton::sizeHint() const {
    int w = kIcon;
    int h = kIcon;
    if (!m_label.isEmpty()) {
        const QFontMetrics fm(labelFont());
        w += kIconTextGap + fm.horizontalAdvance(m_label);
        h = std::max(h, fm.height());
    }
    return {w + 2 * kPadH, h + 2 * kPadV};
}

QRect CustomContainerIconButton::iconRect() const {
    const QSize hint = sizeHint();
    // The icon and label are centred as one group. For the 85-pixel hint in a widget 105 wide, the
    // group is 65 wide and starts at 20: the icon sits at 20 when it comes first, or at 20 + 40 +
    // 5 = 65 after the label.
    const int x0 = (width() - (hint.width() - 2 * kPadH)) / 2;
    const int y = (height() - kIcon) / 2;
    if (m_label.isEmpty() || m_iconFirst)
        return {x0, y, kIcon, kIcon};
    const QFontMetrics fm(labelFont());
    return {x0 + fm.horizontalAdvance(m_label) + kIconTextGap, y, kIcon, kIcon};
}

QRect CustomContainerIconButton::labelRect() const {
    if (m_label.isEmpty())
        return {};
    const QFontMetrics fm(labelFont());
    const QSize hint = sizeHint();
    // Must be the same start as in iconRect, or the label and icon would overlap or drift apart.
    const int x0 = (width() - (hint.width() - 2 * kPadH)) / 2;
    const int x = m_iconFirst ? x0 + kIcon + kIconTextGap : x0;
    return {x, 0, fm.horizontalAdvance(m_label), height()};
}

QColor CustomContainerIconButton::textColor() const {
    const AppTheme& t = AppTheme::current();
    if (!m_onTap)
        return AppTheme::withAlpha(t.onSurface, 100);
    return m_hovered ? t.onPrimary : t.onSurface;
}

QColor CustomContainerIconButton::backgroundColor() const {
    const AppTheme& t = AppTheme::current();
    return m_hovered ? t.primary : t.brightSurface;
}

void CustomContainerIconButton::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::withAlpha(t.onSurface, 100), 1));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    // While hovered the background is the primary colour, so the ring takes the colour meant to be
    // seen on it.
    if (hasFocus())
        components::paintFocusRing(p, QRectF(rect()), 11, m_hovered ? t.onPrimary : components::focusRingColor());
    const QColor fg = textColor();
    p.drawPixmap(iconRect().topLeft(), components::tintedIcon(m_icon, fg, kIcon, devicePixelRatioF()));
    if (!m_label.isEmpty()) {
        p.setPen(fg);
        p.setFont(labelFont());
        p.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
}

void CustomContainerIconButton::handleMouseEnter() {
    if (!m_onTap)
        return;
    // The caller hears of the hover before the flag changes and the repaint is requested.
    if (m_onHover)
        m_onHover(true);
    m_hovered = true;
    update();
}

void CustomContainerIconButton::handleMouseExit() {
    if (!m_onTap)
        return;
    if (m_onHover)
        m_onHover(false);
    m_hovered = false;
    update();
}

void CustomContainerIconButton::handleTap() {
    if (!m_onTap)
        return;
    // The hover flag is written after the action returns, so the action must not delete this
    // button directly; deleteLater is fine.
    m_onTap();
    m_hovered = false; // back to the resting colours, though the pointer is still here
    update();
}

void CustomContainerIconButton::enterEvent(QEnterEvent* e) {
    handleMouseEnter();
    QAbstractButton::enterEvent(e);
}
void CustomContainerIconButton::leaveEvent(QEvent* e) {
    handleMouseExit();
    QAbstractButton::leaveEvent(e);
}

void CustomContainerIconButton::keyPressEvent(QKeyEvent* e) {
    if (!components::handleButtonKey(this, e, false))
        QAbstractButton::keyPressEvent(e);
}

bool CustomContainerIconButton::event(QEvent* e) {
    // An icon-only button is named by its tooltip.
    if (e->type() == QEvent::ToolTipChange && m_label.isEmpty())
        setText(toolTip());
    return QAbstractButton::event(e);
}

void CustomContainerIconButton::focusInEvent(QFocusEvent* e) {
    // paintEvent draws the ring from hasFocus(), so gaining or losing the focus needs a repaint.
    update();
    QAbstractButton::focusInEvent(e);
}
void CustomContainerIconButton::focusOutEvent(QFocusEvent* e) {
    update();
    QAbstractButton::focusOutEvent(e);
}
