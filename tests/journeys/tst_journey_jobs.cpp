// A user defines a sync job in the job editor (opened from the job manager,
// its folders taken from the two explorer panels), saves it, runs it from the
// job manager and waits for it to end. The destination on disk then holds
// exactly the source's files, and the database holds the job, its history row
// and its job group with what rclone did.
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "support/refusing_db.h"
#include "support/ui/journey.h"
#include "util/alert_provider.h"
#include "view/components/custom_filled_button.h"
#include "view/jobs/job_manager.h"
#include "view/jobs/job_run_button.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

namespace {

// The text of a storage row of the editor ("remote:path"), shown in full as its tooltip.
QString rowLocation(SyncJobDlg* editor, const char* rowName) {
    QWidget* row = editor->findChild<QWidget*>(QString::fromLatin1(rowName));
    auto* where = row ? row->findChild<QLabel*>(QStringLiteral("remotePath")) : nullptr;
    return where ? where->toolTip() : QString();
}

// Clicks an action button of the editor once it is shown (the row is built
// again on every step, and a new button shows after the next event-loop turn).
bool clickAction(SyncJobDlg* editor, const QString& name) {
    QWidget* b = nullptr;
    return Journey::waitFor([&] {
        b = editor ? editor->actionButton(name) : nullptr;
        return b && b->isVisible() && b->isEnabled();
    }) && Journey::click(b);
}

bool setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// A saved one-way job of this connection from work:src to other:<dst>.
Job journeyJob(const QString& title, const QString& dst, bool child) {
    Job j;
    j.setTitle(title);
    j.setType(7);
    j.setSrcRemote(Journey::kWork);
    j.setSrcPath(QStringLiteral("src"));
    j.setDstRemote(Journey::kOther);
    j.setDstPath(dst);
    j.setConfigJson(QStringLiteral(R"({"createEmptyDir":true})"));
    j.setIsChildJob(child ? QStringLiteral("true") : QStringLiteral("false"));
    j.setConnectionName(ConnectionInfo::kInternalDisplayName);
    return j;
}

} // namespace

class TestJourneyJobs : public JourneyTest {
    Q_OBJECT

    // A saved job `title` from work:src (which holds a.txt) to other:d1 with
    // two extra destinations, other:d2 and other:d3 (child jobs); no alert
    // shown; the job manager opened from the ribbon with the job's row
    // selected by a click.
    struct ThreeDestinationJob {
        qint64 jobId = 0;
        qint64 unreadableChild = 0;  // the child job of other:d3
        QPointer<JobManager> manager;
    };
    void selectThreeDestinationJob(const QString& title, ThreeDestinationJob& out) {
        QVERIFY(j->writeFile("work/src/a.txt", "alpha"));
        const qint64 c1 = Job::insert(journeyJob(QStringLiteral("to d2"), QStringLiteral("d2"), true)).value();
        const qint64 c2 = Job::insert(journeyJob(QStringLiteral("to d3"), QStringLiteral("d3"), true)).value();
        Job parent = journeyJob(title, QStringLiteral("d1"), false);
        parent.setAnotherAddTargetList(QStringLiteral("[%1,%2]").arg(c1).arg(c2));
        const qint64 jobId = Job::insert(parent).value();
        QVERIFY(Job::updateParentId(c1, jobId).ok() && Job::updateParentId(c2, jobId).ok());
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();

        QVERIFY(j->clickRibbonCommand(AppLocalizations::current().jobManager()));
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTableView* table = manager->table();
        int row = -1;
        QTRY_VERIFY([&] {
            for (int r = 0; r < manager->model()->rowCount(); ++r)
                if (manager->model()->job(r).id() == jobId)
                    row = r;
            return row >= 0;
        }());
        const QModelIndex cell = table->model()->index(row, JobManagerModel::Source);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTRY_VERIFY(manager->selectedJob() && manager->selectedJob()->id() == jobId);
        out = {jobId, c2, manager};
    }

private slots:
    void defineSaveAndRunASyncJob() {
        const AppLocalizations& t = AppLocalizations::current();
        // The source: two new files, one changed, one equal to the destination's.
        QVERIFY(j->writeFile("work/src/a.txt", "alpha"));
        QVERIFY(j->writeFile("work/src/sub/b.txt", "bravo!"));
        QVERIFY(j->writeFile("work/src/same.txt", "new content"));
        QVERIFY(j->writeFile("work/src/equal.txt", "equal"));
        // The destination: an older same.txt, a file the source lacks, the equal file.
        QVERIFY(j->writeFile("other/dst/same.txt", "old"));
        QVERIFY(j->writeFile("other/dst/stale.txt", "stale"));
        QVERIFY(j->writeFile("other/dst/equal.txt", "equal"));
        // Beside the destination, never touched by the job.
        QVERIFY(j->writeFile("other/keep.txt", "keep"));
        const QDateTime then = QDateTime::currentDateTime().addDays(-3);
        QVERIFY(setModified(j->localPath("work/src/equal.txt"), then));
        QVERIFY(setModified(j->localPath("other/dst/equal.txt"), then));
        QVERIFY(setModified(j->localPath("other/dst/same.txt"), then));

        // The source folder on the left, the destination folder on the right.
        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));

        // Job Manager in the ribbon, then Add Job.
        QVERIFY(j->clickRibbonCommand(t.jobManager()));
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->table()->isVisible());
        QCOMPARE(manager->model()->rowCount(), 0);
        QVERIFY(Journey::click(manager->actionButton("add")));
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        QCOMPARE(editor->dialogTitle(), t.addJob());
        // The folders the panels show are the job's source and destination.
        QCOMPARE(rowLocation(editor, "sourceRow"), QStringLiteral("work:src"));
        QCOMPARE(rowLocation(editor, "destinationRow"), QStringLiteral("other:dst"));
        const QString title = QStringLiteral("Mirror src (daily)");
        QVERIFY(Journey::typeInto(editor->findChild<QLineEdit*>(QStringLiteral("jobNameField")), title));

        // Through the steps to Save.
        for (int step = 2; step <= 4; ++step) {
            QVERIFY(clickAction(editor, QStringLiteral("next")));
            QTRY_COMPARE(editor->stepIndicator(step)->look(), StepIndicator::Look::current);
        }
        QVERIFY(!editor->actionButton(QStringLiteral("next")));
        QVERIFY(clickAction(editor, QStringLiteral("save")));
        QTRY_VERIFY(!editor);

        // The stored row: a one-way sync of this connection between the two folders.
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        const QList<Job> jobs = Job::getAll().value();
        QCOMPARE(jobs.size(), 1);
        const Job stored = jobs.first();
        QVERIFY(stored.id());
        const qint64 jobId = *stored.id();
        QCOMPARE(stored.title(), std::optional<QString>(title));
        QCOMPARE(stored.type(), std::optional<qint64>(7));
        QCOMPARE(stored.srcRemote(), std::optional<QString>(Journey::kWork));
        QCOMPARE(stored.srcPath(), std::optional<QString>("src"));
        QCOMPARE(stored.dstRemote(), std::optional<QString>(Journey::kOther));
        QCOMPARE(stored.dstPath(), std::optional<QString>("dst"));
        QCOMPARE(stored.isChildJob(), std::optional<QString>("false"));
        QCOMPARE(stored.anotherAddTargetList(), std::optional<QString>("[]"));
        QCOMPARE(stored.connectionName(), std::optional<QString>(ConnectionInfo::kInternalDisplayName));
        QVERIFY(stored.lastExecution().value_or(QString()).isEmpty());
        // Saving ran nothing.
        QCOMPARE(j->readBytes("other/dst/stale.txt"), QByteArray("stale"));

        // The row is selected with a click, then Run.
        QTableView* table = manager->table();
        const QModelIndex cell = table->model()->index(0, JobManagerModel::Source);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTRY_VERIFY(manager->selectedJob() && manager->selectedJob()->id() == jobId);
        QCOMPARE(manager->runButton()->label(), t.run());
        QVERIFY(Journey::click(manager->runButton()->findChild<CustomFilledButton*>()));
        // The start closes the job manager.
        QTRY_VERIFY(!manager);

        // The run ends; its history row says how.
        QTRY_COMPARE(History::getLatestHistoryOfJob(jobId).value().status(), std::optional<QString>("completed"));
        QVERIFY(j->waitForJobsIdle());

        // The destination holds exactly the source's files, with their contents.
        QCOMPARE(j->filesBelow("other/dst"), (QStringList{"a.txt", "equal.txt", "same.txt", "sub/b.txt"}));
        QCOMPARE(j->readBytes("other/dst/a.txt"), QByteArray("alpha"));
        QCOMPARE(j->readBytes("other/dst/sub/b.txt"), QByteArray("bravo!"));
        QCOMPARE(j->readBytes("other/dst/same.txt"), QByteArray("new content"));
        QCOMPARE(j->readBytes("other/dst/equal.txt"), QByteArray("equal"));
        // The source and the folder beside the destination are as they were.
        QCOMPARE(j->filesBelow("work/src"), (QStringList{"a.txt", "equal.txt", "same.txt", "sub/b.txt"}));
        QCOMPARE(j->readBytes("work/src/same.txt"), QByteArray("new content"));
        QCOMPARE(j->listFolder("other"), (QStringList{"dst/", "keep.txt"}));
        QCOMPARE(j->readBytes("other/keep.txt"), QByteArray("keep"));

        // The history row: a manual run of this job that copied the three files
        // that differed (5 + 6 + 11 bytes); the equal file was only checked.
        const QList<History> runs = History::getHistoryOfJob(jobId).value();
        QCOMPARE(runs.size(), 1);
        const History run = runs.first();
        QCOMPARE(run.status(), std::optional<QString>("completed"));
        QCOMPARE(run.numFiles(), std::optional<qint64>(3));
        QCOMPARE(run.numBytes(), std::optional<qint64>(22));
        QCOMPARE(run.executionType(), std::optional<qint64>(0));
        QVERIFY(!run.startTime().value_or(QString()).isEmpty());

        // The job group of the run: a sync into the destination that succeeded.
        DbJobGroupInfo group;
        QTRY_VERIFY([&] {
            for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
                if (g.jobGroupTypeEnum() == JobGroupType::sync && g.outcome() && *g.outcome() != "running") {
                    group = g;
                    return true;
                }
            return false;
        }());
        QCOMPARE(group.outcome(), std::optional<QString>("success"));
        QCOMPARE(group.errors(), std::optional<qint64>(0));
        QCOMPARE(group.totalTransfers(), std::optional<qint64>(3));
        QCOMPARE(group.totalBytes(), std::optional<qint64>(22));

        // The job's last execution is stamped.
        QTRY_VERIFY(!Job::get(jobId).value().lastExecution().value_or(QString()).isEmpty());
    }

    // A job with two extra destinations, one of whose rows cannot be read
    // (another window's process changed the database): Run copies nowhere and
    // says why. Once the row reads again, Run copies to all three.
    void aJobWhoseExtraDestinationCannotBeReadRunsNowhere() {
        ThreeDestinationJob job;
        selectThreeDestinationJob(QStringLiteral("Three places"), job);
        if (QTest::currentTestFailed())
            return;
        const qint64 jobId = job.jobId;
        const qint64 c2 = job.unreadableChild;
        QPointer<JobManager> manager = job.manager;

        QVERIFY(jobtest::makeJobRowUnreadable(c2));
        QVERIFY(Journey::click(manager->runButton()->findChild<CustomFilledButton*>()));
        QTRY_VERIFY(AlertNotifier::instance().state().show);
        QVERIFY(jobtest::restoreJobRows());
        const QString message = AlertNotifier::instance().state().message;
        QVERIFY2(message.contains(QStringLiteral("extra destinations could not be read")), qPrintable(message));
        QVERIFY(j->waitForJobsIdle());
        // Nothing ran: no destination, no history.
        QCOMPARE(j->listFolder("other"), QStringList());
        QVERIFY(History::getHistoryOfJob(jobId).value().isEmpty());
        AlertNotifier::instance().clearAlert();

        // Readable again: Run copies to every destination.
        QVERIFY(manager);
        QVERIFY(Journey::click(manager->runButton()->findChild<CustomFilledButton*>()));
        QTRY_VERIFY(!manager);
        QVERIFY(j->waitForFile("other/d1/a.txt"));
        QVERIFY(j->waitForFile("other/d2/a.txt"));
        QVERIFY(j->waitForFile("other/d3/a.txt"));
        QTRY_COMPARE(History::getLatestHistoryOfJob(jobId).value().status(), std::optional<QString>("completed"));
        QVERIFY(j->waitForJobsIdle());
        // The refused Run started nothing, also later: the job ran once.
        QCOMPARE(History::getHistoryOfJob(jobId).value().size(), 1);
    }

    // The same job's dry run while an extra destination's row cannot be read:
    // it is not tried on part of the destinations; the alert says why. Once
    // the row reads again, one dry run covers all three destinations.
    void aJobWhoseExtraDestinationCannotBeReadIsNotDryRun() {
        const AppLocalizations& t = AppLocalizations::current();
        ThreeDestinationJob job;
        selectThreeDestinationJob(QStringLiteral("Three rehearsals"), job);
        if (QTest::currentTestFailed())
            return;
        const qint64 jobId = job.jobId;
        const qint64 c2 = job.unreadableChild;
        QPointer<JobManager> manager = job.manager;
        const auto dialogsNamed = [](const QString& name) {
            int n = 0;
            for (QWidget* w : QApplication::allWidgets())
                n += w->objectName() == name ? 1 : 0;
            return n;
        };

        QVERIFY(jobtest::makeJobRowUnreadable(c2));
        QVERIFY(Journey::click(manager->actionButton(QStringLiteral("dryRun"))));
        // The click is answered at once: the alert, and no dry run begun (a
        // dry run opens its progress window before it first asks rclone).
        QVERIFY(AlertNotifier::instance().state().show);
        QCOMPARE(dialogsNamed(QStringLiteral("dryRunProgressDialog")), 0);
        QVERIFY(jobtest::restoreJobRows());
        const QString message = AlertNotifier::instance().state().message;
        QVERIFY2(message.contains(QStringLiteral("extra destinations could not be read")), qPrintable(message));
        AlertNotifier::instance().clearAlert();

        // Readable again: one dry run, whose summary names every destination.
        QVERIFY(Journey::click(manager->actionButton(QStringLiteral("dryRun"))));
        QWidget* summary = j->waitForDialog(QStringLiteral("dryRunSummaryDialog"));
        QVERIFY(summary);
        for (int i = 0; i < 3; ++i) {
            QWidget* block = summary->findChild<QWidget*>(QStringLiteral("dryRunBlock%1").arg(i));
            QVERIFY(block);
            auto* where = block->findChild<QLabel*>(QStringLiteral("dryRunDestination"));
            QVERIFY(where);
            QVERIFY2(where->text().contains(QStringLiteral("other:d%1").arg(i + 1)), qPrintable(where->text()));
        }
        QVERIFY(!summary->findChild<QWidget*>(QStringLiteral("dryRunBlock3")));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(dialogsNamed(QStringLiteral("dryRunSummaryDialog")), 1);
        // A dry run changes nothing and records no run.
        QCOMPARE(j->listFolder("other"), QStringList());
        QVERIFY(History::getHistoryOfJob(jobId).value().isEmpty());
        QVERIFY(j->answerDialog(QStringLiteral("dryRunSummaryDialog"), t.ok()));
    }
};

QTEST_MAIN(TestJourneyJobs)
#include "tst_journey_jobs.moc"
