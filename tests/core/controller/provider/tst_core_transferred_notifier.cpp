// The completed job groups: refreshed from "core/transferred", saved with their
// files, loaded back at start, groups of different runs kept apart; deletes
// the database refuses keep their entries and say why.
#include "controller/api/api.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"
#include "support/refusing_db.h"
#include "util/alert_provider.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
const char* const kFiles =
    "{\"transferred\":[{\"name\":\"a.txt\",\"size\":3,\"bytes\":3,\"error\":\"\",\"checked\":false,"
    "\"started_at\":\"2026-12-14T12:53:13.620695975Z\",\"completed_at\":\"2026-12-14T12:53:13.745721523Z\","
    "\"group\":\"job/1\"},{\"name\":\"bad.txt\",\"size\":5,\"bytes\":0,\"error\":\"permission denied\","
    "\"group\":\"job/1\"},{\"name\":\"skipped\",\"size\":1,\"bytes\":0,\"error\":\"\"}]}";

qint64 storeRow(const QString& session, const QString& name, const QString& start, qint64 errors = 0,
                bool visible = true) {
    DbJobGroupInfo row;
    row.setSessionId(session);
    row.setJobGroupIdString(name);
    row.setSrcRemote(QStringLiteral("src"));
    row.setDstRemote(QStringLiteral("dst"));
    row.setJobGroupType(QStringLiteral("Sync"));
    row.setStartTime(start);
    row.setErrors(errors);
    row.setVisible(visible);
    return DbJobGroupInfo::insert(row).value();
}
} // namespace

class TestCoreTransferredNotifier : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpStub> m_stub;

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        m_stub = std::make_unique<HttpStub>();
        QVERIFY(m_stub->listen());
        selectAddress(m_stub->address());
        m_stub->setResponse({200, kFiles, false});
    }
    void cleanup() {
        DatabaseProvider::close();
        m_dir.reset();
        m_stub.reset();
    }

    void runningGroupIsListedFirstAndKeepsItsPlace() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/2", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        QCoro::waitFor(completed.coreTransferred(1));
        QCoro::waitFor(completed.coreTransferred(2));
        QCOMPARE(completed.state().size(), 2);
        QCOMPARE(completed.state().first()->jobGroupIdString, QStringLiteral("job/2"));
        completed.toggleExpand(1);
        QCoro::waitFor(completed.coreTransferred(1));
        QCOMPARE(completed.state().size(), 2);
        QCOMPARE(completed.state().last()->jobGroupIdString, QStringLiteral("job/1"));
        QVERIFY(completed.state().last()->isExpanded);
        // Entries with 0 bytes and no error are not files of the job.
        const JobGroupInfoPtr g = completed.state().last();
        QCOMPARE(g->transfers(), 2);
        QCOMPARE(completed.countErrorsForJob(1), 1);
        QCOMPARE(completed.countErrorsForJob(9), 0);
        // A group the table does not know is not listed.
        QCoro::waitFor(completed.coreTransferred(3));
        QCOMPARE(completed.state().size(), 2);
    }

    // Another object of a listed group (same run, key and name) takes that
    // entry's place and keeps whether it is expanded; a new group goes first.
    // Each change says which it was, numbered after the one before.
    void anotherObjectOfAListedGroupTakesItsPlace() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        const auto group = [](const char* name, const char* runKey) {
            JobGroupInfoPtr g = JobGroupInfo::create(name, "s", "", "d", "", JobGroupType::copy,
                                                     QDateTime::currentDateTime(), true);
            g->sessionId = QStringLiteral("run1");
            g->runKey = QString::fromLatin1(runKey);
            return g;
        };
        QList<GroupListEdit> edits;
        connect(&completed, &CoreTransferredNotifier::changed, this, [&] { edits << completed.lastEdit(); });
        const JobGroupInfoPtr a = group("job/1", "k1");
        const JobGroupInfoPtr b = group("job/2", "k2");
        QCoro::waitFor(completed.storeGroup(a));
        QCoro::waitFor(completed.storeGroup(b));
        QCOMPARE(completed.state(), (QList<JobGroupInfoPtr>{b, a}));
        completed.toggleExpand(a);
        // The same name of another run of the program's job is another group.
        const JobGroupInfoPtr other = group("job/1", "k3");
        QCoro::waitFor(completed.storeGroup(other));
        QCOMPARE(completed.state(), (QList<JobGroupInfoPtr>{other, b, a}));

        const JobGroupInfoPtr a2 = group("job/1", "k1");
        QCoro::waitFor(completed.storeGroup(a2));
        QCOMPARE(completed.state(), (QList<JobGroupInfoPtr>{other, b, a2}));
        QVERIFY(a2->isExpanded);
        QVERIFY(!other->isExpanded);

        QCOMPARE(edits.size(), 5);
        for (qsizetype i = 1; i < edits.size(); ++i)
            QCOMPARE(edits[i].serial, edits[i - 1].serial + 1);
        QCOMPARE(edits[0].kind, GroupListEdit::putFirst);
        QCOMPARE(edits[1].kind, GroupListEdit::putFirst);
        QCOMPARE(edits[2].kind, GroupListEdit::inPlace);
        QCOMPARE(edits[2].group, a);
        QCOMPARE(edits[3].kind, GroupListEdit::putFirst);
        QCOMPARE(edits[3].group, other);
        QCOMPARE(edits[4].kind, GroupListEdit::inPlace);
        QCOMPARE(edits[4].group, a2);
        QCOMPARE(edits[4].replaced, a);
        // Outside of `changed` the change is not told.
        QCOMPARE(completed.lastEdit().kind, GroupListEdit::any);
    }

    // A listed run replaced by another object of it stays reachable: a later
    // change of the new object reaches its row, and a third object of the
    // same run takes the second's place (where the first stood).
    void aReplacedGroupKeepsReceivingItsChanges() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        const auto group = [](const char* name, const char* runKey) {
            JobGroupInfoPtr g = JobGroupInfo::create(name, "s", "", "d", "", JobGroupType::copy,
                                                     QDateTime::currentDateTime(), true);
            g->sessionId = QStringLiteral("run1");
            g->runKey = QString::fromLatin1(runKey);
            return g;
        };
        QList<GroupListEdit> edits;
        connect(&completed, &CoreTransferredNotifier::changed, this, [&] { edits << completed.lastEdit(); });
        const JobGroupInfoPtr a = group("job/1", "k1");
        const JobGroupInfoPtr b = group("job/2", "k2");
        QCoro::waitFor(completed.storeGroup(a));
        QCoro::waitFor(completed.storeGroup(b));
        const JobGroupInfoPtr a2 = group("job/1", "k1");
        QCoro::waitFor(completed.storeGroup(a2));
        QCOMPARE(completed.state(), (QList<JobGroupInfoPtr>{b, a2}));

        // The run changes again (its figures, its end): its row hears of it.
        edits.clear();
        a2->bytes = 12345;
        completed.groupChanged(a2);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].kind, GroupListEdit::inPlace);
        QCOMPARE(edits[0].group, a2);
        // The object it replaced is no longer listed: its changes are not told.
        completed.groupChanged(a);
        QCOMPARE(edits.size(), 1);

        // A third object of the same run takes the place of the second.
        const JobGroupInfoPtr a3 = group("job/1", "k1");
        QCoro::waitFor(completed.storeGroup(a3));
        QCOMPARE(completed.state(), (QList<JobGroupInfoPtr>{b, a3}));
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[1].kind, GroupListEdit::inPlace);
        QCOMPARE(edits[1].group, a3);
        QCOMPARE(edits[1].replaced, a2);
        a3->bytes = 99;
        completed.groupChanged(a3);
        QCOMPARE(edits.size(), 3);
        QCOMPARE(edits[2].group, a3);
    }

    // A listed running group whose status cannot be read is marked in the
    // Completed rows built from the list's changes, and the mark goes once
    // rclone answers again; a group that is not listed tells nothing.
    void aListedGroupChangedInPlaceReachesTheRows() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        CompletedRowsBuilder rows;
        QList<GroupListEdit> edits;
        connect(&completed, &CoreTransferredNotifier::changed, this, [&] {
            edits << completed.lastEdit();
            rows.update(completed.state(), completed.lastChangedGroups(), completed.lastEdit());
        });
        const JobGroupInfoPtr group = JobGroupInfo::create("job/1", "s", "", "d", "", JobGroupType::copy,
                                                           QDateTime::currentDateTime(), true);
        group->sessionId = QStringLiteral("run1");
        group->runKey = QStringLiteral("k1");
        QCoro::waitFor(completed.storeGroup(group));
        QCOMPARE(completed.state(), QList<JobGroupInfoPtr>{group});
        QCOMPARE(rows.rows().size(), 1);
        QVERIFY(rows.rows().first().running);
        QVERIFY(!rows.rows().first().statusUnknownSince.isValid());

        const QDateTime since = QDateTime::currentDateTime();
        group->statusUnreadableSince = since;
        completed.groupChanged(group);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.last().kind, GroupListEdit::inPlace);
        QCOMPARE(edits.last().group, group);
        QCOMPARE(rows.rows().size(), 1);
        QCOMPARE(rows.rows().first().statusUnknownSince, since);

        group->statusUnreadableSince = QDateTime();
        completed.groupChanged(group);
        QCOMPARE(edits.size(), 3);
        QCOMPARE(edits.last().kind, GroupListEdit::inPlace);
        QVERIFY(!rows.rows().first().statusUnknownSince.isValid());

        // Not listed: no change is told.
        const JobGroupInfoPtr unlisted = JobGroupInfo::create("job/2", "s", "", "d", "", JobGroupType::copy,
                                                              QDateTime::currentDateTime(), true);
        unlisted->statusUnreadableSince = QDateTime::currentDateTime();
        completed.groupChanged(unlisted);
        QCOMPARE(edits.size(), 3);
        QCOMPARE(completed.state(), QList<JobGroupInfoPtr>{group});
    }

    void savedGroupsComeBackNewestFirst() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::upload, "/", "gd", QDateTime::currentDateTime(),
                                                     "/home/a", "backup"));
        const JobGroupInfoPtr live = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        live->setOutcome(JobOutcome::failed, QStringLiteral("directory not found"));
        live->totalBytes = 8;
        live->transferTime = 1.25;
        QSignalSpy saved(&completed, &CoreTransferredNotifier::saved);
        QCoro::waitFor(completed.coreTransferred(1, true));
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.first().at(1).toBool());
        // Saving again in the same run replaces the row and its files.
        QCoro::waitFor(completed.coreTransferred(1, true));
        const auto rows = DbJobGroupInfo::getAll().value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().sessionId(), std::optional<QString>(Global::sessionId()));
        QCOMPARE(rows.first().errors(), std::optional<qint64>(1));
        QCOMPARE(rows.first().transfers(), std::optional<qint64>(2));
        QCOMPARE(rows.first().jobGroupType(), std::optional<QString>(QStringLiteral("Upload")));
        const auto files = rows.first().getTransferredItems().value();
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.last().startedAt(), std::optional<QString>(QStringLiteral("2026-12-14T12:53:13.621Z")));
        QCOMPARE(files.first().checked(), std::optional<bool>(false));

        // Earlier runs, also named job/1 (rclone restarted and numbered from 1 again).
        storeRow("0ld00001", "job/1", "2026-01-01T10:00:00.000");
        const qint64 old2 = storeRow("0ld00002", "job/1", "2026-02-01T10:00:00.000", 2);
        DbTransferredItem old2File;
        old2File.setJobGroupInfoId(old2);
        old2File.setName(QStringLiteral("old.txt"));
        QVERIFY(DbTransferredItem::insert(old2File).ok());
        storeRow("0ld00003", "job/5", "2026-03-01T10:00:00.000", 0, false);
        storeRow("0ld00004", "job/6", "not a time");
        storeRow("0ld00005", "scheduled", "2026-03-01T10:00:00.000");

        JobGroupManager table2;
        CoreTransferredNotifier reloaded(&table2, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QVERIFY(reloaded.initialized());
        QStringList seen;
        for (const JobGroupInfoPtr& g : reloaded.state())
            seen << g->sessionId + QLatin1Char(' ') + g->jobGroupIdString;
        QCOMPARE(seen, QStringList({Global::sessionId() + " job/1", "0ld00002 job/1", "0ld00001 job/1", "0ld00004 job/6"}));
        const JobGroupInfoPtr mine = reloaded.state().first();
        QCOMPARE(mine->jobGroupType, JobGroupType::upload);
        QCOMPARE(mine->srcPath, QStringLiteral("/home/a"));
        QCOMPARE(mine->transfers(), 2);
        QCOMPARE(mine->transferTime, 1.25);
        QCOMPARE(mine->outcome, JobOutcome::failed);
        QCOMPARE(reloaded.state().at(1)->errors, 2);
        QCOMPARE(reloaded.state().last()->startTime, QDateTime::fromMSecsSinceEpoch(0));
        // Earlier runs' groups do not enter this run's table.
        QCOMPARE(table2.sizeNoWait(), 0);

        // A later job 1 of this run (rclone restarted and numbered from 1
        // again) is another group: it is listed beside the stored one.
        QCoro::waitFor(table2.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d", QDateTime::currentDateTime()));
        QCoro::waitFor(reloaded.coreTransferred(1));
        QCOMPARE(reloaded.state().size(), 5);
        QCOMPARE(reloaded.state().first()->jobGroupType, JobGroupType::copy);
        QCOMPARE(reloaded.state().at(1), mine);

        // Removing an earlier run's entry removes its row and its files: the
        // next start does not bring it back.
        QCOMPARE(reloaded.state().at(2)->sessionId, QStringLiteral("0ld00002"));
        QCoro::waitFor(reloaded.removeGroup(reloaded.state().at(2)));
        QCOMPARE(reloaded.state().size(), 4);
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 5);
        QVERIFY(DbTransferredItem::getAllByJobGroupInfoDbId(old2).value().isEmpty());
        {
            JobGroupManager table3;
            CoreTransferredNotifier nextStart(&table3, false);
            QCoro::waitFor(nextStart.initializeFromDb());
            QStringList after;
            for (const JobGroupInfoPtr& g : nextStart.state())
                after << g->sessionId + QLatin1Char(' ') + g->jobGroupIdString;
            QCOMPARE(after, QStringList({Global::sessionId() + " job/1", "0ld00001 job/1", "0ld00004 job/6"}));
        }
        // The job numbered 1 now is the later one: removing it leaves the stored one.
        QCoro::waitFor(reloaded.removeTransferredItem(1));
        QCOMPARE(reloaded.state().size(), 3);
        QCOMPARE(reloaded.state().first(), mine);
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 5);

        QCoro::waitFor(reloaded.clear());
        QVERIFY(reloaded.state().isEmpty());
        QVERIFY(DbJobGroupInfo::getAll().value().isEmpty());
    }

    // The database refuses to delete: the entry, or the whole list, stays
    // listed and stored, and the user is told why; once it accepts, the
    // same delete goes through.
    void aDeleteTheDatabaseRefusesKeepsTheEntry() {
        const qint64 kept = storeRow("0ld00001", "job/7", "2026-01-01T10:00:00.000");
        DbTransferredItem file;
        file.setJobGroupInfoId(kept);
        file.setName(QStringLiteral("kept.txt"));
        QVERIFY(DbTransferredItem::insert(file).ok());
        storeRow("0ld00002", "job/8", "2026-01-02T10:00:00.000");
        CoreTransferredNotifier completed(nullptr, false);
        QCoro::waitFor(completed.initializeFromDb());
        QCOMPARE(completed.state().size(), 2);
        QVERIFY(jobtest::refuseWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("DELETE"),
                                      QStringLiteral("attempt to write a readonly database")));
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        QSignalSpy refused(&completed, &CoreTransferredNotifier::deleteRefused);

        const JobGroupInfoPtr older = completed.state().last();
        QCoro::waitFor(completed.removeGroup(older));
        QCOMPARE(completed.state().size(), 2);
        QCOMPARE(completed.state().last(), older);
        QCOMPARE(refused.size(), 1);
        QTRY_VERIFY(AlertNotifier::instance().state().show);
        const QString told = AlertNotifier::instance().state().message;
        QVERIFY2(told.contains(QStringLiteral("attempt to write a readonly database")) &&
                     told.contains(QStringLiteral("src")),
                 qPrintable(told));
        AlertNotifier::instance().clearAlert();

        QCoro::waitFor(completed.clear());
        QCOMPARE(completed.state().size(), 2);
        QCOMPARE(refused.size(), 2);
        QTRY_VERIFY(AlertNotifier::instance().state().show);
        QVERIFY(AlertNotifier::instance().state().message.contains(QStringLiteral("attempt to write a readonly database")));
        AlertNotifier::instance().clearAlert();
        // Both groups and the file are still stored.
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 2);
        QCOMPARE(DbTransferredItem::getAllByJobGroupInfoDbId(kept).value().size(), 1);

        QVERIFY(jobtest::allowWrites(QStringLiteral("JobGroupInfo"), QStringLiteral("DELETE")));
        QCoro::waitFor(completed.removeGroup(older));
        QCOMPARE(completed.state().size(), 1);
        QCOMPARE(DbJobGroupInfo::getAll().value().size(), 1);
        QCOMPARE(refused.size(), 2);
        QVERIFY(!AlertNotifier::instance().state().show);
    }

    // An ended entry keeps what its row shows once it is stored: its files
    // are read back from the database when it is opened, and let go again
    // when it is closed. A read the database refuses keeps it closed and
    // tells why.
    void anEndedEntryReadsItsFilesWhenOpened() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d",
                                                     QDateTime::currentDateTime()));
        const JobGroupInfoPtr live = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        // While it runs, a save keeps the files.
        QCoro::waitFor(completed.coreTransferred(1, true));
        // (rclone's entry without a group is another job's.)
        QCOMPARE(live->transferredOrder, QList<QString>({"a.txt", "bad.txt"}));
        live->setOutcome(JobOutcome::success, QString());
        const QList<TransferredJobContent> held = completedRowsOf(live);
        QCOMPARE(held.size(), 1);
        QCoro::waitFor(completed.storeGroup(live));
        QVERIFY(live->storeError.isEmpty());
        QVERIFY(live->transferredOrder.isEmpty());
        QVERIFY(live->transferredItems.isEmpty());
        // Its row shows the same as with the files held.
        QCOMPARE(live->listedFiles(), 2);
        QCOMPARE(live->failedFiles(), 1);
        QCOMPARE(completed.countErrorsForJob(1), 1);
        const QList<TransferredJobContent> closed = completedRowsOf(live);
        QCOMPARE(closed, held);
        QVERIFY(closed.first().failed);
        QCOMPARE(closed.first().filesDone, 2);

        // Opened: read from the database as it holds them now.
        QVERIFY(jobtest::runOnSecondConnection(
            {QStringLiteral("UPDATE TransferredItem SET name = 'now-' || name WHERE name = 'a.txt'")}));
        completed.toggleExpand(live);
        QVERIFY(live->isExpanded);
        QStringList shown;
        for (const TransferredJobContent& r : completedRowsOf(live))
            if (r.isChild) shown << r.fileName + QLatin1Char(':') + r.error;
        // (in the stored order: by start, a file never started first)
        QCOMPARE(shown, QStringList({"bad.txt:permission denied", "now-a.txt:"}));
        completed.toggleExpand(live);
        QVERIFY(!live->isExpanded);
        QVERIFY(live->transferredOrder.isEmpty());
        QCOMPARE(live->listedFiles(), 2);

        // A later save of the entry keeps its stored files.
        live->transferTime = 3.5;
        QCoro::waitFor(completed.storeGroup(live));
        QCOMPARE(DbJobGroupInfo::getAll().value().first().getTransferredItems().value().size(), 2);

        // The files cannot be read: it stays closed and the user is told why.
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("TransferredItem")));
        completed.toggleExpand(live);
        QVERIFY(jobtest::restoreRows(QStringLiteral("TransferredItem")));
        QVERIFY(!live->isExpanded);
        QTRY_VERIFY(AlertNotifier::instance().state().show);
        const QString told = AlertNotifier::instance().state().message;
        QVERIFY2(told.contains(QStringLiteral("no such table")), qPrintable(told));
        AlertNotifier::instance().clearAlert();
        QCOMPARE(live->listedFiles(), 2);
        completed.toggleExpand(live);
        QVERIFY(live->isExpanded);
        QCOMPARE(live->transferredOrder.size(), 2);
    }

    // The user has an entry open while its job runs; its end is stored: the
    // open entry goes on showing its files (and its stored ones are all in
    // the database); closed then, it lets them go.
    void anOpenEntryKeepsItsFilesWhenItsEndIsStored() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d",
                                                     QDateTime::currentDateTime()));
        const JobGroupInfoPtr live = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        QCoro::waitFor(completed.coreTransferred(1, false));
        completed.toggleExpand(live);
        QVERIFY(live->isExpanded);
        const auto shownFiles = [&live] {
            QStringList shown;
            for (const TransferredJobContent& r : completedRowsOf(live))
                if (r.isChild) shown << r.fileName + QLatin1Char(':') + r.error;
            shown.sort();
            return shown;
        };
        const QStringList files({"a.txt:", "bad.txt:permission denied"});
        QCOMPARE(shownFiles(), files);

        live->setOutcome(JobOutcome::success, QString());
        QCoro::waitFor(completed.storeGroup(live));
        QVERIFY2(live->storeError.isEmpty(), qPrintable(live->storeError));
        QVERIFY(live->isExpanded);
        QVERIFY2(shownFiles() == files,
                 qPrintable(QStringLiteral("the open entry shows after its end was stored: [") +
                            shownFiles().join(QStringLiteral(", ")) + u']'));
        QCOMPARE(live->listedFiles(), 2);
        QCOMPARE(DbJobGroupInfo::getAll().value().first().getTransferredItems().value().size(), 2);

        completed.toggleExpand(live);
        QVERIFY(!live->isExpanded);
        QVERIFY(live->transferredOrder.isEmpty());
        QCOMPARE(live->listedFiles(), 2);
    }

    // The last poll of an ended, closed entry adds files without saving them
    // (the monitor's final look at a job): files it already has are counted
    // once, and opening it shows each file once.
    void aPollOfAClosedEntryCountsEachFileOnce() {
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, false);
        QCoro::waitFor(table.addOrUpdateJobGroupInfo("job/1", JobGroupType::copy, "s", "d",
                                                     QDateTime::currentDateTime()));
        const JobGroupInfoPtr live = QCoro::waitFor(table.getJobGroupInfo("job/1"));
        QCoro::waitFor(completed.coreTransferred(1, true));
        live->setOutcome(JobOutcome::failed, QStringLiteral("permission denied"));
        QCoro::waitFor(completed.storeGroup(live));
        QVERIFY(live->storeError.isEmpty());
        QVERIFY(live->storedFiles.has_value());
        QCOMPARE(live->listedFiles(), 2);

        // rclone names a.txt again, with a file the entry did not have.
        m_stub->setResponse(
            {200,
             "{\"transferred\":[{\"name\":\"a.txt\",\"size\":3,\"bytes\":3,\"error\":\"\",\"checked\":false,"
             "\"group\":\"job/1\"},{\"name\":\"new.txt\",\"size\":4,\"bytes\":4,\"error\":\"\","
             "\"checked\":false,\"group\":\"job/1\"}]}",
             false});
        QCoro::waitFor(completed.coreTransferred(1, false));
        QCOMPARE(completed.state(), QList<JobGroupInfoPtr>{live});
        QCOMPARE(live->listedFiles(), 3);
        QCOMPARE(live->failedFiles(), 1);
        QCOMPARE(completed.countErrorsForJob(1), 1);
        const QList<TransferredJobContent> row = completedRowsOf(live);
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.first().filesDone, 3);
        // Nothing of the poll was stored.
        QCOMPARE(DbJobGroupInfo::getAll().value().first().getTransferredItems().value().size(), 2);

        completed.toggleExpand(live);
        QVERIFY(live->isExpanded);
        QStringList shown;
        for (const TransferredJobContent& r : completedRowsOf(live))
            if (r.isChild) shown << r.fileName + QLatin1Char(':') + r.error;
        shown.sort();
        QCOMPARE(shown, QStringList({"a.txt:", "bad.txt:permission denied", "new.txt:"}));
        QCOMPARE(live->listedFiles(), 3);
    }

    // A store made to read the history reads nothing while it is made (the
    // window is shown and answers first): nothing is listed and the database
    // is not asked until the event loop turns; then the entries come.
    void theHistoryIsReadOnceTheEventLoopTurns() {
        storeRow("0ld00001", "job/3", "2026-01-01T10:00:00.000");
        storeRow("0ld00001", "job/4", "2026-01-02T10:00:00.000");
        // Any read of the stored entries now fails.
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("JobGroupInfo")));
        JobGroupManager table;
        CoreTransferredNotifier completed(&table, true);
        QSignalSpy changed(&completed, &CoreTransferredNotifier::changed);
        const bool readable = jobtest::restoreRows(QStringLiteral("JobGroupInfo"));
        QVERIFY2(completed.loadError().isEmpty(),
                 qPrintable(QStringLiteral("read while made: ") + completed.loadError()));
        QVERIFY(!completed.initialized());
        QVERIFY(completed.state().isEmpty());
        QVERIFY(readable);

        QTRY_VERIFY(completed.initialized());
        QVERIFY2(completed.loadError().isEmpty(), qPrintable(completed.loadError()));
        QStringList seen;
        for (const JobGroupInfoPtr& g : completed.state())
            seen << g->jobGroupIdString;
        QCOMPARE(seen, QStringList({"job/4", "job/3"}));
        QVERIFY(!changed.isEmpty());
    }

    void aFileRowWithoutANameDoesNotHideTheRest() {
        const qint64 id = storeRow("0ld00001", "job/3", "2026-01-01T10:00:00.000");
        DbTransferredItem good;
        good.setJobGroupInfoId(id);
        good.setName(QStringLiteral("ok.txt"));
        DbTransferredItem::insert(good);
        DbTransferredItem nameless;
        nameless.setJobGroupInfoId(id);
        nameless.setBytes(3);
        DbTransferredItem::insert(nameless);
        storeRow("0ld00001", "job/4", "2026-01-02T10:00:00.000");
        CoreTransferredNotifier reloaded(nullptr, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QCOMPARE(reloaded.state().size(), 2);
        QCOMPARE(reloaded.state().last()->transfers(), 1);
    }

    // A copy that rclone said completed, whose statistics could never be read
    // (rclone was gone before its last figures were asked): stored and listed
    // with its files and bytes not known, never as 0 of 1 file and 0 B,
    // also after the next start.
    void aRunThatEndedWithoutItsFiguresIsStoredWithoutThem() {
        const JobGroupInfoPtr g = JobGroupInfo::create("job/77", "/", "tmp/a.bin", "/", "tmp/b", JobGroupType::copy,
                                                       QDateTime::currentDateTime(), true);
        g->bytesKnown = false;  // as the monitor makes every new group
        g->totalTransfers = 1;
        g->setOutcome(JobOutcome::success, QString());
        QVERIFY(CoreTransferredNotifier::saveToDb(g));

        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QCOMPARE(reloaded.state().size(), 1);
        const JobGroupInfoPtr stored = reloaded.state().first();
        QCOMPARE(stored->outcome, JobOutcome::success);
        QVERIFY(!stored->bytesKnown);
        QVERIFY(!stored->doneTransfers);
        for (const JobGroupInfoPtr& shown : {g, stored}) {
            const QList<TransferredJobContent> rows = buildCompletedRows({shown});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().getFiles(), QStringLiteral("\u2014/1"));
            QVERIFY2(rows.first().displaySize().startsWith(QStringLiteral("\u2014/")), qPrintable(rows.first().displaySize()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCoreTransferredNotifier)
#include "tst_core_transferred_notifier.moc"
