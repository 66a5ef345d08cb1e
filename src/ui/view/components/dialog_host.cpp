#include "view/components/dialog_host.h"

#include "util/log.h"

#include <QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// One open dialog: a scrim over the whole window with the dialog on it.
class DialogLayer : public QWidget {
public:
    DialogLayer(DialogHost* host, QWidget* window, QWidget* dialog, DialogOptions options,
                std::function<void(QVariant)> onClosed)
        : QWidget(window), m_host(host), m_dialog(dialog), m_options(options), m_onClosed(std::move(onClosed)) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        dialog->setParent(this);
        window->installEventFilter(this);
        setGeometry(window->rect());
        place();
        dialog->show();
        show();
        raise();
        // Focus the dialog's first control so that keys reach it.
        QWidget* first = dialog->nextInFocusChain();
        if (first && dialog->isAncestorOf(first))
            first->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }

    QWidget* dialog() const { return m_dialog; }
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
        return false;
    }

    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138)); // the scrim
    }

    void mousePressEvent(QMouseEvent* e) override {
        // Only presses that no dialog widget took arrive here: they are outside it.
        if (m_dialog && m_dialog->geometry().contains(e->position().toPoint()) && !m_options.fillLayer)
            return;
        if (m_options.dismissOnOutsideClick)
            m_host->finish(this, QVariant());
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && m_options.dismissOnOutsideClick) {
            m_host->finish(this, QVariant());
            return;
        }
        e->accept(); // keys do not fall through to the page under the scrim
    }

private:
    void place() {
        if (!m_dialog)
            return;
        if (m_options.fillLayer) {
            m_dialog->setGeometry(rect());
            return;
        }
        QSize s = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize());
        s = s.boundedTo(size());
        m_dialog->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }

    DialogHost* m_host;
    QPointer<QWidget> m_dialog;
    DialogOptions m_options;
    std::function<void(QVariant)> m_onClosed;
};

namespace {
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

DialogHost& DialogHost::instance() {
    static DialogHost* h = new DialogHost;
    return *h;
}

void DialogHost::attach(QWidget* window) { m_window = window; }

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
    layer->hide();
    layer->finished(result);
    emit dialogClosed(dialog, result);
    layer->deleteLater();
    // Give the focus back to the dialog below, if any.
    if (!m_layers.isEmpty() && m_layers.last())
        m_layers.last()->setFocus(Qt::OtherFocusReason);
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
