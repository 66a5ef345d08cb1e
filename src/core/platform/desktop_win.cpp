/*
 * Stores the login entry as a value under the user's Run key and opens folders with Explorer.
 * isEnabled(), enable() and disable() each open the key anew and use the name given to setup() as
 * the value name, so setup() comes first.
 */
#include "platform/desktop.h"

#include <QDir>
#include <QProcess>
#include <QSettings>

// Launch at login through the user's Run key; the file manager is "explorer".
namespace platform {

namespace {
const char* kRunKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

void LaunchAtLogin::setup(const QString& appName, const QString& executablePath, const QStringList& args) {
    m_appName = appName;
    m_executable = executablePath;
    m_args = args;
}

QString LaunchAtLogin::location() const { return QString::fromLatin1(kRunKey) + QLatin1Char('\\') + m_appName; }

bool LaunchAtLogin::isEnabled() const {
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    // Only the value's presence is tested; its command is not compared with m_executable.
    return run.contains(m_appName);
}

bool LaunchAtLogin::enable() {
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    // The quotes keep a path with spaces together as one program name: C:/My Apps/a.exe is stored
    // as "C:\My Apps\a.exe".
    QStringList parts{QLatin1Char('"') + QDir::toNativeSeparators(m_executable) + QLatin1Char('"')};
    parts += m_args;
    run.setValue(m_appName, parts.join(QLatin1Char(' ')));
    run.sync();
    return run.status() == QSettings::NoError;
}

bool LaunchAtLogin::disable() {
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    run.remove(m_appName);
    run.sync();
    return run.status() == QSettings::NoError;
}

bool openFolder(const QString& localPath) {
    QString p = localPath;
    // Explorer's own options begin with a forward slash, so Qt-style separators are converted:
    // C:/Data becomes C:\Data.
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QProcess::startDetached(QStringLiteral("explorer"), {p});
}

void onTerminationRequest(std::function<void()>) {
    // Windows ends GUI processes through their windows; nothing to install.
}

} // namespace platform
