// The embedded rclone: a real /usr/bin/rclone started detached on a loopback port.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "model/global.h"
#include "model/rclone_settings.h"
#include "platform/process.h"
#include "support/fake_connection_followers.h"
#include "support/rc_test_helpers.h"
#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "support/scoped_home.h"
#include "util/alert_provider.h"
#include "support/temp_prefs.h"
#include "util/log.h"
#include "util/rclone_path.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
QStringList cmdlineOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& part : f.readAll().split('\0')) {
        if (!part.isEmpty())
            out << QString::fromLocal8Bit(part);
    }
    return out;
}

using rctest::logMentions;

int withAuthorization(const HttpStub& stub) {
    int n = 0;
    for (const HttpStub::Received& r : stub.received())
        n += r.hasHeader("Authorization") ? 1 : 0;
    return n;
}

void writeExecutable(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Runs rclone's interactive config to give the file a configuration password.
bool encryptConfig(const QString& configPath, const QString& password) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("rclone"), {QStringLiteral("config"), QStringLiteral("--config"), configPath});
    if (!p.waitForStarted())
        return false;
    const QList<std::pair<QByteArray, QByteArray>> dialogue{
        {"e/n/d/r/c/s/q>", "s"}, {"a/q>", "a"}, {"\npassword:", password.toUtf8()},
        {"\npassword:", password.toUtf8()}, {"c/u/q>", "q"}, {"e/n/d/r/c/s/q>", "q"}};
    QByteArray seen;
    qsizetype from = 0;
    for (const auto& [prompt, answer] : dialogue) {
        while (seen.indexOf(prompt, from) < 0) {
            if (!p.waitForReadyRead(10000)) {
                qWarning("rclone config said: %s", seen.constData());
                return false;
            }
            seen += p.readAll();
        }
        from = seen.indexOf(prompt, from) + prompt.size();
        p.write(answer + "\n");
    }
    p.waitForFinished(10000);
    QFile f(configPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll().startsWith("# Encrypted rclone configuration File");
}
} // namespace

class TestEmbeddedRcloneManager : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    QTemporaryDir m_dir;

    EmbeddedRcloneManager& mgr() { return *m_manager; }

    std::unique_ptr<EmbeddedRcloneManager> newManager() {
        auto m = std::make_unique<EmbeddedRcloneManager>();
        m->setPreferences(&m_prefs->prefs());
        m->setFirstPort(RcloneServer::freePort());
        m->setStartupProbe(50, 200);
        m->setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
        return m;
    }

    RcloneSettings plainSettings() const {
        RcloneSettings s;
        s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
        s.globalFlags = QString();
        return s;
    }

private slots:
    void initTestCase() {
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
    }

    void init() {
        m_secrets = installFakeSecretStore();
        forgetEmbeddedServerCredential();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        m_manager = newManager();
        EmbeddedRcloneManager::setInstance(m_manager.get());
        Global::logger().clear();
    }

    void cleanup() {
        if (m_manager) {
            QCoro::waitFor(mgr().kill());
            QCoro::waitFor(mgr().stop());
        }
        if (m_connections)
            QCoro::waitFor(m_connections->waitForSelection());
        EmbeddedRcloneManager::setInstance(nullptr);
        ConnectionController::setInstance(nullptr);
        m_manager.reset();
        m_connections.reset();
    }

    void argumentList_data() {
        QTest::addColumn<bool>("logEnabled");
        QTest::addColumn<QString>("logLevel");
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("passwordProgram");
        QTest::addColumn<QStringList>("expected");
        const QString addr = QStringLiteral("--rc-addr=127.0.0.1:6000");
        QTest::newRow("bare") << false << "" << "" << "" << "" << "" << QStringList{"rcd", addr};
        QTest::newRow("logging off ignores paths") << false << "INFO" << "/l/r.log" << " " << "" << ""
                                                   << QStringList{"rcd", addr};
        QTest::newRow("logging on, no level") << true << " " << "/l/r.log" << "" << "" << ""
                                              << QStringList{"rcd", addr, "--log-file", "/l/r.log"};
        QTest::newRow("everything")
            << true << "DEBUG" << "/l/r.log" << "--a;--b=1" << "/c/my rclone.conf" << "/opt/my app/nuvora"
            << QStringList{"rcd", addr, "--config", "/c/my rclone.conf", "--log-level", "DEBUG", "--log-file",
                           "/l/r.log", "--a", "--b=1", "--password-command", "\"/opt/my app/nuvora\" --password-command"};
    }
    void argumentList() {
        QFETCH(bool, logEnabled);
        QFETCH(QString, logLevel);
        QFETCH(QString, logFile);
        QFETCH(QString, flags);
        QFETCH(QString, config);
        QFETCH(QString, passwordProgram);
        QFETCH(QStringList, expected);
        RcloneSettings s;
        s.logEnabled = logEnabled;
        s.logLevel = logLevel;
        s.logFilePath = logFile;
        s.globalFlags = flags;
        s.configPath = config;
        const QStringList args = EmbeddedRcloneManager::buildArguments(6000, s, passwordProgram);
        QCOMPARE(args, expected);
        for (const QString& a : args)
            QVERIFY(!a.startsWith(QStringLiteral("--rc-user")) && !a.startsWith(QStringLiteral("--rc-pass")));
    }

    void settingsFromPreferences() {
        Preferences& p = m_prefs->prefs();
        RcloneSettings s = loadRcloneSettings(p);
        QCOMPARE(s.globalFlags, QString()); // no flag an older rclone refuses at the first start
        QVERIFY(!s.logEnabled && s.logFilePath.isEmpty() && s.logLevel.isEmpty());
        p.setString(QStringLiteral("vemto.rcloneLogFolder"), QStringLiteral("/var/x"));
        p.setString(QStringLiteral("vemto.rcloneLogLevel"), QStringLiteral("DEBUG"));
        QVERIFY(loadRcloneSettings(p).logFilePath.isEmpty()); // logging off
        p.setBool(QStringLiteral("vemto.rcloneLogEnabled"), true);
        s = loadRcloneSettings(p);
        QCOMPARE(s.logFilePath, QDir::toNativeSeparators(QStringLiteral("/var/x/rclone.log")));
        QCOMPARE(s.logLevel, QStringLiteral("DEBUG"));
        p.setString(QStringLiteral("vemto.rcloneLogFolder"), QString());
        p.setString(QStringLiteral("vemto.rcloneGlobalFlags"), QString());
        {
            // Without a folder: the documents folder of the user's home.
            ScopedHome home;
            QVERIFY(home.ok());
            s = loadRcloneSettings(p);
            QCOMPARE(s.logFilePath, home.home() + QStringLiteral("/Documents/rclone.log"));
        }
        QCOMPARE(s.globalFlags, QString());
    }

    void executableLookup() {
        const QString configured = m_dir.filePath(QStringLiteral("bin/my-rclone"));
        writeExecutable(configured, "#!/bin/sh\n");
        QCOMPARE(mgr().getRcloneExecutablePath(configured), configured);
        // A configured path that does not exist: beside our executable, else on PATH.
        const QString missing = m_dir.filePath(QStringLiteral("nope/rclone"));
        QCOMPARE(mgr().getRcloneExecutablePath(missing), QStandardPaths::findExecutable(QStringLiteral("rclone")));
        const QString beside = m_dir.filePath(QStringLiteral("bin/rclone"));
        writeExecutable(beside, "#!/bin/sh\n");
        QCOMPARE(mgr().getRcloneExecutablePath(missing), beside);
        QFile::remove(beside);
    }

    void aTakenPortIsSkipped() {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        mgr().setFirstPort(taken.serverPort());
        QVERIFY(EmbeddedRcloneManager::isPortInUse(taken.serverPort()));
        const int port = mgr().getAvailablePort();
        QVERIFY(port > taken.serverPort());
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QVERIFY(mgr().port() > taken.serverPort());
        const QStringList cmd = cmdlineOf(mgr().processId());
        QVERIFY2(cmd.contains(QStringLiteral("--rc-addr=127.0.0.1:%1").arg(mgr().port())), qPrintable(cmd.join(' ')));
        // The credential is in the environment, never on the command line or in the log.
        const QString credential = QCoro::waitFor(embeddedServerCredential());
        QCOMPARE(credential.size(), 32);
        for (const QString& part : cmd)
            QVERIFY2(!part.contains(credential), qPrintable(part));
        QVERIFY(!logMentions(credential));
        // The server answers our credential.
        ConnectionInfoPtr internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        // Before any probe the embedded server is taken to run on our own system.
        QCOMPARE(internal->os(), QStringLiteral("linux"));
        QCOMPARE(QCoro::waitFor(API::getVersion(internal)).statusCode, 200);
        QCOMPARE(m_prefs->prefs().getString(QStringLiteral("vemto.rcloneLocation")),
                 QStandardPaths::findExecutable(QStringLiteral("rclone")));
    }

    void aFlagRcloneDoesNotKnowIsDroppedOnRetry() {
        RcloneSettings s = plainSettings();
        s.globalFlags = QStringLiteral("--s3-directory-markers");
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(logMentions(QStringLiteral("Retrying without --s3-directory-markers")));
        QVERIFY(!cmdlineOf(mgr().processId()).contains(QStringLiteral("--s3-directory-markers")));
    }

    // The settings of a first start (nothing stored) start rclone at the first try.
    void theFirstStartNeedsNoRetry() {
        RcloneSettings s = loadRcloneSettings(m_prefs->prefs());
        s.configPath = plainSettings().configPath; // not the user's own file
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(!logMentions(QStringLiteral("Retrying")));
        QVERIFY(!m_prefs->prefs().contains(EmbeddedRcloneManager::kRefusesMarkersKey));
    }

    // Only an rclone beside the program counts as shipped with it.
    void theRcloneBesideTheProgram() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        mgr().setOwnExecutablePath(dir.filePath(QStringLiteral("nuvora")));
        QVERIFY(!mgr().usesRcloneBesideProgram()); // the system's rclone
        QFile beside(dir.filePath(QStringLiteral("rclone")));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QVERIFY(mgr().usesRcloneBesideProgram());
        mgr().setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
    }

    void aStartThatFailsIsNotRetriedWithoutTheMarkersFlag() {
        RcloneSettings s = plainSettings();
        s.globalFlags = QStringLiteral("--no-such-flag");
        QVERIFY(!QCoro::waitFor(mgr().start(s)));
        QCOMPARE(mgr().port(), -1);
        QVERIFY(!logMentions(QStringLiteral("Retrying")));
        QVERIFY(logMentions(QStringLiteral("Failed to start rclone on port")));
    }

    void ourRunningServerIsReused() {
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const int port = mgr().port();
        const qint64 pid = mgr().processId();
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(port));
        QVERIFY(m_connections->selectedConnection()->isInternal);

        auto second = newManager();
        QVERIFY(QCoro::waitFor(second->start(plainSettings())));
        QCOMPARE(second->port(), port);
        QCOMPARE(second->processId(), pid); // nothing new started: the running one is taken as ours
        QVERIFY(logMentions(QStringLiteral("Rclone is already running on port %1").arg(port)));
        QVERIFY(platform::processAlive(pid));
    }

    void aForeignServerIsNotReused() {
        RcloneServer foreign; // answers another account: 401 to ours
        QVERIFY2(foreign.start(), qPrintable(foreign.lastError()));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(foreign.port()));
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QVERIFY(mgr().port() != foreign.port());
        QVERIFY(mgr().processId() > 0);
        QVERIFY(foreign.isRunning());
    }

    void killStopsOnlyOurServer() {
        RcloneServer unrelated;
        QVERIFY2(unrelated.start(), qPrintable(unrelated.lastError()));
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 pid = mgr().processId();
        QVERIFY(platform::processAlive(pid));
        QCoro::waitFor(mgr().kill());
        QCOMPARE(mgr().port(), -1);
        QVERIFY(!platform::processAlive(pid));
        QVERIFY(unrelated.isRunning());
        QCOMPARE(unrelated.call(QStringLiteral("core/version")).status, 200);
        // Without a known server, kill does nothing.
        QCoro::waitFor(mgr().kill());
    }

    void restartFollowsTheNewPort() {
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(mgr().port()));
        QCoro::waitFor(m_connections->waitForSelection());
        const qint64 oldPid = mgr().processId();
        mgr().setFirstPort(RcloneServer::freePort());
        const RcloneSettings s = plainSettings();
        QVERIFY(QCoro::waitFor(mgr().restart(s.logEnabled, s.logFilePath, s.logLevel, s.globalFlags, s.configPath, s.rclonePath)));
        QVERIFY(!platform::processAlive(oldPid));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(mgr().port());
        QCOMPARE(m_connections->internalConnection()->remoteAddress, address);
        QCOMPARE(m_connections->selectedConnection()->remoteAddress, address);
        QCoro::waitFor(m_connections->waitForSelection());
        QVERIFY(m_connections->selectedConnection()->isConnected);
        QVERIFY(m_prefs->prefs().getString(ConnectionController::kInternalConnectionKey).contains(address));
    }

    void passwordCommandWithASpaceInThePath() {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("enc.conf"));
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[loc]\ntype = local\n");
        }
        QVERIFY(encryptConfig(config, QStringLiteral("s3cret")));
        // Our own program answers rclone's password command; here a stand-in in a folder with a space.
        QDir().mkpath(dir.filePath(QStringLiteral("my app")));
        const QString program = dir.filePath(QStringLiteral("my app/nuvora"));
        writeExecutable(program, "#!/bin/sh\n[ \"$1\" = --password-command ] && echo s3cret\n");
        m_secrets->values.insert(QStringLiteral("vemto.rcloneConfigPassword"), QStringLiteral("s3cret"));
        mgr().setOwnExecutablePath(program);
        RcloneSettings s = plainSettings();
        s.configPath = config;
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        ConnectionInfoPtr internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        m_connections->replaceSelectionForTests(internal);
        const API::HttpResponse r = QCoro::waitFor(API::post(QStringLiteral("config/listremotes")));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.json()->value(QStringLiteral("remotes")).toArray().first().toString(), QStringLiteral("loc"));
        QVERIFY(!logMentions(QStringLiteral("s3cret")));
    }

    // An encrypted configuration whose password rclone takes some way of its
    // own (its environment, "--password-command" among the extra flags,
    // anywhere, as one piece or two) and no stored password: our rclone
    // starts and reads the configuration; nothing says no password is set.
    void aPasswordRcloneTakesItselfStartsIt_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("flags");
        QTest::newRow("RCLONE_CONFIG_PASS") << QByteArray("RCLONE_CONFIG_PASS") << "s3cret" << "";
        QTest::newRow("RCLONE_PASSWORD_COMMAND") << QByteArray("RCLONE_PASSWORD_COMMAND") << "@command" << "";
        QTest::newRow("the flag first") << QByteArray() << "" << "--password-command;@command";
        QTest::newRow("the flag after another flag") << QByteArray() << "" << "--transfers=2;--password-command;@command";
        QTest::newRow("the flag with =") << QByteArray() << "" << "--transfers=2;--password-command=@command";
    }
    void aPasswordRcloneTakesItselfStartsIt() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, value);
        QFETCH(QString, flags);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("enc.conf"));
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[loc]\ntype = local\n");
        }
        QVERIFY(encryptConfig(config, QStringLiteral("s3cret")));
        const QString command = dir.filePath(QStringLiteral("pw.sh"));
        writeExecutable(command, "#!/bin/sh\necho s3cret\n");
        QVERIFY(m_secrets->values.isEmpty());
        if (!variable.isEmpty())
            qputenv(variable.constData(), QString(value).replace(QStringLiteral("@command"), command).toUtf8());
        const auto unset = qScopeGuard([&variable] {
            if (!variable.isEmpty())
                qunsetenv(variable.constData());
        });
        RcloneSettings s = plainSettings();
        s.configPath = config;
        s.globalFlags = QString(flags).replace(QStringLiteral("@command"), command);
        QSignalSpy started(&mgr(), &EmbeddedRcloneManager::processStarted);
        QVERIFY2(QCoro::waitFor(mgr().start(s)), qPrintable(mgr().lastStartFailure()));
        QVERIFY(mgr().lockedConfigPath().isEmpty());
        QVERIFY(!logMentions(QStringLiteral("no password for it is set")));
        QCOMPARE(started.count(), 1);
        ConnectionInfoPtr internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        m_connections->replaceSelectionForTests(internal);
        const API::HttpResponse r = QCoro::waitFor(API::post(QStringLiteral("config/listremotes")));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.json()->value(QStringLiteral("remotes")).toArray().first().toString(), QStringLiteral("loc"));
    }

    void selfUpdateReportsTheUpdatersStatus() {
        // A stand-in rclone whose update fails; otherwise it is the real one.
        const QString wrapper = m_dir.filePath(QStringLiteral("bin/rclone-wrapper"));
        writeExecutable(wrapper, "#!/bin/sh\n[ \"$1\" = selfupdate ] && { echo 'no network' >&2; exit 3; }\nexec rclone \"$@\"\n");
        RcloneSettings s = plainSettings();
        s.rclonePath = wrapper;
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(mgr().port()));
        const qint64 before = mgr().processId();
        QCOMPARE(QCoro::waitFor(mgr().selfUpdate()), int(EmbeddedRcloneManager::updateFailed));
        QVERIFY(logMentions(QStringLiteral("exit code 3")));
        QVERIFY(mgr().port() > 0); // started again
        QVERIFY(mgr().processId() != before);
        QVERIFY(!platform::processAlive(before));
        QCOMPARE(m_connections->internalConnection()->remoteAddress, QStringLiteral("http://127.0.0.1:%1").arg(mgr().port()));
    }

    void selfUpdateRefusesAnExecutableItCannotReplace() {
        if (::geteuid() == 0)
            QSKIP("root can write everywhere");
        QDir().mkpath(m_dir.filePath(QStringLiteral("ro")));
        const QString ro = m_dir.filePath(QStringLiteral("ro/rclone"));
        writeExecutable(ro, "#!/bin/sh\nexec rclone \"$@\"\n");
        QFile(m_dir.filePath(QStringLiteral("ro"))).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        RcloneSettings s = plainSettings();
        s.rclonePath = ro;
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QCOMPARE(QCoro::waitFor(mgr().selfUpdate()), int(EmbeddedRcloneManager::notWritable));
        QVERIFY(mgr().port() > 0); // left running
        QFile(m_dir.filePath(QStringLiteral("ro"))).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // --- The credential goes only to a server proven ours -------------------------------

    // An earlier run's record points at a port a foreign server now holds (one
    // answering 200, one 404): it never sees the credential, and ours starts elsewhere.
    void aForeignServerOnTheRecordedPortNeverSeesTheCredential_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("answers 200") << 200;
        QTest::newRow("answers 404") << 404;
    }
    void aForeignServerOnTheRecordedPortNeverSeesTheCredential() {
        QFETCH(int, status);
        HttpStub foreign;
        QVERIFY(foreign.listen());
        foreign.setResponse({status, R"({"pid":1,"version":"v9.9.9","os":"linux"})", false});
        // As an earlier run left it: the record and the internal entry both on that port.
        m_prefs->prefs().setString(EmbeddedRcloneManager::kRecordKey,
                                   QStringLiteral("%1:%2").arg(QCoreApplication::applicationPid()).arg(foreign.port()));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(foreign.port()));
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionController again(m_followers);
        QCoro::waitFor(again.init(&m_prefs->prefs())); // a new run loads and tests the entry
        QCoro::waitFor(again.waitForSelection());

        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QVERIFY(mgr().port() != foreign.port());
        QCOMPARE(withAuthorization(foreign), 0);
        QVERIFY(!m_prefs->prefs().getString(ConnectionController::kInternalConnectionKey).isEmpty());
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey),
                 QStringLiteral("%1:%2").arg(mgr().processId()).arg(mgr().port()));
    }

    // An rclone we started, proven ours by its process id, that has no account
    // (its credential does not reach it): it answers the version as any rclone
    // does and refuses what needs the account, so it is not connected. Ours
    // with the account is, and that it accepted the account is kept for the
    // connection test until the server is stopped.
    void anRcloneOfOursWithoutTheAccountIsNotConnected() {
        const QString deaf = m_dir.filePath(QStringLiteral("bin/rclone-without-account"));
        writeExecutable(deaf, "#!/bin/sh\nunset RCLONE_RC_USER RCLONE_RC_PASS\nexec rclone \"$@\"\n");
        RcloneSettings s = plainSettings();
        s.rclonePath = deaf;
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        ConnectionInfoPtr internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        QVERIFY(!API::ownServerAccepts(QUrl(internal->remoteAddress), API::typedHttpHeader(*internal)));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(mgr().port()));
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionInfoPtr selected = m_connections->selectedConnection();
        QVERIFY(selected && selected->isInternal);
        QCOMPARE(selected->rcloneVersion, QStringLiteral("v1.60.1-DEV")); // it answered as rclone
        QVERIFY(!selected->isConnected);
        QVERIFY(logMentions(QStringLiteral("rc/noopauth: status 403")));

        QCoro::waitFor(mgr().kill());
        s.rclonePath = QString();
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        QVERIFY(API::ownServerAccepts(QUrl(internal->remoteAddress), API::typedHttpHeader(*internal)));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(mgr().port()));
        QCoro::waitFor(m_connections->waitForSelection());
        selected = m_connections->selectedConnection();
        QVERIFY(selected && selected->isInternal);
        QVERIFY(selected->isConnected);
        const QUrl stopped(internal->remoteAddress);
        QCoro::waitFor(mgr().kill());
        QVERIFY(!API::ownServerAccepts(stopped, API::typedHttpHeader(*internal)));
    }

    // A port taken between the look for a free one and rclone's start: rclone
    // cannot bind, and the program on the port sees no credential.
    void aPortTakenDuringTheStartNeverSeesTheCredential() {
        HttpStub foreign;
        QVERIFY(foreign.listen());
        int calls = 0;
        mgr().setPortChooser(
            [&](int from) { return calls++ == 0 ? foreign.port() : EmbeddedRcloneManager::availablePortFrom(from); });
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QVERIFY(mgr().port() != foreign.port());
        QCOMPARE(withAuthorization(foreign), 0);
    }

    // Several programs starting at once find the same ports free and lose them
    // one after another: the start goes on looking above each port it lost
    // until rclone binds one.
    void aStartLosingSeveralPortsInARowStillStarts() {
        std::vector<std::unique_ptr<HttpStub>> others;
        for (int i = 0; i < 6; ++i) {
            others.push_back(std::make_unique<HttpStub>());
            QVERIFY(others.back()->listen());
        }
        QList<int> asked;
        mgr().setPortChooser([&](int from) {
            asked << from;
            const qsizetype lost = asked.size() - 1;
            return lost < qsizetype(others.size()) ? others[size_t(lost)]->port()
                                                   : EmbeddedRcloneManager::availablePortFrom(from);
        });
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QCOMPARE(asked.size(), qsizetype(others.size()) + 1);
        for (qsizetype i = 1; i < asked.size(); ++i)
            QCOMPARE(asked[i], others[size_t(i - 1)]->port() + 1); // above the port just lost
        for (const auto& other : others) {
            QVERIFY(mgr().port() != other->port());
            QCOMPARE(withAuthorization(*other), 0);
        }
        const ConnectionInfoPtr internal = QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(mgr().port()));
        QVERIFY(API::ownServerAccepts(QUrl(internal->remoteAddress), API::typedHttpHeader(*internal)));
    }

    // --- No built-in credential ----------------------------------------------------------

    void aRandomCredentialIsMadeAndStored() {
        QVERIFY(!m_secrets->values.contains(kEmbeddedCredentialKey));
        const QString first = QCoro::waitFor(embeddedServerCredential());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
        QCOMPARE(m_secrets->values.value(kEmbeddedCredentialKey), first);
        QVERIFY(!embeddedServerCredentialIsForThisRunOnly());
        // A stored value is used as it is; another run makes another random one.
        forgetEmbeddedServerCredential();
        QCOMPARE(QCoro::waitFor(embeddedServerCredential()), first);
        m_secrets->values.clear();
        forgetEmbeddedServerCredential();
        QVERIFY(QCoro::waitFor(embeddedServerCredential()) != first);
        // 2000 fresh values: all different, 32 hex digits, about half of their bits set.
        QSet<QString> seen;
        qint64 ones = 0;
        for (int i = 0; i < 2000; ++i) {
            const QString c = makeRandomCredential();
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(c).hasMatch());
            seen.insert(c);
            for (QChar ch : c)
                ones += qPopulationCount(quint32(ch.digitValue() >= 0 ? ch.digitValue() : ch.unicode() - 'a' + 10));
        }
        QCOMPARE(seen.size(), 2000);
        const double share = double(ones) / (2000.0 * 128.0);
        QVERIFY2(share > 0.49 && share < 0.51, qPrintable(QString::number(share)));
        m_secrets->values.insert(kEmbeddedCredentialKey, QStringLiteral("chosen by the user"));
        forgetEmbeddedServerCredential();
        QCOMPARE(QCoro::waitFor(embeddedServerCredential()), QStringLiteral("chosen by the user"));
    }

    // Without a secret store: a value for this run only, and an earlier run's
    // rclone (deaf to it) is stopped by its process id, not reused.
    void withoutASecretStoreTheCredentialLastsOneRun() {
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 earlier = mgr().processId();
        m_secrets->failing = true;
        forgetEmbeddedServerCredential();
        const QString thisRun = QCoro::waitFor(embeddedServerCredential());
        QVERIFY(embeddedServerCredentialIsForThisRunOnly());
        QVERIFY(!thisRun.isEmpty());
        auto second = newManager();
        QVERIFY(QCoro::waitFor(second->start(plainSettings())));
        QVERIFY(second->processId() != earlier);
        QTRY_VERIFY_WITH_TIMEOUT(!platform::processAlive(earlier), 10000);
        QVERIFY(logMentions(QStringLiteral("does not answer; it is stopped")));
        QCoro::waitFor(second->kill());
    }

    // --- No rclone left behind, and no time lost ------------------------------------------

    // A recorded rclone proven ours is adopted as ours: stopping goes to it.
    void anAdoptedRcloneIsStoppedAsOurs() {
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 pid = mgr().processId();
        auto second = newManager(); // the next run
        QVERIFY(QCoro::waitFor(second->start(plainSettings())));
        QCOMPARE(second->processId(), pid);
        second->stopOwnProcessNow(); // what a quit with "vemto.killRcloneWithApp" does
        QTRY_VERIFY_WITH_TIMEOUT(!platform::processAlive(pid), 10000);
        QVERIFY(!m_prefs->prefs().contains(EmbeddedRcloneManager::kRecordKey));
    }

    // Once rclone refused "--s3-directory-markers", the same rclone is started without it at once.
    void aRefusedFlagIsLeftOutNextTime() {
        RcloneSettings s = plainSettings();
        s.globalFlags = QStringLiteral("--s3-directory-markers;--use-mmap");
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(logMentions(QStringLiteral("Retrying without --s3-directory-markers")));
        QVERIFY(m_prefs->prefs().contains(EmbeddedRcloneManager::kRefusesMarkersKey));
        QCoro::waitFor(mgr().kill());
        Global::logger().clear();
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(!logMentions(QStringLiteral("Retrying")));
        QVERIFY(logMentions(QStringLiteral("Starting without --s3-directory-markers")));
        const QStringList cmd = cmdlineOf(mgr().processId());
        QVERIFY(!cmd.contains(QStringLiteral("--s3-directory-markers")));
        QVERIFY(cmd.contains(QStringLiteral("--use-mmap")));
    }

    // What rclone says when it ends at once reaches the window as one alert.
    void rclonesErrorOutputBecomesAnAlert() {
        AlertNotifier& alerts = AlertNotifier::instance();
        while (alerts.state().show)
            alerts.clearAlert();
        alerts.forgetToldKinds();
        RcloneSettings s = plainSettings();
        s.globalFlags = QStringLiteral("--no-such-flag");
        QVERIFY(!QCoro::waitFor(mgr().start(s)));
        QVERIFY(alerts.state().show);
        QVERIFY2(alerts.state().message.contains(QStringLiteral("no-such-flag")), qPrintable(alerts.state().message));
        QVERIFY(mgr().lastErrorOutput().contains(QStringLiteral("unknown flag")));
        alerts.clearAlert();
        QVERIFY(!QCoro::waitFor(mgr().start(s))); // the same failure again: told once per run
        QVERIFY(!alerts.state().show);
    }

    // --- Which configuration file rclone reads ------------------------------------------------

    // rclone's own order: the settings' file, "--config" among the flags,
    // RCLONE_CONFIG, rclone.conf beside the executable, the config folder
    // (XDG_CONFIG_HOME or ~/.config), then ~/.rclone.conf. Missing files are
    // passed over; with none, the config folder's file is the one rclone makes.
    void configFileFor_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<bool>("withXdg");
        QTest::addColumn<QStringList>("existing"); // beside, xdg, dotconfig, hidden
        QTest::addColumn<QString>("expected");     // settings, flag, env, or one of the above
        const QStringList all{"beside", "xdg", "dotconfig", "hidden"};
        QTest::newRow("settings' file first") << QString() << true << true << all << "settings";
        QTest::newRow("--config=path") << "-v;--config=@flag" << true << true << all << "flag";
        QTest::newRow("--config path") << "--config;@flag;-v" << true << true << all << "flag";
        QTest::newRow("RCLONE_CONFIG") << "-v" << true << true << all << "env";
        QTest::newRow("beside the executable") << QString() << false << true << all << "beside";
        QTest::newRow("XDG_CONFIG_HOME") << QString() << false << true << QStringList{"xdg", "dotconfig", "hidden"}
                                         << "xdg";
        QTest::newRow("~/.config without XDG") << QString() << false << false
                                               << QStringList{"xdg", "dotconfig", "hidden"} << "dotconfig";
        QTest::newRow("~/.rclone.conf") << QString() << false << true << QStringList{"hidden"} << "hidden";
        QTest::newRow("none: the XDG folder's") << QString() << false << true << QStringList() << "xdg";
        QTest::newRow("none: ~/.config's") << QString() << false << false << QStringList() << "dotconfig";
    }

    void configFileFor() {
        QFETCH(QString, flags);
        QFETCH(bool, fromEnvironment);
        QFETCH(bool, withXdg);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QMap<QString, QString> paths{
            {QStringLiteral("settings"), dir.filePath(QStringLiteral("settings.conf"))},
            {QStringLiteral("flag"), dir.filePath(QStringLiteral("flag.conf"))},
            {QStringLiteral("env"), dir.filePath(QStringLiteral("env.conf"))},
            {QStringLiteral("beside"), dir.filePath(QStringLiteral("bin/rclone.conf"))},
            {QStringLiteral("xdg"), dir.filePath(QStringLiteral("xdg/rclone/rclone.conf"))},
            {QStringLiteral("dotconfig"), dir.filePath(QStringLiteral("home/.config/rclone/rclone.conf"))},
            {QStringLiteral("hidden"), dir.filePath(QStringLiteral("home/.rclone.conf"))}};
        for (const QString& key : paths.keys()) {
            QVERIFY(QDir().mkpath(QFileInfo(paths.value(key)).absolutePath()));
            if (existing.contains(key) || key == QLatin1String("settings") || key == QLatin1String("flag") ||
                key == QLatin1String("env")) {
                QFile f(paths.value(key));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray oldHome = qgetenv("HOME"), oldXdg = qgetenv("XDG_CONFIG_HOME"),
                         oldConfig = qgetenv("RCLONE_CONFIG");
        const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME"),
                   hadConfig = qEnvironmentVariableIsSet("RCLONE_CONFIG");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (hadXdg)
                qputenv("XDG_CONFIG_HOME", oldXdg);
            else
                qunsetenv("XDG_CONFIG_HOME");
            if (hadConfig)
                qputenv("RCLONE_CONFIG", oldConfig);
            else
                qunsetenv("RCLONE_CONFIG");
        });
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        if (withXdg)
            qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
        else
            qunsetenv("XDG_CONFIG_HOME");
        if (fromEnvironment)
            qputenv("RCLONE_CONFIG", paths.value(QStringLiteral("env")).toLocal8Bit());
        else
            qunsetenv("RCLONE_CONFIG");
        RcloneSettings s;
        s.configPath = expected == QLatin1String("settings") ? paths.value(QStringLiteral("settings")) : QString();
        s.globalFlags = QString(flags).replace(QStringLiteral("@flag"), paths.value(QStringLiteral("flag")));
        const QString executable = dir.filePath(QStringLiteral("bin/rclone"));
        QCOMPARE(EmbeddedRcloneManager::configFileFor(s, executable), paths.value(expected));
    }

    // --- An encrypted configuration without its password -----------------------------------

    // rclone lost while its configuration became encrypted and no password is
    // set: the start finds it, says so (the window listens for the change),
    // and recovery stops there instead of trying again and again. The password
    // given then starts it, and the notice's reason is gone.
    void aLockedConfigurationStopsRecoveryAndIsTold() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("enc.conf"));
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[loc]\ntype = local\n");
        }
        const QString program = dir.filePath(QStringLiteral("nuvora"));
        writeExecutable(program, "#!/bin/sh\n[ \"$1\" = --password-command ] && echo s3cret\n");
        mgr().setOwnExecutablePath(program);
        RcloneSettings s = plainSettings();
        s.configPath = config;
        mgr().setLossPolicy(EmbeddedRcloneManager::LossPolicy::restart);
        const auto noPolicy = qScopeGuard([this] { mgr().setLossPolicy(EmbeddedRcloneManager::LossPolicy::none); });
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(mgr().lockedConfigPath().isEmpty());
        QVERIFY(encryptConfig(config, QStringLiteral("s3cret")));

        QSignalSpy changed(&mgr(), &EmbeddedRcloneManager::lockedConfigChanged);
        QSignalSpy started(&mgr(), &EmbeddedRcloneManager::processStarted);
        QSignalSpy lost(&mgr(), &EmbeddedRcloneManager::serverLost);
        QVERIFY(platform::forceEndProcess(mgr().processId()));
        QVERIFY2(lost.wait(10000) || lost.count() > 0, "the ended rclone was not seen");
        QTRY_VERIFY2_WITH_TIMEOUT(!mgr().lockedConfigPath().isEmpty(), "the encrypted configuration was not found",
                                  30000);
        QCOMPARE(mgr().lockedConfigPath(), config);
        QVERIFY2(changed.count() == 1, "the change of the locked configuration was not told");
        // Recovery ends at the first try: its end or a second try, whichever comes first.
        const QString secondTry = QStringLiteral("Restarting the embedded rclone (try 2 within a minute)");
        QTRY_VERIFY2_WITH_TIMEOUT(!mgr().isBusy() || logMentions(secondTry), "recovery neither ended nor tried again",
                                  30000);
        QVERIFY2(!logMentions(secondTry), "recovery tries again although the configuration is locked");
        QVERIFY(logMentions(QStringLiteral("is not started again: its configuration is encrypted")));
        QCOMPARE(started.count(), 0);
        QCOMPARE(mgr().port(), -1);

        // The password given: a start runs, and the change is told again.
        m_secrets->values.insert(QStringLiteral("vemto.rcloneConfigPassword"), QStringLiteral("s3cret"));
        QVERIFY(QCoro::waitFor(mgr().start(s)));
        QVERIFY(mgr().lockedConfigPath().isEmpty());
        QVERIFY2(changed.count() == 2, "the locked configuration's end was not told");
        QCOMPARE(started.count(), 1);
    }

    // --- Connected means connected -----------------------------------------------------------

    // Killed from outside: the exit is seen at once and the server is started again.
    void aKilledRcloneIsRestarted() {
        mgr().setLossPolicy(EmbeddedRcloneManager::LossPolicy::restart);
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(mgr().port()));
        QCoro::waitFor(m_connections->waitForSelection());
        const qint64 pid = mgr().processId();
        QSignalSpy lost(&mgr(), &EmbeddedRcloneManager::serverLost);
        QSignalSpy recovered(&mgr(), &EmbeddedRcloneManager::serverRecovered);
        QVERIFY(platform::forceEndProcess(pid));
        QVERIFY(lost.wait(10000));
        QVERIFY(recovered.wait(30000));
        QVERIFY(mgr().processId() != pid);
        QVERIFY(platform::processAlive(mgr().processId()));
        QVERIFY(logMentions(QStringLiteral("Restarting the embedded rclone (try 1 within a minute)")));
        QCOMPARE(m_connections->internalConnection()->remoteAddress,
                 QStringLiteral("http://127.0.0.1:%1").arg(mgr().port()));
        QCoro::waitFor(m_connections->waitForSelection());
        QVERIFY(m_connections->selectedConnection()->isConnected);
        mgr().setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
    }

    // The main window owns the record of the rclone it started, and holds
    // what it last read of the shared file. Meanwhile another window records
    // an rclone of its own there. When the main window's rclone ends, it
    // removes only its own record: the file keeps the other window's, and the
    // next window finds that rclone running.
    void theOwnerOfTheRecordLeavesARecordWrittenSinceAlone() {
        // Another process's store over the same file (see below: through a link).
        QTemporaryDir linkDir;
        QVERIFY(linkDir.isValid());
        const QString linked = linkDir.filePath(QStringLiteral("prefs"));
        QVERIFY(QFile::link(m_prefs->dir(), linked));
        Preferences otherPrefs(linked + QStringLiteral("/nuvora.ini"));
        // The other window's own rclone.
        auto other = newManager();
        other->setPreferences(&otherPrefs);
        auto endOther = qScopeGuard([&] {
            QCoro::waitFor(other->kill());
            QCoro::waitFor(other->stop());
        });
        QVERIFY(QCoro::waitFor(other->start(plainSettings())));
        const qint64 otherPid = other->processId();
        const QString otherRecord = QStringLiteral("%1:%2").arg(otherPid).arg(other->port());
        otherPrefs.remove(EmbeddedRcloneManager::kRecordKey);

        // The main window starts its rclone and records it.
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 mainPid = mgr().processId();
        QVERIFY(mainPid != otherPid);
        const QString mainRecord = QStringLiteral("%1:%2").arg(mainPid).arg(mgr().port());
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey), mainRecord);

        // The other window records its rclone; the main window's store has not read the file since.
        otherPrefs.reload();
        otherPrefs.setString(EmbeddedRcloneManager::kRecordKey, otherRecord);
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey), mainRecord);

        // The main window's rclone ends.
        QSignalSpy lost(&mgr(), &EmbeddedRcloneManager::serverLost);
        QVERIFY(platform::forceEndProcess(mainPid));
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() == 1, 10000);
        QCOMPARE(mgr().port(), -1);

        m_prefs->prefs().reload();
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey), otherRecord);
        // The next window finds the rclone that runs.
        auto next = newManager();
        QVERIFY(QCoro::waitFor(next->start(plainSettings())));
        QCOMPARE(next->processId(), otherPid);
        QCOMPARE(next->port(), other->port());
        QCoro::waitFor(next->stop());
    }

    // A second window holds what it last read of the shared preference file.
    // The rclone it used ends, the main window starts a new one and records
    // it: the second window decides from the file as it is now, finds the new
    // rclone and leaves its record alone.
    void aSecondWindowFindsTheRcloneTheMainWindowRecordedSince() {
        // The second window is another process with a store of its own over
        // the same file; one process's stores over one path share what they
        // read, so its store is opened through a link to the folder.
        QTemporaryDir linkDir;
        QVERIFY(linkDir.isValid());
        const QString linked = linkDir.filePath(QStringLiteral("prefs"));
        QVERIFY(QFile::link(m_prefs->dir(), linked));
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 firstPid = mgr().processId();
        // The second window opens after the main window recorded its rclone, and takes that one.
        Preferences secondPrefs(linked + QStringLiteral("/nuvora.ini"));
        auto second = newManager();
        second->setPreferences(&secondPrefs);
        auto endSecond = qScopeGuard([&] { QCoro::waitFor(second->stop()); });
        QVERIFY(QCoro::waitFor(second->start(plainSettings())));
        QCOMPARE(second->processId(), firstPid);

        QSignalSpy mainLost(&mgr(), &EmbeddedRcloneManager::serverLost);
        QSignalSpy secondLost(second.get(), &EmbeddedRcloneManager::serverLost);
        QVERIFY(platform::forceEndProcess(firstPid));
        QTRY_VERIFY_WITH_TIMEOUT(mainLost.count() == 1 && secondLost.count() == 1, 10000);
        QCOMPARE(second->port(), -1);

        // The main window starts a new rclone and records it.
        mgr().setFirstPort(RcloneServer::freePort());
        QVERIFY(QCoro::waitFor(mgr().start(plainSettings())));
        const qint64 newPid = mgr().processId();
        const int newPort = mgr().port();
        QVERIFY(newPid != firstPid);
        const QString newRecord = QStringLiteral("%1:%2").arg(newPid).arg(newPort);
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey), newRecord);

        QVERIFY2(QCoro::waitFor(second->checkCurrentRcloneProcess()),
                 "the second window did not find the rclone the main window recorded");
        QCOMPARE(second->processId(), newPid);
        QCOMPARE(second->port(), newPort);
        QVERIFY(platform::processAlive(newPid));
        QVERIFY(EmbeddedRcloneManager::isOurRcloneProcess(newPid, newPort));
        // Nothing else started, and the file still holds the main window's record.
        QCOMPARE(mgr().processId(), newPid);
        m_prefs->prefs().reload();
        QCOMPARE(m_prefs->prefs().getString(EmbeddedRcloneManager::kRecordKey), newRecord);
        secondPrefs.reload();
        QCOMPARE(secondPrefs.getString(EmbeddedRcloneManager::kRecordKey), newRecord);
    }
};

QTEST_GUILESS_MAIN(TestEmbeddedRcloneManager)
#include "tst_embedded_rclone_manager.moc"
