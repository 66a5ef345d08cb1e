#pragma once
// The program's own rclone: an "rclone rcd" on the loopback interface, started
// detached (it outlives the program and is reused by the next start), found,
// stopped, restarted with new settings and updated.
//
// The remote-control credential reaches rclone through its environment
// (RCLONE_RC_USER / RCLONE_RC_PASS), never its command line, and is never logged.
// Only a server that answers with our credential is taken as ours, and only
// that server's own process is ever stopped.

#include "model/connection_info.h"
#include "model/rclone_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

class Preferences;

class EmbeddedRcloneManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstPort = 5582;

    // Results of selfUpdate.
    enum SelfUpdateResult {
        updated = 0,
        noExecutable = -1,     // no executable path
        updateFailed = -2,     // the update could not run or ended with an error
        notRestarted = -3,     // rclone did not start again
        notWritable = -4,      // the executable cannot be replaced by this user
    };

    explicit EmbeddedRcloneManager(QObject* parent = nullptr);

    static EmbeddedRcloneManager& instance();
    static void setInstance(EmbeddedRcloneManager* manager);

    // --- Settings used by every start (replaced by start and restart) -------------
    int port() const { return m_port; }                 // -1: no server known
    qint64 processId() const { return m_pid; }          // the process started last; 0: none
    const RcloneSettings& settings() const { return m_settings; }

    // --- Test seams ------------------------------------------------------------------
    // The preference store written by a start ("vemto.rcloneLocation"); default the process's.
    void setPreferences(Preferences* prefs) { m_prefs = prefs; }
    // The first port tried (default 5582, or NUVORA_RCLONE_FIRST_PORT when set).
    void setFirstPort(int port) { m_firstPort = port; }
    int firstPort() const { return m_firstPort; }
    // How long a new server may take to answer: `tries` looks, `intervalMs` apart.
    void setStartupProbe(int intervalMs, int tries);
    // The program's own executable (the password command and the rclone beside it).
    void setOwnExecutablePath(const QString& path) { m_ownExecutable = path; }
    QString ownExecutablePath() const;

    // --- Operations --------------------------------------------------------------------
    // Reuses our running server or starts one. True when a server runs afterwards.
    QCoro::Task<bool> start(QString configPath, QString globalFlags, QString logFilePath, QString rclonePath,
                            bool logEnabled = false, QString logLevel = {});
    QCoro::Task<bool> start(RcloneSettings settings);
    // Stops the server, starts one with the new settings, points the internal
    // connection at it and reselects the selected connection.
    QCoro::Task<bool> restart(bool logEnabled, QString logFilePath, QString logLevel, QString globalFlags,
                              QString configPath, QString rclonePath);
    // Runs rclone's own "selfupdate" on the executable in use, then starts it again.
    QCoro::Task<int> selfUpdate();
    // True when the saved internal connection's server answers "core/version"
    // with status 200 to our credential; sets port.
    QCoro::Task<bool> checkCurrentRcloneProcess();
    // The configured path when that file exists, else "rclone" beside our own
    // executable, else the one on PATH; else the path beside ours all the same.
    QString getRcloneExecutablePath(const QString& settingsSavedPath = {}) const;
    // Asks our server to quit and waits for its process to end (ending it by its
    // own process id when it does not). Nothing when no server is known.
    QCoro::Task<void> kill();
    // Ends the process started last (if any) and forgets the port.
    QCoro::Task<void> stop();
    // Ends the process we started at once (for a process that is being ended).
    void stopOwnProcessNow();
    // The first free loopback port from firstPort(); -1 when none.
    int getAvailablePort() const;
    static bool isPortInUse(int port);

    // The "rcd" argument list for a port, without any credential.
    static QStringList buildArguments(int port, const RcloneSettings& settings, const QString& passwordCommandProgram);
    // rclone's interactive "config" as the embedded server would run it: the
    // executable in use first, then "config" with the server's configuration file
    // and, when a configuration password is stored, its password command.
    QCoro::Task<QStringList> interactiveConfigCommand();

    // The internal connection entry for a server on this port (with the credential).
    static QCoro::Task<ConnectionInfoPtr> makeInternalConnection(int port);
    // Registers the server on `port` as the internal connection.
    static QCoro::Task<void> registerInternalConnection(int port);

private:
    QCoro::Task<bool> startInternal();
    // Our own executable when a configuration password is stored, else "".
    QCoro::Task<QString> passwordCommandProgram();
    QCoro::Task<QString> executeEmbeddedRclone();
    QCoro::Task<bool> tryStartProcess(QString executable, QStringList args, int port, QString credential);
    QCoro::Task<bool> pointInternalConnectionHere();
    QCoro::Task<void> endProcess(qint64 pid, int port, bool askToQuit);
    Preferences& prefs() const;
    void rememberExecutable(const QString& path);

    int m_port = -1;
    qint64 m_pid = 0;
    RcloneSettings m_settings;
    Preferences* m_prefs = nullptr;
    int m_firstPort = kFirstPort;
    int m_probeIntervalMs = 100;
    int m_probeTries = 100;
    QString m_ownExecutable;
};
