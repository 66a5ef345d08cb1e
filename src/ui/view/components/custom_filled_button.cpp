#include "view/components/custom_filled_button.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

CustomFilledButton::CustomFilledButton(std::function<void()> onPressed, QWidget* child, QWidget* parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)) {
    init(child);
}

CustomFilledButton::CustomFilledButton(std::function<void()> onPressed, const QString& text, QWidget* parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)) {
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
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(child, 0, Qt::AlignCenter);
    }
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &CustomFilledButton::applyTheme);
    applyTheme();
}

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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppTheme::withOpacity(t.onSurface, 0.5), 1));
    p.setBrush(t.brightSurface);
    p.drawRoundedRect(r, 10, 10);
    if (m_onPressed && (m_hovered || m_pressed)) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::withAlpha(t.primary, m_pressed ? 60 : 36));
        p.drawRoundedRect(r, 10, 10);
    }
}

void CustomFilledButton::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}
void CustomFilledButton::leaveEvent(QEvent*) {
    m_hovered = false;
    m_pressed = false;
    update();
}

void CustomFilledButton::mousePressEvent(QMouseEvent* e) {
    components::trackPress(this, e, bool(m_onPressed), &m_pressed);
}

void CustomFilledButton::mouseReleaseEvent(QMouseEvent* e) {
    if (components::trackRelease(this, e, bool(m_onPressed), &m_pressed))
        m_onPressed();
}

void CustomFilledButton::keyPressEvent(QKeyEvent* e) {
    if (m_onPressed && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        m_onPressed();
        return;
    }
    QWidget::keyPressEvent(e);
}
