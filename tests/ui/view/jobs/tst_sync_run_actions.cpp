// Running and dry-running jobs from the window against a real rclone: the
// start message, refused starts, the dry run's blocks per destination, its
// failure and cancel paths, and the details table.
#include "controller/api/api.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/rich_text_alert_dlg.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/jobs/sync_run_actions.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/ui_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <csignal>

using namespace rctest;
using namespace uitest;

namespace {

// Callers that read `job.id()` or the job's history pass the result through jobtest::savedJob
// first. The dry runs take the job as it is.
Job makeJob(const QString& src, const QString& dst, const QString& config = R"({"createEmptyDir":true})") {
    return jobtest::makeJob(src, dst, config);
}

// A label that is not there gives a null string, so the caller's QCOMPARE with its expected text
// fails instead of the test crashing. `parent` itself must not be null.
QString labelText(QWidget* parent, const QString& name) {
    auto* l = parent->findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

// Reaches the summary's first "See details" with Tab, as a user would, and
// presses `key` on it. False when Tab never reached it.
bool pressSeeDetails(QWidget* summary, Qt::Key key) {
    auto* button = summary->findChild<QAbstractButton*>(QStringLiteral("seeDetailsLink"));
    if (!button || !button->isVisible())
        return false;
    // Each Tab goes to the widget that has the focus at that moment, because the previous Tab
    // moved it, and to the summary while nothing has it. Twelve presses bound the search, so a
    // button outside the tab order ends in false and not in an endless loop.
    for (int i = 0; i < 12 && !button->hasFocus(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : summary, Qt::Key_Tab);
    }
    if (!button->hasFocus())
        return false;
    QTest::keyClick(button, key);
    return true;
}

// Plain text of the open alert dialog, empty when there is none. A test that checks that some text
// is absent must first see the dialog open, since an empty string would pass that check too.
QString richText() {
    QWidget* d = openDialog(QStringLiteral("richTextDialog"));
    auto* edit = d ? d->findChild<QTextEdit*>(QStringLiteral("richText")) : nullptr;
    return edit ? edit->toPlainText() : QString();
}

// Child processes of `pid` whose command line holds "--dry-run".
int dryRunChildren(qint64 pid) {
    // Reads Linux's /proc. An entry counts when its name is a number, its parent is `pid` and its
    // arguments hold the flag. Zero therefore means both "not started yet" and "already ended",
    // and callers wait for the change between the two.
    int n = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Entries of /proc such as "self" or "sys" are not processes; a name that does not parse
        // as a number is passed over.
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last ")". A process that ended since the listing gives no
        // such text and is skipped.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // Past ") " come the state and then the parent's number: "12 (rclone) S 7 ..." leaves "S 7
        // ...", so fields[1] is 7.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toLongLong() != pid)
            continue;
        // The arguments are separated by NUL bytes; QByteArray searches across them, where a C
        // string search would stop after the program's name.
        if (readFile("/proc/" + entry + "/cmdline").contains("--dry-run"))
            ++n;
    }
    return n;
}

// Settings with nothing but the destination set, enough for a summary whose figures come from a
// prepared DryRunResult.
SyncRunSettings destination(const QString& dstFs) {
    SyncRunSettings s;
    s.dstFs = dstFs;
    return s;
}

// A source of many small files: a checksum dry run over it takes rclone a few seconds.
void writeManyFiles(const QString& dir, int count) {
    // At most 500 files go in one folder: 3000 files fill d0 to d5, and number 1234 is
    // d2/f1234.txt holding "1234".
    for (int i = 0; i < count; ++i)
        writeFile(dir + QStringLiteral("/d%1/f%2.txt").arg(i / 500).arg(i), QByteArray::number(i));
}

} // namespace

// One rclone serves the whole class, while the window and its dialogs are made anew for each test.
// Tests that need a server to fail, or to be set up differently, start their own or put a proxy in
// front and select that; init() selects the shared one again.
class TestSyncRunActions : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    // Hosts the dialogs of the running test: made and attached to DialogHost in init(), destroyed
    // in cleanup() once the dialogs are closed.
    std::unique_ptr<QWidget> m_window;
    // Shared by all tests and cleared in init(), so the row counts belong to the running test
    // alone.
    JobStateLogNotifier m_log;

    // Files stay on disk from one test to the next, as cleanup() removes none. Tests therefore
    // begin their names with a folder of their own, such as "again/" or "cfgdry/", to keep their
    // counts exact.
    QString data(const QString& name) const { return m_jobs.data(name); }

    // The log rows of the dry runs: each is logged as a dry run, never as a sync.
    int syncLogRows() const {
        // One "Sync" row makes the result -1, which no expected count equals, so a dry run logged
        // as a real run fails the comparison whatever the number of other rows.
        int n = 0;
        for (const JobStateLogItem& i : m_log.state()) {
            n += i.jobType == QLatin1String("Dry run");
            if (i.jobType == QLatin1String("Sync"))
                return -1;
        }
        return n;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_jobs.start(), qPrintable(m_jobs.server->lastError()));
        installAlertPresenter();
    }
    void cleanupTestCase() {
        // The server is stopped only when no job is being followed any more; otherwise status
        // requests would still be on their way to it.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
        m_jobs.stop();
    }
    void init() {
        // Theme, selected server and answer timeout are global and some tests change them without
        // putting them back, so each test starts by setting all three.
        useTheme(false);
        selectServer(*m_jobs.server, true);
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        m_log.clear();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        // The window paints the theme's background itself, so the saved pictures and the
        // readability check see the colours the dialogs lie on.
        m_window->setAutoFillBackground(true);
        m_window->setPalette(AppTheme::current().palette());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        DialogHost::instance().clearAnswers();
    }
    void cleanup() {
        uitest::closeAllDialogs();
        // Closing one alert can let the next one open. The short wait runs the event loop for
        // that, and the second closing takes what appeared.
        QTest::qWait(50);  // alerts waiting for their turn
        uitest::closeAllDialogs();
        m_window.reset();
        // A test may end while a job it started is still followed. Waiting here keeps that job's
        // updates out of the next test's log and dialogs.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 20000);
    }

    // --- Running ------------------------------------------------------------------

    void runStartsAllThreeAndConfirmsOnce() {
        QVERIFY(writeFile(data("run/src/a.txt"), "a"));
        // Saved jobs have the ids by which the history is read below. The three share a source and
        // differ in destination, so each start can be told apart.
        const Job main = jobtest::savedJob(makeJob(data("run/src"), data("run/d1")));
        const Job c1 = jobtest::savedJob(makeJob(data("run/src"), data("run/d2")));
        const Job c2 = jobtest::savedJob(makeJob(data("run/src"), data("run/d3")));
        // The job manager stands for the dialog holding the caller.
        auto* manager = new QWidget;
        manager->setObjectName("fakeJobManager");
        manager->resize(300, 200);
        // The caller is a widget inside the manager and not the manager itself, so the run has to
        // find the dialog around it in order to close it.
        auto* button = new QWidget(manager);
        DialogHost::instance().show(manager);
        const bool started = QCoro::waitFor(runSyncAndShowSnackBar(button, &m_log, main, {c1, c2}));
        QVERIFY(started);
        QVERIFY(!openDialog("fakeJobManager"));
        QVERIFY(SnackBar::current());
        // Only the main job is named: the two others start with it and get no message of their
        // own.
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Job Backup started."));
        QCOMPARE(SnackBar::current()->durationMs(), 3000);
        // The children are jobs in their own right, so each of the three has one history row.
        for (const Job& j : {main, c1, c2})
            QCOMPARE(History::getHistoryOfJob(*j.id()).value().size(), 1);
        // The start is confirmed before the copying has ended, so the file is waited for. The last
        // destination is looked at because it shows that the run reached beyond the main job.
        QTRY_VERIFY_WITH_TIMEOUT(exists(data("run/d3/a.txt")), 20000);
    }

    void aRefusedStartIsToldWithItsReason() {
        // The server is started so that there is a real address to select, then stopped: nothing
        // listens there any more and the connection is refused.
        RcloneServer other;
        QVERIFY(other.start());
        selectServer(other, true);
        other.stop();
        auto* manager = new QWidget;
        manager->setObjectName("fakeJobManager");
        DialogHost::instance().show(manager);
        const Job job = jobtest::savedJob(makeJob(data("run/src"), data("run/never")));
        // A snack bar left by an earlier test would fail the check below that none is shown.
        // deleteLater() acts only once the event loop runs, hence the short wait after it.
        if (SnackBar::current())
            SnackBar::current()->deleteLater();
        QTest::qWait(10);
        QVERIFY(!QCoro::waitFor(runSyncAndShowSnackBar(manager, &m_log, job, {})));
        QVERIFY(openDialog("fakeJobManager"));  // nothing closed
        QVERIFY(!SnackBar::current());
        // The alert may open after the call has returned, so it is waited for. The checks above
        // hold at once.
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY2(richText().contains("Failed to start the job Backup"), qPrintable(richText()));
        QVERIFY2(richText().contains("refused", Qt::CaseInsensitive), qPrintable(richText()));
        // The job's history holds the start that did not happen, with its reason.
        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), QStringLiteral("error"));
        QVERIFY2(rows[0].failureDetails().value_or(QString()).contains("refused", Qt::CaseInsensitive),
                 qPrintable(rows[0].failureDetails().value_or(QString())));
    }

    void aRunWhileTheJobsRunIsUnderWayWaitsAndSaysSo() {
        QVERIFY(writeFile(data("again/src/a.txt"), "a"));
        const Job job = jobtest::savedJob(makeJob(data("again/src"), data("again/dst")));
        // The first run (from the scheduler, say) is under way.
        QCoro::Task<RunSyncResult> first = runSync(job, &m_log, true);
        // `first` is not awaited yet: a QCoro task runs up to its first suspension when called, so
        // the job's run is already under way when the second one is asked for.
        auto* manager = new QWidget;
        manager->setObjectName("fakeJobManager");
        DialogHost::instance().show(manager);
        // Also kept as a task, because the state to check lies in the middle of it: the manager is
        // closed and the waiting message shown while the first run still goes on.
        QCoro::Task<bool> second = runSyncAndShowSnackBar(manager, &m_log, job, {});
        // The manager closes at once and the user learns that the run waits.
        QTRY_VERIFY(!openDialog("fakeJobManager"));
        QVERIFY(SnackBar::current());
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Job Backup will start when its previous run has ended."));
        // Awaited in the order in which they can end, since the second run starts only after the
        // first.
        QVERIFY(QCoro::waitFor(first).started);
        QVERIFY(QCoro::waitFor(second));
        // It started once the first run had ended: that row is complete and
        // the second run has its own.
        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().status(), QStringLiteral("completed"));
        // The first run was started with `true` and is recorded as 1, the one from the window as
        // 0. This shows that the rows are in the order of the runs.
        QCOMPARE(rows.first().executionType(), std::optional<qint64>(1));
        QCOMPARE(rows.last().executionType(), std::optional<qint64>(0));
        QVERIFY(SnackBar::current());
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Job Backup started."));
        // `second` ends when its run has started, not when it has finished, so its row becomes
        // "completed" some time later.
        QTRY_COMPARE_WITH_TIMEOUT(History::getHistoryOfJob(*job.id()).value().last().status(),
                                  QStringLiteral("completed"), 30000);
        QCOMPARE(readFile(data("again/dst/a.txt")), QByteArray("a"));
    }

    // --- Dry run ------------------------------------------------------------------

    void threeDestinationsThreeBlocks() {
        // The sizes make the figures checkable: 5 and 3 bytes give the 8 B of an empty
        // destination. The second destination lacks only b.txt (1 file), and the third lacks both
        // and has one file too many (2 files, 1 deletion).
        QVERIFY(writeFile(data("dry/src/a.txt"), "12345"));
        QVERIFY(writeFile(data("dry/src/b.txt"), "123"));
        QVERIFY(writeFile(data("dry/d2/a.txt"), "12345"));       // one file already there
        QVERIFY(writeFile(data("dry/d3/old.txt"), "old"));       // one file to delete
        const Job main = makeJob(data("dry/src"), data("dry/d1"));
        const Job c1 = makeJob(data("dry/src"), data("dry/d2"));
        const Job c2 = makeJob(data("dry/src"), data("dry/d3"));
        auto task = dryRunSync(m_window.get(), &m_log, main, {c1, c2});
        // The progress dialog is already open when the call returns its unfinished task, so no
        // wait is needed before this check.
        QVERIFY(openDialog("dryRunProgressDialog"));
        QCoro::waitFor(std::move(task));
        QVERIFY(!openDialog("dryRunProgressDialog"));
        QWidget* summary = openDialog("dryRunSummaryDialog");
        QVERIFY(summary);
        QCOMPARE(syncLogRows(), 3);
        const QStringList dsts{data("dry/d1"), data("dry/d2"), data("dry/d3")};
        // Each count worded for its number: "1/1 file", never "1 files".
        const QStringList transfers{"2/2 files (100.0%) will be transferred", "1/1 file (100.0%) will be transferred",
                                    "2/2 files (100.0%) will be transferred"};
        // Blocks are numbered in the order of the destinations, main job first, so index i picks
        // both the path and the expected sentence.
        for (int i = 0; i < 3; ++i) {
            QWidget* block = summary->findChild<QWidget*>(QStringLiteral("dryRunBlock%1").arg(i));
            QVERIFY(block);
            // The name is quoted on both sides.
            QCOMPARE(labelText(block, "dryRunDestination"), "On the '" + dsts[i] + "'");
            QCOMPARE(labelText(block, "dryRunTransfers"), transfers[i]);
        }
        QWidget* third = summary->findChild<QWidget*>("dryRunBlock2");
        QCOMPARE(labelText(third, "dryRunDeletes"), QStringLiteral("1 file, 0 folders will be deleted"));
        QCOMPARE(labelText(third, "dryRunBytes"), QStringLiteral("8 B will be transferred"));
        // Nothing was changed.
        QVERIFY(!exists(data("dry/d1/a.txt")));
        QVERIFY(exists(data("dry/d3/old.txt")));

        // Its details: one row per message, split at the first ":". "See
        // details" is a button the keys reach: Return on it opens them.
        QVERIFY(pressSeeDetails(summary, Qt::Key_Return));
        QWidget* details = openDialog("dryRunDetailsDialog");
        QVERIFY(details);
        auto* table = details->findChild<QTableView*>("dryRunDetailsTable");
        // At least one message for each of the two files; rclone may add others, so the exact
        // number is left open.
        QVERIFY(table->model()->rowCount() >= 2);
        QCOMPARE(table->width(), 1024);
        QStringList firstCells;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            firstCells << table->model()->index(r, 0).data().toString();
        QVERIFY2(firstCells.contains("a.txt"), qPrintable(firstCells.join(",")));

        for (const bool dark : {false, true}) {
            uitest::useTheme(m_window.get(), dark);
            // Two dialogs are open at this point in both rounds, the details over the summary:
            // first those of the real run, then those the light round has shown.
            DialogHost::instance().closeTop();
            DialogHost::instance().closeTop();
            // The summary is built from a fixed log line, so the picture does not depend on how
            // long a real run took or what it found.
            showCombinedDryRunResultDialog(QList<DryRunResult>{collectDryRunResult(
                                               R"({"level":"warning","msg":"Skipped copy as --dry-run is set","object":"a.txt","stats":{"bytes":8,"transfers":2,"totalTransfers":2,"deletes":1,"deletedDirs":0,"elapsedTime":0.01}})",
                                               dark, AppTheme::current().onSecondary.rgba())},
                                           QList<SyncRunSettings>{destination(data("dry/d1"))});
            QVERIFY(m_window->grab().save(grabDir() + QStringLiteral("/dry-run-summary-%1.png").arg(dark ? "dark" : "light")));
            VERIFY_READABLE(m_window.get());
            // The last message has no object before its colon, so the picture also shows a row
            // with an empty first cell.
            showDryRunDetails({"a.txt:Skipped copy as --dry-run is set", "old.txt:Skipped delete as --dry-run is set",
                               ":There was nothing to transfer"});
            QVERIFY(m_window->grab().save(grabDir() + QStringLiteral("/dry-run-details-%1.png").arg(dark ? "dark" : "light")));
            VERIFY_READABLE(m_window.get());
        }
    }

    // The time a dry run took, in seconds and written as the language writes numbers.
    void elapsedTimeWithItsUnit_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << "Elapsed Time: 0.17 s";
        QTest::newRow("de") << "de" << "Verstrichene Zeit: 0,17 s";
        QTest::newRow("ja") << "ja" << QString::fromUtf8("経過時間: 0.17 秒");
    }
    void elapsedTimeWithItsUnit() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        // Put back by a guard because a failing QCOMPARE returns from the function at once, and
        // the language would otherwise stay changed for the tests that follow.
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        DryRunResult r;
        // Rounded to two decimals this is 0.17. The German row expects a comma, so both the number
        // and its unit have to follow the language.
        r.elapsedTime = 0.1749;
        SyncRunSettings s;
        s.dstFs = QStringLiteral("backup:");
        // Made without DialogHost, so no host owns the widget and the test deletes it itself.
        std::unique_ptr<QWidget> summary(makeDryRunSummary({r}, {s}));
        QCOMPARE(summary->findChild<QLabel*>(QStringLiteral("dryRunElapsed"))->text(), text);
    }

    // A server that cannot tell its configuration file, where the user's own
    // configuration has a remote of the same name elsewhere: the one-way dry
    // run is done by the server (its own folders counted, nothing written);
    // the two-way one cannot be and says why, running nothing.
    void aServerThatCannotTellItsConfigurationDryRunsItself() {
        // Both folders are reached as "pair:", and their contents differ so that the figures tell
        // which was read: the real source has 2 files of 8 B together, the decoy one file of 2 B.
        const QString real = data("cfgdry/real");
        const QString decoy = data("cfgdry/decoy");
        QVERIFY(writeFile(real + "/src/a.txt", "12345"));
        QVERIFY(writeFile(real + "/src/b.txt", "123"));
        QVERIFY(writeFile(real + "/dst/old.txt", "old"));
        QVERIFY(writeFile(decoy + "/src/z.txt", "zz"));
        QVERIFY(QDir().mkpath(decoy + "/dst"));
        QVERIFY(writeFile(data("cfgdry/elsewhere.conf"),
                          QStringLiteral("[pair]\ntype = alias\nremote = %1\n").arg(decoy).toUtf8()));
        RcloneServer::Options o;
        o.configText = QStringLiteral("[pair]\ntype = alias\nremote = %1\n").arg(real);
        // A command that took its configuration from the environment would find this file, where
        // "pair" leads to the decoy. The server's own configuration leads to the real folder.
        o.environment = QStringList{QStringLiteral("RCLONE_CONFIG=") + data("cfgdry/elsewhere.conf")};
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        selectServer(server, false);
        // The paths are relative because they are resolved inside the remote: "src" on "pair" is
        // the src folder below whichever root the configuration in use names.
        Job oneWay = makeJob("src", "dst");
        oneWay.setSrcRemote(QStringLiteral("pair"));
        oneWay.setDstRemote(QStringLiteral("pair"));
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, oneWay, {}));
        QWidget* summary = openDialog("dryRunSummaryDialog");
        QVERIFY(summary);
        QWidget* block = summary->findChild<QWidget*>("dryRunBlock0");
        QCOMPARE(labelText(block, "dryRunTransfers"), QStringLiteral("2/2 files (100.0%) will be transferred"));
        QCOMPARE(labelText(block, "dryRunBytes"), QStringLiteral("8 B will be transferred"));
        QCOMPARE(labelText(block, "dryRunDeletes"), QStringLiteral("1 file, 0 folders will be deleted"));
        // old.txt, counted as a deletion, is still there and neither new file has arrived; the
        // decoy is unchanged as well.
        QCOMPARE(filesBelow(real + "/dst"), QStringList{"old.txt"});
        QCOMPARE(filesBelow(decoy), QStringList{"src/z.txt"});
        // The names rclone counted are its details (Space on "See details").
        QVERIFY(pressSeeDetails(summary, Qt::Key_Space));
        QWidget* details = openDialog("dryRunDetailsDialog");
        QVERIFY(details);
        auto* table = details->findChild<QTableView*>("dryRunDetailsTable");
        QStringList firstCells;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            firstCells << table->model()->index(r, 0).data().toString();
        // rclone handles files side by side and in no fixed order, so the names are sorted before
        // the comparison.
        firstCells.sort();
        QCOMPARE(firstCells, (QStringList{"a.txt", "b.txt"}));
        // The first summary must be gone, or the check below that the two-way run opens none would
        // find this one.
        uitest::closeAllDialogs();

        Job twoWay = oneWay;
        twoWay.setType(8);
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, twoWay, {}));
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY(!openDialog("dryRunSummaryDialog"));
        QVERIFY2(richText().contains(QStringLiteral("two-way job")), qPrintable(richText()));
        QVERIFY2(richText().contains(QStringLiteral("does not tell which configuration file")), qPrintable(richText()));
        QCOMPARE(filesBelow(real + "/dst"), QStringList{"old.txt"});
        QCOMPARE(filesBelow(decoy), QStringList{"src/z.txt"});
    }

    void detailsSplitAtTheFirstColon() {
        // Three shapes of message: nothing before the colon, several colons and none at all.
        // "C:/x:msg:with colon" gives "C" and "/x:msg:with colon", and a message without a colon
        // goes whole into the first cell.
        showDryRunDetails({":no object", "C:/x:msg:with colon", "plain"});
        auto* table = openDialog("dryRunDetailsDialog")->findChild<QTableView*>();
        const auto cell = [table](int r, int c) { return table->model()->index(r, c).data().toString(); };
        QCOMPARE(cell(0, 0), QString());
        QCOMPARE(cell(0, 1), QStringLiteral("no object"));
        QCOMPARE(cell(1, 0), QStringLiteral("C"));
        QCOMPARE(cell(1, 1), QStringLiteral("/x:msg:with colon"));
        QCOMPARE(cell(2, 0), QStringLiteral("plain"));
        QCOMPARE(cell(2, 1), QString());
    }

    void anErrorInTheSecondStopsTheThird() {
        QVERIFY(writeFile(data("dry2/src/a.txt"), "a"));
        const Job main = makeJob(data("dry2/src"), data("dry2/d1"));
        const Job broken = makeJob(data("dry2/missing"), data("dry2/d2"));
        const Job third = makeJob(data("dry2/src"), data("dry2/d3"));
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, main, {broken, third}));
        // The failed run is logged like the one that succeeded, so the count is two: main and
        // broken.
        QCOMPARE(syncLogRows(), 2);  // the third was never sent
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY(!openDialog("dryRunSummaryDialog"));
        QVERIFY(!openDialog("dryRunProgressDialog"));
        QVERIFY2(richText().contains("directory not found"), qPrintable(richText()));
    }

    void aSettingsFailureUsesTheFailurePath() {
        const Job bad = makeJob(data("dry2/src"), data("dry2/d1"), R"({"transfers":"four"})");
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, bad, {}));
        // The value "four" is no number, so the job's settings fail before any command is sent,
        // and there is nothing to log.
        QCOMPARE(syncLogRows(), 0);
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY2(richText().contains("Error: "), qPrintable(richText()));
        QVERIFY2(richText().contains("transfers"), qPrintable(richText()));
    }

    // rclone answers the command with nothing, or with a figure of the wrong
    // kind: a German window says so in German, not in English.
    void aFailureIsToldInTheWindowsLanguage_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("told");
        QTest::newRow("empty answer") << QByteArray() << QStringLiteral("Fehler: die Antwort von rclone war leer");
        QTest::newRow("wrong figure")
            << QByteArray(R"({"level":"info","msg":"done","stats":{"bytes":"many","transfers":0}})")
            << QStringLiteral("Fehler: die Angabe „bytes“ in der Antwort von rclone hat einen Wert der falschen Art");
    }
    void aFailureIsToldInTheWindowsLanguage() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, told);
        RcProxy proxy(m_jobs.server->address());
        QVERIFY(proxy.listen());
        // Only the command's answer is replaced. `answer` is captured by value, as the proxy keeps
        // the rule beyond this statement.
        proxy.setRule([answer](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/core/command") {
                a.status = 200;
                a.body = answer;
                a.contentType = "text/plain";
            }
            return a;
        });
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_jobs.server, true, proxy.address()));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        QVERIFY(writeFile(data("told/src/a.txt"), "a"));
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, makeJob(data("told/src"), data("told/dst")), {}));
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY(!openDialog("dryRunSummaryDialog"));
        QVERIFY2(richText().contains(told), qPrintable(richText()));
        // The German sentence alone would not show that no English part was left around it, so the
        // English words are looked for too.
        QVERIFY2(!richText().contains(QLatin1String("rclone's")) && !richText().contains(QLatin1String("Error")),
                 qPrintable(richText()));
    }

    void aLongDryRunStillShowsItsBlock() {
        writeManyFiles(data("long/src"), 3000);
        API::setAnswerTimeout(100);  // far shorter than the run: no limit applies to it
        const Job job = makeJob(data("long/src"), data("long/dst"), R"({"createEmptyDir":true,"checkSumEnabled":true})");
        QCoro::waitFor(dryRunSync(m_window.get(), &m_log, job, {}));
        QWidget* summary = openDialog("dryRunSummaryDialog");
        // When no summary opened, the failure prints the text of the alert that came instead.
        QVERIFY2(summary, qPrintable(richText()));
        QCOMPARE(labelText(summary->findChild<QWidget*>("dryRunBlock0"), "dryRunTransfers"),
                 QStringLiteral("3000/3000 files (100.0%) will be transferred"));
    }

    void cancelStopsTheCommandAndShowsNothing() {
        // So many files keep the command running long enough to be found among the server's
        // processes and cancelled in the middle.
        writeManyFiles(data("cancel/src"), 20000);
        const Job job = makeJob(data("cancel/src"), data("cancel/dst"), R"({"createEmptyDir":true,"checkSumEnabled":true})");
        const Job child = makeJob(data("cancel/src"), data("cancel/dst2"));
        bool done = false;
        QObject scope;  // the callback ends with this function, however it returns
        QCoro::connect(dryRunSync(m_window.get(), &m_log, job, {child}), &scope, [&done] { done = true; });
        // The click comes only once the command's process exists, so the test covers ending a
        // running command and not merely a request that was never sent.
        QTRY_VERIFY_WITH_TIMEOUT(dryRunChildren(m_jobs.server->pid()) > 0, 10000);
        QWidget* progress = openDialog("dryRunProgressDialog");
        QVERIFY(progress);
        QTest::mouseClick(progress->findChild<QAbstractButton*>("cancelButton"), Qt::LeftButton);
        QVERIFY(!openDialog("dryRunProgressDialog"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // rclone ended the command; nothing else opened, and the child never ran.
        QTRY_COMPARE_WITH_TIMEOUT(dryRunChildren(m_jobs.server->pid()), 0, 10000);
        // Leaves time for a summary or an alert that would open late; without the wait the check
        // for no dialogs could pass too early.
        QTest::qWait(300);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
        // Neither the cancelled run nor the child may leave a row.
        QCOMPARE(syncLogRows(), 0);
    }

    void aServerStoppedMidAnswerShowsTheFailure() {
        // A server of its own, because it is killed below and the other tests still need the
        // shared one.
        RcloneServer other;
        QVERIFY(other.start());
        selectServer(other, true);
        writeManyFiles(other.dataDir() + "/src", 20000);
        const Job job = makeJob(other.dataDir() + "/src", other.dataDir() + "/dst",
                                R"({"createEmptyDir":true,"checkSumEnabled":true})");
        bool done = false;
        QObject scope;  // the callback ends with this function, however it returns
        QCoro::connect(dryRunSync(m_window.get(), &m_log, job, {}), &scope, [&done] { done = true; });
        // The signal must come while the command runs: earlier, the request itself might be
        // refused, which is a different failure from an answer that breaks off.
        QTRY_VERIFY_WITH_TIMEOUT(dryRunChildren(other.pid()) > 0, 10000);
        ::kill(pid_t(other.pid()), SIGTERM);
        // The dry run has to end by itself when the connection drops; the alert is looked for
        // after that.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTRY_VERIFY(openDialog("richTextDialog"));
        QVERIFY(!openDialog("dryRunSummaryDialog"));
        QVERIFY2(richText().contains("Error: "), qPrintable(richText()));
        other.stop();
    }
};

QTEST_MAIN(TestSyncRunActions)
#include "tst_sync_run_actions.moc"
