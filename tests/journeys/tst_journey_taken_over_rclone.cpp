// The program's own rclone outlives the window by design. Here an earlier run
// of the program left it running a copy (it ended without quitting, as after
// a crash): the window that starts next takes that rclone over, shows the
// copy in the jobs area, counts it as a running job, and stores it in the
// Completed list when it ends. Then rclone freezes under the window: the
// window stays as it is, says that rclone is not answering, and shows the
// figures of the running copy as not live, until rclone answers again.
#include "controller/api/api.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "util/log.h"
#include "util/preferences.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_page.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>

class TestJourneyTakenOverRclone : public JourneyTest {
    Q_OBJECT

    const QString m_credential = QStringLiteral("credential-of-an-earlier-run");
    qint64 m_pid = 0;
    int m_port = 0;
    // The rclone the earlier run left running.
    std::unique_ptr<QProcess> m_earlierRclone;

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

    // A call to the rclone left running, made from outside the window (as the
    // earlier run made its calls). The answer, or an empty object.
    QJsonObject call(const QString& endpoint, const QJsonObject& params = {}) const {
        QProcess rc;
        rc.start(QStringLiteral("rclone"),
                 {QStringLiteral("rc"), QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:%1/").arg(m_port),
                  QStringLiteral("--user"), m_credential, QStringLiteral("--pass"), m_credential,
                  QStringLiteral("--json"), QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)),
                  endpoint});
        if (!rc.waitForFinished(60000) || rc.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    }

    // What an earlier run of the program leaves behind when it ends without
    // quitting: its rclone, started as the program starts it, recorded as its
    // own, running a copy from "work:left" to "other:left" and a run of a saved
    // sync job (slowed, so that they outlast the start of the next window).
    QString leaveRcloneRunning(Journey& journey) {
        if (!QCoro::waitFor(SecretStore::instance().write(kEmbeddedCredentialKey, m_credential)).ok())
            return QStringLiteral("the credential was not stored");
        m_port = RcloneServer::freePort();
        RcloneSettings settings;
        settings.configPath = journey.server().configPath();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RCLONE_RC_USER"), m_credential);
        env.insert(QStringLiteral("RCLONE_RC_PASS"), m_credential);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            return QStringLiteral("rclone is not installed");
        // Started as the program starts it, but as this test's child: it ends
        // with the test even when the test crashes or is killed, and is never
        // left behind (the window takes it over and ends it on a normal end).
        m_earlierRclone = std::make_unique<QProcess>();
        m_earlierRclone->setProgram(rclone);
        m_earlierRclone->setArguments(EmbeddedRcloneManager::buildArguments(m_port, settings, QString()));
        m_earlierRclone->setProcessEnvironment(env);
        m_earlierRclone->setStandardInputFile(QProcess::nullDevice());
        m_earlierRclone->setStandardOutputFile(QProcess::nullDevice());
        m_earlierRclone->setStandardErrorFile(QProcess::nullDevice());
        m_earlierRclone->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_earlierRclone->start();
        if (!m_earlierRclone->waitForStarted(60000))
            return QStringLiteral("rclone did not start: ") + m_earlierRclone->errorString();
        m_pid = m_earlierRclone->processId();
        if (m_pid <= 0)
            return QStringLiteral("rclone did not start");
        if (!Journey::waitFor([&] { return call(QStringLiteral("core/version")).contains(QStringLiteral("version")); }))
            return QStringLiteral("the rclone left running does not answer");
        Preferences::instance().setString(EmbeddedRcloneManager::kRecordKey,
                                          QStringLiteral("%1:%2").arg(m_pid).arg(m_port));
        QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        if (!journey.writeFile(QStringLiteral("work/left/left.bin"), bytes))
            return QStringLiteral("the file to copy was not written");
        if (call(QStringLiteral("core/bwlimit"), {{"rate", "16k"}}).isEmpty())
            return QStringLiteral("the copy could not be slowed");
        const QJsonObject started =
            call(QStringLiteral("sync/copy"), {{"srcFs", "work:left"}, {"dstFs", "other:left"}, {"_async", true}});
        m_leftJob = started.value(QStringLiteral("jobid")).toInteger();
        if (m_leftJob <= 0)
            return QStringLiteral("the copy did not start");

        // A run of a saved sync job, started by that window the way it starts
        // one: rclone's job with the run's own group, then the job's history
        // row saying "running" with that group.
        if (!journey.writeFile(QStringLiteral("work/synced/s.bin"), bytes.left(256 * 1024)))
            return QStringLiteral("the file to sync was not written");
        m_savedJob = jobtest::savedJob(jobtest::makeJob(journey.localPath(QStringLiteral("work/synced")),
                                                        journey.localPath(QStringLiteral("other/synced")),
                                                        QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                        QStringLiteral("Nightly")));
        const QString runGroup = API::newRunGroup();
        const QJsonObject synced = call(QStringLiteral("sync/sync"),
                                        {{"srcFs", journey.localPath(QStringLiteral("work/synced"))},
                                         {"dstFs", journey.localPath(QStringLiteral("other/synced"))},
                                         {"_async", true},
                                         {"_group", runGroup}});
        m_syncJob = synced.value(QStringLiteral("jobid")).toInteger();
        if (m_syncJob <= 0)
            return QStringLiteral("the sync did not start");
        const QDateTime rcloneStart = QDateTime::fromString(
            call(QStringLiteral("job/status"), {{"jobid", m_syncJob}}).value(QStringLiteral("startTime")).toString().left(23) +
                QLatin1Char('Z'),
            Qt::ISODateWithMs);
        if (!rcloneStart.isValid())
            return QStringLiteral("rclone did not tell when the sync started");
        History row;
        row.setJobId(*m_savedJob.id());
        row.setStartTime(History::isoText(rcloneStart.addMSecs(300)));
        row.setStatus(QStringLiteral("running"));
        row.setExecutionType(1);
        row.setRcloneGroup(runGroup);
        // That window quit (rclone kept): its row and its Completed entry say so.
        row.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        m_historyId = History::insert(row);
        if (m_historyId < 0)
            return QStringLiteral("the history row was not written");
        DbJobGroupInfo entry;
        entry.setSessionId(QStringLiteral("an-earlier-run"));
        entry.setRunKey(QStringLiteral("3"));
        entry.setJobGroupIdString(JobGroupInfo::groupName(m_syncJob));
        entry.setSrcRemote(journey.localPath(QStringLiteral("work/synced")));
        entry.setDstRemote(journey.localPath(QStringLiteral("other/synced")));
        entry.setJobGroupTypeEnum(JobGroupType::sync);
        entry.setStartTimeAsDateTime(rcloneStart);
        entry.setTotalBytes(256 * 1024);
        entry.setTransfers(0);
        entry.setTotalTransfers(1);
        entry.setTransferTime(1.0);
        entry.setErrors(1);
        entry.setVisible(true);
        entry.setBytes(16 * 1024);
        entry.setOutcome(QStringLiteral("unknown"));
        entry.setFailure(AppLocalizations::current().runStillRunningAtQuit());
        entry.setRcloneGroup(runGroup);
        if (!DbJobGroupInfo::saveWithItems(entry, {}).ok())
            return QStringLiteral("the run's Completed entry was not stored");
        m_runGroup = runGroup;
        return {};
    }

    JobsTabBarView* jobsArea() const { return j->page()->jobsArea()->findChild<JobsTabBarView*>(); }
    TransferringModel* transferring() const {
        return jobsArea()->page(JobsTabView::Transferring)->transferringModel();
    }
    // The Transferring row of rclone's job `jobId` (its job row), or -1.
    int transferringRow(qint64 jobId) const {
        const QList<JobStatsItemContent> rows = transferring()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].jobId == jobId && !rows[i].isChild)
                return i;
        return -1;
    }
    QString transferringCell(qint64 jobId, int column, int role = Qt::DisplayRole) const {
        const int row = transferringRow(jobId);
        return row < 0 ? QString() : transferring()->index(row, column).data(role).toString();
    }
    // This run's group of rclone's job in the Completed list, or null.
    static JobGroupInfoPtr completedGroup(qint64 jobId) {
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupIdString == JobGroupInfo::groupName(jobId) && g->sessionId == Global::sessionId())
                return g;
        return {};
    }
    // This run's stored row of rclone's job, or nothing.
    static std::optional<DbJobGroupInfo> storedGroup(qint64 jobId) {
        const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
        if (!rows.ok())
            return std::nullopt;
        for (const DbJobGroupInfo& row : rows.value())
            if (row.jobGroupIdString() == JobGroupInfo::groupName(jobId) && row.sessionId() == Global::sessionId())
                return row;
        return std::nullopt;
    }

    qint64 m_leftJob = 0;
    qint64 m_syncJob = 0;
    Job m_savedJob;
    qint64 m_historyId = -1;
    QString m_runGroup;

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        j->setBeforeWindow([this](Journey& journey) { return leaveRcloneRunning(journey); });
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }
    void cleanupTestCase() {
        JourneyTest::cleanupTestCase();
        // Ended with the window's rclone; this only makes sure when the start failed.
        if (m_pid > 0 && platform::processAlive(m_pid))
            platform::forceEndProcess(m_pid);
        if (m_earlierRclone)
            m_earlierRclone->waitForFinished(60000);
        m_earlierRclone.reset();
    }
    void init() {} // the copy of the earlier run works in both folders

    // The copy the earlier run left is shown in the Transfer tab for what is
    // known of it, counts for the quit question, and, once it ends, is in the
    // Completed list and stored as a success.
    void aCopyLeftRunningIsFollowedToItsEnd() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(manager().takenOverServerInUse());
        QCOMPARE(manager().processId(), m_pid);
        QVERIFY2(Journey::waitFor([&] { return transferringRow(m_leftJob) >= 0; }),
                 qPrintable(QStringLiteral("no row of job %1 in the Transfer tab").arg(m_leftJob)));
        QVERIFY(jobsArea()->page(JobsTabView::Transferring)->showsTable());
        QCOMPARE(transferringCell(m_leftJob, TransferringModel::Job), t.jobFoundRunning());
        QCOMPARE(transferringCell(m_leftJob, TransferringModel::Job, Qt::ToolTipRole), t.jobFoundRunningTip());
        QCOMPARE(transferringCell(m_leftJob, TransferringModel::Source), t.placeNotKnown());
        QCOMPARE(transferringCell(m_leftJob, TransferringModel::Destination), t.placeNotKnown());
        // rclone's figures of the copy: the whole file to send.
        QVERIFY(Journey::waitFor([&] {
            const int row = transferringRow(m_leftJob);
            return row >= 0 && transferring()->rowAt(row).totalBytes == 2 * 1024 * 1024;
        }));
        // The saved job's run: followed as that job's run, with its places.
        QVERIFY2(Journey::waitFor([&] { return transferringRow(m_syncJob) >= 0; }),
                 qPrintable(QStringLiteral("no row of job %1 in the Transfer tab").arg(m_syncJob)));
        QCOMPARE(transferringCell(m_syncJob, TransferringModel::Job), t.sync());
        QCOMPARE(transferringCell(m_syncJob, TransferringModel::Source), j->localPath("work/synced"));
        QCOMPARE(transferringCell(m_syncJob, TransferringModel::Destination), j->localPath("other/synced"));
        // Quitting now would end rclone's work: the quit asks first.
        QVERIFY(CoreStatsNotifier::instance().hasJobsRunning());

        QVERIFY(!call(QStringLiteral("core/bwlimit"), {{"rate", "off"}}).isEmpty());
        QVERIFY(Journey::waitFor([&] {
            const JobGroupInfoPtr g = completedGroup(m_leftJob);
            return g && g->outcome == JobOutcome::success;
        }));
        QCOMPARE(j->readBytes("other/left/left.bin"), j->readBytes("work/left/left.bin"));
        // The saved job's history row is completed with the run's figures.
        QVERIFY(Journey::waitFor([&] {
            const auto row = History::getHistory(m_historyId);
            return row.ok() && row.value() && row.value()->status() == std::optional<QString>(QStringLiteral("completed"));
        }));
        const History run = *History::getHistory(m_historyId).value();
        QCOMPARE(run.numFiles(), std::optional<qint64>(1));
        QCOMPARE(run.numBytes(), std::optional<qint64>(256 * 1024));
        QCOMPARE(j->readBytes("other/synced/s.bin"), j->readBytes("work/synced/s.bin"));
        // Its row keeps no word of the quit: the run was followed to its end.
        QCOMPARE(run.failureDetails(), std::optional<QString>());
        // One run, one entry: the end seen now took the place of the entry the quit stored.
        QVERIFY(Journey::waitFor([&] {
            for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
                if (g->rcloneGroup == m_runGroup && g->outcome == JobOutcome::success)
                    return true;
            return false;
        }));
        JobGroupInfoPtr syncGroup;
        int listedEntries = 0;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupIdString == JobGroupInfo::groupName(m_syncJob) &&
                g->srcRemote + g->srcPath == j->localPath("work/synced")) {
                ++listedEntries;
                syncGroup = g;
            }
        QCOMPARE(listedEntries, 1);
        QVERIFY(syncGroup && syncGroup->outcome == JobOutcome::success);
        QCOMPARE(syncGroup->jobId, m_savedJob.id());
        QCOMPARE(syncGroup->jobError, QString());
        // Stored once its monitoring has ended.
        QList<DbJobGroupInfo> storedEntries;
        QVERIFY(Journey::waitFor([&] {
            storedEntries.clear();
            for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
                if (g.rcloneGroup() == std::optional<QString>(m_runGroup))
                    storedEntries << g;
            return storedEntries.size() == 1 &&
                   storedEntries[0].outcome() == std::optional<QString>(QStringLiteral("success"));
        }));
        QCOMPARE(storedEntries[0].failure(), std::optional<QString>());
        QCOMPARE(storedEntries[0].bytes(), std::optional<qint64>(256 * 1024));
        QCOMPARE(storedEntries[0].sessionId(), std::optional<QString>(QStringLiteral("an-earlier-run")));
        QVERIFY(Journey::waitFor([&] { return transferringRow(m_leftJob) < 0; }));
        QVERIFY(Journey::waitFor([] { return !CoreStatsNotifier::instance().hasJobsRunning(); }));
        const std::optional<DbJobGroupInfo> stored = storedGroup(m_leftJob);
        QVERIFY(stored);
        QCOMPARE(stored->outcome(), std::optional<QString>(QStringLiteral("success")));
        QCOMPARE(stored->bytes(), std::optional<qint64>(2 * 1024 * 1024));
        QCOMPARE(stored->transfers(), std::optional<qint64>(1));
        QVERIFY(stored->visible().value_or(false));
        // Its Completed row says so.
        CompletedModel* completed = jobsArea()->page(JobsTabView::Completed)->completedModel();
        bool shown = false;
        for (int row = 0; row < completed->rowCount(); ++row) {
            const TransferredJobContent r = completed->rowAt(row);
            if (r.isChild || r.jobId != m_leftJob || r.sessionId != Global::sessionId())
                continue;
            shown = true;
            QCOMPARE(completed->index(row, CompletedModel::Status).data().toString(), t.success());
            QCOMPARE(completed->index(row, CompletedModel::Job).data().toString(), t.jobFoundRunning());
        }
        QVERIFY(shown);
    }

    // rclone freezes while the window follows a copy: the window keeps its
    // panels and jobs area, the status line and a notice say that rclone is
    // not answering, and the copy's speed and time left are not shown as if
    // live. Once rclone answers again all of it is as before, and the copy ends.
    void whileRcloneDoesNotAnswerTheWindowStaysAsItIs() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->resetFolders());
        QByteArray bytes(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QVERIFY(j->writeFile("work/slow.bin", bytes));
        QVERIFY(!call(QStringLiteral("core/bwlimit"), {{"rate", "16k"}}).isEmpty());
        // The user copies the file from the left panel to the right one.
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->openRemote(1, Journey::kOther));
        QVERIFY(j->clickRow(0, "slow.bin"));
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        if (SettingsController::instance().state().confirmDragAndDrop)
            QVERIFY(j->answerDialog("confirmDropDialog", t.ok()));
        qint64 copyJob = 0;
        QVERIFY(Journey::waitFor([&] {
            for (const JobStatsItemContent& r : transferring()->rows())
                if (!r.isChild && r.jobType == QLatin1String("Copy") && r.bytes > 0)
                    copyJob = r.jobId;
            return copyJob > 0;
        }));
        QVERIFY(transferringCell(copyJob, TransferringModel::Speed).endsWith(QStringLiteral("/s")));

        // The copy's statistics requests that go unanswered from here on.
        int statsUnanswered = 0;
        QObject counting;
        connect(&Global::logger(), &Logger::entryAdded, &counting, [&statsUnanswered](const LogEntry& e) {
            if (e.message.startsWith(QLatin1String("coreStatsJob - Error: ")))
                ++statsUnanswered;
        });
        // Requests give up sooner than the program's 30 s, so that the wait is short.
        API::setAnswerTimeout(3000);
        const auto restore = qScopeGuard([&] {
            ::kill(pid_t(m_pid), SIGCONT);
            API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        });
        QCOMPARE(::kill(pid_t(m_pid), SIGSTOP), 0);
        QVERIFY2(Journey::waitFor([&] { return j->page()->statusConnectionText() == t.rcloneNotAnswering(); }),
                 qPrintable(j->page()->statusConnectionText()));
        // The window as it was: its panels and jobs area, not the log.
        QVERIFY(!j->page()->showsNoConnectionView());
        QVERIFY(j->page()->jobsArea()->isVisible());
        QVERIFY(j->panel(0) && j->panel(0)->isVisible());
        QVERIFY(j->page()->notAnsweringNotice()->isVisible());
        QCOMPARE(j->page()->notAnsweringNotice()->text(), t.rcloneNotAnsweringNotice());
        // The copy is still listed, its figures not shown as live.
        QVERIFY(Journey::waitFor([&] { return transferringCell(copyJob, TransferringModel::Speed) == QStringLiteral("\u2014"); }));
        QCOMPARE(transferringCell(copyJob, TransferringModel::TimeLeft), QStringLiteral("\u2014"));
        QCOMPARE(transferringCell(copyJob, TransferringModel::Speed, Qt::ToolTipRole), t.figuresNotLive());
        // A request for the copy's statistics (as the job monitor sends them)
        // goes unanswered: the figures read before it stay.
        QCoro::waitFor(CoreStatsNotifier::instance().coreStat(copyJob));
        QVERIFY(statsUnanswered > 0);
        bool listed = false;
        for (const JobStatsItemJobId& e : CoreStatsNotifier::instance().state()) {
            if (e.jobId != copyJob)
                continue;
            listed = true;
            QCOMPARE(e.stats.totalBytes(), std::optional<qint64>(1024 * 1024));
            QVERIFY(e.stats.bytes().value_or(0) > 0);
        }
        QVERIFY(listed);
        QCOMPARE(transferring()->rowAt(transferringRow(copyJob)).totalBytes, qint64(1024 * 1024));
        QVERIFY(CoreStatsNotifier::instance().hasJobsRunning());

        QCOMPARE(::kill(pid_t(m_pid), SIGCONT), 0);
        QVERIFY2(Journey::waitFor([&] {
                     return j->page()->statusConnectionText().startsWith(t.connectedTo());
                 }),
                 qPrintable(j->page()->statusConnectionText()));
        QVERIFY(!j->page()->notAnsweringNotice()->isVisible());
        QVERIFY(Journey::waitFor([&] { return transferringCell(copyJob, TransferringModel::Speed).endsWith(QStringLiteral("/s")); }));
        QVERIFY(!call(QStringLiteral("core/bwlimit"), {{"rate", "off"}}).isEmpty());
        QVERIFY(Journey::waitFor([&] { return j->readBytes("other/slow.bin") == bytes; }));
        QVERIFY(j->waitForJobsIdle());
    }
};

QTEST_MAIN(TestJourneyTakenOverRclone)
#include "tst_journey_taken_over_rclone.moc"
