// The explorer's file operations against a real rclone (local trees reached
// through an alias remote and the local root "/"): the disk afterwards and
// the folders each started job is registered for. A loopback stub plays a
// bucket store for the order of a folder rename there.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/http_stub.h"
#include "support/installed_settings.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
// Answers the pickers with what the test queued; counts the questions.
class ScriptedPickers : public FilePickers {
public:
    // The default nullopt stands for a picker that was closed without a choice, which an upload
    // reports as cancelled.
    std::optional<QStringList> files;
    std::optional<QString> folderAnswer;
    // Counts both pickers together, so 0 proves that neither the file nor the folder question was
    // put.
    int asked = 0;
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QString) override {
        ++asked;
        co_return files;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override {
        ++asked;
        co_return folderAnswer;
    }
};

// True once a line marked as an API call is in the log. The log must have been cleared before the
// step under test, which init does.
bool anyRequestLogged() {
    return logMentions(QStringLiteral(">>> API"));
}
} // namespace

// Each test gets its work tree from m_work.startTest and runs operations on it. It then compares
// the disk, the log and the registrations caught by the tap. An operation returns when its jobs
// have been started, not when they have ended, so results on disk are awaited with the QTRY macros
// or by waiting until JobStatusNotifier is idle.
class TestFileOperation : public QObject {
    Q_OBJECT
    WorkServer m_work;
    // Changes made through this object last beyond a test, which is why init sets the three values
    // the tests touch again.
    InstalledSettings m_settings;
    std::shared_ptr<ScriptedPickers> m_pickers;
    // Passed to the operations whose log rows are not looked at. The two tests that check rows use
    // a log of their own, so that no other job adds to it.
    JobStateLogNotifier m_log;
    // Every registration since init, in the order the tap saw them. With several items that order
    // is not fixed, so tests look jobs up by key or by source path.
    QList<FileJobRegistration> m_registered;

    // The work tree of one test, reached as the remote "work" (an alias of it)
    // and through the local root "/".
    QString work(const QString& rel = {}) const { return m_work.work(rel); }
    QString localPath(const QString& rel) const {
        return work(rel).mid(1);
    } // a path under the local root "/"

    // A job may carry several keys: a move is registered for its target, and one job of the batch
    // for the source folder too. The number of hits thus tells how often a folder is going to be
    // refreshed.
    QList<FileJobRegistration> registeredWith(const QString& key) const {
        QList<FileJobRegistration> out;
        for (const FileJobRegistration& r : m_registered)
            if (r.keys.contains(key)) out << r;
        return out;
    }

    // The scripted pickers; nobody is asked about clashing names.
    TransferAskers askers() const { return {nullptr, m_pickers}; }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
        m_pickers = std::make_shared<ScriptedPickers>();
        // The tap holds this object, so cleanupTestCase takes it out again before the object goes
        // away.
        FileOperation::setRegistrationTap([this](const FileJobRegistration& r) { m_registered << r; });
    }
    // The wait comes before the stop, because the monitor can only see a job end while the server
    // still answers.
    void cleanupTestCase() {
        FileOperation::setRegistrationTap({});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    // Clearing the log comes last, so that lines written by the set-up itself cannot satisfy or
    // break a later logMentions check.
    void init() {
        QVERIFY(m_work.startTest());
        m_registered.clear();
        *m_pickers = ScriptedPickers();
        m_settings->updateDefaultDownloadFolder(QString());
        m_settings->updateShowDownloadJobs(true);
        m_settings->updateShowUploadJobs(true);
        Global::logger().clear();
    }
    // Lets the watched jobs finish before the next test sets up its tree; a late job could
    // otherwise change that tree or add to its log. The long limit is there for slow machines and
    // costs nothing when the monitor is idle already.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000); }

    void pathRules() {
        // A local root already ends in a slash, so the path is put straight after it; a remote
        // name gets a colon in between.
        QCOMPARE(FileOperation::folderFs("C:/", "Users/ann/docs"), QStringLiteral("C:/Users/ann/docs"));
        QCOMPARE(FileOperation::folderFs("/", "home/ann"), QStringLiteral("/home/ann"));
        QCOMPARE(FileOperation::folderFs("work", "docs"), QStringLiteral("work:docs"));
        // A remote named with its colon: one colon, the place a record and a quit's question name.
        QCOMPARE(FileOperation::folderFs("dstr:", ""), QStringLiteral("dstr:"));
        QCOMPARE(FileOperation::folderFs("dstr:", "a/b"), QStringLiteral("dstr:a/b"));
        // A key is not a path for rclone: it puts a colon after the root as well, so "C:/" with an
        // empty path gives "C:/:" where folderFs would add no colon.
        QCOMPARE(FileOperation::folderKey("C:/", ""), QStringLiteral("C:/:"));
        // An empty parent gives the bare name, without a leading slash. Files at a remote's root
        // depend on it: "old.txt", not "/old.txt".
        QCOMPARE(FileOperation::joinPath("", "a"), QStringLiteral("a"));
        QCOMPARE(FileOperation::joinPath("x/y", "a"), QStringLiteral("x/y/a"));
    }

    void serverOnThisComputer_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("local");
        // The internal flag decides here, since the address itself is no loopback address.
        QTest::newRow("embedded") << "http://192.0.2.7:5572" << true << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:5572" << false << true;
        // The whole 127 block is loopback, not just its first address.
        QTest::newRow("loopback v4 other") << "http://127.1.2.3:5572" << false << true;
        QTest::newRow("loopback v6") << "http://[::1]:5572" << false << true;
        // The host is recognised without a scheme and in any letter case.
        QTest::newRow("localhost no scheme") << "LocalHost:5572" << false << true;
        QTest::newRow("lan") << "http://192.168.1.20:5572" << false << false;
        QTest::newRow("name") << "https://nas.example:5572" << false << false;
        // A host name that merely starts with the digits of a loopback address. A comparison by
        // prefix would wrongly take it for this computer.
        QTest::newRow("lookalike") << "http://127.0.0.1.example:5572" << false << false;
    }
    void serverOnThisComputer() {
        QFETCH(QString, address);
        QFETCH(bool, internal);
        QFETCH(bool, local);
        ConnectionInfo::Fields f;
        f.remoteAddress = address;
        f.isInternal = internal;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QCOMPARE(serverRunsOnThisComputer(), local);
        ConnectionController::instance().replaceSelectionForTests({});
        // Without a selection there is no server, so the answer is no, and the local transfers are
        // not offered one by default.
        QVERIFY(!serverRunsOnThisComputer());
    }

    // A copy is told in the log where it ends, stamped then: slowed to 100 KB/s,
    // the copy of 300 KB ends seconds after the row of its start.
    void theLogTellsOfACopyWhereItEnds() {
        // The limit applies to a whole rclone process, so the test starts a server of its own
        // rather than slowing the shared one.
        RcloneServer::Options o;
        o.extraArgs = QStringList{"--bwlimit", "100k"};
        RcloneServer slow(o);
        QVERIFY(slow.start());
        selectServer(slow);
        const QString base = QDir(slow.dataDir()).absolutePath() + "/timed";
        // 300 * 1024 bytes at 100 KiB a second take about three seconds. The check below asks for
        // half of that, 1500 ms, to leave room for bursts and late polling.
        QVERIFY(writeFile(base + "/src/a.bin", QByteArray(300 * 1024, 'x')));
        QVERIFY(QDir().mkpath(base + "/dst"));
        const FileItemPtr src = folder("/", (base + "/src").mid(1));
        const FileItemPtr dst = folder("/", (base + "/dst").mid(1));
        // A log of its own, so that its two rows can only be the start and the end of this copy.
        JobStateLogNotifier log;
        const qint64 id = QCoro::waitFor(FileOperation::copyFileItems(&log, {child(src, "a.bin", false)}, dst));
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.state().size(), 2, 30000);
        // The newest row comes first: with two rows, last() is the start and first() the end.
        const JobStateLogItem started = log.state().last();
        const JobStateLogItem ended = log.state().first();
        QCOMPARE(started.kind, JobStateLogKind::runStarted);
        QCOMPARE(started.rcloneJobId, id);
        QCOMPARE(ended.kind, JobStateLogKind::runEnded);
        QCOMPARE(ended.jobType, QStringLiteral("Copy"));
        QCOMPARE(ended.status, OperationStatus::success);
        QCOMPARE(ended.level, QStringLiteral("INFO"));
        QCOMPARE(ended.subject, QStringLiteral("a.bin"));
        QCOMPARE(ended.message, base + "/src/a.bin \u2192 " + base + "/dst/a.bin");
        QVERIFY2(started.time.msecsTo(ended.time) >= 1500,
                 qPrintable(started.time.toString(Qt::ISODateWithMs) + " / " + ended.time.toString(Qt::ISODateWithMs)));
        QCOMPARE(QFileInfo(base + "/dst/a.bin").size(), 300 * 1024);
        // Must come before the function returns, since the slow server and the log are locals and
        // the monitor may still be asking about the job.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    // A move that fails says so in its end row, with rclone's reason; a
    // folder's move tells of its end too, after its own finish.
    void theLogTellsOfAMoveWhereItEnds() {
        QVERIFY(writeFile(work("from/dir/1.txt"), "1"));
        QVERIFY(QDir().mkpath(work("to")));
        const FileItemPtr from = folder("work", "from");
        JobStateLogNotifier log;
        // "gone.txt" was never written, yet the start is accepted and logged. The failure belongs
        // to the job, so it appears in the end row and not in place of the start row.
        QCoro::waitFor(FileOperation::moveFileItems(&log, {child(from, "gone.txt", false)}, folder("work", "to")));
        QTRY_COMPARE_WITH_TIMEOUT(log.state().size(), 2, 20000);
        const JobStateLogItem failed = log.state().first();
        QCOMPARE(failed.kind, JobStateLogKind::runEnded);
        QCOMPARE(failed.jobType, QStringLiteral("Move"));
        QCOMPARE(failed.status, OperationStatus::failed);
        QCOMPARE(failed.level, QStringLiteral("ERROR"));
        QCOMPARE(failed.subject, QStringLiteral("gone.txt"));
        QVERIFY2(failed.message.contains("not found"), qPrintable(failed.message));
        // Waits for the failed job to be done with before the log is cleared, so that none of its
        // rows turns up among those of the next move.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);

        log.clear();
        QCoro::waitFor(FileOperation::moveFileItems(&log, {child(from, "dir", true)}, folder("work", "to")));
        // The kind is checked and not just the presence of a row, because the start row arrives
        // first and would end the wait too early.
        QTRY_VERIFY_WITH_TIMEOUT(!log.state().isEmpty() && log.state().first().kind == JobStateLogKind::runEnded,
                                 20000);
        const JobStateLogItem moved = log.state().first();
        QCOMPARE(moved.status, OperationStatus::success);
        QCOMPARE(moved.subject, QStringLiteral("dir"));
        QCOMPARE(moved.message, QStringLiteral("work:from/dir \u2192 work:to/dir"));
        QVERIFY(exists(work("to/dir/1.txt")));
        // rclone's move leaves the emptied folder to a later step, the finish action, so its
        // removal is awaited separately from the end row.
        QTRY_VERIFY_WITH_TIMEOUT(!exists(work("from/dir")), 20000);
    }

    // A file and a folder of the local disk into the root of "work": the names
    // are the destination paths, the folder goes by "sync/copy" from its plain local path.
    void copyIntoRemoteRoot() {
        QVERIFY(writeFile(work("src/a.txt"), "a"));
        QVERIFY(writeFile(work("src/docs/d.txt"), "d"));
        QVERIFY(QDir().mkpath(work("src/docs/empty")));
        const FileItemPtr src = folder("/", localPath("src"));
        const FileItemPtr workRoot = folder("work", "");
        const qint64 last = QCoro::waitFor(FileOperation::copyFileItems(
            &m_log, {child(src, "a.txt", false), child(src, "docs", true)}, workRoot));
        QVERIFY(last > 0);
        // The source is given as a plain path, not as the remote "/" plus a path. The folder's own
        // name is added to the target: "docs" into "work:" becomes "work:docs".
        QVERIFY(
            logMentions(QStringLiteral(">>> API: sync/copy: src=%1, dst=work:docs").arg(work("src/docs"))));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("a.txt")), QByteArray("a"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("docs/d.txt")), QByteArray("d"), 20000);
        // The empty folder has to arrive too, which copying file by file would not bring about.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("docs/empty")).isDir(), 20000);
        QCOMPARE(readFile(work("src/a.txt")), QByteArray("a"));
        // One job for each item, both registered for the one target folder.
        QCOMPARE(m_registered.size(), 2);
        for (const FileJobRegistration& r : m_registered) {
            QCOMPARE(r.keys, QStringList{"work:"});
            QCOMPARE(r.type, JobGroupType::copy);
            QCOMPARE(r.dstFs, QStringLiteral("work"));
            QCOMPARE(r.srcFs, QStringLiteral("/"));
            QCOMPARE(r.dstPath, QString());
        }
        // The two starts may be registered in either order, so the returned number is looked for
        // in both places. The source paths below are compared as a set for the same reason.
        QVERIFY(m_registered.first().jobId == last || m_registered.last().jobId == last);
        // A folder names its own path, a file its folder's.
        const QSet<QString> srcPaths{m_registered.first().srcPath, m_registered.last().srcPath};
        QCOMPARE(srcPaths, (QSet<QString>{localPath("src/docs"), localPath("src")}));
        // A file copied leaves the target's subfolders as they were; a folder does not.
        for (const FileJobRegistration& r : m_registered) {
            const bool folderItem = r.srcPath == localPath("src/docs");
            // filesOnlyKeys names those keys whose folder gains or loses files but no subfolders:
            // "work:" for a.txt, nothing for docs.
            QCOMPARE(r.filesOnlyKeys, folderItem ? QStringList() : QStringList{"work:"});
        }
        // The job monitor publishes the target folder once the jobs have ended:
        // for the file with its subfolders as they were, for the folder changed.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().state().contains(JobStatusItem{"work:", true}),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().state().contains(JobStatusItem{"work:", false}),
                                 20000);
    }

    // Two folders moved: each job registered for the target, each emptied
    // source removed after its own job, the source folder named once.
    void moveTwoFolders() {
        QVERIFY(writeFile(work("from/one/1.txt"), "1"));
        QVERIFY(writeFile(work("from/two/sub/2.txt"), "2"));
        QVERIFY(writeFile(work("from/stay.txt"), "s"));
        QVERIFY(QDir().mkpath(work("to")));
        const FileItemPtr from = folder("work", "from");
        QCoro::waitFor(FileOperation::moveFileItems(
            &m_log, {child(from, "one", true), child(from, "two", true)}, folder("work", "to")));
        QCOMPARE(m_registered.size(), 2);
        QCOMPARE(registeredWith("work:to").size(), 2);
        // Both jobs empty the same folder, but only one of them names it, so that it is refreshed
        // once and not once for each item.
        QCOMPARE(registeredWith("work:from").size(), 1);
        for (const FileJobRegistration& r : m_registered) {
            QCOMPARE(r.type, JobGroupType::move);
            // The finish action removes the emptied source folder once the job has ended;
            // sync/move alone would leave it standing.
            QVERIFY(r.hasFinishAction);
            QCOMPARE(r.filesOnlyKeys, QStringList());  // folders moved change both folders' subfolders
        }
        // Idle covers the finish actions as well, which is why the disk can be checked below
        // without another wait.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        // Only the moves went out (no copy beside them).
        QVERIFY(!logMentions(QStringLiteral("sync/copy")));
        QVERIFY(!exists(work("from/one")));
        QVERIFY(!exists(work("from/two")));
        QCOMPARE(readFile(work("to/one/1.txt")), QByteArray("1"));
        QCOMPARE(readFile(work("to/two/sub/2.txt")), QByteArray("2"));
        QCOMPARE(readFile(work("from/stay.txt")), QByteArray("s"));
        // One line for each job shows that each finish action ran for its own job, not both after
        // the last one.
        QVERIFY(
            logMentions(QStringLiteral("moveFileItem: onJobFinished: %1").arg(m_registered.first().jobId)));
        QVERIFY(
            logMentions(QStringLiteral("moveFileItem: onJobFinished: %1").arg(m_registered.last().jobId)));
    }

    // Files moved leave the subfolders of the folder they go to as they were,
    // and of the folder they come from unless a folder goes with them.
    void movedFilesLeaveSubfoldersAsTheyWere_data() {
        QTest::addColumn<bool>("withFolder");
        QTest::newRow("two files") << false;
        QTest::newRow("two files and a folder") << true;
    }
    void movedFilesLeaveSubfoldersAsTheyWere() {
        QFETCH(bool, withFolder);
        // Each row has folder names of its own, so a status item published by one row cannot
        // satisfy the last check of the other.
        const QString name = withFolder ? QStringLiteral("mixed") : QStringLiteral("files");
        QVERIFY(writeFile(work(name + "/a.txt"), "a"));
        QVERIFY(writeFile(work(name + "/b.txt"), "b"));
        QVERIFY(writeFile(work(name + "/dir/c.txt"), "c"));
        QVERIFY(QDir().mkpath(work(name + "-to")));
        const FileItemPtr from = folder("work", name);
        QList<FileItemPtr> items{child(from, "a.txt", false), child(from, "b.txt", false)};
        if (withFolder)
            items << child(from, "dir", true);
        QCoro::waitFor(FileOperation::moveFileItems(&m_log, items, folder("work", name + "-to")));
        const QString source = "work:" + name;
        const QString target = source + "-to";
        QCOMPARE(m_registered.size(), items.size());
        // However many items move, exactly one registration carries the source folder.
        QCOMPARE(registeredWith(source).size(), 1);
        for (const FileJobRegistration& r : m_registered) {
            // A folder's job names the folder itself as its source path, a file's job the folder
            // it lies in, so the path tells the two apart.
            const bool folderItem = r.srcPath == name + "/dir";
            QStringList filesOnly;
            if (!folderItem)
                filesOnly << target;
            // Worked out for "files": both jobs list the target, and the one that also carries the
            // source adds "work:files" after it. For "mixed" the source is left out, since dir
            // goes away from it.
            if (r.keys.contains(source) && !withFolder)
                filesOnly << source;
            QCOMPARE(r.filesOnlyKeys, filesOnly);
        }
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!exists(work(name + "/a.txt")) && !exists(work(name + "/b.txt")), 20000);
        QCOMPARE(readFile(work(name + "-to/b.txt")), QByteArray("b"));
        // The flag follows the row: true for "mixed", where the source lost a subfolder, and false
        // for "files", where it lost only files.
        QVERIFY(JobStatusNotifier::instance().state().contains(JobStatusItem{source, withFolder}));
    }

    // Three delete requests go out for one folder, but a single registration stands for them, so
    // the folder is refreshed once. The file that was not named must survive.
    void deleteThreeFilesRegistersOnce() {
        for (const char* name : {"x", "y", "z"})
            QVERIFY(writeFile(work(QStringLiteral("del/%1.txt").arg(name)), "x"));
        QVERIFY(writeFile(work("del/keep.txt"), "k"));
        const FileItemPtr del = folder("work", "del");
        const qint64 last = QCoro::waitFor(FileOperation::deleteFileItems(
            &m_log, {child(del, "x.txt", false), child(del, "y.txt", false), child(del, "z.txt", false)}));
        QVERIFY(last > 0);
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().keys, QStringList{"work:del"});
        QCOMPARE(m_registered.first().type, JobGroupType::delete_);
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work("del")), QStringList{"keep.txt"}, 20000);
    }

    // Of a move or delete of two files, the request for the second fails and
    // its answer comes last: the folder that held them is still refreshed
    // once the job that did start has ended (it used to be named only by the
    // failed answer, so it kept showing the moved or deleted file). The late
    // answer comes while that job still runs (it reports running for a while
    // after the failed request arrived), or after it ended; either way the
    // folder is refreshed.
    void lastAnswerFailedStillRefreshesTheSource_data() {
        // lateMs delays the failed answer and runsMs is how long the job goes on after the failed
        // request arrived. With 300 and 2000 the answer comes while the job runs; with 2000 and 0
        // the job can be seen as ended long before the answer.
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("runsMs");
        QTest::newRow("move, job still running") << true << 300 << 2000;
        QTest::newRow("delete, job still running") << false << 300 << 2000;
        QTest::newRow("move, job ended") << true << 2000 << 0;
        QTest::newRow("delete, job ended") << false << 2000 << 0;
    }
    void lastAnswerFailedStillRefreshesTheSource() {
        QFETCH(bool, move);
        QFETCH(int, lateMs);
        QFETCH(int, runsMs);
        // The row's runsMs is part of the name, giving "store:from2000", "store:del2000",
        // "store:from0" and "store:del0". Status items outlive a row, so a shared name could make
        // a later row pass without a refresh.
        const QString source = (move ? QStringLiteral("store:from") : QStringLiteral("store:del"))
                               + QString::number(runsMs);
        // States the starting point: if the item were there already, the wait for it below would
        // prove nothing.
        QVERIFY(!JobStatusNotifier::instance().state().contains(JobStatusItem{source}));
        HttpStub stub;
        QVERIFY(stub.listen());
        // Invalid until the request for b.txt arrives. Until then the job counts as running, so it
        // cannot end before the second request has been made.
        QElapsedTimer sinceFailed;
        stub.setResponder([&](const HttpStub::Received& r) {
            HttpStub::Response a;
            if (r.path == "/operations/movefile" || r.path == "/operations/deletefile") {
                // Both requests use the same endpoint, so the file name in the body decides which
                // of them is refused.
                if (r.body.contains("b.txt")) {
                    sinceFailed.start();
                    a.status = 500;
                    a.body = R"({"error":"refused","status":500})";
                    a.delayMs = lateMs;  // arrives after the other answer
                } else {
                    a.body = R"({"jobid":51})";
                }
            } else if (r.path == "/job/status") {
                // With runsMs 0 this holds from the moment the failed request arrives; with 2000
                // it takes two more seconds, well after the answer delayed by 300 ms.
                const bool finished = sinceFailed.isValid() && sinceFailed.elapsed() >= runsMs;
                a.body = finished ? R"({"id":51,"finished":true,"success":true,"error":""})"
                                  : R"({"id":51,"finished":false,"success":false,"error":""})";
            }
            return a;
        });
        selectAddress(stub.address());
        // Cuts off "store:", six characters, so that "store:from2000" leaves the path "from2000".
        const FileItemPtr from = folder("store", source.mid(6));
        const QList<FileItemPtr> items{child(from, "a.txt"), child(from, "b.txt")};
        if (move)
            QCoro::waitFor(FileOperation::moveFileItems(&m_log, items, folder("store", "to")));
        else
            QCoro::waitFor(FileOperation::deleteFileItems(&m_log, items));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().state().contains(JobStatusItem{source}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        // The refused request has no job and so no registration. The one for job 51 must therefore
        // carry the source folder, whichever answer came last.
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().jobId, 51);
        // The stub ends with this function, so the selection must not go on pointing at its
        // address.
        ConnectionController::instance().replaceSelectionForTests({});
    }

    void deleteOfNothingSendsNothing() {
        // An empty list gives -1, the same value a refused copy gives, and no job number.
        QCOMPARE(QCoro::waitFor(FileOperation::deleteFileItems(&m_log, {})), -1);
        QVERIFY(!anyRequestLogged());
        QVERIFY(m_registered.isEmpty());
    }

    void renameFileAtRoot() {
        QVERIFY(writeFile(work("old.txt"), "o"));
        const FileItemPtr item = child(folder("work", ""), "old.txt", false);
        QCOMPARE(QCoro::waitFor(FileOperation::renameFileItem(&m_log, item, "new.txt")), RenameRefusal::none);
        QVERIFY(logMentions(
            QStringLiteral("operations/movefile: srcRemote=work, srcPath=old.txt, dstRemote=work, "
                           "dstPath=new.txt")));
        // The whole list is compared, so the old name must be gone and not just the new one
        // present.
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work()), QStringList{"new.txt"}, 20000);
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().keys, QStringList{"work:"});
        QCOMPARE(m_registered.first().dstPath, QStringLiteral("new.txt"));
        // A file's rename leaves nothing behind to remove, unlike the move of a folder.
        QVERIFY(!m_registered.first().hasFinishAction);
    }

    // rclone would replace the file, merge the folders, or move the item into
    // a new subfolder: refused before anything is sent, the disk unchanged.
    void renameRefused_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("listed");
        QTest::newRow("onto a file") << "a.txt" << false << "b.txt" << int(RenameRefusal::nameExists) << true;
        QTest::newRow("folder onto a folder") << "f" << true << "g" << int(RenameRefusal::nameExists) << true;
        // Names clash across kinds: a file may not take the name of a folder either.
        QTest::newRow("file onto a folder")
            << "a.txt" << false << "g" << int(RenameRefusal::nameExists) << true;
        QTest::newRow("slash") << "a.txt" << false << "sub/b.txt" << int(RenameRefusal::nameHasSlash)
                               << false;
        QTest::newRow("unchanged") << "a.txt" << false << "a.txt" << int(RenameRefusal::unchangedName)
                                   << false;
        QTest::newRow("empty") << "a.txt" << false << "" << int(RenameRefusal::emptyName) << false;
        // rclone would store these under other characters (or leave the folder).
        QTest::newRow("dot") << "a.txt" << false << "." << int(RenameRefusal::reservedName) << false;
        QTest::newRow("dot dot") << "f" << true << ".." << int(RenameRefusal::reservedName) << false;
        // A line break inside an otherwise ordinary name is enough for a refusal.
        QTest::newRow("line break") << "a.txt" << false << "c\nd.txt" << int(RenameRefusal::controlCharacters)
                                    << false;
    }
    void renameRefused() {
        QFETCH(QString, item);
        QFETCH(bool, isDir);
        QFETCH(QString, newName);
        QFETCH(int, refusal);
        QVERIFY(writeFile(work("r/a.txt"), "A"));
        QVERIFY(writeFile(work("r/b.txt"), "B"));
        QVERIFY(writeFile(work("r/f/1.txt"), "1"));
        QVERIFY(writeFile(work("r/g/2.txt"), "2"));
        // Taken after the four files are written, so it is the state the refused rename has to
        // leave as it was.
        const QStringList before = filesBelow(work());
        const FileItemPtr it = child(folder("work", "r"), item, isDir);
        QCOMPARE(int(QCoro::waitFor(FileOperation::renameFileItem(&m_log, it, newName))), refusal);
        // Files are renamed with movefile and folders with sync/move; both are checked so that the
        // same test body fits either kind of row.
        QVERIFY(!logMentions(QStringLiteral("movefile")));
        QVERIFY(!logMentions(QStringLiteral("sync/move")));
        QVERIFY(m_registered.isEmpty());
        QCOMPARE(filesBelow(work()), before);
        // The list above holds names only. Content written over b.txt would leave it unchanged, so
        // the bytes are read as well.
        QCOMPARE(readFile(work("r/a.txt")), QByteArray("A"));
        QCOMPARE(readFile(work("r/b.txt")), QByteArray("B"));
    }

    // The clash check needs a listing of the folder. If that fails, the name may or may not be
    // taken, and the rename is refused rather than risk replacing a file.
    void renameRefusedWhenTheFolderCannotBeChecked() {
        const FileItemPtr it = child(folder("nosuchremote", "x"), "a.txt", false);
        QCOMPARE(QCoro::waitFor(FileOperation::renameFileItem(&m_log, it, "b.txt")),
                 RenameRefusal::checkFailed);
        QVERIFY(!logMentions(QStringLiteral("movefile")));
    }

    // A name rclone would mangle or that climbs out of the folder sends nothing.
    void newFolderRefusesReservedNames() {
        QVERIFY(QDir().mkpath(work("p")));
        // In turn: the parent itself, a path that climbs out ("n1/../../up" would land beside
        // "p"), a line break, and a name of blanks only.
        for (const QString& name : {QStringLiteral(".."), QStringLiteral("n1/../../up"), QStringLiteral("a\nb"),
                                    QStringLiteral("  ")})
            QCoro::waitFor(FileOperation::createDirectory(&m_log, folder("work", "p"), name));
        QVERIFY(!logMentions(QStringLiteral("operations/mkdir")));
        QVERIFY(m_registered.isEmpty());
        QCOMPARE(QDir(work("p")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The level above is checked too, because a folder that climbed out would appear beside
        // "p" and not in it.
        QCOMPARE(QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"p"});
    }

    // A remote's root goes into a new folder named after the remote; a same-named
    // file in the target keeps its bytes. A root is never moved, and a local
    // disk's root never copied: nothing is sent.
    void rootsCopiedIntoAFolderNeverMoved() {
        QVERIFY(writeFile(work("r1.txt"), "root's"));
        QVERIFY(writeFile(work("out/r1.txt"), "keep"));
        auto root = folder("work", "");
        // The record of a root is named "/", which is no use as a folder name. destinationName
        // therefore falls back to the remote's name, "work".
        root->Name = QStringLiteral("/");
        const QString elsewhere = m_work.data + "/elsewhere";
        // A copy left there from before would satisfy the waits below at once.
        QDir(elsewhere).removeRecursively();
        // The same name as the file in the copied root. Poured straight into the target, the root
        // would overwrite it; under "work" the two stay apart.
        QVERIFY(writeFile(elsewhere + "/r1.txt", "keep"));
        const FileItemPtr target = folder("/", elsewhere.mid(1));
        QCOMPARE(FileOperation::destinationName(root), QStringLiteral("work"));
        QVERIFY(QCoro::waitFor(FileOperation::copyFileItems(&m_log, {root}, target)) >= 0);
        // This file lies one level down in the root, so the wait shows that the copy went into the
        // subfolders. The file at the top is read only after the monitor is idle.
        QTRY_VERIFY_WITH_TIMEOUT(exists(elsewhere + "/work/out/r1.txt"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QCOMPARE(readFile(elsewhere + "/r1.txt"), QByteArray("keep"));
        QCOMPARE(readFile(elsewhere + "/work/r1.txt"), QByteArray("root's"));

        // The copy above wrote its own sync/copy line, which would break the check further down
        // that none was sent.
        Global::logger().clear();
        QCoro::waitFor(FileOperation::moveFileItems(&m_log, {root}, target));
        auto disk = folder("/", "");
        disk->Name = QStringLiteral("/");
        // Unlike the remote's root, a local disk's root has no remote name that could serve as the
        // new folder's name.
        QCOMPARE(QCoro::waitFor(FileOperation::copyFileItems(&m_log, {disk}, folder("work", "out"))), -1);
        QVERIFY(!logMentions(QStringLiteral("sync/move")));
        QVERIFY(!logMentions(QStringLiteral("sync/copy")));
        QCOMPARE(readFile(work("r1.txt")), QByteArray("root's"));
        // The second argument says whether it is a move. The same root record is refused for a
        // move and accepted for a copy; the disk's root is refused even for a copy.
        QCOMPARE(FileOperation::transferRefusal({root}, true), TransferRefusal::rootMove);
        QCOMPARE(FileOperation::transferRefusal({disk}, false), TransferRefusal::localRootCopy);
        QCOMPARE(FileOperation::transferRefusal({root}, false), TransferRefusal::none);
        QDir(elsewhere).removeRecursively();
    }

    void newFolderRegistersItsParent() {
        QVERIFY(QDir().mkpath(work("p")));
        QCoro::waitFor(FileOperation::createDirectory(&m_log, folder("work", "p"), "made"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("p/made")).isDir(), 20000);
        QCOMPARE(m_registered.size(), 1);
        // The key is the folder that gains an entry, not the new folder, since it is the parent's
        // listing that has to be refreshed.
        QCOMPARE(m_registered.first().keys, QStringList{"work:p"});
        QCOMPARE(m_registered.first().type, JobGroupType::newFolder);
    }

    // A path of new folders ("made/inner"): the folder it is made in changes
    // (its first folder appears there), and that folder is the one registered.
    void newFolderPathRegistersTheFolderItIsMadeIn() {
        QVERIFY(QDir().mkpath(work("p")));
        QCoro::waitFor(FileOperation::createDirectory(&m_log, folder("work", "p"), "made/inner"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("p/made/inner")).isDir(), 20000);
        // One registration for the whole path, although two folders are made: "inner" appears in a
        // folder that no listing can have shown yet.
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().keys, QStringList{"work:p"});
    }

    // The default download folder is used without a picker; with the jobs not
    // shown nothing is registered (the job still runs).
    void downloadIntoDefaultFolderUnregistered() {
        QVERIFY(writeFile(work("dl/f.txt"), "file"));
        QVERIFY(writeFile(work("dl/d/inner.txt"), "inner"));
        QVERIFY(QDir().mkpath(work("downloads")));
        m_settings->updateDefaultDownloadFolder(work("downloads"));
        m_settings->updateShowDownloadJobs(false);
        const FileItemPtr dl = folder("work", "dl");
        // A file and a folder in one call, because the two are downloaded by different requests
        // and both have to land under the default folder.
        const LocalTransferOutcome outcome = QCoro::waitFor(FileOperation::downloadFilesLocalRclone(
            &m_log, {child(dl, "f.txt", false), child(dl, "d", true)}, askers()));
        QCOMPARE(outcome, LocalTransferOutcome::started);
        QCOMPARE(m_pickers->asked, 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("downloads/f.txt")), QByteArray("file"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("downloads/d/inner.txt")), QByteArray("inner"), 20000);
        // Looked at only after both files have arrived, so the list is empty by rule and not
        // because it was read too early.
        QVERIFY(m_registered.isEmpty());
    }

    void downloadIntoPickedFolderRegistersIt() {
        QVERIFY(writeFile(work("dl/f.txt"), "file"));
        QVERIFY(QDir().mkpath(work("picked")));
        m_settings->updateDefaultDownloadFolder(work("gone")); // does not exist: the picker is asked
        m_pickers->folderAnswer = work("picked");
        QCOMPARE(QCoro::waitFor(FileOperation::downloadFilesLocalRclone(
                     &m_log, {child(folder("work", "dl"), "f.txt", false)}, askers())),
                 LocalTransferOutcome::started);
        QCOMPARE(m_pickers->asked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("picked/f.txt")), QByteArray("file"), 20000);
        QCOMPARE(m_registered.size(), 1);
        // The key is the root "/", a colon and the full path with its leading slash: for
        // "/data/picked" it is "/:/data/picked".
        QCOMPARE(m_registered.first().keys, QStringList{"/:" + work("picked")});
        QCOMPARE(m_registered.first().type, JobGroupType::download);
    }

    void uploadPickedFiles() {
        QVERIFY(writeFile(m_work.data + "/outside/u1.txt", "u1"));
        QVERIFY(writeFile(m_work.data + "/outside/u2.txt", "u2"));
        QVERIFY(QDir().mkpath(work("up")));
        m_pickers->files = QStringList{m_work.data + "/outside/u1.txt", m_work.data + "/outside/u2.txt"};
        QCOMPARE(QCoro::waitFor(FileOperation::uploadFilesLocalRclone(&m_log, folder("work", "up"), askers())),
                 LocalTransferOutcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work("up")), (QStringList{"u1.txt", "u2.txt"}), 20000);
        // Two jobs, both for the one folder they upload into; each picked file is a transfer of
        // its own.
        QCOMPARE(registeredWith("work:up").size(), 2);
        QCOMPARE(m_registered.first().type, JobGroupType::upload);
        // Picked files are plain paths of this computer and belong to no remote in the program, so
        // the source is left empty.
        QCOMPARE(m_registered.first().srcFs, QString());
    }

    // init has reset the pickers, so the answer is nullopt. That is reported as cancelled, apart
    // from a failure, and ends the upload before any request.
    void uploadCancelledInThePicker() {
        QCOMPARE(QCoro::waitFor(FileOperation::uploadFilesLocalRclone(&m_log, folder("work", ""), askers())),
                 LocalTransferOutcome::cancelled);
        QCOMPARE(m_pickers->asked, 1);
        QVERIFY(!anyRequestLogged());
        QVERIFY(m_registered.isEmpty());
    }

    // Paths of this computer mean another disk to a server elsewhere: nothing
    // is picked, nothing is sent.
    void refusedWhenTheServerRunsElsewhere() {
        selectAddress(QStringLiteral("http://192.0.2.10:5572"));
        // The pickers have answers ready. That asked is still 0 at the end thus shows that the
        // server is checked first, and that no one is made to choose for nothing.
        m_pickers->files = QStringList{work("x.txt")};
        m_pickers->folderAnswer = work();
        const FileItemPtr root = folder("work", "");
        QCOMPARE(QCoro::waitFor(FileOperation::uploadFilesLocalRclone(&m_log, root, askers())),
                 LocalTransferOutcome::serverElsewhere);
        QCOMPARE(QCoro::waitFor(FileOperation::downloadFilesLocalRclone(&m_log, {child(root, "a", false)}, askers())),
                 LocalTransferOutcome::serverElsewhere);
        // The transfers of a single file have no outcome type and report the refusal as -1.
        QCOMPARE(
            QCoro::waitFor(FileOperation::copyRemoteFileToLocal(&m_log, child(root, "a", false), work("a"))),
            -1);
        QCOMPARE(QCoro::waitFor(FileOperation::copyLocalFileToRemote(&m_log, work("x.txt"), root)), -1);
        QCOMPARE(m_pickers->asked, 0);
        QVERIFY(!anyRequestLogged());
        QVERIFY(m_registered.isEmpty());
    }

    // rclone runs a started job before the program has read its answer (the
    // job's number): from the start's request until the job is registered
    // the job monitor is not idle, so nothing that waits for it (a quit, the
    // next step of a journey) goes on while rclone still copies or moves.
    void aStartWhoseAnswerIsOnItsWayIsNotIdle_data() {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QByteArray>("endpoint");
        QTest::newRow("copy") << false << QByteArray("/operations/copyfile");
        QTest::newRow("move") << true << QByteArray("/operations/movefile");
    }
    void aStartWhoseAnswerIsOnItsWayIsNotIdle() {
        QFETCH(bool, move);
        QFETCH(QByteArray, endpoint);
        QVERIFY(writeFile(work("src/a.txt"), "a"));
        QVERIFY(QDir().mkpath(work("dst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        // Only the start's endpoint is held. Other calls go through, so the operation reaches the
        // point where nothing but the job's number is outstanding.
        proxy.setHolding(true, {endpoint});
        // A failed check returns from the function early. The guard then lifts the hold, so the
        // waiting operation still gets its answer and cleanup can reach idle. It is declared after
        // the proxy and therefore runs before the proxy is destroyed.
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(m_work.server(), false, proxy.address().chopped(1)));
        QVERIFY(JobStatusNotifier::instance().idle());

        const QList<FileItemPtr> items{child(folder("work", "src"), "a.txt", false)};
        const FileItemPtr target = folder("work", "dst");
        // Shared with the coroutine, because after an early return the coroutine may still set the
        // flag when this function's locals are gone.
        auto done = std::make_shared<bool>(false);
        // The values are passed as parameters and not captured: a coroutine keeps copies of its
        // parameters, while captures live in the lambda object, which is gone once this statement
        // ends. The log is a raw pointer to a member that outlives the test.
        auto started = [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target, bool move,
                          std::shared_ptr<bool> done) -> QCoro::Task<void> {
            if (move)
                co_await FileOperation::moveFileItems(log, items, target);
            else
                co_await FileOperation::copyFileItems(log, items, target);
            *done = true;
        }(&m_log, items, target, move, done);
        // rclone has the request and does the work; its answer waits in the proxy.
        QTRY_VERIFY2_WITH_TIMEOUT(proxy.waitingCount() == 1, "the start never reached rclone", 30000);
        // The file has reached its place although the program does not know the job's number yet.
        // This is the gap the test is about.
        QTRY_VERIFY2_WITH_TIMEOUT(readFile(work("dst/a.txt")) == "a", "rclone did not do the job", 30000);
        QVERIFY(!*done);
        // Nothing is registered yet, so the registrations alone cannot keep the monitor from being
        // idle; the outstanding start itself has to count.
        QVERIFY(m_registered.isEmpty());
        QVERIFY2(!JobStatusNotifier::instance().idle(), "idle while a started job's answer is on its way");

        proxy.setHolding(false);
        QTRY_VERIFY2_WITH_TIMEOUT(*done, "the start never ended after its answer", 30000);
        // The registration follows once the answer is in, and takes over from the outstanding
        // start in keeping the monitor busy until the job ends.
        QCOMPARE(m_registered.size(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), "the job was never seen to end", 30000);
        // One check for both rows: the source must still be there after a copy and be gone after a
        // move.
        QCOMPARE(exists(work("src/a.txt")), !move);
        // The proxy goes away with this function, so the selection is turned back to the server
        // itself.
        rctest::selectServer(m_work.server());
    }

    void singleFileCopies() {
        QVERIFY(writeFile(work("jobs/remote.json"), "{}"));
        QVERIFY(writeFile(m_work.data + "/outside/local.json", "[]"));
        // This direction returns 0 and not a job number: the file is complete when the call
        // returns, so it is read without a wait and no job is registered.
        QCOMPARE(
            QCoro::waitFor(FileOperation::copyRemoteFileToLocal(
                &m_log, child(folder("work", "jobs"), "remote.json", false), m_work.data + "/outside/got.json")),
            0);
        QCOMPARE(readFile(m_work.data + "/outside/got.json"), QByteArray("{}"));
        QVERIFY(m_registered.isEmpty());
        // The other direction starts a job. It returns a positive number, the file has to be
        // awaited, and the folder it goes into is registered.
        QVERIFY(QCoro::waitFor(FileOperation::copyLocalFileToRemote(&m_log, m_work.data + "/outside/local.json",
                                                                    folder("work", "jobs"))) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("jobs/local.json")), QByteArray("[]"), 20000);
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().keys, QStringList{"work:jobs"});
    }

    // On a bucket store the new folder is made (and waited for) before the
    // move, and the old one removed after the job; elsewhere only the move.
    void folderRenameOrder_data() {
        // Each row lists the calls in their exact order. The listing comes first in all three, as
        // it checks whether the new name is free; the type of the remote decides whether mkdir and
        // rmdir surround the move.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("s3") << "s3"
                            << QStringList{"/operations/list", "/operations/mkdir", "/sync/move",
                                           "/operations/rmdir"};
        QTest::newRow("swift") << "swift"
                               << QStringList{"/operations/list", "/operations/mkdir", "/sync/move",
                                              "/operations/rmdir"};
        QTest::newRow("drive") << "drive" << QStringList{"/operations/list", "/sync/move"};
    }
    void folderRenameOrder() {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        HttpStub stub;
        QVERIFY(stub.listen());
        QElapsedTimer clock;
        clock.start();
        QHash<QByteArray, qint64> arrivedAt;
        stub.setResponder([&](const HttpStub::Received& r) {
            // Noted on arrival, before any delay in the answer. A path that is asked again keeps
            // its latest time.
            arrivedAt.insert(r.path, clock.elapsed());
            HttpStub::Response a;
            if (r.path == "/config/listremotes")
                a.body = R"({"remotes":["store"]})";
            else if (r.path == "/config/get")
                a.body = QStringLiteral(R"({"type":"%1"})").arg(type).toUtf8();
            else if (r.path == "/operations/list")
                a.body = R"({"list":[{"Path":"b/old","Name":"old","Size":-1,"MimeType":"inode/directory",)"
                         R"("ModTime":"2026-01-01T00:00:00Z","IsDir":true}]})";
            else if (r.path == "/operations/mkdir")
                a.delayMs = 300;
            else if (r.path == "/sync/move")
                a.body = R"({"jobid":41})";
            else if (r.path == "/job/status")
                a.body = R"({"id":41,"finished":true,"success":true,"error":""})";
            return a;
        });
        selectAddress(stub.address());
        // The rename looks at the remote's type, which comes from the loaded remote list. Without
        // this reload "store" would be unknown and the rows could not differ.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QCOMPARE(FetchRemoteList::instance().getRemoteItem("store")->type, type);
        const FileItemPtr item = child(folder("store", "b"), "old", true);
        QCOMPARE(QCoro::waitFor(FileOperation::renameFileItem(&m_log, item, "new")), RenameRefusal::none);
        // Idle includes the finish action, so a bucket store's rmdir has been sent by the time the
        // calls are counted.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        QStringList fileCalls;
        // Keeps the calls that touch files. The remote list, the job status polls and fsinfo are
        // left out, since their number and place are not what is tested.
        for (const HttpStub::Received& r : stub.received())
            if ((r.path.startsWith("/operations/") || r.path.startsWith("/sync/")) &&
                r.path != "/operations/fsinfo")
                fileCalls << QString::fromLatin1(r.path);
        QCOMPARE(fileCalls, expected);
        QVERIFY(logMentions(QStringLiteral("sync/move: src=store:b/old, dst=store:b/new")));
        if (expected.contains("/operations/mkdir")) {
            // The answer to mkdir is held back for 300 ms. A move sent without waiting for it
            // would arrive sooner, so the difference proves the wait and not just the order.
            QVERIFY(arrivedAt.value("/sync/move") >= arrivedAt.value("/operations/mkdir") + 300);
            QVERIFY(logMentions(QStringLiteral("createDirectoryJob: fs=store:, remote=b/new, async=false")));
            QVERIFY(logMentions(QStringLiteral("deleteEmptyDirectoryJob: fs=store:, remote=b/old")));
        }
        QCOMPARE(m_registered.size(), 1);
        QCOMPARE(m_registered.first().jobId, 41);
        // Renaming "b/old" changes what "b" shows, so the folder that holds the item is
        // registered, once for the whole sequence.
        QCOMPARE(m_registered.first().keys, QStringList{"store:b"});
        ConnectionController::instance().replaceSelectionForTests({});
    }
};

// Starts a QCoreApplication without a display. Its event loop is what the QTRY waits turn while
// jobs are polled and answers come in.
QTEST_GUILESS_MAIN(TestFileOperation)
#include "tst_file_operation.moc"
