#pragma once
// Ready-made dialogs on the dialog layer: an alert with one button, a message
// with OK, and a "connecting" notice that only its caller closes.

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

// One text button labelled `buttonText`: it calls `onPressedCallback` (when
// given) and closes the dialog. A click outside closes it without the call.
// Returns at once.
void showAlertDialog(const QString& buttonText, const QString& message, const QString& title,
                     std::function<void()> onPressedCallback = {});

// One text button of an alert: `onPressed` runs first; a closing button then
// closes the alert with `result`, another leaves it open.
struct AlertButton {
    QString text;
    QString objectName;
    bool closes = true;
    std::function<void()> onPressed;
    QVariant result = true;
    std::optional<QColor> color;  // the theme's primary colour when unset
};
// An alert with these buttons (left to right), not yet shown (DialogHost::show
// or exec it). A click outside closes it with no value.
QWidget* makeAlertDialog(const QString& title, const QString& message, const QList<AlertButton>& buttons);
void showAlertDialogWithButtons(const QString& title, const QString& message, const QList<AlertButton>& buttons);

// A message with an OK button; a click outside closes it too. Returns at once.
void showMessageDialog(const QString& title, const QString& message);

// "Connecting..." with a spinner; a click outside does not close it. The caller
// closes it with DialogHost::instance().close(dialog). Returns at once.
QPointer<QWidget> showLoadingDialog();

// The round close icon of dialog title rows (the tooltip "Close").
QAbstractButton* makeCloseIconButton(QWidget* parent = nullptr);
// A small circular progress spinner in the primary colour.
QWidget* makeBusyIndicator(QWidget* parent = nullptr);

// The view of the confirmation dialog (title row with an optional close icon,
// the message, a proceed button): closes with true for proceed, false for the
// close icon. The message is the dialog's accessible description; with
// `currentMessage` it is read again while the dialog is open, and a new one
// is shown and told to assistive technology.
QWidget* makeConfirmDialog(const QString& message, const QString& title, const QString& proceedButtonText,
                           bool showCloseButton, std::function<QString()> currentMessage = {});
// How often an open confirmation reads its current message again.
inline constexpr int kConfirmMessageRefreshMs = 500;
