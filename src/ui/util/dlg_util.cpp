/*
 * Builds the program's small dialogs and hands them to DialogHost, which shows them and takes
 * their result. A button does not return an answer itself: its click handler closes the dialog
 * with a value, and that value reaches the function given to show or the coroutine waiting in
 * exec. The make functions only build a dialog, the show functions also open it and return without
 * waiting. Confirmations asked for elsewhere reach this dialog only after installConfirmDialog has
 * registered its handler.
 */
#include "util/dlg_util.h"

#include "theme/app_theme.h"
#include "util/common.h"
#include "util/ui_texts.h"
#include "view/components/accessible_names.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <memory>

namespace {
class CloseIconButton : public QAbstractButton {
public:
    explicit CloseIconButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(uiText::close());
        // A cross alone says nothing to a screen reader: it is named as its tooltip.
        setAccessibleName(uiText::close());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& t = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::withAlpha(t.onSecondary, 20));
            p.drawEllipse(QRectF(rect()));
        }
        if (hasFocus())
            components::paintFocusRing(p, QRectF(rect()), width() / 2.0, components::focusRingColor());
        p.setPen(QPen(t.onSecondary, 2, Qt::SolidLine, Qt::RoundCap));
        // Ten pixels off each side of the 32 pixel button leave a square of 12 by 12, whose two
        // diagonals form the cross.
        const QRectF c = QRectF(rect()).adjusted(10, 10, -10, -10);
        p.drawLine(c.topLeft(), c.bottomRight());
        p.drawLine(c.topRight(), c.bottomLeft());
    }
};

CustomDialog* alertFrame(const QString& title, QWidget* content, QList<QWidget*> actions) {
    // An empty title passes no title widget at all, rather than a label without text.
    auto* d = new CustomDialog(title.isEmpty() ? nullptr : CustomDialog::titleLabel(title), content, actions);
    d->setFrame(CustomDialog::Frame::Alert);
    d->setObjectName(QStringLiteral("alertDialog"));
    return d;
}
} // namespace

QAbstractButton* makeCloseIconButton(QWidget* parent) { return new CloseIconButton(parent); }

QWidget* makeBusyIndicator(QWidget* parent) { return new BusyIndicator(parent); }

void showAlertDialog(const QString& buttonText, const QString& message, const QString& title,
                     std::function<void()> onPressedCallback) {
    auto* button = new CustomTextButton(buttonText);
    button->setObjectName(QStringLiteral("alertButton"));
    CustomDialog* d = alertFrame(title, CustomDialog::contentLabel(message), {button});
    QObject::connect(button, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    // The callback hangs on the dialog's result, not on the click. The button closes with true,
    // which passes all three tests; a dialog closed without a value gives an invalid QVariant, and
    // the callback is skipped. An empty callback is allowed.
    DialogHost::instance().show(d, {}, [cb = std::move(onPressedCallback)](QVariant v) {
        if (v.isValid() && v.toBool() && cb)
            cb();
    });
}

QWidget* makeAlertDialog(const QString& title, const QString& message, const QList<AlertButton>& buttons) {
    QList<QWidget*> widgets;
    // Holds the same buttons as `widgets`, in the order of the descriptions, but with their own
    // type. The dialog takes finished buttons while the click handlers need the finished dialog,
    // so connecting has to wait for a second loop, which pairs both lists by index.
    QList<CustomTextButton*> made;
    for (const AlertButton& b : buttons) {
        auto* button = new CustomTextButton(b.text);
        button->setObjectName(b.objectName);
        button->setAccessibleName(b.text);
        if (b.color)
            button->setColor(*b.color);
        widgets << button;
        made << button;
    }
    CustomDialog* d = alertFrame(title, CustomDialog::contentLabel(message), widgets);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // A copy, because the handler keeps it until the button is pressed, when the caller's list
        // may be long gone.
        const AlertButton b = buttons[i];
        QObject::connect(made[i], &QAbstractButton::clicked, d, [d, b] {
            if (b.onPressed)
                b.onPressed();
            if (b.closes)
                DialogHost::instance().close(d, b.result);
        });
    }
    return d;
}

void showAlertDialogWithButtons(const QString& title, const QString& message, const QList<AlertButton>& buttons) {
    DialogHost::instance().show(makeAlertDialog(title, message, buttons));
}

void showMessageDialog(const QString& title, const QString& message) {
    // CustomFilledButton takes its click function when it is made, before the dialog exists. The
    // function therefore shares this cell, which is filled once the dialog is built. The QPointer
    // inside turns null when the dialog is destroyed, and a click then does nothing.
    auto self = std::make_shared<QPointer<QWidget>>();
    auto* button = new CustomFilledButton(
        [self] {
            if (*self)
                DialogHost::instance().close(*self, true);
        },
        uiText::ok());
    button->setObjectName(QStringLiteral("okButton"));
    CustomDialog* d = alertFrame(title, CustomDialog::contentLabel(message), {button});
    *self = d;
    DialogHost::instance().show(d);
}

QPointer<QWidget> showLoadingDialog() {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addStretch(1);
    row->addWidget(new BusyIndicator);
    QLabel* text = CustomDialog::contentLabel(uiText::connecting());
    // Without wrapping, the text keeps to one line beside the spinner; the stretches on both sides
    // keep the pair in the middle.
    text->setWordWrap(false);
    row->addWidget(text);
    row->addStretch(1);
    auto* d = new CustomDialog(static_cast<QWidget*>(nullptr), content, {}, 0.0);
    d->setFrame(CustomDialog::Frame::Alert);
    d->setContentHorizontalPadding(0);
    d->setObjectName(QStringLiteral("loadingDialog"));
    // Becomes null when the dialog is destroyed, so a caller that holds it for a long time can
    // tell whether there is still something to close.
    QPointer<QWidget> handle(d);
    DialogOptions o;
    o.dismissOnOutsideClick = false;
    DialogHost::instance().show(d, o);
    return handle;
}

QWidget* makeConfirmDialog(const QString& message, const QString& title, const QString& proceedButtonText,
                           bool showCloseButton, std::function<QString()> currentMessage) {
    auto* titleRow = new QWidget;
    auto* tl = new QHBoxLayout(titleRow);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(CustomDialog::titleLabel(title), 1);
    CloseIconButton* closeButton = nullptr;
    if (showCloseButton) {
        // Stays null when no close icon is wanted, which the connection further down checks.
        closeButton = new CloseIconButton;
        closeButton->setObjectName(QStringLiteral("closeButton"));
        tl->addWidget(closeButton, 0, Qt::AlignTop);
    }
    QLabel* text = CustomDialog::contentLabel(message);
    text->setContentsMargins(0, 0, 0, 0);
    components::markAsDialogMessage(text);
    auto* proceed = new CustomTextButton(proceedButtonText);
    proceed->setObjectName(QStringLiteral("proceedButton"));
    auto* d = new CustomDialog(titleRow, text, {proceed}, 20.0);
    d->setFrame(CustomDialog::Frame::Alert);
    d->setContentHorizontalPadding(23);
    d->setObjectName(QStringLiteral("confirmDialog"));
    QObject::connect(proceed, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, true); });
    if (closeButton)
        QObject::connect(closeButton, &QAbstractButton::clicked, d, [d] { DialogHost::instance().close(d, false); });
    if (currentMessage) {
        // A child of the dialog, so the reading ends with it and the handler cannot outlive the
        // label it updates. The message passed in stays until the first tick: with 500 ms between
        // ticks, a text that changes 700 ms after the start is shown at 1000 ms.
        auto* refresh = new QTimer(d);
        refresh->setInterval(kConfirmMessageRefreshMs);
        QObject::connect(refresh, &QTimer::timeout, d, [d, text, currentMessage = std::move(currentMessage)] {
            const QString now = currentMessage();
            // An empty answer keeps the last message on screen. An unchanged one is dropped too,
            // so that assistive technology is told only about a text that is really new, not twice
            // a second.
            if (now.isEmpty() || now == text->text())
                return;
            text->setText(now);
            components::tellDialogMessage(d);
        });
        refresh->start();
    }
    return d;
}

void installConfirmDialog() {
    // The handler captures nothing and takes the request by value, so all it needs lives in the
    // coroutine while it waits for the answer. Title and button text fall back to the standard
    // ones only when unset; an empty string that was set is used as it is.
    setConfirmHandler([](ConfirmRequest req) -> QCoro::Task<bool> {
        QWidget* d = makeConfirmDialog(req.message, req.title.value_or(uiText::warning()),
                                       req.proceedButtonText.value_or(uiText::proceed()), req.showCloseButton,
                                       std::move(req.currentMessage));
        const QVariant answer = co_await DialogHost::instance().exec(d);
        // No value counts as a refusal, just like the close icon's false; only a true answer lets
        // the caller proceed.
        co_return answer.isValid() && answer.toBool();
    });
}
