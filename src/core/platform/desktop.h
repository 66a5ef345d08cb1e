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

// Whether another main window of this program runs for this user. A lock file
// in the runtime folder (`preferredFolder`; null: the system's) marks the
// running one; when that folder cannot hold it, the temporary folder
// (`fallbackFolder`; null: the system's) is used. Only a lock held by a live
// process counts as another window. "first" also records this process as the
// running one (until it ends).
struct InstanceCheck {
    enum Result { first, another, failed } result = failed;
    QString error; // why no lock could be made (failed)
};
InstanceCheck checkFirstInstance(const QString& preferredFolder = QString(), const QString& fallbackFolder = QString());
// checkFirstInstance() answered "first".
bool isFirstInstance();
// Lets the lock go (tests that check again with other folders).
void releaseInstanceLockForTests();

// Opens a local folder in the system's file manager; does not wait for it.
bool openFolder(const QString& localPath);

// Calls `handler` on the event loop when the process is asked to end
// (SIGTERM, SIGINT or SIGHUP on Unix). The handler decides how to end.
void onTerminationRequest(std::function<void()> handler);

} // namespace platform
