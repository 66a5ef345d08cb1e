// Following rclone jobs: status, cancellation, statistics, transferred files.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/provider/job_state_log.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/log.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QTest>

using namespace rctest;

namespace {
// Four entries, one per case of the filter that fetchTransferredJob applies. "zero" has 0 bytes
// and an empty error and is expected to be dropped. "failed" also has 0 bytes but carries an
// error, "five" moved data, and "noBytes" has no byte count at all; these three must come through.
const char* const kTransferredAnswer =
    "{\"transferred\":[{\"name\":\"zero\",\"bytes\":0,\"error\":\"\",\"size\":0},"
    "{\"name\":\"failed\",\"bytes\":0,\"error\":\"boom\"},"
    "{\"name\":\"five\",\"bytes\":5,\"error\":\"\"},"
    "{\"name\":\"noBytes\",\"error\":\"\"}]}";
} // namespace

// The tests share one rclone process, while the selected server and the log are global. Tests that
// talk to a stub change that selection and leave it changed, relying on init() to put it back
// before the next test.
class TestApiJobs : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    // Root for the test files. The tests write and read below it directly and pass the same paths
    // to rclone, so both sides must see the same file system.
    QString m_data;

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
    }
    void cleanupTestCase() { m_server.reset(); }
    // Runs before each test function. Selecting the real server undoes a stub address chosen by
    // the test before, and the empty log keeps logMentions() from matching a message of an earlier
    // test.
    void init() {
        selectServer(*m_server);
        Global::logger().clear();
    }

    void statusOfRunningFinishedAndFailedJobs() {
        QVERIFY(writeFile(m_data + "/st/a.txt", "hello"));
        JobStateLogNotifier log;
        const qint64 ok = QCoro::waitFor(API::copyFileJob("/", m_data + "/st/a.txt", "/", m_data + "/st/b.txt", true,
                                                          JobGroupType::copy, &log));
        QVERIFY(ok > 0);
        // The start just hands back an id and the copy may still be running, so without this wait
        // the check for finished == true would depend on timing.
        waitForJob(*m_server, ok);
        const JobStatus done = QCoro::waitFor(API::getJobStatus(ok));
        QCOMPARE(done.id(), ok);
        QCOMPARE(done.finished(), std::optional<bool>(true));
        QCOMPARE(done.success(), std::optional<bool>(true));
        // rclone tells the group the start gave the job.
        QVERIFY(API::isItemGroup(API::statsGroupOf(ok)));
        QCOMPARE(done.group(), std::optional<QString>(API::statsGroupOf(ok)));
        QCOMPARE(readFile(m_data + "/st/b.txt"), QByteArray("hello"));

        // A missing source does not stop the start: it still gives a positive id, and the failure
        // shows up later in the job's status.
        const qint64 bad = QCoro::waitFor(API::copyFileJob("/", m_data + "/st/missing.txt", "/", m_data + "/st/c.txt",
                                                           true, JobGroupType::copy, &log));
        QVERIFY(bad > 0);
        waitForJob(*m_server, bad);
        const JobStatus failed = QCoro::waitFor(API::getJobStatus(bad));
        QCOMPARE(failed.finished(), std::optional<bool>(true));
        // Comparing with a filled optional also rejects an answer in which success is absent,
        // which a plain "not true" check would let pass.
        QCOMPARE(failed.success(), std::optional<bool>(false));
        QVERIFY(!failed.error().value_or(QString()).isEmpty());
        QVERIFY(!exists(m_data + "/st/c.txt"));
    }

    // The server answers 500 for an id it does not know. The reply keeps the id that was asked for
    // and reports finished as false, so a caller waiting for the end has to look at jobNotFound to
    // learn that there is nothing to wait for.
    void unknownJobIsNotFinishedAndSaysSo() {
        const API::JobStatusReply r = QCoro::waitFor(API::getJobStatusReply(987654));
        QCOMPARE(r.status.id(), 987654);
        QCOMPARE(r.status.finished(), std::optional<bool>(false));
        QCOMPARE(r.status.success(), std::optional<bool>(false));
        QCOMPARE(r.status.error(), std::optional<QString>(QStringLiteral("Failed to get job status. Status Code: 500")));
        QVERIFY(r.jobNotFound);
        QVERIFY(logMentions(QStringLiteral("Failed to get job status. Status Code: 500")));
    }

    void statisticsWhileRunningThenCancel() {
        // 4 MB at 1 MB/s: long enough to see it in transfer and to stop it.
        QVERIFY(writeFile(m_data + "/slow/big.bin", QByteArray(4 * 1024 * 1024, 'x')));
        // The limit applies to the whole rclone process, not to this job, which is why it is
        // switched off again at the end for the tests that follow.
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "1M"}}).status, 200);
        JobStateLogNotifier log;
        const qint64 id = QCoro::waitFor(API::syncCopyJob(m_data + "/slow", m_data + "/slowcopy", JobGroupType::copy, &log));
        QVERIFY(id > 0);
        // Declared outside the loop so that the last poll is still there for the checks and for
        // the failure text below.
        StatsItem seen;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            // A failed read becomes an empty StatsItem, which does not meet the condition, so
            // polling goes on until the 15 seconds are over.
            seen = QCoro::waitFor(API::coreStatsJob(id)).value_or(StatsItem());
            // The list alone can appear before any data has moved; asking for bytes above 0 as
            // well makes sure that the cancel hits a copy in progress.
            if (seen.transferring() && !seen.transferring()->isEmpty() && seen.bytes().value_or(0) > 0)
                break;
            QTest::qWait(50);
        }
        // The loop also ends when the deadline passes, so the condition is checked again. It must
        // hold before first() is called on the list.
        QVERIFY2(seen.transferring() && !seen.transferring()->isEmpty(), qPrintable(seen.toString()));
        const TransferringItem& t = seen.transferring()->first();
        QCOMPARE(t.name(), QStringLiteral("big.bin"));
        QCOMPARE(t.size(), 4 * 1024 * 1024);
        QVERIFY(API::isItemGroup(API::statsGroupOf(id)));
        QCOMPARE(t.group(), std::optional<QString>(API::statsGroupOf(id)));
        QVERIFY(seen.totalBytes().value_or(0) >= 4 * 1024 * 1024);

        QVERIFY(QCoro::waitFor(API::cancelJob(id)));
        QVERIFY(logMentions(QStringLiteral(">>> API: cancelJob: jobId=%1").arg(id)));
        QVERIFY(logMentions(QStringLiteral("Job %1 cancelled").arg(id)));
        // A successful cancelJob() means the request was accepted; the job itself ends a little
        // later. Waiting here, before the limit is lifted, keeps the copy from running on at full
        // speed.
        const QJsonObject end = waitForJob(*m_server, id);
        QCOMPARE(end.value("success").toBool(), false);
        // toBool() gives false for a missing value too, so it is this text that proves the job
        // ended by cancellation.
        QCOMPARE(end.value("error").toString(), QStringLiteral("context canceled"));
        m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}});
        // The cancelled copy left no finished file behind.
        QVERIFY(readFile(m_data + "/slowcopy/big.bin").size() != 4 * 1024 * 1024);
    }

    void cancelOfUnknownJobFails() {
        Global::logger().clear();
        QVERIFY(!QCoro::waitFor(API::cancelJob(424242)));
        QVERIFY(logMentions(QStringLiteral("Failed to cancel job. Status Code: 500")));
        QVERIFY(!logMentions(QStringLiteral("Job 424242 cancelled")));
    }

    void statisticsAndTransferredFilesAfterTheJob() {
        QVERIFY(writeFile(m_data + "/three/a.txt", "aaa"));
        QVERIFY(writeFile(m_data + "/three/b.txt", "bbbb"));
        QVERIFY(writeFile(m_data + "/three/sub/c.txt", "c"));
        JobStateLogNotifier log;
        const qint64 id = QCoro::waitFor(API::syncCopyJob(m_data + "/three", m_data + "/three-copy", JobGroupType::copy, &log));
        QVERIFY(id > 0);
        QCOMPARE(waitForJob(*m_server, id).value("success").toBool(), true);

        QVERIFY(API::isItemGroup(API::statsGroupOf(id)));
        const std::optional<StatsItem> read = QCoro::waitFor(API::coreStatsJob(id));
        QVERIFY(read);
        const StatsItem after = *read;
        // Three files of 3, 4 and 1 bytes: 3 transfers and 3 + 4 + 1 = 8 bytes.
        QCOMPARE(after.transfers(), std::optional<qint64>(3));
        QCOMPARE(after.bytes(), std::optional<qint64>(8));
        QCOMPARE(after.errors(), std::optional<qint64>(0));
        // With no transfer running the list is absent, not empty, so callers must test the
        // optional before reading it.
        QVERIFY(!after.transferring().has_value());

        const QList<TransferredItem> files = QCoro::waitFor(API::fetchTransferredJob(id));
        QStringList names;
        for (const TransferredItem& f : files) {
            names << f.name().value_or(QString());
            QCOMPARE(f.group(), std::optional<QString>(API::statsGroupOf(id)));
            // The error must be present and empty; an absent one would fail this comparison.
            QCOMPARE(f.error(), std::optional<QString>(QString()));
        }
        // Files may finish in any order, so the names are sorted before they are compared.
        names.sort();
        QCOMPARE(names, QStringList({"a.txt", "b.txt", "sub/c.txt"}));
        QCOMPARE(filesBelow(m_data + "/three-copy"), QStringList({"a.txt", "b.txt", "sub/c.txt"}));

        // -1 asks for the finished transfers of every group.
        const QList<TransferredItem> all = QCoro::waitFor(API::fetchTransferredJob(-1));
        // The same process served the earlier tests, so other groups may add entries and just a
        // lower bound can be checked.
        QVERIFY(all.size() >= files.size());
    }

    void transferredEntriesAreFilteredAndTheBodyIsRight() {
        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        // The selection points at the stub now, so the answer is fixed and the request body can be
        // read back from received().
        stub.setResponse({200, kTransferredAnswer, false});
        const QList<TransferredItem> items = QCoro::waitFor(API::fetchTransferredJob(7));
        QStringList names;
        for (const auto& i : items)
            names << *i.name();
        QCOMPARE(names, QStringList({"failed", "five", "noBytes"}));
        // Job id 7 becomes the group "job/7". For -1 the group is left out altogether, which gives
        // the empty object checked next.
        QCOMPARE(stub.received().last().body, QByteArray("{\"group\":\"job/7\"}"));
        QCoro::waitFor(API::fetchTransferredJob(-1));
        QCOMPARE(stub.received().last().body, QByteArray("{}"));

        // A list that is missing or holds a wrong type gives nothing.
        stub.setResponse({200, "{}", false});
        QVERIFY(QCoro::waitFor(API::fetchTransferredJob(7)).isEmpty());
        QVERIFY(logMentions(QStringLiteral("fetchTransferredJob - Error: ")));
        stub.setResponse({200, "{\"transferred\":[{\"name\":1}]}", false});
        QVERIFY(QCoro::waitFor(API::fetchTransferredJob(7)).isEmpty());
        // An error status takes another path than an unreadable body: the log names the status
        // code instead of a parse error.
        stub.setResponse({503, "{}", false});
        QVERIFY(QCoro::waitFor(API::fetchTransferredJob(7)).isEmpty());
        QVERIFY(logMentions(QStringLiteral("Failed to fetch transferred. Status Code: 503")));
    }

    void statisticsFailuresGiveNothing() {
        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        // The transferring entry has just a name. That makes the whole read fail, and the readable
        // "bytes":1 is not handed out as partial statistics.
        stub.setResponse({200, "{\"bytes\":1,\"transferring\":[{\"name\":\"a\"}]}", false});
        QVERIFY(!QCoro::waitFor(API::coreStatsJob(3)));
        QVERIFY(logMentions(QStringLiteral("coreStatsJob - Error: ")));
        QCOMPARE(stub.received().last().body, QByteArray("{\"group\":\"job/3\"}"));
        stub.setResponse({500, "{}", false});
        QVERIFY(!QCoro::waitFor(API::coreStatsJob(3)));
        QVERIFY(logMentions(QStringLiteral("Failed to fetch stats. Status Code: 500")));
        // A job status answer without "id" is a failed request, never a finished job.
        stub.setResponse({200, "{\"finished\":true,\"success\":true}", false});
        const JobStatus s = QCoro::waitFor(API::getJobStatus(9));
        // The answer has no id, so the 9 comes from the request, and the "finished":true in the
        // body is not believed.
        QCOMPARE(s.id(), 9);
        QCOMPARE(s.finished(), std::optional<bool>(false));
        QVERIFY(!s.error().value_or(QString()).isEmpty());
    }
};

// Creates a QCoreApplication without a GUI, which gives QCoro::waitFor() and qWait() their event
// loop. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestApiJobs)
#include "tst_api_jobs.moc"
