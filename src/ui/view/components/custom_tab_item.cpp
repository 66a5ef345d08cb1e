#include "view/components/custom_tab_item.h"

#include "theme/app_theme.h"
#include "view/components/component_util.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CustomTabItem::CustomTabItem(const QString& label, int index, int selectedIndex, bool isSelected, bool closable,
                             std::function<void()> onTap, std::function<void()> onClose, int width,
                             const QIcon& image, QWidget* parent)
    : QWidget(parent), m_label(label), m_index(index), m_selectedIndex(selectedIndex), m_selected(isSelected),
      m_closable(closable), m_onTap(std::move(onTap)), m_onClose(std::move(onClose)), m_width(width),
      m_image(image) {
    setToolTip(label);
    if (width < 0) {
        setFixedSize(0, 0); // a negative width gives an empty view
        hide();
    } else {
        setFixedWidth(width);
        setCursor(Qt::PointingHandCursor);
    }
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QSize CustomTabItem::sizeHint() const { return m_width < 0 ? QSize(0, 0) : QSize(m_width, 30); }

void CustomTabItem::colours(QColor* first, QColor* onFirst, QColor* second, QColor* onSecond) const {
    const AppTheme& t = AppTheme::current();
    if (!t.dark) {
        *first = t.primary;
        *onFirst = t.onPrimary;
        *second = t.secondary;
        *onSecond = t.onSecondary;
    } else {
        *first = t.secondary;
        *onFirst = t.onSecondary;
        *second = t.primary;
        *onSecond = t.onPrimary;
    }
}

bool CustomTabItem::hasSeparator() const {
    return m_index != 0 && m_index != m_selectedIndex && m_index != m_selectedIndex + 1;
}
int CustomTabItem::bottomLeftRadius() const { return m_index == m_selectedIndex + 1 ? 11 : 0; }
int CustomTabItem::bottomRightRadius() const { return m_selectedIndex == m_index + 1 ? 11 : 0; }

QColor CustomTabItem::tabColor() const {
    QColor first, onFirst, second, onSecond;
    colours(&first, &onFirst, &second, &onSecond);
    return m_selected ? first : second;
}

QRect CustomTabItem::closeButtonRect() const {
    if (!m_closable)
        return {};
    return {width() - 8 - 12, (height() - 12) / 2, 12, 12};
}

void CustomTabItem::paintEvent(QPaintEvent*) {
    if (m_width < 0)
        return;
    QColor first, onFirst, second, onSecond;
    colours(&first, &onFirst, &second, &onSecond);
    const AppTheme& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, m_width, height());
    // 1. the strip in the first colour
    p.setPen(Qt::NoPen);
    p.setBrush(first);
    p.drawPath(components::roundedRect(r, 8, 8, 0, 0));
    // 2. the tab
    const QColor bg = m_selected ? first : second;
    const QColor fg = m_selected ? onFirst : onSecond;
    p.setBrush(bg);
    p.drawPath(components::roundedRect(r, 8, 8, bottomRightRadius(), bottomLeftRadius()));
    // 3. the separator
    if (hasSeparator()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, 6, 1, height() - 12), t.surface);
        p.setRenderHint(QPainter::Antialiasing, true);
    }
    // Content: image, 3 px, label, close button.
    int x = 8;
    if (!m_image.isNull()) {
        const int s = 16;
        p.drawPixmap(x, (height() - s) / 2, m_image.pixmap(QSize(s, s), devicePixelRatioF()));
        x += s + 3;
    }
    QFont f = t.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(fg);
    const int right = m_closable ? closeButtonRect().left() - 4 : m_width - 8;
    const QRect textRect(x, 0, std::max(0, right - x), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(m_label, Qt::ElideRight, textRect.width()));
    if (m_closable) {
        const QRectF c = QRectF(closeButtonRect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(fg, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent* e) {
    if (m_width < 0 || e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    if (m_closable && closeButtonRect().adjusted(-3, -3, 3, 3).contains(e->position().toPoint())) {
        if (m_onClose)
            m_onClose();
        return;
    }
    if (m_onTap)
        m_onTap();
}
