/*
 * Starts a program through the shell's "runas" verb and polls its process handle from a coroutine
 * until it ends. joinArguments() first flattens the arguments, since ShellExecuteExW takes one
 * string and not a list. The program's output is not captured; the result holds only the start,
 * exit code and error.
 */
#include "platform/elevated.h"

#include <QCoroTimer>
#include <QTimer>

#include <string>
#include <windows.h>
#include <shellapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif

namespace platform {

namespace {
// One command-line text with each argument quoted where needed.
QString joinArguments(const QStringList& args) {
    QStringList out;
    for (const QString& a : args) {
        // An empty argument is quoted too, or it would vanish from the joined text.
        if (!a.isEmpty() && !a.contains(QLatin1Char(' ')) && !a.contains(QLatin1Char('"')) && !a.contains(QLatin1Char('\t')))
            out << a;
        else
            out << QLatin1Char('"') + QString(a).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

QCoro::Task<ProcessResult> runElevated(QString program, QStringList args) {
    ProcessResult r;
    // Both strings must stay alive through the ShellExecuteExW call, because `info` only points
    // into them.
    const std::wstring file = program.toStdWString();
    const std::wstring params = joinArguments(args).toStdWString();
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    // Asks the shell to fill in hProcess; the handle is then ours to close on each way out.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        r.error = QStringLiteral("ShellExecuteExW failed with error %1").arg(GetLastError());
        co_return r;
    }
    r.started = true;
    // The shell can succeed without handing back a process. There is nothing to wait for then, so
    // 0 is reported.
    if (!info.hProcess) {
        r.exitCode = 0;
        co_return r;
    }
    // Wait without blocking the user interface: look every 200 ms.
    for (;;) {
        const DWORD w = WaitForSingleObject(info.hProcess, 0);
        if (w == WAIT_OBJECT_0)
            break;
        if (w == WAIT_FAILED) {
            r.error = QStringLiteral("Waiting for the elevated process failed with error %1").arg(GetLastError());
            CloseHandle(info.hProcess);
            r.exitCode = -1;
            co_return r;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(200);
        co_await timer;
    }
    DWORD code = 0;
    // An exit status that cannot be read comes out as -1 after the cast below, not as success.
    if (!GetExitCodeProcess(info.hProcess, &code))
        code = static_cast<DWORD>(-1);
    CloseHandle(info.hProcess);
    r.exitCode = static_cast<int>(code);
    co_return r;
}

} // namespace platform
