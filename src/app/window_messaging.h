#pragma once
// Start-up of the messaging between windows: the server in the main window,
// the client connection in a client window, and what each does to the window.

#include <QCoroTask>

class Preferences;
class QWidget;

namespace startup {
struct CommandLine;

// Main window: starts the inter-window server (the port it takes goes to the
// preference "serverPort"). Client window: connects and authenticates with the
// key of its command line. Not waited for; failures are logged.
void startMessaging(const CommandLine& cmd, Preferences& prefs);

// Lets the messages show `window` ("activate_app", "show_main_window",
// "show_window"), answers "visible_window_count" from it, and tells the user
// when a client window has given up reaching the main window.
void attachMessagingToWindow(QWidget* window);

// A second start: asks the running main window, at the port in "serverPort",
// to show itself. Nothing is sent when it cannot be reached.
QCoro::Task<bool> sendActivateApp(Preferences& prefs);
} // namespace startup
