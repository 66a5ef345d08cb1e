/*
 * Lays out an optional child in a padded box whose background is read from the theme at each
 * paint, so a theme change needs only a repaint.
 */
#include "view/components/custom_container_in_dlg.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QVBoxLayout>

CustomContainerInDlg::CustomContainerInDlg(QWidget* child, std::optional<int> width, std::optional<int> height,
                                           std::optional<QMargins> padding, QWidget* parent)
    : QWidget(parent), m_child(child) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(padding.value_or(QMargins()));
    // Adding the child to the layout makes this box its parent and owner; a null child leaves an
    // empty box.
    if (child)
        l->addWidget(child);
    if (width)
        setFixedWidth(*width);
    if (height)
        setFixedHeight(*height);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void CustomContainerInDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().brightSurface);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
