#include "view/components/component_util.h"

#include "theme/app_theme.h"

#include <QMouseEvent>

#include <QLabel>
#include <QPainter>

namespace components {

QPixmap tintedIcon(const QIcon& icon, const QColor& color, int size, qreal dpr) {
    QPixmap src = icon.pixmap(QSize(size, size), dpr);
    if (src.isNull())
        return src;
    QPixmap out(src.size());
    out.setDevicePixelRatio(src.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, src);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(src.size()) / src.devicePixelRatio()), color);
    return out;
}

QPainterPath roundedRect(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl) {
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::WindowText, c);
        p.setColor(g, QPalette::Text, c);
        p.setColor(g, QPalette::ButtonText, c);
    }
    w->setPalette(p);
}

void trackPress(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed) {
    if (!enabled || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    *pressed = true;
    w->update();
}

bool trackRelease(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed) {
    if (!enabled || !*pressed) {
        e->ignore();
        return false;
    }
    *pressed = false;
    w->update();
    return w->rect().contains(e->position().toPoint());
}

QString flatIconButtonStyle() {
    const QColor tint = AppTheme::withAlpha(AppTheme::current().onSurface, 30);
    return QStringLiteral("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                          "QToolButton:hover, QToolButton:focus { background: rgba(%1, %2, %3, %4); }")
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue())
        .arg(tint.alpha());
}

} // namespace components
