// File operations through the program's client against a real rclone: the
// disk afterwards, the job-state log rows and the request bodies.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/job_state_log.h"
#include "model/global.h"
#include "controller/connection_controller.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace rctest;

namespace {
QJsonObject bodyOf(const HttpStub& stub) { return QJsonDocument::fromJson(stub.received().last().body).object(); }
// A body as sent, its last field "_group" cut off (its value in *group; empty when it has none).
QByteArray withoutGroup(const QByteArray& body, QString* group) {
    // The pattern is anchored to the end of the body, so a "_group" elsewhere is not cut off. The
    // value may hold no quote character.
    static const QRegularExpression last(QStringLiteral(",\"_group\":\"([^\"]*)\"\\}$"));
    const QString text = QString::fromUtf8(body);
    const QRegularExpressionMatch m = last.match(text);
    *group = m.hasMatch() ? m.captured(1) : QString();
    // The match includes the closing brace, so it has to be put back: {"a":1,"_group":"g"} is cut
    // to {"a":1 and becomes {"a":1}.
    return m.hasMatch() ? (text.left(m.capturedStart()) + QLatin1Char('}')).toUtf8() : body;
}
} // namespace

// One rclone server serves all tests of this class and works on the local disk, so a test can
// prepare files directly, run an operation and read the result back. Each test uses folder names
// of its own below m_data, because nothing is cleared between tests. Where an exact request or a
// chosen answer matters, a test selects a stub or a proxy instead.
class TestApiFiles : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    // The data folder of the server as an absolute path, usable both by the tests on disk and by
    // rclone as a file system.
    QString m_data;

    // Waits for the job to end, so that the disk can be checked afterwards. Gives the id when the
    // job ended as expected and -2 when it did not. An id of 0 or less is handed back untouched,
    // so callers that check for "> 0" also catch a call that started no job.
    qint64 finished(qint64 id, bool expectSuccess = true) {
        if (id <= 0)
            return id;
        const QJsonObject end = waitForJob(*m_server, id);
        // The final job status is printed on a mismatch, because the caller's check would show
        // only the number.
        if (end.value("success").toBool() != expectSuccess)
            qWarning() << "job" << id << end;
        return end.value("success").toBool() == expectSuccess ? id : -2;
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        // Some tests select a stub or a proxy that is gone when they end, so the shared server is
        // selected again before each test.
        selectServer(*m_server);
        // Lines left by an earlier test could otherwise satisfy a logMentions check in this one.
        Global::logger().clear();
    }

    void copyFileSynchronouslyAndAsynchronously() {
        QVERIFY(writeFile(m_data + "/cp/a.txt", "abc"));
        JobStateLogNotifier log;
        const qint64 sync = QCoro::waitFor(
            API::copyFileJob("/", m_data + "/cp/a.txt", "/", m_data + "/cp/out/b.txt", false, JobGroupType::copy, &log));
        // A synchronous copy has no job to follow and gives 0. Its file is already there, so the
        // next line can read it without waiting.
        QCOMPARE(sync, 0);
        QCOMPARE(readFile(m_data + "/cp/out/b.txt"), QByteArray("abc"));
        const qint64 async = QCoro::waitFor(
            API::copyFileJob("/", m_data + "/cp/a.txt", "/", m_data + "/cp/out/c.txt", true, JobGroupType::upload, &log));
        QVERIFY(async > 0);
        QVERIFY(finished(async) > 0);
        QCOMPARE(readFile(m_data + "/cp/out/c.txt"), QByteArray("abc"));
        QCOMPARE(readFile(m_data + "/cp/a.txt"), QByteArray("abc"));

        // One row for each call, newest first: first() is the asynchronous upload made last,
        // last() the synchronous copy made before it.
        QCOMPARE(log.state().size(), 2);
        const JobStateLogItem& row = log.state().first();
        QCOMPARE(row.level, QStringLiteral("INFO"));
        QCOMPARE(row.jobType, QStringLiteral("Upload"));
        QCOMPARE(row.status, OperationStatus::success);
        // The message is the answer of rclone as it came, so the job id can be found both in the
        // text and in rcloneJobId. A synchronous call is answered with an empty object.
        QCOMPARE(row.message, QStringLiteral("{\"jobid\":%1}").arg(async));
        // The asynchronous call started a job that runs on; the other was done when answered.
        QCOMPARE(row.kind, JobStateLogKind::runStarted);
        QCOMPARE(row.rcloneJobId, async);
        QCOMPARE(log.state().last().message, QStringLiteral("{}"));
        QCOMPARE(log.state().last().kind, JobStateLogKind::request);
        QVERIFY(logMentions(QStringLiteral(">>> API: operations/copyfile: srcRemote=/, srcPath=%1/cp/a.txt, dstRemote=/, "
                                           "dstPath=%1/cp/out/c.txt").arg(m_data)));
    }

    void copyOfAMissingFileFailsAndWritesNothing() {
        JobStateLogNotifier log;
        const qint64 id = QCoro::waitFor(API::copyFileJob("/", m_data + "/nope/x.txt", "/", m_data + "/nope-out/x.txt",
                                                          true, JobGroupType::copy, &log));
        QVERIFY(id > 0);
        // The request itself succeeds and gives a job id. That the source is missing shows only in
        // the end state of the job, hence the expected failure here.
        QCOMPARE(finished(id, false), id);
        QVERIFY(!exists(m_data + "/nope-out/x.txt"));
    }

    void windowsPathsAndRemoteNamesInTheBody() {
        HttpStub stub;
        QVERIFY(stub.listen());
        const ConnectionInfoPtr c = selectAddress(stub.address());
        // With the system set to windows, "C:/Users/a/f.txt" is split after the drive: "C:/"
        // becomes the file system and "Users/a/f.txt" the path in it.
        c->setOsRaw(QStringLiteral("windows"));
        stub.setResponse({200, "{\"jobid\":12}", false});
        JobStateLogNotifier log;
        QCOMPARE(QCoro::waitFor(API::copyFileJob("/", "C:/Users/a/f.txt", "gdrive", "/docs/f.txt", true,
                                                 JobGroupType::upload, &log)),
                 12);
        // A job rclone runs on its own carries a statistics group of its own,
        // by which its figures are asked for from then on.
        QString group;
        // A remote name gets its colon ("gdrive" becomes "gdrive:") and the path in it loses its
        // leading slash. The group is cut off first because its value is not fixed, while the rest
        // of the body is compared byte by byte.
        QCOMPARE(withoutGroup(stub.received().last().body, &group),
                 QByteArray(R"({"srcFs":"C:/","srcRemote":"Users/a/f.txt","dstFs":"gdrive:","dstRemote":"docs/f.txt","_async":true})"));
        QVERIFY2(API::isItemGroup(group), qPrintable(group));
        // Looked up before the move further down, which the stub answers with the same job id 12.
        QCOMPARE(API::statsGroupOf(12), group);
        QCOMPARE(QString::fromUtf8(stub.received().last().path), QStringLiteral("/operations/copyfile"));
        QCoro::waitFor(API::createDirectoryJob("/", "mnt/x", JobGroupType::newFolder, &log));
        // This call runs synchronously by default, and the exact comparison also shows that it
        // carries no "_group".
        QCOMPARE(stub.received().last().body, QByteArray(R"({"fs":"/","remote":"mnt/x","_async":false})"));
        QCoro::waitFor(API::syncMoveJob("a:x", "b:y", JobGroupType::rename, &log));
        QString moveGroup;
        // Folder operations send both sides as the full text given, without splitting them. Both
        // empty-folder fields are true, so empty folders are created at the target and removed at
        // the source.
        QCOMPARE(withoutGroup(stub.received().last().body, &moveGroup),
                 QByteArray(R"({"srcFs":"a:x","dstFs":"b:y","createEmptySrcDirs":true,"deleteEmptySrcDirs":true,"_async":true})"));
        QVERIFY2(API::isItemGroup(moveGroup), qPrintable(moveGroup));
        // Each job needs its own group, or the figures of two jobs would be counted together.
        QVERIFY(moveGroup != group);
    }

    // "which" picks the call in the switch of the test, "label" is the job type expected in the
    // log row and "line" the text expected in the program's log.
    void refusedJobCallsGiveMinusOneAndAnErrorRow_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("line");
        QTest::newRow("sync/copy") << 0 << "Upload" << "Failed to sync/copy. Status Code: 500";
        QTest::newRow("sync/move") << 1 << "Move" << "Failed to sync/move. Status Code: 500";
        // The delete calls take no job group type, so their label "Delete" does not depend on the
        // caller. The labels of the other rows follow from the type passed in the switch.
        QTest::newRow("deletefile") << 2 << "Delete" << "Failed to delete file. Status Code: 500";
        QTest::newRow("purge") << 3 << "Delete" << "Failed to delete directory. Status Code: 500";
        QTest::newRow("mkdir") << 4 << "New Folder" << "Failed to create directory. Status Code: 500";
        QTest::newRow("movefile") << 5 << "Rename" << "Failed to move file. Status Code: 500";
    }
    void refusedJobCallsGiveMinusOneAndAnErrorRow() {
        QFETCH(int, which);
        QFETCH(QString, label);
        QFETCH(QString, line);
        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        stub.setResponse({500, "{\"error\":\"x\"}", false});
        JobStateLogNotifier log;
        // Starts at 0 so that a row without a case in the switch fails the check for -1.
        qint64 r = 0;
        switch (which) {
        case 0: r = QCoro::waitFor(API::syncCopyJob("a:", "b:", JobGroupType::upload, &log)); break;
        case 1: r = QCoro::waitFor(API::syncMoveJob("a:", "b:", JobGroupType::move, &log)); break;
        case 2: r = QCoro::waitFor(API::deleteFileJob("a:", "f", &log)); break;
        case 3: r = QCoro::waitFor(API::deleteDirectoryJob("a:", "d", &log)); break;
        // The final true asks for a job. Without it this call would be synchronous, unlike the
        // others here.
        case 4: r = QCoro::waitFor(API::createDirectoryJob("a:", "d", JobGroupType::newFolder, &log, true)); break;
        case 5: r = QCoro::waitFor(API::moveFileJob("a", "f", "a", "g", JobGroupType::rename, &log)); break;
        }
        QCOMPARE(r, -1);
        QCOMPARE(log.state().size(), 1);
        QCOMPARE(log.state().first().level, QStringLiteral("ERROR"));
        QCOMPARE(log.state().first().jobType, label);
        QCOMPARE(log.state().first().status, OperationStatus::failed);
        // The row gives only the status code. The "error" text of the answer is not part of it.
        QCOMPARE(log.state().first().message, QStringLiteral("Status Code: 500"));
        QVERIFY2(logMentions(line), qPrintable(line));
    }

    void moveFileAndFolders() {
        QVERIFY(writeFile(m_data + "/mv/a.txt", "a"));
        QVERIFY(writeFile(m_data + "/mvdir/x/1.txt", "1"));
        // filesBelow lists files only, so an empty folder has to be checked on its own with isDir.
        QVERIFY(QDir().mkpath(m_data + "/mvdir/empty"));
        QVERIFY(writeFile(m_data + "/cpdir/x/2.txt", "22"));
        QVERIFY(QDir().mkpath(m_data + "/cpdir/empty"));
        JobStateLogNotifier log;
        QVERIFY(finished(QCoro::waitFor(API::moveFileJob("/", m_data + "/mv/a.txt", "/", m_data + "/mv/b.txt",
                                                         JobGroupType::rename, &log))) > 0);
        QVERIFY(!exists(m_data + "/mv/a.txt"));
        QCOMPARE(readFile(m_data + "/mv/b.txt"), QByteArray("a"));

        QVERIFY(finished(QCoro::waitFor(API::syncCopyJob(m_data + "/cpdir", m_data + "/cpdir2", JobGroupType::copy, &log))) > 0);
        QCOMPARE(filesBelow(m_data + "/cpdir2"), QStringList({"x/2.txt"}));
        QVERIFY(QFileInfo(m_data + "/cpdir2/empty").isDir());
        // A copy leaves its source as it was, in contrast to the move below.
        QCOMPARE(filesBelow(m_data + "/cpdir"), QStringList({"x/2.txt"}));

        QVERIFY(finished(QCoro::waitFor(API::syncMoveJob(m_data + "/mvdir", m_data + "/mvdir2", JobGroupType::move, &log))) > 0);
        QCOMPARE(filesBelow(m_data + "/mvdir2"), QStringList({"x/1.txt"}));
        QVERIFY(QFileInfo(m_data + "/mvdir2/empty").isDir());
        // After the move no file is left below the source, and the subfolder that held one is gone
        // as well.
        QVERIFY(filesBelow(m_data + "/mvdir").isEmpty());
        QVERIFY(!exists(m_data + "/mvdir/x"));
    }

    void deleteFilesAndFolders() {
        QVERIFY(writeFile(m_data + "/del/a.txt", "a"));
        QVERIFY(writeFile(m_data + "/del/tree/b/c.txt", "c"));
        QVERIFY(QDir().mkpath(m_data + "/del/emptydir"));
        QVERIFY(writeFile(m_data + "/del/full/d.txt", "d"));
        JobStateLogNotifier log;
        const QString fs = m_data + "/del";
        QVERIFY(finished(QCoro::waitFor(API::deleteFileJob(fs, "a.txt", &log))) > 0);
        QVERIFY(!exists(fs + "/a.txt"));
        QCOMPARE(log.state().first().jobType, QStringLiteral("Delete"));
        // A missing file: the job starts and fails.
        QVERIFY(finished(QCoro::waitFor(API::deleteFileJob(fs, "a.txt", &log)), false) > 0);

        QVERIFY(finished(QCoro::waitFor(API::deleteDirectoryJob(fs, "tree", &log))) > 0);
        QVERIFY(!exists(fs + "/tree"));

        // Removing an empty folder is synchronous: 0 means done and -1 refused, with no job to
        // wait for.
        QCOMPARE(QCoro::waitFor(API::deleteEmptyDirectoryJob(fs, "emptydir", &log)), 0);
        QVERIFY(!exists(fs + "/emptydir"));
        // rmdir never removes a folder with files: refused at once.
        QCOMPARE(QCoro::waitFor(API::deleteEmptyDirectoryJob(fs, "full", &log)), -1);
        // The file must survive the refused call.
        QCOMPARE(readFile(fs + "/full/d.txt"), QByteArray("d"));
        QCOMPARE(log.state().first().status, OperationStatus::failed);
    }

    // Each of these names the root of the file system once its slashes are dropped, so a purge
    // would remove the whole "keep" folder instead of something in it.
    void purgeOfARootIsRefused_data() {
        QTest::addColumn<QString>("remote");
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "/";
        QTest::newRow("slashes") << "//";
    }
    void purgeOfARootIsRefused() {
        QFETCH(QString, remote);
        QVERIFY(writeFile(m_data + "/keep/k.txt", "k"));
        JobStateLogNotifier log;
        QCOMPARE(QCoro::waitFor(API::deleteDirectoryJob(m_data + "/keep", remote, &log)), -1);
        QCOMPARE(log.state().first().level, QStringLiteral("ERROR"));
        // The status is "exception" here, whereas a call that the server refused is logged as
        // "failed".
        QCOMPARE(log.state().first().status, OperationStatus::exception);
        // A purge runs as a job in the background. The pause gives one that was started by mistake
        // the time to delete the file, which the next line would then notice.
        QTest::qWait(200);
        QCOMPARE(readFile(m_data + "/keep/k.txt"), QByteArray("k"));
    }

    void createFolders() {
        JobStateLogNotifier log;
        // The parent "made" does not exist yet, so the call has to create both levels.
        QCOMPARE(QCoro::waitFor(API::createDirectoryJob(m_data, "made/deep", JobGroupType::newFolder, &log)), 0);
        QVERIFY(QFileInfo(m_data + "/made/deep").isDir());
        QVERIFY(logMentions(QStringLiteral(">>> API: createDirectoryJob: fs=%1, remote=made/deep, async=false").arg(m_data)));
        // With the last argument true the same call starts a job and gives its id instead of 0.
        const qint64 id = QCoro::waitFor(API::createDirectoryJob(m_data, "made/async", JobGroupType::newFolder, &log, true));
        QVERIFY(finished(id) > 0);
        QVERIFY(QFileInfo(m_data + "/made/async").isDir());
        QCOMPARE(log.state().first().jobType, QStringLiteral("New Folder"));
    }

    void publicLinks() {
        // The local disk has no public links: a failed request gives the empty text.
        const auto local = QCoro::waitFor(API::getPublicLink(m_data, "x"));
        // Three outcomes are kept apart in this test: the empty text for a failed request, the
        // link itself, and nullopt for an answer of 200 that holds no "url".
        QCOMPARE(local, std::optional<QString>(QString()));
        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        stub.setResponse({200, "{\"url\":\"https://l/1\"}", false});
        QCOMPARE(QCoro::waitFor(API::getPublicLink("gd", "a/b")), std::optional<QString>(QStringLiteral("https://l/1")));
        QCOMPARE(stub.received().last().body, QByteArray(R"({"fs":"gd:","remote":"a/b"})"));
        stub.setResponse({200, "{}", false});
        QCOMPARE(QCoro::waitFor(API::getPublicLink("gd", "a/b")), std::nullopt);
        QVERIFY(logMentions(QStringLiteral("No public link found in the response for gd")));
    }

    void dedupeSucceedsAndAStreamedFailureIsAFailure() {
        QVERIFY(writeFile(m_data + "/dd/a.txt", "a"));
        // The embedded rclone runs with the configuration file of our settings.
        selectServer(*m_server, true);
        // The setting has to name the file this server was started with, because the command is
        // sent only when a configuration file can be named.
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), m_server->configPath());
        const API::DedupeResult out = QCoro::waitFor(API::dedupeWithCoreCommand(m_data + "/dd"));
        QVERIFY2(out.success, qPrintable(out.error));
        // The output is the JSON log of the command, so a "level" field shows that the stream was
        // passed on to the caller.
        QVERIFY(out.output.contains(QStringLiteral("\"level\"")));
        Global::logger().clear();
        // rclone answers 200 and ends the stream with a failure object.
        const API::DedupeResult failed = QCoro::waitFor(API::dedupeWithCoreCommand(QStringLiteral("nosuchremote:x")));
        Preferences::instance().remove(QStringLiteral("vemto.rcloneConfigLocation"));
        QVERIFY(!failed.success);
        // The caller gets the reason that names the remote, while the log line checked below has
        // the "exit status" text of the closing object.
        QVERIFY2(failed.error.contains(QStringLiteral("nosuchremote")), qPrintable(failed.error));
        QVERIFY(logMentions(QStringLiteral("dedupeWithCoreCommand - Error: exit status")));
    }

    // The child rclone of "core/command" does not inherit the server's
    // configuration file: it is sent only with that file named. A server that
    // cannot tell its file (rclone 1.60 has no "config/paths"), whose child
    // would read the user's own configuration (here: a remote of the same
    // name elsewhere), is sent no command, and the reason is given.
    void dedupeRunsOnlyWithTheServersConfigurationFile() {
        // The decoy: it defines the same remote name with a folder that does not exist, so a
        // command that read this file could not succeed.
        QVERIFY(writeFile(m_data + "/elsewhere.conf", "[only_here]\ntype = alias\nremote = /nonexistent/elsewhere\n"));
        RcloneServer::Options o;
        o.configText = QStringLiteral("[only_here]\ntype = alias\nremote = %1\n").arg(m_data);
        // RCLONE_CONFIG names the file an rclone reads when it gets no --config, and a child
        // process inherits it. This puts the decoy in the place of the user's own configuration.
        o.environment = QStringList{QStringLiteral("RCLONE_CONFIG=") + m_data + "/elsewhere.conf"};
        RcloneServer own(o);
        QVERIFY2(own.start(), qPrintable(own.lastError()));
        // The proxy passes requests on to the real server and counts them by path, which shows
        // whether a command was sent at all.
        RcProxy proxy(own.url());
        QVERIFY(proxy.listen());
        QVERIFY(writeFile(m_data + "/cfg/a.txt", "a"));
        // Selects the same server through the proxy, as embedded (true) or external (false). Only
        // that flag differs between the two.
        const auto select = [&](bool internal) {
            ConnectionController::instance().replaceSelectionForTests(
                connectionTo(own, internal, proxy.address().chopped(1)));
        };
        // An external server without "config/paths": nothing is sent.
        select(false);
        const API::DedupeResult refused = QCoro::waitFor(API::dedupeWithCoreCommand(QStringLiteral("only_here:cfg")));
        QVERIFY(!refused.success);
        QCOMPARE(refused.error, AppLocalizations::current().serverConfigUnknown());
        // The server was asked for its file once and the call stopped there, before the command.
        QCOMPARE(proxy.receivedCount("/config/paths"), 1);
        QCOMPARE(proxy.receivedCount("/core/command"), 0);
        // A server that does not answer the question: nothing is sent either.
        const int fault = proxy.failWith(502, {"/config/paths"});
        // Even the embedded server gets no command after a 502. Not knowing the answer is
        // different from an rclone that lacks "config/paths", and only the latter leads to the
        // fallback below.
        select(true);
        const API::DedupeResult unanswered = QCoro::waitFor(API::dedupeWithCoreCommand(QStringLiteral("only_here:cfg")));
        // Removed so that the last call gets the real answer of rclone 1.60 again.
        proxy.removeFault(fault);
        QVERIFY(!unanswered.success);
        QVERIFY2(unanswered.error.contains(QStringLiteral("502")), qPrintable(unanswered.error));
        QCOMPARE(proxy.receivedCount("/core/command"), 0);
        // The embedded server falls back to the configuration file of our settings.
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), own.configPath());
        const API::DedupeResult out = QCoro::waitFor(API::dedupeWithCoreCommand(QStringLiteral("only_here:cfg")));
        // Removed before the checks, since a failing QVERIFY leaves the method at once and the
        // setting would stay for later tests.
        Preferences::instance().remove(QStringLiteral("vemto.rcloneConfigLocation"));
        QVERIFY2(out.success, qPrintable(out.error));
        // The proxy counts over the whole test, so this 1 is the last call alone.
        QCOMPARE(proxy.receivedCount("/core/command"), 1);
        QVERIFY(out.output.contains(QStringLiteral("\"level\"")));
    }

    void totalSizeFeedsTheCompareCounter() {
        QVERIFY(writeFile(m_data + "/count/a", "1"));
        QVERIFY(writeFile(m_data + "/count/b/c", "2"));
        QVERIFY(writeFile(m_data + "/count/b/d/e", "3"));
        CompareRetrievingNotifier counter;
        // Starting from 10 shows that the count is added and not put in its place: three files at
        // different depths give 13.
        counter.addFileCount(10);
        QCoro::waitFor(API::getTotalSize(m_data + "/count", &counter));
        QCOMPARE(counter.state(), 13);
        // A folder that does not exist leaves the counter as it was.
        QCoro::waitFor(API::getTotalSize(m_data + "/count-missing", &counter));
        QCOMPARE(counter.state(), 13);

        HttpStub stub;
        QVERIFY(stub.listen());
        selectAddress(stub.address());
        // No count, a fraction and a number as text: none of them may be added. Converting loosely
        // would move the counter from 13 to 14 for 1.5, or to 15 for "2".
        for (const char* answer : {"{\"bytes\":3}", "{\"count\":1.5}", "{\"count\":\"2\"}"}) {
            stub.setResponse({200, answer, false});
            QCoro::waitFor(API::getTotalSize("r:p", &counter));
            QCOMPARE(counter.state(), 13);
        }
        QVERIFY(logMentions(QStringLiteral("getTotalSize - Error: ")));
        // A remote and path given as one text are sent as they are, in the single field "fs".
        QCOMPARE(stub.received().last().body, QByteArray(R"({"fs":"r:p"})"));
    }
};

// The test needs an event loop for its requests but no window system, so it can run without a
// display.
QTEST_GUILESS_MAIN(TestApiFiles)
#include "tst_api_files.moc"
