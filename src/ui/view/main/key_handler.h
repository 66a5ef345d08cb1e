#pragma once
// The window's one keyboard handler. It watches every key event of the
// application, whatever has the focus, and never consumes one: it keeps the
// Ctrl and Shift states, turns Ctrl+C, Ctrl+X and Ctrl+V into the explorer's
// copy, cut and paste requests, empties the explorer clipboard on Escape, and
// runs the close action on Ctrl+W once the event has been delivered. The
// shortcuts read the modifiers each event carries; the held states end when a
// window is hidden or the program loses the keyboard.

#include <QObject>
#include <functional>

class QKeyEvent;

class MainKeyHandler : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; `closeAction` is run for Ctrl+W.
    explicit MainKeyHandler(std::function<void()> closeAction, QObject* parent = nullptr);
    ~MainKeyHandler() override;

    // Handles one key event; always false (the event goes on as usual).
    bool onKeyEvent(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ctrl and Shift count as released (the window was hidden or lost the keyboard).
    void releaseHeldKeys();

    std::function<void()> m_closeAction;
};
