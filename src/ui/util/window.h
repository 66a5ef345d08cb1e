#pragma once
// The program's windows: opening a client window as a new process, showing and
// closing windows (the main window hides to the tray, a client window ends its
// process), the one-time close-to-tray notice, and the window's geometry saved
// per display configuration.

#include <QCoroTask>
#include <QString>
#include <functional>

class Preferences;
class QProcess;
class QWidget;

// The other windows are reached through the process's inter-window server
// (main window) or client (client window), Global::commServer() and
// Global::commClient(), which the start-up makes before any window.

// The main window's tray, given to the functions that close a window by the
// window that owns it. A client window has none, nor has a desktop without a
// tray: closing the main window then quits.
struct WindowTray {
    // Sets the tray up; false when no tray can be shown.
    std::function<bool()> setup;
    // Whether this system can show a tray icon now (unset: it can).
    std::function<bool()> available;
    bool exists() const { return bool(setup); }
};

// The process's root window (set by the root view).
void setRootWindow(QWidget* window);
QWidget* rootWindow();

// Main window: shows it. Client window: asks the main window to show itself.
void showMainWindow();
// Tells every client window to show, then shows the main window.
void showAllWindow();

// Opens a client window: the next id (1, 2, 3, ... never reused) and a new
// process of this program. A failure to start is logged.
QCoro::Task<void> createClientWindow();
// Starts this program as a standalone window. The key travels in the environment
// (NUVORA_WINDOW_KEY, "-" on the command line) so that it does not show in the
// process list. Returns the running child, or null when it did not start.
QProcess* launchStandaloneWindow(const QString& flag, const QString& windowId, int port, const QString& key);
// The program started for client windows (this executable unless a test set another).
void setStandaloneProgram(const QString& program);
int nextClientWindowId();

// Main window: sets up the tray and hides; without a tray closing it quits the
// program (processMainAppQuit). Client window: tells the main window and ends
// the process.
QCoro::Task<void> closeWindow(WindowTray tray);
// The end of the main window's quit: stops the embedded rclone when `kill`,
// closes the window and ends the process (exit code 0). Never completes.
QCoro::Task<void> closeAppAndKillRclone(bool kill);
// Shows the close-to-tray notice once, when this is the last window; always true.
// `prefs`: the store of "tray_already_warned" (the process's store when null).
QCoro::Task<bool> trayNotice(WindowTray tray, Preferences* prefs = nullptr);
QCoro::Task<bool> isLastWindow();

// The key of the current display configuration.
QString displayConfigurationId();
// Places `window` from the geometry saved for this display configuration;
// otherwise the default 1024 × 768 (centred for the main window). True when a
// saved geometry was applied.
bool restoreWindowPositionAndSizeFromPrefs(QWidget* window, Preferences& prefs);
void saveWindowPositionAndSizeToPrefs(QWidget* window, Preferences& prefs);
