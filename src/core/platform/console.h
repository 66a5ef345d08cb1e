#pragma once
// A console window of the desktop that runs one program (rclone's interactive
// "config", for backends it cannot configure through the remote control).

#include <QString>
#include <QStringList>

namespace platform {

// The command line (program first) that opens a console running `program` with
// `args` and keeps the console open when the program ends; empty when this
// system has no console program. On Unix the console is NUVORA_TERMINAL when
// set, else the first of x-terminal-emulator, gnome-terminal, konsole,
// xfce4-terminal and xterm found on PATH; the arguments reach the program as
// they are, never through a shell's parsing.
QStringList consoleCommandLine(const QString& program, const QStringList& args);

// Starts that console without waiting for it. False when it could not be started.
bool launchInConsole(const QString& program, const QStringList& args);

} // namespace platform
