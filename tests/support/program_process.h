#pragma once
// Real processes of the program for tests: a private environment (preferences,
// runtime and temporary folders, log on stderr), client windows, and stopping.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace programtest {

inline QProcessEnvironment envFor(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUVORA_PREFS_FILE"), dir.path() + QStringLiteral("/prefs.ini"));
    env.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NUVORA_LOG_STDERR"), QStringLiteral("1"));
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    QDir().mkpath(dir.path() + QStringLiteral("/run"));
    QFile::setPermissions(dir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

// A client window of the program, to authenticate at `port` with `key`.
inline std::unique_ptr<QProcess> startClientWindow(QProcessEnvironment env, int windowId, int port,
                                                   const QString& key) {
    auto p = std::make_unique<QProcess>();
    env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), key);
    p->setProcessEnvironment(env);
    p->start(qEnvironmentVariable("NUVORA_BIN"),
             {QStringLiteral("--client-window-standalone"), QString::number(windowId), QString::number(port),
              QStringLiteral("-")});
    return p;
}

inline void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    // The program takes up to its termination budget (10 s) to record its runs
    // and stop its rclone; killed sooner, it would leave that rclone running.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// The processes whose environment names this folder's preferences file: the
// program's processes started with envFor(dir) and everything they started in
// turn (an embedded rclone inherits the environment).
inline QList<qint64> processesOf(const QTemporaryDir& dir) {
    const QByteArray marker = "NUVORA_PREFS_FILE=" + QFile::encodeName(dir.path() + QStringLiteral("/prefs.ini"));
    QList<qint64> out;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == self)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environ.open(QIODevice::ReadOnly))
            continue; // gone, or a zombie whose environment is no more
        if (environ.readAll().split('\0').contains(marker))
            out << pid;
    }
    return out;
}

// "pid: command line" of a process, for a failure message.
inline QString describeProcess(qint64 pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray text = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
    text.replace('\0', ' ');
    return QStringLiteral("%1: %2").arg(pid).arg(QString::fromLocal8Bit(text.trimmed()));
}

// For a test's clean-up, after it stopped what it started: gives the
// folder's processes a little time to end by themselves, then kills every one
// still running (so that nothing piles up) and returns them, described. A
// test fails when this is not empty: something it started outlived it.
inline QStringList endLeftovers(const QTemporaryDir& dir, int graceMs = 15000) {
    QDeadlineTimer deadline(graceMs);
    while (!processesOf(dir).isEmpty() && !deadline.hasExpired())
        QTest::qWait(100);
    QStringList left;
    for (qint64 pid : processesOf(dir)) {
        left << describeProcess(pid);
        ::kill(pid_t(pid), SIGKILL);
    }
    return left;
}

} // namespace programtest
