// The job manager's commands that change what a saved job does, as a user
// works them over the real window and a real rclone:
//  - Edit Job: the destination picked anew in the editor's folder browser and
//    saved; the next run writes only the new destination;
//  - Duplicate: a second job with its own id, edited to its own destination
//    and run, while the original row stays as it was;
//  - a two-way (bisync) job: the first run with the --resync the manager asks
//    for joins both sides, a later run carries a change over;
//  - Dry run: the summary comes and neither side changes on disk.
#include "controller/provider/job_state_log.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/job_test_helpers.h"
#include "support/ui/journey.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_manager.h"
#include "view/jobs/job_run_button.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {

constexpr qint64 kSyncType = 7;
constexpr qint64 kBisyncType = 8;

// Every file below the folder with its bytes.
QMap<QString, QByteArray> snapshot(const Journey& j, const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& rel : j.filesBelow(folder))
        files.insert(rel, j.readBytes(folder + u'/' + rel));
    return files;
}

bool setModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

bool clearDatabase() {
    const DbResult<QList<Job>> all = Job::getAll();
    if (!all.ok())
        return false;
    for (const Job& job : all.value())
        if (!History::deleteAll(*job.id()).ok() || !Job::remove(*job.id()).ok())
            return false;
    return Job::getAll().value().isEmpty();
}

// Every column of a job as the database holds it.
QString rowText(qint64 id) { return Job::get(id).value().toString(); }

// The text of a storage row of the editor ("remote:path"), shown in full as its tooltip.
QString rowLocation(SyncJobDlg* editor, const char* rowName) {
    QWidget* row = editor ? editor->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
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

// Next through the steps, then Save; false when the editor did not close.
bool saveInEditor(QPointer<SyncJobDlg> editor) {
    for (int step = 2; step <= 4; ++step) {
        if (!clickAction(editor, QStringLiteral("next")))
            return false;
        if (!Journey::waitFor([&] { return editor && editor->stepIndicator(step)->look() == StepIndicator::Look::current; }))
            return false;
    }
    return clickAction(editor, QStringLiteral("save")) && Journey::waitFor([&] { return !editor; });
}

// The shown row (of the sorted table) of the job, or -1.
int tableRowOf(JobManager* manager, qint64 id) {
    QAbstractItemModel* m = manager->table()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(JobManagerModel::JobIdRole).toLongLong() == id)
            return r;
    return -1;
}

// Selects the job's row with a click on its source cell.
bool selectJob(JobManager* manager, qint64 id) {
    QTableView* table = manager->table();
    const int row = tableRowOf(manager, id);
    if (row < 0)
        return false;
    const QModelIndex cell = table->model()->index(row, JobManagerModel::Source);
    table->scrollTo(cell);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    return Journey::waitFor([&] { return manager && manager->selectedJob() && manager->selectedJob()->id() == id; });
}


} // namespace

class TestJourneyJobEdits : public JourneyTest {
    Q_OBJECT

    QPointer<JobManager> openJobManager() {
        if (!j->clickRibbonCommand(AppLocalizations::current().jobManager()))
            return {};
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        if (!manager || !Journey::waitFor([&] { return manager && manager->table()->isVisible(); }))
            return {};
        return manager;
    }

    // Add Job in the manager: the panels' folders are the job's, the title is
    // typed, two-way chosen with its radio button when `bisync`, then Save.
    // The new job's id, or -1.
    qint64 addJob(JobManager* manager, const QString& title, bool bisync) {
        const int before = int(Job::getAll().value().size());
        if (!Journey::click(manager->actionButton(QStringLiteral("add"))))
            return -1;
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        if (!editor || !Journey::typeInto(editor->findChild<QLineEdit*>(QStringLiteral("jobNameField")), title))
            return -1;
        if (bisync) {
            auto* twoWay = editor->findChild<QRadioButton*>(QStringLiteral("bidirectionChoice"));
            if (!twoWay || !Journey::waitFor([&] { return twoWay->isVisible() && twoWay->isEnabled(); }) ||
                !Journey::click(twoWay) || !Journey::waitFor([&] { return twoWay->isChecked(); }))
                return -1;
        }
        if (!saveInEditor(editor))
            return -1;
        const QList<Job> all = Job::getAll().value();
        if (all.size() != before + 1)
            return -1;
        qint64 newest = -1;
        for (const Job& job : all)
            newest = std::max(newest, job.id().value_or(-1));
        return newest;
    }

    // Edit Job on the selected row: the destination picked as `remote`'s top
    // folder `folder` in the folder browser, then Save.
    bool editDestination(JobManager* manager, qint64 id, const QString& remote, const QString& folder) {
        if (!selectJob(manager, id) || !Journey::click(manager->actionButton(QStringLiteral("edit"))))
            return false;
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        if (!editor || editor->dialogTitle() != AppLocalizations::current().editJob())
            return false;
        QWidget* row = editor->findChild<QWidget*>(QStringLiteral("destinationRow"));
        QWidget* select = row ? row->findChild<QWidget*>(QStringLiteral("selectButton")) : nullptr;
        if (!select || !Journey::waitFor([&] { return select->isVisible(); }) || !Journey::click(select))
            return false;
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        if (!picker || !Journey::waitFor([&] { return picker && picker->isOpened(); }) || !Journey::clickPickerRemote(picker, remote) ||
            !Journey::clickPickerTopFolder(picker, folder) ||
            !Journey::click(picker->findChild<QWidget*>(QStringLiteral("okButton"))) ||
            !Journey::waitFor([&] { return !picker; }))
            return false;
        // The editor shows the picked folder before it is saved.
        const QString picked = remote + u':' + folder;
        if (!Journey::waitFor([&] { return rowLocation(editor, "destinationRow") == picked; }))
            return false;
        return saveInEditor(editor);
    }

    // Run on the selected job; the manager closes as the job starts. A bisync
    // job's question is answered with `bisyncAnswer` when given.
    bool runJob(QPointer<JobManager> manager, qint64 id, const QString& bisyncAnswer = {}) {
        if (!manager || !selectJob(manager, id))
            return false;
        if (manager->runButton()->label() != AppLocalizations::current().run())
            return false;
        if (!Journey::click(manager->runButton()->findChild<CustomFilledButton*>()))
            return false;
        if (!bisyncAnswer.isEmpty() && !j->answerDialog(QStringLiteral("confirmRunBisyncDialog"), bisyncAnswer))
            return false;
        return Journey::waitFor([&] { return !manager; });
    }

    // The "Sync" entries of the run log after its first `before` entries,
    // oldest first: "S" for a run's start (rclone took the job), "C" for the
    // answer of a two-way run's check, "E" for the run's end.
    static QString runLog(qsizetype before) {
        return jobtest::syncRunLetters(JobStateLogNotifier::instance().state(), before);
    }
    // What the run log holds when the job's runs took turns: each run's start,
    // then its check's answer when the run was short enough to be checked,
    // then its end.
    static QString runsInTurn(qint64 id) {
        QString kinds;
        for (const History& h : History::getHistoryOfJob(id).value())
            kinds += h.elapsedTime().value_or(0) < 5 ? QStringLiteral("SCE") : QStringLiteral("SE");
        return kinds;
    }
    // Every run of the job and every check of them has answered.
    static bool waitForChecks(qint64 id, qsizetype logBefore) {
        const bool answered = Journey::waitFor([&] { return runLog(logBefore).size() >= runsInTurn(id).size(); });
        if (!answered || runLog(logBefore) != runsInTurn(id)) {
            qWarning("run log %s, runs in turn %s", qPrintable(runLog(logBefore)), qPrintable(runsInTurn(id)));
            return false;
        }
        return true;
    }

    // The job has `runs` history rows, all completed, and nothing runs.
    bool waitForRuns(qint64 id, int runs) {
        const bool ended = Journey::waitFor([&] {
            const QList<History> all = History::getHistoryOfJob(id).value();
            if (all.size() != runs)
                return false;
            for (const History& h : all)
                if (h.status() != QStringLiteral("completed"))
                    return false;
            return true;
        });
        if (!ended) {
            for (const History& h : History::getHistoryOfJob(id).value())
                qWarning("run of job %lld: %s %s", id, qPrintable(h.status().value_or(QString())),
                         qPrintable(h.failureDetails().value_or(QString())));
            return false;
        }
        return j->waitForJobsIdle();
    }

private slots:
    void init() {
        JourneyTest::init();
        QVERIFY(clearDatabase());
    }

    void editThenDuplicateAJob() {
        QVERIFY(j->writeFile("work/src/a.txt", "alpha"));
        QVERIFY(j->writeFile("work/src/sub/b.txt", "bravo!"));
        // The first destination holds a file the source lacks: any run into it would delete it.
        QVERIFY(j->writeFile("other/dst/stale.txt", "stale"));
        QVERIFY(j->makeFolder("other/moved"));
        QVERIFY(j->makeFolder("other/copy"));

        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        const qint64 id = addJob(manager, QStringLiteral("Letters"), false);
        QVERIFY(id > 0);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QCOMPARE(Job::get(id).value().dstPath(), std::optional<QString>("dst"));

        // Edit: the destination becomes "moved".
        QVERIFY(editDestination(manager, id, Journey::kOther, QStringLiteral("moved")));
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().id(), std::optional<qint64>(id));
        QCOMPARE(all.first().title(), std::optional<QString>("Letters"));
        QCOMPARE(all.first().type(), std::optional<qint64>(kSyncType));
        QCOMPARE(all.first().srcRemote(), std::optional<QString>(Journey::kWork));
        QCOMPARE(all.first().srcPath(), std::optional<QString>("src"));
        QCOMPARE(all.first().dstRemote(), std::optional<QString>(Journey::kOther));
        QCOMPARE(all.first().dstPath(), std::optional<QString>("moved"));
        // Saving ran nothing.
        QCOMPARE(j->filesBelow("other"), QStringList{"dst/stale.txt"});

        // Run: the files land in the new destination only.
        QVERIFY(runJob(manager, id));
        QVERIFY(waitForRuns(id, 1));
        QCOMPARE(j->filesBelow("other/moved"), (QStringList{"a.txt", "sub/b.txt"}));
        QCOMPARE(j->readBytes("other/moved/a.txt"), QByteArray("alpha"));
        QCOMPARE(j->readBytes("other/moved/sub/b.txt"), QByteArray("bravo!"));
        QCOMPARE(j->filesBelow("other/dst"), QStringList{"stale.txt"});
        QCOMPARE(j->readBytes("other/dst/stale.txt"), QByteArray("stale"));
        QCOMPARE(j->listFolder("other"), (QStringList{"copy/", "dst/", "moved/"}));
        QCOMPARE(j->filesBelow("work/src"), (QStringList{"a.txt", "sub/b.txt"}));

        // Duplicate: a second row with its own id, the same folders.
        const QString originalBefore = rowText(id);
        manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QVERIFY(selectJob(manager, id));
        QVERIFY(Journey::click(manager->actionButton(QStringLiteral("duplicate"))));
        QTRY_COMPARE(manager->model()->rowCount(), 2);
        all = Job::getAll().value();
        QCOMPARE(all.size(), 2);
        qint64 copyId = -1;
        for (const Job& job : all)
            if (job.id() != id)
                copyId = job.id().value_or(-1);
        QVERIFY(copyId > 0);
        QCOMPARE(rowText(id), originalBefore);
        const Job copy = Job::get(copyId).value();
        QVERIFY(copy.title().value_or(QString()) != QStringLiteral("Letters"));
        QCOMPARE(copy.type(), std::optional<qint64>(kSyncType));
        QCOMPARE(copy.srcPath(), std::optional<QString>("src"));
        QCOMPARE(copy.dstRemote(), std::optional<QString>(Journey::kOther));
        QCOMPARE(copy.dstPath(), std::optional<QString>("moved"));
        QVERIFY(copy.lastExecution().value_or(QString()).isEmpty());
        QVERIFY(History::getHistoryOfJob(copyId).value().isEmpty());

        // The copy gets its own destination and runs; the source has a new file meanwhile.
        QVERIFY(j->writeFile("work/src/c.txt", "charlie"));
        QVERIFY(editDestination(manager, copyId, Journey::kOther, QStringLiteral("copy")));
        QTRY_COMPARE(manager->model()->rowCount(), 2);
        QCOMPARE(Job::getAll().value().size(), 2);
        QCOMPARE(Job::get(copyId).value().dstPath(), std::optional<QString>("copy"));
        QCOMPARE(rowText(id), originalBefore);
        QVERIFY(runJob(manager, copyId));
        QVERIFY(waitForRuns(copyId, 1));
        QCOMPARE(j->filesBelow("other/copy"), (QStringList{"a.txt", "c.txt", "sub/b.txt"}));
        QCOMPARE(j->readBytes("other/copy/c.txt"), QByteArray("charlie"));
        // The original's destination did not get the new file; its row and runs are as they were.
        QCOMPARE(j->filesBelow("other/moved"), (QStringList{"a.txt", "sub/b.txt"}));
        QCOMPARE(j->filesBelow("other/dst"), QStringList{"stale.txt"});
        QCOMPARE(rowText(id), originalBefore);
        QCOMPARE(History::getHistoryOfJob(id).value().size(), 1);
    }

    void runATwoWayJob() {
        const AppLocalizations& t = AppLocalizations::current();
        // A file on each side only, and one both sides hold alike.
        QVERIFY(j->writeFile("work/left/from-left.txt", "left"));
        QVERIFY(j->writeFile("work/left/both.txt", "both"));
        QVERIFY(j->writeFile("other/right/from-right.txt", "right"));
        QVERIFY(j->writeFile("other/right/both.txt", "both"));

        QVERIFY(j->openFolder(0, Journey::kWork, "left"));
        QVERIFY(j->openFolder(1, Journey::kOther, "right"));
        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        const qint64 id = addJob(manager, QStringLiteral("Both ways"), true);
        QVERIFY(id > 0);
        const Job stored = Job::get(id).value();
        QCOMPARE(stored.type(), std::optional<qint64>(kBisyncType));
        QCOMPARE(stored.srcPath(), std::optional<QString>("left"));
        QCOMPARE(stored.dstPath(), std::optional<QString>("right"));

        // The first run: the manager asks about --resync; with it both sides join.
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        const qsizetype logBefore = JobStateLogNotifier::instance().state().size();
        QVERIFY(runJob(manager, id, t.runWithResync()));
        QVERIFY(waitForRuns(id, 1));
        const QStringList joined{"both.txt", "from-left.txt", "from-right.txt"};
        QCOMPARE(j->filesBelow("work/left"), joined);
        QCOMPARE(j->filesBelow("other/right"), joined);
        QCOMPARE(j->readBytes("work/left/from-right.txt"), QByteArray("right"));
        QCOMPARE(j->readBytes("other/right/from-left.txt"), QByteArray("left"));

        // Run again at once. A short two-way run is checked again by a second
        // run through rclone's command line, which holds rclone's two-way lock
        // until it answers: the new run waits for it, and both runs keep their
        // true result.
        manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QVERIFY(runJob(manager, id));
        QVERIFY(waitForRuns(id, 2));
        QVERIFY(waitForChecks(id, logBefore));
        QVERIFY(waitForRuns(id, 2));
        QCOMPARE(j->filesBelow("work/left"), joined);
        QCOMPARE(j->filesBelow("other/right"), joined);

        // A change on the right side once every run has ended: a new file and
        // a newer one. The third run asks nothing (the last run succeeded) and
        // carries both over.
        // (No deletion: rclone 1.60's remote-control bisync ignores its delete
        // limit and refuses any deletion of an unforced run.)
        QVERIFY(j->writeFile("other/right/later.txt", "later"));
        QVERIFY(j->writeFile("other/right/both.txt", "changed on the right"));
        QVERIFY(setModified(j->localPath("other/right/both.txt"), QDateTime::currentDateTime().addSecs(60)));
        manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QVERIFY(runJob(manager, id));
        QVERIFY(waitForRuns(id, 3));
        QVERIFY(waitForChecks(id, logBefore));
        QVERIFY(waitForRuns(id, 3));
        const QStringList after{"both.txt", "from-left.txt", "from-right.txt", "later.txt"};
        QCOMPARE(j->filesBelow("work/left"), after);
        QCOMPARE(j->filesBelow("other/right"), after);
        QCOMPARE(j->readBytes("work/left/later.txt"), QByteArray("later"));
        QCOMPARE(j->readBytes("work/left/both.txt"), QByteArray("changed on the right"));
        QCOMPARE(j->readBytes("other/right/both.txt"), QByteArray("changed on the right"));
        QCOMPARE(j->readBytes("other/right/from-left.txt"), QByteArray("left"));
        QCOMPARE(Job::getAll().value().size(), 1);
    }

    void dryRunChangesNothing() {
        QVERIFY(j->writeFile("work/src/a.txt", "alpha"));
        QVERIFY(j->writeFile("work/src/sub/b.txt", "bravo!"));
        QVERIFY(j->writeFile("work/src/same.txt", "new content"));
        QVERIFY(j->writeFile("other/dst/same.txt", "old"));
        QVERIFY(j->writeFile("other/dst/stale.txt", "stale"));
        QVERIFY(j->writeFile("other/keep.txt", "keep"));

        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        const qint64 id = addJob(manager, QStringLiteral("Rehearsal"), false);
        QVERIFY(id > 0);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        const QMap<QString, QByteArray> workBefore = snapshot(*j, "work");
        const QMap<QString, QByteArray> otherBefore = snapshot(*j, "other");
        QCOMPARE(otherBefore.size(), 3);

        QVERIFY(selectJob(manager, id));
        QVERIFY(Journey::click(manager->actionButton(QStringLiteral("dryRun"))));
        QWidget* summary = j->waitForDialog(QStringLiteral("dryRunSummaryDialog"));
        QVERIFY(summary);
        // The summary names the destination and what a run would do: three
        // files sent (5 + 6 + 11 bytes) and one deleted.
        auto lineOf = [&](const char* name) {
            auto* label = summary->findChild<QLabel*>(QString::fromLatin1(name));
            return label ? label->text() : QString();
        };
        QVERIFY2(lineOf("dryRunDestination").contains(QStringLiteral("other:dst")), qPrintable(lineOf("dryRunDestination")));
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(lineOf("dryRunDeletes"), t.dryRunDeletes(t.fileCount(1), t.folderCount(0)));
        QVERIFY2(lineOf("dryRunTransfers").startsWith(QStringLiteral("3/")), qPrintable(lineOf("dryRunTransfers")));

        // Nothing changed on either side, byte for byte; no run was recorded.
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(snapshot(*j, "work"), workBefore);
        QCOMPARE(snapshot(*j, "other"), otherBefore);
        QVERIFY(History::getHistoryOfJob(id).value().isEmpty());
        // The log tells of the dry run's end by the job's name, as a success.
        const QList<JobStateLogItem> log = JobStateLogNotifier::instance().state();
        const auto ended = std::find_if(log.begin(), log.end(), [](const JobStateLogItem& row) {
            return row.kind == JobStateLogKind::runEnded && row.jobType == QLatin1String("Dry run");
        });
        QVERIFY(ended != log.end());
        QCOMPARE(ended->subject, QStringLiteral("Rehearsal"));
        QCOMPARE(ended->status, OperationStatus::success);
        QVERIFY(j->answerDialog(QStringLiteral("dryRunSummaryDialog"), t.ok()));
        QTRY_VERIFY(!dialogOpen(QStringLiteral("dryRunSummaryDialog")));
        QCOMPARE(snapshot(*j, "other"), otherBefore);
    }

private:
    static bool dialogOpen(const QString& name) {
        for (QWidget* d : DialogHost::instance().openDialogs())
            if (d->objectName() == name)
                return true;
        return false;
    }
};

QTEST_MAIN(TestJourneyJobEdits)
#include "tst_journey_job_edits.moc"
