#pragma once
// Real processes of the program for tests: a private environment (preferences,
// runtime and temporary folders, log on stderr), client windows, and stopping.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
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
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace programtest
