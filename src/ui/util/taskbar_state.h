#pragma once
// Keeping a window out of the taskbar where the toolkit alone does not. On X11
// a tool window is only a "utility" window, which many taskbars still list:
// the window also carries _NET_WM_STATE_SKIP_TASKBAR, set on the unmapped
// window before each time it is shown (and asked of the window manager when it
// is on screen already). Elsewhere the tool window type does it by itself and
// this does nothing.

class QWidget;

// `w` (a top-level widget) stays out of the taskbar from now on.
void keepOutOfTaskbar(QWidget* w);

// Whether the X11 window of `w` carries the skip-taskbar state (false off X11).
bool carriesSkipTaskbarState(const QWidget* w);
