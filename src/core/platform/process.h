#pragma once
// Starting programs: detached (they outlive us) or waited for.

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessResult {
    bool started = false;   // false: the program could not be started at all
    int exitCode = -1;
    bool crashed = false;
    QByteArray standardOutput;
    QByteArray standardError;
    QString error;          // why it did not start or did not finish
};

namespace platform {

// Starts a program that outlives this process. `env` empty = inherit ours.
// Returns false when it could not be started; *pid receives its process id.
bool startDetached(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = {}, const QString& workDir = {}, qint64* pid = nullptr);

// Runs a program to its end (or until timeoutMs passes; -1 = no limit).
QCoro::Task<ProcessResult> runProcess(QString program, QStringList args, QProcessEnvironment env = {},
                                      int timeoutMs = -1);

// Whether a process with this id is alive.
bool processAlive(qint64 pid);
// Asks the process to end (SIGTERM / terminate); true when the request was delivered.
bool terminateProcess(qint64 pid);

} // namespace platform
