#pragma once
// The in-window dialog layer. Dialogs are shown over a scrim that covers the
// window they belong to; a click on the scrim (outside the dialog) or Escape
// closes a dismissible dialog without a value. Escape presses a dialog's cancel
// button and Return its default button when it marks them (setCancelButton,
// setDefaultButton). While a dialog is open the keyboard focus stays in it: a
// focus that falls onto the window behind it is brought back. One DialogHost serves the
// process; the root view attaches its window, tests attach a widget of their own
// and may answer dialogs ahead of time.

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QVariant>
#include <QWidget>
#include <functional>

class DialogLayer;

struct DialogOptions {
    // A click outside the dialog (or Escape) closes it with no value.
    bool dismissOnOutsideClick = true;
    // The dialog fills the whole layer and places its own content (movable dialogs).
    bool fillLayer = false;
};

class DialogHost : public QObject {
    Q_OBJECT
public:
    static DialogHost& instance();

    // The window whose layer shows the dialogs (the root view's window).
    void attach(QWidget* window);
    QWidget* window() const { return m_window; }

    // Shows `dialog` (the host takes ownership) and returns at once. `onClosed`
    // receives the value it was closed with (invalid: closed from outside).
    // Without an attached window the dialog is dropped and `onClosed` gets no value.
    void show(QWidget* dialog, DialogOptions options = {}, std::function<void(QVariant)> onClosed = {});
    // Shows `dialog` and waits until it closes; the value it was closed with.
    QCoro::Task<QVariant> exec(QWidget* dialog, DialogOptions options = {});

    // Closes the dialog that holds `widget` (the dialog itself or any widget in it).
    // Returns false when `widget` is in no open dialog.
    bool close(QWidget* widget, QVariant result = {});
    // Closes the topmost dialog.
    bool closeTop(QVariant result = {});

    // Open dialogs, bottom first.
    QList<QWidget*> openDialogs() const;
    QWidget* topDialog() const;

    // Escape pressed in the dialog that holds `button` clicks it (before a
    // dismissible dialog would close without a value).
    static void setCancelButton(QAbstractButton* button);
    // Return or Enter that no control of the dialog took clicks `button`.
    static void setDefaultButton(QAbstractButton* button);
    static bool isDefaultButton(const QAbstractButton* button);
    // Whether Return pressed now would press `button`: it is its dialog's
    // default button, usable, and no other button of that dialog has the
    // focus (a focused button takes Return itself). Painted buttons mark it.
    static bool returnPresses(const QAbstractButton* button);

    // The dialog that holds `widget` keeps what the user typed: `hasUnsavedInput`
    // tells whether closing it now would throw input away. While it does, a close
    // the user asks for (dismiss(): Escape, a click outside, its close or cancel
    // button) asks first. Lives as long as `widget`.
    static void setUnsavedInputCheck(QWidget* widget, std::function<bool()> hasUnsavedInput);
    // The user closes the dialog that holds `widget` without a value; when it
    // holds unsaved input, only once they confirm. False when `widget` is in no
    // open dialog.
    bool dismiss(QWidget* widget);

    // Tests: the next dialog shown is not displayed but closed at once with
    // `answer` (an invalid QVariant answers like a click outside). Answers queue.
    void setNextAnswer(QVariant answer);
    void clearAnswers();

signals:
    void dialogOpened(QWidget* dialog);
    void dialogClosed(QWidget* dialog, const QVariant& result);

private:
    friend class DialogLayer;
    void finish(DialogLayer* layer, const QVariant& result);
    void dismissLayer(DialogLayer* layer);
    void onFocusChanged(QWidget* old, QWidget* now);
    void keepFocusInTopDialog();

    QPointer<QWidget> m_window;
    QList<QPointer<DialogLayer>> m_layers;
    QQueue<QVariant> m_answers;
    bool m_focusCheckQueued = false;
};

// Installs the confirmation dialog of the whole program (showConfirmDialog) on the dialog host.
void installConfirmDialog();
