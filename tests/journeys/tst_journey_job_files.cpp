// The job manager's commands that change saved jobs, as a user works them over
// the real window and a real rclone:
//  - Export writes every job into a JSON file in the folder the user picks in
//    the remote browse dialog; Import reads such a file, picked in the same
//    dialog, back in as new jobs (new ids, parents and children linked anew);
//  - Delete (after the confirmation) removes the job, its children and their
//    runs from the database, and nothing else: no other job, no file;
//  - the history dialog's delete removes the run of its row and keeps the others.
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "support/ui/journey.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_history_dlg.h"
#include "view/jobs/job_manager.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

QString idText(qint64 id) { return QString::number(id); }

// A saved one-way sync of this connection, stored as the job editor stores it.
qint64 storeJob(const QString& title, const QString& srcPath, const QString& dstPath, bool child = false,
                std::optional<qint64> parent = std::nullopt) {
    Job job;
    job.setTitle(title);
    job.setType(7);
    job.setSrcRemote(Journey::kWork);
    job.setSrcPath(srcPath);
    job.setDstRemote(Journey::kOther);
    job.setDstPath(dstPath);
    job.setConfigJson(QStringLiteral("{}"));
    job.setAnotherAddTargetList(QStringLiteral("[]"));
    job.setIsChildJob(child ? QStringLiteral("true") : QStringLiteral("false"));
    if (parent)
        job.setParentId(idText(*parent));
    job.setConnectionName(ConnectionInfo::kInternalDisplayName);
    const QString now = History::isoText(QDateTime::currentDateTime());
    job.setCreated(now);
    job.setLastUpdated(now);
    const DbResult<qint64> id = Job::insert(job);
    return id.ok() ? id.value() : -1;
}

// A parent job with one extra destination (a child job); the parent's id, the child's in `childId`.
qint64 storeJobWithChild(const QString& title, const QString& srcPath, const QString& dstPath,
                         const QString& childDst, qint64* childId) {
    const qint64 parent = storeJob(title, srcPath, dstPath);
    if (parent < 0)
        return -1;
    *childId = storeJob(title, srcPath, childDst, true, parent);
    Job links;
    links.setId(parent);
    links.setAnotherAddTargetList(QStringLiteral("[%1]").arg(*childId));
    return *childId > 0 && Job::update(links).ok() ? parent : -1;
}

qint64 storeRun(qint64 jobId, int hoursAgo, const QString& status) {
    History run;
    run.setJobId(jobId);
    run.setStartTime(History::isoText(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo)));
    run.setElapsedTime(12);
    run.setStatus(status);
    run.setNumFiles(hoursAgo);
    run.setNumBytes(100 * hoursAgo);
    run.setExecutionType(0);
    return History::insert(run);
}

QList<qint64> runIds(qint64 jobId) {
    QList<qint64> ids;
    for (const History& h : History::getHistoryOfJob(jobId).value())
        ids << h.id().value_or(-1);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every column of a job as the database holds it.
QString rowText(qint64 id) { return Job::get(id).value().toString(); }

bool clearDatabase() {
    const DbResult<QList<Job>> all = Job::getAll();
    if (!all.ok())
        return false;
    for (const Job& job : all.value()) {
        if (!History::deleteAll(*job.id()).ok() || !Job::remove(*job.id()).ok())
            return false;
    }
    return Job::getAll().value().isEmpty();
}

// The shown row (of the sorted table) of the job, or -1.
int tableRowOf(JobManager* manager, qint64 id) {
    QAbstractItemModel* m = manager->table()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(JobManagerModel::JobIdRole).toLongLong() == id)
            return r;
    return -1;
}

bool clickJobCell(JobManager* manager, qint64 id, int column) {
    QTableView* table = manager->table();
    const int row = tableRowOf(manager, id);
    if (row < 0)
        return false;
    const QModelIndex cell = table->model()->index(row, column);
    table->scrollTo(cell);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    return true;
}


// A click on a file of the browse dialog's file table, once it is listed.
bool clickFile(BrowseRemoteFolderDialog* d, const QString& name) {
    int row = -1;
    if (!Journey::waitFor([&] {
            if (d->isLoadingFiles())
                return false;
            for (int r = 0; r < d->fileList().size(); ++r)
                if (d->fileList()[r]->Name == name)
                    row = r;
            return row >= 0;
        }))
        return false;
    QTableView* table = d->fileTable();
    const QModelIndex cell = table->model()->index(row, 0);
    table->scrollTo(cell);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    return Journey::waitFor([&] { return d->selectedFile() && d->selectedFile()->Name == name; });
}

} // namespace

class TestJourneyJobFiles : public JourneyTest {
    Q_OBJECT

    // A visible widget of an open dialog (or the dialog itself) of class T with this name ("" for any).
    template <class T>
    static T* inDialogs(const QString& name = {}) {
        for (QWidget* d : DialogHost::instance().openDialogs()) {
            QList<T*> found = d->findChildren<T*>(name);
            if (auto* self = qobject_cast<T*>(d); self && (name.isEmpty() || d->objectName() == name))
                found.prepend(self);
            for (T* w : found)
                if (w->isVisible())
                    return w;
        }
        return nullptr;
    }

    QPointer<JobManager> openJobManager() {
        if (!j->clickRibbonCommand(AppLocalizations::current().jobManager()))
            return {};
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        if (!manager || !Journey::waitFor([&] { return manager && manager->table()->isVisible(); }))
            return {};
        return manager;
    }

    // The gear of the job manager's title, then one of its entries.
    bool chooseFromGear(const QString& entry) {
        auto* gear = inDialogs<QToolButton>(QStringLiteral("jobManagerMenu"));
        return gear && gear->isVisible() && j->chooseMenuEntry(entry, [gear] { Journey::click(gear); });
    }

private slots:
    void init() {
        JourneyTest::init();
        QVERIFY(clearDatabase());
    }

    void exportThenImportJobs() {
        const AppLocalizations& t = AppLocalizations::current();
        qint64 childId = -1;
        const qint64 parentId = storeJobWithChild(QStringLiteral("Photos"), QStringLiteral("photos"),
                                                  QStringLiteral("backup"), QStringLiteral("spare"), &childId);
        QVERIFY(parentId > 0 && childId > 0);
        const qint64 plainId = storeJob(QStringLiteral("Letters"), QStringLiteral("letters"), QStringLiteral("mail"));
        QVERIFY(plainId > 0);
        QVERIFY(j->makeFolder("work/exports"));
        QVERIFY(j->writeFile("work/exports/notes.txt", "kept"));

        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 2);

        // Export: the folder "exports" of "work", picked with the mouse.
        QVERIFY(chooseFromGear(t.export_()));
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        QVERIFY(Journey::clickPickerRemote(picker, Journey::kWork));
        QVERIFY(Journey::clickPickerTopFolder(picker, QStringLiteral("exports")));
        QVERIFY(Journey::click(picker->findChild<QWidget*>(QStringLiteral("okButton"))));
        QTRY_VERIFY(!picker);

        // One job file beside what the folder held.
        QString fileName;
        QVERIFY(Journey::waitFor([&] {
            for (const QString& name : j->listFolder("work/exports"))
                if (name.startsWith(QLatin1String("rclone_jobs_")) && name.endsWith(QLatin1String(".json")))
                    fileName = name;
            return !fileName.isEmpty();
        }));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->listFolder("work/exports"), (QStringList{"notes.txt", fileName}));
        QCOMPARE(j->readBytes("work/exports/notes.txt"), QByteArray("kept"));
        // rclone writes the file in place: it is whole once it reads as a list.
        QVERIFY(Journey::waitFor(
            [&] { return QJsonDocument::fromJson(j->readBytes("work/exports/" + fileName)).isArray(); }));
        const QJsonDocument doc = QJsonDocument::fromJson(j->readBytes("work/exports/" + fileName));
        QVERIFY(doc.isArray());
        const QJsonArray entries = doc.array();
        QCOMPARE(entries.size(), 3);
        QStringList exported;
        for (const QJsonValue& e : entries)
            exported << e.toObject().value("title").toString() + "|" + e.toObject().value("dstPath").toString() + "|" +
                            e.toObject().value("isChildJob").toString();
        exported.sort();
        QCOMPARE(exported, (QStringList{"Letters|mail|false", "Photos|backup|false", "Photos|spare|true"}));
        // Nothing changed in the database.
        QCOMPARE(Job::getAll().value().size(), 3);

        // Import: the same file, picked in the file table of the same folder.
        const QString parentBefore = rowText(parentId);
        const QString childBefore = rowText(childId);
        const QString plainBefore = rowText(plainId);
        QVERIFY(manager);
        QVERIFY(chooseFromGear(t.import_()));
        picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        QVERIFY(Journey::clickPickerRemote(picker, Journey::kWork));
        QVERIFY(Journey::clickPickerTopFolder(picker, QStringLiteral("exports")));
        QVERIFY(clickFile(picker, fileName));
        QVERIFY(Journey::click(picker->findChild<QWidget*>(QStringLiteral("okButton"))));
        QTRY_VERIFY(!picker);

        // The job manager shows the imported jobs beside the old ones.
        QTRY_COMPARE(manager->model()->rowCount(), 4);
        const QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 6);
        // The jobs that were there are as they were.
        QCOMPARE(rowText(parentId), parentBefore);
        QCOMPARE(rowText(childId), childBefore);
        QCOMPARE(rowText(plainId), plainBefore);
        QList<Job> added;
        for (const Job& job : all)
            if (job.id() != parentId && job.id() != childId && job.id() != plainId)
                added << job;
        QCOMPARE(added.size(), 3);
        std::optional<Job> newParent, newChild, newPlain;
        for (const Job& job : added) {
            if (job.dstPath() == QStringLiteral("backup"))
                newParent = job;
            else if (job.dstPath() == QStringLiteral("spare"))
                newChild = job;
            else if (job.dstPath() == QStringLiteral("mail"))
                newPlain = job;
        }
        QVERIFY(newParent && newChild && newPlain);
        QCOMPARE(newParent->title(), std::optional<QString>("Photos"));
        QCOMPARE(newPlain->title(), std::optional<QString>("Letters"));
        QCOMPARE(newPlain->srcRemote(), std::optional<QString>(Journey::kWork));
        QCOMPARE(newPlain->srcPath(), std::optional<QString>("letters"));
        QCOMPARE(newPlain->dstRemote(), std::optional<QString>(Journey::kOther));
        QCOMPARE(newPlain->connectionName(), std::optional<QString>(ConnectionInfo::kInternalDisplayName));
        // The imported parent lists the imported child, which names it as its parent.
        QCOMPARE(newChild->isChildJob(), std::optional<QString>("true"));
        QCOMPARE(newChild->parentId(), std::optional<QString>(idText(*newParent->id())));
        QCOMPARE(newParent->anotherAddTargetList(), std::optional<QString>(QStringLiteral("[%1]").arg(*newChild->id())));
        // The shown rows are the two parents of each kind.
        QList<qint64> shown;
        for (int r = 0; r < manager->model()->rowCount(); ++r)
            shown << *manager->model()->job(r).id();
        std::sort(shown.begin(), shown.end());
        QList<qint64> expected{parentId, plainId, *newParent->id(), *newPlain->id()};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
        // The picked file is where it was.
        QCOMPARE(j->listFolder("work/exports"), (QStringList{"notes.txt", fileName}));
    }

    void deleteAJob() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/photos/a.jpg", "A"));
        QVERIFY(j->writeFile("other/backup/a.jpg", "A"));
        QVERIFY(j->writeFile("other/spare/a.jpg", "A"));
        QVERIFY(j->writeFile("work/letters/b.txt", "B"));
        qint64 childId = -1;
        const qint64 doomedId = storeJobWithChild(QStringLiteral("Photos"), QStringLiteral("photos"),
                                                  QStringLiteral("backup"), QStringLiteral("spare"), &childId);
        QVERIFY(doomedId > 0 && childId > 0);
        const qint64 keptId = storeJob(QStringLiteral("Letters"), QStringLiteral("letters"), QStringLiteral("mail"));
        QVERIFY(keptId > 0);
        QVERIFY(storeRun(doomedId, 2, "completed") > 0);
        QVERIFY(storeRun(childId, 2, "completed") > 0);
        const qint64 keptRun = storeRun(keptId, 3, "completed");
        QVERIFY(keptRun > 0);
        const QString keptBefore = rowText(keptId);

        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 2);

        // Cancelled: nothing changes.
        QVERIFY(clickJobCell(manager, doomedId, JobManagerModel::Source));
        QTRY_VERIFY(manager->selectedJob() && manager->selectedJob()->id() == doomedId);
        QVERIFY(Journey::click(manager->actionButton(QStringLiteral("delete"))));
        QVERIFY(j->answerDialog(QStringLiteral("confirmDeleteJobDialog"), t.cancel()));
        QTRY_VERIFY(!inDialogs<QWidget>(QStringLiteral("confirmDeleteJobDialog")));
        QCOMPARE(Job::getAll().value().size(), 3);

        // Confirmed with the Delete key on the selected row.
        QVERIFY(clickJobCell(manager, doomedId, JobManagerModel::Source));
        QTRY_VERIFY(manager->selectedJob() && manager->selectedJob()->id() == doomedId);
        QTest::keyClick(manager->table(), Qt::Key_Delete);
        QVERIFY(j->answerDialog(QStringLiteral("confirmDeleteJobDialog"), t.delete_()));

        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QCOMPARE(*manager->model()->job(0).id(), keptId);
        // The job, its child and their runs are gone; the other job and its run are kept.
        QVERIFY(!Job::get(doomedId).value().id());
        QVERIFY(!Job::get(childId).value().id());
        QCOMPARE(Job::getAll().value().size(), 1);
        QVERIFY(runIds(doomedId).isEmpty());
        QVERIFY(runIds(childId).isEmpty());
        QCOMPARE(rowText(keptId), keptBefore);
        QCOMPARE(runIds(keptId), QList<qint64>{keptRun});
        // The folders of the jobs are untouched.
        QCOMPARE(j->filesBelow("work"), (QStringList{"letters/b.txt", "photos/a.jpg"}));
        QCOMPARE(j->filesBelow("other"), (QStringList{"backup/a.jpg", "spare/a.jpg"}));
    }

    void deleteRunsFromTheHistory() {
        const qint64 jobId = storeJob(QStringLiteral("Letters"), QStringLiteral("letters"), QStringLiteral("mail"));
        const qint64 otherJob = storeJob(QStringLiteral("Photos"), QStringLiteral("photos"), QStringLiteral("backup"));
        QVERIFY(jobId > 0 && otherJob > 0);
        const qint64 first = storeRun(jobId, 1, "completed");
        const qint64 second = storeRun(jobId, 2, "failed");
        const qint64 third = storeRun(jobId, 3, "completed");
        const qint64 elsewhere = storeRun(otherJob, 1, "completed");
        QVERIFY(first > 0 && second > 0 && third > 0 && elsewhere > 0);

        QPointer<JobManager> manager = openJobManager();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 2);
        QVERIFY(clickJobCell(manager, jobId, JobManagerModel::History));
        QVERIFY(j->waitForDialog(QStringLiteral("jobHistoryDialog")));
        QPointer<JobHistoryTabContent> tab;
        QTRY_VERIFY([&] {
            for (QWidget* d : DialogHost::instance().openDialogs())
                for (auto* c : d->findChildren<JobHistoryTabContent*>())
                    if (c->isVisible() && c->job().id() == jobId)
                        tab = c;
            return tab && tab->model()->rowCount() == 3;
        }());
        const auto rowOfRun = [&](qint64 id) {
            for (int r = 0; r < tab->model()->rows().size(); ++r)
                if (tab->model()->rows()[r].id() == id)
                    return r;
            return -1;
        };

        // The delete button of the second run's row.
        QTableView* table = tab->table();
        int row = rowOfRun(second);
        QVERIFY(row >= 0);
        QModelIndex cell = table->model()->index(row, JobHistoryModel::Delete);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTRY_COMPARE(tab->model()->rowCount(), 2);
        QCOMPARE(runIds(jobId), (QList<qint64>{first, third}));
        QCOMPARE(rowOfRun(second), -1);

        // The delete button of the third.
        row = rowOfRun(third);
        QVERIFY(row >= 0);
        cell = table->model()->index(row, JobHistoryModel::Delete);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTRY_COMPARE(tab->model()->rowCount(), 1);
        QCOMPARE(runIds(jobId), QList<qint64>{first});
        // The other job's run is kept, and so are both jobs.
        QCOMPARE(runIds(otherJob), QList<qint64>{elsewhere});
        QCOMPARE(Job::getAll().value().size(), 2);
    }
};

QTEST_MAIN(TestJourneyJobFiles)
#include "tst_journey_job_files.moc"
