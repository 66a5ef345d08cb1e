/*
 * Lays an optional image beside a label that takes the remaining width, and styles that label in
 * one place: applyStyle reads m_hovered and the current theme, so the enter and leave events set
 * the flag first and then call it.
 */
#include "view/components/hover_item_content.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QHBoxLayout>
#include <QLabel>

HoverableItemContent::HoverableItemContent(QWidget* image, const QString& label, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(8, 4, 8, 4);
    l->setSpacing(8);
    if (image)
        l->addWidget(image);
    m_label = components::plainLabel(label, this);
    l->addWidget(m_label, 1);
    // A theme change restyles the label without touching m_hovered. The direct call below gives
    // the first look; both need m_label, which applyStyle uses unchecked.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &HoverableItemContent::applyStyle);
    applyStyle();
}

void HoverableItemContent::applyStyle() {
    const AppTheme& t = AppTheme::current();
    QFont f = t.font();
    f.setPixelSize(14);
    f.setWeight(m_hovered ? QFont::Medium : QFont::Normal);
    m_label->setFont(f);
    components::setTextColor(m_label, m_hovered ? t.onSurface : AppTheme::withAlpha(t.onSurface, 150));
}

void HoverableItemContent::enterEvent(QEnterEvent*) {
    m_hovered = true;
    applyStyle();
}

void HoverableItemContent::leaveEvent(QEvent*) {
    m_hovered = false;
    applyStyle();
}
