#pragma once
// Small desktop facilities: launch at login, one main window per user,
// opening a folder in the file manager, ending the process on a request.

#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Launch at login: an XDG autostart entry on Unix, the user's Run key on Windows.
class LaunchAtLogin {
public:
    void setup(const QString& appName, const QString& executablePath, const QStringList& args = {});
    bool isEnabled() const;
    bool enable();
    bool disable();
    // Where the registration lives (for tests: an XDG autostart file or a registry value name).
    QString location() const;

private:
    QString m_appName;
    QString m_executable;
    QStringList m_args;
};

// The system this program runs on, as connections name it: "windows", "macos" or "linux".
QString hostOs();

// True when no other main window of this program runs for this user; the
// answer true also records this process as the running one (until it ends).
bool isFirstInstance();

// Opens a local folder in the system's file manager; does not wait for it.
bool openFolder(const QString& localPath);

// Calls `handler` on the event loop when the process is asked to end
// (SIGTERM, SIGINT or SIGHUP on Unix). The handler decides how to end.
void onTerminationRequest(std::function<void()> handler);

} // namespace platform
