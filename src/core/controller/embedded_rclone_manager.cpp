#include "controller/embedded_rclone_manager.h"

#include "controller/api/api.h"
#include "controller/embedded_credential.h"
#include "controller/connection_controller.h"
#include "controller/provider/settings_controller.h"
#include "model/global.h"
#include "platform/desktop.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "platform/elevated.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

namespace {

// rclone's arguments that make it ask `program` for the configuration password;
// none for an empty program. rclone splits the command at blanks unless the
// path is quoted.
QStringList passwordCommandArguments(const QString& program) {
    if (program.isEmpty())
        return {};
    return {QStringLiteral("--password-command"), QLatin1Char('"') + program + QStringLiteral("\" --password-command")};
}

// The managers whose restart() is under way: a restart tells its caller why
// the new server did not start, in place of the window's own alert.
QSet<const EmbeddedRcloneManager*>& restartsUnderWay() {
    static QSet<const EmbeddedRcloneManager*> managers;
    return managers;
}

EmbeddedRcloneManager*& installedManager() {
    static EmbeddedRcloneManager* m = nullptr;
    return m;
}

const QString kDirectoryMarkersFlag = QStringLiteral("--s3-directory-markers");
const QString kConfigPasswordKey = QStringLiteral("vemto.rcloneConfigPassword");

#ifdef Q_OS_WIN
const QString kRcloneFileName = QStringLiteral("rclone.exe");
#else
const QString kRcloneFileName = QStringLiteral("rclone");
#endif

QCoro::Task<void> pause(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

QString loopbackAddress(int port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

// One call to the server on `port` with our credential; short limit.
QCoro::Task<API::HttpResponse> callOwnServer(int port, QString credential, QString endpoint, int timeoutMs) {
    API::Request req;
    req.url = QUrl(loopbackAddress(port) + QLatin1Char('/') + endpoint);
    const QByteArray basic = (credential + QLatin1Char(':') + credential).toUtf8().toBase64();
    req.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + basic},
                   {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    req.body = QByteArrayLiteral("{}");
    req.disableSSLVerification = false;
    req.timeoutMs = timeoutMs;
    co_return co_await API::send(std::move(req));
}

// The process id the server on `port` reports to our credential; 0 when it does not answer us.
QCoro::Task<qint64> serverPid(int port, QString credential) {
    const API::HttpResponse r = co_await callOwnServer(port, credential, QStringLiteral("core/pid"), 2000);
    if (!r.ok())
        co_return 0;
    co_return r.json().value_or(QJsonObject()).value(QStringLiteral("pid")).toInteger(0);
}

// Whether the server on `port` accepts our credential for a call that needs an
// account ("rc/noopauth", which echoes its parameters). "core/pid" needs none
// on a server without an account, so its answer alone does not tell.
QCoro::Task<bool> serverAcceptsAccount(int port, QString credential) {
    const API::HttpResponse r = co_await callOwnServer(port, credential, QStringLiteral("rc/noopauth"), 2000);
    co_return r.ok() && r.json().has_value();
}

// The proof that the server on `port` is the process `pid`, asked with our
// credential; the account call goes at the same time. True when the process
// answered with its id; `accountAccepted` tells the account call's answer.
struct ServerProof {
    bool isProcess = false;
    bool accountAccepted = false;
};
QCoro::Task<ServerProof> proveServer(qint64 pid, int port, QString credential) {
    QCoro::Task<qint64> pidCall = serverPid(port, credential);
    QCoro::Task<bool> accountCall = serverAcceptsAccount(port, credential);
    const qint64 answered = co_await std::move(pidCall);
    const bool accepted = co_await std::move(accountCall);
    co_return ServerProof{answered == pid, accepted};
}

QCoro::Task<bool> waitForExit(qint64 pid, int ms) {
    for (int waited = 0; platform::processAlive(pid); waited += 50) {
        if (waited >= ms)
            co_return false;
        co_await pause(50);
    }
    co_return true;
}

int portOf(const QString& address) { return QUrl(address).port(-1); }

// How long a new server may take to read its configuration (a password
// command may wait for the secret store to be unlocked).
constexpr int kConfigReadMs = 60000;

// Whether the process still runs once it had the time to end (a server that
// cannot read its configuration ends right after its answer broke off).
QCoro::Task<bool> stillRuns(qint64 pid) { co_return !co_await waitForExit(pid, 2000); }

// Which rclone this is, as far as its file tells: path, size and modification time.
QString executableIdentity(const QString& path) {
    const QFileInfo fi(path);
    return QStringLiteral("%1|%2|%3")
        .arg(fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath())
        .arg(fi.size())
        .arg(fi.lastModified().toMSecsSinceEpoch());
}
} // namespace

namespace {
// How many ports a start tries when each is taken before rclone binds it.
constexpr int kPortTries = 10;
} // namespace

EmbeddedRcloneManager::EmbeddedRcloneManager(QObject* parent)
    : QObject(parent), m_watcher(new platform::ProcessExitWatcher(this)) {
    connect(m_watcher, &platform::ProcessExitWatcher::exited, this, &EmbeddedRcloneManager::onProcessExited);
    bool ok = false;
    const int envPort = qEnvironmentVariableIntValue("NUVORA_RCLONE_FIRST_PORT", &ok);
    if (ok && envPort > 0 && envPort < 65536)
        m_firstPort = envPort;
}

EmbeddedRcloneManager& EmbeddedRcloneManager::instance() {
    EmbeddedRcloneManager*& m = installedManager();
    if (!m)
        m = new EmbeddedRcloneManager; // lives as long as the program
    return *m;
}

void EmbeddedRcloneManager::setInstance(EmbeddedRcloneManager* manager) { installedManager() = manager; }

EmbeddedRcloneManager* EmbeddedRcloneManager::current() { return installedManager(); }

void EmbeddedRcloneManager::setStartupProbe(int intervalMs, int tries) {
    m_probeIntervalMs = qMax(1, intervalMs);
    m_probeTries = qMax(1, tries);
}

QString EmbeddedRcloneManager::ownExecutablePath() const {
    return m_ownExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : m_ownExecutable;
}

Preferences& EmbeddedRcloneManager::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

// --- Finding things ---------------------------------------------------------------

QString EmbeddedRcloneManager::getRcloneExecutablePath(const QString& settingsSavedPath) const {
    if (!settingsSavedPath.isEmpty() && QFileInfo(settingsSavedPath).isFile())
        return settingsSavedPath;
    const QString beside = QDir(QFileInfo(ownExecutablePath()).absolutePath()).filePath(kRcloneFileName);
    if (QFileInfo(beside).isFile())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (!onPath.isEmpty())
        return onPath;
    appLogDebug(QStringLiteral("rclone path = ") + beside);
    return beside;
}

bool EmbeddedRcloneManager::usesRcloneBesideProgram() const {
    const QFileInfo beside(QDir(QFileInfo(ownExecutablePath()).absolutePath()).filePath(kRcloneFileName));
    if (!beside.isFile())
        return false;
    return QFileInfo(getRcloneExecutablePath(m_settings.rclonePath)).canonicalFilePath() == beside.canonicalFilePath();
}

bool EmbeddedRcloneManager::isPortInUse(int port) {
    QTcpServer probe;
    const bool free = probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    probe.close();
    return !free;
}

int EmbeddedRcloneManager::getAvailablePort() const { return availablePortFrom(m_firstPort); }

int EmbeddedRcloneManager::availablePortFrom(int from) {
    for (int port = from; port > 0 && port < 65536; ++port) {
        if (!isPortInUse(port))
            return port;
    }
    return -1;
}

QStringList EmbeddedRcloneManager::buildArguments(int port, const RcloneSettings& s,
                                                   const QString& passwordCommandProgram) {
    QStringList args{QStringLiteral("rcd"), QStringLiteral("--rc-addr=127.0.0.1:%1").arg(port)};
    if (!s.configPath.trimmed().isEmpty())
        args << QStringLiteral("--config") << s.configPath;
    if (s.logEnabled) {
        if (!s.logLevel.trimmed().isEmpty())
            args << QStringLiteral("--log-level") << s.logLevel;
        if (!s.logFilePath.trimmed().isEmpty())
            args << QStringLiteral("--log-file") << s.logFilePath;
    }
    if (!s.globalFlags.trimmed().isEmpty())
        args << s.globalFlags.split(QLatin1Char(';'));
    args << passwordCommandArguments(passwordCommandProgram);
    return args;
}

QCoro::Task<QString> EmbeddedRcloneManager::passwordCommandProgram() {
    QPointer<EmbeddedRcloneManager> self(this);
    const SecretResult configPassword = co_await SecretStore::instance().read(kConfigPasswordKey);
    if (!self)
        co_return QString();
    if (configPassword.ok() && !configPassword.value.isEmpty())
        co_return ownExecutablePath();
    // The store did not answer: an encrypted configuration still gets its
    // password command (which asks the store again when rclone needs it).
    if (!configPassword.ok() && !configPassword.notFound() &&
        isEncryptedConfig(configFileFor(m_settings, getRcloneExecutablePath(m_settings.rclonePath))))
        co_return ownExecutablePath();
    co_return QString();
}

QString EmbeddedRcloneManager::configFileFor(const RcloneSettings& s, const QString& executable) {
    if (!s.configPath.trimmed().isEmpty())
        return s.configPath;
    // "--config" among the extra flags, as one piece or followed by the path.
    const QStringList flags = s.globalFlags.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const QString flag = flags.at(i).trimmed();
        if (flag.startsWith(QLatin1String("--config=")))
            return flag.mid(int(qstrlen("--config=")));
        if (flag == QLatin1String("--config") && i + 1 < flags.size())
            return flags.at(i + 1).trimmed();
    }
    const QString fromEnvironment = qEnvironmentVariable("RCLONE_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (!executable.isEmpty()) {
        const QString beside = QDir(QFileInfo(executable).absolutePath()).filePath(QStringLiteral("rclone.conf"));
        if (QFileInfo::exists(beside))
            return beside;
    }
    const QString home = qEnvironmentVariable("HOME", QDir::homePath());
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    QString inConfigFolder;
    if (!xdg.isEmpty())
        inConfigFolder = QDir(xdg).filePath(QStringLiteral("rclone/rclone.conf"));
    else if (!home.isEmpty())
        inConfigFolder = QDir(home).filePath(QStringLiteral(".config/rclone/rclone.conf"));
    if (!inConfigFolder.isEmpty() && QFileInfo::exists(inConfigFolder))
        return inConfigFolder;
    const QString hidden = home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".rclone.conf"));
    if (!hidden.isEmpty() && QFileInfo::exists(hidden))
        return hidden;
    return inConfigFolder.isEmpty() ? hidden : inConfigFolder;
}

bool EmbeddedRcloneManager::passwordGivenToRclone(const RcloneSettings& s) {
    // rclone reads the password itself from either variable of its environment
    // (which it inherits from ours) ...
    if (!qEnvironmentVariable("RCLONE_CONFIG_PASS").isEmpty() ||
        !qEnvironmentVariable("RCLONE_PASSWORD_COMMAND").isEmpty())
        return true;
    // ... or runs the command given among the extra flags, wherever it stands,
    // followed by its command or as one piece ("--password-command=...").
    const QStringList flags = s.globalFlags.split(QLatin1Char(';'));
    for (const QString& piece : flags) {
        const QString flag = piece.trimmed();
        if (flag == QLatin1String("--password-command") || flag.startsWith(QLatin1String("--password-command=")))
            return true;
    }
    return false;
}

bool EmbeddedRcloneManager::isEncryptedConfig(const QString& path) {
    QFile config(path);
    if (path.isEmpty() || !config.open(QIODevice::ReadOnly))
        return false;
    // rclone skips blank lines and comments ("#", ";") before the marker.
    while (!config.atEnd()) {
        const QByteArray line = config.readLine(4096).trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        return line.startsWith("RCLONE_ENCRYPT_V");
    }
    return false;
}

void EmbeddedRcloneManager::setLockedConfig(const QString& path) {
    if (m_lockedConfig == path)
        return;
    m_lockedConfig = path;
    emit lockedConfigChanged();
}

QString EmbeddedRcloneManager::lastStartFailure() const {
    if (!m_lockedConfig.isEmpty())
        return AppLocalizations::current().rcloneConfigEncryptedNoPassword(QDir::toNativeSeparators(m_lockedConfig));
    return m_lastErrorOutput;
}

QCoro::Task<QStringList> EmbeddedRcloneManager::interactiveConfigCommand() {
    QPointer<EmbeddedRcloneManager> self(this);
    const RcloneSettings s = m_settings;
    const QString passwordProgram = co_await passwordCommandProgram();
    if (!self)
        co_return QStringList();
    QStringList command{getRcloneExecutablePath(s.rclonePath), QStringLiteral("config")};
    if (!s.configPath.trimmed().isEmpty())
        command << QStringLiteral("--config") << s.configPath;
    command << passwordCommandArguments(passwordProgram);
    co_return command;
}

// --- Internal connection ------------------------------------------------------------

QCoro::Task<ConnectionInfoPtr> EmbeddedRcloneManager::makeInternalConnection(int port) {
    const QString credential = co_await embeddedServerCredential();
    ConnectionInfo::Fields f;
    f.isInternal = true;
    // Until the first version probe answers, the embedded server runs where we do.
    f.os = platform::hostOs();
    f.displayName = ConnectionInfo::kInternalDisplayName;
    f.remoteAddress = loopbackAddress(port);
    f.userName = credential;
    f.password = credential;
    f.useAccount = true;
    co_return ConnectionInfo::create(f);
}

QCoro::Task<void> EmbeddedRcloneManager::registerInternalConnection(int port) {
    ConnectionInfoPtr info = co_await makeInternalConnection(port);
    co_await ConnectionController::instance().setInternalConnection(info);
}

// After a start on another port than the saved entry's, the entry follows the
// server. True when that registration selected the new entry.
QCoro::Task<bool> EmbeddedRcloneManager::pointInternalConnectionHere() {
    ConnectionController& ctl = ConnectionController::instance();
    const ConnectionInfoPtr internal = ctl.internalConnection();
    if (m_port < 0 || (internal && portOf(internal->remoteAddress) == m_port))
        co_return false;
    const bool wasSelected = !ctl.selectedConnection() || ctl.selectedConnection()->isInternal;
    appLogInfo(QStringLiteral("The internal connection now points to port %1").arg(m_port));
    co_await registerInternalConnection(m_port);
    co_return wasSelected;
}

// --- Starting ---------------------------------------------------------------------------

QCoro::Task<bool> EmbeddedRcloneManager::start(QString configPath, QString globalFlags, QString logFilePath,
                                               QString rclonePath, bool logEnabled, QString logLevel) {
    RcloneSettings s;
    s.configPath = configPath;
    s.globalFlags = globalFlags;
    s.logFilePath = logFilePath;
    s.rclonePath = rclonePath;
    s.logEnabled = logEnabled;
    s.logLevel = logLevel;
    co_return co_await start(s);
}

QCoro::Task<bool> EmbeddedRcloneManager::start(RcloneSettings settings) {
    QPointer<EmbeddedRcloneManager> self(this);
    m_settings = settings;
    ++m_busy;
    emit busyChanged();
    // With the settings store in place this start records the locations it was
    // given (below): the executable it finds is not recorded in between, which
    // would change the setting twice, each time saving the preferences and
    // redrawing what follows the settings while the window waits for rclone.
    const bool recordGiven = SettingsController::hasInstance();
    const bool ok = co_await startInternal(!recordGiven);
    if (!self)
        co_return ok;
    --m_busy;
    emit busyChanged();
    if (ok && SettingsController::hasInstance()) {
        SettingsController::instance().updateLocalRcloneConfigLocation(settings.configPath);
        SettingsController::instance().updateLocalRcloneLocation(settings.rclonePath);
    } else if (recordGiven && !m_foundExecutable.isEmpty()) {
        rememberExecutable(m_foundExecutable);
    }
    co_return ok;
}

bool EmbeddedRcloneManager::isOurRcloneProcess(qint64 pid, int port) {
    if (pid <= 0 || port <= 0 || !platform::processAlive(pid))
        return false;
    const QString exe = QFileInfo(platform::processExecutable(pid)).fileName();
    if (!exe.startsWith(QLatin1String("rclone"), Qt::CaseInsensitive))
        return false;
    if (const std::optional<QStringList> args = platform::processArguments(pid)) {
        if (!args->contains(QStringLiteral("--rc-addr=127.0.0.1:%1").arg(port)))
            return false;
    }
    return platform::processListensOn(pid, port) == platform::Answer::yes;
}

bool EmbeddedRcloneManager::readRecord(qint64* pid, int* port) const {
    const QStringList parts = prefs().getString(kRecordKey).split(QLatin1Char(':'));
    bool okPid = false;
    bool okPort = false;
    if (parts.size() == 2) {
        *pid = parts[0].toLongLong(&okPid);
        *port = parts[1].toInt(&okPort);
    }
    return okPid && okPort && *pid > 0 && *port > 0 && *port < 65536;
}

void EmbeddedRcloneManager::removeRecord() { prefs().remove(kRecordKey); }

bool EmbeddedRcloneManager::readRecordAsTheFileHoldsIt(qint64* pid, int* port) const {
    // Every window of the program keeps the record in one file, and another
    // window may have written it since this one last read it (the main window
    // records the rclone it started after a loss): what this window read
    // before is no ground for a decision.
    prefs().reload();
    return readRecord(pid, port);
}

void EmbeddedRcloneManager::removeRecordIfStill(qint64 pid, int port) {
    if (pid <= 0 || port <= 0)
        return;
    // Another window may have recorded its new rclone meanwhile: that record is not this one's to remove.
    prefs().reload();
    if (prefs().getString(kRecordKey) == QStringLiteral("%1:%2").arg(pid).arg(port))
        removeRecord();
}

void EmbeddedRcloneManager::adopt(qint64 pid, int port) {
    m_pid = pid;
    m_port = port;
    API::allowProtectedCredentialOn(port);
    const QString record = QStringLiteral("%1:%2").arg(pid).arg(port);
    if (prefs().getString(kRecordKey) != record)
        prefs().setString(kRecordKey, record);
    m_watcher->watch(pid);
}

void EmbeddedRcloneManager::forgetServer() {
    m_watcher->stop();
    if (m_port > 0)
        API::withdrawProtectedCredentialFrom(m_port);
    // The record belongs to the window that starts the server (a client window
    // only follows the main window's, unless it started its own).
    const bool recordIsOurs = m_lossPolicy != LossPolicy::follow || launchedServerInUse();
    const qint64 pid = m_pid;
    const int port = m_port;
    m_port = -1;
    m_pid = 0;
    // Only the record of the server forgotten here: a record another window
    // wrote since (its new rclone) stays.
    if (recordIsOurs)
        removeRecordIfStill(pid, port);
}

QCoro::Task<bool> EmbeddedRcloneManager::checkCurrentRcloneProcess() {
    QPointer<EmbeddedRcloneManager> self(this);
    qint64 pid = 0;
    int port = 0;
    if (!readRecordAsTheFileHoldsIt(&pid, &port))
        co_return false;
    if (m_pid == pid && m_port == port && platform::processAlive(pid))
        co_return true; // ours already
    if (!isOurRcloneProcess(pid, port)) {
        appLogInfo(QStringLiteral("The rclone recorded on port %1 (process %2) is gone or not ours; a new one is "
                                  "started")
                       .arg(port)
                       .arg(pid));
        removeRecordIfStill(pid, port);
        co_return false;
    }
    // Proven ours by the system: now it may see the credential.
    const QString credential = co_await embeddedServerCredential();
    if (!self)
        co_return false;
    API::allowProtectedCredentialOn(port);
    const ServerProof proof = co_await proveServer(pid, port, credential);
    if (!self)
        co_return false;
    if (proof.isProcess) {
        adopt(pid, port);
        m_takenOverPid = pid;
        m_takenOverAt = QDateTime::currentDateTimeUtc();
        if (proof.accountAccepted)
            API::protectedCredentialAcceptedOn(port, credential, credential);
        co_return true;
    }
    // Ours, but deaf to this run's credential or frozen: it cannot serve us.
    API::withdrawProtectedCredentialFrom(port);
    appLogWarning(QStringLiteral("The rclone of an earlier run on port %1 (process %2) does not answer; it is "
                                 "stopped and a new one is started")
                      .arg(port)
                      .arg(pid));
    co_await endProcess(pid, -1, false);
    if (self)
        removeRecordIfStill(pid, port);
    co_return false;
}

QCoro::Task<bool> EmbeddedRcloneManager::startInternal(bool rememberFound) {
    QPointer<EmbeddedRcloneManager> self(this);
    m_foundExecutable.clear();
    if (co_await checkCurrentRcloneProcess()) {
        if (self)
            setLockedConfig(QString());
        appLogInfo(QStringLiteral("Rclone is already running on port %1").arg(m_port));
        co_return true;
    }
    if (!self)
        co_return false;
    const QString executable = co_await executeEmbeddedRclone();
    if (!self)
        co_return false;
    m_foundExecutable = executable;
    if (rememberFound && !executable.isEmpty())
        rememberExecutable(executable);
    co_return m_port != -1;
}

void EmbeddedRcloneManager::rememberExecutable(const QString& path) {
    if (SettingsController::hasInstance())
        SettingsController::instance().updateLocalRcloneLocation(path);
    else
        prefs().setString(QStringLiteral("vemto.rcloneLocation"), path);
}

QCoro::Task<QString> EmbeddedRcloneManager::executeEmbeddedRclone() {
    QPointer<EmbeddedRcloneManager> self(this);
    const RcloneSettings s = m_settings;
    const QString executable = getRcloneExecutablePath(s.rclonePath);
    if (executable.isEmpty()) {
        appLogError(QStringLiteral("Rclone executable not found - ") + executable);
        co_return executable;
    }
    appLogInfo(QStringLiteral("Embedded Rclone Path = %1, logEnabled = %2, logFilePath = %3, logLevel = %4, "
                              "globalFlags = %5, configPath = %6")
                   .arg(executable, s.logEnabled ? QStringLiteral("true") : QStringLiteral("false"), s.logFilePath,
                        s.logLevel, s.globalFlags, s.configPath));

    // Both secrets are asked for at once: a slow secret store costs one wait.
    QCoro::Task<QString> programRead = passwordCommandProgram();
    QCoro::Task<QString> credentialRead = embeddedServerCredential();
    const QString passwordProgram = co_await std::move(programRead);
    const QString credential = co_await std::move(credentialRead);
    if (!self)
        co_return executable;

    // An encrypted configuration needs its password: without one rclone ends
    // at its first look at the configuration, and a server started again and
    // again would only hide why. The user is told where the password goes.
    if (passwordProgram.isEmpty() && !passwordGivenToRclone(s)) {
        const QString config = configFileFor(s, executable);
        if (isEncryptedConfig(config)) {
            appLogError(QStringLiteral("The rclone configuration file %1 is encrypted and no password for it is set: "
                                       "rclone is not started")
                            .arg(config));
            m_lastErrorOutput.clear();
            setLockedConfig(config);
            co_return executable;
        }
    }
    setLockedConfig(QString());

    // An rclone that refused "--s3-directory-markers" before is not asked again.
    const QString identity = executableIdentity(executable);
    RcloneSettings flags = s;
    if (flags.globalFlags.contains(kDirectoryMarkersFlag) && prefs().getString(kRefusesMarkersKey) == identity) {
        appLogInfo(QStringLiteral("Starting without --s3-directory-markers, which this rclone refused before"));
        QStringList kept = flags.globalFlags.split(QLatin1Char(';'));
        kept.removeAll(kDirectoryMarkersFlag);
        flags.globalFlags = kept.join(QLatin1Char(';'));
    }
    m_lastErrorOutput.clear();

    // A port can be taken between the look and rclone's bind (other programs
    // starting at the same moment look at the same ports): then the search goes
    // on above the port lost, so that starts racing each other spread upwards
    // instead of meeting again on the same first free port.
    int from = m_firstPort;
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        const int port = m_portChooser ? m_portChooser(from) : availablePortFrom(from);
        if (port < 0) {
            appLogError(QStringLiteral("No free port for rclone from %1").arg(from));
            co_return executable;
        }
        const QStringList args = buildArguments(port, flags, passwordProgram);
        appLogDebug(QStringLiteral("args: ") + args.join(QLatin1Char(' ')));
        bool ok = co_await tryStartProcess(executable, args, port, credential);
        if (!self)
            co_return executable;
        if (!ok && flags.globalFlags.contains(kDirectoryMarkersFlag)) {
            appLogInfo(QStringLiteral("Retrying without --s3-directory-markers"));
            co_await stop(); // never two of ours on one port
            if (!self)
                co_return executable;
            QStringList without = args;
            without.removeAll(kDirectoryMarkersFlag);
            ok = co_await tryStartProcess(executable, without, port, credential);
            if (!self)
                co_return executable;
            if (ok)
                prefs().setString(kRefusesMarkersKey, identity); // the next start skips the failing try
        }
        if (ok)
            co_return executable;
        appLogError(QStringLiteral("Failed to start rclone on port %1").arg(port));
        co_await stop();
        if (!self)
            co_return executable;
        if (!isPortInUse(port))
            break; // it failed for a reason of its own, not the port
        from = port + 1;
    }
    // What rclone said when it ended at once reaches the window, once per run
    // (a restart from the settings says it in its own outcome).
    if (!m_lastErrorOutput.isEmpty() && !restartsUnderWay().contains(this)) {
        AlertNotifier::instance().showAlertOnce(
            QStringLiteral("rclone-start"),
            AppLocalizations::current().rcloneEndedAtOnce(QDir::toNativeSeparators(executable), m_lastErrorOutput));
    }
    co_return executable;
}

QString EmbeddedRcloneManager::stderrFileFor(int port) const {
    return QDir(Global::tempFolder()).filePath(QStringLiteral("rclone-%1.err").arg(port));
}

QString EmbeddedRcloneManager::readErrorOutput(const QString& file) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // What tells why: the lines that report an error (rclone follows a bad flag
    // with its whole usage text), else the first lines; never the whole log.
    const QStringList lines = QString::fromLocal8Bit(f.read(256 * 1024)).split(QLatin1Char('\n'));
    static const QRegularExpression telling(QStringLiteral("error|fatal|critical|failed"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList picked;
    for (const QString& line : lines) {
        if (telling.match(line).hasMatch())
            picked << line.trimmed();
    }
    if (picked.isEmpty()) {
        for (const QString& line : lines.mid(0, 10)) {
            if (!line.trimmed().isEmpty())
                picked << line.trimmed();
        }
    }
    QString out = picked.mid(0, 10).join(QLatin1Char('\n'));
    if (out.size() > 2000)
        out = out.left(2000) + QStringLiteral("…");
    return out;
}

QCoro::Task<bool> EmbeddedRcloneManager::tryStartProcess(QString executable, QStringList args, int port,
                                                         QString credential) {
    QPointer<EmbeddedRcloneManager> self(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RCLONE_RC_USER"), credential);
    env.insert(QStringLiteral("RCLONE_RC_PASS"), credential);
    const QString errorFile = stderrFileFor(port);
    QFile::remove(errorFile);
    qint64 pid = 0;
    if (!platform::startDetached(executable, args, env, {}, &pid, errorFile) || pid <= 0) {
        appLogError(QStringLiteral("Failed to start rclone process: could not run ") + executable);
        co_return false;
    }
    // Ours from here on: a window that ends while the process still starts
    // stops it as it stops one that answers.
    m_pid = pid;
    m_launchedPid = pid;
    emit processStarted();
    // Nothing is sent until the system shows that this very process listens on
    // the port: a program that took the port in the meantime never sees the credential.
    // rclone usually listens within a few hundred milliseconds, and the window
    // says "connected" only once it is known to: look every 2 ms for the
    // first two seconds (a look asks the kernel for the port's
    // listeners, well under a millisecond), then at the set interval, for as
    // long as the set number of intervals allows.
    QElapsedTimer waited;
    waited.start();
    const qint64 budgetMs = qint64(m_probeIntervalMs) * m_probeTries;
    constexpr qint64 kEagerMs = 2000;
    const auto nextStep = [this, &waited] {
        return waited.elapsed() < kEagerMs ? qMin(2, m_probeIntervalMs) : m_probeIntervalMs;
    };
    for (int step = nextStep(); waited.elapsed() < budgetMs; step = nextStep()) {
        co_await pause(step);
        if (!self)
            co_return false;
        if (!platform::processAlive(pid)) {
            m_lastErrorOutput = readErrorOutput(errorFile);
            appLogError(QStringLiteral("Failed to start rclone process: it ended at once") +
                        (m_lastErrorOutput.isEmpty() ? QString() : QStringLiteral(": ") + m_lastErrorOutput));
            co_return false;
        }
        if (platform::processListensOn(pid, port) != platform::Answer::yes)
            continue;
        API::allowProtectedCredentialOn(port);
        // The process listens on its port: it is recorded while the proof's
        // calls are answered (a save waits for the disk), not after them,
        // where the window would wait for it too.
        const QString record = QStringLiteral("%1:%2").arg(pid).arg(port);
        QCoro::Task<ServerProof> proving = proveServer(pid, port, credential);
        if (prefs().getString(kRecordKey) != record)
            prefs().setString(kRecordKey, record);
        const ServerProof proof = co_await std::move(proving);
        if (!self)
            co_return false;
        if (proof.isProcess) {
            // rclone reads its configuration at the first call that needs it
            // and ends there when it cannot (a wrong password): the start
            // counts once it has read it and still runs.
            const API::HttpResponse read =
                co_await callOwnServer(port, credential, QStringLiteral("config/listremotes"), kConfigReadMs);
            if (!self)
                co_return false;
            bool ended = false;
            if (!read.ok()) {
                ended = !co_await stillRuns(pid);
                if (!self)
                    co_return false;
            }
            if (ended) {
                m_lastErrorOutput = readErrorOutput(errorFile);
                appLogError(QStringLiteral("rclone ended while reading its configuration") +
                            (m_lastErrorOutput.isEmpty() ? QString() : QStringLiteral(": ") + m_lastErrorOutput));
                API::withdrawProtectedCredentialFrom(port);
                if (prefs().getString(kRecordKey) == record)
                    removeRecord();
                co_return false;
            }
            m_lastErrorOutput.clear();
            adopt(pid, port);
            if (proof.accountAccepted)
                API::protectedCredentialAcceptedOn(port, credential, credential);
            co_return true;
        }
        API::withdrawProtectedCredentialFrom(port);
        if (prefs().getString(kRecordKey) == record)
            removeRecord(); // only a server that answered as ours is recorded
    }
    co_return false;
}

// --- Stopping ----------------------------------------------------------------------------

QCoro::Task<void> EmbeddedRcloneManager::endProcess(qint64 pid, int port, bool askToQuit) {
    if (askToQuit && port > 0) {
        const QString credential = co_await embeddedServerCredential();
        co_await callOwnServer(port, credential, QStringLiteral("core/quit"), 2000);
        // rclone may linger for seconds after "core/quit"; the process is ours, so end it then.
        if (pid > 0 && co_await waitForExit(pid, 1000))
            co_return;
    }
    if (pid > 0 && platform::processAlive(pid)) {
        platform::terminateProcess(pid);
        // A frozen process does not act on the request: then it is ended without asking.
        if (!co_await waitForExit(pid, 3000)) {
            platform::forceEndProcess(pid);
            co_await waitForExit(pid, 3000);
        }
    }
}

QCoro::Task<void> EmbeddedRcloneManager::kill() {
    QPointer<EmbeddedRcloneManager> self(this);
    if (m_port == -1)
        co_return;
    const int port = m_port;
    const qint64 pid = m_pid;
    m_watcher->stop(); // an exit we ask for is no loss
    co_await endProcess(pid, port, true);
    if (self)
        forgetServer();
}

QCoro::Task<void> EmbeddedRcloneManager::stop() {
    const qint64 pid = m_pid;
    forgetServer();
    if (pid > 0)
        co_await endProcess(pid, -1, false);
}

void EmbeddedRcloneManager::stopOwnProcessNow() {
    const qint64 pid = m_pid;
    forgetServer();
    if (pid > 0 && platform::processAlive(pid))
        platform::terminateProcess(pid);
}

void EmbeddedRcloneManager::onProcessExited(qint64 pid) {
    if (pid != m_pid)
        return;
    const QString said = readErrorOutput(stderrFileFor(m_port));
    appLogError(QStringLiteral("The embedded rclone (process %1, port %2) has ended") .arg(pid).arg(m_port) +
                (said.isEmpty() ? QString() : QStringLiteral(": ") + said.section(QLatin1Char('\n'), -3)));
    forgetServer();
    emit serverLost();
    recover();
}

QCoro::Task<void> EmbeddedRcloneManager::recover() {
    if (m_lossPolicy == LossPolicy::none || m_recovering)
        co_return;
    QPointer<EmbeddedRcloneManager> self(this);
    m_recovering = true;
    emit busyChanged();
    while (self && m_port == -1 && m_lossPolicy != LossPolicy::none) {
        bool ok = false;
        if (m_lossPolicy == LossPolicy::follow) {
            co_await pause(2000);
            if (!self)
                co_return;
            ok = co_await checkCurrentRcloneProcess();
        } else {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            m_restartTimes.erase(std::remove_if(m_restartTimes.begin(), m_restartTimes.end(),
                                                [now](qint64 t) { return now - t >= 60000; }),
                                 m_restartTimes.end());
            if (m_restartTimes.size() >= kMaxRestartsPerMinute) {
                const qint64 wait = 60000 - (now - m_restartTimes.first());
                appLogWarning(QStringLiteral("The embedded rclone was restarted %1 times within a minute; the next "
                                             "try is in %2 s")
                                  .arg(kMaxRestartsPerMinute)
                                  .arg((wait + 999) / 1000));
                // A server started meanwhile (a restart from the settings)
                // ends the wait: the window does not say "Connecting..." for
                // the rest of the minute.
                QElapsedTimer waited;
                waited.start();
                while (self && m_port == -1 && m_lossPolicy != LossPolicy::none && waited.elapsed() < wait)
                    co_await pause(int(qMin<qint64>(250, wait - waited.elapsed())));
                if (!self)
                    co_return;
                continue;
            }
            m_restartTimes.append(now);
            appLogInfo(QStringLiteral("Restarting the embedded rclone (try %1 within a minute)").arg(m_restartTimes.size()));
            ok = co_await startInternal();
        }
        if (!self)
            co_return;
        if (!ok && !m_lockedConfig.isEmpty()) {
            // Starting again cannot help until a password is given: the
            // window says where; the restart from the settings starts it.
            appLogWarning(QStringLiteral("The embedded rclone is not started again: its configuration is encrypted "
                                         "and no password for it is set"));
            break;
        }
        if (ok) {
            const bool reselected = co_await pointInternalConnectionHere();
            if (!self)
                co_return;
            ConnectionController& ctl = ConnectionController::instance();
            if (!reselected && ctl.selectedConnection() && ctl.selectedConnection()->isInternal)
                ctl.setSelectedConnection(ConnectionInfo::copy(*ctl.selectedConnection()));
            appLogInfo(QStringLiteral("The embedded rclone runs again on port %1").arg(m_port));
            emit serverRecovered(m_port);
        }
    }
    if (self) {
        m_recovering = false;
        emit busyChanged();
    }
}

// --- Restart and update ----------------------------------------------------------------------

QCoro::Task<bool> EmbeddedRcloneManager::restart(bool logEnabled, QString logFilePath, QString logLevel,
                                                 QString globalFlags, QString configPath, QString rclonePath) {
    QPointer<EmbeddedRcloneManager> self(this);
    // Busy from the stop to the new selection: the window says "Connecting..."
    // for the whole restart, and its end is seen (busyChanged) even when it failed.
    ++m_busy;
    emit busyChanged();
    const auto done = [this, self](bool ok) {
        if (self) {
            --m_busy;
            emit busyChanged();
        }
        return ok;
    };
    co_await kill();
    if (!self)
        co_return false;
    restartsUnderWay().insert(this);
    const bool ok = co_await start(configPath, globalFlags, logFilePath, rclonePath, logEnabled, logLevel);
    restartsUnderWay().remove(this);
    if (!self)
        co_return ok;
    if (!ok) {
        appLogError(QStringLiteral("Failed to restart rclone"));
        co_return done(false);
    }
    const bool reselected = co_await pointInternalConnectionHere();
    if (!self)
        co_return true;
    ConnectionController& ctl = ConnectionController::instance();
    if (!reselected && ctl.selectedConnection())
        ctl.setSelectedConnection(ConnectionInfo::copy(*ctl.selectedConnection()));
    co_return done(true);
}

QCoro::Task<int> EmbeddedRcloneManager::selfUpdate() {
    QPointer<EmbeddedRcloneManager> self(this);
    // The executable that is actually run.
    const QString executable = getRcloneExecutablePath(m_settings.rclonePath);
    if (executable.isEmpty() || !QFileInfo(executable).isFile()) {
        appLogError(QStringLiteral("Rclone executable path is empty"));
        co_return noExecutable;
    }
#ifndef Q_OS_WIN
    // rclone replaces its own file: that needs the file and its folder writable.
    const QFileInfo file(executable);
    if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable()) {
        appLogError(QStringLiteral("Cannot update rclone: %1 is not writable by this user. Update it with the "
                                   "system's package manager, or choose an rclone of your own in the settings.")
                        .arg(executable));
        co_return notWritable;
    }
#endif
    if (m_port != -1) {
        co_await kill();
        if (!self)
            co_return updateFailed;
    }
    const QStringList updateArgs(QStringLiteral("selfupdate"));
#ifdef Q_OS_WIN
    const ProcessResult run = co_await platform::runElevated(executable, updateArgs);
#else
    const ProcessResult run = co_await platform::runProcess(executable, updateArgs);
#endif
    if (!self)
        co_return updateFailed;
    int result = updated;
    if (!run.started) {
        appLogError(QStringLiteral("rclone selfupdate did not run: ") + run.error);
        result = updateFailed;
    } else if (run.crashed || run.exitCode != 0) {
        appLogError(QStringLiteral("rclone selfupdate failed with exit code %1: %2")
                        .arg(run.exitCode)
                        .arg(QString::fromLocal8Bit(run.standardError).trimmed()));
        result = updateFailed;
    }
    const bool started = co_await startInternal();
    if (!self)
        co_return result;
    if (!started) {
        appLogError(QStringLiteral("Failed to start rclone after self update"));
        co_return notRestarted;
    }
    const bool reselected = co_await pointInternalConnectionHere();
    if (!reselected)
        co_await ConnectionController::instance().updateInternalConnectionInfo();
    co_return result;
}
