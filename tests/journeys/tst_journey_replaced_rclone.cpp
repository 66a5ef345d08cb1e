// An earlier run of the program quit while its own rclone went on with a
// saved job's run (the settings keep rclone running), and then that rclone
// died (killed, or the machine went down). The window that starts next runs
// a new rclone of its own: the run's history row, left "running", says that
// how the run ended is not known and why, and the job's history shows it so.
// A run the same earlier window left on an outside server is not this
// rclone's to decide: its row stays as it was, until that server is
// selected: the run is then followed and its row completed.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_history_dlg.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <memory>
#include <sys/prctl.h>
#include <csignal>

class TestJourneyReplacedRclone : public JourneyTest {
    Q_OBJECT

    const QString m_credential = QStringLiteral("credential-of-an-earlier-run");
    qint64 m_deadPid = 0;
    Job m_job;
    qint64 m_row = -1;
    // An outside server the earlier window was connected to for a while.
    std::unique_ptr<RcloneServer> m_outside;
    Job m_outsideJob;
    qint64 m_outsideRow = -1;
    static constexpr int kOutsideSize = 600000;

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

    static QJsonObject call(int port, const QString& credential, const QString& endpoint,
                            const QJsonObject& params = {}) {
        QProcess rc;
        rc.start(QStringLiteral("rclone"),
                 {QStringLiteral("rc"), QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:%1/").arg(port),
                  QStringLiteral("--user"), credential, QStringLiteral("--pass"), credential, QStringLiteral("--json"),
                  QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)), endpoint});
        if (!rc.waitForFinished(60000) || rc.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    }

    // The earlier run: its rclone, started as the program starts it and
    // recorded as its own, ran a saved job's run (slowed) with the run's own
    // group; the window quit with rclone kept, its row saying so. Then that
    // rclone was killed.
    QString leaveRunOfADeadRclone(Journey& journey) {
        if (!QCoro::waitFor(SecretStore::instance().write(kEmbeddedCredentialKey, m_credential)).ok())
            return QStringLiteral("the credential was not stored");
        const int port = RcloneServer::freePort();
        RcloneSettings settings;
        settings.configPath = journey.server().configPath();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RCLONE_RC_USER"), m_credential);
        env.insert(QStringLiteral("RCLONE_RC_PASS"), m_credential);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            return QStringLiteral("rclone is not installed");
        QProcess earlier;
        earlier.setProgram(rclone);
        earlier.setArguments(EmbeddedRcloneManager::buildArguments(port, settings, QString()));
        earlier.setProcessEnvironment(env);
        earlier.setStandardInputFile(QProcess::nullDevice());
        earlier.setStandardOutputFile(QProcess::nullDevice());
        earlier.setStandardErrorFile(QProcess::nullDevice());
        earlier.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        earlier.start();
        if (!earlier.waitForStarted(60000))
            return QStringLiteral("rclone did not start: ") + earlier.errorString();
        m_deadPid = earlier.processId();
        if (!Journey::waitFor([&] { return call(port, m_credential, QStringLiteral("core/version")).contains("version"); }))
            return QStringLiteral("the earlier rclone does not answer");
        Preferences::instance().setString(EmbeddedRcloneManager::kRecordKey,
                                          QStringLiteral("%1:%2").arg(m_deadPid).arg(port));
        if (!journey.writeFile(QStringLiteral("work/nightly/n.bin"), QByteArray(2 * 1024 * 1024, 'n')))
            return QStringLiteral("the file to sync was not written");
        if (call(port, m_credential, QStringLiteral("core/bwlimit"), {{"rate", "16k"}}).isEmpty())
            return QStringLiteral("the run could not be slowed");
        m_job = jobtest::savedJob(jobtest::makeJob(journey.localPath(QStringLiteral("work/nightly")),
                                                   journey.localPath(QStringLiteral("other/nightly")),
                                                   QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                   QStringLiteral("Nightly")));
        const QString group = API::newRunGroup();
        const QJsonObject started = call(port, m_credential, QStringLiteral("sync/sync"),
                                         {{"srcFs", journey.localPath(QStringLiteral("work/nightly"))},
                                          {"dstFs", journey.localPath(QStringLiteral("other/nightly"))},
                                          {"_async", true},
                                          {"_group", group}});
        if (started.value(QStringLiteral("jobid")).toInteger() <= 0)
            return QStringLiteral("the run did not start");
        const AppLocalizations& t = AppLocalizations::current();
        History row;
        row.setJobId(*m_job.id());
        row.setStartTime(History::isoText(QDateTime::currentDateTime()));
        row.setStatus(QStringLiteral("running"));
        row.setExecutionType(0);
        row.setRcloneGroup(group);
        row.setRcloneServer(QString::fromLatin1(API::kEmbeddedRclone));
        row.setFailureDetails(t.runStillRunningAtQuit());
        m_row = History::insert(row);
        // A run the same window left going on on an outside server (slowed).
        RcloneServer::Options o;
        o.extraArgs = QStringList{QStringLiteral("--bwlimit"), QStringLiteral("100k")};
        m_outside = std::make_unique<RcloneServer>(o);
        if (!m_outside->start())
            return QStringLiteral("the outside rclone did not start: ") + m_outside->lastError();
        const QString outsideSrc = m_outside->dataDir() + QStringLiteral("/photos");
        const QString outsideDst = m_outside->dataDir() + QStringLiteral("/backup");
        QDir().mkpath(outsideSrc);
        QFile photo(outsideSrc + QStringLiteral("/p.bin"));
        if (!photo.open(QIODevice::WriteOnly) || photo.write(QByteArray(kOutsideSize, 'p')) != kOutsideSize)
            return QStringLiteral("the outside file was not written");
        photo.close();
        m_outsideJob = jobtest::savedJob(jobtest::makeJob(outsideSrc, outsideDst,
                                                          QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                          QStringLiteral("Photos")));
        const QString outsideGroup = API::newRunGroup();
        const RcloneServer::Reply outsideRun = m_outside->call(
            QStringLiteral("sync/sync"),
            {{"srcFs", outsideSrc}, {"dstFs", outsideDst}, {"_async", true}, {"_group", outsideGroup}});
        if (outsideRun.status != 200)
            return QStringLiteral("the outside run did not start");
        History outside = row;
        outside.setId(std::nullopt);
        outside.setJobId(*m_outsideJob.id());
        outside.setRcloneGroup(outsideGroup);
        outside.setRcloneServer(m_outside->address());
        m_outsideRow = History::insert(outside);
        if (m_row < 0 || m_outsideRow < 0)
            return QStringLiteral("the history rows were not written");
        // The rclone dies, its run with it.
        earlier.kill();
        if (!earlier.waitForFinished(60000))
            return QStringLiteral("the earlier rclone did not end");
        return {};
    }

    static std::optional<History> rowOf(qint64 id) {
        const auto row = History::getHistory(id);
        return row.ok() ? row.value() : std::nullopt;
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        j->setBeforeWindow([this](Journey& journey) { return leaveRunOfADeadRclone(journey); });
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }
    void cleanupTestCase() {
        JourneyTest::cleanupTestCase();
        if (m_deadPid > 0 && platform::processAlive(m_deadPid))
            platform::forceEndProcess(m_deadPid);
        if (m_outside)
            m_outside->stop();
    }
    void init() {}

    void aRunOfTheRcloneThatDiedIsNotKnown() {
        const AppLocalizations& t = AppLocalizations::current();
        // A new rclone of the program's own runs now.
        QVERIFY(manager().launchedServerInUse());
        QVERIFY(!manager().takenOverServerInUse());
        QVERIFY(manager().processId() != m_deadPid);
        QVERIFY2(Journey::waitFor([&] {
                     const std::optional<History> row = rowOf(m_row);
                     return row && row->status() == std::optional<QString>(QStringLiteral("unknown"));
                 }),
                 "the run of the rclone that died is still recorded as running");
        const History row = *rowOf(m_row);
        QCOMPARE(row.failureDetails(), std::optional<QString>(t.runRcloneReplaced()));
        // Nothing was made up: no figures.
        QCOMPARE(row.numBytes(), std::optional<qint64>());
        QCOMPARE(row.numFiles(), std::optional<qint64>());
        // The outside server's run is that server's to tell.
        const History outside = *rowOf(m_outsideRow);
        QCOMPARE(outside.status(), std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(outside.failureDetails(), std::optional<QString>(t.runStillRunningAtQuit()));

        // The job's history says it.
        JobHistoryDlg::show(QList<Job>{m_job});
        QPointer<JobHistoryTabContent> tab;
        QVERIFY2(Journey::waitFor([&] {
                     for (QWidget* d : DialogHost::instance().openDialogs())
                         for (auto* c : d->findChildren<JobHistoryTabContent*>())
                             if (c->isVisible() && c->job().id() == m_job.id())
                                 tab = c;
                     return tab && tab->model()->rowCount() == 1;
                 }),
                 "the job's history does not show its run");
        QCOMPARE(tab->model()->index(0, JobHistoryModel::Status).data().toString(), t.statusUnknown());
    }

    // The outside server is added and selected: the run left on it is
    // followed, and its row completed with rclone's figures.
    void aRunOnAnOutsideServerIsFollowedOnceItIsSelected() {
        ConnectionController& connections = ConnectionController::instance();
        const ConnectionInfoPtr nas = rctest::connectionTo(*m_outside, false);
        nas->displayName = QStringLiteral("NAS");
        QVERIFY(QCoro::waitFor(connections.addConnection(nas)));
        const auto back = qScopeGuard([&] { connections.setSelectedConnection(connections.internalConnection()); });
        connections.setSelectedConnection(nas);
        QVERIFY2(Journey::waitFor([&] {
                     const std::optional<History> row = rowOf(m_outsideRow);
                     return row && row->status() == std::optional<QString>(QStringLiteral("completed"));
                 }, 120000),
                 "the outside server's run was not completed once that server was selected");
        const History row = *rowOf(m_outsideRow);
        QCOMPARE(row.numBytes(), std::optional<qint64>(kOutsideSize));
        QCOMPARE(row.numFiles(), std::optional<qint64>(1));
        QFile copied(m_outside->dataDir() + QStringLiteral("/backup/p.bin"));
        QCOMPARE(copied.size(), qint64(kOutsideSize));
    }
};

QTEST_MAIN(TestJourneyReplacedRclone)
#include "tst_journey_replaced_rclone.moc"
