/*
 * Paints a flat command button in layers: a background, a highlight while hovered or pressed, then
 * a centred icon and label. Colours are worked out anew at each paint from the constructor's
 * optional colours or the current theme, so a theme change needs only the repaint connected in the
 * constructor. Keys that the shared helper does not take go on to QAbstractButton.
 */
#include "view/components/custom_main_menu_button.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QKeyEvent>
#include <QPainter>

CustomMainMenuButton::CustomMainMenuButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                                           bool rotateIcon, std::optional<QColor> backgroundColor,
                                           std::optional<QColor> overlayColor, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_onPressed(std::move(onPressed)), m_rotate(rotateIcon),
      m_background(backgroundColor), m_overlay(overlayColor) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    setText(label);
    // Tab reaches it; a click does not take the focus from the file list.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            components::runKeepingFocus(this, m_onPressed);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QColor CustomMainMenuButton::backgroundColor() const {
    if (m_background)
        return *m_background;
    const AppTheme& t = AppTheme::current();
    return t.dark ? t.brightSurface : AppTheme::withAlpha(t.onSurface, 20);
}

QColor CustomMainMenuButton::overlayColor() const {
    if (m_overlay)
        return *m_overlay;
    const AppTheme& t = AppTheme::current();
    return AppTheme::withAlpha(t.onSurface, t.dark ? 120 : 80);
}

namespace {
// `top` laid over the opaque `under`.
QColor mainMenuBlend(const QColor& top, const QColor& under) {
    // Each channel is mixed by the alpha of the upper colour: at 0.25, a channel of 1 over 0 gives
    // 0.25. The result is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}
} // namespace

QColor CustomMainMenuButton::highlightColor() const {
    // The overlay colour as it is, hovered or pressed, unless the label would
    // then read below 4.5:1 on it: then it is made as much lighter as needed.
    const AppTheme& t = AppTheme::current();
    // Contrast is measured between opaque colours, so the button's own fill, which may be
    // translucent, is first flattened onto the theme's background, and each candidate overlay onto
    // that.
    const QColor under = mainMenuBlend(backgroundColor(), t.background);
    QColor o = overlayColor();
    // From 80 this tries 80, 75, 70 and so on down to 5, and returns the strongest of them that
    // passes; if none does, the overlay ends fully transparent.
    for (int alpha = o.alpha(); alpha > 0; alpha -= 5) {
        o.setAlpha(alpha);
        if (AppTheme::contrast(t.onSecondary, mainMenuBlend(o, under)) >= 4.5)
            return o;
    }
    o.setAlpha(0);
    return o;
}

QFont CustomMainMenuButton::labelFont() const {
    QFont f = AppTheme::current().font();
    f.setPixelSize(14);
    return f;
}

QSize CustomMainMenuButton::sizeHint() const {
    // Margin, icon, gap, label, margin: a 60 pixel label gives 120 by 40.
    return {16 + 20 + 8 + QFontMetrics(labelFont()).horizontalAdvance(m_label) + 16, 40};
}

void CustomMainMenuButton::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(r, 8, 8);
    if (m_hovered || isDown()) {
        p.setBrush(highlightColor());
        p.drawRoundedRect(r, 8, 8);
    }

    const QFontMetrics fm(labelFont());
    const int avail = width() - 16 - 20 - 8;
    const QString text = fm.elidedText(m_label, Qt::ElideRight, std::max(0, avail));
    const int contentWidth = 20 + 8 + fm.horizontalAdvance(text);
    // With a 60 pixel label at width 120 the content is 88 wide and starts at 16. At width 100 the
    // label has 56 pixels; filling them makes 84 of content, which starts at 8 and leaves 8 on the
    // right.
    const int x = std::max(8, (width() - contentWidth) / 2);
    const int y = (height() - 20) / 2;
    const QPixmap icon = components::tintedIcon(m_icon, t.onSecondary, 20, devicePixelRatioF());
    p.save();
    // The origin moves to the icon's centre so that the turn keeps it in place; restore undoes
    // both before the label is drawn.
    p.translate(x + 10, y + 10);
    if (m_rotate)
        p.rotate(90.0); // a quarter turn about the icon's centre
    p.drawPixmap(-10, -10, icon);
    p.restore();
    p.setPen(t.onSecondary);
    p.setFont(labelFont());
    p.drawText(QRect(x + 28, 0, width() - x - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    if (hasFocus())
        components::paintFocusRing(p, QRectF(rect()), 8, components::focusRingColor());
}

void CustomMainMenuButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}
void CustomMainMenuButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}
void CustomMainMenuButton::keyPressEvent(QKeyEvent* e) {
    if (!components::handleButtonKey(this, e, false))
        QAbstractButton::keyPressEvent(e);
}
