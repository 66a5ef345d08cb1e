#include "view/main/key_handler.h"

#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "model/copy_paste.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

MainKeyHandler::MainKeyHandler(std::function<void()> closeAction, QObject* parent)
    : QObject(parent), m_closeAction(std::move(closeAction)) {
    QCoreApplication::instance()->installEventFilter(this);
}

MainKeyHandler::~MainKeyHandler() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool MainKeyHandler::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches its window first and then each widget it propagates
    // to; the window's delivery is the one that counts, whatever has the focus.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        onKeyEvent(*static_cast<QKeyEvent*>(event));
    return false;
}

bool MainKeyHandler::onKeyEvent(const QKeyEvent& event) {
    const bool down = event.type() == QEvent::KeyPress;
    const bool ctrlOrCmd = ctrlKeyDownProvider().state() || cmdKeyDownProvider().state();
    if (event.isAutoRepeat() || (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease))
        return false;

    const int key = event.key();
    if (key == Qt::Key_Control) {
        isCtrlKeyDown = down;
        ctrlKeyDownProvider().setKeyDown(down);
    } else if (key == Qt::Key_Shift) {
        isShiftKeyDown = down;
        shiftKeyDownProvider().setKeyDown(down);
    }
    if (!down)
        return false;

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

    if (ctrlKeyDownProvider().state() && key == Qt::Key_W && m_closeAction)
        QTimer::singleShot(0, this, m_closeAction);
    return false;
}
