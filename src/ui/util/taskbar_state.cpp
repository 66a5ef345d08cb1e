#include "util/taskbar_state.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#if defined(NUVORA_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#endif

namespace {

#if defined(NUVORA_HAVE_XCB)
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t x11Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return a;
}

// The atoms in the window's _NET_WM_STATE.
QList<xcb_atom_t> netWmState(xcb_connection_t* c, xcb_window_t window, xcb_atom_t stateAtom) {
    QList<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            atoms.append(data[i]);
    }
    std::free(reply);
    return atoms;
}

// `onScreen`: the window is mapped, so the window manager is asked as well.
void addSkipTaskbar(QWidget* w, bool onScreen) {
    xcb_connection_t* c = x11Connection();
    if (!c || !w->windowHandle())
        return;
    const auto window = xcb_window_t(w->winId());
    const xcb_atom_t state = x11Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skip = x11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skip == XCB_ATOM_NONE)
        return;
    if (onScreen) {
        // On screen: the window manager changes the state (EWMH "_NET_WM_STATE add").
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = 1;  // _NET_WM_STATE_ADD
        event.data.data32[1] = skip;
        event.data.data32[3] = 1;  // from a normal application
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // Not yet mapped (or mapped again later): the state the window is mapped
    // with. The toolkit merges its own states into what it finds there.
    if (!netWmState(c, window, state).contains(skip))
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1, &skip);
    xcb_flush(c);
}

// Sets the state again right before every showing: a window manager may drop
// it when the window is hidden, and a new native window starts without it.
class SkipTaskbarOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                addSkipTaskbar(w, false);
        }
        return false;
    }
};
#endif

} // namespace

void keepOutOfTaskbar(QWidget* w) {
#if defined(NUVORA_HAVE_XCB)
    if (!w || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!w->property("nuvoraSkipsTaskbar").toBool()) {
        w->setProperty("nuvoraSkipsTaskbar", true);
        w->installEventFilter(new SkipTaskbarOnShow(w));
    }
    if (w->isVisible())
        addSkipTaskbar(w, true);
#else
    (void)w;
#endif
}

bool carriesSkipTaskbarState(const QWidget* w) {
#if defined(NUVORA_HAVE_XCB)
    xcb_connection_t* c = x11Connection();
    if (!c || !w || !w->windowHandle())
        return false;
    return netWmState(c, xcb_window_t(w->winId()), x11Atom(c, "_NET_WM_STATE")).contains(x11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"));
#else
    (void)w;
    return false;
#endif
}
