// The job manager's Run button with real jobs on a real (slowed) rclone: the
// "Running" label, Proceed stopping and restarting without overlap, and the
// --resync question of bisync jobs.
#include "controller/api/api.h"
#include "controller/job_group_manager.h"
#include "controller/job_run_state.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_run_button.h"
#include "view/jobs/sync_run_actions.h"
#include "support/job_test_helpers.h"
#include "support/refusing_db.h"
#include "support/rc_test_helpers.h"
#include "support/ui_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;
using uitest::openDialog;

namespace {

// Saves the job at once, so it has the id that runsOf() and the child lists dereference. The
// bisync tests pass type 8; the others keep the default 7.
Job makeJob(const QString& src, const QString& dst, int type = 7) {
    return jobtest::savedJob(jobtest::makeJob(src, dst, QStringLiteral(R"({"createEmptyDir":false})"), type));
}

// Joins the text of every label below the widget, at any depth, so a test can look for a sentence
// without knowing which label shows it.
QString dialogText(QWidget* d) {
    QStringList out;
    for (QLabel* l : d->findChildren<QLabel*>())
        out << l->text();
    return out.join("\n");
}

// The job must be saved, since its id is dereferenced. The tests read index 0 as the older run and
// index 1 as the one after it.
QList<History> runsOf(const Job& j) { return History::getHistoryOfJob(*j.id()).value(); }

} // namespace

// Records the addresses the link opens instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Must stay a slot: QDesktopServices finds the handler method by its name, "open", through the
    // meta-object system.
    void open(const QUrl& url) { opened << url; }
};

// One rclone server and one state log serve the whole class, while init() builds a new window for
// each test. Job folders have their own names (big, bi1, bi2, bi3), so files left by one test do
// not disturb another. cleanup() also runs after a failed test and waits for the notifier to go
// idle before the next one starts.
class TestJobRunButton : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    std::unique_ptr<QWidget> m_window;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_jobs.data(name); }

    // Stops every job rclone runs.
    void stopAllJobs() const {
        // A reply without "jobids" gives an empty array and the loop does nothing. Replies to
        // job/stop are ignored, so a job that has already ended does no harm.
        const QJsonArray ids = m_jobs.server->call("job/list").body.value("jobids").toArray();
        for (const QJsonValue& id : ids)
            m_jobs.server->call("job/stop", QJsonObject{{"jobid", id.toInteger()}});
    }

private slots:
    void initTestCase() {
        // The limit is shared by all transfers of the server. Three copies of a 3 MiB file need
        // 9216 KiB / 200 KiB/s, about 46 s, so the jobs are still running when a test looks at
        // them.
        QVERIFY2(m_jobs.start({"--bwlimit", "200k"}), qPrintable(m_jobs.server->lastError()));
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_jobs.stop();
    }
    void init() {
        selectServer(*m_jobs.server, true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        // An answer queued by one test but not used must not answer a dialog of the next.
        DialogHost::instance().clearAnswers();
    }
    void cleanup() {
        // Dialogs close while their window still exists. The jobs are stopped before the idle
        // wait, which could otherwise run into its limit on slow transfers.
        uitest::closeAllDialogs();
        stopAllJobs();
        m_window.reset();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    void childIdsFromTheList() {
        Job j;
        j.setAnotherAddTargetList(QStringLiteral("[3, 5]"));
        QCOMPARE(childJobIds(j), (QList<qint64>{3, 5}));
        j.setAnotherAddTargetList(QStringLiteral("not json"));
        QVERIFY(childJobIds(j).isEmpty());
        j.setAnotherAddTargetList(std::nullopt);
        QVERIFY(childJobIds(j).isEmpty());
    }

    void runningJobIsStoppedThenStartedAgainWithoutOverlap() {
        QVERIFY(writeFile(data("big/src/big.bin"), QByteArray(3 * 1024 * 1024, 'x')));
        Job parent = makeJob(data("big/src"), data("big/d1"));
        const Job c1 = makeJob(data("big/src"), data("big/d2"));
        const Job c2 = makeJob(data("big/src"), data("big/d3"));
        // With children 12 and 13 this gives "[12, 13, 999999]"; the last id stands for a child
        // that does not exist.
        parent.setAnotherAddTargetList(QStringLiteral("[%1, %2, 999999]").arg(*c1.id()).arg(*c2.id()));
        // makeJob() saved the parent before it had children, so the list has to be stored
        // separately.
        Job::update(parent);
        std::optional<Job> selected = parent;
        // The first callback captures selected by reference, so resetting it later changes what
        // the button sees.
        JobRunButton button([&selected] { return selected; }, [&] { return QList<Job>{parent, c1, c2}; }, &m_log);
        QCOMPARE(button.label(), QStringLiteral("Run"));

        // A press starts all three (the missing child is skipped).
        button.press();
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(c2).size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(button.label(), QStringLiteral("Running"), 10000);
        // Three ids: the parent and its two real children. They are kept, because the restart
        // gives the jobs new ones.
        QTRY_COMPARE_WITH_TIMEOUT(button.state().idsToStop.size(), 3, 10000);
        const QList<qint64> first = button.state().idsToStop;

        // Proceed: the three rclone jobs end before the job starts again.
        DialogHost::instance().setNextAnswer(true);
        QCoro::waitFor(handleRun(&button, &m_log, parent, true, first));
        // Checked without a retry: every old job must already be finished when handleRun()
        // returns, or old and new runs could overlap.
        for (const qint64 id : first) {
            const auto status = m_jobs.server->call("job/status", QJsonObject{{"jobid", id}}).body;
            QVERIFY(status.value("finished").toBool());
        }
        QCOMPARE(runsOf(parent).size(), 2);
        QCOMPARE(runsOf(c1).size(), 2);
        QCOMPARE(runsOf(c2).size(), 2);
        // The stopped runs end as errors; the new ones run.
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(parent)[0].status(), QStringLiteral("error"), 10000);
        QCOMPARE(runsOf(parent)[1].status(), QStringLiteral("running"));

        // Stop everything for the next tests.
        stopAllJobs();
        QTRY_COMPARE_WITH_TIMEOUT(button.label(), QStringLiteral("Run"), 20000);
        // With no job selected the label must still be "Run".
        selected.reset();
        button.refresh();
        QCOMPARE(button.label(), QStringLiteral("Run"));
    }

    void cancelInTheWarningStartsNothing() {
        const Job job = makeJob(data("big/src"), data("big/d4"));
        DialogHost::instance().setNextAnswer(false);
        QCoro::waitFor(handleRun(m_window.get(), &m_log, job, true, {}));
        QVERIFY(runsOf(job).isEmpty());
    }

    void bisyncFirstRunAsksAndCancelStartsNothing() {
        QVERIFY(writeFile(data("bi1/one/a.txt"), "a"));
        QVERIFY(QDir().mkpath(data("bi1/two")));
        const Job job = makeJob(data("bi1/one"), data("bi1/two"), 8);
        bool done = false;
        QObject scope;  // the callback ends with this function, however it returns
        // waitFor() would block here, because handleRun() waits for a dialog that the test itself
        // has to answer. Connecting lets the test go on and sets done at the end.
        QCoro::connect(handleRun(m_window.get(), &m_log, job, false, {}), &scope, [&done] { done = true; });
        QTRY_VERIFY(openDialog("confirmRunBisyncDialog"));
        QWidget* d = openDialog("confirmRunBisyncDialog");
        QVERIFY(dialogText(d).contains("This is the first run of the bisync job."));
        // The link opens rclone's page about --resync.
        UrlRecorder recorder;
        // The handler is removed again before recorder is destroyed, and no browser opens
        // meanwhile.
        QDesktopServices::setUrlHandler("https", &recorder, "open");
        emit d->findChild<QLabel*>("resyncLink")->linkActivated("resync");
        QDesktopServices::unsetUrlHandler("https");
        // value(0) gives an empty URL if nothing was opened, so the comparison fails instead of
        // reading past the list.
        QCOMPARE(recorder.opened.value(0).toString(), resyncDocumentationUrl());
        QTest::mouseClick(d->findChild<QAbstractButton*>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(done);
        QVERIFY(runsOf(job).isEmpty());
    }

    void bisyncAfterAFailedRunOffersResync() {
        QVERIFY(writeFile(data("bi2/one/a.txt"), "a"));
        QVERIFY(writeFile(data("bi2/two/b.txt"), "b"));
        const Job job = makeJob(data("bi2/one"), data("bi2/two"), 8);
        // A first run without --resync fails, and the run records it.
        QVERIFY(QCoro::waitFor(runSync(job, &m_log)).started);
        // value(0) is safe while the list is still empty.
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(job).value(0).status(), QStringLiteral("error"), 30000);
        bool done = false;
        QObject scope;  // the callback ends with this function, however it returns
        QCoro::connect(handleRun(m_window.get(), &m_log, job, false, {}), &scope, [&done] { done = true; });
        QTRY_VERIFY(openDialog("confirmRunBisyncDialog"));
        QWidget* d = openDialog("confirmRunBisyncDialog");
        QVERIFY(dialogText(d).contains("The bisync job failed on the last run."));
        QTest::mouseClick(d->findChild<QAbstractButton*>("runWithResyncButton"), Qt::LeftButton);
        QTRY_VERIFY(done);
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(job).size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(job)[1].status(), QStringLiteral("completed"), 30000);
        // The file came over from the other side, so the resync really copied.
        QVERIFY(exists(data("bi2/two/a.txt")));

        // The last run completed: Run starts it at once, without asking.
        QCoro::waitFor(handleRun(m_window.get(), &m_log, job, false, {}));
        QVERIFY(!openDialog("confirmRunBisyncDialog"));
        // The failed run, the resync and this one.
        QCOMPARE(runsOf(job).size(), 3);
    }

    // A two-way job whose history cannot be read: the user is told so and
    // nothing runs; no "first run" question, no --resync on a guess.
    void bisyncWithAnUnreadableHistoryRunsNothing() {
        QVERIFY(writeFile(data("bi3/one/a.txt"), "a"));
        QVERIFY(writeFile(data("bi3/two/b.txt"), "b"));
        const Job job = makeJob(data("bi3/one"), data("bi3/two"), 8);
        // Alerts left by earlier tests are cleared, so the one checked below comes from this run.
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        const qsizetype logBefore = m_log.state().size();
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("history")));
        bool done = false;
        QObject scope;
        QCoro::connect(handleRun(m_window.get(), &m_log, job, false, {}), &scope, [&done] { done = true; });
        // Either outcome ends the wait, so a wrongly asked question is reported by its own check
        // below rather than as a timeout.
        QTRY_VERIFY(done || openDialog("confirmRunBisyncDialog"));
        const bool asked = openDialog("confirmRunBisyncDialog") != nullptr;
        // Closing a wrongly opened dialog lets handleRun() finish. The answer was noted in asked
        // first.
        uitest::closeAllDialogs();
        QTRY_VERIFY(done);
        // Restored before the checks below, so a failure there does not leave the table
        // unreadable, and runsOf() can read it at the end.
        QVERIFY(jobtest::restoreRows(QStringLiteral("history")));
        QVERIFY2(!asked, "an unreadable history was taken for a first run");
        QVERIFY(AlertNotifier::instance().state().show);
        const QString message = AlertNotifier::instance().state().message;
        // The message must hold both the plain explanation and the database's own error text.
        QVERIFY2(message.contains("history could not be read") && message.contains("no such table"),
                 qPrintable(message));
        QCOMPARE(m_log.state().size(), logBefore);  // nothing was sent to rclone
        // A bisync would have copied a.txt to one side and b.txt to the other, so both directions
        // are checked.
        QVERIFY(!exists(data("bi3/two/a.txt")));
        QVERIFY(!exists(data("bi3/one/b.txt")));
        QVERIFY(runsOf(job).isEmpty());
    }
};

// Creates the application and runs the private slots in the order they are declared. The moc
// include is needed because this source file itself declares Q_OBJECT classes.
QTEST_MAIN(TestJobRunButton)
#include "tst_job_run_button.moc"
