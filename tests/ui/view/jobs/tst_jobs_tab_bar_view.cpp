// The jobs area offscreen with real rclone jobs (slowed): the tabs, the rows
// of running and completed jobs, clearing, double-click, cancel, and the
// models changing rows in place; the keyboard's current cell marked so that
// a user sees it.
#include "controller/api/api_files.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "view/components/cached_text_delegate.h"
#include "view/components/current_cell_delegate.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/components/value_column_widths.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/ui_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/focus_mark.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "l10n/app_localizations.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QTest>
#include <QToolButton>

using namespace rctest;
using namespace uitest;

namespace {

Job makeJob(const QString& src, const QString& dst, const QString& config) {
    return jobtest::makeJob(src, dst, config, 7, QStringLiteral("Area"));
}

void pressFilled(QWidget* dialog, const QString& name) {
    auto* b = dialog->findChild<CustomFilledButton*>(name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
}

// The table's own delegate, noting the cells it drew (with their options) and
// the rows whose cells were asked how wide they want to be.
class WatchingDelegate : public CachedTextDelegate {
public:
    using CachedTextDelegate::CachedTextDelegate;
    QHash<QPersistentModelIndex, QStyleOptionViewItem> drawn;
    mutable QSet<int> measuredRows;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const_cast<WatchingDelegate*>(this)->drawn.insert(i, o);
        CachedTextDelegate::paint(p, o, i);
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        measuredRows.insert(i.row());
        return CachedTextDelegate::sizeHint(o, i);
    }
    // The texts of `columns` in `row` that are not drawn whole, as drawn in the cell's real width.
    QStringList cutTexts(QTableView* table, int row, const QList<int>& columns) {
        QStringList cut;
        for (int c : columns) {
            const QModelIndex cell = table->model()->index(row, c);
            table->scrollTo(cell);
            drawn.clear();
            table->viewport()->grab();
            if (!drawn.contains(cell)) {
                cut << QStringLiteral("(column %1 not drawn)").arg(c);
                continue;
            }
            const QString shown = shownText(drawn.value(cell), cell);
            if (shown != cell.data().toString())
                cut << shown;
        }
        return cut;
    }
};

} // namespace

class TestJobsTabBarView : public QObject {
    Q_OBJECT
    jobtest::JobRunServer m_jobs;
    std::unique_ptr<QWidget> m_window;
    JobsTabBarView* m_area = nullptr;
    QList<QPair<QString, QString>> m_opened;
    JobStateLogNotifier m_log;

    QString data(const QString& name) const { return m_jobs.data(name); }
    JobsTabView* transferring() const { return m_area->page(JobsTabView::Transferring); }
    JobsTabView* completed() const { return m_area->page(JobsTabView::Completed); }

    // Starts a sync of `files` files of `size` bytes each, `transfers` at a time.
    RunSyncResult startSync(const QString& name, int files, int size, int transfers = 4) {
        for (int i = 0; i < files; ++i)
            writeFile(data(name + QStringLiteral("/src/f%1.bin").arg(i)), QByteArray(size, 'x'));
        const Job job = makeJob(data(name + "/src"), data(name + "/dst"),
                                QStringLiteral(R"({"createEmptyDir":false,"transfers":%1})").arg(transfers));
        return QCoro::waitFor(runSync(job, &m_log));
    }

    // The Completed tab's row of `group` in this session, or -1.
    int completedRowOf(const JobGroupInfoPtr& group) const {
        const QList<TransferredJobContent>& rows = completed()->completedModel()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].sessionId == group->sessionId && rows[i].rowKey.endsWith(u'/' + group->jobGroupIdString))
                return i;
        return -1;
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_jobs.start({"--bwlimit", "300k"}), qPrintable(m_jobs.server->lastError()));
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_jobs.stop();
    }
    void init() {
        selectServer(*m_jobs.server, true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 400);
        m_window->setAutoFillBackground(true);
        m_window->setPalette(AppTheme::current().palette());
        m_area = new JobsTabBarView([this](const QString& s, const QString& d) { m_opened << qMakePair(s, d); }, m_window.get());
        m_area->resize(1400, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        m_opened.clear();
    }
    void cleanup() {
        uitest::closeAllDialogs();
        for (const JobStatsItemJobId& e : CoreStatsNotifier::instance().state())
            m_jobs.server->call("job/stop", QJsonObject{{"jobid", e.jobId}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_window.reset();
    }

    void tabWidths() {
        QCOMPARE(qRound(JobsTabBarView::tabWidth(400, 3) * 100), 12267);
        QCOMPARE(JobsTabBarView::tabWidth(400, 2), 150.0);
        QCOMPARE(JobsTabBarView::tabWidth(1400, 3), 150.0);
    }

    void theLogTabFollowsTheSetting() {
        QCOMPARE(m_area->shownTabs().size(), 3);
        m_area->selectTab(2);
        QVERIFY(m_area->clearButton()->isVisibleTo(m_area));
        SettingsController::instance().updateShowJobStateLog(false);
        QCOMPARE(m_area->shownTabs().size(), 2);
        QCOMPARE(m_area->selectedIndex(), 1);  // Completed takes the hidden Log tab's place
        SettingsController::instance().updateShowJobStateLog(true);
        QCOMPARE(m_area->shownTabs().size(), 3);
        m_area->selectTab(0);
        QVERIFY(!m_area->clearButton()->isVisibleTo(m_area));
    }

    void runningJobsWithFilesAndNoJobsAtTheEnd() {
        QVERIFY(transferring()->emptyText()->isVisibleTo(m_area));
        QCOMPARE(transferring()->emptyText()->text(), QStringLiteral("No jobs"));
        QAbstractItemModelTester tester(transferring()->transferringModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 12 MB at 300 kB/s: the run is still going when it is stopped at the
        // end, however long the pictures of the tabs take on a busy machine.
        const RunSyncResult r = startSync("three", 3, 4 * 1024 * 1024, 3);
        QVERIFY2(r.started, qPrintable(r.error));
        // An expanded entry with its three files in transfer: four rows.
        QTRY_COMPARE_WITH_TIMEOUT(transferring()->transferringModel()->rowCount(), 4, 15000);
        QVERIFY(transferring()->showsTable());
        // Updates change rows in place: no reset.
        QSignalSpy resets(transferring()->transferringModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(transferring()->transferringModel(), &QAbstractItemModel::dataChanged);
        QTRY_VERIFY_WITH_TIMEOUT(changes.size() >= 2, 10000);
        QCOMPARE(resets.size(), 0);
        // Collapse: one row.
        transferring()->table()->clicked(transferring()->transferringModel()->index(0, TransferringModel::Expand));
        QCOMPARE(transferring()->transferringModel()->rowCount(), 1);

        // Double-click on the job row opens both sides.
        transferring()->table()->doubleClicked(transferring()->transferringModel()->index(0, TransferringModel::Source));
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].second, data("three/dst"));

        // The three tabs while it runs, light and dark.
        for (const bool dark : {false, true}) {
            uitest::useTheme(m_window.get(), dark);
            for (int tab = 0; tab < 3; ++tab) {
                m_area->selectTab(tab);
                QTRY_VERIFY(m_area->page(m_area->shownTabs().at(tab))->isVisible());
                QVERIFY(m_area->grab().save(grabDir() + QStringLiteral("/jobs-area-%1-%2.png").arg(tab).arg(dark ? "dark" : "light")));
                VERIFY_READABLE(m_area);
            }
        }
        ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
        m_area->selectTab(0);

        // Cancel dialog: Cancel keeps it running, Proceed stops it.
        transferring()->table()->clicked(transferring()->transferringModel()->index(0, TransferringModel::Cancel));
        QVERIFY(openDialog("cancelJobDialog"));
        pressFilled(openDialog("cancelJobDialog"), "cancelButton");
        QVERIFY(!openDialog("cancelJobDialog"));
        QTest::qWait(300);
        QVERIFY(CoreStatsNotifier::instance().hasJobsRunning());
        transferring()->table()->clicked(transferring()->transferringModel()->index(0, TransferringModel::Cancel));
        pressFilled(openDialog("cancelJobDialog"), "proceedButton");
        QVERIFY(!openDialog("cancelJobDialog"));
        // "No jobs" as soon as the last job ends.
        QTRY_VERIFY_WITH_TIMEOUT(!CoreStatsNotifier::instance().hasJobsRunning(), 15000);
        QVERIFY(transferring()->emptyText()->isVisibleTo(m_area));
        // The stopped run is an error in Completed.
        QTRY_VERIFY_WITH_TIMEOUT(completed()->completedModel()->rowCount() >= 1, 10000);
        QCOMPARE(completed()->completedModel()->index(0, CompletedModel::Status).data().toString(), QStringLiteral("Error"));
    }

    void invisibleGroupsNeverShow() {
        QVERIFY(writeFile(data("hidden/src/a.bin"), QByteArray(600 * 1024, 'x')));
        const qint64 id = QCoro::waitFor(API::syncCopyJob(data("hidden/src"), data("hidden/dst"), JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        JobStatusFetchOptions o;
        o.jobGroupVisible = false;
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, {}, data("hidden/dst"), JobGroupType::copy,
                                                                       data("hidden/src"), o));
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().hasJobsRunning(), 10000);
        QTest::qWait(500);
        QCOMPARE(transferring()->transferringModel()->rowCount(), 0);
        m_jobs.server->call("job/stop", QJsonObject{{"jobid", id}});
        QTRY_VERIFY_WITH_TIMEOUT(!CoreStatsNotifier::instance().hasJobsRunning(), 15000);
        QTest::qWait(300);
        for (const TransferredJobContent& row : completed()->completedModel()->rows())
            QVERIFY(row.jobId != id || row.sessionId != Global::sessionId());
    }

    void clearCompletedWhileAJobRuns() {
        const RunSyncResult done = startSync("quick", 1, 10);
        QTRY_VERIFY_WITH_TIMEOUT(!CoreStatsNotifier::instance().hasJobsRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(completed()->completedModel()->rowCount() >= 1, 10000);
        const RunSyncResult running = startSync("slow", 2, 600 * 1024, 1);
        QVERIFY(running.started);
        QTRY_VERIFY_WITH_TIMEOUT(transferring()->transferringModel()->rowCount() >= 1, 10000);
        m_area->selectTab(1);
        QVERIFY(m_area->clearButton()->isVisibleTo(m_area));
        m_area->clearButton()->click();
        QTRY_COMPARE(completed()->completedModel()->rowCount(), 0);
        QVERIFY(completed()->emptyText()->isVisibleTo(m_area));
        QVERIFY(transferring()->transferringModel()->rowCount() >= 1);
        // The running job comes back once its files are fetched again.
        const auto listed = [this](qint64 jobId) {
            for (const TransferredJobContent& row : completed()->completedModel()->rows())
                if (!row.isChild && row.jobId == jobId)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(running.rcloneJobId), 15000);
        Q_UNUSED(done);
    }

    // A listed group that changes in place shows its new figures when the store
    // puts it again, also among many others and while another arrives; only the
    // group put again gets a new row.
    void aGroupPutAgainShowsItsNewFigures() {
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        CompletedModel* model = completed()->completedModel();
        // Runs that have ended (as rclone told).
        const auto groupOf = [](qint64 id) {
            const JobGroupInfoPtr g = JobGroupInfo::create(JobGroupInfo::groupName(id), "left:", "", "right:", "",
                                                           JobGroupType::copy, QDateTime::currentDateTime(), true);
            g->setOutcome(JobOutcome::success, QString());
            return g;
        };
        const auto rowOf = [model](qint64 id) {
            for (const TransferredJobContent& row : model->rows())
                if (!row.isChild && row.jobId == id && row.sessionId == Global::sessionId())
                    return row;
            return TransferredJobContent{};
        };
        QList<JobGroupInfoPtr> groups;
        for (qint64 id = 900001; id <= 900040; ++id) {
            groups << groupOf(id);
            QCoro::waitFor(store.storeGroup(groups.back()));
        }
        const JobGroupInfoPtr deep = groups[2];  // far down the list
        QCOMPARE(rowOf(900003).bytes, 0);
        QCOMPARE(rowOf(900003).statusText(), QStringLiteral("Success"));

        // Another group's figures change in place but it is not put again yet.
        groups[10]->bytes = 99;
        deep->bytes = 5000;
        deep->totalBytes = 6000;
        deep->totalTransfers = 1;
        deep->putTransferredItem(TransferredItem(QString("no space left"), QString("big.bin"), 6000, 5000, true,
                                                 std::nullopt, std::nullopt, QString("job/900003")));
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QCoro::waitFor(store.storeGroup(deep));
        const TransferredJobContent row = rowOf(900003);
        QCOMPARE(row.bytes, 5000);
        QCOMPARE(row.totalBytes, 6000);
        QCOMPARE(row.getFiles(), QStringLiteral("1/1"));
        QCOMPARE(row.statusText(), QStringLiteral("Error"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(model->rows().at(changes[0][0].toModelIndex().row()).jobId, 900003);

        // A new group arrives first; the changed one keeps its place and figures.
        QCoro::waitFor(store.storeGroup(groupOf(900041)));
        QCOMPARE(model->rows().first().jobId, 900041);
        QCOMPARE(rowOf(900003).bytes, 5000);
        // The other changed group shows its figures once it is put again.
        QCoro::waitFor(store.storeGroup(groups[10]));
        QCOMPARE(rowOf(900011).bytes, 99);

        // Expanding the deep group shows its file with rclone's error.
        store.toggleExpand(deep);
        const qsizetype at = model->rows().indexOf(rowOf(900003));
        QVERIFY(at >= 0);
        QCOMPARE(model->rows().at(at + 1).fileName, QStringLiteral("big.bin"));
        QCOMPARE(model->rows().at(at + 1).statusText(), QStringLiteral("no space left"));
        for (const JobGroupInfoPtr& g : groups)
            QCoro::waitFor(store.removeGroup(g));
    }

    // rclone numbers its jobs from 1 again after a restart: two runs of this
    // session under the same job number. A click on one row's expand cell
    // opens that run's files, and its delete cell removes that run only.
    void aReusedJobNumberOpensAndDeletesTheClickedRun() {
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        const QString name = JobGroupInfo::groupName(960001);
        const auto runOf = [&name](const QString& folder) {
            const JobGroupInfoPtr g = JobGroupInfo::create(name, "left:", folder, "right:", folder, JobGroupType::copy,
                                                           QDateTime::currentDateTime(), true);
            g->totalTransfers = 1;
            g->putTransferredItem(TransferredItem(std::nullopt, folder + QStringLiteral(".bin"), 10, 10, true,
                                                  std::nullopt, std::nullopt, name));
            return g;
        };
        const JobGroupInfoPtr first = runOf(QStringLiteral("first"));
        const JobGroupInfoPtr second = runOf(QStringLiteral("second"));
        QVERIFY(first->runKey != second->runKey);
        QCoro::waitFor(store.storeGroup(first));
        QCoro::waitFor(store.storeGroup(second));
        const auto removeBoth = qScopeGuard([&] {
            QCoro::waitFor(store.removeGroup(first));
            QCoro::waitFor(store.removeGroup(second));
        });
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        QTRY_VERIFY(table->isVisible());
        CompletedModel* model = completed()->completedModel();
        const auto rowOf = [model](const JobGroupInfoPtr& g) {
            const QList<TransferredJobContent> rows = model->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (!rows[i].isChild && rows[i].runKey == g->runKey && rows[i].sessionId == g->sessionId)
                    return i;
            return -1;
        };
        const auto click = [table, model](int row, int column) {
            const QModelIndex cell = model->index(row, column);
            table->scrollTo(cell);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        };
        for (const JobGroupInfoPtr& g : {first, second}) {
            QTRY_VERIFY(rowOf(g) >= 0);
            QVERIFY(!model->rows().at(rowOf(g)).isExpanded);
        }

        click(rowOf(second), CompletedModel::Expand);
        QTRY_VERIFY(model->rows().at(rowOf(second)).isExpanded);
        QCOMPARE(model->rows().at(rowOf(second) + 1).fileName, QStringLiteral("second.bin"));
        QVERIFY(!model->rows().at(rowOf(first)).isExpanded);
        click(rowOf(first), CompletedModel::Expand);
        QTRY_VERIFY(model->rows().at(rowOf(first)).isExpanded);
        QCOMPARE(model->rows().at(rowOf(first) + 1).fileName, QStringLiteral("first.bin"));
        QVERIFY(model->rows().at(rowOf(second)).isExpanded);

        click(rowOf(first), CompletedModel::Delete);
        QTRY_VERIFY(!store.state().contains(first));
        QVERIFY(store.state().contains(second));
        QCOMPARE(rowOf(first), -1);
        QVERIFY(rowOf(second) >= 0);
    }

    // The record of a paste whose items were not all sent (the program quit)
    // is no rclone job's: it is listed with its words, and its row's delete
    // button removes it as any other entry's does.
    void anActionsRecordOfUnsentItemsIsListedAndDeleted() {
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        const JobGroupInfoPtr record =
            JobGroupInfo::create(JobGroupInfo::itemsRecordName(970001), QString(), QString(), QStringLiteral("/tmp/into"),
                                 QString(), JobGroupType::copy, QDateTime::currentDateTime(), true);
        record->bytesKnown = false;
        record->totalTransfers = 30;
        record->doneTransfers = 12;
        const QString said = QStringLiteral("Copy to /tmp/into: 12 of 30 items copied; 18 not sent because the program quit");
        record->setOutcome(JobOutcome::failed, said);
        QCoro::waitFor(store.storeGroup(record));
        const auto remove = qScopeGuard([&] { QCoro::waitFor(store.removeGroup(record)); });
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        QTRY_VERIFY(table->isVisible());
        CompletedModel* model = completed()->completedModel();
        const auto rowOf = [model, record] {
            const QList<TransferredJobContent> rows = model->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (!rows[i].isChild && rows[i].runKey == record->runKey && rows[i].sessionId == record->sessionId)
                    return i;
            return -1;
        };
        QTRY_VERIFY(rowOf() >= 0);
        QCOMPARE(model->rows().at(rowOf()).failure, said);
        QCOMPARE(model->rows().at(rowOf()).getFiles(), QStringLiteral("12/30"));

        const QModelIndex cell = model->index(rowOf(), CompletedModel::Delete);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        QTRY_VERIFY(!store.state().contains(record));
        QCOMPARE(rowOf(), -1);
    }

    void aFailedSyncIsAnErrorAlsoAfterARestart() {
        const Job job = makeJob(data("nowhere"), data("nowhere-dst"), R"({"createEmptyDir":false})");
        const RunSyncResult r = QCoro::waitFor(runSync(job, &m_log));
        QVERIFY(r.started);
        QSignalSpy saved(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::saved);
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() >= 1, 15000);
        const auto rowOf = [&r](const QList<TransferredJobContent>& rows) {
            for (const TransferredJobContent& row : rows)
                if (!row.isChild && row.jobId == r.rcloneJobId && row.sessionId == Global::sessionId())
                    return row;
            return TransferredJobContent{};
        };
        QTRY_COMPARE(rowOf(completed()->completedModel()->rows()).statusText(), QStringLiteral("Error"));
        QVERIFY(rowOf(completed()->completedModel()->rows()).failure.contains("directory not found"));
        // A later run of the program reads the group back from the database.
        JobGroupManager otherTable;
        CoreTransferredNotifier restarted(&otherTable, true);
        QTRY_VERIFY(restarted.initialized());
        QCOMPARE(rowOf(buildCompletedRows(restarted.state())).statusText(), QStringLiteral("Error"));
    }

    // A file action on many items is told on the Transfer tab: how many of
    // how many are done, how many failed and each failure with its reason,
    // in the language in force and readable in both themes (pictures in
    // grabs/); once it has ended its lines stay until they are dismissed.
    void manyItemsProgressOnTheTransferTab_data() { uitest::addThemeLanguageRows(); }
    void manyItemsProgressOnTheTransferTab() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_area->resize(1280, 300);
        m_area->selectTab(0);
        ItemsProgress& progress = ItemsProgress::instance();
        progress.dismissEnded();
        const auto forget = qScopeGuard([&progress] {
            for (const ItemsProgress::Action& a : progress.actions())
                progress.stop(a.id);
            progress.dismissEnded();
        });
        const int action = progress.begin(JobGroupType::copy, 3);
        progress.itemEnded(action, false);
        progress.itemEnded(action, true, QStringLiteral("b.txt"), QStringLiteral("object not found"));
        QLabel* text = transferring()->itemsProgressText();
        QToolButton* dismiss = transferring()->itemsProgressDismiss();
        const AppLocalizations& t = AppLocalizations::current();
        QTRY_VERIFY(text->isVisible());
        const QString underWay = t.itemsCopyProgress(2, 3) + QStringLiteral(", ") + t.itemsFailedCount(1) +
                                 QStringLiteral("\n  b.txt: object not found");
        QTRY_COMPARE(text->text(), underWay);
        QVERIFY(!dismiss->isVisible());  // nothing to dismiss while it runs
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("jobs-area-items-progress")));
        const QRect drawn = text->contentsRect();
        const double contrast = uitest::drawnContrast(m_window.get(), text, drawn);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));

        progress.itemEnded(action, false);
        QTRY_VERIFY(dismiss->isVisible());
        QVERIFY(text->text().startsWith(t.itemsCopyProgress(3, 3) + QStringLiteral(", ") + t.itemsFailedCount(1)));
        QCOMPARE(dismiss->text(), t.close());
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QTRY_VERIFY(!text->isVisible());
        QVERIFY(progress.actions().isEmpty());
    }

    // A running job whose status cannot be read, in the Completed tab: its
    // Status cell says so in the language in force, whole and readable in
    // both themes, and its tooltip explains it (pictures in grabs/).
    void aStatusThatCannotBeReadInTheCompletedTab_data() { uitest::addThemeLanguageRows(); }
    void aStatusThatCannotBeReadInTheCompletedTab() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_area->resize(1280, 300);
        const JobGroupInfoPtr group =
            JobGroupInfo::create(QStringLiteral("job/987"), data("watched/src"), QString(), data("watched/dst"),
                                 QString(), JobGroupType::copy, QDateTime::currentDateTime(), true, 4096);
        group->sessionId = Global::sessionId();
        group->statusUnreadableSince = QDateTime::currentDateTime();
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        int at = -1;
        QTRY_VERIFY((at = completedRowOf(group)) >= 0);
        table->scrollTo(table->model()->index(at, CompletedModel::Status));
        const AppLocalizations& t = AppLocalizations::current();
        const QModelIndex cell = table->model()->index(at, CompletedModel::Status);
        QCOMPARE(cell.data().toString(), t.jobStatusUnknownWatching());
        QVERIFY(cell.data(Qt::ToolTipRole).toString().startsWith(t.jobStatusUnknownTip(QString()).left(10)));
        // The whole text fits its column.
        const QRect rect = table->visualRect(cell);
        QVERIFY2(table->fontMetrics().horizontalAdvance(cell.data().toString()) + 8 <= rect.width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px")
                                .arg(table->fontMetrics().horizontalAdvance(cell.data().toString()))
                                .arg(rect.width())));
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("jobs-area-status-unknown")));
        const double contrast = uitest::drawnContrast(m_window.get(), table->viewport(), rect);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        QCoro::waitFor(CoreTransferredNotifier::instance().removeGroup(group));
    }

    // A copy rclone is still running is listed in the Completed tab as
    // running, not as a success, in the language in force, whole and
    // readable in both themes (pictures in grabs/); once it ends, as rclone
    // tells its end.
    //
    // rclone's bandwidth limiter keeps the allowance an idle server did not
    // use (megabytes after a few quiet seconds, which a busy machine spends
    // before this test) and gives it to the next transfer at once: at the
    // case's 300 kB/s this copy could end before its first status answer.
    // The copy is held to a trickle (a new limit starts from an empty
    // allowance) until the test has seen it under way, then let go.
    void aCopyUnderWayReadsAsRunningInTheCompletedTab_data() { uitest::addThemeLanguageRows(); }
    void aCopyUnderWayReadsAsRunningInTheCompletedTab() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_area->resize(1280, 300);
        const auto caseLimit = [this] {
            return m_jobs.server->call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "300k"}}).status == 200;
        };
        const auto restoreLimit = qScopeGuard([&] { caseLimit(); });
        QCOMPARE(m_jobs.server->call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "16k"}}).status, 200);
        const QString name = QStringLiteral("underway-") + QString::fromLatin1(QTest::currentDataTag());
        const RunSyncResult r = startSync(name, 1, 1536 * 1024, 1);
        QVERIFY2(r.started, qPrintable(r.error));
        const JobGroupInfoPtr group =
            JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.rcloneJobId));
        QVERIFY(group);
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        const AppLocalizations& t = AppLocalizations::current();
        int at = -1;
        QTRY_VERIFY((at = completedRowOf(group)) >= 0);
        // Part of it moved, the rest still to come: it runs.
        QTRY_VERIFY(group->bytes > 0 && group->bytes < group->totalBytes);
        QVERIFY((at = completedRowOf(group)) >= 0);
        QVERIFY(CoreStatsNotifier::instance().hasJobsRunning());
        const QModelIndex cell = table->model()->index(at, CompletedModel::Status);
        table->scrollTo(cell);
        QCOMPARE(cell.data().toString(), t.running());
        QVERIFY(cell.data().toString() != t.success());
        const QRect rect = table->visualRect(cell);
        QVERIFY2(table->fontMetrics().horizontalAdvance(cell.data().toString()) + 8 <= rect.width(),
                 qPrintable(QStringLiteral("%1 px of text in %2 px")
                                .arg(table->fontMetrics().horizontalAdvance(cell.data().toString()))
                                .arg(rect.width())));
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("jobs-area-running")));
        const double contrast = uitest::drawnContrast(m_window.get(), table->viewport(), rect);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        // Let go, it ends; rclone tells its end: a success.
        QVERIFY(caseLimit());
        QTRY_VERIFY(group->outcome == JobOutcome::success);
        QTRY_VERIFY((at = completedRowOf(group)) >= 0 &&
                    table->model()->index(at, CompletedModel::Status).data().toString() == t.success());
        QTRY_VERIFY(JobStatusNotifier::instance().idle());
    }

    // A row's menu (the menu key on a Completed row) is drawn in the theme in
    // force: dark on the dark theme, light on the light one, and every entry
    // whole and readable, English and German.
    void theRowMenuFollowsTheTheme_data() { uitest::addThemeLanguageRows(); }
    void theRowMenuFollowsTheTheme() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        const JobGroupInfoPtr group =
            JobGroupInfo::create(QStringLiteral("job/988"), data("menu/src"), QString(), data("menu/dst"), QString(),
                                 JobGroupType::copy, QDateTime::currentDateTime(), true, 4096);
        group->sessionId = Global::sessionId();
        group->outcome = JobOutcome::success;
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        const auto removeGroup =
            qScopeGuard([&] { QCoro::waitFor(CoreTransferredNotifier::instance().removeGroup(group)); });
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        int at = -1;
        QTRY_VERIFY((at = completedRowOf(group)) >= 0);
        table->setFocus(Qt::OtherFocusReason);
        table->setCurrentIndex(table->model()->index(at, CompletedModel::Source));
        QTest::keyClick(table, Qt::Key_Menu);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        const auto closeMenu = qScopeGuard([menu] { menu->close(); });
        QTRY_VERIFY(menu->isVisible() && !menu->actions().isEmpty());
        const QStringList problems = uitest::menuProblems(menu);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The menu's own background, right of the last entry's text.
        const QImage picture = menu->grab().toImage();
        const QRect last = menu->actionGeometry(menu->actions().last());
        const qreal dpr = picture.devicePixelRatio();
        const QColor background = picture.pixelColor(int((last.right() - 4) * dpr), int(last.center().y() * dpr));
        const QColor window = row.theme().palette().color(QPalette::Window);
        QVERIFY2(std::abs(background.lightness() - window.lightness()) < 60,
                 qPrintable(QStringLiteral("menu %1 on a window of %2").arg(background.name(), window.name())));
        // The entry the keys are on stands out from the others: Return runs it.
        QAction* first = menu->actions().first();
        menu->setActiveAction(first);
        QTRY_COMPARE(menu->activeAction(), first);
        const QImage marked = menu->grab().toImage();
        const QRect entry = menu->actionGeometry(first);
        const QColor active = marked.pixelColor(int((entry.right() - 4) * dpr), int(entry.center().y() * dpr));
        QVERIFY2(active != background,
                 qPrintable(QStringLiteral("the chosen entry is drawn %1 like the menu").arg(active.name())));
        // ... by a mark a user sees: 3:1 against the menu, at the entry's right
        // end (past its text), in both themes.
        const QRect end(entry.right() - 8, entry.center().y() - 4, 9, 8);
        double mark = 0;
        QTRY_VERIFY2((mark = uitest::markContrast(menu, menu, end, 0)) >= 3.0,
                     qPrintable(QStringLiteral("the chosen entry's mark: %1:1").arg(mark, 0, 'f', 2)));
        // The other entries show none.
        const QRect other = menu->actionGeometry(menu->actions().last());
        QVERIFY(uitest::markContrast(menu, menu, QRect(other.right() - 8, other.center().y() - 4, 9, 8), 0) < 1.5);
    }

    // The Completed table draws its cells through a delegate that keeps their
    // laid-out texts. A group whose figures change shows its new figures (what
    // the model gives is what the delegate drew), and every cell is drawn pixel
    // for pixel as the style draws it itself, before and after the change, in
    // both themes, English and German (places cut in the middle and the
    // error colour included).
    void aChangedGroupShowsItsNewFiguresInTheTable_data() { uitest::addThemeLanguageRows(); }
    void aChangedGroupShowsItsNewFiguresInTheTable() {
        const uitest::ThemeLanguageRow look;
        uitest::dressLikeRoot(m_window.get(), look.theme());
        m_area->resize(1280, 300);
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        QList<JobGroupInfoPtr> groups;
        const auto removeGroups = qScopeGuard([&] {
            for (const JobGroupInfoPtr& g : groups)
                QCoro::waitFor(store.removeGroup(g));
        });
        for (qint64 id = 950001; id <= 950008; ++id) {
            const QString source = id % 2 ? QStringLiteral("left:photos/a-folder-name-long-enough-to-be-cut/%1").arg(id)
                                           : QStringLiteral("left:docs/%1").arg(id);
            groups << JobGroupInfo::create(JobGroupInfo::groupName(id), source, "", "right:", "", JobGroupType::copy,
                                           QDateTime::currentDateTime(), true);
            QCoro::waitFor(store.storeGroup(groups.back()));
        }
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        QTRY_VERIFY(table->isVisible());
        auto* cached = qobject_cast<CachedTextDelegate*>(table->itemDelegate());
        QVERIFY(cached);
        CompletedModel* model = completed()->completedModel();
        const auto rowOf = [model](qint64 id) {
            const QList<TransferredJobContent> rows = model->rows();
            for (int i = 0; i < rows.size(); ++i)
                if (!rows[i].isChild && rows[i].jobId == id && rows[i].sessionId == Global::sessionId())
                    return i;
            return -1;
        };
        // The table as drawn, and as the style draws it with a plain delegate
        // (the places cut in the middle, as the table cuts them).
        class PlacesCutInTheMiddle : public QStyledItemDelegate {
        protected:
            void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
                QStyledItemDelegate::initStyleOption(option, index);
                if (index.column() == CompletedModel::Source || index.column() == CompletedModel::Destination)
                    option->textElideMode = Qt::ElideMiddle;
            }
        };
        const auto drawn = [table] { return table->viewport()->grab().toImage(); };
        const auto drawnByTheStyle = [table, &drawn] {
            QAbstractItemDelegate* own = table->itemDelegate();
            PlacesCutInTheMiddle plain;
            table->setItemDelegate(&plain);
            const QImage picture = drawn();
            table->setItemDelegate(own);
            return picture;
        };
        QCOMPARE(drawn(), drawnByTheStyle());
        {
            // Rows lower than their text: each cell's text is cut at its
            // cell's edges, as the style cuts it, never drawn over the next.
            QHeaderView* rows = table->verticalHeader();
            const int minimum = rows->minimumSectionSize();
            const int height = rows->defaultSectionSize();
            const QHeaderView::ResizeMode mode = rows->sectionResizeMode(0);
            const auto restore = qScopeGuard([&] {
                rows->setSectionResizeMode(mode);
                rows->setMinimumSectionSize(minimum);
                rows->setDefaultSectionSize(height);
            });
            rows->setSectionResizeMode(QHeaderView::Fixed);
            rows->setMinimumSectionSize(1);
            rows->setDefaultSectionSize(std::max(2, QFontMetrics(table->font()).height() / 2));
            QVERIFY(table->rowHeight(0) < QFontMetrics(table->font()).height());
            QCOMPARE(drawn(), drawnByTheStyle());
        }
        const int changed = rowOf(950007);
        QVERIFY(changed >= 0);
        QVERIFY(table->visualRect(model->index(changed, CompletedModel::Files)).intersects(table->viewport()->rect()));

        // Its figures change in place: bytes, file count and status.
        const JobGroupInfoPtr group = groups[6];
        group->bytes = 5000;
        group->totalBytes = 6000;
        group->totalTransfers = 1;
        group->putTransferredItem(TransferredItem(QString("no space left"), QString("big.bin"), 6000, 5000, true,
                                                  std::nullopt, std::nullopt, QString("job/950007")));
        QCoro::waitFor(store.storeGroup(group));
        QCOMPARE(rowOf(950007), changed);
        const QModelIndex files = model->index(changed, CompletedModel::Files);
        const QModelIndex status = model->index(changed, CompletedModel::Status);
        const QModelIndex size = model->index(changed, CompletedModel::Size);
        QCOMPARE(files.data().toString(), QStringLiteral("1/1"));
        QCOMPARE(status.data().toString(), AppLocalizations::current().error());
        QVERIFY(size.data().toString() != model->index(rowOf(950005), CompletedModel::Size).data().toString());
        // What the delegate drew in those cells, read in the options the view gave it.
        QHash<QPersistentModelIndex, QStyleOptionViewItem> options;
        class Spy : public CurrentCellDelegate {
        public:
            Spy(QHash<QPersistentModelIndex, QStyleOptionViewItem>& seen, QObject* parent)
                : CurrentCellDelegate(parent), m_seen(seen) {
                setMiddleElidedColumns({CompletedModel::Source, CompletedModel::Destination});
            }
            void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
                m_seen.insert(i, o);
                CurrentCellDelegate::paint(p, o, i);
            }
            QHash<QPersistentModelIndex, QStyleOptionViewItem>& m_seen;
        };
        // A delegate of its own that drew the old figures first, as the table's had.
        auto* spy = new Spy(options, table);
        QAbstractItemDelegate* own = table->itemDelegate();
        table->setItemDelegate(spy);
        const auto putBack = qScopeGuard([&] { table->setItemDelegate(own); });
        group->bytes = 0;
        group->totalBytes = 0;
        QCoro::waitFor(store.storeGroup(group));
        const QString oldSize = size.data().toString();
        drawn();
        group->bytes = 5000;
        group->totalBytes = 6000;
        QCoro::waitFor(store.storeGroup(group));
        QVERIFY(size.data().toString() != oldSize);
        options.clear();
        drawn();
        for (const QModelIndex& cell : {files, status, size}) {
            QVERIFY(options.contains(cell));
            QCOMPARE(spy->shownText(options.value(cell), cell), cell.data().toString());
        }
        // A cut place shows its start, the ellipsis and its end.
        const QModelIndex place = model->index(rowOf(950005), CompletedModel::Source);
        const QString whole = place.data().toString();
        const QString cut = spy->shownText(options.value(place), place);
        const qsizetype dots = cut.indexOf(QChar(0x2026));
        QVERIFY2(dots > 0 && dots < cut.size() - 1 && whole.startsWith(cut.left(dots)) &&
                     whole.endsWith(cut.mid(dots + 1)),
                 qPrintable(cut));
        table->setItemDelegate(own);
        QCOMPARE(drawn(), drawnByTheStyle());
    }

    void logRowsAndTimeSort() {
        JobStateLogNotifier::instance().clear();
        JobStateLogNotifier::instance().addJobStateLog("INFO", "Copy", OperationStatus::success, "{}");
        QTest::qWait(5);
        JobStateLogNotifier::instance().addJobStateLog("ERROR", "Sync", OperationStatus::failed, "Status Code: 500");
        JobsTabView* log = m_area->page(JobsTabView::Log);
        QCOMPARE(log->logModel()->rowCount(), 2);
        QCOMPARE(log->table()->model()->index(0, JobStateLogModel::Message).data().toString(),
                 QStringLiteral("Failed to complete Sync request."));
        // A cell is heard with its row: "ERROR" with the job's type and what happened.
        const QModelIndex level = log->table()->model()->index(0, JobStateLogModel::EventType);
        QCOMPARE(level.data().toString(), QStringLiteral("ERROR"));
        const QString heard = level.data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(heard.contains(QStringLiteral("Sync")) && heard.contains(QStringLiteral("Failed to complete Sync request.")) &&
                     !heard.contains(QStringLiteral("ERROR")),
                 qPrintable(heard));
        log->table()->horizontalHeader()->sectionClicked(JobStateLogModel::Time);
        QCOMPARE(log->table()->model()->index(0, JobStateLogModel::JobType).data().toString(), QStringLiteral("Copy"));
        log->table()->horizontalHeader()->sectionClicked(JobStateLogModel::Message);  // not sortable
        QCOMPARE(log->table()->model()->index(0, JobStateLogModel::JobType).data().toString(), QStringLiteral("Copy"));
        m_area->selectTab(2);
        m_area->clearButton()->click();
        QCOMPARE(log->logModel()->rowCount(), 0);
        QCOMPARE(log->emptyText()->text(), QStringLiteral("No logs"));
    }

    // Every column title shows whole in German too ("Geschwindigkeit", "Verbleibende Zeit").
    // At 1024 × 768 the Completed tab shows every value of a finished sync
    // whole (its type, size, speed, times), as the delegate draws it in the
    // cell's real width, and every column title whole; a place may be cut.
    // Also when the language changes with the run listed: its German words
    // are longer, and the columns are measured again.
    void completedValuesAreWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("switchAfter");
        QTest::addColumn<QString>("speed");       // as the run is first listed
        QTest::addColumn<QString>("speedAfter");  // in the language in force at the end
        QTest::newRow("en") << "en" << false << "10.20 MB/s" << "10.20 MB/s";
        QTest::newRow("de") << "de" << false << "10,20 MB/s" << "10,20 MB/s";
        QTest::newRow("fr") << "fr" << false << "10,20 MB/s" << "10,20 MB/s";
        QTest::newRow("de after the run") << "de" << true << "10.20 MB/s" << "10,20 MB/s";
        QTest::newRow("fr after the run") << "fr" << true << "10.20 MB/s" << "10,20 MB/s";
    }
    void completedValuesAreWhole() {
        QFETCH(QString, language);
        QFETCH(bool, switchAfter);
        QFETCH(QString, speed);
        QFETCH(QString, speedAfter);
        if (!switchAfter)
            AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        m_window->resize(1024, 300);
        m_area->resize(1024, 300);
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        const JobGroupInfoPtr group =
            JobGroupInfo::create(JobGroupInfo::groupName(960001), "dataalias", "/cmpA", "dataalias", "/cmpB",
                                 JobGroupType::sync, QDateTime::currentDateTime(), true);
        group->bytes = 133693440;  // 127.5 MB
        group->totalBytes = 133693440;
        group->transferTime = 12.5;
        group->totalTransfers = 1234;
        group->doneTransfers = 1234;
        group->setOutcome(JobOutcome::success, QString());
        QCoro::waitFor(store.storeGroup(group));
        const auto removeGroup = qScopeGuard([&] { QCoro::waitFor(store.removeGroup(group)); });
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        QTRY_VERIFY(table->isVisible());
        CompletedModel* model = completed()->completedModel();
        int row = -1;
        const QList<TransferredJobContent> rows = model->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].isChild && rows[i].jobId == 960001)
                row = i;
        QVERIFY(row >= 0);
        // A finished group's speed is its average, not rclone's last 0.
        // Its decimals as the language in force writes them.
        QCOMPARE(model->index(row, CompletedModel::Speed).data().toString(), speed);
        if (switchAfter) {
            QCoreApplication::processEvents();
            AppLanguage::instance().setApplicationLocale(QLocale(language));
        }
        QTRY_COMPARE(model->index(row, CompletedModel::Speed).data().toString(), speedAfter);
        QHash<QPersistentModelIndex, QStyleOptionViewItem> options;
        class Spy : public CurrentCellDelegate {
        public:
            Spy(QHash<QPersistentModelIndex, QStyleOptionViewItem>& seen, QObject* parent)
                : CurrentCellDelegate(parent), m_seen(seen) {
                setMiddleElidedColumns({CompletedModel::Source, CompletedModel::Destination});
            }
            void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
                m_seen.insert(i, o);
                CurrentCellDelegate::paint(p, o, i);
            }
            QHash<QPersistentModelIndex, QStyleOptionViewItem>& m_seen;
        };
        auto* spy = new Spy(options, table);
        QAbstractItemDelegate* own = table->itemDelegate();
        table->setItemDelegate(spy);
        const auto putBack = qScopeGuard([&] { table->setItemDelegate(own); });
        QHeaderView* header = table->horizontalHeader();
        const auto cutTexts = [&] {
            QStringList cut;
            for (int c : {int(CompletedModel::Job), int(CompletedModel::StartedAt), int(CompletedModel::TimeSpent),
                          int(CompletedModel::Files), int(CompletedModel::Size), int(CompletedModel::Speed),
                          int(CompletedModel::JobId)}) {
                const QModelIndex cell = model->index(row, c);
                table->scrollTo(cell);
                options.clear();
                table->viewport()->grab();
                if (!options.contains(cell)) {
                    cut << QStringLiteral("(column %1 not drawn)").arg(c);
                    continue;
                }
                const QString shown = spy->shownText(options.value(cell), cell);
                if (shown != cell.data().toString())
                    cut << shown;
                const QString title = model->headerData(c, Qt::Horizontal).toString();
                if (header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title) + 4)
                    cut << title;
            }
            return cut;
        };
        QStringList cut;
        QTRY_VERIFY2((cut = cutTexts()).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        // The places' titles are whole too, and a short place ("dataalias:/cmpA") is
        // never cut to a letter or two: at least 110 px each.
        for (int c : {int(CompletedModel::Source), int(CompletedModel::Destination)}) {
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(c) >= header->fontMetrics().horizontalAdvance(title) + 4 &&
                         header->sectionSize(c) >= 110,
                     qPrintable(QStringLiteral("%1: %2 px").arg(title).arg(header->sectionSize(c))));
        }
    }

    // A run that arrives in a long Completed list is measured alone: the runs
    // already listed are not asked for their widths again, so its cost does
    // not grow with the list; a longer value it brings (a long job number)
    // still widens its column, whole, and a shorter one narrows nothing.
    void anArrivingRunIsMeasuredAlone() {
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        CompletedModel* model = completed()->completedModel();
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        QList<JobGroupInfoPtr> groups;
        const auto removeGroups = qScopeGuard([&] {
            for (const JobGroupInfoPtr& g : std::as_const(groups))
                QCoro::waitFor(store.removeGroup(g));
        });
        const auto arrive = [&](qint64 id) {
            const JobGroupInfoPtr group =
                JobGroupInfo::create(JobGroupInfo::groupName(id), "left", "/a", "right", "/b", JobGroupType::copy,
                                     QDateTime::currentDateTime(), true);
            group->bytes = 1024;
            group->totalBytes = 1024;
            group->totalTransfers = 1;
            group->doneTransfers = 1;
            group->transferTime = 1;
            group->setOutcome(JobOutcome::success, QString());
            QCoro::waitFor(store.storeGroup(group));
            groups << group;
            return group;
        };
        for (int i = 0; i < 150; ++i)
            arrive(970000 + i);
        QTRY_VERIFY(table->isVisible() && model->rowCount() >= 150);
        auto* watching = new WatchingDelegate(table);
        QAbstractItemDelegate* own = table->itemDelegate();
        table->setItemDelegate(watching);
        const auto putBack = qScopeGuard([&] { table->setItemDelegate(own); });
        QHeaderView* header = table->horizontalHeader();
        const int idWidth = header->sectionSize(CompletedModel::JobId);
        const QList<int> values{CompletedModel::Job, CompletedModel::StartedAt, CompletedModel::TimeSpent,
                                CompletedModel::Files, CompletedModel::Size, CompletedModel::Speed,
                                CompletedModel::JobId};

        // What the 150 arrivals set going (measured in turns on a busy
        // machine) ends before the one run arrives.
        auto* widths = table->findChild<ValueColumnWidths*>();
        QVERIFY(widths);
        QTRY_VERIFY2_WITH_TIMEOUT(!widths->measuring(), "the arrivals' rows are never all measured", 60000);

        // A job number far wider than its column's own width.
        watching->measuredRows.clear();
        const int listed = model->rowCount();
        const JobGroupInfoPtr wide = arrive(98765432101234);
        QTRY_COMPARE(model->rowCount(), listed + 1);
        const int row = completedRowOf(wide);
        QVERIFY(row >= 0);
        QStringList cut;
        QTRY_VERIFY2((cut = watching->cutTexts(table, row, values)).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        QVERIFY(header->sectionSize(CompletedModel::JobId) > idWidth);
        QCOMPARE(watching->measuredRows, QSet<int>{row});

        // A short one after it: measured alone again, and the wide column stays as it is.
        const int widened = header->sectionSize(CompletedModel::JobId);
        QCoreApplication::processEvents();
        watching->measuredRows.clear();
        const JobGroupInfoPtr narrow = arrive(970999);
        QCoreApplication::processEvents();
        QCOMPARE(watching->measuredRows, QSet<int>{completedRowOf(narrow)});
        QCOMPARE(header->sectionSize(CompletedModel::JobId), widened);
        QTRY_VERIFY2((cut = watching->cutTexts(table, completedRowOf(wide), values)).isEmpty(),
                     qPrintable(cut.join(QStringLiteral(" | "))));
    }

    // The Completed tab in the width the program's window of 1280 px gives the
    // jobs area (its margins of 10 px each side): every column of a run's row
    // shows without scrolling sideways, its Delete button included, every
    // title whole, in English and in German (longer titles); the places take
    // what is left and are cut in the middle, their start and their last
    // folder both shown.
    void theCompletedRowsFitTheWindow_data() { uitest::addThemeLanguageRows(); }
    void theCompletedRowsFitTheWindow() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_area->resize(1260, 300);
        CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        const QString deep = QStringLiteral("/2026/holidays/norway/day-03/raw-originals/camera-two/final-selection");
        QList<JobGroupInfoPtr> groups;
        const auto removeGroups = qScopeGuard([&] {
            for (const JobGroupInfoPtr& g : std::as_const(groups))
                QCoro::waitFor(store.removeGroup(g));
        });
        const JobGroupType types[] = {JobGroupType::sync, JobGroupType::copy, JobGroupType::move};
        for (int i = 0; i < 3; ++i) {
            const JobGroupInfoPtr g = JobGroupInfo::create(JobGroupInfo::groupName(991000 + i),
                                                           QStringLiteral("photo-archive"), deep,
                                                           QStringLiteral("offsite-backup"), deep + QStringLiteral("-copy"),
                                                           types[i], QDateTime::currentDateTime(), true);
            g->bytes = 734003200;
            g->totalBytes = 734003200;
            g->totalTransfers = 1284;
            g->doneTransfers = 1284;
            g->transferTime = 3725;
            g->setOutcome(JobOutcome::success, QString());
            QCoro::waitFor(store.storeGroup(g));
            groups << g;
        }
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        CompletedModel* model = completed()->completedModel();
        QTRY_VERIFY(table->isVisible());
        QList<int> rows;
        for (const JobGroupInfoPtr& g : std::as_const(groups)) {
            int at = -1;
            QTRY_VERIFY((at = completedRowOf(g)) >= 0);
            rows << at;
        }
        QHeaderView* header = table->horizontalHeader();
        auto* cells = qobject_cast<CachedTextDelegate*>(table->itemDelegate());
        QVERIFY(cells);
        // The text a cell shows, as the table draws it in its column's width.
        const auto shownOf = [&](const QModelIndex& cell) {
            QStyleOptionViewItem option;
            option.initFrom(table);
            option.widget = table;
            option.rect = table->visualRect(cell);
            option.font = table->font();
            option.textElideMode = table->textElideMode();
            option.decorationSize = table->iconSize();
            return cells->shownText(option, cell);
        };
        // What of the rows a user could not see or read without scrolling sideways.
        const auto notShown = [&] {
            QStringList out;
            if (table->horizontalScrollBar()->maximum() > 0)
                out << QStringLiteral("scrolls sideways by %1 px").arg(table->horizontalScrollBar()->maximum());
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString title = model->headerData(c, Qt::Horizontal).toString();
                if (header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title) + 4)
                    out << QStringLiteral("title %1 in %2 px").arg(title).arg(header->sectionSize(c));
                if (header->sectionViewportPosition(c) + header->sectionSize(c) > table->viewport()->width())
                    out << QStringLiteral("column %1 (%2) past the edge").arg(c).arg(title);
            }
            for (int r : rows) {
                const QRect del = table->visualRect(model->index(r, CompletedModel::Delete));
                if (!table->viewport()->rect().contains(del))
                    out << QStringLiteral("Delete of row %1 at %2..%3 of %4 px")
                               .arg(r).arg(del.left()).arg(del.right()).arg(table->viewport()->width());
                // The values (a type, a time, counts, a size, a speed) whole.
                for (const int c : {int(CompletedModel::Job), int(CompletedModel::Status), int(CompletedModel::StartedAt),
                                    int(CompletedModel::TimeSpent), int(CompletedModel::Files),
                                    int(CompletedModel::Size), int(CompletedModel::Speed), int(CompletedModel::JobId)}) {
                    const QModelIndex cell = model->index(r, c);
                    const QString shown = shownOf(cell);
                    if (shown != cell.data().toString())
                        out << QStringLiteral("%1 shown as %2").arg(cell.data().toString(), shown);
                }
            }
            return out;
        };
        QStringList problems;
        QTRY_VERIFY2((problems = notShown()).isEmpty(), qPrintable(problems.join(QStringLiteral(" | "))));
        // A place too long for its column: cut in the middle.
        for (const int c : {int(CompletedModel::Source), int(CompletedModel::Destination)}) {
            const QModelIndex cell = model->index(rows.first(), c);
            const QString whole = cell.data().toString();
            const QString shown = shownOf(cell);
            QVERIFY2(shown != whole && shown.startsWith(whole.left(6)) && shown.endsWith(whole.right(6)) &&
                         shown.contains(QChar(0x2026)),
                     qPrintable(QStringLiteral("%1 shown as %2").arg(whole, shown)));
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), whole);
        }
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("jobs-area-completed-fit")));
        // Still so once the window has been narrower and is wide again.
        m_area->resize(900, 300);
        QTRY_VERIFY(table->viewport()->width() < 1000);
        m_area->resize(1260, 300);
        QTRY_VERIFY2((problems = notShown()).isEmpty(), qPrintable(problems.join(QStringLiteral(" | "))));
    }

    void columnTitlesFitInGerman() {
        const auto cutTitles = [this] {
            QStringList cut;
            for (JobsTabView* page : {transferring(), completed(), m_area->page(JobsTabView::Log)}) {
                QHeaderView* header = page->table()->horizontalHeader();
                QAbstractItemModel* m = page->table()->model();
                for (int c = 0; c < m->columnCount(); ++c) {
                    const QString title = m->headerData(c, Qt::Horizontal).toString();
                    if (!title.isEmpty() && header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title) + 4)
                        cut << QStringLiteral("%1 (%2 px)").arg(title).arg(header->sectionSize(c));
                }
            }
            return cut;
        };
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        QTRY_VERIFY2(cutTitles().isEmpty(), qPrintable(cutTitles().join(QStringLiteral(", "))));
        QCOMPARE(transferring()->table()->model()->headerData(TransferringModel::Speed, Qt::Horizontal).toString(),
                 QStringLiteral("Geschwindigkeit"));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Back in English the columns have their own widths again.
        QTRY_COMPARE(transferring()->table()->horizontalHeader()->sectionSize(TransferringModel::Speed),
                     TransferringModel::columnWidth(TransferringModel::Speed));
    }

    // A dry run reads as one, and every operation in the log in the window's language.
    void logRowsInTheWindowsLanguage() {
        JobStateLogNotifier::instance().clear();
        JobStateLogNotifier::instance().addJobStateLog("INFO", "Dry run", OperationStatus::success, "/a \u2192 b:");
        JobsTabView* log = m_area->page(JobsTabView::Log);
        QAbstractItemModel* m = log->table()->model();
        QCOMPARE(m->index(0, JobStateLogModel::JobType).data().toString(), QStringLiteral("Dry run"));
        QCOMPARE(m->index(0, JobStateLogModel::Message).data().toString(),
                 QStringLiteral("Dry run request completed successfully."));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const QString type = m->index(0, JobStateLogModel::JobType).data().toString();
        const QString message = m->index(0, JobStateLogModel::Message).data().toString();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(type, QStringLiteral("Probelauf"));
        QCOMPARE(message, QStringLiteral("Anfrage Probelauf erfolgreich abgeschlossen."));
        JobStateLogNotifier::instance().clear();
    }

    // A started job and a run that ended read in words: what started or ended,
    // the job's name and how it went; rclone's raw answer never shows.
    void logRowsOfRunsInWords() {
        JobStateLogNotifier& notifier = JobStateLogNotifier::instance();
        notifier.clear();
        addJobStartedLog(&notifier, "Sync", 12, "{\"jobid\":12}");
        notifier.addRunEnded("Sync", false, "Nightly", "/home/ann \u2192 work:backup");
        notifier.addRunEnded("Dry run", true, "Nightly", "directory not found");
        notifier.addRunEnded("Sync", true, "Nightly", "directory not found");
        JobsTabView* log = m_area->page(JobsTabView::Log);
        QAbstractItemModel* m = log->table()->model();
        QCOMPARE(m->rowCount(), 4);
        // Rows as the table shows them (type | message | details), in text order.
        const auto rows = [m] {
            QStringList out;
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, JobStateLogModel::JobType).data().toString() + " | " +
                           m->index(r, JobStateLogModel::Message).data().toString() + " | " +
                           m->index(r, JobStateLogModel::Details).data().toString();
            out.sort();
            return out;
        };
        QCOMPARE(rows(), (QStringList{"Dry run | Dry run \"Nightly\" failed. | directory not found",
                                      "Sync | Sync \"Nightly\" failed. | directory not found",
                                      "Sync | Sync \"Nightly\" finished. | /home/ann \u2192 work:backup",
                                      "Sync | Sync started. | rclone job 12"}));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const QStringList german = rows();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(german, (QStringList{"Probelauf | Probelauf „Nightly“ fehlgeschlagen. | directory not found",
                                      "Synchronisieren | Synchronisieren gestartet. | rclone-Auftrag 12",
                                      "Synchronisieren | Synchronisieren „Nightly“ abgeschlossen. | /home/ann \u2192 work:backup",
                                      "Synchronisieren | Synchronisieren „Nightly“ fehlgeschlagen. | directory not found"}));
        notifier.clear();
    }

    // Mounts and the connection's test are named in the window's language too.
    void logOperationNamesInGerman() {
        JobStateLogNotifier& notifier = JobStateLogNotifier::instance();
        notifier.clear();
        notifier.addJobStateLog("INFO", "Mount", OperationStatus::success, "");
        notifier.addJobStateLog("ERROR", "Unmount", OperationStatus::failed, "Status Code: 500");
        notifier.addJobStateLog("ERROR", "getVersion timed out", OperationStatus::exception, "timed out");
        QAbstractItemModel* m = m_area->page(JobsTabView::Log)->table()->model();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        QStringList types;
        for (int r = 0; r < m->rowCount(); ++r)
            types << m->index(r, JobStateLogModel::JobType).data().toString();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        types.sort();
        QCOMPARE(types, (QStringList{"Aushängen", "Einhängen", "Verbindungstest"}));
        notifier.clear();
    }

    // The cell the keys are on in the Completed table is outlined, at least
    // 3:1 against the table it stands on, in both themes (measured on
    // pictures of the window with the keys there and without them); the cell
    // beside it shows no outline. Pictures in grabs/jobs-area-focus-mark-*.
    void theCurrentCellIsOutlined_data() { uitest::addThemeLanguageRows(); }
    void theCurrentCellIsOutlined() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_area->resize(1280, 300);
        const JobGroupInfoPtr group =
            JobGroupInfo::create(QStringLiteral("job/989"), data("mark/src"), QString(), data("mark/dst"), QString(),
                                 JobGroupType::copy, QDateTime::currentDateTime(), true, 4096);
        group->sessionId = Global::sessionId();
        group->outcome = JobOutcome::success;
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        const auto removeGroup =
            qScopeGuard([&] { QCoro::waitFor(CoreTransferredNotifier::instance().removeGroup(group)); });
        m_area->selectTab(1);
        QTableView* table = completed()->table();
        int at = -1;
        QTRY_VERIFY((at = completedRowOf(group)) >= 0);
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        table->setCurrentIndex(table->model()->index(at, CompletedModel::Job));
        QTest::keyClick(table, Qt::Key_Right);  // the keys go on to the Source cell
        const QModelIndex current = table->model()->index(at, CompletedModel::Source);
        QCOMPARE(table->currentIndex(), current);
        const auto inWindow = [&](const QModelIndex& cell) {
            const QRect r = table->visualRect(cell);
            return QRect(table->viewport()->mapTo(m_window.get(), r.topLeft()), r.size());
        };
        const QImage marked = m_window->grab().toImage();
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("jobs-area-focus-mark")));
        // The same window with the keys elsewhere.
        m_area->clearButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!table->hasFocus());
        const QImage plain = m_window->grab().toImage();
        const uitest::FocusMark mark = uitest::measureFocusMark(marked, plain, inWindow(current));
        qInfo("RESULT completed-focus-mark-%s %.2f", QTest::currentDataTag(), mark.contrast);
        QVERIFY2(mark.outlined >= 0.9 && mark.contrast >= 3.0,
                 qPrintable(QStringLiteral("outlined %1, %2:1").arg(mark.outlined).arg(mark.contrast, 0, 'f', 2)));
        const uitest::FocusMark beside =
            uitest::measureFocusMark(marked, plain, inWindow(table->model()->index(at, CompletedModel::Destination)));
        QVERIFY2(beside.outlined < 0.5, qPrintable(QString::number(beside.outlined)));
    }
};

QTEST_MAIN(TestJobsTabBarView)
#include "tst_jobs_tab_bar_view.moc"
