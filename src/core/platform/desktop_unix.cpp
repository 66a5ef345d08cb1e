/*
 * Keeps the login registration in one autostart file, opens folders through xdg-open, and turns
 * termination signals into calls on the event loop. LaunchAtLogin needs setup() first, because the
 * file's name comes from the application name stored there. For signals, onSignal() writes a byte
 * to one end of a socket pair, and a notifier on the other end runs the stored handler as ordinary
 * code.
 */
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
QString desktopFileName(const QString& appName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           appName.toLower() + QStringLiteral(".desktop");
}

QString quoteExec(const QString& s) {
    QString q = s;
    // Backslashes are doubled before quotes are escaped; in the other order, the backslash added
    // for a quote would be doubled as well.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

int g_signalPipe[2] = {-1, -1};
std::function<void()> g_handler;

// Runs in signal context, where only async-signal-safe functions such as write() may be called; Qt
// and g_handler must stay out of here.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

void LaunchAtLogin::setup(const QString& appName, const QString& executablePath, const QStringList& args) {
    m_appName = appName;
    m_executable = executablePath;
    m_args = args;
}

QString LaunchAtLogin::location() const { return desktopFileName(m_appName); }

bool LaunchAtLogin::isEnabled() const {
    QFile f(location());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    // Either key can switch an existing file off, so its presence alone does not count as enabled.
    return !text.contains(QStringLiteral("Hidden=true")) &&
           !text.contains(QStringLiteral("X-GNOME-Autostart-enabled=false"));
}

bool LaunchAtLogin::enable() {
    if (m_appName.isEmpty())
        return false;
    // Opening for writing creates the file but not its folder, which a new account may lack.
    QDir().mkpath(QFileInfo(location()).absolutePath());
    QStringList exec{quoteExec(m_executable)};
    for (const QString& a : m_args)
        exec << quoteExec(a);
    QFile f(location());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(m_appName, exec.join(QLatin1Char(' ')));
    return f.write(text.toUtf8()) > 0;
}

bool LaunchAtLogin::disable() {
    // A missing file counts as success, so disabling twice returns true.
    return !QFile::exists(location()) || QFile::remove(location());
}

bool openFolder(const QString& localPath) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {localPath});
}

void onTerminationRequest(std::function<void()> handler) {
    g_handler = std::move(handler);
    // A later call only swaps the handler; the socket pair, notifier and signal actions are set up
    // once.
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char c;
        // Takes one byte per activation. Further bytes keep the socket readable, so two queued
        // signals call the handler twice.
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        if (g_handler)
            g_handler();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

} // namespace platform
