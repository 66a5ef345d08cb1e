#include "view/main/key_handler.h"

#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "model/copy_paste.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QKeyEvent>
#include <QTimer>

namespace {
bool isPlainWindowType(Qt::WindowType type) { return type == Qt::Window || type == Qt::Dialog; }

bool isPlainWindow(QObject* o) {
    if (o->isWindowType())
        return isPlainWindowType(static_cast<QWindow*>(o)->type());
    if (o->isWidgetType()) {
        const auto* w = static_cast<QWidget*>(o);
        return w->isWindow() && isPlainWindowType(w->windowType());
    }
    return false;
}
} // namespace

MainKeyHandler::MainKeyHandler(std::function<void()> closeAction, QObject* parent)
    : QObject(parent), m_closeAction(std::move(closeAction)) {
    QCoreApplication::instance()->installEventFilter(this);
    // Keys released while no window of ours has the focus never reach us: the
    // held states end when the program loses the keyboard.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                releaseHeldKeys();
        });
        connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (!focus)
                releaseHeldKeys();
        });
    }
}

MainKeyHandler::~MainKeyHandler() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MainKeyHandler::releaseHeldKeys() {
    isCtrlKeyDown = false;
    isShiftKeyDown = false;
    ctrlKeyDownProvider().setKeyDown(false);
    shiftKeyDownProvider().setKeyDown(false);
}

bool MainKeyHandler::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // A key event reaches its window first and then each widget it propagates
        // to; the window's delivery is the one that counts, whatever has the focus.
        if (watched->isWindowType())
            onKeyEvent(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // A window hidden (Ctrl+W) or left while a key is held: its release goes elsewhere.
        // Only real windows count: a tooltip or menu closing while Ctrl is held changes nothing.
        if (isPlainWindow(watched))
            releaseHeldKeys();
        break;
    default:
        break;
    }
    return false;
}

bool MainKeyHandler::onKeyEvent(const QKeyEvent& event) {
    const bool down = event.type() == QEvent::KeyPress;
    if (event.isAutoRepeat() || (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease))
        return false;

    // The modifiers the event itself carries are the truth: a release the
    // window never saw must not leave Ctrl or Shift held.
    const Qt::KeyboardModifiers mods = event.modifiers();
    const int key = event.key();
    if (key == Qt::Key_Control) {
        isCtrlKeyDown = down;
        ctrlKeyDownProvider().setKeyDown(down);
    } else if (key == Qt::Key_Shift) {
        isShiftKeyDown = down;
        shiftKeyDownProvider().setKeyDown(down);
    }
    if (key != Qt::Key_Control) {
        isCtrlKeyDown = mods.testFlag(Qt::ControlModifier);
        ctrlKeyDownProvider().setKeyDown(isCtrlKeyDown);
    }
    if (key != Qt::Key_Shift) {
        isShiftKeyDown = mods.testFlag(Qt::ShiftModifier);
        shiftKeyDownProvider().setKeyDown(isShiftKeyDown);
    }
    if (!down)
        return false;

    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool ctrlOrCmd = ctrl || cmdKeyDownProvider().state();
    CopyCutPasteStateNotifier& requests = copyCutPasteStateProvider();
    if ((key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V) && ctrlOrCmd) {
        requests.resetState();
        if (key == Qt::Key_C)
            requests.setCopyPressed();
        else if (key == Qt::Key_X)
            requests.setCutPressed();
        else
            requests.setPastePressed();
    } else if (key == Qt::Key_Escape) {
        CutCopyPaste::clearItems();
        requests.resetState();
    }

    if (ctrl && key == Qt::Key_W && m_closeAction)
        QTimer::singleShot(0, this, m_closeAction);
    return false;
}
