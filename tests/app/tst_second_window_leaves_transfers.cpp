// A second window copies (or moves) a big file, or moves a folder of files,
// in its explorer, on the main window's rclone, and then ends on its own:
// closed by its close button, or ended by the system. rclone goes on with the
// transfer, and the main window, which stays, follows it to its end: the
// Completed list holds one entry of it, with rclone's end and figures, and
// the main window ends it as the second window would have (a moved folder's
// emptied source is removed). The main window is the real program; the
// second window is this test's own binary started again, which opens the
// program's window as the program opens a second window (its start-up,
// messaging, rclone and close) and pastes the file as its explorer does.
#include "startup.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "model/file_item.h"
#include "util/common.h"
#include "util/preferences.h"
#include "util/window.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/second_window.h"

#include <memory>
#include <QApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {
const QString kKey = QStringLiteral("5a5a5a5a0f0f0f0f5a5a5a5a0f0f0f0f");
const QString kCredential = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");
constexpr qint64 kSize = 16 * 1024 * 1024;
constexpr char kSecondWindow[] = "--as-second-window";

QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("rclone|run|job|window|transfer|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 80);
}

// A local folder or file as the explorer lists it: the root "/" and the path below it.
FileItemPtr localItem(const QString& absolutePath, bool isDir) {
    auto f = FileItemPtr::create();
    f->IsDir = isDir;
    f->Remote = QStringLiteral("/");
    f->Path = absolutePath.mid(1);
    f->Name = absolutePath.section(QLatin1Char('/'), -1);
    return f;
}

// --- The second window (this binary started again) ------------------------------------

QCoro::Task<void> paste(FileItemPtr file, FileItemPtr target, bool move) {
    const QList<FileItemPtr> items{file};
    const std::shared_ptr<ClashAsker> noAsker;
    const TransferOutcome outcome =
        co_await FileOperation::transferAsked(&JobStateLogNotifier::instance(), items, target, move, noAsker);
    if (outcome != TransferOutcome::sent)
        programtest::secondWindowFails(QStringLiteral("the paste was not sent"));
}

// Pastes the file into the target folder as the explorer does, says
// "RUNNING <rclone job>" once part of it is moved, then closes the window by
// its close button or waits to be ended.
QCoro::Task<void> pasteAndEnd(QString file, QString target, bool move, bool folder, bool closeByButton) {
    QCoro::connect(paste(localItem(file, folder), localItem(target, true), move), qApp, [] {});
    QDeadlineTimer deadline(100000);
    qint64 lastBytes = -1;
    for (;;) {
        const QList<qint64> ids = JobStatusNotifier::instance().monitoredServers().keys();
        if (ids.size() > 1)
            programtest::secondWindowFails(QStringLiteral("%1 jobs followed").arg(ids.size()));
        if (ids.size() == 1) {
            const JobGroupInfoPtr group =
                JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(ids.first()));
            lastBytes = group ? group->bytes : -1;
            if (group && group->bytes > 0 && group->bytes < kSize) {
                programtest::sayRunning(ids.first());
                break;
            }
        }
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("the transfer was not seen under way (%1 jobs followed, "
                                                          "last bytes seen %2)")
                                               .arg(ids.size())
                                               .arg(lastBytes));
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    programtest::closeWindowByItsButton(closeByButton);
}

// Copies the file into the target folder, says "RUNNING <rclone job>" once
// part of it is copied, and closes the window by its close button at the
// moment its monitor knows that the copy ended, while it still reads the
// copy's last figures: says "CLOSING <rclone job>" then (in its log).
QCoro::Task<void> pasteAndCloseAsItEnds(QString file, QString target) {
    // On a busy machine the copy may end before a look below sees it under
    // way: the job it ends is said to have run all the same.
    auto said = std::make_shared<bool>(false);
    QObject::connect(&JobStatusNotifier::instance(), &JobStatusNotifier::jobEndKnown, qApp, [said](qint64 id) {
        if (!*said) {
            *said = true;
            programtest::sayRunning(id);
        }
        std::fprintf(stderr, "CLOSING %lld\n", static_cast<long long>(id));
        std::fflush(stderr);
        programtest::closeWindowByItsButton(true);
    });
    QCoro::connect(paste(localItem(file, false), localItem(target, true), false), qApp, [] {});
    QDeadlineTimer deadline(100000);
    for (;;) {
        if (*said) co_return;
        const QList<qint64> ids = JobStatusNotifier::instance().monitoredServers().keys();
        if (ids.size() == 1) {
            const JobGroupInfoPtr group =
                JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(ids.first()));
            if (group && group->bytes > 0) {
                *said = true;
                programtest::sayRunning(ids.first());
                co_return;
            }
        }
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("the copy was not seen under way"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
}

int runAsSecondWindow(int argc, char* argv[]) {
    // --as-second-window <file or folder> <target folder> copy|move|move-folder|copy-close-as-it-ends
    //     <main window's port> close|signal
    if (argc < 7)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString target = QString::fromLocal8Bit(argv[3]);
    if (qstrcmp(argv[4], "copy-close-as-it-ends") == 0) {
        programtest::openAsSecondWindow(argc, argv, QString::fromLatin1(argv[5]),
                                        [file, target] { return pasteAndCloseAsItEnds(file, target); });
    }
    const bool folder = qstrcmp(argv[4], "move-folder") == 0;
    const bool move = folder || qstrcmp(argv[4], "move") == 0;
    const QString port = QString::fromLatin1(argv[5]);
    const bool closeByButton = qstrcmp(argv[6], "close") == 0;
    programtest::openAsSecondWindow(argc, argv, port, [file, target, move, folder, closeByButton] {
        return pasteAndEnd(file, target, move, folder, closeByButton);
    });
}

// --- The test -------------------------------------------------------------------------

// The stored Completed entries, as the next start reads them back.
QList<JobGroupInfoPtr> storedEntries(const QTemporaryDir& dir) {
    DatabaseProvider::setDatabaseFolder(dir.path());
    const auto close = qScopeGuard([] { DatabaseProvider::close(); });
    JobGroupManager table;
    CoreTransferredNotifier reloaded(&table, false);
    QCoro::waitFor(reloaded.initializeFromDb());
    return reloaded.state();
}

QString describe(const QList<JobGroupInfoPtr>& entries) {
    QStringList out;
    for (const JobGroupInfoPtr& g : entries)
        out << QStringLiteral("%1 %2 %3 %4 bytes (%5)")
                   .arg(g->jobGroupIdString, jobGroupTypeName(g->jobGroupType), JobGroupInfo::outcomeText(g->outcome))
                   .arg(g->bytes)
                   .arg(g->jobError);
    return out.join(u"; ");
}
} // namespace

class TestSecondWindowLeavesTransfers : public QObject {
    Q_OBJECT

private slots:
    void theMainWindowFollowsTheTransfersOfASecondWindowThatEnds_data() {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("closeByButton");
        QTest::newRow("a copy, its close button") << false << true;
        QTest::newRow("a copy, the system ends it") << false << false;
    }
    void theMainWindowFollowsTheTransfersOfASecondWindowThatEnds() {
        QFETCH(bool, move);
        QFETCH(bool, closeByButton);
        QTemporaryDir dir;
        // One big file pasted into another folder on the program's own rclone, moved at 512 KiB/s.
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        const QString file = src + QStringLiteral("/big.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(kSize, 'x')), kSize);
        }
        programtest::slowRcloneAndQuietClose(dir);

        // The main window, given the windows' key as a launcher gives it.
        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        // The second window pastes the file and ends.
        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), file, dst,
                                              move ? QStringLiteral("move") : QStringLiteral("copy"), port,
                                              closeByButton ? QStringLiteral("close") : QStringLiteral("signal")},
                                             closeByButton, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        static const QRegularExpression running(QStringLiteral("RUNNING (\\d+)"));
        const QString jobName = QStringLiteral("job/") + running.match(QString::fromLatin1(said)).captured(1);
        // The window left before the transfer ended.
        QVERIFY(QFileInfo(dst + QStringLiteral("/big.bin")).size() < kSize);

        // The main window follows it to its end: its one Completed entry gets
        // rclone's end and figures.
        QList<JobGroupInfoPtr> entries;
        QElapsedTimer sinceRead;
        const bool ended = QTest::qWaitFor(
            [&] {
                main.grab();
                if (sinceRead.isValid() && sinceRead.elapsed() < 500)
                    return false;
                sinceRead.start();
                entries = storedEntries(dir);
                return entries.size() == 1 && entries.first()->outcome == JobOutcome::success;
            },
            180000);
        if (!ended)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(ended, qPrintable(QStringLiteral("Completed: ") + describe(entries)));
        const JobGroupInfoPtr entry = entries.first();
        QCOMPARE(entry->jobGroupIdString, jobName);
        QCOMPARE(entry->jobGroupType, move ? JobGroupType::move : JobGroupType::copy);
        QCOMPARE(entry->bytes, kSize);
        QVERIFY(entry->bytesKnown);
        QCOMPARE(entry->transfers(), qint64(1));
        QCOMPARE(entry->errors, qint64(0));
        QCOMPARE(QFileInfo(dst + QStringLiteral("/big.bin")).size(), kSize);
        QCOMPARE(QFileInfo::exists(file), !move);

        programtest::stopLeavingNothing(main);
    }

    // A second window closed by its close button just as its copy ended,
    // while it still reads the copy's last figures: the copy is its own to
    // record, and its entry is stored before the window ends, with rclone's
    // end and figures (the main window has nothing of it to follow).
    void aSecondWindowClosedAsItsCopyEndsStoresItsEntry() {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        // A few seconds at 512 KiB/s.
        constexpr qint64 kSmall = 2 * 1024 * 1024;
        const QString file = src + QStringLiteral("/small.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(kSmall, 's')), kSmall);
        }
        programtest::slowRcloneAndQuietClose(dir);

        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), file, dst,
                                              QStringLiteral("copy-close-as-it-ends"), port, QStringLiteral("close")},
                                             true, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        static const QRegularExpression running(QStringLiteral("RUNNING (\\d+)"));
        const QString job = running.match(QString::fromLatin1(said)).captured(1);
        QVERIFY2(secondLog.contains("CLOSING " + job.toLatin1()), qPrintable(telling(secondLog)));
        QCOMPARE(QFileInfo(dst + QStringLiteral("/small.bin")).size(), kSmall);

        // Stored as the window ended: the process is gone, its entry is there.
        const QList<JobGroupInfoPtr> entries = storedEntries(dir);
        if (entries.size() != 1 || entries.first()->outcome != JobOutcome::success)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(entries.size() == 1, qPrintable(QStringLiteral("Completed: ") + describe(entries)));
        const JobGroupInfoPtr entry = entries.first();
        QCOMPARE(entry->jobGroupIdString, QStringLiteral("job/") + job);
        QCOMPARE(entry->outcome, JobOutcome::success);
        QVERIFY(entry->bytesKnown);
        QCOMPARE(entry->bytes, kSmall);
        QCOMPARE(entry->transfers(), qint64(1));

        programtest::stopLeavingNothing(main);
    }

    // A folder of a few files (and a folder in it) moved by the second window,
    // closed by its close button while the move is under way. The main window
    // follows the move to its end and, once every file has arrived, removes
    // the emptied source folder as the second window would have: nothing of
    // it is left, and the destination holds every file whole.
    void aFolderMovedByASecondWindowThatEndsLeavesNoEmptiedSource() {
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString folder = src + QStringLiteral("/album");
        const QString dst = dir.filePath(QStringLiteral("dst"));
        // Together as big as the file of the test above: well over ten seconds at 512 KiB/s.
        const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin"),
                                QStringLiteral("inner/d.bin")};
        const qint64 each = kSize / names.size();
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(QDir().mkpath(dst));
        for (const QString& name : names) {
            QFile f(folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(each, 'm')), each);
        }
        programtest::slowRcloneAndQuietClose(dir);
        {
            // Moved file by file, as between two remotes: rclone renames nothing on the spot.
            Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
            prefs.setString(QStringLiteral("vemto.rcloneGlobalFlags"),
                            prefs.getString(QStringLiteral("vemto.rcloneGlobalFlags")) +
                                QStringLiteral(";--disable=Move,DirMove"));
        }

        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed())
            return;

        QByteArray said;
        QByteArray secondLog;
        programtest::runSecondWindowToItsEnd(env,
                                             {QString::fromLatin1(kSecondWindow), folder, dst,
                                              QStringLiteral("move-folder"), port, QStringLiteral("close")},
                                             true, telling, said, secondLog);
        if (QTest::currentTestFailed())
            return;
        // The window left before the move ended: the source still holds files.
        QVERIFY(QFileInfo::exists(folder));
        QVERIFY(!QDir(folder).isEmpty(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot));

        QList<JobGroupInfoPtr> entries;
        QElapsedTimer sinceRead;
        const bool ended = QTest::qWaitFor(
            [&] {
                main.grab();
                if (sinceRead.isValid() && sinceRead.elapsed() < 500)
                    return false;
                sinceRead.start();
                entries = storedEntries(dir);
                return entries.size() == 1 && entries.first()->outcome == JobOutcome::success;
            },
            180000);
        if (!ended)
            programtest::warnBothLogs(main, secondLog, telling);
        QVERIFY2(ended, qPrintable(QStringLiteral("Completed: ") + describe(entries)));
        QCOMPARE(entries.first()->jobGroupType, JobGroupType::move);
        QCOMPARE(entries.first()->bytes, each * names.size());
        for (const QString& name : names)
            QCOMPARE(QFileInfo(dst + QStringLiteral("/album/") + name).size(), each);
        // The emptied source is gone, its inner folder with it; the folder it was in stays.
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(folder), qPrintable(telling(main.grab())), 30000);
        QVERIFY(QFileInfo(src).isDir());

        programtest::stopLeavingNothing(main);
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], kSecondWindow) == 0)
        return runAsSecondWindow(argc, argv);
    QApplication app(argc, argv);
    TestSecondWindowLeavesTransfers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_second_window_leaves_transfers.moc"
