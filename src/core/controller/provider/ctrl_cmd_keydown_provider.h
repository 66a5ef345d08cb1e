#pragma once
// Whether the Ctrl, Shift and Cmd keys are held, as the window's key handler
// last saw them. The Cmd state is only read (an alternative to Ctrl); nothing
// in the program sets it.

#include <QObject>

class KeyDownNotifier : public QObject {
    Q_OBJECT
public:
    explicit KeyDownNotifier(QObject* parent = nullptr) : QObject(parent) {}

    bool state() const { return m_down; }
    // Announces only real changes.
    void setKeyDown(bool down) {
        if (down == m_down)
            return;
        m_down = down;
        emit changed();
    }

signals:
    void changed();

private:
    bool m_down = false;
};

class CtrlKeyDownNotifier : public KeyDownNotifier {
    Q_OBJECT
public:
    using KeyDownNotifier::KeyDownNotifier;
};
class ShiftKeyDownNotifier : public KeyDownNotifier {
    Q_OBJECT
public:
    using KeyDownNotifier::KeyDownNotifier;
};
class CmdKeyDownNotifier : public KeyDownNotifier {
    Q_OBJECT
public:
    using KeyDownNotifier::KeyDownNotifier;
};

// The program's stores.
CtrlKeyDownNotifier& ctrlKeyDownProvider();
ShiftKeyDownNotifier& shiftKeyDownProvider();
CmdKeyDownNotifier& cmdKeyDownProvider();

// Mirrors of the Ctrl and Shift states for code that reads them in passing
// (a row tap, a drop). Written only by the key handler.
extern bool isCtrlKeyDown;
extern bool isShiftKeyDown;
