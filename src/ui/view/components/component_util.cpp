/*
 * Gives painted controls their shared drawing, styles, click and key rules, accessibility,
 * tooltips and focus moves. Much of it works through small event filters that are children of the
 * widget or application they watch, and so are destroyed with it. Dynamic properties on the
 * widgets carry state between the parts: markAsPageTab sets "nuvoraPageTab", which the
 * accessibility factory and the arrow keys in handleButtonKey look for, while "selected" and
 * "closable" are read afresh at each query. Header colours go through whenShown, which puts off
 * work on a hidden widget until its Show event.
 */
#include "view/components/component_util.h"
#include "view/components/when_shown.h"

#include "theme/app_theme.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <utility>

namespace {

// Return or Enter on the focused button presses it, before the button or a
// dialog around it sees the key (a dialog's default button is for keys that
// no control takes).
class ReturnPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; with Shift, Ctrl
        // or another modifier held the key goes on to the widget as usual.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // The filter sits on the application and sees key presses sent to windows and other
        // objects too; what is not a focused, usable button is passed on untouched.
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key repeats: the repeats are swallowed without a click, so one press gives one
        // click. The click may delete the button, so nothing touches it afterwards.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

// A painted tab: a page tab to assistive technology, pressed to select it.
class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTab) {}

    QWidget* button() const { return widget(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = button()->accessibleName();
            auto* b = qobject_cast<QAbstractButton*>(button());
            // An explicit accessible name wins; a button without one is announced by its text.
            return name.isEmpty() && b ? b->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->property("selected").toBool();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (canClose())
            names << closeAction();
        // The base class may list the press action as well, so names already present are skipped.
        for (const QString& n : QAccessibleWidget::actionNames())
            if (!names.contains(n))
                names << n;
        return names;
    }

    QString localizedActionName(const QString& name) const override {
        if (name == closeAction())
            return button()->property("closeActionName").toString();
        return QAccessibleWidget::localizedActionName(name);
    }

    // A disabled tab takes no action. Closing is queued: requestClose runs from the event loop
    // once this call has returned, so the tab is not torn down while assistive technology is still
    // inside its interface.
    void doAction(const QString& name) override {
        if (!button()->isEnabled())
            return;
        if (name == pressAction()) {
            if (auto* b = qobject_cast<QAbstractButton*>(button())) {
                b->click();
            } else {
                // A widget that is no button has no click(), so it gets the Space press and
                // release a user would send; its own key handling must turn them into a press.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                QCoreApplication::sendEvent(button(), &press);
                QCoreApplication::sendEvent(button(), &release);
            }
        }
        else if (name == closeAction() && canClose())
            QMetaObject::invokeMethod(button(), "requestClose", Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    static QString closeAction() { return QStringLiteral("close"); }
    bool canClose() const { return button()->property("closable").toBool(); }
};

// Tells assistive technology when a page tab becomes selected or unselected
// (its property "selected"): a screen reader keeps what it was told last.
class PageTabWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "selected") {
            // The event's flags say which states changed, not their new values: `selected` is set
            // here for a tab being unselected too, and the reader then asks state() for the value.
            QAccessible::State changed;
            changed.selected = true;
            QAccessibleStateChangeEvent e(watched, changed);
            QAccessible::updateAccessibility(&e);
        }
        return false;
    }
};

// Null for an unmarked object leaves it to the other factories. The mark has to be set before the
// object's interface is first asked for, since Qt keeps the interface it made.
QAccessibleInterface* pageTabFactory(const QString&, QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && w->property("nuvoraPageTab").toBool())
        return new PageTabAccessible(w);
    return nullptr;
}

} // namespace

namespace components {

QPixmap tintedIcon(const QIcon& icon, const QColor& color, int size, qreal dpr) {
    QPixmap src = icon.pixmap(QSize(size, size), dpr);
    if (src.isNull())
        return src;
    // The pixmap is sized in device pixels and then given the ratio, so the painter works in
    // logical units. A 16-pixel icon at ratio 2 gives 32 x 32 device pixels, and the fill below
    // covers 32 / 2 = 16 logical ones.
    QPixmap out(src.size());
    out.setDevicePixelRatio(src.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, src);
    // SourceIn keeps the alpha already painted and replaces the colour, so the fill shows only
    // where the icon has shape.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(src.size()) / src.devicePixelRatio()), color);
    return out;
}

// Runs clockwise from the top left. arcTo measures angles counter-clockwise from three o'clock, so
// the top right corner starts at 90 and sweeps -90. A zero radius skips its arc and leaves a
// square corner. Radii are not clamped: two on one side must fit its length together.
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
    // Set before the text, so that markup in it is not interpreted even for a moment.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    // The three groups get the same colour, so the text does not change when the window loses
    // focus or the widget is disabled.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::WindowText, c);
        p.setColor(g, QPalette::Text, c);
        p.setColor(g, QPalette::ButtonText, c);
    }
    w->setPalette(p);
}

void setStyleSheetOnce(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

namespace {
// Holds what waits for its widget to show.
class ShowWaiter : public QObject {
public:
    // A child of its widget, found again by this object name: there is one waiter for each key on
    // a widget.
    ShowWaiter(QWidget* w, const char* key) : QObject(w) {
        setObjectName(QLatin1String(key));
        w->installEventFilter(this);
    }
    std::function<void()> pending;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The callback is taken out before it runs, so it runs once, and it may itself leave a new
        // one in `pending` for the next show.
        if (watched == parent() && event->type() == QEvent::Show && pending)
            std::exchange(pending, nullptr)();
        return false;
    }
};
} // namespace

// Work under one key replaces earlier work under the same key: after three changes of theme on a
// hidden widget, the last callback alone runs when it shows. On a visible widget it runs at once,
// and a callback still waiting is dropped so that it cannot undo the newer one later.
void whenShown(QWidget* w, const char* key, std::function<void()> apply) {
    const QString name = QLatin1String("whenShown:") + QLatin1String(key);
    auto* waiter = w->findChild<ShowWaiter*>(name, Qt::FindDirectChildrenOnly);
    if (w->isVisible()) {
        if (waiter)
            waiter->pending = nullptr;
        apply();
        return;
    }
    if (!waiter)
        waiter = new ShowWaiter(w, qPrintable(name));
    waiter->pending = std::move(apply);
}

void themeHeader(QHeaderView* header) {
    // The colours are read at each call, so the same lambda serves every later theme.
    const auto apply = [header] {
        const AppTheme& theme = AppTheme::current();
        header->setStyleSheet(
            QStringLiteral("QHeaderView { background: %1; border: none; }"
                           "QHeaderView::section { background: %1; color: %2; border: none;"
                           " border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 4px; }")
                .arg(theme.surface.name(), theme.onSurface.name(), theme.divider.name()));
    };
    // The first styling does not wait for the header to show. Later ones do, and the header as the
    // connection's context ends them when it is destroyed.
    apply();
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, header,
                     [header, apply] { whenShown(header, "theme", apply); });
}

// The caller owns `pressed` and hands the same flag to trackRelease. An ignored event goes on to
// the parent widget.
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
    // The flag is cleared and the widget repainted before this test, so letting go outside cancels
    // the click but still ends the pressed look.
    return w->rect().contains(e->position().toPoint());
}

QString flatIconButtonStyle() {
    // Read at the time of the call, so a caller must set the style again after a change of theme.
    // The tint is named as HexArgb because the plain colour name would lose its alpha and paint a
    // solid background.
    const AppTheme& t = AppTheme::current();
    return t.focusMarkRule(QStringLiteral("QToolButton")) +
           QStringLiteral("QToolButton { background: transparent; padding: 0px; }"
                          "QToolButton:hover { background: %1; }")
               .arg(AppTheme::withAlpha(t.onSurface, 30).name(QColor::HexArgb));
}

QString outlinedIconButtonStyle() {
    const AppTheme& t = AppTheme::current();
    return t.focusMarkRule(QStringLiteral("QToolButton")) +
           QStringLiteral("QToolButton { background: transparent; padding: 1px; }"
                          "QToolButton:hover { background: %1; }")
               .arg(AppTheme::withAlpha(t.onSurface, 30).name(QColor::HexArgb));
}

void paintFocusRing(QPainter& p, const QRectF& r, qreal radius, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2));
    // The pen is centred on the outline: inset by 1.5 and 2 wide, it covers from 0.5 to 2.5 pixels
    // inside `r`. The radius shrinks with it and stops at 0.
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    p.restore();
}

QColor focusRingColor() { return AppTheme::current().focusMark; }

void markAsPageTab(QWidget* tab) {
    // A function static, so the factory is installed once however many tabs are marked.
    static const bool installed = [] {
        QAccessible::installFactory(pageTabFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The mark doubles as a guard: marking a tab again adds no second watcher, which would
    // announce each change twice.
    if (!tab->property("nuvoraPageTab").toBool())
        tab->installEventFilter(new PageTabWatcher(tab));
    tab->setProperty("nuvoraPageTab", true);
}

void pressFocusedButtonsWithReturn() {
    // The guarded pointer turns null when the application takes the filter down with it. A call
    // made before there is an application installs nothing, and a later one still can.
    static QPointer<ReturnPressesButtons> filter;
    if (filter || !qApp)
        return;
    filter = new ReturnPressesButtons(qApp);
    qApp->installEventFilter(filter);
}

bool handleButtonKey(QAbstractButton* button, QKeyEvent* e, bool strip) {
    if (!button->isEnabled() || e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A repeat counts as used, so it neither clicks again nor reaches a dialog around the
        // button.
        if (e->isAutoRepeat())
            return true;
        button->click();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!strip || !button->parentWidget())
            return false;
        // The strip's tabs from left to right.
        QList<QAbstractButton*> tabs;
        for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (b->property("nuvoraPageTab").toBool() && b->isVisible() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus)
                tabs << b;
        // Children come in the order they were added, which need not be their order on screen.
        std::sort(tabs.begin(), tabs.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        const qsizetype i = tabs.indexOf(button);
        const qsizetype next = i + (e->key() == Qt::Key_Right ? 1 : -1);
        // The focus stops at the ends and does not wrap: with three tabs, Right on the last (i =
        // 2) gives next = 3 and nothing moves, yet the key counts as used. A button that is not
        // itself a listed tab has i = -1 and stays put as well.
        if (i >= 0 && next >= 0 && next < tabs.size())
            tabs.at(next)->setFocus(e->key() == Qt::Key_Right ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    default: return false;
    }
}

void runKeepingFocus(QAbstractButton* button, const std::function<void()>& action) {
    if (!button->hasFocus()) {
        action();
        return;
    }
    // The action may delete the button, its strip or the whole window, so what is needed later is
    // taken down first, in pointers that turn null.
    const QPointer<QAbstractButton> old(button);
    const QPointer<QWidget> strip(button->parentWidget());
    const QPointer<QWidget> window(button->window());
    const QString name = button->objectName();
    const QPointer<QWidget> topDialog(DialogHost::instance().topDialog());
    action();
    if (name.isEmpty())
        return;
    // The rebuilt strip shows its new buttons from the event loop: look after that.
    QTimer::singleShot(0, window, [old, strip, window, name, topDialog] {
        if (!window || DialogHost::instance().topDialog() != topDialog.data())
            return; // a dialog opened: it has the focus now
        // A strip that was not rebuilt holds no second button of the name.
        QWidget* scope = strip ? strip.data() : window.data();
        // If the strip itself was replaced, the whole window is searched. The old button may still
        // await deletion under the same name, so it is passed over, as are hidden and disabled
        // ones.
        for (QAbstractButton* b : scope->findChildren<QAbstractButton*>(name)) {
            if (b != old && b->isVisible() && b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    });
}

namespace {
// Holds a widget's tooltip back until the pointer has rested on it long enough.
class ToolTipDelay : public QObject {
public:
    ToolTipDelay(QWidget* w, int ms) : QObject(w), m_widget(w), m_ms(ms) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);  // a coarse one may end 5 % early
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The pointer may have left and the text may have changed during the wait, so both are
            // looked at again when it ends.
            if (m_widget->underMouse() && !m_widget->toolTip().isEmpty())
                QToolTip::showText(m_pos, m_widget->toolTip(), m_widget);
        });
    }
    // Enter starts the clock; leaving, pressing or hiding stops it and drops a pending tooltip.
    // After a press the clock stays invalid until the next Enter, so a tooltip request then waits
    // the full time from the request.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Enter:
            m_since.start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_timer.stop();
            m_since.invalidate();
            break;
        case QEvent::ToolTip: {
            // The time already rested counts. With a delay of 1000 ms and a request after 700, the
            // timer runs for the other 300 and the request is swallowed; a request at 1000 or
            // later passes and the widget shows its tooltip as usual.
            const qint64 waited = m_since.isValid() ? m_since.elapsed() : 0;
            if (waited >= m_ms)
                return false;
            m_pos = static_cast<QHelpEvent*>(e)->globalPos();
            m_timer.start(int(m_ms - waited));
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_widget;
    int m_ms;
    QElapsedTimer m_since;
    QTimer m_timer;
    QPoint m_pos;
};
} // namespace

void delayToolTip(QWidget* w, int ms) {
    // The first delay set on a widget stays: a later call with another value changes nothing, and
    // a second filter is not added.
    if (!w || w->property("nuvoraToolTipDelay").isValid())
        return;
    w->setProperty("nuvoraToolTipDelay", ms);
    w->installEventFilter(new ToolTipDelay(w, ms));
}

QWidget* firstFieldIn(QWidget* container) {
    if (!container)
        return nullptr;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // container, and widgets outside it are stepped over.
    for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
        // isVisibleTo asks whether the widget would show once the container does, so this works
        // before a dialog opens. A widget with a focus proxy hands its focus on, so the proxy is
        // found in its own place in the chain.
        if (!container->isAncestorOf(w) || qobject_cast<QScrollArea*>(w) || !w->isVisibleTo(container) ||
            !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        return w;
    }
    return nullptr;
}

} // namespace components
