#include "platform/console.h"

#include "platform/process.h"
#include "util/log.h"

namespace platform {

namespace {
// One argument in the form cmd.exe and the C runtime read back unchanged.
QString quoted(QString arg) {
    arg.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + arg + QLatin1Char('"');
}
} // namespace

QStringList consoleCommandLine(const QString& program, const QStringList& args) {
    // "start" opens a new console window; "cmd /k" keeps it open afterwards.
    QStringList command{quoted(program)};
    for (const QString& a : args)
        command << quoted(a);
    return {QStringLiteral("cmd"),         QStringLiteral("/c"),  QStringLiteral("start"),
            QStringLiteral("\"\""),        QStringLiteral("cmd"), QStringLiteral("/k"),
            command.join(QLatin1Char(' '))};
}

bool launchInConsole(const QString& program, const QStringList& args) {
    const QStringList line = consoleCommandLine(program, args);
    if (!startDetached(line.first(), line.mid(1))) {
        appLogError(QStringLiteral("launchInConsole - could not start cmd"));
        return false;
    }
    return true;
}

} // namespace platform
