/*
 * Paints one tab of a strip and turns mouse and key input into two callbacks, select and close. A
 * tab's look follows from its own index and the selected one, both fixed at construction, so a
 * change of selection or position needs new tab objects. A left press on the cross is kept from
 * QAbstractButton, so it closes without selecting. When a tab with the focus is closed, a zero
 * timer hands the focus to a neighbour.
 */
#include "view/components/custom_tab_item.h"

#include "theme/app_theme.h"
#include "l10n/app_localizations.h"
#include "view/components/component_util.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <algorithm>

CustomTabItem::CustomTabItem(const QString& label, int index, int selectedIndex, bool isSelected, bool closable,
                             std::function<void()> onTap, std::function<void()> onClose, int width,
                             const QIcon& image, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_index(index), m_selectedIndex(selectedIndex), m_selected(isSelected),
      m_closable(closable), m_onTap(std::move(onTap)), m_onClose(std::move(onClose)), m_width(width),
      m_image(image) {
    // First: assistive technology may ask for the tab's interface at any change below.
    components::markAsPageTab(this);
    setProperty("selected", isSelected);
    setToolTip(label);
    setText(label);
    setProperty("selected", isSelected);
    setProperty("closable", closable);
    if (closable)
        setProperty("closeActionName", AppLocalizations::current().closeTab());
    // The clicked handler and hitButton test the width as well, so such a tab stays inert even if
    // it is clicked from code.
    if (width < 0) {
        setFixedSize(0, 0); // a negative width gives an empty view
        setFocusPolicy(Qt::NoFocus);
        hide();
    } else {
        setFixedWidth(width);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches it; a click does not move the focus.
        setFocusPolicy(Qt::TabFocus);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_width >= 0 && m_onTap)
            components::runKeepingFocus(this, m_onTap);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

namespace {
QFont tabLabelFont() {
    QFont f = AppTheme::current().font();
    f.setPixelSize(12);
    return f;
}
} // namespace

// With an image and a cross, a 50 pixel label gives 8 + 19 + 50 + 1 + 24 = 102. At that width
// shownLabel starts at 27 and stops at 78, which leaves 51 pixels, enough for the whole label.
int CustomTabItem::wholeLabelWidth(const QString& label, bool withImage, bool closable) {
    // As paintEvent lays it out: 8 px, image and 3 px, the label, then the close
    // button's 24 px or 8 px; one more for the rounding of the text's width.
    return 8 + (withImage ? 16 + 3 : 0) + QFontMetrics(tabLabelFont()).horizontalAdvance(label) + 1 + (closable ? 24 : 8);
}

QString CustomTabItem::shownLabel() const {
    // Start and end must match those in paintEvent, or the cut label would not fit the place where
    // it is drawn.
    const int x = m_image.isNull() ? 8 : 8 + 16 + 3;
    const int right = m_closable ? closeButtonRect().left() - 4 : m_width - 8;
    return QFontMetrics(tabLabelFont()).elidedText(m_label, Qt::ElideRight, std::max(0, right - x));
}

QSize CustomTabItem::sizeHint() const { return m_width < 0 ? QSize(0, 0) : QSize(m_width, 30); }

// All four pointers are written without a test, so none may be null. The dark theme swaps the two
// pairs.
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

// Each tab draws the line at its own left edge. With tab 2 selected, tabs 1 and 4 onwards have
// one; 0, 2 and 3 do not.
bool CustomTabItem::hasSeparator() const {
    return m_index != 0 && m_index != m_selectedIndex && m_index != m_selectedIndex + 1;
}
// With tab 2 selected, tab 3 rounds its bottom left corner and tab 1 its bottom right.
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
    // The strip colour painted first shows where this path rounds a bottom corner; the selected
    // tab has that same colour and blends with it.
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
    p.setFont(tabLabelFont());
    p.setPen(fg);
    const int right = m_closable ? closeButtonRect().left() - 4 : m_width - 8;
    const QRect textRect(x, 0, std::max(0, right - x), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
    if (m_closable) {
        const QRectF c = QRectF(closeButtonRect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(fg, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
    // The focus mark in the label's colour, which stands out from the tab.
    if (hasFocus())
        components::paintFocusRing(p, r.adjusted(1, 1, -1, -1), 7, fg);
}

// The cross reacts 3 pixels beyond its box, an area of 18 by 18. The m_closable test is needed:
// the empty rectangle grown by 3 would take in points at the tab's top left corner.
bool CustomTabItem::closeHit(const QPoint& pos) const {
    return m_closable && closeButtonRect().adjusted(-3, -3, 3, 3).contains(pos);
}

bool CustomTabItem::hitButton(const QPoint& pos) const { return m_width >= 0 && rect().contains(pos); }

void CustomTabItem::mousePressEvent(QMouseEvent* e) {
    m_pressOnClose = e->button() == Qt::LeftButton && closeHit(e->position().toPoint());
    // Returning here keeps the press from the base class, so the tab does not go down and no
    // clicked signal follows.
    if (m_pressOnClose) {
        e->accept();
        return;
    }
    QAbstractButton::mousePressEvent(e);
}

void CustomTabItem::mouseReleaseEvent(QMouseEvent* e) {
    if (m_pressOnClose && e->button() == Qt::LeftButton) {
        // A press and release on the close button closes the tab, nothing else.
        m_pressOnClose = false;
        e->accept();
        // A release away from the cross cancels the close. requestClose comes last because
        // m_onClose may delete this tab.
        if (closeHit(e->position().toPoint()))
            requestClose();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void CustomTabItem::requestClose() {
    if (!m_closable || !m_onClose)
        return;
    // The tab strip is rebuilt without this tab: the focus goes to the tab
    // that takes its place, or the one before it.
    const bool focused = hasFocus();
    // What is needed later is copied to locals first: m_onClose may delete this tab, and no member
    // is read after it.
    QWidget* strip = parentWidget();
    const QPointer<QWidget> guard(strip);
    const QPointer<CustomTabItem> self(this);
    const int index = m_index;
    m_onClose();
    if (!focused || !guard)
        return;
    // The zero delay runs this once control is back in the event loop; with the strip as its
    // context it is dropped if the strip is destroyed.
    QTimer::singleShot(0, strip, [guard, self, index] {
        if (!guard)
            return;
        QList<CustomTabItem*> tabs;
        for (CustomTabItem* t : guard->findChildren<CustomTabItem*>(Qt::FindDirectChildrenOnly))
            if (t != self.data() && t->isVisible() && t->focusPolicy() != Qt::NoFocus)
                tabs << t;
        // Sorted from left to right so that the index counts places on screen. Closing the last of
        // three tabs, index 2, leaves two and is clamped to 1; closing index 0 picks the new first
        // tab.
        std::sort(tabs.begin(), tabs.end(), [](CustomTabItem* a, CustomTabItem* b) { return a->x() < b->x(); });
        if (!tabs.isEmpty())
            tabs.at(std::clamp<qsizetype>(index, 0, tabs.size() - 1))->setFocus(Qt::OtherFocusReason);
    });
}

void CustomTabItem::keyPressEvent(QKeyEvent* e) {
    if (m_closable && e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
        requestClose();
        return;
    }
    if (!components::handleButtonKey(this, e, true))
        QAbstractButton::keyPressEvent(e);
}
