/*
 * Draws a button that cross-fades between an icon and a labelled box with round ends. Pointer and
 * focus events call animateTo, which moves m_progress between 0 (icon) and 1 (label), directly or
 * through m_anim, and paintEvent turns that one number into the opacity of both forms. The clicked
 * signal runs m_onPressed when one was given.
 */
#include "view/components/custom_icon_text_button.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

CustomIconTextButton::CustomIconTextButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                                           QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(35);
    setToolTip(label);
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QFont CustomIconTextButton::labelFont() const {
    QFont f = AppTheme::current().font();
    f.setPixelSize(12);
    return f;
}

QSize CustomIconTextButton::sizeHint() const {
    // The 24 adds 12 pixels on each side of the label: a 60 pixel label asks for 84, a 10 pixel
    // one gives 34 and is raised to 40.
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(m_label) + 24;
    // Wide enough for the labelled form, so hovering does not move neighbours.
    return {std::max(40, textWidth), 35};
}

void CustomIconTextButton::animateTo(qreal target) {
    // Stopped first, so that a running fade cannot write over the value set here.
    m_anim->stop();
    if (!m_animated) {
        m_progress = target;
        update();
        return;
    }
    // Starts from the value now shown, so a pointer that leaves at 0.4 fades from 0.4 back to 0
    // without a jump.
    m_anim->setStartValue(m_progress);
    m_anim->setEndValue(target);
    m_anim->start();
}

void CustomIconTextButton::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Icon form.
    if (m_progress < 1.0) {
        // At 0.3 the icon is drawn at 0.7 and the label at 0.3; at 0 or 1 only one form is drawn.
        p.setOpacity(1.0 - m_progress);
        const QPoint c = rect().center();
        p.drawPixmap(c.x() - 11, c.y() - 11, components::tintedIcon(m_icon, t.iconColor, 22, devicePixelRatioF()));
    }
    // Labelled form.
    if (m_progress > 0.0) {
        p.setOpacity(m_progress);
        // At 35 pixels high this leaves a box 28 high with ends of radius 14; the half pixels put
        // the 1 pixel outline on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 3.5, -0.5, -3.5);
        p.setPen(QPen(t.onSurface, 1));
        p.setBrush(isDown() ? t.surface : t.onPrimary);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        if (hasFocus()) {
            p.setOpacity(1.0);
            components::paintFocusRing(p, box.adjusted(-2, -2, 2, 2), box.height() / 2 + 2, components::focusRingColor());
        }
        p.setPen(t.onSurface);
        p.setFont(labelFont());
        p.drawText(box, Qt::AlignCenter, m_label);
    }
}

void CustomIconTextButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    animateTo(1.0);
    QAbstractButton::enterEvent(e);
}

void CustomIconTextButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    // Hover and focus each hold the labelled form: the icon returns only once both are gone,
    // whichever goes last (see focusOutEvent).
    if (!hasFocus())
        animateTo(0.0);
    QAbstractButton::leaveEvent(e);
}

void CustomIconTextButton::keyPressEvent(QKeyEvent* e) {
    if (!components::handleButtonKey(this, e, false))
        QAbstractButton::keyPressEvent(e);
}

void CustomIconTextButton::focusInEvent(QFocusEvent* e) {
    animateTo(1.0);
    QAbstractButton::focusInEvent(e);
}

void CustomIconTextButton::focusOutEvent(QFocusEvent* e) {
    if (!m_hovered)
        animateTo(0.0);
    QAbstractButton::focusOutEvent(e);
}
