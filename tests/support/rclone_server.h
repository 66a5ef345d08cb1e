#pragma once
// A real `rclone rcd` for tests: a free loopback port, a temporary config,
// cache and work folder, credentials through the environment, stopped by its PID.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class RcloneServer {
public:
    struct Options {
        QString user = QStringLiteral("test");
        QString pass = QStringLiteral("secret");
        bool noAuth = false;           // --rc-no-auth instead of a user
        QStringList extraArgs;         // e.g. --rc-job-expire-duration 5s, --bwlimit 1M
        QString configText;            // written into rclone.conf
        bool runInDataDir = false;     // rclone's working folder is dataDir() (local paths without "/" lead there)
        QStringList environment;       // "NAME=value" set for rclone only (e.g. another TZ)
        // A second account, this text as both user name and password, taken
        // beside user/pass (e.g. the credential the program gives its own rclone).
        QString alsoAccepts;
    };

    RcloneServer();
    explicit RcloneServer(Options options);
    ~RcloneServer();

    // Starts the server and waits (up to 10 s) until core/version answers 200.
    bool start();
    void stop();
    // Ends the process at once (as a machine that went down ends it), then
    // starts a new rclone on the same port: the same address, another process.
    bool startAnewOnSamePort();
    bool isRunning() const;

    int port() const { return m_port; }
    qint64 pid() const;
    QString url() const;              // "http://127.0.0.1:PORT/"
    QString address() const;          // "http://127.0.0.1:PORT"
    QString user() const { return m_opts.user; }
    QString pass() const { return m_opts.pass; }
    QString alsoAccepts() const { return m_opts.alsoAccepts; }
    QString dir() const { return m_dir.path(); }          // the temporary folder
    QString configPath() const { return m_dir.path() + QStringLiteral("/rclone.conf"); }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }
    QString workDir() const { return m_dir.path() + QStringLiteral("/bisync"); }
    QString lastError() const { return m_error; }

    // A blocking call for test set-up (not the client under test): HTTP status
    // and parsed body; status 0 when nothing answered.
    struct Reply { int status = 0; QJsonObject body; QByteArray raw; };
    Reply call(const QString& endpoint, const QJsonObject& params = {}) const;

    // A free loopback port (listen on 0, read, close).
    static int freePort();
    // Runs the rclone command line tool with this server's config; returns stdout.
    QByteArray runRclone(const QStringList& args, int* exitCode = nullptr, QByteArray* errorOutput = nullptr) const;
    // The clear text of a value rclone stored obscured ("rclone reveal"). The
    // value follows "--": an obscured text begins with "-" once in 64 times and
    // would otherwise be taken for an option. Empty, with what rclone said in
    // *problem, when it cannot be revealed.
    QString reveal(const QString& obscured, QString* problem = nullptr) const;
    // A remote's stored settings as the server holds them ("config/get"; empty
    // when it has no such remote). rclone replaces its file while it saves: the
    // file read meanwhile may be missing or half written.
    QJsonObject remoteSettings(const QString& remote) const;

private:
    Options m_opts;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_proc;
    int m_port = 0;
    bool m_samePort = false; // start() keeps m_port
    QString m_error;
};
