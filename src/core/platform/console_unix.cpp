/*
 * Wraps the program in a small shell command, puts a terminal emulator in front and starts the
 * result detached. consoleCommandLine() picks the terminal and composes the list;
 * launchInConsole() splits that list into program and arguments for startDetached(). An empty list
 * is the signal that no terminal was found, so it is tested before first() is called.
 */
#include "platform/console.h"

#include "platform/process.h"
#include "util/log.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QStringList consoleCommandLine(const QString& program, const QStringList& args) {
    QString terminal = qEnvironmentVariable("NUVORA_TERMINAL");
    QString name;
    if (terminal.isEmpty()) {
        for (const char* candidate :
             {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
            terminal = QStandardPaths::findExecutable(QLatin1String(candidate));
            if (!terminal.isEmpty()) break;
        }
    }
    if (terminal.isEmpty()) return {};
    // Only the file name selects the option below, so a full path in NUVORA_TERMINAL works too:
    // /usr/bin/konsole gives "konsole" and "-e".
    name = QFileInfo(terminal).fileName();
    // The program runs with its arguments as positional parameters ("$@"), so
    // nothing in them is parsed by the shell; an interactive shell keeps the
    // console open afterwards.
    QStringList inner{QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("\"$@\"; exec \"${SHELL:-sh}\""), QStringLiteral("sh"), program};
    // The second "sh" fills $0, so "$@" begins at the program: rclone with "config" runs as rclone
    // config.
    inner += args;
    QStringList line{terminal};
    if (name == QLatin1String("gnome-terminal"))
        line << QStringLiteral("--");
    else if (name == QLatin1String("xfce4-terminal"))
        line << QStringLiteral("-x");
    else
        line << QStringLiteral("-e");
    return line + inner;
}

bool launchInConsole(const QString& program, const QStringList& args) {
    const QStringList line = consoleCommandLine(program, args);
    if (line.isEmpty()) {
        appLogError(QStringLiteral("launchInConsole - no console program found"));
        return false;
    }
    if (!startDetached(line.first(), line.mid(1))) {
        appLogError(QStringLiteral("launchInConsole - could not start ") + line.first());
        return false;
    }
    return true;
}

} // namespace platform
