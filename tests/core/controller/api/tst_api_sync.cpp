// Sync and bisync jobs and their command-line runs against a real rclone:
// filters actually applied, bisync propagating changes, dry runs, failures.
#include "controller/api/api.h"
#include "controller/api/api_sync.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/log.h"
#include "util/preferences.h"

#include <algorithm>
#include <QJsonArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>

using namespace rctest;

namespace {
// Moves a file's modification time back by the given number of days; a negative count moves it
// forward, so -1 means this time tomorrow. QFile changes the time only on an open file, hence the
// open. ReadWrite keeps the content but would create a file that does not exist, so write the file
// before calling this.
bool setAge(const QString& path, int days) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return f.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime);
}
} // namespace

// One rclone server is started for the whole class and shared by the tests, so each test works in
// a directory of its own below m_data and expects exact file lists there. A new test needs a
// directory name no other test uses, or leftovers will show up in its comparisons.
class TestApiSync : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    QString m_data;

    // Waits for the job's end and hands back its final status, whether good or bad. For an id of
    // -1 or 0 it returns an empty object at once, in which "success" reads as false, so a job that
    // was never started fails the caller's check instead of being waited for.
    QJsonObject waitOk(qint64 id) { return id > 0 ? waitForJob(*m_server, id) : QJsonObject(); }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        // Some tests point the API at a stub or select the server as the embedded one. Selecting
        // it again before each test undoes that, and clearing the log keeps lines of an earlier
        // test from satisfying a logMentions check.
        selectServer(*m_server);
        Global::logger().clear();
    }

    void syncAppliesDepthSizeAgeAndExcludeRules() {
        const QString src = m_data + "/filtered/src";
        // Each of the other files breaks exactly one rule while keeping.txt breaks none, so a rule
        // that is not applied shows up as one particular extra file at the destination.
        QVERIFY(writeFile(src + "/keep.txt", "keep"));
        QVERIFY(writeFile(src + "/big.bin", QByteArray(2 * 1024 * 1024, 'b')));   // over 1 MB
        QVERIFY(writeFile(src + "/sub/deep.txt", "deep"));                        // below depth 1
        QVERIFY(writeFile(src + "/old.txt", "old"));                              // older than 7 days
        // The age is set after the content, because writing the file stamps it with the current
        // time. Ten days is past the limit of "7d" used below.
        QVERIFY(setAge(src + "/old.txt", 10));
        QVERIFY(writeFile(src + "/x.log", "log"));                                // excluded by name
        JobStateLogNotifier log;
        // The three texts after the flag are the age, the depth and the size limit, in that order.
        // The size is a bare number that gets the unit M on its way to rclone, so "1" stops the 2
        // MiB file.
        const qint64 id = QCoro::waitFor(API::syncSyncJob(src, m_data + "/filtered/dst", &log, false, 8,
                                                          QStringList{"*.log"}, false, QStringLiteral("7d"),
                                                          QStringLiteral("1"), QStringLiteral("1"), 0, 3, 4));
        QVERIFY(id > 0);
        QCOMPARE(waitOk(id).value("success").toBool(), true);
        // The list is compared as a whole, which proves both that keep.txt arrived and that none
        // of the four others did.
        QCOMPARE(filesBelow(m_data + "/filtered/dst"), QStringList({"keep.txt"}));
        QCOMPARE(log.state().first().jobType, QStringLiteral("Sync"));
        QCOMPARE(log.state().first().level, QStringLiteral("INFO"));
        QVERIFY(logMentions(QStringLiteral(">>> API: sync/sync: src=%1, dst=%2/filtered/dst").arg(src, m_data)));
        QVERIFY(logMentions(QStringLiteral("\"MaxDepth\":1")));

        // Without limits everything arrives; an age in several units is accepted.
        const qint64 all = QCoro::waitFor(API::syncSyncJob(src, m_data + "/filtered/all", &log, true, 2, {}, true,
                                                           QStringLiteral("2y30d12h30m45s"), std::nullopt,
                                                           std::nullopt, 1, 1, 2));
        QCOMPARE(waitOk(all).value("success").toBool(), true);
        QCOMPARE(filesBelow(m_data + "/filtered/all"),
                 QStringList({"big.bin", "keep.txt", "old.txt", "sub/deep.txt", "x.log"}));
    }

    void badDepthFailsWithoutSending() {
        JobStateLogNotifier log;
        // "deep" stands where the depth belongs and is not a number. The caller gets -1, the same
        // value as for a refused request, and the log entry carries the status exception.
        QCOMPARE(QCoro::waitFor(API::syncSyncJob(m_data + "/a", m_data + "/b", &log, false, 8, {}, false,
                                                 std::nullopt, QStringLiteral("deep"), std::nullopt, 0, 3, 4)),
                 -1);
        QCOMPARE(log.state().first().status, OperationStatus::exception);
        QCOMPARE(log.state().first().jobType, QStringLiteral("Sync"));
        QVERIFY(!exists(m_data + "/b"));
    }

    void syncOfAMissingSourceFails() {
        QVERIFY(writeFile(m_data + "/victim/v.txt", "v"));
        JobStateLogNotifier log;
        // The request itself is accepted and yields a real job id; that the source is missing
        // comes out only when the job runs. A caller therefore has to look at the job's final
        // status and cannot take a positive id for success.
        const qint64 id = QCoro::waitFor(API::syncSyncJob(m_data + "/does-not-exist", m_data + "/victim", &log, false,
                                                          8, {}, false, std::nullopt, std::nullopt, std::nullopt, 0,
                                                          1, 4));
        QVERIFY(id > 0);
        const QJsonObject end = waitOk(id);
        QCOMPARE(end.value("success").toBool(), false);
        QVERIFY(!end.value("error").toString().isEmpty());
        // Nothing was deleted at the destination.
        QCOMPARE(readFile(m_data + "/victim/v.txt"), QByteArray("v"));
    }

    // The stub answers every request with status 500, so "a:" and "b:" need not exist as remotes.
    // This covers the path where the server refuses the call and no job id comes back, for bisync
    // first and then for sync.
    void refusedSyncCalls() {
        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        stub.setResponse({500, "{}", false});
        JobStateLogNotifier log;
        QCOMPARE(QCoro::waitFor(API::syncBisyncJob("a:", "b:", &log, false, 8, {}, false, false, std::nullopt,
                                                   std::nullopt, QStringLiteral("100"), 0, true, 3, 4)),
                 -1);
        QVERIFY(logMentions(QStringLiteral("Failed to sync/bisync. Status Code: 500")));
        QCOMPARE(log.state().first().message, QStringLiteral("Status Code: 500"));
        // Reads the body of the latest request, so it has to come before the second call below,
        // which would replace it as the last one received.
        const QJsonObject sent = QJsonDocument::fromJson(stub.received().last().body).object();
        // checkSync travels as the text "true" and not as a JSON boolean; toString() would give an
        // empty string for a boolean, and the comparison would fail.
        QCOMPARE(sent.value("checkSync").toString(), QStringLiteral("true"));
        // The limit was passed as "100" and is sent as "100M": the unit is added while the filter
        // is built.
        QCOMPARE(sent.value("_filter").toObject().value("MaxSize").toString(), QStringLiteral("100M"));
        QCOMPARE(QCoro::waitFor(API::syncSyncJob("a:", "b:", &log, false, 8, {}, false, std::nullopt, std::nullopt,
                                                 std::nullopt, 0, 3, 4)),
                 -1);
        QVERIFY(logMentions(QStringLiteral("Failed to sync/sync. Status Code: 500")));
    }

    void bisyncFirstRunWithResyncThenAPropagatedChange() {
        const QString p1 = m_data + "/bi/one";
        const QString p2 = m_data + "/bi/two";
        QVERIFY(writeFile(p1 + "/from1.txt", "1"));
        QVERIFY(writeFile(p2 + "/from2.txt", "2"));
        JobStateLogNotifier log;
        // The true before the limits asks for a resync. Bisync compares each side with the listing
        // saved by the run before, and a first run has none; the resync creates it. It also merges
        // the sides, so one file on each becomes the same two files on both.
        const qint64 first = QCoro::waitFor(API::syncBisyncJob(p1, p2, &log, false, 8, {}, false, true, std::nullopt,
                                                               std::nullopt, std::nullopt, 0, true, 3, 4));
        QVERIFY(first > 0);
        const QJsonObject firstEnd = waitOk(first);
        QVERIFY2(firstEnd.value("success").toBool(), qPrintable(QJsonDocument(firstEnd).toJson()));
        QCOMPARE(filesBelow(p1), QStringList({"from1.txt", "from2.txt"}));
        QCOMPARE(filesBelow(p2), QStringList({"from1.txt", "from2.txt"}));

        // A new file on side two and a changed file on side one travel across.
        // (Deletions are not tried here: rclone 1.60's remote-control bisync
        // ignores "maxDelete" and refuses any deletion unless forced.)
        QVERIFY(writeFile(p2 + "/later.txt", "later"));
        // Content and time are changed in this order because writing sets the time to now. The
        // time one day ahead makes the file clearly newer than the one recorded by the resync,
        // however quickly the two runs follow each other.
        QVERIFY(writeFile(p1 + "/from1.txt", "changed on one"));
        QVERIFY(setAge(p1 + "/from1.txt", -1));
        // Without a resync this time, and with the same two paths in the same order, since rclone
        // keeps its saved listings per pair of paths.
        const qint64 second = QCoro::waitFor(API::syncBisyncJob(p1, p2, &log, false, 8, {}, false, false,
                                                                std::nullopt, std::nullopt, std::nullopt, 0, false, 3, 4));
        const QJsonObject secondEnd = waitOk(second);
        QVERIFY2(secondEnd.value("success").toBool(), qPrintable(QJsonDocument(secondEnd).toJson()));
        QCOMPARE(readFile(p1 + "/later.txt"), QByteArray("later"));
        QCOMPARE(readFile(p2 + "/from1.txt"), QByteArray("changed on one"));
        QVERIFY(logMentions(QStringLiteral("syncBiSyncJob: {\"path1\"")));
    }

    void dryRunThroughTheCommandLine() {
        const QString src = m_data + "/dry/src";
        QVERIFY(writeFile(src + "/a.txt", "a"));
        QVERIFY(writeFile(src + "/b.log", "b"));
        JobStateLogNotifier log;
        // core/command runs rclone as a command of its own, which is why the path of the server's
        // configuration is handed over. The call returns the command's output as text, and the
        // checks below search that text.
        const QString out = QCoro::waitFor(API::runSyncJobWithCoreCommand(
            src, m_data + "/dry/dst", &log, false, 8, m_server->configPath(), QStringList{"*.log"}, false, false,
            true, true, std::nullopt, QStringLiteral("3"), std::nullopt, 0, 3, 4, false));
        QVERIFY(out.contains(QStringLiteral("Skipped copy as --dry-run is set")));
        QVERIFY(out.contains(QStringLiteral("a.txt")));
        // The excluded file must not be mentioned at all: a filtered file is passed over before
        // rclone decides about copying, so it does not even get a "Skipped copy" line.
        QVERIFY(!out.contains(QStringLiteral("b.log")));
        QVERIFY(!exists(m_data + "/dry/dst/a.txt"));
        QCOMPARE(log.state().first().level, QStringLiteral("INFO"));
        // Logged as the dry run it was, naming what was compared; rclone's raw answer stays out of the log.
        QCOMPARE(log.state().first().jobType, QStringLiteral("Dry run"));
        QCOMPARE(log.state().first().message, src + QStringLiteral(" \u2192 ") + m_data + "/dry/dst");
        // rclone's raw answer is JSON, so an opening brace in the message would show that some of
        // it had slipped in.
        QVERIFY(!log.state().first().message.contains(QLatin1Char('{')));
        // A run that ended, stamped when its answer came; without a job's name its places name it.
        QCOMPARE(log.state().first().kind, JobStateLogKind::runEnded);
        QCOMPARE(log.state().first().status, OperationStatus::success);
        QCOMPARE(log.state().first().subject, src + QStringLiteral(" \u2192 ") + m_data + "/dry/dst");
        QVERIFY(logMentions(QStringLiteral(">>> API: core/command: src=%1").arg(src)));
    }

    // The server's own dry run: nothing is written or deleted; rclone's
    // statistics count what would be, with the job's exclude rules applied.
    void dryRunDoneByTheServer() {
        const QString src = m_data + "/sdry/src";
        const QString dst = m_data + "/sdry/dst";
        QVERIFY(writeFile(src + "/a.txt", "aaa"));
        QVERIFY(writeFile(src + "/sub/b.txt", "bbbbb"));
        QVERIFY(writeFile(src + "/c.log", "c"));
        QVERIFY(writeFile(dst + "/stale.txt", "stale"));
        JobStateLogNotifier log;
        // The last argument is the job's name, which the log entry takes as its subject. The
        // command-line dry run above has no name and uses the two places instead.
        const API::ServerDryRunResult r = QCoro::waitFor(API::dryRunSyncOnServer(
            src, dst, &log, false, 8, QStringList{"*.log"}, false, std::nullopt, std::nullopt, std::nullopt, 0, 3, 4,
            {}, QStringLiteral("Nightly")));
        QVERIFY2(r.success, qPrintable(r.error));
        // Two files remain after the exclude rule: a.txt with 3 bytes and sub/b.txt with 5,
        // together the 8 bytes expected below. The one delete is stale.txt, which exists only at
        // the destination.
        QCOMPARE(r.transfers, 2);
        QCOMPARE(r.totalTransfers, 2);
        QCOMPARE(r.bytes, 8);
        QCOMPARE(r.deletes, 1);
        QStringList names = r.wouldCopy;
        // Transfers run side by side, so the order in which rclone names the files is not fixed;
        // sorting makes the comparison independent of it.
        names.sort();
        QCOMPARE(names, (QStringList{"a.txt", "sub/b.txt"}));
        QVERIFY(r.elapsedTime >= 0.0 && r.elapsedTime < 60.0);
        // Nothing changed on disk.
        QCOMPARE(filesBelow(dst), QStringList{"stale.txt"});
        QCOMPARE(log.state().first().jobType, QStringLiteral("Dry run"));
        QCOMPARE(log.state().first().kind, JobStateLogKind::runEnded);
        QCOMPARE(log.state().first().subject, QStringLiteral("Nightly"));
        // A source that is not there: rclone's reason, no figures.
        const API::ServerDryRunResult missing = QCoro::waitFor(API::dryRunSyncOnServer(
            m_data + "/sdry/none", dst, &log, false, 8, {}, false, std::nullopt, std::nullopt, std::nullopt, 0, 3, 4));
        QVERIFY(!missing.success);
        QVERIFY2(missing.error.contains(QStringLiteral("directory not found")), qPrintable(missing.error));
    }

    // The time a server dry run took is rclone's own, from the job's start
    // to its end: a run that compares checksums of big files lasts as long
    // as rclone says it did.
    void aServerDryRunTakesItsTimeFromRclone() {
        const QString src = m_data + "/sdrytime/src";
        const QString dst = m_data + "/sdrytime/dst";
        // Both sides get the same 48 MiB, so there is nothing to copy and the run spends its time
        // reading and hashing the two files, long enough for a duration that can be measured.
        const QByteArray big(48 * 1024 * 1024, 'x');
        QVERIFY(writeFile(src + "/big.bin", big));
        QVERIFY(writeFile(dst + "/big.bin", big));
        // Asks the server anew at each call, so the lists before and after the run can be
        // compared. JSON numbers arrive as doubles, which hold ids of this size exactly.
        const auto jobIds = [this] {
            QList<qint64> ids;
            const RcloneServer::Reply listed = m_server->call(QStringLiteral("job/list"));
            for (const QJsonValue& id : listed.body.value(QStringLiteral("jobids")).toArray())
                ids << qint64(id.toDouble());
            return ids;
        };
        const QList<qint64> before = jobIds();
        // New jobs get higher ids, so everything above this one was started later. The maximum is
        // searched for because the list's order is not relied on; with no jobs yet, 0 lets every
        // id count as new.
        const qint64 last = before.isEmpty() ? 0 : *std::max_element(before.begin(), before.end());
        JobStateLogNotifier log;
        const API::ServerDryRunResult r = QCoro::waitFor(API::dryRunSyncOnServer(
            src, dst, &log, true, 8, {}, false, std::nullopt, std::nullopt, std::nullopt, 0, 3, 4));
        QVERIFY2(r.success, qPrintable(r.error));
        // The dry run is the longest of the calls made since (the others ask
        // its status and figures); its duration as rclone tells it.
        double duration = 0.0;
        for (qint64 id : jobIds()) {
            if (id <= last)
                continue;
            // rclone keeps a finished job's status only for a limited time, so the question has to
            // follow the run directly.
            const RcloneServer::Reply status = m_server->call(QStringLiteral("job/status"), QJsonObject{{"jobid", id}});
            duration = qMax(duration, status.body.value(QStringLiteral("duration")).toDouble());
        }
        // Hashing 96 MiB is never instant: the figure is a measured one.
        QVERIFY2(duration > 0.01, qPrintable(QString::number(duration)));
        // The allowance is two milliseconds: 0.2500 against 0.2513 passes, 0.2530 against 0.2500
        // does not. A time taken on the caller's side would also contain requests and the waits
        // between them, and would soon be outside it.
        QVERIFY2(qAbs(r.elapsedTime - duration) < 0.002,
                 qPrintable(QStringLiteral("%1 against rclone's %2").arg(r.elapsedTime).arg(duration)));
    }

    void bisyncCommandLineRunLeavesOutWhatRcloneRefuses() {
        const QString p1 = m_data + "/bicli/one";
        const QString p2 = m_data + "/bicli/two";
        QVERIFY(writeFile(p1 + "/x.txt", "x"));
        // Side two starts as an existing but empty directory, so x.txt can get there only through
        // the run.
        QVERIFY(QDir().mkpath(p2));
        JobStateLogNotifier log;
        // createEmptySrcDirs is asked for; rclone 1.60's bisync command would fail with it.
        const API::CommandRunResult r = QCoro::waitFor(API::runSyncCommand(
            p1, p2, &log, false, 8, m_server->configPath(), std::nullopt, false, true, true, false, std::nullopt,
            std::nullopt, std::nullopt, 0, 3, 4, true));
        // Output and error are both shown on failure, since the command's own lines can tell more
        // than the summarised reason.
        QVERIFY2(r.success, qPrintable(r.output + r.error));
        QCOMPARE(readFile(p2 + "/x.txt"), QByteArray("x"));
        // A run that changes files is logged as the sync it is (the request; the
        // run's end is its starter's to log).
        QCOMPARE(log.state().first().jobType, QStringLiteral("Sync"));
        QCOMPARE(log.state().first().kind, JobStateLogKind::request);
    }

    void streamedFailureIsAFailure() {
        // The destination holds a file that a sync from an empty source would delete. That it
        // survives shows a missing source is not treated as an empty one.
        QVERIFY(writeFile(m_data + "/sf/dst/keep.txt", "k"));
        JobStateLogNotifier log;
        const API::CommandRunResult r = QCoro::waitFor(API::runSyncCommand(
            m_data + "/sf/missing", m_data + "/sf/dst", &log, false, 8, m_server->configPath(), std::nullopt, false,
            false, false, false, std::nullopt, std::nullopt, std::nullopt, 0, 1, 4, false));
        QVERIFY(!r.success);
        // rclone's own reason, then its exit status: never the exit status alone.
        QVERIFY2(r.error.contains(QStringLiteral("directory not found")) &&
                     r.error.contains(QStringLiteral("(exit status")),
                 qPrintable(r.error));
        QVERIFY(log.state().first().message.contains(QStringLiteral("directory not found")));
        // The command's own error lines stay available to the caller.
        QVERIFY(r.output.contains(QStringLiteral("\"level\":\"error\"")));
        QCOMPARE(log.state().first().level, QStringLiteral("ERROR"));
        QCOMPARE(log.state().first().status, OperationStatus::failed);
        QCOMPARE(readFile(m_data + "/sf/dst/keep.txt"), QByteArray("k"));

        // The same failure through the variant that returns plain text: it has no place for an
        // error, so the result is an empty string and the reason is found in the log only.
        const QString text = QCoro::waitFor(API::runSyncJobWithCoreCommand(
            m_data + "/sf/missing", m_data + "/sf/dst", &log, false, 8, m_server->configPath(), std::nullopt, false,
            false, false, true, std::nullopt, std::nullopt, std::nullopt, 0, 1, 4, false));
        QCOMPARE(text, QString());
        QVERIFY(logMentions(QStringLiteral("Failed to dry run. Status Code: 500")));
    }

    // What rclone says when a command fails, as it says it.
    void failureReason_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("reason");
        // The output holds both a JSON error line and rclone's closing line. The closing line
        // wins, and its date and time are cut off; the exit status in the last line is not used as
        // a reason.
        QTest::newRow("closing line") << QByteArray("{\"level\":\"error\",\"msg\":\"directory not found\"}\n"
                                                    "2026/12/14 13:49:55 Failed to sync: directory not found\n"
                                                    "{\"error\": \"exit status 3\", \"status\": 500}\n")
                                      << "Failed to sync: directory not found";
        // Without a closing line, the JSON line of level error supplies the reason, with its
        // object put in front. The notice before it is passed over although it too has a message.
        QTest::newRow("json error with object")
            << QByteArray("{\"level\":\"notice\",\"msg\":\"x\"}\n"
                          "{\"level\":\"error\",\"msg\":\"permission denied\",\"object\":\"a/b.txt\"}\n"
                          "{\"error\": \"exit status 1\", \"status\": 500}\n")
            << "a/b.txt: permission denied";
        // In the plain text format the time stamp and the ERROR marker are removed, while the name
        // of the file stays in front of the message.
        QTest::newRow("text log error") << QByteArray("2026/12/14 13:49:55 ERROR : x: Failed to copy: boom\n")
                                        << "x: Failed to copy: boom";
        // An exit status alone is no reason, so the result is empty and the caller can tell that
        // rclone gave none.
        QTest::newRow("nothing said") << QByteArray("{\"error\": \"exit status 1\", \"status\": 500}\n") << "";
    }
    void failureReason() {
        QFETCH(QByteArray, output);
        QFETCH(QString, reason);
        QCOMPARE(API::commandFailureReason(output), reason);
    }

    void configPathFallsBackToOurSettingsForTheEmbeddedRclone() {
        // rclone 1.60 has no "config/paths": another server's file is not known.
        API::ServerConfigPath p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(!p.known);
        QCOMPARE(p.why, AppLocalizations::current().serverConfigUnknown());
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), m_server->configPath());
        // The second argument marks the same server as the embedded one. From here on the answer
        // can come from our own settings, where the path was stored just before.
        selectServer(*m_server, true);
        p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(p.known);
        QCOMPARE(p.path, m_server->configPath());
        // Without a file in our settings the embedded rclone reads rclone's
        // default, and so does a command it runs.
        Preferences::instance().remove(QStringLiteral("vemto.rcloneConfigLocation"));
        p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(p.known);
        // An empty path together with known stands for rclone's default file. Callers must test
        // known, because an empty path alone does not tell this case from an unknown file.
        QCOMPARE(p.path, QString());

        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        // The stub plays a server that does answer the question. Selecting its address replaces
        // the embedded server, so the path now has to come from the answer and not from the
        // settings.
        stub.setResponse({200, "{\"config\":\"/x/rclone.conf\",\"cache\":\"/c\"}", false});
        p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(p.known);
        QCOMPARE(p.path, QStringLiteral("/x/rclone.conf"));
        QCOMPARE(stub.received().last().body, QByteArray("{}"));
        // An answer without the file, or another status: not known, never "the default".
        stub.setResponse({200, "{\"config\":5}", false});
        p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(!p.known);
        QVERIFY(logMentions(QStringLiteral("getConfig - Error: ")));
        stub.setResponse({500, "{\"error\":\"boom\"}", false});
        p = QCoro::waitFor(API::getConfigPath());
        QVERIFY(!p.known);
        QVERIFY2(p.why.contains(QStringLiteral("500")), qPrintable(p.why));
    }
};

QTEST_GUILESS_MAIN(TestApiSync)
#include "tst_api_sync.moc"
