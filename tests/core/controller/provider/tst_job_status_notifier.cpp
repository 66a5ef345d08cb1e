// Following rclone jobs to their end with a real rclone: files recorded, the
// outcome taken from "job/status", expired jobs let go, four loops at a time.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/api/api_sync.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <algorithm>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <array>
#include <chrono>
#include <memory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
// What a finish callback saw. Shared with the callback: a test function that
// fails and returns early leaves its jobs running, and their callbacks must
// not write into its finished stack frame.
struct Finished {
    int calls = 0;
    JobGroupInfoPtr group;
};
using FinishedPtr = std::shared_ptr<Finished>;

JobFinishedCallback recorder(FinishedPtr into) {
    return [into](JobGroupInfoPtr group) -> QCoro::Task<void> {
        ++into->calls;
        into->group = group;
        co_return;
    };
}

QSet<QString> namesOf(const QJsonObject& transferredAnswer) {
    QSet<QString> names;
    for (const QJsonValue& v : transferredAnswer.value("transferred").toArray())
        names.insert(v.toObject().value("name").toString());
    return names;
}
} // namespace

class TestJobStatusNotifier : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<QTemporaryDir> m_db;
    QString m_data;
    std::unique_ptr<JobGroupManager> m_table;
    std::unique_ptr<CoreStatsNotifier> m_stats;
    std::unique_ptr<CoreTransferredNotifier> m_completed;
    std::unique_ptr<JobStatusNotifier> m_monitor;
    JobStateLogNotifier m_log;

    void makeMonitor() {
        m_table = std::make_unique<JobGroupManager>();
        m_stats = std::make_unique<CoreStatsNotifier>(m_table.get());
        m_completed = std::make_unique<CoreTransferredNotifier>(m_table.get(), false);
        m_monitor = std::make_unique<JobStatusNotifier>(m_stats.get(), m_completed.get(), m_table.get());
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 100;
        t.slowCycle = 100;
        t.publishDelay = 50;
        t.removeDelay = 20;
        m_monitor->setTimings(t);
    }

    // Selects the connection through `proxy` to the test's rclone.
    void selectProxy(const RcProxy& proxy) {
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address().chopped(1);
        f.userName = m_server->user();
        f.password = m_server->pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
    }

    void register_(qint64 id, const QString& dst, JobGroupType type, const QString& src, FinishedPtr finished) {
        JobStatusFetchOptions o;
        o.onJobFinished = recorder(finished);
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, type, src, o));
    }

private slots:
    void initTestCase() {
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--rc-job-expire-duration", "2s", "--rc-job-expire-interval", "500ms"};
        m_server = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
        m_db = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_db->path());
    }
    void cleanupTestCase() {
        DatabaseProvider::close();
        m_server.reset();
    }
    void init() {
        selectServer(*m_server, true);
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        makeMonitor();
    }
    void cleanup() {
        // A test that failed halfway may have left rclone throttled.
        m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        selectServer(*m_server, true);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 60000);
        QTest::qWait(100); // the final save and any answer still on its way
        m_monitor.reset();
        m_completed.reset();
        m_stats.reset();
        m_table.reset();
    }

    void manySmallFilesFollowedToTheEnd() {
        const QString src = m_data + "/many/src";
        const QString dst = m_data + "/many/dst";
        QSet<QString> all;
        for (int i = 0; i < 150; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY(writeFile(src + "/" + name, QByteArray::number(i)));
            all.insert(name);
        }
        const qint64 id = QCoro::waitFor(API::syncCopyJob(src, dst, JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        auto finished = std::make_shared<Finished>();
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        // What rclone lists at the job's end (it drops the job's group once its figures are stored).
        auto lastListedAtEnd = std::make_shared<QSet<QString>>();
        JobStatusFetchOptions o;
        const JobFinishedCallback record = recorder(finished);
        const RcloneServer* server = m_server.get();
        // The job's own statistics group, which its start gave it.
        const QString ownGroup = API::statsGroupOf(id);
        QVERIFY(API::isItemGroup(ownGroup));
        o.onJobFinished = [record, lastListedAtEnd, server, ownGroup](JobGroupInfoPtr group) -> QCoro::Task<void> {
            const QJsonObject body{{"group", ownGroup}};
            *lastListedAtEnd = namesOf(server->call("core/transferred", body).body);
            co_await record(group);
        };
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        QVERIFY(m_monitor->isMonitored(id));

        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 5000);
        const JobGroupInfoPtr g = finished->group;
        QVERIFY(g);
        QCOMPARE(g->outcome, JobOutcome::success);
        QCOMPARE(g->errors, 0);
        QCOMPARE(g->totalTransfers, 150);
        QCOMPARE(filesBelow(dst).size(), 150);

        // Every file rclone still lists is recorded, and nothing else (the
        // ended entry's files read back, as when it is opened).
        QVERIFY(m_completed->openFiles(g).ok());
        const QSet<QString> lastListed = *lastListedAtEnd;
        const QSet<QString> recorded(g->transferredOrder.begin(), g->transferredOrder.end());
        QVERIFY(!lastListed.isEmpty());
        QVERIFY(recorded.contains(lastListed));
        QVERIFY(all.contains(recorded));

        const auto row = DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/%1").arg(id)).value();
        QVERIFY(row.has_value());
        QCOMPARE(row->transfers(), std::optional<qint64>(g->transfers()));
        QCOMPARE(row->getTransferredItems().value().size(), g->transferredOrder.size());
        QCOMPARE(m_completed->state().first(), g);

        // The folder is published after the callback, then removed on request.
        QTRY_COMPARE(m_monitor->state(), QList<JobStatusItem>({JobStatusItem{"/:" + dst}}));
        QVERIFY(!m_stats->hasJobsRunning());
        QVERIFY(!m_monitor->isMonitored(id));
        m_monitor->removePathAfterDelay("/:" + dst);
        QTRY_VERIFY(m_monitor->state().isEmpty());
    }

    void failingSyncIsRecordedAsFailed() {
        const QString dst = m_data + "/fail/dst";
        QVERIFY(writeFile(dst + "/keep.txt", "k"));
        const qint64 id = QCoro::waitFor(API::syncSyncJob(m_data + "/fail/missing", dst, &m_log, false, 8, {}, false,
                                                          std::nullopt, std::nullopt, std::nullopt, 0, 1, 4));
        QVERIFY(id > 0);
        auto finished = std::make_shared<Finished>();
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        register_(id, dst, JobGroupType::sync, m_data + "/fail/missing", finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 5000);
        const JobGroupInfoPtr g = finished->group;
        QCOMPARE(g->outcome, JobOutcome::failed);
        QVERIFY(!g->jobError.isEmpty());
        // rclone's statistics of this job say 0 errors; the record must not.
        QVERIFY(g->errors >= 1);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/%1").arg(id)).value();
        QVERIFY(row->errors().value_or(0) >= 1);
        QCOMPARE(readFile(dst + "/keep.txt"), QByteArray("k"));
    }

    // rclone forgot a job after its end: the job ends as its statistics
    // group, which rclone keeps, tells (here: its one file of 3 bytes moved
    // well); once that group is gone too, or for a job rclone never had, its
    // end is not known.
    void expiredJobEndsItsMonitoring_data() {
        QTest::addColumn<bool>("groupKept");
        QTest::newRow("its group kept") << true;
        QTest::newRow("its group dropped") << false;
    }
    void expiredJobEndsItsMonitoring() {
        QFETCH(bool, groupKept);
        const QString src = m_data + (groupKept ? "/exp" : "/expDropped");
        QVERIFY(writeFile(src + "/a.txt", "abc"));
        const auto started = m_server->call("sync/copy", QJsonObject{{"srcFs", src},
                                                                     {"dstFs", src + "-out"},
                                                                     {"_async", true}});
        const qint64 id = started.body.value("jobid").toInteger();
        QVERIFY(id > 0);
        QVERIFY(waitForJob(*m_server, id).value("success").toBool());
        // Wait until rclone has forgotten it.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->call("job/status", QJsonObject{{"jobid", id}}).status, 500, 10000);
        if (!groupKept)
            QCOMPARE(m_server->call("core/stats-delete", QJsonObject{{"group", QStringLiteral("job/%1").arg(id)}}).status,
                     200);

        auto finished = std::make_shared<Finished>();
        register_(id, src + "-out", JobGroupType::copy, src, finished);
        // A job rclone never had ends as not known.
        auto never = std::make_shared<Finished>();
        register_(987654, m_data + "/nowhere", JobGroupType::delete_, "x", never);
        QVERIFY(m_stats->isMonitored(id));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 10000);
        QCOMPARE(finished->calls, 1);
        if (groupKept) {
            QCOMPARE(finished->group->outcome, JobOutcome::success);
            QCOMPARE(finished->group->errors, qint64(0));
            QVERIFY(finished->group->bytesKnown);
            QCOMPARE(finished->group->bytes, qint64(3));
            QCOMPARE(finished->group->transfers(), qint64(1));
        } else {
            QCOMPARE(finished->group->outcome, JobOutcome::unknown);
            QCOMPARE(finished->group->jobError, AppLocalizations::current().jobNoLongerKnown());
            QVERIFY(finished->group->errors >= 1);
        }
        QCOMPARE(never->calls, 1);
        QCOMPARE(never->group->outcome, JobOutcome::unknown);
        QVERIFY(!m_stats->hasJobsRunning());
        QVERIFY(!m_stats->isMonitored(id));
    }

    void fourJobsAtOnceAndAFifthQueued() {
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "200k"}}).status, 200);
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i) {
            const QString src = m_data + QStringLiteral("/five/src%1").arg(i);
            QVERIFY(writeFile(src + "/big.bin", QByteArray(1024 * 1024, 'x')));
            ids << QCoro::waitFor(API::syncCopyJob(src, m_data + QStringLiteral("/five/dst%1").arg(i),
                                                   JobGroupType::copy, &m_log));
            QVERIFY(ids.last() > 0);
        }
        QStringList events;
        // The connections end with this function, however it ends.
        QObject scope;
        connect(m_monitor.get(), &JobStatusNotifier::jobLoopStarted, &scope,
                [&](qint64 id) { events << QStringLiteral("start %1").arg(ids.indexOf(id)); });
        connect(m_monitor.get(), &JobStatusNotifier::jobLoopEnded, &scope,
                [&](qint64 id) { events << QStringLiteral("end %1").arg(ids.indexOf(id)); });
        std::array<FinishedPtr, 5> finished;
        for (int i = 0; i < 5; ++i) {
            finished[i] = std::make_shared<Finished>();
            register_(ids[i], m_data + QStringLiteral("/five/dst%1").arg(i), JobGroupType::copy, "s", finished[i]);
        }

        QTRY_COMPARE(m_monitor->runningJobs(), 4);
        QCOMPARE(m_monitor->queuedJobs(), 1);
        QTest::qWait(300);
        QCOMPARE(events, QStringList({"start 0", "start 1", "start 2", "start 3"}));
        QCOMPARE(m_monitor->runningJobs(), 4);
        QTRY_COMPARE(m_stats->state().size(), 4);

        // One ends: the fifth takes its slot.
        QVERIFY(QCoro::waitFor(API::cancelJob(ids[1])));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("start 4"), 10000);
        QVERIFY(events.indexOf("end 1") < events.indexOf("start 4"));
        QTRY_VERIFY_WITH_TIMEOUT(finished[1]->group, 10000);
        QCOMPARE(finished[1]->group->outcome, JobOutcome::failed);

        m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 20000);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(finished[i]->calls, 1);
        QVERIFY(finished[0]->group);
        QCOMPARE(finished[0]->group->outcome, JobOutcome::success);
        QVERIFY(!m_stats->hasJobsRunning());
    }

    // A server that never answers: after the stated outage the job ends with
    // an unknown result (here after 3 s; five minutes in the program).
    void onlyOneRequestOfEachKindInFlightAndDropAfterALongOutage() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{}", true}); // accepts and never answers
        selectAddress(stub.address())->isInternal = true;
        JobStatusNotifier::Timings t = m_monitor->timings();
        t.outageLimit = 3000;
        m_monitor->setTimings(t);
        API::setAnswerTimeout(400);
        auto finished = std::make_shared<Finished>();
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        register_(7, "/:x", JobGroupType::copy, "s", finished);
        QTest::qWait(350);
        int transferred = 0;
        int status = 0;
        for (const auto& r : stub.received()) {
            transferred += r.path == "/core/transferred";
            status += r.path == "/job/status";
        }
        // A 5 ms cycle for a copy on the embedded rclone: without the guard
        // dozens of requests would be waiting here.
        QCOMPARE(transferred, 1);
        QVERIFY(status <= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isMonitored(7), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 5000);
        // The starter learns that the run ended, with its result unknown.
        QCOMPARE(finished->calls, 1);
        QVERIFY(finished->group);
        QCOMPARE(finished->group->outcome, JobOutcome::unknown);
        QCOMPARE(finished->group->jobError, AppLocalizations::current().jobStatusOutage(1));
        QVERIFY(finished->group->errors >= 1);
        QVERIFY(!finished->group->statusUnreadable());
        QVERIFY(!m_stats->hasJobsRunning());
        // The run ended: its folder is reloaded and it is stored as unknown.
        QTRY_COMPARE(m_monitor->state(), QList<JobStatusItem>({JobStatusItem{"/:/:x"}}));
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(0).value<JobGroupInfoPtr>(), finished->group);
        QVERIFY(saved.first().at(1).toBool());
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        QTest::qWait(500); // the last silent request times out while the stub still exists
    }

    // Each job publishes every folder it changed when it ends, a folder that a
    // newer job also changes included.
    void aFolderIsPublishedAtTheEndOfEachJobOnIt() {
        QVERIFY(writeFile(m_data + "/pub/a.txt", "a"));
        const qint64 first = QCoro::waitFor(API::syncCopyJob(m_data + "/pub", m_data + "/pub-1", JobGroupType::copy, &m_log));
        const qint64 second = QCoro::waitFor(API::syncCopyJob(m_data + "/pub", m_data + "/pub-2", JobGroupType::copy, &m_log));
        JobStatusFetchOptions o;
        QCoro::waitFor(m_monitor->addJobStatusFetch(first, {"shared", "only-first"}, "d", JobGroupType::copy, "s", o));
        QCoro::waitFor(m_monitor->addJobStatusFetch(second, {"shared"}, "d", JobGroupType::copy, "s", o));
        // Idle: both jobs ended and every publication went out (nothing removes them here).
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 10000);
        QStringList published;
        for (const JobStatusItem& item : m_monitor->state())
            published << item.path;
        published.sort();
        QCOMPARE(published, (QStringList{"only-first", "shared", "shared"}));
    }

    // A folder in which a job only added or removed files is published with
    // its subfolders as they were; every other folder of the job as changed,
    // also one a later addition names without saying so.
    void aFolderWhoseFilesAloneChangedIsPublishedSo() {
        QVERIFY(writeFile(m_data + "/only/a.txt", "a"));
        QVERIFY(writeFile(m_data + "/only/big/big.bin", QByteArray(512 * 1024, 'x')));
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "256k"}}).status, 200);
        const qint64 id =
            QCoro::waitFor(API::syncCopyJob(m_data + "/only", m_data + "/only-1", JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        JobStatusFetchOptions o;
        o.filesOnlyPaths = {"files", "named-later", "not-among-them"};
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, {"files", "folders", "named-later"}, "d", JobGroupType::copy,
                                                    "s", o));
        // Named again while the job runs, without the mark.
        QVERIFY(m_monitor->isMonitored(id));
        QCoro::waitFor(m_monitor->addFoldersToNewestJob({id}, {"named-later"}));
        m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 30000);
        QList<JobStatusItem> published = m_monitor->state();
        std::sort(published.begin(), published.end(),
                  [](const JobStatusItem& a, const JobStatusItem& b) { return a.path < b.path; });
        QCOMPARE(published, (QList<JobStatusItem>{{"files", false}, {"folders", true}, {"named-later", true}}));
    }

    // rclone keeps only its latest transfers in "core/transferred": a job
    // whose list came too late still counts every file it transferred, in the
    // jobs area and in the stored group.
    void filesCountedFromRclonesTotals() {
        const QString src = m_data + "/totals/src";
        const QString dst = m_data + "/totals/dst";
        constexpr int kFiles = 300;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(writeFile(src + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
        const auto started =
            m_server->call("sync/copy", QJsonObject{{"srcFs", src}, {"dstFs", dst}, {"_async", true}});
        const qint64 id = started.body.value("jobid").toInteger();
        QVERIFY(id > 0);
        QVERIFY(waitForJob(*m_server, id).value("success").toBool());
        QCOMPARE(filesBelow(dst).size(), kFiles);
        const qsizetype kept =
            namesOf(m_server->call("core/transferred", QJsonObject{{"group", QStringLiteral("job/%1").arg(id)}}).body)
                .size();
        QVERIFY2(kept < kFiles, "rclone listed every file: the list is not capped");

        auto finished = std::make_shared<Finished>();
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        // What the callback sees: rclone's totals, and the last list already merged.
        auto seen = std::make_shared<QString>();
        JobStatusFetchOptions o;
        o.onJobFinished = [finished, seen](JobGroupInfoPtr group) -> QCoro::Task<void> {
            ++finished->calls;
            finished->group = group;
            *seen = QStringLiteral("%1/%2 listed %3")
                        .arg(group->transfers())
                        .arg(group->totalTransfers)
                        .arg(group->transferredOrder.size());
            co_return;
        };
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 20000);
        QCOMPARE(*seen, QStringLiteral("%1/%1 listed %2").arg(kFiles).arg(kept));
        const JobGroupInfoPtr g = finished->group;
        QVERIFY(g->listIsPartial());
        QCOMPARE(completedRowsOf(g).first().getFiles(), QStringLiteral("300/300"));
        QCOMPARE(completedRowsOf(g).first().filesListed, qint64(kept));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 5000);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(QStringLiteral("job/%1").arg(id)).value();
        QCOMPARE(row->transfers(), std::optional<qint64>(kFiles));
        QCOMPARE(row->bytes(), std::optional<qint64>(kFiles));
        QCOMPARE(row->outcome(), std::optional<QString>(QStringLiteral("success")));

        // Read back as at the next start: the same figures.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        JobGroupInfoPtr back;
        for (const JobGroupInfoPtr& e : reloaded.state())
            if (e->jobGroupIdString == g->jobGroupIdString && e->sessionId == g->sessionId)
                back = e;
        QVERIFY(back);
        QCOMPARE(completedRowsOf(back).first().getFiles(), QStringLiteral("300/300"));
        QCOMPARE(completedRowsOf(back).first().displaySize(), completedRowsOf(g).first().displaySize());
        QCOMPARE(back->bytes, qint64(kFiles));
        QCOMPARE(back->outcome, JobOutcome::success);
    }

    // A finished job's folder is published at once, also while another job
    // still changes it (a new folder made where a long copy goes shows at
    // once), and again when that other job ends, whichever registered first.
    void aFolderIsReloadedAtTheEndOfEachJobOnIt_data() {
        QTest::addColumn<bool>("longRegisteredFirst");
        QTest::newRow("the long job registered first") << true;
        QTest::newRow("the long job registered last") << false;
    }
    void aFolderIsReloadedAtTheEndOfEachJobOnIt() {
        QFETCH(bool, longRegisteredFirst);
        const QString dst = m_data + (longRegisteredFirst ? "/busy/dst1" : "/busy/dst2");
        QVERIFY(writeFile(m_data + "/busy/big/big.bin", QByteArray(1024 * 1024, 'x')));
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "256k"}}).status, 200);
        const qint64 longJob = QCoro::waitFor(API::syncCopyJob(m_data + "/busy/big", dst, JobGroupType::copy, &m_log));
        QVERIFY(longJob > 0);
        const qint64 shortJob = QCoro::waitFor(API::createDirectoryJob(dst, "made", JobGroupType::newFolder, &m_log, true));
        QVERIFY(shortJob > 0);
        const QString key = "/:" + dst;
        // Each publication of the folder: whether the long job still ran, and
        // whether the new folder and the whole big file were there then.
        QStringList seen;
        QObject scope;
        auto longDone = std::make_shared<Finished>();
        auto shortDone = std::make_shared<Finished>();
        connect(m_monitor.get(), &JobStatusNotifier::changed, &scope, [&] {
            if (!m_monitor->state().contains(JobStatusItem{key}))
                return;
            QString what = longDone->calls == 0 ? "while the long job ran" : "after the long job";
            if (QFileInfo(dst + "/made").isDir())
                what += ", folder made";
            if (QFileInfo(dst + "/big.bin").size() == 1024 * 1024)
                what += ", big file whole";
            if (seen.isEmpty() || seen.last() != what)
                seen << what;
            m_monitor->removePathAfterDelay(key);
        });
        if (longRegisteredFirst) {
            register_(longJob, dst, JobGroupType::copy, "big", longDone);
            register_(shortJob, dst, JobGroupType::newFolder, "", shortDone);
        } else {
            register_(shortJob, dst, JobGroupType::newFolder, "", shortDone);
            register_(longJob, dst, JobGroupType::copy, "big", longDone);
        }
        // The new folder's job ends within a second; the throttled copy takes
        // seconds more. Waits until the folder went out or the copy ended, so
        // that a folder never published fails here at once, with what was seen.
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() || !m_monitor->isMonitored(longJob), 20000);
        QCOMPARE(seen, QStringList{"while the long job ran, folder made"});
        QVERIFY(m_monitor->isMonitored(longJob));
        m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        // Idle: the copy ended and each publication of its folder went out and
        // was taken back, so `seen` is complete.
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 30000);
        QCOMPARE(seen, (QStringList{"while the long job ran, folder made", "after the long job, folder made, big file whole"}));
        QCOMPARE(longDone->calls, 1);
        QCOMPARE(shortDone->calls, 1);
    }

    // A folder added to a batch of jobs later (the last request of a batch
    // failed, and its folder is left to the jobs that did start) is reloaded
    // once: at once when the newest job has ended already, also while that
    // job's finish step still runs, and at the end of an older job of the
    // batch that still runs.
    void aFolderAddedToABatchLaterIsReloaded_data() {
        QTest::addColumn<bool>("inFinishStep");
        QTest::addColumn<bool>("olderRuns");
        QTest::newRow("the newest job in its finish step") << true << false;
        QTest::newRow("every job ended") << false << false;
        QTest::newRow("the newest job ended, an older one runs") << false << true;
    }
    void aFolderAddedToABatchLaterIsReloaded() {
        QFETCH(bool, inFinishStep);
        QFETCH(bool, olderRuns);
        const QString root = m_data + "/later/" + QTest::currentDataTag();
        const QString later = "/:" + root + "/later";
        QVERIFY(QDir().mkpath(root + "/newest"));

        // Each publication of the added folder (and, with an older job,
        // whether that job had finished then).
        QStringList seen;
        QObject scope;
        auto olderDone = std::make_shared<Finished>();
        connect(m_monitor.get(), &JobStatusNotifier::changed, &scope, [&] {
            const qsizetype count = m_monitor->state().count(JobStatusItem{later});
            while (seen.size() < count) {
                if (!olderRuns)
                    seen << "published";
                else
                    seen << (olderDone->calls == 0 ? "while the older job ran" : "at the older job's end");
            }
        });

        QList<qint64> batch;
        qint64 older = -1;
        if (olderRuns) {
            QVERIFY(writeFile(root + "/big/big.bin", QByteArray(1024 * 1024, 'x')));
            QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "64k"}}).status, 200);
            older = QCoro::waitFor(API::syncCopyJob(root + "/big", root + "/older", JobGroupType::copy, &m_log));
            QVERIFY(older > 0);
            register_(older, root + "/older", JobGroupType::copy, root + "/big", olderDone);
            batch << older;
        }
        const qint64 newest =
            QCoro::waitFor(API::createDirectoryJob(root + "/newest", "x", JobGroupType::newFolder, &m_log, true));
        QVERIFY(newest > 0);
        batch << newest;
        // The newest job's finish step waits for the test's word.
        struct Gate {
            bool entered = false;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        gate->open = !inFinishStep;
        const auto opener = qScopeGuard([gate] { gate->open = true; });
        JobStatusFetchOptions o;
        o.onJobFinished = [gate](JobGroupInfoPtr) -> QCoro::Task<void> {
            gate->entered = true;
            while (!gate->open)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        const QString newestKey = "/:" + root + "/newest";
        QCoro::waitFor(m_monitor->addJobStatusFetch(newest, QStringList{newestKey}, root + "/newest",
                                                    JobGroupType::newFolder, "", o));

        if (inFinishStep) {
            QTRY_VERIFY_WITH_TIMEOUT(gate->entered, 20000);
            QVERIFY(m_monitor->isMonitored(newest));
            // Not waited for: it queues behind the finish step.
            m_monitor->addFoldersToNewestJob(batch, QStringList{later});
            gate->open = true;
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isMonitored(newest), 20000);
            if (olderRuns)
                QVERIFY2(m_monitor->isMonitored(older), "the throttled copy ended before the folder was added");
            QCoro::waitFor(m_monitor->addFoldersToNewestJob(batch, QStringList{later}));
        }
        if (olderRuns)
            m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        // Idle: every job ended and each publication went out (nothing takes
        // them back here), so `seen` is complete.
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 30000);
        QVERIFY(m_monitor->state().contains(JobStatusItem{newestKey}));
        QCOMPARE(seen, QStringList{olderRuns ? "at the older job's end" : "published"});
    }

    // A new job is asked for its status soon after its poll loop starts, and a
    // finished action's folder goes out without the old half-second wait.
    // rclone's list of the job's files as it stands at the end is merged
    // before anyone is told that the job finished: here every list asked
    // before the job's status is answered empty, as if the files had all gone
    // through after the last list.
    void theLastListIsMergedBeforeTheCallback() {
        const QString src = m_data + "/lastlist/src";
        const QString dst = m_data + "/lastlist/dst";
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(src + QStringLiteral("/f%1.txt").arg(i), "x"));
        const auto started =
            m_server->call("sync/copy", QJsonObject{{"srcFs", src}, {"dstFs", dst}, {"_async", true}});
        const qint64 id = started.body.value("jobid").toInteger();
        QVERIFY(id > 0);
        QVERIFY(waitForJob(*m_server, id).value("success").toBool());
        auto statusAsked = std::make_shared<bool>(false);
        auto proxy = std::make_shared<RcProxy>(m_server->address());
        QVERIFY(proxy->listen());
        RcProxy* const faults = proxy.get();
        proxy->setRule([statusAsked, faults](const RcProxy::Request& r) {
            if (r.path == "/job/status" && !*statusAsked) {
                *statusAsked = true;
                // From now on rclone's lists reach the program late (the
                // statistics do not): the last list, with every file, comes
                // after the final statistics.
                faults->delayAnswers(1500, {"/core/transferred"});
            }
            if (r.path == "/core/transferred" && !*statusAsked)
                return RcProxy::Answer{200, QByteArray("{\"transferred\":[]}")};
            return RcProxy::Answer{};
        });
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy->address();
        f.userName = m_server->user();
        f.password = m_server->pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        auto finished = std::make_shared<Finished>();
        auto listed = std::make_shared<QStringList>();
        JobStatusFetchOptions o;
        o.onJobFinished = [finished, listed, proxy](JobGroupInfoPtr group) -> QCoro::Task<void> {
            ++finished->calls;
            finished->group = group;
            *listed = group->transferredOrder;
            co_return;
        };
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 30000);
        QVERIFY(*statusAsked);
        QVERIFY(proxy->receivedCount("/core/transferred") >= 1);
        QVERIFY(proxy->faultedCount("/core/transferred") >= 1);
        listed->sort();
        QCOMPARE(*listed, (QStringList{"f0.txt", "f1.txt", "f2.txt"}));
        QCOMPARE(finished->group->transfers(), 3);
        QVERIFY(!finished->group->listIsPartial());
    }

    // A delete of several items follows its jobs as one, in order: while the
    // first still runs, the later ones that already ended (and failed) do not
    // end the action. It ends with the first, and fails with every reason.
    void aBatchEndsOnlyOnceItsFirstJobHasEnded() {
        // rclone keeps the ended jobs for the whole test (not 2 s as the others here).
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const QString data = server.dataDir();
        RcProxy proxy(server.address() + "/");
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("batch");
        f.remoteAddress = proxy.address().chopped(1);
        f.userName = server.user();
        f.password = server.pass();
        f.useAccount = true;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        // The first job is slow: a copy throttled far below its size.
        QCOMPARE(server.call("core/bwlimit", QJsonObject{{"rate", "16k"}}).status, 200);
        QVERIFY(writeFile(data + "/slow/src/big.bin", QByteArray(4 * 1024 * 1024, 'x')));
        const qint64 first = server.call("sync/copy", QJsonObject{{"srcFs", data + "/slow/src"},
                                                                  {"dstFs", data + "/slow/dst"},
                                                                  {"_async", true}})
                                 .body.value("jobid")
                                 .toInteger();
        QVERIFY(first > 0);
        // The later ones fail at once: their files do not exist.
        QList<qint64> later;
        for (const QString& name : {QStringLiteral("gone1.txt"), QStringLiteral("gone2.txt")}) {
            const qint64 id = server.call("operations/deletefile",
                                          QJsonObject{{"fs", data}, {"remote", name}, {"_async", true}})
                                  .body.value("jobid")
                                  .toInteger();
            QVERIFY(id > 0);
            later << id;
        }
        QStringList reasons;
        for (const qint64 id : later) {
            const QJsonObject status = waitForJob(server, id);
            QVERIFY(!status.value("success").toBool());
            reasons << status.value("error").toString();
            QVERIFY(!reasons.last().isEmpty());
        }

        auto finished = std::make_shared<Finished>();
        JobStatusFetchOptions o;
        o.onJobFinished = recorder(finished);
        o.batchJobIds = later;
        QCoro::waitFor(m_monitor->addJobStatusFetch(first, QStringList{"/:" + data}, data, JobGroupType::delete_,
                                                    data, o));
        const JobGroupInfoPtr group = QCoro::waitFor(m_table->getJobGroupInfo(JobGroupInfo::groupName(first)));
        QVERIFY(group);
        // Several rounds of answers while the later jobs have ended and the first runs.
        const auto askedAbout = [&proxy](qint64 id) {
            int n = 0;
            for (const RcProxy::Request& r : proxy.received())
                n += r.path == "/job/status" && r.body.value("jobid").toInteger() == id;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(finished->calls > 0 || askedAbout(first) >= 4, 30000);
        QCOMPARE(finished->calls, 0);
        QCOMPARE(group->outcome, JobOutcome::running);
        QVERIFY(m_monitor->isMonitored(first));
        QCOMPARE(server.call("job/status", QJsonObject{{"jobid", first}}).body.value("finished").toBool(), false);

        // The first ends (stopped: it fails too).
        QCOMPARE(server.call("job/stop", QJsonObject{{"jobid", first}}).status, 200);
        const QJsonObject firstEnd = waitForJob(server, first);
        QVERIFY(!firstEnd.value("success").toBool());
        reasons.prepend(firstEnd.value("error").toString());
        QVERIFY(!reasons.first().isEmpty());
        server.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 30000);
        QCOMPARE(finished->group, group);
        QCOMPARE(group->outcome, JobOutcome::failed);
        for (const QString& reason : reasons)
            QVERIFY2(group->jobError.contains(reason), qPrintable(group->jobError + " lacks " + reason));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 30000);
        // Nothing more is asked of the server that goes now.
        selectServer(*m_server, true);
    }

    // The final statistics of an ended job are in before its starter is told
    // and its run is stored: here rclone's statistics answer is held back
    // until the finish could have run without it.
    void theFinalFiguresAreInBeforeTheCallback() {
        const QString src = m_data + "/figures/src";
        const QString dst = m_data + "/figures/dst";
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeFile(src + QStringLiteral("/f%1.bin").arg(i), QByteArray(1000 + i, 'f')));
        const auto started =
            m_server->call("sync/copy", QJsonObject{{"srcFs", src}, {"dstFs", dst}, {"_async", true}});
        const qint64 id = started.body.value("jobid").toInteger();
        QVERIFY(id > 0);
        QVERIFY(waitForJob(*m_server, id).value("success").toBool());
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        selectProxy(proxy);
        proxy.setHolding(true, {"/core/stats"});

        struct Seen {
            int calls = 0;
            qint64 bytes = -1;
            std::optional<qint64> transfers;
            int statsWaiting = -1;
        };
        auto seen = std::make_shared<Seen>();
        RcProxy* const held = &proxy;
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        JobStatusFetchOptions o;
        o.onJobFinished = [seen, held](JobGroupInfoPtr group) -> QCoro::Task<void> {
            ++seen->calls;
            seen->bytes = group->bytes;
            seen->transfers = group->doneTransfers;
            seen->statsWaiting = held->waitingCount();
            co_return;
        };
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        // The job's end is known and its final statistics are asked (and held).
        QTRY_VERIFY_WITH_TIMEOUT(proxy.waitingCount() >= 1, 20000);
        QVERIFY(proxy.receivedCount("/core/stats") >= 1);
        // Time enough for a finish that does not wait for them.
        QTest::qWaitFor([&] { return seen->calls > 0 || saved.count() > 0; }, 1500);
        QCOMPARE(seen->calls, 0);
        QCOMPARE(saved.count(), 0);
        proxy.release();
        proxy.setHolding(false);
        QTRY_COMPARE_WITH_TIMEOUT(seen->calls, 1, 20000);
        QCOMPARE(seen->statsWaiting, 0);
        QCOMPARE(seen->bytes, qint64(3003));
        QCOMPARE(seen->transfers, std::optional<qint64>(3));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(JobGroupInfo::groupName(id)).value();
        QVERIFY(row.has_value());
        QCOMPARE(row->bytes(), std::optional<qint64>(3003));
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 20000);
        selectServer(*m_server, true);
    }

    // A finish callback that throws: the job still ends. It is released
    // ("jobs running" false), its folder published, its group stored, the
    // error logged, and the poll loop asks about no other id.
    void aFinishStepThatFailsStillEndsTheJob() {
        const QString src = m_data + "/throws/src";
        const QString dst = m_data + "/throws/dst";
        QVERIFY(writeFile(src + "/a.txt", "a"));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        selectProxy(proxy);
        const qint64 id = QCoro::waitFor(API::syncCopyJob(src, dst, JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        auto calls = std::make_shared<int>(0);
        QSignalSpy saved(m_completed.get(), &CoreTransferredNotifier::saved);
        JobStatusFetchOptions o;
        o.onJobFinished = [calls](JobGroupInfoPtr) -> QCoro::Task<void> {
            ++*calls;
            throw std::runtime_error("the history could not be written");
            co_return;
        };
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        QTRY_VERIFY_WITH_TIMEOUT(!m_monitor->isMonitored(id), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->idle(), 20000);
        QCOMPARE(*calls, 1);
        QVERIFY(!m_stats->hasJobsRunning());
        QTRY_COMPARE(m_monitor->state(), QList<JobStatusItem>({JobStatusItem{"/:" + dst}}));
        QTRY_COMPARE(saved.count(), 1);
        const auto row = DbJobGroupInfo::getByJobGroupIdString(JobGroupInfo::groupName(id)).value();
        QVERIFY(row.has_value());
        QCOMPARE(row->outcome(), std::optional<QString>(QStringLiteral("success")));
        QCOMPARE(readFile(dst + "/a.txt"), QByteArray("a"));
        const QString logged =
            QStringLiteral("The finish step of job %1 failed: the history could not be written").arg(id);
        bool found = false;
        for (const LogEntry& e : Global::logger().entries())
            found = found || (e.level == LogLevel::Error && e.message == logged);
        QVERIFY2(found, qPrintable(logged));
        // Every status request was about this job, and none came after its end.
        const int asked = proxy.receivedCount("/job/status");
        QVERIFY(asked >= 1);
        for (const RcProxy::Request& r : proxy.received())
            if (r.path == "/job/status")
                QCOMPARE(r.body.value("jobid").toInteger(), id);
        QTest::qWait(300); // several cycles of a loop that would still run
        QCOMPARE(proxy.receivedCount("/job/status"), asked);

        // The monitor follows the next job as usual.
        m_monitor->removePathAfterDelay("/:" + dst);
        const qint64 next = QCoro::waitFor(API::syncCopyJob(src, dst + "2", JobGroupType::copy, &m_log));
        auto finished = std::make_shared<Finished>();
        register_(next, dst + "2", JobGroupType::copy, src, finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 20000);
        QCOMPARE(finished->group->outcome, JobOutcome::success);
    }

    // A job counts as running from its registration, before any statistics
    // answer: quitting at that moment must ask first.
    void aJobRunsFromItsRegistration() {
        const QString src = m_data + "/early/src";
        QVERIFY(writeFile(src + "/a.txt", "a"));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        selectProxy(proxy);
        const qint64 id = QCoro::waitFor(API::syncCopyJob(src, m_data + "/early/dst", JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        // No answer about the job reaches the program for now.
        proxy.setHolding(true);
        auto finished = std::make_shared<Finished>();
        register_(id, m_data + "/early/dst", JobGroupType::copy, src, finished);
        QVERIFY(m_stats->state().isEmpty());
        QVERIFY(m_stats->hasJobsRunning());
        QTRY_VERIFY(proxy.waitingCount() >= 1);
        QVERIFY(m_stats->hasJobsRunning());
        proxy.setHolding(false);
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 20000);
        QTRY_VERIFY(!m_stats->hasJobsRunning());
    }

    void aShortJobIsSeenToEndSoon() {
        JobStatusNotifier::Timings t = m_monitor->timings();
        // Only the first, quicker requests can see it end within the wait below.
        t.statusInterval = 120000;
        t.slowCycle = 120000;
        t.firstStatusChecks = {100, 250, 500, 1000, 2000, 4000};
        t.publishDelay = 0;
        m_monitor->setTimings(t);
        const QString dst = m_data + "/soon";
        QVERIFY(QDir().mkpath(dst));
        const qint64 id = QCoro::waitFor(API::createDirectoryJob(dst, "x", JobGroupType::newFolder, &m_log, true));
        QVERIFY(id > 0);
        auto finished = std::make_shared<Finished>();
        register_(id, dst, JobGroupType::newFolder, "", finished);
        QTRY_VERIFY_WITH_TIMEOUT(m_monitor->state().contains(JobStatusItem{"/:" + dst}), 60000);
        QCOMPARE(finished->calls, 1);
        m_monitor->removePathAfterDelay("/:" + dst);
    }

    // A quick job (the item of an action of many whose next item waits for
    // it) is asked about at once, whatever the first checks of other jobs.
    void aQuickJobIsAskedAtOnce() {
        JobStatusNotifier::Timings t = m_monitor->timings();
        t.statusInterval = 120000;
        t.slowCycle = 120000;
        t.firstStatusChecks = {120000};
        t.publishDelay = 0;
        m_monitor->setTimings(t);
        const QString dst = m_data + "/quick";
        QVERIFY(QDir().mkpath(dst));
        const qint64 id = QCoro::waitFor(API::createDirectoryJob(dst, "x", JobGroupType::newFolder, &m_log, true));
        QVERIFY(id > 0);
        auto finished = std::make_shared<Finished>();
        JobStatusFetchOptions o;
        o.onJobFinished = recorder(finished);
        o.quick = true;
        QCoro::waitFor(m_monitor->addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::newFolder, "", o));
        QTRY_COMPARE_WITH_TIMEOUT(finished->calls, 1, 60000);
        QVERIFY(!m_monitor->isMonitored(id));
    }
};

QTEST_GUILESS_MAIN(TestJobStatusNotifier)
#include "tst_job_status_notifier.moc"
