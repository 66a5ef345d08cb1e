/*
 * Runs a real rclone "rcd" as a child process for tests and talks to it over loopback HTTP. The
 * constructor lays out the temporary folder and config file, start() launches rclone there and
 * polls until it answers, and stop() winds it down in steps. Both use the same blocking call()
 * that tests use, which needs the port chosen by start(). The command line helpers start a
 * separate rclone on the same config file, so they work without a running server.
 */
#include "support/rclone_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <QTimer>

RcloneServer::RcloneServer() : RcloneServer(Options{}) {}

// The config text is written only here, so a restart keeps whatever rclone has saved into the file
// since.
RcloneServer::RcloneServer(Options options) : m_opts(std::move(options)) {
    QDir d(m_dir.path());
    d.mkpath(QStringLiteral("cache"));
    d.mkpath(QStringLiteral("bisync"));
    d.mkpath(QStringLiteral("data"));
    QFile conf(configPath());
    conf.open(QIODevice::WriteOnly);
    conf.write(m_opts.configText.toUtf8());
}

RcloneServer::~RcloneServer() { stop(); }

// The listener closes on return, so the port is free only at that moment. start() copes with
// losing it to another process.
int RcloneServer::freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

qint64 RcloneServer::pid() const { return m_proc ? m_proc->processId() : 0; }

QString RcloneServer::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
QString RcloneServer::url() const { return address() + QLatin1Char('/'); }

bool RcloneServer::isRunning() const { return m_proc && m_proc->state() == QProcess::Running; }

// Skips stop() on purpose: no unmount and no quit request, so rclone gets no chance to tidy up.
// The wait matters, because the new process can bind the port only once the old one has gone.
bool RcloneServer::startAnewOnSamePort() {
    if (m_proc && m_proc->state() == QProcess::Running) {
        m_proc->kill(); // our own PID only
        m_proc->waitForFinished(10000);
    }
    m_samePort = true;
    const bool started = start();
    m_samePort = false;
    return started;
}

// Makes up to three attempts, each on a new port unless m_samePort holds the old one. A launch
// error or an unwritable password file returns at once; only a server that ends early or stays
// silent is retried.
bool RcloneServer::start() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_samePort || m_port <= 0)
            m_port = freePort();
        // Replacing the pointer destroys the previous QProcess, which kills its process if that
        // still runs.
        m_proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!m_opts.noAuth && m_opts.alsoAccepts.isEmpty()) {
            env.insert(QStringLiteral("RCLONE_RC_USER"), m_opts.user);
            env.insert(QStringLiteral("RCLONE_RC_PASS"), m_opts.pass);
        }
        // Only the first "=" splits, so "A=b=c" sets A to "b=c". Coming after the credentials, an
        // entry here can override them.
        for (const QString& pair : m_opts.environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        m_proc->setProcessEnvironment(env);
        if (m_opts.runInDataDir) {
            QDir().mkpath(dataDir());
            m_proc->setWorkingDirectory(dataDir());
        }
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        // Output goes to a file because nothing reads a pipe while the server runs. Each attempt
        // truncates it, so m_error ends up with the last attempt's output.
        m_proc->setStandardOutputFile(m_dir.path() + QStringLiteral("/rcd.out"));
        // rclone ends with the test process, even when that one crashes or is killed.
        m_proc->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QStringList args{QStringLiteral("rcd"),
                         QStringLiteral("--rc-addr"),
                         QStringLiteral("127.0.0.1:%1").arg(m_port),
                         QStringLiteral("--config"),
                         configPath(),
                         QStringLiteral("--cache-dir"),
                         m_dir.path() + QStringLiteral("/cache")};
        if (m_opts.noAuth) {
            args << QStringLiteral("--rc-no-auth");
        } else if (!m_opts.alsoAccepts.isEmpty()) {
            // Two accounts need a password file ("{SHA}" entries).
            const QString file = m_dir.path() + QStringLiteral("/rc.htpasswd");
            const auto entry = [](const QString& user, const QString& pass) {
                return user.toUtf8() + ":{SHA}" +
                       QCryptographicHash::hash(pass.toUtf8(), QCryptographicHash::Sha1).toBase64() + '\n';
            };
            QFile f(file);
            const QByteArray text = entry(m_opts.user, m_opts.pass) + entry(m_opts.alsoAccepts, m_opts.alsoAccepts);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
                m_error = QStringLiteral("cannot write ") + file;
                return false;
            }
            f.close();
            args << QStringLiteral("--rc-htpasswd") << file;
        }
        args << m_opts.extraArgs;
        m_proc->start(QStringLiteral("rclone"), args);
        if (!m_proc->waitForStarted(30000)) {
            m_error = m_proc->errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        // A loaded machine can take a while to start a process: wait for the
        // answer itself, generously.
        // The port was free when it was picked, but another test's server may
        // have taken it since (this one then fails to bind and ends): only an
        // answer from this very process counts.
        while (t.elapsed() < 60000 && m_proc->state() == QProcess::Running) {
            // Until rclone listens, this returns status 0 and the loop goes on. The event loop
            // inside call() also lets QProcess notice an early exit.
            const Reply pid = call(QStringLiteral("core/pid"));
            if (pid.status == 200 && pid.body.value(QStringLiteral("pid")).toInteger() == m_proc->processId())
                return true;
            QThread::msleep(50);
        }
        m_proc->kill();
        m_proc->waitForFinished(3000);
    }
    QFile out(m_dir.path() + QStringLiteral("/rcd.out"));
    out.open(QIODevice::ReadOnly);
    m_error = QString::fromUtf8(out.readAll());
    return false;
}

// Unmounting comes first, while the server can still answer. Both replies are ignored, since
// terminate and then kill follow if rclone doesn't end. Does nothing when no process runs, so the
// destructor may follow an explicit stop().
void RcloneServer::stop() {
    if (!m_proc || m_proc->state() != QProcess::Running)
        return;
    call(QStringLiteral("mount/unmountall"));
    call(QStringLiteral("core/quit"));
    if (!m_proc->waitForFinished(5000)) {
        m_proc->terminate(); // our own PID only
        if (!m_proc->waitForFinished(3000))
            m_proc->kill();
        m_proc->waitForFinished(2000);
    }
}

// Waits in a nested event loop, so the thread's other timers and slots can run during the call.
RcloneServer::Reply RcloneServer::call(const QString& endpoint, const QJsonObject& params) const {
    Reply r;
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(url() + endpoint));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!m_opts.noAuth)
        req.setRawHeader("Authorization", "Basic " + (m_opts.user + QLatin1Char(':') + m_opts.pass).toUtf8().toBase64());
    // A stalled transfer is aborted, which still emits finished and so ends the loop below.
    req.setTransferTimeout(30000);
    QNetworkReply* reply = nam.post(req, QJsonDocument(params).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    // An answer that isn't a JSON object leaves body empty; raw still has the bytes.
    r.body = QJsonDocument::fromJson(r.raw).object();
    reply->deleteLater();
    return r;
}

QByteArray RcloneServer::runRclone(const QStringList& args, int* exitCode, QByteArray* errorOutput) const {
    QProcess p;
    p.start(QStringLiteral("rclone"), QStringList{QStringLiteral("--config"), configPath()} + args);
    const bool finished = p.waitForFinished(120000);
    // -1 stands for a timeout, a crash or a failed launch, as opposed to rclone's own exit code.
    if (exitCode)
        *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (errorOutput)
        *errorOutput = p.readAllStandardError() + (finished ? QByteArray() : p.errorString().toUtf8());
    return p.readAllStandardOutput();
}

// *problem is written only on failure, so an empty result with it untouched means the value itself
// was empty.
QString RcloneServer::reveal(const QString& obscured, QString* problem) const {
    int exitCode = -1;
    QByteArray errors;
    const QByteArray out = runRclone({QStringLiteral("reveal"), QStringLiteral("--"), obscured}, &exitCode, &errors);
    if (exitCode != 0) {
        if (problem)
            *problem = QStringLiteral("rclone reveal ended with %1: %2").arg(exitCode).arg(QString::fromUtf8(errors).trimmed());
        return QString();
    }
    return QString::fromUtf8(out).trimmed();
}

QJsonObject RcloneServer::remoteSettings(const QString& remote) const {
    const Reply r = call(QStringLiteral("config/get"), {{QStringLiteral("name"), remote}});
    return r.status == 200 ? r.body : QJsonObject();
}
