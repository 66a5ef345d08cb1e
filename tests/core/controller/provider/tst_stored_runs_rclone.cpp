// Stored runs with a real rclone. A restarted rclone numbers its jobs from 1
// again: the later job of a reused number is stored and listed beside the
// earlier one, never in its place. rclone's file times keep their instant when
// rclone runs in another time zone than the program. A run the database
// refuses stays listed as not stored and the Log tab says why; a run's figures
// read the same before and after a restart.
#include "controller/api/api.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "model/global.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/refusing_db.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace rctest;

namespace {

// This run's stored groups of a name, oldest first.
QList<DbJobGroupInfo> storedGroups(const QString& name) {
    QList<DbJobGroupInfo> out;
    for (const DbJobGroupInfo& row : DbJobGroupInfo::getAll().value())
        if (row.sessionId() == Global::sessionId() && row.jobGroupIdString() == name)
            out.prepend(row);
    return out;
}

QStringList fileNames(const DbJobGroupInfo& row) {
    QStringList names;
    for (const DbTransferredItem& f : row.getTransferredItems().value())
        names << f.name().value_or(QString());
    return names;
}

// The highest job number the server has given (the asking call's own).
qint64 lastJobNumber(const RcloneServer& server) {
    qint64 last = 0;
    for (const QJsonValue& id : server.call(QStringLiteral("job/list")).body.value("jobids").toArray())
        last = qMax<qint64>(last, id.toInteger());
    return last;
}

} // namespace

class TestStoredRunsRclone : public QObject {
    Q_OBJECT
    jobtest::TempDatabase m_db;
    QTemporaryDir m_data;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_data.filePath(name); }

    // Runs a saved one-way job of `folder`/src (one file) to `folder`/dst and
    // waits until its history row and its group are stored.
    void runAndWait(const QString& folder, const QString& file, Job* ran, RunSyncResult* run) {
        writeFile(data(folder + "/src/" + file), QByteArray("content of ") + file.toUtf8());
        *ran = jobtest::savedJob(jobtest::makeJob(data(folder + "/src"), data(folder + "/dst"),
                                                  QStringLiteral(R"({"createEmptyDir":false})")));
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        *run = QCoro::waitFor(runSync(*ran, &m_log));
        QVERIFY2(run->started, qPrintable(run->error));
        const qint64 id = *ran->id();
        QTRY_VERIFY_WITH_TIMEOUT(History::getLatestHistoryOfJob(id).value().status() == "completed", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

private slots:
    void initTestCase() {
        // The program's zone; rclone runs in another one below.
        qputenv("TZ", "UTC");
        ::tzset();
        TabConfig::instance().addLocalDisk(QStringLiteral("/"));
        JobStatusNotifier::Timings t;
        t.queueTick = 100;
        t.statusInterval = 200;
        t.slowCycle = 100;
        JobStatusNotifier::instance().setTimings(t);
        CoreTransferredNotifier::instance();
    }

    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    void aReusedJobNumberIsStoredBesideTheEarlierRun() {
        auto first = std::make_unique<RcloneServer>();
        QVERIFY2(first->start(), qPrintable(first->lastError()));
        selectServer(*first);
        // The earlier run gets a number above 1.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(first->call(QStringLiteral("rc/noop")).status, 200);
        Job earlierJob;
        RunSyncResult earlier;
        runAndWait(QStringLiteral("earlier"), QStringLiteral("a.txt"), &earlierJob, &earlier);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(earlier.rcloneJobId > 1);
        first.reset();

        // rclone restarted: its numbers begin at 1 again. The calls before the
        // run bring them to just below the earlier run's number, less the one
        // call the runner makes before its start (its look at rclone's jobs).
        RcloneServer second;
        QVERIFY2(second.start(), qPrintable(second.lastError()));
        selectServer(second);
        for (int calls = 0; lastJobNumber(second) + 2 < earlier.rcloneJobId; ++calls)
            QVERIFY2(calls < 100, "rclone's job numbers do not grow with its calls");
        Job laterJob;
        RunSyncResult later;
        runAndWait(QStringLiteral("later"), QStringLiteral("b.txt"), &laterJob, &later);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(later.rcloneJobId, earlier.rcloneJobId);
        QCOMPARE(readFile(data("later/dst/b.txt")), QByteArray("content of b.txt"));

        // Both runs have their own history row.
        QCOMPARE(History::getHistoryOfJob(*earlierJob.id()).value().size(), 1);
        QCOMPARE(History::getHistoryOfJob(*earlierJob.id()).value().first().status(), QStringLiteral("completed"));
        QCOMPARE(History::getHistoryOfJob(*laterJob.id()).value().first().status(), QStringLiteral("completed"));

        // Both groups are stored, each with its own file.
        const QString name = JobGroupInfo::groupName(earlier.rcloneJobId);
        const QList<DbJobGroupInfo> rows = storedGroups(name);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(0).srcRemote().value_or(QString()).endsWith(QStringLiteral("earlier/src")));
        QCOMPARE(fileNames(rows.at(0)), QStringList{QStringLiteral("a.txt")});
        QVERIFY(rows.at(1).srcRemote().value_or(QString()).endsWith(QStringLiteral("later/src")));
        QCOMPARE(fileNames(rows.at(1)), QStringList{QStringLiteral("b.txt")});

        // Both are listed in the Completed tab, as two rows.
        QStringList sources;
        QSet<QString> keys;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state()) {
            if (g->sessionId != Global::sessionId() || g->jobGroupIdString != name)
                continue;
            sources << g->srcRemote.section(QLatin1Char('/'), -2, -2);
            keys << completedRowsOf(g).first().rowKey;
        }
        QCOMPARE(sources, QStringList({QStringLiteral("later"), QStringLiteral("earlier")}));
        QCOMPARE(keys.size(), 2);

        // And both come back at the next start.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QStringList back;
        for (const JobGroupInfoPtr& g : reloaded.state())
            if (g->sessionId == Global::sessionId() && g->jobGroupIdString == name &&
                reloaded.openFiles(g).ok())
                back << g->srcRemote.section(QLatin1Char('/'), -2, -2) + QLatin1Char(':') +
                            g->transferredOrder.join(QLatin1Char(','));
        QCOMPARE(back, QStringList({QStringLiteral("later:b.txt"), QStringLiteral("earlier:a.txt")}));

        // Deleting the earlier one from the list deletes it alone.
        JobGroupInfoPtr earlierEntry;
        for (const JobGroupInfoPtr& g : reloaded.state())
            if (g->jobGroupIdString == name && g->srcRemote.endsWith(QStringLiteral("earlier/src")))
                earlierEntry = g;
        QVERIFY(earlierEntry);
        QCoro::waitFor(reloaded.removeGroup(earlierEntry));
        const QList<DbJobGroupInfo> left = storedGroups(name);
        QCOMPARE(left.size(), 1);
        QCOMPARE(fileNames(left.first()), QStringList{QStringLiteral("b.txt")});
    }

    // The database refuses the run's group: the run stays in the Completed
    // list, marked as not stored with the database's words, and the Log tab
    // tells it; its history is written as usual.
    void aRunTheDatabaseRefusesIsListedAsNotStored() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server);
        QVERIFY(jobtest::refuseWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("INSERT"),
                                      QStringLiteral("the disk is full")));
        const auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("INSERT")); });
        const qsizetype logBefore = JobStateLogNotifier::instance().state().size();
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        Job job;
        RunSyncResult run;
        runAndWait(QStringLiteral("refused"), QStringLiteral("r.txt"), &job, &run);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(saved.last().at(1).toBool(), false);
        const QString name = JobGroupInfo::groupName(run.rcloneJobId);
        QVERIFY(storedGroups(name).isEmpty());

        // Listed, and marked with the database's reason.
        JobGroupInfoPtr listed;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->sessionId == Global::sessionId() && g->jobGroupIdString == name && g->srcRemote.contains("refused"))
                listed = g;
        QVERIFY(listed);
        const TransferredJobContent row = completedRowsOf(listed).first();
        QCOMPARE(row.statusText(), QStringLiteral("Success (not stored)"));
        QVERIFY2(row.notStored.contains(QStringLiteral("the disk is full")), qPrintable(row.notStored));
        QVERIFY(row.statusIsError());

        // The Log tab tells it, with the reason.
        const QList<JobStateLogItem>& log = JobStateLogNotifier::instance().state();
        QVERIFY(log.size() > logBefore);
        const JobStateLogItem& told = log.first();
        QCOMPARE(told.kind, JobStateLogKind::runNotStored);
        QCOMPARE(told.level, QStringLiteral("ERROR"));
        QCOMPARE(told.jobType, QStringLiteral("Sync"));
        QVERIFY2(told.message.contains(QStringLiteral("the disk is full")), qPrintable(told.message));
        QVERIFY2(told.subject.contains(QStringLiteral("refused/src")), qPrintable(told.subject));

        // The history row is another table: written.
        QCOMPARE(History::getLatestHistoryOfJob(*job.id()).value().status(), std::optional<QString>("completed"));
    }

    // The database refuses the run's save once (locked for a moment, a full
    // disk): the run is listed as not stored. Its next save (the job
    // monitor's at a job's end) is accepted: the run is stored and reads as
    // stored again, no longer in the error colour nor with the old reason.
    void aRunStoredAfterARefusedSaveReadsAsStored() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server);
        QVERIFY(jobtest::refuseWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("INSERT"),
                                      QStringLiteral("database is locked")));
        auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("INSERT")); });
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        Job job;
        RunSyncResult run;
        runAndWait(QStringLiteral("refused-once"), QStringLiteral("o.txt"), &job, &run);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(saved.last().at(1).toBool(), false);
        const QString name = JobGroupInfo::groupName(run.rcloneJobId);
        JobGroupInfoPtr listed;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->sessionId == Global::sessionId() && g->jobGroupIdString == name &&
                g->srcRemote.contains("refused-once"))
                listed = g;
        QVERIFY(listed);
        const TransferredJobContent refused = completedRowsOf(listed).first();
        QCOMPARE(refused.statusText(), QStringLiteral("Success (not stored)"));
        QVERIFY(refused.statusIsError());

        // The database takes writes again; the run's next save goes through.
        allow.dismiss();
        QVERIFY(jobtest::allowWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("INSERT")));
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(listed));
        QCOMPARE(saved.last().at(1).toBool(), true);
        QList<DbJobGroupInfo> stored;
        for (const DbJobGroupInfo& row : storedGroups(name))
            if (row.runKey() == listed->runKey)
                stored << row;
        QCOMPARE(stored.size(), 1);
        QCOMPARE(fileNames(stored.first()), QStringList{QStringLiteral("o.txt")});

        // Listed as stored: the plain outcome, not in the error colour, no reason.
        QVERIFY(CoreTransferredNotifier::instance().state().contains(listed));
        const TransferredJobContent row = completedRowsOf(listed).first();
        QCOMPARE(row.statusText(), QStringLiteral("Success"));
        QVERIFY2(row.notStored.isEmpty(), qPrintable(row.notStored));
        QVERIFY(!row.statusIsError());
    }

    // A run with a file rclone could not write: the Completed row's figures
    // (files done of the total, bytes moved) and the history's are the same
    // before and after the next start reads the stored run.
    void aRunsFiguresAreTheSameAfterARestart() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server);
        // "d" is a file in the destination: d/c.txt cannot be written there.
        QVERIFY(writeFile(data("figures/src/d/c.txt"), "ccc"));
        QVERIFY(writeFile(data("figures/src/b.txt"), "bb"));
        QVERIFY(writeFile(data("figures/dst/d"), "a file where a folder must go"));
        Job job = jobtest::savedJob(jobtest::makeJob(data("figures/src"), data("figures/dst"),
                                                     QStringLiteral(R"({"createEmptyDir":false})")));
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        const RunSyncResult run = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY2(run.started, qPrintable(run.error));
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(data("figures/dst/b.txt")), QByteArray("bb"));

        const JobGroupInfoPtr live =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(run.rcloneJobId));
        QVERIFY(live);
        // rclone listed both files, one with its error, and counts one transferred.
        QCOMPARE(live->listedFiles(), 2);
        QCOMPARE(live->transfers(), qint64(1));
        const TransferredJobContent before = completedRowsOf(live).first();
        QCOMPARE(before.statusText(), QStringLiteral("Error"));
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(live);
        QVERIFY(back);
        const TransferredJobContent after = completedRowsOf(back).first();
        QCOMPARE(after.getFiles(), before.getFiles());
        QCOMPARE(after.displaySize(), before.displaySize());
        QCOMPARE(after.statusText(), before.statusText());
        QCOMPARE(back->bytes, qint64(2));

        // The history gives the same figures: one file, its two bytes.
        const History h = History::getLatestHistoryOfJob(*job.id()).value();
        QCOMPARE(h.status(), std::optional<QString>("error"));
        QCOMPARE(h.numFiles(), std::optional<qint64>(1));
        QCOMPARE(h.numBytes(), std::optional<qint64>(2));
    }

    // rclone copies, but none of its statistics can be read: the run moved an
    // amount that is not known. The group is stored without bytes (null, not
    // 0) and reads back so, its Completed row shows the bytes and the speed
    // as not known, and the history row holds no bytes; the files rclone
    // listed are still counted.
    void aRunWhoseStatisticsCouldNotBeReadStoresNoBytes() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address() + QLatin1Char('/'));
        QVERIFY(proxy.listen());
        proxy.failWith(500, {"/core/stats"});
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(server, false, proxy.address().chopped(1)));
        Job job;
        RunSyncResult run;
        runAndWait(QStringLiteral("unread"), QStringLiteral("a.txt"), &job, &run);
        QCOMPARE(readFile(data("unread/dst/a.txt")), QByteArray("content of a.txt"));
        QVERIFY(proxy.faultedCount("/core/stats") >= 1);

        const JobGroupInfoPtr live =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(run.rcloneJobId));
        QVERIFY(live);
        QVERIFY(!live->bytesKnown);
        const TransferredJobContent row = completedRowsOf(live).first();
        QVERIFY2(row.displaySize().startsWith(QStringLiteral("\u2014/")), qPrintable(row.displaySize()));
        QCOMPARE(row.displaySpeedText(), QStringLiteral("\u2014"));

        std::optional<DbJobGroupInfo> stored;
        for (const DbJobGroupInfo& r : storedGroups(live->jobGroupIdString))
            if (r.runKey() == live->runKey)
                stored = r;
        QVERIFY(stored);
        QCOMPARE(stored->bytes(), std::optional<qint64>());
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(live);
        QVERIFY(back);
        QVERIFY(!back->bytesKnown);
        QCOMPARE(completedRowsOf(back).first().displaySize(), row.displaySize());

        const History h = History::getLatestHistoryOfJob(*job.id()).value();
        QCOMPARE(h.status(), std::optional<QString>("completed"));
        QCOMPARE(h.numBytes(), std::optional<qint64>());
        QCOMPARE(h.numFiles(), std::optional<qint64>(1));
        selectServer(server);
    }

    void rcloneFileTimesKeepTheirInstantInAnotherZone() {
        RcloneServer::Options o;
        o.environment = {QStringLiteral("TZ=Asia/Kathmandu")};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server);
        const QDateTime before = QDateTime::currentDateTimeUtc();
        Job job;
        RunSyncResult run;
        runAndWait(QStringLiteral("zone"), QStringLiteral("z.txt"), &job, &run);
        if (QTest::currentTestFailed())
            return;
        const QDateTime after = QDateTime::currentDateTimeUtc();

        // rclone writes its times in its own zone (asked for the run's own group).
        const QJsonArray said = server.call(QStringLiteral("core/transferred"),
                                            QJsonObject{{"group", API::statsGroupOf(run.rcloneJobId)}})
                                    .body.value("transferred")
                                    .toArray();
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.first().toObject().value("started_at").toString().endsWith(QStringLiteral("+05:45")),
                 qPrintable(said.first().toObject().value("started_at").toString()));

        // The stored file times are the instants rclone meant, read back as the
        // next start reads them (the job details show them in local time).
        const QList<DbJobGroupInfo> rows = storedGroups(JobGroupInfo::groupName(run.rcloneJobId));
        QVERIFY(!rows.isEmpty());
        const QList<DbTransferredItem> files = rows.last().getTransferredItems().value();
        QCOMPARE(files.size(), 1);
        for (const QDateTime& t : {files.first().startedAtAsDateTime(), files.first().completedAtAsDateTime()}) {
            QVERIFY(t.isValid());
            QVERIFY2(t >= before.addSecs(-2) && t <= after.addSecs(2),
                     qPrintable(t.toUTC().toString(Qt::ISODate) + " not between " + before.toString(Qt::ISODate) +
                                " and " + after.toString(Qt::ISODate)));
        }
        // The group's start is an instant too.
        const QDateTime start = rows.last().startTimeAsDateTime();
        QVERIFY(start >= before.addSecs(-2) && start <= after.addSecs(2));
    }
};

QTEST_GUILESS_MAIN(TestStoredRunsRclone)
#include "tst_stored_runs_rclone.moc"
