#include "view/components/dialog_host.h"

#include "l10n/app_localizations.h"
#include "util/common.h"
#include "util/log.h"
#include "view/components/accessible_names.h"

#include <QAccessible>
#include <QApplication>
#include <algorithm>
#include <memory>
#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {
// The control of `window` that has the keys, or is to have them again once
// the window is active: a dialog opened while a popup menu of the window is
// closing, or before the window is active again, finds no focus in it yet.
QWidget* focusOf(QWidget* window) {
    QWidget* f = QApplication::focusWidget();
    if (f && (f == window || window->isAncestorOf(f))) return f;
    return window->focusWidget();
}
} // namespace

// One open dialog: a scrim over the whole window with the dialog on it.
class DialogLayer : public QWidget {
public:
    DialogLayer(DialogHost* host, QWidget* window, QWidget* dialog, DialogOptions options,
                std::function<void(QVariant)> onClosed)
        : QWidget(window), m_host(host), m_dialog(dialog), m_options(options), m_onClosed(std::move(onClosed)),
          m_focusBefore(focusOf(window)),
          m_focusBeforeName(m_focusBefore ? m_focusBefore->objectName() : QString()) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        dialog->setParent(this);
        // Announced as a dialog named by its title ("New Remote, dialog"),
        // not as the first button in it.
        if (!dialog->property("nuvoraWindowRole").isValid())
            components::markAsWindow(dialog, QAccessible::Dialog);
        window->installEventFilter(this);
        setGeometry(window->rect());
        // Measured in the fonts and style it is shown in.
        dialog->ensurePolished();
        place();
        dialog->show();
        show();
        raise();
        QAccessibleEvent opened(dialog, QAccessible::DialogStart);
        QAccessible::updateAccessibility(&opened);
        // What it asks or says is its description, told as it opens: a reader
        // hears the question whole, not only the button the keys land on.
        components::tellDialogMessage(dialog);
        // Focus the dialog's first control so that keys reach it: Space and
        // Return act on it at once (a title or a text takes no keys), and
        // assistive technology reads a control, not the title.
        focusInside();
    }

    // Puts the focus in the dialog: on the control that had it last, else on
    // its first control, else on the layer (keys still reach the dialog).
    void focusInside() {
        if (m_lastFocus && m_lastFocus->isVisible() && m_lastFocus->isEnabled() && isAncestorOf(m_lastFocus) &&
            (m_lastFocus->focusPolicy() & Qt::TabFocus))
            m_lastFocus->setFocus(Qt::OtherFocusReason);
        else if (QWidget* first = firstControl())
            first->setFocus(Qt::OtherFocusReason);
        else {
            // A dialog without a control (a notice that waits) leaves the
            // keys on the layer: a reader hears what the dialog says.
            components::setAccessibleNameTold(this, spokenText());
            setFocus(Qt::OtherFocusReason);
        }
    }

    // The dialog's title, else the texts it shows.
    QString spokenText() const {
        if (!m_dialog)
            return {};
        if (const QString title = components::dialogTitleOf(m_dialog); !title.isEmpty())
            return title;
        QStringList texts;
        for (const QLabel* l : m_dialog->findChildren<QLabel*>())
            if (!l->isHidden() && !l->text().trimmed().isEmpty())
                texts << l->text().trimmed();
        return texts.join(u' ');
    }
    void setLastFocus(QWidget* w) { m_lastFocus = w; }

    QWidget* dialog() const { return m_dialog; }
    // Where the dialog shows on the layer (its scroll area when it has one).
    QRect shownRect() const {
        if (m_scroll)
            return m_scroll->geometry();
        return m_dialog ? m_dialog->geometry() : QRect();
    }
    // The control that had the focus when the dialog opened, and its name.
    QWidget* focusBefore() const { return m_focusBefore; }
    QString focusBeforeName() const { return m_focusBeforeName; }
    void finished(const QVariant& result) {
        if (m_onClosed)
            m_onClosed(result);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        // The dialog shown in a scroll area asks for another size.
        if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::LayoutRequest)
            place();
        return false;
    }

    // The dialog asks for another size once placed (a text, a font or a
    // control of it changed after it was shown, a line of it wraps anew): it
    // is placed again at that size.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(e);
    }

    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138)); // the scrim
    }

    void mousePressEvent(QMouseEvent* e) override {
        // Only presses that no dialog widget took arrive here: they are outside it.
        if (m_dialog && shownRect().contains(e->position().toPoint()) && !m_options.fillLayer)
            return;
        if (m_options.dismissOnOutsideClick)
            m_host->dismissLayer(this);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

    // How many steps go once round the window's focus chain (it holds the
    // window and its widgets; a crowded window can hold many thousands).
    qsizetype chainLength() const { return window()->findChildren<QWidget*>().size() + 2; }

    // A control of the dialog that Tab would stop at.
    bool takesTab(QWidget* w) const {
        return w && (w == m_dialog || m_dialog->isAncestorOf(w)) && w->isVisibleTo(this) && w->isEnabled() &&
               (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    }

    // Where a dialog's keys start: a control of its content, not the close
    // cross of its title row, nor a part that only holds others (a scroll area).
    static bool startsTheDialog(QWidget* w) {
        if (qobject_cast<QScrollArea*>(w))
            return false;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString cross = AppLocalizations::current().close();
            const bool crossText = b->text().isEmpty() || b->text() == QStringLiteral("\u2715");
            if (crossText && (b->accessibleName() == cross || b->toolTip() == cross))
                return false;
        }
        return true;
    }

    // The dialog's first control in Tab order (its first field or command
    // when it has one), or null when it has none.
    QWidget* firstControl() const {
        if (!m_dialog)
            return nullptr;
        QWidget* any = nullptr;
        QWidget* w = m_dialog;
        for (qsizetype guard = 0, n = chainLength(); guard < n; ++guard) {
            if (takesTab(w)) {
                if (startsTheDialog(w))
                    return w;
                if (!any)
                    any = w;
            }
            w = w->nextInFocusChain();
            if (!w || w == m_dialog)
                break;
        }
        return any;
    }

    // Tab and Shift+Tab go round the dialog's controls: the page under the
    // scrim cannot take the focus while the dialog is open.
    bool focusNextPrevChild(bool next) override {
        if (!m_dialog)
            return QWidget::focusNextPrevChild(next);
        QWidget* from = QApplication::focusWidget();
        if (!from || (from != m_dialog && !m_dialog->isAncestorOf(from)))
            from = m_dialog;
        QWidget* w = from;
        for (qsizetype guard = 0, n = chainLength(); guard < n; ++guard) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == from)
                break;
            if (takesTab(w)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return true; // nothing else to go to: the focus stays in the dialog
    }

    void keyPressEvent(QKeyEvent* e) override {
        e->accept(); // keys do not fall through to the page under the scrim
        if (e->modifiers() & ~(Qt::KeypadModifier))
            return;
        if (e->key() == Qt::Key_Escape) {
            if (QAbstractButton* cancel = markedButton(kCancelMark))
                cancel->click();
            else if (m_options.dismissOnOutsideClick)
                m_host->dismissLayer(this);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // A push or tool button with the focus is pressed itself (as in any
            // dialog); elsewhere Return presses the dialog's default button.
            QWidget* f = QApplication::focusWidget();
            if ((qobject_cast<QPushButton*>(f) || qobject_cast<QToolButton*>(f)) && isAncestorOf(f) && f->isEnabled())
                static_cast<QAbstractButton*>(f)->click();
            else if (QAbstractButton* ok = markedButton(kDefaultMark))
                ok->click();
        }
    }

public:
    // Whether closing the dialog now would throw away what the user typed.
    bool holdsUnsavedInput() const;
    // A question whether to close it is open.
    bool asking = false;

    static constexpr const char* kCancelMark = "nuvoraCancelButton";
    static constexpr const char* kDefaultMark = "nuvoraDefaultButton";

private:
    // The dialog's shown, usable button marked as its cancel or default button.
    QAbstractButton* markedButton(const char* mark) const {
        if (!m_dialog)
            return nullptr;
        for (QAbstractButton* b : m_dialog->findChildren<QAbstractButton*>())
            if (b->property(mark).toBool() && b->isVisibleTo(this) && b->isEnabled())
                return b;
        return nullptr;
    }

    // Centres the dialog at its preferred size. A dialog larger than the window is
    // reduced to it; one that cannot shrink that far (fixed or minimum sizes) is
    // shown in a scroll area of the window's size instead, so that every part of it
    // can be reached.
    void place() {
        if (!m_dialog)
            return;
        if (m_options.fillLayer) {
            m_dialog->setGeometry(rect());
            return;
        }
        const QSize room = size();
        const QSize least = m_dialog->minimumSize().expandedTo(m_dialog->minimumSizeHint());
        if (least.width() > room.width() || least.height() > room.height()) {
            if (!m_scroll)
                wrapInScrollArea();
            const QSize full = m_dialog->sizeHint().expandedTo(least);
            const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
            const QSize s = QSize(full.width() + (full.height() > room.height() ? bar : 0),
                                  full.height() + (full.width() > room.width() ? bar : 0))
                                .boundedTo(room);
            m_scroll->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
            return;
        }
        QSize s = m_dialog->sizeHint().expandedTo(least);
        s = s.boundedTo(room);
        if (m_dialog->hasHeightForWidth())
            s.setHeight(std::min(room.height(), std::max(s.height(), m_dialog->heightForWidth(s.width()))));
        QWidget* target = m_scroll ? static_cast<QWidget*>(m_scroll) : m_dialog.data();
        target->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }

    void wrapInScrollArea() {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("dialogScrollArea"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setWidgetResizable(true);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        m_scroll->viewport()->setAutoFillBackground(false);
        const bool filled = m_dialog->autoFillBackground();
        m_scroll->setWidget(m_dialog);
        m_dialog->setAutoFillBackground(filled);
        m_scroll->viewport()->installEventFilter(this);
        m_scroll->show();
    }

    DialogHost* m_host;
    QPointer<QWidget> m_dialog;
    QPointer<QScrollArea> m_scroll;
    DialogOptions m_options;
    std::function<void(QVariant)> m_onClosed;
    QPointer<QWidget> m_focusBefore;
    QString m_focusBeforeName;
    QPointer<QWidget> m_lastFocus;
};

namespace {
// The unsaved-input check of a dialog, a child of the widget that gave it.
class UnsavedInputCheck : public QObject {
public:
    UnsavedInputCheck(QObject* parent, std::function<bool()> check) : QObject(parent), m_check(std::move(check)) {}
    bool holds() const { return m_check && m_check(); }

private:
    std::function<bool()> m_check;
};

class DialogWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool done = false;
    QVariant result;
signals:
    void finished();
};
} // namespace

bool DialogLayer::holdsUnsavedInput() const {
    if (!m_dialog)
        return false;
    const QList<QObject*> checks = m_dialog->findChildren<QObject*>(QStringLiteral("nuvoraUnsavedInputCheck"));
    return std::any_of(checks.begin(), checks.end(), [](QObject* o) {
        auto* check = dynamic_cast<UnsavedInputCheck*>(o);
        return check && check->holds();
    });
}

DialogHost& DialogHost::instance() {
    static DialogHost* h = new DialogHost;
    return *h;
}

void DialogHost::attach(QWidget* window) {
    m_window = window;
    connect(qApp, &QApplication::focusChanged, this, &DialogHost::onFocusChanged, Qt::UniqueConnection);
}

void DialogHost::setCancelButton(QAbstractButton* button) {
    if (button)
        button->setProperty(DialogLayer::kCancelMark, true);
}

void DialogHost::setDefaultButton(QAbstractButton* button) {
    if (!button)
        return;
    button->setProperty(DialogLayer::kDefaultMark, true);
    button->update();
}

bool DialogHost::isDefaultButton(const QAbstractButton* button) {
    return button && button->property(DialogLayer::kDefaultMark).toBool();
}

bool DialogHost::returnPresses(const QAbstractButton* button) {
    if (!isDefaultButton(button) || !button->isEnabled() || !button->isVisible())
        return false;
    const QWidget* layer = nullptr;
    for (QWidget* w = button->parentWidget(); w && !layer; w = w->parentWidget())
        if (dynamic_cast<DialogLayer*>(w))
            layer = w;
    if (!layer)
        return false;
    QWidget* f = QApplication::focusWidget();
    if (!f || f == button || f->window() != button->window())
        return true;
    // The keys are in another dialog (a question over this one), or on another
    // button of this one, which takes Return itself.
    return layer->isAncestorOf(f) && !qobject_cast<QAbstractButton*>(f);
}

void DialogHost::setUnsavedInputCheck(QWidget* widget, std::function<bool()> hasUnsavedInput) {
    if (!widget)
        return;
    auto* check = new UnsavedInputCheck(widget, std::move(hasUnsavedInput));
    check->setObjectName(QStringLiteral("nuvoraUnsavedInputCheck"));
}

bool DialogHost::dismiss(QWidget* widget) {
    for (const QPointer<DialogLayer>& layer : m_layers) {
        if (layer && layer->dialog() && (layer->dialog() == widget || layer->dialog()->isAncestorOf(widget))) {
            dismissLayer(layer);
            return true;
        }
    }
    return false;
}

void DialogHost::dismissLayer(DialogLayer* layer) {
    if (!layer || layer->asking)
        return;
    if (!layer->holdsUnsavedInput()) {
        finish(layer, QVariant());
        return;
    }
    // Typed input is thrown away only when the user says so; the question's
    // own Escape, close icon or Cancel keep the dialog as it is. The answer is
    // taken as the question closes (not once its caller resumes), so that a
    // key pressed right after it acts on the dialog as it then is.
    layer->asking = true;
    QPointer<DialogLayer> guard(layer);
    auto question = std::make_shared<QPointer<QWidget>>();
    auto closedWatch = std::make_shared<QMetaObject::Connection>();
    const QMetaObject::Connection openedWatch =
        connect(this, &DialogHost::dialogOpened, layer, [question](QWidget* d) {
            if (!*question)
                *question = d;
        });
    *closedWatch = connect(this, &DialogHost::dialogClosed, layer,
                           [this, guard, question, closedWatch](QWidget* d, const QVariant& answer) {
                               if (!*question || d != question->data())
                                   return;
                               disconnect(*closedWatch);
                               if (!guard)
                                   return;
                               guard->asking = false;
                               if (answer.isValid() && answer.toBool())
                                   finish(guard, QVariant());
                           });
    const AppLocalizations& t = AppLocalizations::current();
    [[maybe_unused]] auto asking = showConfirmDialog(t.discardUnsavedInput(), t.warning(), t.discard());
    disconnect(openedWatch);
    if (!*question && guard) {
        // No question could be shown: the dialog stays as it is.
        disconnect(*closedWatch);
        guard->asking = false;
    }
}

void DialogHost::onFocusChanged(QWidget* /*old*/, QWidget* now) {
    // Each dialog remembers the control of its own that had the focus last.
    for (QWidget* w = now; w; w = w->parentWidget()) {
        if (auto* layer = dynamic_cast<DialogLayer*>(w)) {
            layer->setLastFocus(now);
            break;
        }
    }
    // A focus that leaves the topmost dialog for the window behind it (a
    // focused control deleted or hidden hands the focus on along the window's
    // chain) is brought back once the event that moved it is done.
    if (m_layers.isEmpty() || m_focusCheckQueued)
        return;
    m_focusCheckQueued = true;
    QTimer::singleShot(0, this, &DialogHost::keepFocusInTopDialog);
}

void DialogHost::keepFocusInTopDialog() {
    m_focusCheckQueued = false;
    if (m_layers.isEmpty() || !m_layers.last() || !m_window)
        return;
    DialogLayer* top = m_layers.last();
    QWidget* f = QApplication::focusWidget();
    const bool inWindow = f ? (f == m_window || m_window->isAncestorOf(f))
                            : QApplication::activeWindow() == m_window->window();
    if (!inWindow || (f && (f == top || top->isAncestorOf(f))))
        return;
    top->focusInside();
}

void DialogHost::show(QWidget* dialog, DialogOptions options, std::function<void(QVariant)> onClosed) {
    if (!m_answers.isEmpty() || !m_window) {
        QVariant answer;
        if (!m_answers.isEmpty())
            answer = m_answers.dequeue();
        else
            appLogWarning(QStringLiteral("DialogHost - no window to show a dialog in"));
        emit dialogOpened(dialog);
        if (onClosed)
            onClosed(answer);
        emit dialogClosed(dialog, answer);
        delete dialog;
        return;
    }
    auto* layer = new DialogLayer(this, m_window, dialog, options, std::move(onClosed));
    m_layers.append(layer);
    emit dialogOpened(dialog);
}

QCoro::Task<QVariant> DialogHost::exec(QWidget* dialog, DialogOptions options) {
    auto* waiter = new DialogWaiter(this);
    QPointer<DialogWaiter> w(waiter);
    show(dialog, options, [w](QVariant v) {
        if (!w)
            return;
        w->result = v;
        w->done = true;
        emit w->finished();
    });
    if (!waiter->done)
        co_await qCoro(waiter, &DialogWaiter::finished);
    const QVariant result = waiter->result;
    waiter->deleteLater();
    co_return result;
}

void DialogHost::finish(DialogLayer* layer, const QVariant& result) {
    const int i = m_layers.indexOf(layer);
    if (i < 0)
        return;
    m_layers.removeAt(i);
    QWidget* dialog = layer->dialog();
    // Give the focus back to the control that had it when the dialog opened
    // (a keyboard user goes on from where they were), else into the dialog
    // below: never to the window behind a dialog that stays open. It goes
    // there before the dialog is hidden: a hidden layer hands the focus on to
    // the next control of its own first, and assistive technology would read
    // out a button of the dialog that just closed.
    const bool topmost = i == m_layers.size();  // a dialog under the topmost one: the focus stays where it is
    QWidget* before = layer->focusBefore();
    DialogLayer* below = m_layers.isEmpty() ? nullptr : m_layers.last().data();
    if (topmost) {
        if (before && before->isVisible() && before->isEnabled() && !layer->isAncestorOf(before) &&
            (!below || below->isAncestorOf(before)))
            before->setFocus(Qt::OtherFocusReason);
        else if (below)
            below->focusInside();
        else if (QWidget* f = QApplication::focusWidget(); f && layer->isAncestorOf(f))
            f->clearFocus();  // found again below by its name, or nowhere
    }
    layer->hide();
    layer->finished(result);
    emit dialogClosed(dialog, result);
    layer->deleteLater();
    if (!topmost || below)
        return;
    // What the dialog changed may rebuild the control it was opened from (a
    // new language or theme draws the ribbon anew): the focus then goes to the
    // new control of the same name instead of being lost.
    const QString name = layer->focusBeforeName();
    if (name.isEmpty() || !m_window)
        return;
    const QPointer<QWidget> window = m_window;
    const auto refocus = [window, name] {
        if (!window)
            return;
        QWidget* f = QApplication::focusWidget();
        if (f && f != window && window->isAncestorOf(f))
            return; // the focus is in the window: nothing was lost
        for (QWidget* w : window->findChildren<QWidget*>(name))
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    };
    QTimer::singleShot(0, window, refocus);
    if (before)
        connect(before, &QObject::destroyed, window, [window, refocus] { QTimer::singleShot(0, window, refocus); },
                Qt::SingleShotConnection);
}

bool DialogHost::close(QWidget* widget, QVariant result) {
    for (const QPointer<DialogLayer>& layer : m_layers) {
        if (layer && layer->dialog() && (layer->dialog() == widget || layer->dialog()->isAncestorOf(widget))) {
            finish(layer, result);
            return true;
        }
    }
    return false;
}

bool DialogHost::closeTop(QVariant result) {
    if (m_layers.isEmpty() || !m_layers.last())
        return false;
    finish(m_layers.last(), result);
    return true;
}

QList<QWidget*> DialogHost::openDialogs() const {
    QList<QWidget*> out;
    for (const QPointer<DialogLayer>& layer : m_layers)
        if (layer && layer->dialog())
            out << layer->dialog();
    return out;
}

QWidget* DialogHost::topDialog() const {
    const QList<QWidget*> all = openDialogs();
    return all.isEmpty() ? nullptr : all.last();
}

void DialogHost::setNextAnswer(QVariant answer) { m_answers.enqueue(std::move(answer)); }
void DialogHost::clearAnswers() { m_answers.clear(); }

#include "dialog_host.moc"
