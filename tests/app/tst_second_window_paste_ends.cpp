// A second window pastes many files on the main window's rclone and ends
// before they are all sent. Closed by its close button, it asks first, as the
// main window's quit does, and says how many items will not be copied; once
// the user closes it anyway, it sends nothing more, hands the items rclone has
// to the main window, and records what was not sent: one Completed entry of
// the paste, stored (the next start lists it). Ended by the system, it stops
// sending first and takes in the items whose jobs rclone has started but its
// monitor has not yet, and hands those over too: the main window follows each
// to its end. Either way the record says how many items were copied, how many
// were never sent and why (its window closed, or the system ended it), and how
// many rclone still had, in words that match the items' entries exactly, and
// the main window lists it in its Completed tab at once, while it runs.
// The main window is the real program; the second window is this
// test's own binary started again, which opens the program's window as the
// program opens a second window and pastes as its explorer does.
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "model/file_item.h"
#include "startup.h"
#include "util/common.h"
#include "util/preferences.h"
#include "util/window.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/second_window.h"
#include "support/ui/dialog_probe.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <QApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
const QString kKey = QStringLiteral("6b6b6b6b1e1e1e1e6b6b6b6b1e1e1e1e");
const QString kCredential = QStringLiteral("feed0000feed0000feed0000feed0000");
constexpr char kSecondWindow[] = "--as-second-window";

QString telling(const QByteArray& log) {
    static const QRegularExpression re(
        QStringLiteral("rclone|job|window|transfer|items|sent|error|warn|fail"),
        QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 80);
}

QString nameOf(int i) {
    return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0'));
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

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// --- The second window (this binary started again) ------------------------------------

QCoro::Task<void> paste(QList<FileItemPtr> items, FileItemPtr target) {
    const std::shared_ptr<ClashAsker> noAsker;
    const TransferOutcome outcome = co_await FileOperation::transferAsked(&JobStateLogNotifier::instance(),
                                                                          items, target, false, noAsker);
    if (outcome != TransferOutcome::sent)
        programtest::secondWindowFails(QStringLiteral("the paste was not sent"));
}

// Waits until the paste's progress shows `done` items done (the window fails when it never does).
QCoro::Task<void> waitForDone(int done) {
    QDeadlineTimer deadline(120000);
    for (;;) {
        const auto& actions = ItemsProgress::instance().actions();
        if (!actions.isEmpty() && actions.last().done >= done) co_return;
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("the paste was not seen under way"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

// Closes the window by its close button once part of the paste is done,
// says "ASKED <question>" when it asks, and closes it anyway.
QCoro::Task<void> closeDuringThePaste() {
    co_await waitForDone(4);
    // The items rclone has started so far (each a job of its own): sent before the question is made.
    int started = 0;
    for (const JobStateLogItem& row : JobStateLogNotifier::instance().state())
        started += row.kind == JobStateLogKind::runStarted;
    say(QStringLiteral("STARTED %1").arg(started));
    programtest::closeWindowByItsButton(true);
    QDeadlineTimer deadline(60000);
    QWidget* question = nullptr;
    while (!(question = dialogprobe::openDialog(QStringLiteral("confirmDialog")))) {
        if (deadline.hasExpired()) programtest::secondWindowFails(QStringLiteral("closing asked nothing"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    say(QStringLiteral("ASKED ") +
        dialogprobe::dialogText(question).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
    if (!dialogprobe::press(question, QStringLiteral("proceedButton")))
        programtest::secondWindowFails(QStringLiteral("the question has no button to close anyway"));
}

// Once part of the paste is done, waits for an item whose job rclone has
// started while the monitor has no place for it yet, says "WAITING <job>",
// and has the system end the window at that moment: by SIGTERM (taken up
// once the event loop comes to it), or, `atOnce`, with its request to end
// taken up at that very moment, as the program's handler of SIGTERM takes
// it up, while the item surely still waits.
QCoro::Task<void> endBySystemDuringThePaste(std::shared_ptr<QSet<qint64>> registered, bool atOnce) {
    co_await waitForDone(8);
    auto ended = std::make_shared<bool>(false);
    // Whether a started item waits for the monitor now; if so, the system ends the window.
    const auto endIfOneWaits = [registered, atOnce, ended] {
        if (*ended) return;
        for (const JobStateLogItem& row : JobStateLogNotifier::instance().state()) {
            if (row.kind != JobStateLogKind::runStarted || registered->contains(row.rcloneJobId)) continue;
            *ended = true;
            say(QStringLiteral("WAITING %1").arg(row.rcloneJobId));
            if (atOnce)
                QCoro::connect(startup::endOnTerminationRequest(), qApp, [] {});
            else
                std::raise(SIGTERM);
            return;
        }
    };
    // Also the moment an item's start is written, before it can be registered:
    // on a busy machine the wait for a place can pass between two looks.
    QObject::connect(&JobStateLogNotifier::instance(), &JobStateLogNotifier::changed, qApp, endIfOneWaits);
    QDeadlineTimer deadline(120000);
    for (;;) {
        endIfOneWaits();
        if (*ended) co_return;
        if (deadline.hasExpired())
            programtest::secondWindowFails(QStringLiteral("no started item waited for the monitor"));
        // Looked at between two events: a started item that is not registered by then waits for a place.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
}

int runAsSecondWindow(int argc, char* argv[]) {
    // --as-second-window <source folder> <count> <target folder> <main window's port> close|signal|request
    if (argc < 7) return 2;
    const QString source = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLatin1(argv[3]).toInt();
    const QString target = QString::fromLocal8Bit(argv[4]);
    const QString port = QString::fromLatin1(argv[5]);
    const bool closeByButton = qstrcmp(argv[6], "close") == 0;
    auto registered = std::make_shared<QSet<qint64>>();
    FileOperation::setRegistrationTap(
        [registered](const FileJobRegistration& r) { registered->insert(r.jobId); });
    programtest::openAsSecondWindow(argc, argv, port, [=]() -> QCoro::Task<void> {
        const FileItemPtr parent = localItem(source, true);
        QList<FileItemPtr> items;
        for (int i = 0; i < count; ++i) {
            FileItemPtr item = localItem(source + QLatin1Char('/') + nameOf(i), false);
            item->Parent = parent;
            items << item;
        }
        QCoro::connect(paste(items, localItem(target, true)), qApp, [] {});
        if (closeByButton) return closeDuringThePaste();
        return endBySystemDuringThePaste(registered, qstrcmp(argv[6], "request") == 0);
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
        out << QStringLiteral("%1 %2 %3 bytes (%4)")
                   .arg(g->jobGroupIdString, JobGroupInfo::outcomeText(g->outcome))
                   .arg(g->bytesKnown ? QString::number(g->bytes) : QStringLiteral("?"))
                   .arg(g->jobError);
    return out.join(u"; ");
}

// The paste's files in `folder`, `count` of `size` bytes each.
bool writeFiles(const QString& folder, int count, qint64 size) {
    if (!QDir().mkpath(folder)) return false;
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QLatin1Char('/') + nameOf(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, char('a' + i % 26))) != size)
            return false;
    }
    return true;
}
} // namespace

class TestSecondWindowPasteEnds : public QObject {
    Q_OBJECT

    // Runs the second window to its end: what it said, its log; the caller
    // returns when QTest::currentTestFailed().
    void runSecondWindow(const QProcessEnvironment& env, const QStringList& args, QByteArray& said,
                         QByteArray& log) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(), args);
        const auto stopSecond = qScopeGuard([&] { programtest::stop(second); });
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += second.readAllStandardOutput(), second.state() == QProcess::NotRunning), 180000);
        said += second.readAllStandardOutput();
        log = second.readAllStandardError();
        if (said.contains("FAILED") || second.exitCode() != 0) qWarning().noquote() << said << telling(log);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    // Waits until the main window has followed every transfer the second
    // window left to its end: every item's entry succeeded. The entries.
    QList<JobGroupInfoPtr> waitForEveryItemsEnd(programtest::ProgramRun& main, const QTemporaryDir& dir,
                                                const QByteArray& secondLog) {
        QList<JobGroupInfoPtr> entries;
        QElapsedTimer sinceRead;
        const bool ended = QTest::qWaitFor(
            [&] {
                main.grab();
                if (sinceRead.isValid() && sinceRead.elapsed() < 500) return false;
                sinceRead.start();
                entries = storedEntries(dir);
                return std::all_of(entries.cbegin(), entries.cend(), [](const JobGroupInfoPtr& g) {
                    return JobGroupInfo::isItemsRecord(g->jobGroupIdString) ||
                           g->outcome == JobOutcome::success;
                });
            },
            120000);
        if (!ended) programtest::warnBothLogs(main, secondLog, telling);
        [&] { QVERIFY2(ended, qPrintable(QStringLiteral("Completed: ") + describe(entries))); }();
        return entries;
    }

    // The paste's one record of what was not sent, checked against the files
    // rclone got (each sent item arrives whole, rclone goes on with every
    // one), the transfers the main window was handed (those rclone still
    // had) and the items' own entries: every item is either sent or counted
    // as not sent, and its whole text says so. With `entryOfEach`, every sent
    // item has its own entry too. The main window, still running, lists the
    // record with that very text.
    void checkTheRecord(programtest::ProgramRun& main, const QList<JobGroupInfoPtr>& entries, const QString& dst,
                        int count, qint64 size, const QString& why, bool entryOfEach) {
        QList<JobGroupInfoPtr> records;
        int items = 0;
        for (const JobGroupInfoPtr& g : entries) {
            if (JobGroupInfo::isItemsRecord(g->jobGroupIdString)) {
                records << g;
                continue;
            }
            ++items;
            QVERIFY2(g->bytesKnown && g->bytes == size, qPrintable(describe({g})));
        }
        QCOMPARE(records.size(), 1);
        const JobGroupInfoPtr record = records.first();
        QCOMPARE(record->outcome, JobOutcome::failed);
        QCOMPARE(record->jobGroupType, JobGroupType::copy);
        QCOMPARE(record->totalTransfers, qint64(count));
        QCOMPARE(record->dstRemote, dst);
        const AppLocalizations& t = AppLocalizations::current();
        // The files rclone got, once each is whole.
        const auto arrived = [&dst, size] {
            int whole = 0;
            const QStringList names = QDir(dst).entryList(QDir::Files);
            for (const QString& name : names)
                whole += QFileInfo(dst + QLatin1Char('/') + name).size() == size;
            return whole == names.size() ? whole : -1;
        };
        // The transfers the main window was handed: rclone still had them.
        int handed = 0;
        for (const QString& line : QString::fromLocal8Bit(main.grab()).split(u'\n')) {
            static const QString marker = QStringLiteral("leaves transfers to this window: ");
            const qsizetype at = line.indexOf(marker);
            if (at < 0) continue;
            const std::optional<TransfersLeft> left = parseTransfersLeft(line.mid(at + marker.size()).trimmed());
            QVERIFY2(left, qPrintable(line));
            handed += int(left->transfers.size());
        }
        const auto expected = [&] {
            const int sent = arrived();
            QString text = t.itemsCopyNotSent(dst, QString::number(sent - handed), QString::number(count),
                                              QString::number(count - sent), why);
            if (handed > 0) text += QStringLiteral("; ") + t.itemsStillWithRclone(QString::number(handed));
            return text;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(arrived() >= 0 && record->jobError == expected(),
                                  qPrintable(record->jobError + QStringLiteral(" / ") + expected()), 60000);
        QVERIFY2(arrived() < count, qPrintable(describe(entries)));
        QVERIFY(items <= arrived());
        if (entryOfEach) QCOMPARE(items, arrived());
        // Listed by the main window as it runs, not only at its next start.
        const QString listed = QStringLiteral("Completed lists %1 of ").arg(record->jobGroupIdString);
        const QString whole = QStringLiteral(": ") + record->jobError;
        const auto listedLine = [&] {
            for (const QString& line : QString::fromLocal8Bit(main.grab()).split(u'\n'))
                if (line.contains(listed) && line.endsWith(whole)) return true;
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(listedLine(), "the main window did not list the record", 30000);
    }

private slots:
    void aSecondWindowClosedDuringAPasteAsksAndRecordsWhatWasNotSent() {
        constexpr int kFiles = 40;
        constexpr qint64 kSize = 64 * 1024;
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(writeFiles(src, kFiles, kSize));
        QVERIFY(QDir().mkpath(dst));
        programtest::slowRcloneAndQuietClose(dir);

        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed()) return;

        QByteArray said;
        QByteArray secondLog;
        runSecondWindow(env,
                        {QString::fromLatin1(kSecondWindow), src, QString::number(kFiles), dst, port,
                         QStringLiteral("close")},
                        said, secondLog);
        if (QTest::currentTestFailed()) return;
        // Asked, with how many items will not be copied.
        const AppLocalizations& t = AppLocalizations::current();
        const QString question =
            QString::fromUtf8(said).section(QStringLiteral("ASKED "), 1).section(u'\n', 0, 0);
        QVERIFY2(question.contains(t.closeWindowItemsWaiting()), said.constData());
        const QString waitingLine =
            t.itemsCopyWaitingAtQuit(QStringLiteral("QQANYQQ"), QStringLiteral("QQANYQQ"),
                                     QString::number(kFiles), QStringLiteral("QQNUMQQ"));
        const QRegularExpression waiting(QRegularExpression::escape(waitingLine)
                                             .replace(QStringLiteral("QQANYQQ"), QStringLiteral(".+?"))
                                             .replace(QStringLiteral("QQNUMQQ"), QStringLiteral("([0-9]+)")));
        const QRegularExpressionMatch asked = waiting.match(question);
        QVERIFY2(asked.hasMatch(), qPrintable(question));
        const int notCopied = asked.captured(1).toInt();
        static const QRegularExpression startedLine(QStringLiteral("STARTED (\\d+)"));
        const QRegularExpressionMatch startedBefore = startedLine.match(QString::fromLatin1(said));
        QVERIFY2(startedBefore.hasMatch(), said.constData());

        const QList<JobGroupInfoPtr> entries = waitForEveryItemsEnd(main, dir, secondLog);
        if (QTest::currentTestFailed()) return;
        checkTheRecord(main, entries, dst, kFiles, kSize, t.itemsCutWindowClosed(), false);
        if (QTest::currentTestFailed()) programtest::warnBothLogs(main, secondLog, telling);
        if (QTest::currentTestFailed()) return;
        // "will not be copied": the items never sent. Those rclone started
        // before the question was made were sent; every item sent arrived.
        const int sent = int(QDir(dst).entryList(QDir::Files).size());
        const int startedFirst = startedBefore.captured(1).toInt();
        QVERIFY2(notCopied >= kFiles - sent && notCopied <= kFiles - startedFirst,
                 qPrintable(QStringLiteral("the question said %1 will not be copied; %2 items had been started "
                                           "before it was made and %3 were sent in all, so between %4 and %5: %6")
                                .arg(notCopied)
                                .arg(startedFirst)
                                .arg(sent)
                                .arg(kFiles - sent)
                                .arg(kFiles - startedFirst)
                                .arg(question)));
        programtest::stopLeavingNothing(main);
    }

    // The items whose jobs rclone has started are taken in and handed over
    // before the window ends: each goes on in rclone, and the main window
    // follows it to its end. Items that end at once, and items that each take
    // seconds, the request to end taken up while an item surely waits for the
    // monitor: that item still runs when the window has ended, and only the
    // main window can see it end.
    void aSecondWindowEndedBySystemHandsOverItsStartedItems_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("end");
        QTest::newRow("items that end at once") << 300 << qint64(4 * 1024) << QStringLiteral("signal");
        QTest::newRow("items of seconds each, the request taken up as an item waits")
            << 40 << qint64(512 * 1024) << QStringLiteral("request");
    }
    void aSecondWindowEndedBySystemHandsOverItsStartedItems() {
        QFETCH(int, files);
        QFETCH(qint64, size);
        QFETCH(QString, end);
        const int kFiles = files;
        const qint64 kSize = size;
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(writeFiles(src, kFiles, kSize));
        QVERIFY(QDir().mkpath(dst));
        programtest::slowRcloneAndQuietClose(dir);

        QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), kKey);
        programtest::ProgramRun main(dir);
        QString port;
        programtest::startMainWindow(main, env, port);
        if (QTest::currentTestFailed()) return;

        QByteArray said;
        QByteArray secondLog;
        runSecondWindow(env,
                        {QString::fromLatin1(kSecondWindow), src, QString::number(kFiles), dst, port,
                         end},
                        said, secondLog);
        if (QTest::currentTestFailed()) return;
        static const QRegularExpression waitingJob(QStringLiteral("WAITING (\\d+)"));
        const QRegularExpressionMatch m = waitingJob.match(QString::fromLatin1(said));
        QVERIFY2(m.hasMatch(), said.constData());
        const QString waitingName = QStringLiteral("job/") + m.captured(1);

        // The main window follows every started item to its end, the one that
        // waited for the monitor among them.
        const QList<JobGroupInfoPtr> entries = waitForEveryItemsEnd(main, dir, secondLog);
        if (QTest::currentTestFailed()) return;
        const bool listed = std::any_of(entries.cbegin(), entries.cend(), [&](const JobGroupInfoPtr& g) {
            return g->jobGroupIdString == waitingName;
        });
        QVERIFY2(listed, qPrintable(describe(entries)));
        checkTheRecord(main, entries, dst, kFiles, kSize, AppLocalizations::current().itemsCutWindowEndedBySystem(),
                       true);
        if (QTest::currentTestFailed()) programtest::warnBothLogs(main, secondLog, telling);
        programtest::stopLeavingNothing(main);
    }
};

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], kSecondWindow) == 0) return runAsSecondWindow(argc, argv);
    QApplication app(argc, argv);
    TestSecondWindowPasteEnds test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_second_window_paste_ends.moc"
