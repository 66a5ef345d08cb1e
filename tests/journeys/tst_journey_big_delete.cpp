// A user deletes the thousands of files of a folder: Space on "..", the row
// menu's Delete, confirmed. rclone here forgets a finished job two seconds
// after its end, much sooner than such a delete lasts: the delete is still
// recorded as it ended, one Completed entry that counts every file. Then the
// user quits while such a delete is under way, confirming the quit's
// question: the files deleted until then are one stored entry that counts
// exactly the files gone from the disk, and the next start reads it back so.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "support/ui/quit_test_helpers.h"
#include "util/preferences.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>

namespace {
constexpr int kFiles = 4000;
constexpr int kLong = 600000;  // thousands of jobs one after the other on a busy machine

QString nameOf(int i) {
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}

// The stored entries of deletes in the folder `parent` of "work".
QList<DbJobGroupInfo> storedDeletes(const QString& parent) {
    QList<DbJobGroupInfo> deletes;
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    if (rows.ok())
        for (const DbJobGroupInfo& row : rows.value())
            if (row.jobGroupTypeEnum() == JobGroupType::delete_ && row.srcPath() == std::optional<QString>(parent))
                deletes << row;
    return deletes;
}

// The rclone jobs that deletes started, as the log tells them.
QList<qint64> deleteJobsLogged() {
    QList<qint64> ids;
    for (const JobStateLogItem& row : JobStateLogNotifier::instance().state())
        if (row.kind == JobStateLogKind::runStarted && row.jobType == QLatin1String("Delete"))
            ids << row.rcloneJobId;
    return ids;
}
} // namespace

class TestJourneyBigDelete : public JourneyTest {
    Q_OBJECT

    // Space on the ".." row of panel `panel` selects every item of its folder.
    bool selectAllByKeys(int panel, int expected) {
        ExplorerListView* list = j->list(panel);
        ExplorerListTable* table = list->table();
        QWidget* top = j->page()->window();
        top->activateWindow();
        if (!Journey::waitFor([top] { return QApplication::activeWindow() == top; })) return false;
        table->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([table] { return table->hasFocus(); })) return false;
        j->hoverList(panel);
        j->key(Qt::Key_Home);
        if (!Journey::waitFor([table] { return table->currentIndex().row() == 0; })) return false;
        j->key(Qt::Key_Space);
        return Journey::waitFor([&] { return list->selectedItems().size() == expected; });
    }

    // One item at a time: a delete lasts long.
    bool oneAtATime(bool one) {
        const QJsonObject main{{"Transfers", one ? 1 : 4}};
        return j->server().call("options/set", QJsonObject{{"main", main}}).status == 200;
    }

    // Deletes every file of the folder shown in panel 0 through its row menu.
    bool deleteAll(int count, const QString& first) {
        const AppLocalizations& t = AppLocalizations::current();
        return selectAllByKeys(0, count) && j->rightClickRow(0, first) &&
               j->chooseMenuEntry(t.deleteMultipleItems(count)) && j->answerDialog("deleteDialog", t.delete_());
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        // rclone forgets a finished job two seconds after its end.
        j->setServerArgs({"--rc-job-expire-duration", "2s", "--rc-job-expire-interval", "500ms"});
        QVERIFY2(j->start(), qPrintable(j->lastError()));
    }

    void aDeleteLongerThanRcloneRemembersIsRecordedAsItEnded() {
        constexpr int kGone = 600;
        for (int i = 0; i < kGone; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/gone/") + nameOf(i), "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "gone"));
        QVERIFY(oneAtATime(true));
        const auto transfers = qScopeGuard([this] { oneAtATime(false); });
        const QList<qint64> before = deleteJobsLogged();

        QVERIFY(deleteAll(kGone, nameOf(0)));
        QVERIFY(Journey::waitFor([this] { return j->listFolder("work/gone").isEmpty(); }, kLong));
        QVERIFY(Journey::waitFor([] { return !ItemsProgress::instance().anyUnderWay(); }, kLong));
        QVERIFY(j->waitForJobsIdle());

        // rclone no longer knows the delete's first job.
        QList<qint64> started = deleteJobsLogged();
        for (const qint64 id : before)
            started.removeAll(id);
        QCOMPARE(started.size(), kGone);
        const qint64 first = *std::min_element(started.cbegin(), started.cend());
        QCOMPARE(j->server().call("job/status", QJsonObject{{"jobid", first}}).status, 500);

        // One entry, as the delete ended: a success that counts every file.
        const QList<DbJobGroupInfo> stored = storedDeletes("gone");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].totalTransfers(), std::optional<qint64>(kGone));
        QCOMPARE(stored[0].transfers(), std::optional<qint64>(kGone));
        QCOMPARE(stored[0].errors(), std::optional<qint64>(0));
        JobGroupInfoPtr shown;
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupType == JobGroupType::delete_ && g->srcPath == QLatin1String("gone"))
                shown = g;
        QVERIFY(shown);
        const TransferredJobContent row = completedRowsOf(shown).first();
        QCOMPARE(row.statusText(), QStringLiteral("Success"));
        QCOMPARE(row.filesDone, qint64(kGone));
        QCOMPARE(row.filesTotal, qint64(kGone));
        const ItemsProgress::Action& action = ItemsProgress::instance().actions().last();
        QCOMPARE(action.done, kGone);
        QCOMPARE(action.failed, 0);
        ItemsProgress::instance().dismissEnded();
    }

    void aDeleteCutByAQuitIsRecordedWithWhatItDeleted() {
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + nameOf(i), "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        // The delete lasts long enough to quit in its middle.
        QVERIFY(oneAtATime(true));
        const auto transfers = qScopeGuard([this] { oneAtATime(false); });

        QVERIFY(deleteAll(kFiles, nameOf(0)));
        QVERIFY(Journey::waitFor([this] { return j->listFolder("work/many").size() <= kFiles - 20; }));

        // Quit, confirmed; rclone is the test's own and goes on.
        Preferences& prefs = Preferences::instance();
        installConfirmDialog();
        quittest::quitWithoutOtherWindows(&prefs, [](bool) -> QCoro::Task<void> { co_return; });
        const auto noQuit = qScopeGuard([] { quitDependencies() = {}; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing");
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        QVERIFY(Journey::click(question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"))));
        QVERIFY(Journey::waitFor([&] { return quit.done(); }));

        // Part of the folder is gone, the rest is still there.
        const qsizetype left = j->listFolder("work/many").size();
        QVERIFY2(left > 0, "the delete ended before the quit");
        QVERIFY(left < kFiles);
        const qint64 deleted = kFiles - left;
        qInfo("%lld of %d files deleted before the quit", qlonglong(deleted), kFiles);

        // What the quit stored: one delete entry, counting what was deleted.
        const QList<DbJobGroupInfo> stored = storedDeletes("many");
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(stored[0].totalTransfers(), std::optional<qint64>(deleted));
        QCOMPARE(stored[0].transfers(), std::optional<qint64>(deleted));

        // The Completed list as the next start reads it back.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        JobGroupInfoPtr entry;
        for (const JobGroupInfoPtr& g : reloaded.state())
            if (g->jobGroupType == JobGroupType::delete_ && g->srcPath == QLatin1String("many")) entry = g;
        QVERIFY(entry);
        QCOMPARE(entry->outcome, JobOutcome::success);
        QCOMPARE(entry->totalTransfers, deleted);
        QCOMPARE(entry->transfers(), deleted);
        ItemsProgress::instance().dismissEnded();
    }
};

QTEST_MAIN(TestJourneyBigDelete)
#include "tst_journey_big_delete.moc"
