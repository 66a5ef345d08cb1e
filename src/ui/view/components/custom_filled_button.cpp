/*
 * Wraps a child widget in a button that draws its own border, fill and highlight and runs a stored
 * action when clicked. Both constructors end in init, which lays out the child and connects the
 * click and theme signals. Whether an action was given decides the cursor, the focus policy, the
 * hover highlight and the handling of presses and keys. Painting combines that with the hover flag
 * and with what DialogHost says about Return.
 */
#include "view/components/custom_filled_button.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

CustomFilledButton::CustomFilledButton(std::function<void()> onPressed, QWidget* child, QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)) {
    init(child);
}

CustomFilledButton::CustomFilledButton(std::function<void()> onPressed, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)) {
    // paintEvent does not draw this text; the label child shows it.
    setText(text);
    QLabel* l = components::plainLabel(text);
    l->setAlignment(Qt::AlignCenter);
    init(l);
}

void CustomFilledButton::init(QWidget* child) {
    m_child = child;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(m_onPressed ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onPressed)
        setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(24, 8, 24, 8);
    if (child) {
        // The child lets the mouse through, so a press on it lands on the button and counts as a
        // click.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(child, 0, Qt::AlignCenter);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        // click() called from code emits this signal even without an action, and calling an empty
        // std::function throws.
        if (m_onPressed)
            m_onPressed();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &CustomFilledButton::applyTheme);
    applyTheme();
    // The mark of the button Return presses moves with the focus.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (DialogHost::isDefaultButton(this))
            update();
    });
}

// Sets the child's colour and font again at every theme change, so a font the caller gave the
// child does not last.
void CustomFilledButton::applyTheme() {
    const AppTheme& t = AppTheme::current();
    if (m_child) {
        components::setTextColor(m_child, t.onSurface);
        QFont f = t.font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        m_child->setFont(f);
    }
    update();
}

void CustomFilledButton::paintEvent(QPaintEvent*) {
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its width is inset: at 100 pixels wide the path
    // runs from 0.5 to 99.5 and the stroke fills 0 to 100. The 2-pixel border is inset by 1 for
    // the same reason.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The button Return presses in its dialog has a border of 2 pixels in the
    // primary colour instead of the thin grey one.
    if (DialogHost::returnPresses(this)) {
        p.setPen(QPen(t.primary, 2));
        p.setBrush(t.brightSurface);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    } else {
        p.setPen(QPen(AppTheme::withOpacity(t.onSurface, 0.5), 1));
        p.setBrush(t.brightSurface);
        p.drawRoundedRect(r, 10, 10);
    }
    // The translucent highlight goes over the fill already drawn, and a press (60 of 255) shows
    // more strongly than hovering (36).
    if (m_onPressed && (m_hovered || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::withAlpha(t.primary, isDown() ? 60 : 36));
        p.drawRoundedRect(r, 10, 10);
    }
    if (hasFocus())
        components::paintFocusRing(p, QRectF(rect()), 10, components::focusRingColor());
}

void CustomFilledButton::enterEvent(QEnterEvent* e) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}
void CustomFilledButton::leaveEvent(QEvent* e) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void CustomFilledButton::mousePressEvent(QMouseEvent* e) {
    // Without an action the press is not taken: it goes on to the parent.
    if (!m_onPressed) {
        e->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void CustomFilledButton::keyPressEvent(QKeyEvent* e) {
    if (m_onPressed && components::handleButtonKey(this, e, false))
        return;
    QAbstractButton::keyPressEvent(e);
}
