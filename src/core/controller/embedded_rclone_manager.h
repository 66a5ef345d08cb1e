#pragma once
// The program's own rclone: an "rclone rcd" on the loopback interface, started
// detached (it outlives the program and is reused by the next start), found,
// stopped, restarted with new settings and updated.
//
// The remote-control credential reaches rclone through its environment
// (RCLONE_RC_USER / RCLONE_RC_PASS), never its command line, and is never logged.
// It is sent only to a server proven ours: the process id and port of the
// rclone we started are kept in the preferences ("embeddedRclone"); a later start reuses that server only when the system
// says the process is alive, is an rclone started with that "--rc-addr" and
// itself listens on the port, and a new server is trusted once its own
// process is seen listening. Only a process proven ours is ever stopped.
// The server's process is watched: an exit nobody asked for is seen at once
// and, in the main window, the server is started again (at most three times a
// minute).

#include "model/connection_info.h"
#include "model/rclone_settings.h"
#include "platform/process_watcher.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <functional>

class Preferences;

class EmbeddedRcloneManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstPort = 5582;
    static constexpr int kMaxRestartsPerMinute = 3;
    // The rclone this program started: "<process id>:<port>", written in one go.
    static inline const QString kRecordKey = QStringLiteral("embeddedRclone");
    // The rclone (path, size and time of its file) that refused "--s3-directory-markers".
    static inline const QString kRefusesMarkersKey = QStringLiteral("embeddedRcloneRefusesDirectoryMarkers");

    // What happens when the server ends without being asked.
    enum class LossPolicy {
        none,     // nothing (the default)
        restart,  // start it again (the main window)
        follow,   // look for the main window's new server every 2 s (client windows)
    };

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
    // The process's manager when one exists (none is made).
    static EmbeddedRcloneManager* current();

    // --- Settings used by every start (replaced by start and restart) -------------
    int port() const { return m_port; }                 // -1: no server known
    qint64 processId() const { return m_pid; }          // the process started last; 0: none
    // Whether the server in use is one this process started (not one it found
    // running and reused).
    bool launchedServerInUse() const { return m_pid != 0 && m_pid == m_launchedPid; }
    // Whether the server in use is one an earlier run of the program left
    // running, which this process proved ours and took over; and when.
    bool takenOverServerInUse() const { return m_pid != 0 && m_pid == m_takenOverPid; }
    QDateTime takenOverAt() const { return m_takenOverAt; }
    const RcloneSettings& settings() const { return m_settings; }

    // --- Test seams ------------------------------------------------------------------
    // The preference store written by a start ("vemto.rcloneLocation"); default the process's.
    void setPreferences(Preferences* prefs) { m_prefs = prefs; }
    // The first port tried (default 5582, or NUVORA_RCLONE_FIRST_PORT when set).
    void setFirstPort(int port) { m_firstPort = port; }
    int firstPort() const { return m_firstPort; }
    // How long a new server may take to answer: `tries` looks, `intervalMs` apart.
    void setStartupProbe(int intervalMs, int tries);
    // Chooses the port of each try of a start instead of getAvailablePort (a
    // port taken between the look and rclone's start); it is given the lowest
    // port the try may use. Empty: the first free port from there.
    void setPortChooser(std::function<int(int)> chooser) { m_portChooser = std::move(chooser); }
    // The program's own executable (the password command and the rclone beside it).
    void setOwnExecutablePath(const QString& path) { m_ownExecutable = path; }
    QString ownExecutablePath() const;

    void setLossPolicy(LossPolicy policy) { m_lossPolicy = policy; }
    // True while a server is being started, reused or brought back after a loss.
    bool isBusy() const { return m_busy > 0 || m_recovering; }
    // The error output of the last rclone that ended at once (empty otherwise).
    QString lastErrorOutput() const { return m_lastErrorOutput; }
    // The encrypted configuration file that kept the last start from running
    // rclone, because no password for it is given; empty otherwise.
    QString lockedConfigPath() const { return m_lockedConfig; }
    // Why the last start or restart did not leave a server running, for the
    // user: the encrypted configuration without a password, or what rclone
    // said when it ended. Empty when it is not known.
    QString lastStartFailure() const;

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
    // The reuse test: true when the recorded server is provably ours (see above)
    // and answers our credential with its own process id; sets port and takes the
    // process as ours. A recorded rclone of ours that does not answer our
    // credential (an earlier run's, or frozen) is stopped by its process id.
    QCoro::Task<bool> checkCurrentRcloneProcess();
    // Whether `pid` is an rclone started with "--rc-addr=127.0.0.1:<port>" that
    // itself listens on that port. What the system cannot tell counts as no.
    static bool isOurRcloneProcess(qint64 pid, int port);
    // The configured path when that file exists, else "rclone" beside our own
    // executable, else the one on PATH; else the path beside ours all the same.
    QString getRcloneExecutablePath(const QString& settingsSavedPath = {}) const;
    // Whether the rclone the settings in force lead to is the one beside our own
    // executable (shipped with the program), not one installed on the system or
    // chosen elsewhere.
    bool usesRcloneBesideProgram() const;
    // Asks our server to quit and waits for its process to end (ending it by its
    // own process id when it does not). Nothing when no server is known.
    QCoro::Task<void> kill();
    // Ends the process started last (if any) and forgets the port.
    QCoro::Task<void> stop();
    // Ends the process we started at once (for a process that is being ended).
    void stopOwnProcessNow();
    // The first free loopback port from firstPort(); -1 when none.
    int getAvailablePort() const;
    // The first free port from `from` on; -1 when none is.
    static int availablePortFrom(int from);
    static bool isPortInUse(int port);

    // The "rcd" argument list for a port, without any credential.
    static QStringList buildArguments(int port, const RcloneSettings& settings, const QString& passwordCommandProgram);
    // The configuration file the rclone at `executable` reads with these
    // settings, by rclone's own rules: "--config" (the setting or the flags),
    // else RCLONE_CONFIG, else an rclone.conf beside the executable, else the
    // one in the user's configuration folder ($XDG_CONFIG_HOME/rclone or
    // ~/.config/rclone), else ~/.rclone.conf, where each exists; else the
    // first of those two, which rclone would make.
    static QString configFileFor(const RcloneSettings& settings, const QString& executable);
    // Whether rclone gets the configuration password some way of its own: from
    // its environment (RCLONE_CONFIG_PASS, RCLONE_PASSWORD_COMMAND) or from
    // "--password-command" among the extra flags.
    static bool passwordGivenToRclone(const RcloneSettings& settings);
    // Whether the file is an rclone configuration encrypted with a password
    // (its first line that is no comment is "RCLONE_ENCRYPT_V0:").
    static bool isEncryptedConfig(const QString& path);
    // rclone's interactive "config" as the embedded server would run it: the
    // executable in use first, then "config" with the server's configuration file
    // and, when a configuration password is stored, its password command.
    QCoro::Task<QStringList> interactiveConfigCommand();

signals:
    void busyChanged();
    // lockedConfigPath() changed.
    void lockedConfigChanged();
    // The server ended without being asked (seen at once).
    void serverLost();
    // After a loss, a server runs again and the internal connection points to it.
    void serverRecovered(int port);
    // A process was started and is being waited for (it may still fail to serve).
    void processStarted();

public:
    // The internal connection entry for a server on this port (with the credential).
    static QCoro::Task<ConnectionInfoPtr> makeInternalConnection(int port);
    // Registers the server on `port` as the internal connection.
    static QCoro::Task<void> registerInternalConnection(int port);

private:
    // Reuses our server or starts one; the executable it started is recorded as
    // the rclone location when `rememberFound` (it is kept in m_foundExecutable either way).
    QCoro::Task<bool> startInternal(bool rememberFound = true);
    // Our own executable when a configuration password is stored, else "".
    QCoro::Task<QString> passwordCommandProgram();
    void adopt(qint64 pid, int port);
    bool readRecord(qint64* pid, int* port) const;
    // readRecord from the preference file as it is now, not as this process last read it.
    bool readRecordAsTheFileHoldsIt(qint64* pid, int* port) const;
    void removeRecord();
    // Removes the record when the file still holds this server's (compare and remove).
    void removeRecordIfStill(qint64 pid, int port);
    void forgetServer();
    void onProcessExited(qint64 pid);
    QCoro::Task<void> recover();
    QString stderrFileFor(int port) const;
    QString readErrorOutput(const QString& file) const;
    QCoro::Task<QString> executeEmbeddedRclone();
    QCoro::Task<bool> tryStartProcess(QString executable, QStringList args, int port, QString credential);
    QCoro::Task<bool> pointInternalConnectionHere();
    QCoro::Task<void> endProcess(qint64 pid, int port, bool askToQuit);
    Preferences& prefs() const;
    void rememberExecutable(const QString& path);

    int m_port = -1;
    qint64 m_pid = 0;
    qint64 m_launchedPid = 0;  // the last server this process started itself
    qint64 m_takenOverPid = 0; // the last server of an earlier run this process took over
    QDateTime m_takenOverAt;
    RcloneSettings m_settings;
    Preferences* m_prefs = nullptr;
    int m_firstPort = kFirstPort;
    int m_probeIntervalMs = 100;
    int m_probeTries = 100;
    QString m_ownExecutable;
    std::function<int(int)> m_portChooser;
    LossPolicy m_lossPolicy = LossPolicy::none;
    bool m_recovering = false;
    int m_busy = 0;
    QList<qint64> m_restartTimes; // ms since the epoch of recent automatic restarts
    QString m_lastErrorOutput;
    QString m_lockedConfig;
    void setLockedConfig(const QString& path);
    QString m_foundExecutable; // the executable the last start ran ("" when it reused a server)
    platform::ProcessExitWatcher* m_watcher = nullptr;
};
