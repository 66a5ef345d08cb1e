/*
 * Brings up a complete program-side rclone for a test case and runs calls and a throttled copy on
 * it. start() builds the pieces in order of dependence: config file, secrets and preferences,
 * connections, manager, optional proxy, the selected connection, then database and job monitor.
 * Asynchronous steps are waited for in place, so the caller gets either a ready setup or false
 * with the reason in m_error. ownCall() and startSlowCopy() rely on the connection selected there.
 */
#include "support/own_rclone.h"

#include "controller/api/api.h"
#include "controller/embedded_credential.h"
#include "controller/tab_config.h"
#include "model/rclone_settings.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

namespace rctest {

RcloneSettings OwnRclone::settings() const {
    RcloneSettings s;
    s.configPath = m_dir.filePath(QStringLiteral("rclone.conf"));
    return s;
}

// Uses the preferences start() creates, so it can be called only after they exist. start() makes
// its own manager here too, which gives both the same executable path.
std::unique_ptr<EmbeddedRcloneManager> OwnRclone::managerOfAnotherWindow() {
    auto other = std::make_unique<EmbeddedRcloneManager>();
    other->setPreferences(&m_prefs->prefs());
    other->setStartupProbe(50, 400);
    other->setOwnExecutablePath(m_dir.filePath(QStringLiteral("bin/nuvora")));
    return other;
}

bool OwnRclone::start(const Options& options) {
    QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
    QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
    if (!conf.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("rclone.conf not written: ") + conf.errorString();
        return false;
    }
    // Opening for writing has already created the file; closed at once, it stays empty.
    conf.close();
    m_secrets = installFakeSecretStore();
    forgetEmbeddedServerCredential();
    m_prefs = std::make_unique<TempPrefs>();
    m_connections = std::make_unique<ConnectionController>(m_followers);
    ConnectionController::setInstance(m_connections.get());
    QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
    m_manager = managerOfAnotherWindow();
    m_manager->setFirstPort(RcloneServer::freePort());
    EmbeddedRcloneManager::setInstance(m_manager.get());
    m_manager->setLossPolicy(options.lossPolicy);
    if (!QCoro::waitFor(m_manager->start(settings()))) {
        m_error = QStringLiteral("The embedded rclone did not start");
        return false;
    }
    // The port the program will talk to: rclone's own, or the proxy's when one stands in between.
    int port = m_manager->port();
    if (options.throughProxy) {
        m_proxy = std::make_unique<RcProxy>(QStringLiteral("http://127.0.0.1:%1/").arg(m_manager->port()));
        if (!m_proxy->listen()) {
            m_error = QStringLiteral("The proxy before the embedded rclone does not listen");
            return false;
        }
        port = QUrl(m_proxy->address()).port();
    }
    QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(port));
    // The selection is settled asynchronously, so it is awaited before being read and checked.
    QCoro::waitFor(m_connections->waitForSelection());
    const ConnectionInfoPtr own = m_connections->selectedConnection();
    if (!own || !own->isInternal) {
        m_error = QStringLiteral("The embedded rclone's connection is not the selected one");
        return false;
    }
    if (m_proxy) {
        // The proxy passes the program's own credential on to its own rclone only.
        API::allowProtectedCredentialOn(port);
        API::protectedCredentialAcceptedOn(port, own->userName, own->password);
    }

    m_db = std::make_unique<jobtest::TempDatabase>();
    TabConfig::instance().addLocalDisk(QStringLiteral("/"));
    jobtest::watchJobsClosely();
    return true;
}

// The manager is null when start() failed early, so stop() can follow a failed start. Dropping
// m_db closes the database.
void OwnRclone::stop() {
    if (m_manager) {
        QCoro::waitFor(m_manager->kill());
        QCoro::waitFor(m_manager->stop());
    }
    m_db.reset();
}

QJsonObject ownCall(const QString& endpoint, const QJsonObject& params) {
    const API::HttpResponse r = QCoro::waitFor(API::post(endpoint, params));
    return r.json().value_or(QJsonObject());
}

// A failed check returns from this function only, so the caller should look at
// QTest::currentTestFailed() before using `copy`.
void startSlowCopy(OwnRclone& own, const QString& src, const QString& dst, qint64 size, JobStateLogNotifier* log,
                   SlowCopy* copy) {
    QVERIFY(writeFile(own.data(src + QStringLiteral("/big.bin")), QByteArray(size, 'x')));
    // Set before the job starts, so that no part of the file moves at full speed: 10 MiB then
    // takes about 40 s. The limit applies to the whole rclone and is not lifted here.
    QCOMPARE(ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).value("rate").toString(),
             QStringLiteral("256Ki"));
    copy->job = jobtest::savedJob(jobtest::makeJob(own.data(src), own.data(dst)));
    copy->run = QCoro::waitFor(runSync(copy->job, log));
    QVERIFY2(copy->run.started, qPrintable(copy->run.error));
    copy->group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(copy->run.rcloneJobId));
    QVERIFY(copy->group);
    // Waiting for the full total as well as the first bytes ensures the group's figures already
    // cover the whole file.
    QTRY_VERIFY_WITH_TIMEOUT(copy->group->bytes > 0 && copy->group->totalBytes == size, 60000);
}

} // namespace rctest
