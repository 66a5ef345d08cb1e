// Running sync jobs against a real rclone: the configuration record read into
// the request, the history row from "running" to its end, the job's last
// execution, the notification, the bisync error check, and failed starts.
#include "controller/api/api.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "controller/sync_notification.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include <QThread>
#include "support/rc_proxy.h"
#include "support/proxied_starts.h"
#include "support/refusing_db.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {

Job makeJob(const QString& src, const QString& dst, const QString& config, int type = 7) {
    return jobtest::makeJob(src, dst, config, type);
}

Job saved(const Job& j) { return jobtest::savedJob(j); }

QList<History> historyOf(qint64 jobId) { return History::getHistoryOfJob(jobId).value(); }

// A copy rclone runs for seconds (`size` bytes at 100 KB/s), started on it
// directly as a window that has since ended started it (as its run of a saved
// job with that run's `group`, or as another client without one); its job id,
// or -1.
qint64 startSlowCopy(const RcloneServer& server, const QString& src, const QString& dst,
                     const QString& group = QString(), qint64 size = 1024 * 1024) {
    if (!writeFile(src + "/a.bin", QByteArray(size, 'x')))
        return -1;
    QJsonObject params{{"srcFs", src}, {"dstFs", dst}, {"_async", true}};
    if (!group.isEmpty())
        params.insert("_group", group);
    const RcloneServer::Reply r = server.call("sync/copy", params);
    return r.status == 200 ? r.body.value("jobid").toInteger(-1) : -1;
}

// The "running" history row such a window wrote for its run of `job`; a row
// of an older version has no group.
qint64 runningRow(const Job& job, const QString& group = QString()) {
    History row;
    row.setJobId(*job.id());
    row.setStartTime(History::isoText(QDateTime::currentDateTime()));
    row.setStatus(QStringLiteral("running"));
    row.setExecutionType(0);
    if (!group.isEmpty())
        row.setRcloneGroup(group);
    return History::insert(row);
}

// The history rows of one-off runs (they name no saved job) of the run that carries `group`.
QList<History> oneOffRowsOf(const QString& group) {
    QList<History> out;
    for (const History& h : History::getHistoryOfJob(0).value())
        if (h.rcloneGroup() == std::optional<QString>(group))
            out << h;
    return out;
}

// The stored entries (Completed list) of the run that carries `group`.
QList<DbJobGroupInfo> storedEntriesOf(const QString& group) {
    QList<DbJobGroupInfo> out;
    for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
        if (g.rcloneGroup() == std::optional<QString>(group))
            out << g;
    return out;
}

// The Completed list's entries of the run that carries `group`.
QList<JobGroupInfoPtr> listedEntriesOf(const QString& group) {
    QList<JobGroupInfoPtr> out;
    for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
        if (g->rcloneGroup == group)
            out << g;
    return out;
}

// A server whose copies run at 100 KB/s.
std::unique_ptr<RcloneServer> slowServer() {
    RcloneServer::Options o;
    o.extraArgs = QStringList{"--bwlimit", "100k"};
    auto slow = std::make_unique<RcloneServer>(o);
    if (!slow->start())
        return nullptr;
    return slow;
}

} // namespace

class TestSyncRunner : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    JobStateLogNotifier m_log;
    QList<SyncCompletedNotification> m_notified;
    QMetaObject::Connection m_listening;

    QString data(const QString& name) const { return m_jobs.data(name); }

    // Starts `job` as the scheduler starts it, not waiting for it; its result
    // once the start is decided. Its parameters live in the coroutine: it may
    // outlast a failed check here.
    std::shared_ptr<std::optional<RunSyncResult>> startScheduled(const Job& job) {
        const auto result = std::make_shared<std::optional<RunSyncResult>>();
        const auto run = [](Job j, JobStateLogNotifier* log, std::shared_ptr<std::optional<RunSyncResult>> out)
            -> QCoro::Task<void> { *out = co_await runSync(j, log, true); };
        run(job, &m_log, result);
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_jobs.start({}, 50), qPrintable(m_jobs.server->lastError()));
        // The desktop's notification stands in for this list.
        m_listening = connect(&SyncRunEvents::instance(), &SyncRunEvents::syncCompleted, this,
                              [this](const SyncCompletedNotification& n) { m_notified << n; });
    }
    void cleanupTestCase() {
        disconnect(m_listening);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        m_jobs.stop();
    }
    void init() {
        selectServer(*m_jobs.server, true);
        m_notified.clear();
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
    }
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000); }

    // --- The configuration record -------------------------------------------------

    void settingsFromTheRecord_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expect");  // transfers/checkers/retries/streams/size/age/depth/empty
        QTest::newRow("only createEmptyDir") << R"({"createEmptyDir":true})" << false << true << "4/8/3/0/-/-/-/1";
        QTest::newRow("dry run defaults") << R"({})" << true << true << "4/8/1/4/-/-/-/0";
        QTest::newRow("size off ignores its value")
            << R"({"createEmptyDir":false,"maxSizeEnabled":false,"maxSize":"100"})" << false << true
            << "4/8/3/0/-/-/-/0";
        QTest::newRow("size on") << R"({"createEmptyDir":false,"maxSizeEnabled":true,"maxSize":"100"})" << false
                                 << true << "4/8/3/0/100/-/-/0";
        QTest::newRow("limit on without value")
            << R"({"createEmptyDir":false,"maxAgeEnabled":true,"maxDepthEnabled":true})" << false << true
            << "4/8/3/0/-/-/-/0";
        QTest::newRow("all set")
            << R"({"createEmptyDir":true,"transfers":2,"numEqualityCheckers":16,"retries":5,"multiThreadStreams":3,"maxAgeEnabled":true,"maxAge":"7d","maxDepthEnabled":true,"maxDepth":"2"})"
            << false << true << "2/16/5/3/-/7d/2/1";
        QTest::newRow("run needs createEmptyDir") << R"({"transfers":2})" << false << false << "";
        QTest::newRow("transfers as text") << R"({"createEmptyDir":true,"transfers":"4"})" << false << false << "";
        QTest::newRow("transfers fractional") << R"({"createEmptyDir":true,"transfers":4.5})" << false << false << "";
        QTest::newRow("flag as number") << R"({"createEmptyDir":1})" << true << false << "";
        QTest::newRow("rules not a list") << R"({"createEmptyDir":true,"excludeRulesEnabled":"*.tmp"})" << false
                                          << false << "";
        QTest::newRow("size on, value a number") << R"({"createEmptyDir":true,"maxSizeEnabled":true,"maxSize":100})"
                                                 << false << false << "";
        QTest::newRow("not an object") << R"([1,2])" << false << false << "";
        QTest::newRow("not JSON") << R"({"createEmptyDir":)" << false << false << "";
    }
    void settingsFromTheRecord() {
        QFETCH(QString, config);
        QFETCH(bool, dryRun);
        QFETCH(bool, ok);
        QFETCH(QString, expect);
        QString error;
        const auto s = readSyncRunSettings(makeJob("/a", "/b", config), dryRun ? kDryRunDefaults : kRunDefaults, &error);
        QCOMPARE(s.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        const QString got = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8")
                                .arg(s->transfers)
                                .arg(s->checkers)
                                .arg(s->retries)
                                .arg(s->multiThreadStreams)
                                .arg(s->maxSize.value_or("-"), s->maxAge.value_or("-"), s->maxDepth.value_or("-"))
                                .arg(s->createEmptyDir ? 1 : 0);
        QCOMPARE(got, expect);
        QCOMPARE(s->srcFs, QStringLiteral("/a"));
        QVERIFY(s->dstIsLocal);
    }

    // Why a job's settings cannot be run, in the window's language: the key by
    // its name, the rest in the catalog's words.
    void refusedSettingsSayWhyInTheWindowsLanguage() {
        const auto why = [](const QString& config) {
            QString error;
            readSyncRunSettings(makeJob("/a", "/b", config), kRunDefaults, &error);
            return error;
        };
        QCOMPARE(why(R"({"createEmptyDir":true,"transfers":"4"})"),
                 QStringLiteral("the setting \"transfers\" has a value of the wrong kind"));
        QCOMPARE(why(R"({"createEmptyDir":true,"retries":99999999999})"),
                 QStringLiteral("the setting \"retries\" is out of range"));
        QCOMPARE(why(R"({"transfers":2})"), QStringLiteral("the job settings have no \"createEmptyDir\""));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const QString german = why(R"({"createEmptyDir":true,"excludeRulesEnabled":"*.tmp"})");
        const QString missing = why(R"({"transfers":2})");
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(german, QStringLiteral("die Einstellung „excludeRulesEnabled“ hat einen Wert der falschen Art"));
        QCOMPARE(missing, QStringLiteral("in den Auftragseinstellungen fehlt „createEmptyDir“"));
    }

    void aRecordWithoutPathsOrSettingsIsRefused() {
        Job noDst = makeJob("/a", "/b", R"({"createEmptyDir":true})");
        noDst.setDstPath(std::nullopt);
        QVERIFY(!readSyncRunSettings(noDst, kRunDefaults));
        Job noConfig = makeJob("/a", "/b", "");
        noConfig.setConfigJson(std::nullopt);
        QVERIFY(!readSyncRunSettings(noConfig, kRunDefaults));
        // Nothing is sent and no history row is written.
        const Job job = saved(noConfig);
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY(!r.started);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(historyOf(*job.id()).isEmpty());
        QVERIFY(!QCoro::waitFor(runSync(std::nullopt, &m_log)).started);
    }

    void collectRunResultReadsTheLog_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QStringList>("details");
        QTest::newRow("error and notice")
            << "{\"level\":\"error\",\"msg\":\"Bisync aborted\"}\n{\"level\":\"notice\",\"msg\":\"x\"}" << true
            << QStringList{"Bisync aborted"};
        QTest::newRow("statistics only") << R"({"level":"notice","msg":"a","stats":{"bytes":1}} {"stats":{"bytes":2}})"
                                         << false << QStringList{};
        QTest::newRow("broken piece stops")
            << "{\"level\":\"error\",\"msg\":\"one\"}{not json}{\"level\":\"error\",\"msg\":\"two\"}" << true
            << QStringList{"one"};
        QTest::newRow("closing failure object")
            << "{\"level\":\"notice\",\"msg\":\"x\"}\n{\"error\":\"exit status 1\",\"input\":{},\"status\":500}" << true
            << QStringList{"exit status 1"};
        QTest::newRow("closing success object") << "{\"level\":\"notice\",\"msg\":\"x\"}\n{}" << false << QStringList{};
        QTest::newRow("empty") << "" << false << QStringList{};
    }
    void collectRunResultReadsTheLog() {
        QFETCH(QString, text);
        QFETCH(bool, error);
        QFETCH(QStringList, details);
        const RunResult r = collectRunResult(text);
        QCOMPARE(r.error, error);
        QCOMPARE(r.details, details);
    }

    void displayTimeInSeconds() {
        QCOMPARE(secondsOfDisplayTime("01:02:05"), 3725);
        QCOMPARE(secondsOfDisplayTime("125:00:00"), 450000);
        QCOMPARE(secondsOfDisplayTime("x"), 0);
    }

    // --- Runs against rclone -------------------------------------------------------

    void oneWaySyncCompletes() {
        QVERIFY(writeFile(data("ok/src/a.txt"), "hello"));
        QVERIFY(writeFile(data("ok/src/sub/b.txt"), "world!"));
        const Job job = saved(makeJob(data("ok/src"), data("ok/dst"), R"({"createEmptyDir":true})"));
        QSignalSpy saves(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        // Running: one history row, the group names the job.
        QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), QStringLiteral("running"));
        QCOMPARE(rows[0].executionType(), 0);
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.rcloneJobId));
        QVERIFY(group);
        QCOMPARE(group->jobId, job.id());

        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 20000);
        rows = historyOf(*job.id());
        QCOMPARE(rows[0].numBytes(), 11);
        QCOMPARE(rows[0].numFiles(), 2);
        QCOMPARE(readFile(data("ok/dst/sub/b.txt")), QByteArray("world!"));
        QVERIFY(!Job::get(*job.id()).value().lastExecution().value_or(QString()).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(saves.size() >= 1, 10000);
        QVERIFY(DbJobGroupInfo::getByJobGroupIdString(JobGroupInfo::groupName(r.rcloneJobId)).value().has_value());
        // The notification comes a second later.
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 5000);
        const SyncCompletedNotification& n = m_notified[0];
        QCOMPARE(n.jobTitle, QStringLiteral("Backup"));
        QCOMPARE(n.errors, 0);
        QCOMPARE(n.totalTransfers, 2);
        QCOMPARE(n.transfers, 2);
        QCOMPARE(n.totalBytes, 11);
        QCOMPARE(n.dstFs, data("ok/dst"));
        QCOMPARE(n.jobGroupIdString, JobGroupInfo::groupName(r.rcloneJobId));
        QVERIFY(!n.scheduledRun);
    }

    // The database refuses the run's history row when the run starts, or when
    // it ends: the Log tab says so with the database's words each time; a row
    // the start could not write is written once the run has ended.
    void aHistoryRowTheDatabaseRefusesIsTold_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("stored");  // the run's history row after its end
        QTest::newRow("at the start") << "INSERT" << "NEW.status = 'running'" << "completed";
        QTest::newRow("at the end") << "UPDATE" << "" << "running";
    }
    void aHistoryRowTheDatabaseRefusesIsTold() {
        QFETCH(QString, operation);
        QFETCH(QString, when);
        QFETCH(QString, stored);
        const QString folder = QStringLiteral("refused-") + operation.toLower();
        QVERIFY(writeFile(data(folder + "/src/a.txt"), "hello"));
        const Job job = saved(makeJob(data(folder + "/src"), data(folder + "/dst"), R"({"createEmptyDir":true})"));
        QVERIFY(jobtest::refuseWrites(QStringLiteral("history"), operation, QStringLiteral("database is locked"), when));
        const auto allow = qScopeGuard([&] { jobtest::allowWrites(QStringLiteral("history"), operation); });
        QSignalSpy saves(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        const qsizetype before = m_log.state().size();
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(saves.size() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        QCOMPARE(readFile(data(folder + "/dst/a.txt")), QByteArray("hello"));

        QList<JobStateLogItem> told;
        for (qsizetype i = 0; i < m_log.state().size() - before; ++i)
            if (m_log.state()[i].kind == JobStateLogKind::historyNotStored)
                told << m_log.state()[i];
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().level, QStringLiteral("ERROR"));
        QCOMPARE(told.first().subject, QStringLiteral("Backup"));
        QVERIFY2(told.first().message.contains(QStringLiteral("database is locked")), qPrintable(told.first().message));

        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>(stored));
        if (stored == QLatin1String("completed")) {
            QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
            QCOMPARE(rows[0].numBytes(), std::optional<qint64>(5));
            QCOMPARE(rows[0].executionType(), std::optional<qint64>(0));
            QVERIFY(QDateTime::fromString(rows[0].startTime().value_or(QString()), Qt::ISODateWithMs).isValid());
        }
        // The run's notification, a second after its end, is this run's.
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 10000);
    }

    // The log tells of a run where it ends: a row stamped when the run ended
    // (a run held back by a slow server ends well after its start), naming the
    // job and how it went, besides the row of its start.
    void theLogTellsOfARunWhereItEnds() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        RcloneServer slow(o);
        QVERIFY(slow.start());
        selectServer(slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        QVERIFY(writeFile(slow.dataDir() + "/timed/src/a.bin", QByteArray(300 * 1024, 'x')));
        const Job job = saved(makeJob(slow.dataDir() + "/timed/src", slow.dataDir() + "/timed/dst",
                                      R"({"createEmptyDir":true})"));
        JobStateLogNotifier log;
        const RunSyncResult r = QCoro::waitFor(runSync(job, &log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(log.state().size(), 2, 10000);
        const JobStateLogItem started = log.state().last();
        const JobStateLogItem ended = log.state().first();
        QCOMPARE(started.kind, JobStateLogKind::runStarted);
        QCOMPARE(started.rcloneJobId, r.rcloneJobId);
        QCOMPARE(ended.kind, JobStateLogKind::runEnded);
        QCOMPARE(ended.jobType, QStringLiteral("Sync"));
        QCOMPARE(ended.status, OperationStatus::success);
        QCOMPARE(ended.level, QStringLiteral("INFO"));
        QCOMPARE(ended.subject, QStringLiteral("Backup"));
        QCOMPARE(ended.message, slow.dataDir() + "/timed/src \u2192 " + slow.dataDir() + "/timed/dst");
        // 300 KB at 100 KB/s take seconds: the end is stamped when it came.
        QVERIFY2(started.time.msecsTo(ended.time) >= 1500,
                 qPrintable(started.time.toString(Qt::ISODateWithMs) + " / " + ended.time.toString(Qt::ISODateWithMs)));
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 5000);  // the run's notification, a second later
        slow.stop();
    }

    // A run that fails says so in its end row, with rclone's reason.
    void theLogTellsOfAFailedRunWithRclonesReason() {
        const Job job = saved(makeJob(data("gone-src"), data("gone/dst"), R"({"createEmptyDir":false})"));
        JobStateLogNotifier log;
        const RunSyncResult r = QCoro::waitFor(runSync(job, &log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(log.state().size(), 2, 20000);
        const JobStateLogItem ended = log.state().first();
        QCOMPARE(ended.kind, JobStateLogKind::runEnded);
        QCOMPARE(ended.status, OperationStatus::failed);
        QCOMPARE(ended.level, QStringLiteral("ERROR"));
        QCOMPARE(ended.subject, QStringLiteral("Backup"));
        QVERIFY2(ended.message.contains("directory not found"), qPrintable(ended.message));
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 5000);  // the run's notification, a second later
    }

    // A run before the explorer has shown the local disks (a scheduled run at
    // start-up, a run from a client window) reaches rclone with the plain
    // local paths, not "/:/…", and copies where the user said.
    void aRunBeforeTheExplorerExistsUsesThePlainLocalPaths() {
        TabConfig::instance().clearLocalDisks();
        const auto restore = qScopeGuard([] { TabConfig::instance().addLocalDisk(QStringLiteral("/")); });
        QVERIFY(writeFile(data("early/src/a.txt"), "early"));
        const Job job = saved(makeJob(data("early/src"), data("early/dst"), R"({"createEmptyDir":true})"));
        const std::optional<SyncRunSettings> s = readSyncRunSettings(job, kRunDefaults);
        QVERIFY(s);
        QCOMPARE(s->srcFs, data("early/src"));
        QCOMPARE(s->dstFs, data("early/dst"));
        QVERIFY(s->srcIsLocal && s->dstIsLocal);
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 20000);
        QCOMPARE(readFile(data("early/dst/a.txt")), QByteArray("early"));
        QVERIFY(TabConfig::instance().localDisks().isEmpty());
        // Its notification (a second later) tells of the copy, without errors.
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 5000);
        QCOMPARE(m_notified[0].errors, 0);
        QCOMPARE(m_notified[0].dstFs, data("early/dst"));
    }

    void aMissingSourceIsAnError() {
        const Job job = saved(makeJob(data("nothing-here"), data("missing/dst"), R"({"createEmptyDir":false})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("error"), 20000);
        const History row = historyOf(*job.id())[0];
        QCOMPARE(row.executionType(), 1);
        QVERIFY2(row.failureDetails().value_or(QString()).contains("directory not found"),
                 qPrintable(row.failureDetails().value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(m_notified.size(), 1, 5000);
        QVERIFY(m_notified[0].errors >= 1);
        QVERIFY(m_notified[0].scheduledRun);
    }

    void withoutANotificationServiceNothingIsShown() {
        SyncRunEvents unheard;
        SyncCompletedNotification n;
        n.jobGroupIdString = "job/1";
        QVERIFY(!unheard.announceCompleted(n));
        QVERIFY(logMentions("No desktop notification service"));
        // With a listener it is told.
        QList<SyncCompletedNotification> heard;
        connect(&unheard, &SyncRunEvents::syncCompleted, this,
                [&heard](const SyncCompletedNotification& x) { heard << x; });
        QVERIFY(unheard.announceCompleted(n));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0].jobGroupIdString, QStringLiteral("job/1"));
    }

    void aStartAgainstAStoppedServerIsRefused() {
        RcloneServer other;
        QVERIFY(other.start());
        selectServer(other, true);
        other.stop();
        const Job job = saved(makeJob(data("ok/src"), data("ok/dst2"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY(!r.started);
        QVERIFY2(r.error.contains("refused", Qt::CaseInsensitive), qPrintable(r.error));
        // The start that did not happen is in the job's history, with its reason.
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].status(), QStringLiteral("error"));
        QVERIFY2(historyOf(*job.id())[0].failureDetails().value_or(QString()).contains("refused", Qt::CaseInsensitive),
                 qPrintable(historyOf(*job.id())[0].failureDetails().value_or(QString())));
    }

    // A scheduled start that rclone refuses, or that is not sent because
    // rclone does not answer: the job's history, the run log and a desktop
    // notification say that it did not start, and why.
    void aRefusedScheduledStartIsRecordedAndTold_data() {
        QTest::addColumn<QByteArray>("faultedPath");
        QTest::addColumn<bool>("startSent");
        QTest::newRow("start refused") << QByteArray("/sync/sync") << true;
        QTest::newRow("rclone not answering") << QByteArray("/job/list") << false;
    }
    void aRefusedScheduledStartIsRecordedAndTold() {
        QFETCH(QByteArray, faultedPath);
        QFETCH(bool, startSent);
        jobtest::ProxiedStarts starts(*m_jobs.server);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        const QList<SyncStartNotice>& notices = starts.notices;
        proxy.failWith(502, {faultedPath});
        const qsizetype logBefore = m_log.state().size();
        QVERIFY(writeFile(data("refused/src/a.txt"), "a"));
        const Job job = saved(makeJob(data("refused/src"), data("refused/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        starts.stopCollecting();
        QVERIFY(!r.started);
        QCOMPARE(proxy.receivedCount("/sync/sync"), startSent ? 1 : 0);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), QStringLiteral("error"));
        QCOMPARE(rows[0].executionType(), 1);
        QVERIFY2(rows[0].failureDetails().value_or(QString()).contains("502"),
                 qPrintable(rows[0].failureDetails().value_or(QString())));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0].kind, SyncStartNotice::Kind::notStarted);
        QCOMPARE(notices[0].jobTitle, QStringLiteral("Backup"));
        QVERIFY(notices[0].reason.contains("502"));
        QVERIFY(m_log.state().size() > logBefore);
        QCOMPARE(m_log.state().first().kind, JobStateLogKind::runEnded);
        QCOMPARE(m_log.state().first().status, OperationStatus::failed);
        QCOMPARE(m_log.state().first().subject, QStringLiteral("Backup"));
        QVERIFY(!exists(data("refused/dst/a.txt")));
    }

    // The start's answer is lost (rclone took it, the answer came too late or
    // stopped partway): the run is recorded as not answered and told, and it
    // keeps its places' turn; once rclone answers again the job it started is
    // found and followed like any other run, to its history, the jobs area and
    // the Completed list.
    void anUnansweredStartIsFoundAndFollowed_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("cutOff");
        QTest::addColumn<int>("cutAfter");  // bytes of the body sent; below 0: half
        QTest::addColumn<int>("delayMs");
        QTest::newRow("answer too late") << "late" << false << -1 << 4000;
        QTest::newRow("answer held long after the timeout") << "held" << false << -1 << 25000;
        QTest::newRow("answer stops partway") << "cut" << true << -1 << 0;
        // rclone's headers (its job number among them) arrive, then nothing.
        QTest::newRow("answer stops after rclone's headers") << "headers" << true << 0 << 0;
    }
    void anUnansweredStartIsFoundAndFollowed() {
        QFETCH(QString, folder);
        QFETCH(bool, cutOff);
        QFETCH(int, cutAfter);
        QFETCH(int, delayMs);
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        const QList<SyncStartNotice>& notices = starts.notices;
        if (cutOff)
            proxy.cutAnswersOff({"/sync/sync"}, RcProxy::kUntilRemoved, cutAfter);
        else
            proxy.delayAnswers(delayMs, {"/sync/sync"});
        QVERIFY(writeFile(data(folder + "/src/a.txt"), "alpha"));
        QVERIFY(writeFile(data(folder + "/src/b.txt"), "bravo!"));
        const Job job = saved(makeJob(data(folder + "/src"), data(folder + "/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QVERIFY2(r.error.contains("did not answer"), qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.passedCount("/sync/sync"), 1, 20000);
        // Until its fate is known, another run of the same places waits.
        QVERIFY(runMustWait(job));
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].status(), QStringLiteral("error"));
        QCOMPARE(notices.value(0).kind, SyncStartNotice::Kind::unanswered);
        // rclone ran it; the program finds it and follows it to its end.
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 60000);
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].numFiles(), 2);
        QCOMPARE(historyOf(*job.id())[0].numBytes(), 11);
        QCOMPARE(readFile(data(folder + "/dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[1].kind, SyncStartNotice::Kind::foundLater);
        // The row keeps the run's own group, which rclone reports for the run's job.
        const QString group = historyOf(*job.id())[0].rcloneGroup().value_or(QString());
        QVERIFY2(API::isRunGroup(group), qPrintable(group));
        qint64 runJob = 0;
        for (const QJsonValue& v : m_jobs.server->call("job/list").body.value("jobids").toArray())
            if (m_jobs.server->call("job/status", QJsonObject{{"jobid", v.toInteger()}}).body.value("group").toString() == group)
                runJob = v.toInteger();
        QVERIFY(runJob > 0);
        // The run carries the time rclone started it, not the time it was found.
        const QString rcloneStarted =
            m_jobs.server->call("job/status", QJsonObject{{"jobid", runJob}}).body.value("startTime").toString();
        const QDateTime startedAt = QDateTime::fromString(rcloneStarted.left(23) + rcloneStarted.mid(rcloneStarted.indexOf(QRegularExpression("[Z+-]", QRegularExpression::NoPatternOption), 19)), Qt::ISODateWithMs);
        QVERIFY2(startedAt.isValid(), qPrintable(rcloneStarted));
        // A job number read from an answer that broke off is not taken as told.
        if (cutOff)
            QVERIFY(!API::isAnsweredJobId(API::serverURL(), runJob));
        // Its group is stored among the completed runs, naming the job.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!runMustWait(job), 20000);
        bool stored = false;
        for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
            stored = stored || (g.jobGroupTypeEnum() == JobGroupType::sync &&
                                (g.dstRemote().value_or(QString()) + g.dstPath().value_or(QString())).contains(folder + "/dst") &&
                                g.outcome() == std::optional<QString>("success") && g.totalTransfers() == 2);
        QVERIFY(stored);
        const QList<DbJobGroupInfo> entries = storedEntriesOf(group);
        QCOMPARE(entries.size(), 1);
        const qint64 off = qAbs(entries[0].startTimeAsDateTime().msecsTo(startedAt));
        QVERIFY2(off < 1000, qPrintable(QStringLiteral("stored %1, rclone started it %2")
                                            .arg(entries[0].startTime().value_or(QString()), rcloneStarted)));
        // Its history row too: not when the start was given up as unanswered.
        const QString rowStart = historyOf(*job.id())[0].startTime().value_or(QString());
        const QDateTime rowStartedAt = QDateTime::fromString(rowStart, Qt::ISODateWithMs);
        QVERIFY2(rowStartedAt.isValid(), qPrintable(rowStart));
        QVERIFY2(
            qAbs(rowStartedAt.msecsTo(startedAt)) < 500,
            qPrintable(QStringLiteral("the row says %1, rclone started it %2").arg(rowStart, rcloneStarted)));
    }

    // Not answered, and another client started a job on the same rclone
    // meanwhile (a copy, or a call as plain as making a folder): the run is
    // the job that carries its own group, never the other one.
    void anUnansweredStartIsNotTakenForAForeignJob_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("foreign");
        QTest::newRow("another client's copy") << "foreigncopy" << "sync/copy";
        QTest::newRow("another client's mkdir") << "foreignmkdir" << "operations/mkdir";
    }
    void anUnansweredStartIsNotTakenForAForeignJob() {
        QFETCH(QString, folder);
        QFETCH(QString, foreign);
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        const QList<SyncStartNotice>& notices = starts.notices;
        proxy.delayAnswers(6000, {"/sync/sync"});
        // Once the start is sent, rclone's job list is not read until the
        // other job has been started, so the watch sees both new jobs.
        bool otherStarted = false;
        proxy.setRule([&proxy, &otherStarted](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/job/list" && !otherStarted && proxy.receivedCount("/sync/sync") > 0)
                a.status = 503;
            return a;
        });
        // The run takes seconds: taking any other job for it would end its
        // record while rclone still copies.
        const jobtest::ServerBandwidthLimit slowly(*m_jobs.server, "100k");
        QVERIFY(slowly.isSet());
        const QByteArray content(600000, 'a');
        QVERIFY(writeFile(data(folder + "/src/a.bin"), content));
        QVERIFY(writeFile(data(folder + "/other/b.bin"), QByteArray(50000, 'b')));
        const Job job = saved(makeJob(data(folder + "/src"), data(folder + "/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QCOMPARE(notices.value(0).kind, SyncStartNotice::Kind::unanswered);
        QJsonObject params;
        if (foreign == "sync/copy")
            params = QJsonObject{{"srcFs", data(folder + "/other")}, {"dstFs", data(folder + "/otherdst")}, {"_async", true}};
        else
            params = QJsonObject{{"fs", data(folder)}, {"remote", "made"}};
        const RcloneServer::Reply other = m_jobs.server->call(foreign, params);
        QCOMPARE(other.status, 200);
        otherStarted = true;
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 60000);
        QCOMPARE(notices[1].kind, SyncStartNotice::Kind::foundLater);
        // The run's own end and figures complete its row: once rclone has
        // copied its one file.
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 60000);
        QCOMPARE(readFile(data(folder + "/dst/a.bin")), content);
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].numFiles(), 1);
        QCOMPARE(historyOf(*job.id())[0].numBytes(), 600000);
        // The other client's job is not followed as the run.
        const qint64 otherId = other.body.value("jobid").toInteger(0);
        if (otherId > 0)
            QVERIFY(!JobStatusNotifier::instance().isMonitored(otherId));
        QTRY_VERIFY_WITH_TIMEOUT(!runMustWait(job), 20000);
    }

    // Not answered, and another run of this program (another window's, or
    // another Nuvora's on a shared rclone) started a job with its own run
    // group before rclone took this start: that job is not this run, which
    // is followed to its own end.
    void anUnansweredStartIsNotTakenForAnotherRunsJob_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("reachesRcloneMs");
        QTest::newRow("taken by rclone soon") << "otherrun" << 3500;
        // The watch's first look shows only the other run's job.
        QTest::newRow("taken by rclone after the first look") << "otherrunlater" << 5500;
    }
    void anUnansweredStartIsNotTakenForAnotherRunsJob() {
        QFETCH(QString, folder);
        QFETCH(int, reachesRcloneMs);
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        const QList<SyncStartNotice>& notices = starts.notices;
        // rclone gets the start only after the other run's job began, so
        // that job has the lower number and is looked at first.
        proxy.delayRequests(reachesRcloneMs, {"/sync/sync"});
        const jobtest::ServerBandwidthLimit slowly(*m_jobs.server, "100k");
        QVERIFY(slowly.isSet());
        const QByteArray content(600000, 'r');
        QVERIFY(writeFile(data(folder + "/src/a.bin"), content));
        QVERIFY(writeFile(data(folder + "/other/b.bin"), QByteArray(50000, 'o')));
        const Job job = saved(makeJob(data(folder + "/src"), data(folder + "/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QCOMPARE(notices.value(0).kind, SyncStartNotice::Kind::unanswered);
        const QString otherGroup = API::newRunGroup();
        const QJsonObject params{{"srcFs", data(folder + "/other")},
                                 {"dstFs", data(folder + "/otherdst")},
                                 {"_async", true},
                                 {"_group", otherGroup}};
        const RcloneServer::Reply other = m_jobs.server->call("sync/copy", params);
        QCOMPARE(other.status, 200);
        const qint64 otherId = other.body.value("jobid").toInteger(-1);
        QVERIFY(otherId >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 60000);
        QCOMPARE(notices[1].kind, SyncStartNotice::Kind::foundLater);
        QVERIFY(!JobStatusNotifier::instance().isMonitored(otherId));
        // The row is completed by the run's own end, with its own figures.
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 60000);
        QCOMPARE(historyOf(*job.id()).size(), 1);
        QCOMPARE(historyOf(*job.id())[0].numFiles(), 1);
        QCOMPARE(historyOf(*job.id())[0].numBytes(), 600000);
        QCOMPARE(readFile(data(folder + "/dst/a.bin")), content);
        const QString group = historyOf(*job.id())[0].rcloneGroup().value_or(QString());
        QVERIFY(API::isRunGroup(group) && group != otherGroup);
        // The case looked at: the other run's job came first.
        qint64 runJob = -1;
        for (const QJsonValue& v : m_jobs.server->call("job/list").body.value("jobids").toArray())
            if (m_jobs.server->call("job/status", QJsonObject{{"jobid", v.toInteger()}}).body.value("group").toString() == group)
                runJob = v.toInteger();
        QVERIFY2(runJob > otherId, qPrintable(QStringLiteral("run job %1, other job %2").arg(runJob).arg(otherId)));
        QTRY_VERIFY_WITH_TIMEOUT(!runMustWait(job), 20000);
    }

    // rclone is busy and its job list cannot be read for a while after an
    // unanswered start: the watch asks again until it can, and follows the run.
    void anUnansweredStartIsFollowedOnceRclonesJobListReadsAgain() {
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        proxy.delayAnswers(4000, {"/sync/sync"});
        // From the start on, the job list is refused until it has been refused
        // three times (the watch's first looks, 2 s apart).
        int refused = 0;
        proxy.setRule([&proxy, &refused](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/job/list" && proxy.receivedCount("/sync/sync") > 0 && refused < 3) {
                ++refused;
                a.status = 503;
                a.body = "{\"error\":\"busy\"}";
            }
            return a;
        });
        QVERIFY(writeFile(data("busylist/src/a.txt"), "alpha"));
        const Job job = saved(makeJob(data("busylist/src"), data("busylist/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QTRY_COMPARE_WITH_TIMEOUT(refused, 3, 60000);
        // Until the list reads again the run keeps its places' turn.
        QVERIFY(runMustWait(job));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("completed"), 60000);
        QCOMPARE(historyOf(*job.id())[0].numFiles(), 1);
        QCOMPARE(historyOf(*job.id())[0].numBytes(), 5);
        QCOMPARE(readFile(data("busylist/dst/a.txt")), QByteArray("alpha"));
    }

    // Not answered, and rclone never took it: once rclone answers, the
    // history says it did not start.
    void anUnansweredStartThatRcloneNeverTookIsSaidSo() {
        jobtest::ProxiedStarts starts(*m_jobs.server, 1500);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        const QList<SyncStartNotice>& notices = starts.notices;
        // The start is never passed on to rclone, and no answer comes.
        proxy.failWith(502, {"/sync/sync"});
        proxy.setHolding(true, {"/sync/sync"});
        QVERIFY(writeFile(data("never/src/a.txt"), "a"));
        const Job job = saved(makeJob(data("never/src"), data("never/dst"), R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, true));
        QVERIFY(!r.started);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 60000);
        QCOMPARE(notices[1].kind, SyncStartNotice::Kind::notFoundLater);
        QCOMPARE(historyOf(*job.id())[0].status(), QStringLiteral("error"));
        QCOMPARE(historyOf(*job.id())[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runStartNotFoundLater()));
        QVERIFY(!exists(data("never/dst/a.txt")));
        proxy.setHolding(false);
        proxy.release();
    }

    // The server never comes back: the run ends once its status has been
    // unreadable for the stated outage (shortened here), as not known, in its
    // history row as in its Completed entry.
    void aRunWhoseServerStopsEndsNotKnown() {
        const JobStatusNotifier::Timings usual = JobStatusNotifier::instance().timings();
        JobStatusNotifier::Timings t = usual;
        t.outageLimit = 3000;
        JobStatusNotifier::instance().setTimings(t);
        const auto restore = qScopeGuard([usual] { JobStatusNotifier::instance().setTimings(usual); });
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        RcloneServer slow(o);
        QVERIFY(slow.start());
        selectServer(slow, true);
        QVERIFY(writeFile(slow.dataDir() + "/big/src/big.bin", QByteArray(4 * 1024 * 1024, 'x')));
        const Job job = saved(makeJob(slow.dataDir() + "/big/src", slow.dataDir() + "/big/dst",
                                      R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 10000);
        slow.stop();
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[0].status(), QStringLiteral("unknown"), 30000);
        const History row = historyOf(*job.id())[0];
        QVERIFY(!row.failureDetails().value_or(QString()).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        const QList<DbJobGroupInfo> stored = storedEntriesOf(row.rcloneGroup().value_or(QString()));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("unknown"));
        QCOMPARE(stored[0].failure(), row.failureDetails());
    }

    void bisyncFirstRunWithResyncThenAChange() {
        // A short run is checked again through the command line; the check's
        // answer is the one entry of the run's log that names no job.
        const auto rechecks = [this] {
            int n = 0;
            for (const JobStateLogItem& e : m_log.state())
                if (e.jobType == QLatin1String("Sync") && e.kind == JobStateLogKind::request)
                    ++n;
            return n;
        };
        const int before = rechecks();
        QVERIFY(writeFile(data("bi/one/a.txt"), "a"));
        QVERIFY(writeFile(data("bi/two/b.txt"), "b"));
        const Job job = saved(makeJob(data("bi/one"), data("bi/two"), R"({"createEmptyDir":false})", 8));
        RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, false, true));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).last().status(), QStringLiteral("completed"), 20000);
        QVERIFY(exists(data("bi/two/a.txt")));
        QVERIFY(exists(data("bi/one/b.txt")));
        if (historyOf(*job.id()).last().elapsedTime().value_or(0) >= 5)
            QSKIP("the first run took too long here to be checked again");
        QTRY_COMPARE(rechecks(), before + 1);
        QVERIFY(writeFile(data("bi/two/c.txt"), "c"));
        r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).last().status(), QStringLiteral("completed"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(exists(data("bi/one/c.txt")), 10000);
        if (historyOf(*job.id()).last().elapsedTime().value_or(0) >= 5)
            QSKIP("the second run took too long here to be checked again");
        // The short run was checked again through the command line, and found fine.
        QTRY_COMPARE(rechecks(), before + 2);
        QCOMPARE(historyOf(*job.id()).last().status(), QStringLiteral("completed"));
        QVERIFY(!AlertNotifier::instance().state().show);
    }

    // A server that cannot tell its configuration file (rclone 1.60 has no
    // "config/paths"): the check of a short two-way run would be run by a
    // command that reads the user's own configuration, where a remote of the
    // same name points elsewhere. The check is left out and said so; the run
    // keeps its good result, and the other folders are never touched.
    void aTwoWayRunIsNotCheckedWithAnotherConfiguration() {
        const QString real = data("cfgpair/real");
        const QString decoy = data("cfgpair/decoy");
        QVERIFY(writeFile(real + "/one/a.txt", "a"));
        QVERIFY(writeFile(real + "/two/b.txt", "b"));
        QVERIFY(writeFile(decoy + "/one/x.txt", "x"));
        QVERIFY(QDir().mkpath(decoy + "/two"));
        QVERIFY(writeFile(data("cfgpair/elsewhere.conf"),
                          QStringLiteral("[pair]\ntype = alias\nremote = %1\n").arg(decoy).toUtf8()));
        RcloneServer::Options o;
        o.configText = QStringLiteral("[pair]\ntype = alias\nremote = %1\n").arg(real);
        o.environment = QStringList{QStringLiteral("RCLONE_CONFIG=") + data("cfgpair/elsewhere.conf")};
        o.extraArgs = QStringList{"--cache-dir", data("cfgpair/cache")};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server, false);
        const qsizetype logBefore = m_log.state().size();
        Job job = makeJob("one", "two", R"({"createEmptyDir":false})", 8);
        job.setSrcRemote(QStringLiteral("pair"));
        job.setDstRemote(QStringLiteral("pair"));
        job = saved(job);
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log, false, true));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status(), QStringLiteral("completed"), 30000);
        if (historyOf(*job.id())[0].elapsedTime().value_or(0) >= 5)
            QSKIP("the run took too long here to be checked");
        // The run's end is logged, after a row that says why it was not checked.
        const QString skipped =
            AppLocalizations::current().bisyncCheckSkipped(AppLocalizations::current().serverConfigUnknown());
        QTRY_VERIFY(jobtest::syncRunLetters(m_log.state(), logBefore).endsWith(QLatin1Char('E')));
        QCOMPARE(m_log.state().value(1).message, skipped);
        QVERIFY(exists(real + "/two/a.txt"));
        QVERIFY(exists(real + "/one/b.txt"));
        QCOMPARE(filesBelow(decoy), QStringList{"one/x.txt"});
        QCOMPARE(historyOf(*job.id())[0].status(), QStringLiteral("completed"));
        QVERIFY(!AlertNotifier::instance().state().show);
    }

    void aFailingBisyncShowsRclonesErrorLines() {
        QVERIFY(writeFile(data("bifail/one/a.txt"), "a"));
        QVERIFY(writeFile(data("bifail/two/b.txt"), "b"));
        // No resync on a first run: rclone aborts.
        const Job job = saved(makeJob(data("bifail/one"), data("bifail/two"), R"({"createEmptyDir":false})", 8));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(AlertNotifier::instance().state().show, 30000);
        const QString message = AlertNotifier::instance().state().message;
        QVERIFY2(message.startsWith("Error: "), qPrintable(message));
        QVERIFY2(message.contains("resync", Qt::CaseInsensitive), qPrintable(message));
        QCOMPARE(historyOf(*job.id()).last().status(), QStringLiteral("error"));
    }

    void aTwoWayJobStartedTwiceAtOnceRunsInTurn() {
        // The second start comes while the first run (and then its check)
        // holds rclone's lock on the two folders: it waits for both, so each
        // run keeps its own, true result.
        const qsizetype logBefore = m_log.state().size();
        QVERIFY(writeFile(data("biq/one/a.txt"), "a"));
        QVERIFY(writeFile(data("biq/two/b.txt"), "b"));
        const Job job = saved(makeJob(data("biq/one"), data("biq/two"), R"({"createEmptyDir":false})", 8));
        const RunSyncResult first = QCoro::waitFor(runSync(job, &m_log, false, true));
        QVERIFY2(first.started, qPrintable(first.error));
        const RunSyncResult second = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(second.started, qPrintable(second.error));
        QVERIFY(second.rcloneJobId != first.rcloneJobId);

        // Both runs end, and each short run is checked again through the
        // command line: the run log holds, oldest first, a start ("S") per
        // run, its check's answer ("C") when it was short, then its end ("E").
        const auto runLog = [&] { return jobtest::syncRunLetters(m_log.state(), logBefore); };
        const auto expectedLog = [&] {
            QString kinds;
            for (const History& h : historyOf(*job.id()))
                kinds += h.elapsedTime().value_or(0) < 5 ? QStringLiteral("SCE") : QStringLiteral("SE");
            return kinds;
        };
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).size(), qsizetype(2), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(historyOf(*job.id()).last().status() != QStringLiteral("running"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(runLog().size(), expectedLog().size(), 60000);
        QCOMPARE(runLog(), expectedLog());
        const QList<History> rows = historyOf(*job.id());
        for (const History& h : rows)
            QVERIFY2(h.status() == QStringLiteral("completed"),
                     qPrintable(h.status().value_or(QString()) + ": " + h.failureDetails().value_or(QString())));
        QVERIFY(!AlertNotifier::instance().state().show);

        // Both folders hold both files, as a two-way sync leaves them.
        for (const char* side : {"biq/one", "biq/two"}) {
            QCOMPARE(readFile(data(QString::fromLatin1(side) + "/a.txt")), QByteArray("a"));
            QCOMPARE(readFile(data(QString::fromLatin1(side) + "/b.txt")), QByteArray("b"));
            QCOMPARE(QDir(data(QString::fromLatin1(side))).entryList(QDir::Files), (QStringList{"a.txt", "b.txt"}));
        }
    }

    // --- Runs rclone was already running when this window took it over ------------

    // Two saved jobs' runs started within one second (as the scheduler starts
    // two jobs due in the same minute), left "running" by a window that
    // ended: each is the job that carries its own group, followed to its end,
    // and each history row takes its own run's figures.
    void twoSavedRunsStartedInOneSecondEachFindTheirJob() {
        const std::unique_ptr<RcloneServer> slow = slowServer();
        QVERIFY(slow);
        selectServer(*slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        struct Run {
            Job job;
            qint64 row = -1;
            qint64 rcloneJob = -1;
            qint64 size = 0;
        };
        QList<Run> runs;
        const QList<std::pair<QString, qint64>> plans{{"One", 200000}, {"Two", 300000}};
        for (const auto& [name, size] : plans) {
            Run run;
            const QString src = slow->dataDir() + "/twice/" + name + "/src";
            const QString dst = slow->dataDir() + "/twice/" + name + "/dst";
            const QString group = API::newRunGroup();
            run.size = size;
            run.rcloneJob = startSlowCopy(*slow, src, dst, group, size);
            QVERIFY(run.rcloneJob >= 0);
            run.job = saved(jobtest::makeJob(src, dst, R"({"createEmptyDir":true})", 7, name));
            run.row = runningRow(run.job, group);
            QVERIFY(run.row >= 0);
            runs << run;
        }
        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QCOMPARE(*taken, (QList<qint64>{runs[0].rcloneJob, runs[1].rcloneJob}));
        for (const Run& run : runs)
            QVERIFY(runMustWait(run.job));

        for (const Run& run : runs)
            QVERIFY(waitForJob(*slow, run.rcloneJob, 120000).value("success").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        for (const Run& run : runs) {
            QTRY_COMPARE_WITH_TIMEOUT(historyOf(*run.job.id()).value(0).status().value_or(QString()),
                                      QStringLiteral("completed"), 30000);
            const QList<History> rows = historyOf(*run.job.id());
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].id(), std::optional<qint64>(run.row));
            QCOMPARE(rows[0].numBytes(), std::optional<qint64>(run.size));
            QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        }
    }

    // A saved run left "running", and another client's copy started on the
    // same rclone a moment after it: the copy is shown as found running, and
    // the saved run's row takes its own run's outcome and figures. A row an
    // older version left running names no job: it says its end is not known.
    void aForeignCopyStartedJustAfterASavedRunIsNotTakenForIt() {
        const std::unique_ptr<RcloneServer> slow = slowServer();
        QVERIFY(slow);
        selectServer(*slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = slow->dataDir() + "/mine/src";
        const QString dst = slow->dataDir() + "/mine/dst";
        const QString group = API::newRunGroup();
        const qint64 mine = startSlowCopy(*slow, src, dst, group, 400000);
        QVERIFY(mine >= 0);
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const qint64 row = runningRow(job, group);
        QVERIFY(row >= 0);
        QTest::qWait(300);  // the other client starts a moment later: the scenario, not a wait for a state
        const qint64 foreign = startSlowCopy(*slow, slow->dataDir() + "/theirs/src", slow->dataDir() + "/theirs/dst",
                                             QString(), 300000);
        QVERIFY(foreign > mine);
        const Job older = saved(makeJob(slow->dataDir() + "/old/src", slow->dataDir() + "/old/dst",
                                        R"({"createEmptyDir":true})"));
        const qint64 olderRow = runningRow(older);
        QVERIFY(olderRow >= 0);

        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QCOMPARE(*taken, (QList<qint64>{mine, foreign}));
        // A new run of the job waits for its real run.
        QVERIFY(runMustWait(job));
        const QList<History> olderRows = historyOf(*older.id());
        QCOMPARE(olderRows.size(), 1);
        QCOMPARE(olderRows[0].status(), std::optional<QString>("unknown"));
        QCOMPARE(olderRows[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runFromEarlierVersion()));

        QVERIFY(waitForJob(*slow, mine, 120000).value("success").toBool());
        QVERIFY(waitForJob(*slow, foreign, 120000).value("success").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 30000);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(400000));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(readFile(dst + "/a.bin").size(), 400000);
    }

    // rclone forgets a job while it is followed (the rclone the program was
    // connected to was stopped and another answers at its address, as when
    // the program instance that owned it quits): the run ends as not known,
    // and keeps the last figures read of it, never the empty ones the other
    // rclone would give. Its history row and its Completed entry say the same
    // (not known, and why) in the window's language.
    void aRunRcloneForgetsKeepsItsLastFigures() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const auto english = qScopeGuard([] {
            AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        });
        const QString why = AppLocalizations::current().jobNoLongerKnown();
        QCOMPARE(why, QStringLiteral("rclone kennt diesen Auftrag nicht mehr; sein Ergebnis ist unbekannt"));
        const std::unique_ptr<RcloneServer> server = slowServer();
        QVERIFY(server);
        selectServer(*server, false);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server->dataDir() + "/forgot/src";
        const QString dst = server->dataDir() + "/forgot/dst";
        QVERIFY(writeFile(src + "/f.bin", QByteArray(3000000, 'f')));
        // Every call is a job of rclone's: the run's number is one the other
        // rclone has not reached when it is first asked about it.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(server->call("core/version").status, 200);
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        const QString name = JobGroupInfo::groupName(r.rcloneJobId);
        qint64 seen = 0;
        double seenSeconds = 0;
        QTRY_VERIFY_WITH_TIMEOUT((seen = [&] {
                                     const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(name);
                                     seenSeconds = g ? g->transferTime : 0;
                                     return g && g->bytesKnown ? g->bytes : 0;
                                 }()) > 200000,
                                 30000);
        QVERIFY2(server->startAnewOnSamePort(), qPrintable(server->lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(historyOf(*job.id()).value(0).status() != std::optional<QString>("running"), 30000);
        const History row = historyOf(*job.id()).value(0);
        QCOMPARE(row.status(), std::optional<QString>("unknown"));
        QCOMPARE(row.failureDetails(), std::optional<QString>(why));
        QVERIFY2(row.numBytes().value_or(0) >= seen, qPrintable(QString::number(row.numBytes().value_or(-1))));
        QVERIFY2(row.elapsedTime().value_or(-1) >= qint64(seenSeconds),
                 qPrintable(QStringLiteral("%1 s stored, %2 s seen").arg(row.elapsedTime().value_or(-1)).arg(seenSeconds)));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        const QList<DbJobGroupInfo> stored = storedEntriesOf(row.rcloneGroup().value_or(QString()));
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored[0].bytes().value_or(0) >= seen);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("unknown"));
        QCOMPARE(stored[0].failure(), std::optional<QString>(why));
    }

    // A run that ends while its group is not in the jobs area (nothing of
    // rclone's was ever read into one): its result cannot be known, and its
    // history row says so, never "error" nor "completed".
    void aRunEndingWithoutItsGroupIsNotKnown() {
        const std::unique_ptr<RcloneServer> server = slowServer();
        QVERIFY(server);
        selectServer(*server, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server->dataDir() + "/nogroup/src";
        const QString dst = server->dataDir() + "/nogroup/dst";
        QVERIFY(writeFile(src + "/f.bin", QByteArray(3000000, 'g')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        const QString name = JobGroupInfo::groupName(r.rcloneJobId);
        QTRY_VERIFY_WITH_TIMEOUT(JobGroupManager::instance().getJobGroupInfoNoWait(name), 30000);
        QCoro::waitFor(JobGroupManager::instance().removeJobGroupInfo(name));
        QVERIFY(!JobGroupManager::instance().getJobGroupInfoNoWait(name));
        // Ended as quitting ends it: the group is looked up once more, and is not there.
        QCoro::waitFor(JobStatusNotifier::instance().endNow(r.rcloneJobId));
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(historyOf(*job.id()).value(0).status() != std::optional<QString>("running"),
                                 30000);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status().value_or(QString()), QStringLiteral("unknown"));
        QCOMPARE(rows[0].failureDetails().value_or(QString()),
                 AppLocalizations::current().runResultUnknown());
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>());
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>());
    }

    // A scheduled start to an rclone that answers nothing (frozen) is told
    // within seconds, as a listing tells it, not after the whole answer time:
    // rclone's version is asked early, with the short limit, and when that goes
    // unanswered too the start is not sent and its history row says why.
    void aStartToAFrozenRcloneIsToldEarly() {
        jobtest::ProxiedStarts starts(*m_jobs.server, 600000);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        proxy.setHolding(true);
        const auto thaw = qScopeGuard([&] { proxy.setHolding(false); proxy.release(); });
        QVERIFY(writeFile(data("frozen/src/a.txt"), "a"));
        const Job job = saved(makeJob(data("frozen/src"), data("frozen/dst"), R"({"createEmptyDir":true})"));
        const auto result = startScheduled(job);
        // Far within the answer time (ten minutes here), the start is given up.
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 60000);
        QVERIFY(!(*result)->started);
        QCOMPARE((*result)->error, AppLocalizations::current().rcloneNotAnswering());
        QCOMPARE(proxy.receivedCount("/sync/sync"), 0);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("error"));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(AppLocalizations::current().rcloneNotAnswering()));
        QCOMPARE(starts.notices.value(0).kind, SyncStartNotice::Kind::notStarted);
    }

    // The same while calls to the frozen rclone hold every connection the
    // toolkit opens to it (more of them wait than it opens): the early look at
    // rclone is not queued behind them, and the start is given up as early.
    void aStartToAFrozenRcloneIsToldEarlyWhileCallsHoldItsConnections() {
        jobtest::ProxiedStarts starts(*m_jobs.server, 600000);
        QVERIFY(starts.select());
        RcProxy& proxy = starts.proxy;
        proxy.setHolding(true);
        std::vector<std::unique_ptr<API::CancelToken>> tokens;
        const auto thaw = qScopeGuard([&] {
            for (auto& t : tokens)
                t->cancel();
            proxy.setHolding(false);
            proxy.release();
        });
        constexpr int kCalls = 8; // more than the connections per server (six)
        for (int i = 0; i < kCalls; ++i) {
            tokens.push_back(std::make_unique<API::CancelToken>());
            [](QPointer<API::CancelToken> token) -> QCoro::Task<void> {
                co_await API::post(QStringLiteral("core/stats"), API::Body(), API::kNoTimeLimit, token);
            }(tokens.back().get());
        }
        QTRY_COMPARE_WITH_TIMEOUT(proxy.receivedCount("/core/stats"), 6, 30000);
        QVERIFY(writeFile(data("frozenheld/src/a.txt"), "a"));
        const Job job = saved(makeJob(data("frozenheld/src"), data("frozenheld/dst"), R"({"createEmptyDir":true})"));
        const auto result = startScheduled(job);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 60000);
        QVERIFY(!(*result)->started);
        QCOMPARE((*result)->error, AppLocalizations::current().rcloneNotAnswering());
        QVERIFY(proxy.receivedCount("/core/version") >= 1);
        QCOMPARE(proxy.receivedCount("/sync/sync"), 0);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(AppLocalizations::current().rcloneNotAnswering()));
    }

    // Quitting while a run goes on in an rclone that the quit does not stop:
    // the run is recorded as still running at quit, not as an error; the next
    // start finds it by its group and completes that same row.
    void aRunGoingOnAtQuitIsCompletedByTheNextStart_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("endsWhileClosed");
        QTest::addColumn<bool>("jobDeleted");
        QTest::newRow("still running at the next start") << "goeson" << 1500000 << false << false;
        // rclone finished the run while the program was closed.
        QTest::newRow("ended while the program was closed") << "endedclosed" << 500000 << true << false;
        // The job's row is gone by the next start (its connection was deleted,
        // which takes its jobs and leaves their history): the run is followed
        // as a one-off run, between the places its entry names.
        QTest::newRow("its job deleted since") << "jobdeleted" << 1500000 << false << true;
    }
    void aRunGoingOnAtQuitIsCompletedByTheNextStart() {
        QFETCH(QString, folder);
        QFETCH(int, size);
        QFETCH(bool, endsWhileClosed);
        QFETCH(bool, jobDeleted);
        const std::unique_ptr<RcloneServer> slow = slowServer();
        QVERIFY(slow);
        selectServer(*slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = slow->dataDir() + "/" + folder + "/src";
        const QString dst = slow->dataDir() + "/" + folder + "/dst";
        QVERIFY(writeFile(src + "/a.bin", QByteArray(size, 'g')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);

        QCoro::waitFor(recordRunsAtQuit(false));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));
        QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        const std::optional<qint64> row = rows[0].id();
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runStillRunningAtQuit()));
        QVERIFY(!slow->call("job/status", QJsonObject{{"jobid", r.rcloneJobId}}).body.value("finished").toBool());

        if (endsWhileClosed)
            QVERIFY(waitForJob(*slow, r.rcloneJobId, 120000).value("success").toBool());
        if (jobDeleted) {
            QVERIFY(Job::remove(*job.id()).ok());
            QVERIFY(!Job::get(*job.id()).value().id());
        }
        // The next start of the program.
        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QCOMPARE(*taken, QList<qint64>{r.rcloneJobId});
        QVERIFY(waitForJob(*slow, r.rcloneJobId, 120000).value("success").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 60000);
        rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id(), row);
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        // The row tells only what is true now: no word of the quit is left.
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>());
        // One run, one entry: the end the next start saw replaced what the quit stored.
        const QString group = rows[0].rcloneGroup().value_or(QString());
        QVERIFY(API::isRunGroup(group));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        const QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].bytes(), std::optional<qint64>(size));
        QCOMPARE(stored[0].failure(), std::optional<QString>());
        QCOMPARE(stored[0].srcRemote().value_or(QString()) + stored[0].srcPath().value_or(QString()), src);
        QCOMPARE(stored[0].dstRemote().value_or(QString()) + stored[0].dstPath().value_or(QString()), dst);
        const QList<JobGroupInfoPtr> listed = listedEntriesOf(group);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0]->outcome, JobOutcome::success);
    }

    // A one-off run (of a job never saved) whose "running" row the database
    // refused at its start, still going on when the program quits: the quit
    // writes its row then, with the run's group and its rclone, so that the
    // next start finds the run, follows it to its end and completes that row
    // and the run's one entry.
    void aOneOffRunWhoseStartRowWasRefusedIsFoundByTheNextStart() {
        const std::unique_ptr<RcloneServer> slow = slowServer();
        QVERIFY(slow);
        selectServer(*slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = slow->dataDir() + "/oneoff-refused/src";
        const QString dst = slow->dataDir() + "/oneoff-refused/dst";
        const int size = 1500000;
        QVERIFY(writeFile(src + "/a.bin", QByteArray(size, 'r')));
        const Job job = makeJob(src, dst, R"({"createEmptyDir":true})");
        QVERIFY(!job.id());
        QVERIFY(jobtest::refuseWrites(QStringLiteral("history"), QStringLiteral("INSERT"),
                                      QStringLiteral("database is locked"), QStringLiteral("NEW.status = 'running'")));
        auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("history"), QStringLiteral("INSERT")); });
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        allow.dismiss();
        QVERIFY(jobtest::allowWrites(QStringLiteral("history"), QStringLiteral("INSERT")));
        const JobGroupInfoPtr followed =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.rcloneJobId));
        QVERIFY(followed);
        const QString group = followed->rcloneGroup;
        QVERIFY(API::isRunGroup(group));
        QVERIFY(oneOffRowsOf(group).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);

        QCoro::waitFor(recordRunsAtQuit(false));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));
        QList<History> rows = oneOffRowsOf(group);
        QCOMPARE(rows.size(), 1);
        const std::optional<qint64> row = rows[0].id();
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runStillRunningAtQuit()));
        QCOMPARE(rows[0].rcloneServer(), std::optional<QString>(QString::fromLatin1(API::kEmbeddedRclone)));
        QVERIFY(!slow->call("job/status", QJsonObject{{"jobid", r.rcloneJobId}}).body.value("finished").toBool());

        // The next start of the program.
        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QCOMPARE(*taken, QList<qint64>{r.rcloneJobId});
        QVERIFY(waitForJob(*slow, r.rcloneJobId, 120000).value("success").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(oneOffRowsOf(group).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 60000);
        rows = oneOffRowsOf(group);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id(), row);
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        const QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].bytes(), std::optional<qint64>(size));
        QCOMPARE(stored[0].srcRemote().value_or(QString()) + stored[0].srcPath().value_or(QString()), src);
        QCOMPARE(stored[0].dstRemote().value_or(QString()) + stored[0].dstPath().value_or(QString()), dst);
        QCOMPARE(listedEntriesOf(group).size(), 1);
        QCOMPARE(readFile(dst + "/a.bin").size(), size);
    }

    // A one-off run left "running" whose entry the quit could not store:
    // rclone does not tell where its job copies, so the next start lists it
    // as a job found running, naming no places, and still completes its row.
    void aOneOffRunWithoutAnEntryIsListedAsFoundRunning() {
        const std::unique_ptr<RcloneServer> slow = slowServer();
        QVERIFY(slow);
        selectServer(*slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString group = API::newRunGroup();
        const int size = 500000;
        const qint64 id = startSlowCopy(*slow, slow->dataDir() + "/noentry/src", slow->dataDir() + "/noentry/dst",
                                        group, size);
        QVERIFY(id >= 0);
        History left;
        left.setJobId(0);
        left.setStartTime(History::isoText(QDateTime::currentDateTime()));
        left.setStatus(QStringLiteral("running"));
        left.setExecutionType(0);
        left.setRcloneGroup(group);
        left.setRcloneServer(QString::fromLatin1(API::kEmbeddedRclone));
        left.setFailureDetails(AppLocalizations::current().runStillRunningAtQuit());
        const qint64 row = History::insert(left);
        QVERIFY(row >= 0);
        QVERIFY(storedEntriesOf(group).isEmpty());

        const std::optional<QList<qint64>> taken =
            QCoro::waitFor(runningJobs::followRunningJobs(QDateTime::currentDateTime(), &m_log, 100, 3));
        QVERIFY(taken);
        QCOMPARE(*taken, QList<qint64>{id});
        const JobGroupInfoPtr listed = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        QVERIFY(listed);
        QCOMPARE(listed->jobGroupType, JobGroupType::none);
        QCOMPARE(listed->srcRemote + listed->srcPath, QString());
        QCOMPARE(listed->dstRemote + listed->dstPath, QString());

        QVERIFY(waitForJob(*slow, id, 120000).value("success").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(oneOffRowsOf(group).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 60000);
        const QList<History> rows = oneOffRowsOf(group);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id(), std::optional<qint64>(row));
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
    }

    // The run's row names the rclone it was given to: the program's own by a
    // fixed word, an outside server by its address (never its account).
    void aRunsRowNamesItsRclone() {
        const QString src = data("names/src");
        QVERIFY(writeFile(src + "/n.txt", "n"));
        const Job job = saved(makeJob(src, data("names/dst"), R"({"createEmptyDir":true})"));
        RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(historyOf(*job.id()).value(0).rcloneServer(), std::optional<QString>("embedded"));

        selectServer(*m_jobs.server, false);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].rcloneServer(), std::optional<QString>(m_jobs.server->address()));
        QCOMPARE(rows[1].status(), std::optional<QString>("completed"));
        QVERIFY(!rows[1].rcloneServer()->contains(m_jobs.server->pass()));
    }

    // An outside rclone whose address carries its user and password: a run's
    // history row names that rclone by its address alone; nothing of the row
    // as stored holds the user or the password.
    void aRunsRowHoldsNoCredentialsOfItsRclone() {
        const RcloneServer& server = *m_jobs.server;
        QUrl reached(server.address());
        reached.setUserName(server.user());
        reached.setPassword(server.pass());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(server, false, reached.toString() + QStringLiteral("/")));
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        QVERIFY(API::serverURL().contains(server.pass()));
        const QString src = data("credentials/src");
        const QString dst = data("credentials/dst");
        QVERIFY(writeFile(src + "/c.txt", "c"));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("completed"));
        QCOMPARE(rows[0].rcloneServer(), std::optional<QString>(server.address()));

        // Every column of the row, as the database holds it.
        const DbResult<QSqlDatabase> db = DatabaseProvider::database();
        QVERIFY(db.ok());
        QSqlQuery q(db.value());
        QVERIFY(q.prepare(QStringLiteral("SELECT * FROM %1 WHERE jobId = ?").arg(History::kTable)));
        q.addBindValue(*job.id());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        int seen = 0;
        while (q.next()) {
            ++seen;
            for (int i = 0; i < q.record().count(); ++i) {
                const QString text = q.value(i).toString();
                QVERIFY2(!text.contains(server.pass()),
                         qPrintable(QStringLiteral("the password is stored in %1").arg(q.record().fieldName(i))));
                QVERIFY2(!text.contains(server.user() + QLatin1Char(':')) && !text.contains(server.user() + QLatin1Char('@')),
                         qPrintable(QStringLiteral("the user is stored in %1: %2").arg(q.record().fieldName(i), text)));
            }
        }
        QCOMPARE(seen, 1);
    }

    // A run on an outside rclone still going on when the program quits is
    // recorded as still running at quit (that rclone is not the program's to
    // stop). The program's own rclone, connected next, leaves it so; the
    // outside rclone, once connected again, is asked for it: it is followed
    // and its row completed with rclone's figures.
    void aRunOnAnOutsideRcloneIsFollowedWhenThatRcloneIsConnected() {
        const std::unique_ptr<RcloneServer> outside = slowServer();
        QVERIFY(outside);
        selectServer(*outside, false);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = outside->dataDir() + "/outside/src";
        const QString dst = outside->dataDir() + "/outside/dst";
        const int size = 700000;
        QVERIFY(writeFile(src + "/o.bin", QByteArray(size, 'o')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(true));
        QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        const std::optional<qint64> row = rows[0].id();
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runStillRunningAtQuit()));
        QCOMPARE(rows[0].rcloneServer(), std::optional<QString>(outside->address()));
        QVERIFY(!outside->call("job/status", QJsonObject{{"jobid", r.rcloneJobId}}).body.value("finished").toBool());

        // The next start, on the program's own rclone.
        selectServer(*m_jobs.server, true);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        rows = historyOf(*job.id());
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runStillRunningAtQuit()));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));

        // The outside rclone is connected again.
        selectServer(*outside, false);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY(JobStatusNotifier::instance().isMonitored(r.rcloneJobId) ||
                historyOf(*job.id()).value(0).status() != std::optional<QString>("running"));
        QVERIFY(waitForJob(*outside, r.rcloneJobId, 120000).value("success").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 60000);
        rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id(), row);
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(readFile(dst + "/o.bin").size(), size);
    }

    // A run left "running" for an rclone that no longer lists it: that
    // rclone was started anew (the same outside address, another process;
    // or the program's own rclone replaced by a new one), or it forgot the
    // run a while after it ended. Its row says how the run ended is not
    // known, and why; it is not followed.
    void aRunItsRcloneNoLongerListsIsNotKnown_data() {
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("outside rclone started anew") << true << false;
        QTest::newRow("own rclone replaced by a new one") << false << false;
    }
    void aRunItsRcloneNoLongerListsIsNotKnown() {
        QFETCH(bool, outside);
        QFETCH(bool, forgotten);
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        if (forgotten)
            o.extraArgs << QStringList{"--rc-job-expire-duration", "1s", "--rc-job-expire-interval", "1s"};
        auto server = std::make_unique<RcloneServer>(o);
        QVERIFY2(server->start(), qPrintable(server->lastError()));
        selectServer(*server, !outside);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server->dataDir() + "/gone/src";
        const QString dst = server->dataDir() + "/gone/dst";
        QVERIFY(writeFile(src + "/g.bin", QByteArray(forgotten ? 400000 : 1500000, 'g')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(false));
        QCOMPARE(historyOf(*job.id()).value(0).status(), std::optional<QString>("running"));

        std::unique_ptr<RcloneServer> replacement;
        if (forgotten) {
            // The run ends while the program is closed, and rclone forgets it.
            QVERIFY(waitForJob(*server, r.rcloneJobId, 120000).value("success").toBool());
            QTRY_VERIFY_WITH_TIMEOUT(
                !server->call("job/list").body.value("jobids").toArray().contains(QJsonValue(r.rcloneJobId)), 60000);
        } else if (outside) {
            QVERIFY2(server->startAnewOnSamePort(), qPrintable(server->lastError()));
        } else {
            // The program's own rclone ended (killed); the next start runs a new one elsewhere.
            server->stop();
            replacement = std::make_unique<RcloneServer>();
            QVERIFY2(replacement->start(), qPrintable(replacement->lastError()));
            selectServer(*replacement, true);
        }
        if (outside)
            selectServer(*server, false);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("unknown"));
        const AppLocalizations& t = AppLocalizations::current();
        const QString why = outside ? t.runNoLongerListed() : t.runRcloneReplaced();
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(why));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));
        // The run's one entry says so too, no longer that the next start follows it.
        const QString group = rows[0].rcloneGroup().value_or(QString());
        const QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("unknown"));
        QCOMPARE(stored[0].failure(), std::optional<QString>(why));
        const QList<JobGroupInfoPtr> listed = listedEntriesOf(group);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0]->jobError, why);
        // The statistics group of a run rclone does not hold is never made by asking for it.
        const RcloneServer& asked = replacement ? *replacement : *server;
        QVERIFY(!asked.call("core/group-list").body.value("groups").toArray().contains(QJsonValue(group)));
    }

    // A run that went on over a quit and ended while the program was closed,
    // on the same rclone, which has since dropped its job from its list (it
    // keeps the job's statistics group): the next start reads its end from
    // that group. Its row and its one Completed entry take rclone's figures
    // and outcome, and say where its end was read.
    void aRunThatEndedWhileClosedIsReadFromRclonesStatistics_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("completed") << false;
        QTest::newRow("failed") << true;
    }
    void aRunThatEndedWhileClosedIsReadFromRclonesStatistics() {
        QFETCH(bool, fails);
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k", "--rc-job-expire-duration", "1s", "--rc-job-expire-interval",
                                  "1s"};
        // rclone stops the run once it has moved this much: a fatal error it counts in the run's statistics.
        if (fails)
            o.extraArgs << QStringList{"--max-transfer", "250k"};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server, false);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server.dataDir() + "/closed/src";
        const QString dst = server.dataDir() + "/closed/dst";
        const int size = 400000;
        QVERIFY(writeFile(src + "/a.bin", QByteArray(size, 'c')));
        QVERIFY(writeFile(src + "/b.txt", "bravo"));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true,"retries":1})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(false));
        const QString group = historyOf(*job.id()).value(0).rcloneGroup().value_or(QString());
        QVERIFY(API::isRunGroup(group));
        QCOMPARE(storedEntriesOf(group).size(), 1);

        // The run ends while the program is closed; rclone drops its job.
        QCOMPARE(waitForJob(server, r.rcloneJobId, 120000).value("success").toBool(), !fails);
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.call("job/list").body.value("jobids").toArray().contains(QJsonValue(r.rcloneJobId)), 60000);
        const QJsonObject held = server.call("core/stats", QJsonObject{{"group", group}}).body;

        // The next start.
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(rows[0].status(), std::optional<QString>(fails ? "error" : "completed"));
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(held.value("bytes").toInteger()));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(held.value("transfers").toInteger()));
        if (fails) {
            // rclone 1.60 counts the error in its global statistics; the run's file says it.
            QString fileError;
            for (const QJsonValue& f :
                 server.call("core/transferred", QJsonObject{{"group", group}}).body.value("transferred").toArray())
                if (fileError.isEmpty())
                    fileError = f.toObject().value("error").toString();
            const QString error = held.value("lastError").toString().isEmpty() ? fileError
                                                                               : held.value("lastError").toString();
            QVERIFY2(error.contains("max transfer"), qPrintable(error));
            QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runEndReadFromStatsFailed(error)));
        } else {
            QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size + 5));
            QCOMPARE(rows[0].numFiles(), std::optional<qint64>(2));
            QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runEndReadFromStats()));
        }
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));
        // The run's one entry holds the same end.
        const QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>(fails ? "failed" : "success"));
        QCOMPARE(stored[0].bytes(), rows[0].numBytes());
        QCOMPARE(stored[0].transfers(), rows[0].numFiles());
        QCOMPARE(stored[0].failure(), rows[0].failureDetails());
        const QList<JobGroupInfoPtr> listed = listedEntriesOf(group);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0]->endedWithoutSuccess(), fails);
    }

    // The same on an rclone that counts a run's errors in the run's own
    // statistics group (later versions of rclone do; 1.60 counts them in its
    // global statistics only), its files telling none: an error counted there
    // says the run failed, with rclone's last error.
    void aRunWhoseGroupCountsAnErrorEndedFailed() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k", "--rc-job-expire-duration", "1s", "--rc-job-expire-interval",
                                  "1s"};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.url());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr via = connectionTo(server, false, proxy.address().chopped(1));
        ConnectionController::instance().replaceSelectionForTests(via);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server.dataDir() + "/counted/src";
        const QString dst = server.dataDir() + "/counted/dst";
        QVERIFY(writeFile(src + "/a.bin", QByteArray(300000, 'e')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true,"retries":1})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(false));
        const QString group = historyOf(*job.id()).value(0).rcloneGroup().value_or(QString());
        QVERIFY(API::isRunGroup(group));

        // The run ends while the program is closed; rclone drops its job.
        QVERIFY(waitForJob(server, r.rcloneJobId, 120000).value("success").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.call("job/list").body.value("jobids").toArray().contains(QJsonValue(r.rcloneJobId)), 60000);
        QJsonObject counted = server.call("core/stats", QJsonObject{{"group", group}}).body;
        QCOMPARE(counted.value("errors").toInt(), 0);
        QVERIFY(!counted.value("fatalError").toBool());
        QVERIFY(!counted.value("retryError").toBool());
        for (const QJsonValue& f :
             server.call("core/transferred", QJsonObject{{"group", group}}).body.value("transferred").toArray())
            QVERIFY(f.toObject().value("error").toString().isEmpty());
        // As such an rclone tells the group: one error, and which.
        const QString error = QStringLiteral("failed to close: disk quota exceeded");
        counted.insert("errors", 1);
        counted.insert("lastError", error);
        proxy.setRule([group, counted](const RcProxy::Request& request) {
            RcProxy::Answer a;
            if (request.path == "/core/stats" && request.body.value("group").toString() == group) {
                a.status = 200;
                a.body = QJsonDocument(counted).toJson(QJsonDocument::Compact);
            }
            return a;
        });

        // The next start.
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        const QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("error"));
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runEndReadFromStatsFailed(error)));
        const QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("failed"));
        QCOMPARE(stored[0].failure(), rows[0].failureDetails());
    }

    // A run that went on over a quit and ended while the program was closed
    // (rclone has dropped its job and keeps its statistics group), decided at
    // the next start while a part of rclone's answer cannot be read (refused,
    // or not rclone's answer): its list of statistics groups (nothing tells
    // whether it holds the run's end), or the run's files (rclone 1.60 counts
    // most errors of a run in its global statistics only: its files tell that
    // it failed). Nothing is written: the row stays "running" and the entry
    // keeps what the quit wrote. A later pass, with rclone answering, reads
    // the run's end.
    void aRunIsNotDecidedWhileRclonesAnswerCannotBeRead_data() {
        QTest::addColumn<QByteArray>("endpoint");
        QTest::addColumn<bool>("refused"); // else answered with a page that is not rclone's
        QTest::addColumn<bool>("fails");
        QTest::newRow("group list refused") << QByteArray("/core/group-list") << true << false;
        QTest::newRow("group list not rclone's") << QByteArray("/core/group-list") << false << false;
        QTest::newRow("files of a failed run refused") << QByteArray("/core/transferred") << true << true;
        QTest::newRow("files of a failed run not rclone's")
            << QByteArray("/core/transferred") << false << true;
    }
    void aRunIsNotDecidedWhileRclonesAnswerCannotBeRead() {
        QFETCH(QByteArray, endpoint);
        QFETCH(bool, refused);
        QFETCH(bool, fails);
        RcloneServer::Options o;
        o.extraArgs = QStringList{
            "--bwlimit", "100k", "--rc-job-expire-duration", "1s", "--rc-job-expire-interval", "1s"};
        // rclone stops the run once it has moved this much; the run's file tells the error.
        if (fails) o.extraArgs << QStringList{"--max-transfer", "250k"};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.url());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr via = connectionTo(server, false, proxy.address().chopped(1));
        ConnectionController::instance().replaceSelectionForTests(via);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server.dataDir() + "/unreadanswer/src";
        const QString dst = server.dataDir() + "/unreadanswer/dst";
        const int size = 400000;
        QVERIFY(writeFile(src + "/a.bin", QByteArray(size, 'r')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true,"retries":1})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(false));
        const History atQuit = historyOf(*job.id()).value(0);
        QCOMPARE(atQuit.status(), std::optional<QString>("running"));
        const QString group = atQuit.rcloneGroup().value_or(QString());
        QVERIFY(API::isRunGroup(group));
        QCOMPARE(storedEntriesOf(group).size(), 1);
        const DbJobGroupInfo entryAtQuit = storedEntriesOf(group).first();

        // The run ends while the program is closed; rclone drops its job.
        QCOMPARE(waitForJob(server, r.rcloneJobId, 120000).value("success").toBool(), !fails);
        QTRY_VERIFY_WITH_TIMEOUT(
            !server.call("job/list").body.value("jobids").toArray().contains(QJsonValue(r.rcloneJobId)),
            60000);

        // The next start, while that part of rclone's answer cannot be read.
        const int fault = refused ? proxy.failWith(502, {endpoint}) : proxy.answerNonRclone({endpoint});
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY2(proxy.faultedCount(endpoint) > 0, endpoint.constData());
        QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(), atQuit.failureDetails());
        QList<DbJobGroupInfo> stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), entryAtQuit.outcome());
        QCOMPARE(stored[0].failure(), entryAtQuit.failure());

        // A later pass, with rclone answering: the run's end is read.
        proxy.removeFault(fault);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        const QJsonObject held = server.call("core/stats", QJsonObject{{"group", group}}).body;
        rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>(fails ? "error" : "completed"));
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(held.value("bytes").toInteger()));
        const AppLocalizations& t = AppLocalizations::current();
        if (fails) {
            QVERIFY2(rows[0].failureDetails().value_or(QString()).contains("max transfer"),
                     qPrintable(rows[0].failureDetails().value_or(QString())));
        } else {
            QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
            QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
            QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runEndReadFromStats()));
        }
        stored = storedEntriesOf(group);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>(fails ? "failed" : "success"));
        QCOMPARE(stored[0].bytes(), rows[0].numBytes());
        QCOMPARE(stored[0].failure(), rows[0].failureDetails());
    }

    // While rclone cannot give the status of a job it lists, it has not told
    // whether that job is a left run's: the run's row stays "running" (it is
    // not taken as not listed). Once rclone answers, the run is followed and
    // its row completed.
    void aRunWhoseJobStatusCannotBeReadIsNotTakenAsGone() {
        const std::unique_ptr<RcloneServer> server = slowServer();
        QVERIFY(server);
        RcProxy proxy(server->url());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr via = connectionTo(*server, false, proxy.address().chopped(1));
        ConnectionController::instance().replaceSelectionForTests(via);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = server->dataDir() + "/unread/src";
        const QString dst = server->dataDir() + "/unread/dst";
        const int size = 1500000;
        QVERIFY(writeFile(src + "/u.bin", QByteArray(size, 'u')));
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(r.started, qPrintable(r.error));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 20000);
        QCoro::waitFor(recordRunsAtQuit(false));
        QCOMPARE(historyOf(*job.id()).value(0).status(), std::optional<QString>("running"));
        QCOMPARE(historyOf(*job.id()).value(0).rcloneServer(), std::optional<QString>(API::rcloneKeyOf(via)));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(r.rcloneJobId));

        // rclone lists the job, but its status cannot be had.
        const int fault = proxy.failWith(502, {"/job/status"});
        const int refusedBefore = proxy.faultedCount("/job/status");
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY2(proxy.faultedCount("/job/status") > refusedBefore, "the job's status was not asked for");
        QVERIFY(!server->call("job/status", QJsonObject{{"jobid", r.rcloneJobId}}).body.value("finished").toBool());
        QList<History> rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QVERIFY(rows[0].failureDetails() != std::optional<QString>(AppLocalizations::current().runNoLongerListed()));

        // rclone answers again: the run is followed to its end.
        proxy.removeFault(fault);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY(JobStatusNotifier::instance().isMonitored(r.rcloneJobId) ||
                historyOf(*job.id()).value(0).status() != std::optional<QString>("running"));
        QVERIFY(waitForJob(*server, r.rcloneJobId, 120000).value("success").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).value(0).status().value_or(QString()),
                                  QStringLiteral("completed"), 60000);
        rows = historyOf(*job.id());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QCOMPARE(readFile(dst + "/u.bin").size(), size);
    }

    // Another connection is selected while the runs left on the previous one
    // are being decided: once that pass ends, the runs left on the one
    // selected now are decided too.
    void aConnectionSelectedWhileRunsAreDecidedHasItsRunsDecided() {
        RcloneServer a;
        QVERIFY2(a.start(), qPrintable(a.lastError()));
        RcloneServer b;
        QVERIFY2(b.start(), qPrintable(b.lastError()));
        RcProxy proxy(a.url());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr viaA = connectionTo(a, false, proxy.address().chopped(1));
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });

        // A run each rclone no longer knows (both were started anew).
        const auto leftRow = [](const QString& dir, const QString& rclone) -> qint64 {
            const Job job = saved(makeJob(dir + "/src", dir + "/dst", R"({"createEmptyDir":true})"));
            History row;
            row.setJobId(*job.id());
            row.setStartTime(History::isoText(QDateTime::currentDateTime()));
            row.setStatus(QStringLiteral("running"));
            row.setExecutionType(0);
            row.setRcloneGroup(API::newRunGroup());
            row.setRcloneServer(rclone);
            return History::insert(row);
        };
        const qint64 rowA = leftRow(a.dataDir() + "/left", API::rcloneKeyOf(viaA));
        const qint64 rowB = leftRow(b.dataDir() + "/left", b.address());
        QVERIFY(rowA > 0 && rowB > 0);
        const auto statusOf = [](qint64 id) {
            const auto row = History::getHistory(id);
            return row.ok() && row.value() ? row.value()->status().value_or(QString()) : QStringLiteral("(no row)");
        };

        // A's jobs are being asked for (the answer held back) ...
        ConnectionController::instance().replaceSelectionForTests(viaA);
        proxy.setHolding(true, {"/job/list"});
        QCoro::Task<void> first = runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3);
        QTRY_VERIFY2_WITH_TIMEOUT(proxy.waitingCount() == 1, "A's job list was not asked for", 30000);

        // ... when B is selected (its settling waits for the pass under way).
        selectServer(b, false);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QCOMPARE(statusOf(rowB), QStringLiteral("running"));

        proxy.setHolding(false);
        proxy.release();
        QCoro::waitFor(std::move(first));
        QCOMPARE(statusOf(rowB), QStringLiteral("unknown"));
        const auto row = History::getHistory(rowB);
        QVERIFY(row.ok() && row.value());
        QCOMPARE(row.value()->failureDetails(), std::optional<QString>(AppLocalizations::current().runNoLongerListed()));
        // A's pass gave up once A was no longer selected: its row waits for A.
        QCOMPARE(statusOf(rowA), QStringLiteral("running"));
    }

    // A run rclone was already running holds its places like a run started
    // here: a new run of the same job waits until it ends, so the two never
    // copy between the same folders at once.
    void aNewRunWaitsForATakenOverRunOfTheSamePlaces() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        RcloneServer slow(o);
        QVERIFY(slow.start());
        selectServer(slow, true);
        const auto back = qScopeGuard([this] { selectServer(*m_jobs.server, true); });
        const QString src = slow.dataDir() + "/held/src";
        const QString dst = slow.dataDir() + "/held/dst";
        const qint64 first = startSlowCopy(slow, src, dst);
        QVERIFY(first >= 0);
        const Job job = saved(makeJob(src, dst, R"({"createEmptyDir":true})"));
        const qint64 row = runningRow(job);
        QVERIFY(row >= 0);
        QVERIFY(QCoro::waitFor(followTakenOverRun(job, row, false, first, &m_log)));
        QVERIFY(runMustWait(job));

        QCoro::Task<RunSyncResult> second = runSync(job, &m_log);
        // While the taken-over run goes on, the new run does not start: it
        // writes its history row once rclone has taken its start.
        bool together = false;
        const auto firstRunning = [&] {
            const qsizetype rows = historyOf(*job.id()).size();
            const bool running =
                !slow.call("job/status", QJsonObject{{"jobid", first}}).body.value("finished").toBool();
            if (running && rows > 1)
                together = true;
            return running;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!firstRunning(), 120000);
        QVERIFY2(!together, "a new run started while the taken-over run of its places went on");

        // Then the new run starts, and both runs complete their own rows.
        const RunSyncResult r = QCoro::waitFor(std::move(second));
        QVERIFY2(r.started, qPrintable(r.error));
        QVERIFY(r.rcloneJobId != first);
        QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id()).size(), qsizetype(2), 30000);
        for (int i = 0; i < 2; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(historyOf(*job.id())[i].status(), QStringLiteral("completed"), 60000);
    }
};

QTEST_GUILESS_MAIN(TestSyncRunner)
#include "tst_sync_runner.moc"
