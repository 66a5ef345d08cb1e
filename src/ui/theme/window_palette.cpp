/*
 * Keeps widgets added late on their window's palette. followWindowPalette attaches one follower
 * object to a window, which watches events across the application and sets the palette again on
 * descendants as they are polished or reparented.
 */
#include "theme/window_palette.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class WindowPaletteFollower : public QObject {
public:
    explicit WindowPaletteFollower(QWidget* window) : QObject(window), m_window(window) {
        setObjectName(QStringLiteral("windowPaletteFollower"));
        // Filtering at the application also covers widgets created later, with no filter on each;
        // eventFilter passes over those of other windows.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish && event->type() != QEvent::ParentChange)
            return false;
        if (auto* w = qobject_cast<QWidget*>(watched); w && w != m_window && !w->isWindow() && w->window() == m_window)
            w->setPalette(w->palette()); // its own colours kept, the others the parent's
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

void followWindowPalette(QWidget* window) {
    if (!window || window->findChild<WindowPaletteFollower*>(QStringLiteral("windowPaletteFollower"),
                                                             Qt::FindDirectChildrenOnly))
        return;
    new WindowPaletteFollower(window);
}
