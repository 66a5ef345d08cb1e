// The Completed tab when the database cannot read the runs of earlier
// sessions: it says so, with the database's reason, where the list would be
// (never "No completed jobs"); this session's runs are listed below the
// notice, and a run the database refuses to store is marked so in its row and
// told in the Log tab.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "support/job_test_helpers.h"
#include "support/refusing_db.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class TestCompletedUnreadable : public QObject {
    Q_OBJECT
    jobtest::TempDatabase m_db;
    std::unique_ptr<QWidget> m_window;
    JobsTabBarView* m_area = nullptr;

    JobsTabView* completed() const { return m_area->page(JobsTabView::Completed); }

private slots:
    void initTestCase() {
        // Tables made, then the one of the completed runs cannot be read.
        QVERIFY(DbJobGroupInfo::getAll().ok());
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("JobGroupInfo")));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 400);
        m_window->setPalette(AppTheme::current().palette());
        m_area = new JobsTabBarView({}, m_window.get());
        m_area->resize(1400, 400);
        m_area->selectTab(1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() {
        m_window.reset();
        jobtest::restoreRows(QStringLiteral("JobGroupInfo"));
    }

    void theListSaysItCouldNotBeRead() {
        const CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        QTRY_VERIFY(store.initialized());
        QVERIFY2(store.loadError().contains(QStringLiteral("no such table")), qPrintable(store.loadError()));
        const QString said = AppLocalizations::current().completedUnreadable(store.loadError());
        QVERIFY(!completed()->showsTable());
        QVERIFY(completed()->emptyText()->isVisibleTo(m_area));
        QCOMPARE(completed()->emptyText()->text(), said);
        QVERIFY(completed()->emptyText()->text() != AppLocalizations::current().noJobsCompleted());
        QVERIFY(!completed()->unreadableNotice()->isVisibleTo(m_area));
    }

    // A run of this session whose store the database refuses: listed, the
    // notice above it, its status saying it is not stored and why.
    void thisSessionsRunIsListedBelowTheNotice() {
        const JobGroupInfoPtr group = JobGroupInfo::create(QStringLiteral("job/4"), QStringLiteral("/data/src"),
                                                           QString(), QStringLiteral("/data/dst"), QString(),
                                                           JobGroupType::sync, QDateTime::currentDateTime(), true);
        group->setOutcome(JobOutcome::success, QString());
        QCoro::waitFor(JobGroupManager::instance().addJobGroupInfo(group));
        const qsizetype logged = JobStateLogNotifier::instance().state().size();
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        QTRY_VERIFY(completed()->showsTable());
        QVERIFY(completed()->unreadableNotice()->isVisibleTo(m_area));
        QCOMPARE(completed()->unreadableNotice()->text(),
                 AppLocalizations::current().completedUnreadable(CoreTransferredNotifier::instance().loadError()));

        const AppLocalizations& t = AppLocalizations::current();
        const QModelIndex status = completed()->completedModel()->index(0, CompletedModel::Status);
        QCOMPARE(status.data(Qt::DisplayRole).toString(), t.runNotStoredStatus(t.success()));
        const QString tip = status.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("no such table")), qPrintable(tip));
        QCOMPARE(status.data(Qt::ForegroundRole).value<QColor>(), AppTheme::current().error);

        // The Log tab says it too.
        const QList<JobStateLogItem>& log = JobStateLogNotifier::instance().state();
        QCOMPARE(log.size(), logged + 1);
        QCOMPARE(log.first().kind, JobStateLogKind::runNotStored);
        const QModelIndex message = m_area->page(JobsTabView::Log)->logModel()->index(0, JobStateLogModel::Message);
        QCOMPARE(message.data(Qt::DisplayRole).toString(), t.runRecordNotStored(QStringLiteral("/data/src \u2192 /data/dst")));
        const QModelIndex details = m_area->page(JobsTabView::Log)->logModel()->index(0, JobStateLogModel::Details);
        QVERIFY(details.data(Qt::DisplayRole).toString().contains(QStringLiteral("no such table")));
    }

    // A run whose end the program did not see, refused by the database too:
    // its status says both, and not "Error".
    void aRunWithAnEndNotSeenSaysSoWhenNotStored() {
        const JobGroupInfoPtr group = JobGroupInfo::create(QStringLiteral("job/5"), QStringLiteral("/lost/src"),
                                                           QString(), QStringLiteral("/lost/dst"), QString(),
                                                           JobGroupType::sync, QDateTime::currentDateTime(), true);
        group->setOutcome(JobOutcome::unknown, AppLocalizations::current().runNoLongerListed());
        QCoro::waitFor(JobGroupManager::instance().addJobGroupInfo(group));
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        CompletedModel* model = completed()->completedModel();
        int row = -1;
        QTRY_VERIFY([&] {
            for (int r = 0; r < model->rowCount(); ++r)
                if (!model->rowAt(r).isChild && model->rowAt(r).srcRemote == QStringLiteral("/lost/src"))
                    row = r;
            return row >= 0;
        }());
        const AppLocalizations& t = AppLocalizations::current();
        const QModelIndex status = model->index(row, CompletedModel::Status);
        QCOMPARE(status.data(Qt::DisplayRole).toString(), t.runNotStoredStatus(t.placeNotKnown()));
        QVERIFY(status.data(Qt::ToolTipRole).toString().contains(QStringLiteral("no such table")));
    }
};

QTEST_MAIN(TestCompletedUnreadable)
#include "tst_completed_unreadable.moc"
