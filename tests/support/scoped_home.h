#pragma once
// A home folder of the test's own for as long as this lives: HOME and
// XDG_CONFIG_HOME point into a fresh temporary folder (the user-dirs file of
// the desktop lives in the latter), and are put back afterwards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ScopedHome {
public:
    ScopedHome()
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        QDir().mkpath(home());
        QDir().mkpath(configFolder());
        qputenv("HOME", home().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configFolder().toLocal8Bit());
    }
    ~ScopedHome() {
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    bool ok() const { return m_dir.isValid(); }
    QString home() const { return m_dir.filePath(QStringLiteral("home/tester")); }
    QString configFolder() const { return m_dir.filePath(QStringLiteral("config")); }
    // Writes the desktop's user-dirs file with these lines ("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"").
    bool writeUserDirs(const QByteArray& lines) const {
        QFile f(configFolder() + QStringLiteral("/user-dirs.dirs"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(lines) == lines.size();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};
