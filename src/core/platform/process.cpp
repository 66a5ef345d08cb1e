/*
 * Runs programs through QProcess in two ways. startDetached() launches and returns, while
 * runProcess() is a coroutine that gathers output and exit state into a ProcessResult.
 */
#include "platform/process.h"

#include <QCoroProcess>
#include <QProcess>

namespace platform {

bool startDetached(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   const QString& workDir, qint64* pid, const QString& errorFile) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // All three streams are redirected, so the child does not depend on streams of this process,
    // which it may outlive.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(errorFile.isEmpty() ? QProcess::nullDevice() : errorFile);
    return p.startDetached(pid);
}

// Program, arguments and environment are taken by value, because the coroutine can resume after
// the caller's own objects are gone.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList args, QProcessEnvironment env,
                                      int timeoutMs) {
    ProcessResult r;
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    auto coro = qCoro(p);
    r.started = co_await coro.start();
    if (!r.started) {
        r.error = p.errorString();
        co_return r;
    }
    const bool finished = co_await coro.waitForFinished(
        timeoutMs < 0 ? std::chrono::milliseconds(-1) : std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        r.error = QStringLiteral("timed out");
        p.kill();
        // kill() does not wait for the end. This gives the child up to two seconds, so that the
        // output and exit state read below are final.
        p.waitForFinished(2000);
    }
    r.standardOutput = p.readAllStandardOutput();
    r.standardError = p.readAllStandardError();
    r.exitCode = p.exitCode();
    // A child killed after a timeout normally counts as crashed too; the "timed out" error tells
    // the cases apart.
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    co_return r;
}

} // namespace platform
