#pragma once
// Starting programs: detached (they outlive us) or waited for.

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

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
// Its error output goes to `errorFile` when one is given (else nowhere).
bool startDetached(const QString& program, const QStringList& args,
                   const QProcessEnvironment& env = {}, const QString& workDir = {}, qint64* pid = nullptr,
                   const QString& errorFile = {});

// Runs a program to its end (or until timeoutMs passes; -1 = no limit).
QCoro::Task<ProcessResult> runProcess(QString program, QStringList args, QProcessEnvironment env = {},
                                      int timeoutMs = -1);

// Whether a process with this id is alive.
bool processAlive(qint64 pid);
// Asks the process to end (SIGTERM / terminate); true when the request was delivered.
bool terminateProcess(qint64 pid);
// Ends the process without asking (SIGKILL / TerminateProcess), also one that is frozen.
bool forceEndProcess(qint64 pid);

// What the system tells about a running process of this user.
enum class Answer { yes, no, unknown };
// The full path of its executable; empty when it cannot be told.
QString processExecutable(qint64 pid);
// Its command-line arguments (without the program); none when they cannot be told.
std::optional<QStringList> processArguments(qint64 pid);
// Whether the process itself listens for TCP connections on 127.0.0.1:`port`.
Answer processListensOn(qint64 pid, int port);

} // namespace platform
