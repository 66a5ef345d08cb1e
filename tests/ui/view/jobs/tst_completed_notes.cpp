// The Completed tab tells why a run ended so whenever that is known, also of
// a run that ended well: where its end was read (rclone's statistics, after
// the program was closed) is in the tooltip of its status, as the user
// hovers it, for an entry stored by an earlier run of the program as for one
// of this run.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "support/job_test_helpers.h"

#include <QTest>

class TestCompletedNotes : public QObject {
    Q_OBJECT
    jobtest::TempDatabase m_db;
    std::unique_ptr<QWidget> m_window;
    JobsTabBarView* m_area = nullptr;

    CompletedModel* completed() const { return m_area->page(JobsTabView::Completed)->completedModel(); }
    // The Completed tab's row of the run from `src`, or -1.
    int rowOf(const QString& src) const {
        for (int r = 0; r < completed()->rowCount(); ++r) {
            const TransferredJobContent c = completed()->rowAt(r);
            if (!c.isChild && c.srcRemote == src)
                return r;
        }
        return -1;
    }

private slots:
    void initTestCase() {
        // An earlier run of the program read the end of a run from rclone's
        // statistics (the run went on over a quit and ended while the program
        // was closed): a success, stored with where its end was read.
        DbJobGroupInfo entry;
        entry.setSessionId(QStringLiteral("an-earlier-run"));
        entry.setRunKey(QStringLiteral("2"));
        entry.setJobGroupIdString(JobGroupInfo::groupName(17));
        entry.setSrcRemote(QStringLiteral("/earlier/src"));
        entry.setDstRemote(QStringLiteral("/earlier/dst"));
        entry.setJobGroupTypeEnum(JobGroupType::sync);
        entry.setStartTimeAsDateTime(QDateTime::currentDateTime().addSecs(-3600));
        entry.setTotalBytes(400005);
        entry.setBytes(400005);
        entry.setTransfers(2);
        entry.setTotalTransfers(2);
        entry.setTransferTime(4.0);
        entry.setErrors(0);
        entry.setVisible(true);
        entry.setOutcome(QStringLiteral("success"));
        entry.setFailure(AppLocalizations::current().runEndReadFromStats());
        entry.setRcloneGroup(QStringLiteral("run-earlier"));
        QVERIFY(DbJobGroupInfo::saveWithItems(entry, {}).ok());

        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 400);
        m_window->setPalette(AppTheme::current().palette());
        m_area = new JobsTabBarView({}, m_window.get());
        m_area->resize(1400, 400);
        m_area->selectTab(1);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(CoreTransferredNotifier::instance().initialized());
    }
    void cleanupTestCase() { m_window.reset(); }

    // The stored entry, as the next start lists it.
    void aStoredSuccessReadFromStatisticsSaysSoInItsTooltip() {
        const AppLocalizations& t = AppLocalizations::current();
        QTRY_VERIFY(rowOf(QStringLiteral("/earlier/src")) >= 0);
        const QModelIndex status = completed()->index(rowOf(QStringLiteral("/earlier/src")), CompletedModel::Status);
        QCOMPARE(status.data(Qt::DisplayRole).toString(), t.success());
        const QString tip = status.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(t.runEndReadFromStats()), qPrintable(tip));
    }

    // A run of this session that ended well with a note: the note is its tooltip.
    void thisSessionsSuccessWithANoteSaysItInItsTooltip() {
        const AppLocalizations& t = AppLocalizations::current();
        const JobGroupInfoPtr group = JobGroupInfo::create(QStringLiteral("job/23"), QStringLiteral("/now/src"),
                                                           QString(), QStringLiteral("/now/dst"), QString(),
                                                           JobGroupType::sync, QDateTime::currentDateTime(), true);
        group->setOutcome(JobOutcome::success, t.runEndReadFromStats());
        QCoro::waitFor(JobGroupManager::instance().addJobGroupInfo(group));
        QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(group));
        QTRY_VERIFY(rowOf(QStringLiteral("/now/src")) >= 0);
        const QModelIndex status = completed()->index(rowOf(QStringLiteral("/now/src")), CompletedModel::Status);
        QCOMPARE(status.data(Qt::DisplayRole).toString(), t.success());
        const QString tip = status.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(t.runEndReadFromStats()), qPrintable(tip));
        // It was stored with its note: the next start shows the same.
        bool stored = false;
        for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
            if (g.srcRemote() == std::optional<QString>(QStringLiteral("/now/src"))) {
                stored = true;
                QCOMPARE(g.failure(), std::optional<QString>(t.runEndReadFromStats()));
            }
        QVERIFY(stored);
    }

    // A run whose end the program did not see reads "not known", in the
    // page's own colour, with why in its tooltip; a run rclone said failed
    // still reads as an error, in the error colour.
    void anEndNotSeenReadsNotKnownAndAFailureReadsError() {
        const AppLocalizations& t = AppLocalizations::current();
        const JobGroupInfoPtr lost = JobGroupInfo::create(QStringLiteral("job/31"), QStringLiteral("/lost/src"),
                                                          QString(), QStringLiteral("/lost/dst"), QString(),
                                                          JobGroupType::sync, QDateTime::currentDateTime(), true);
        lost->setOutcome(JobOutcome::unknown, t.runNoLongerListed());
        const JobGroupInfoPtr failed = JobGroupInfo::create(QStringLiteral("job/32"), QStringLiteral("/failed/src"),
                                                            QString(), QStringLiteral("/failed/dst"), QString(),
                                                            JobGroupType::sync, QDateTime::currentDateTime(), true);
        failed->setOutcome(JobOutcome::failed, QStringLiteral("directory not found"));
        for (const JobGroupInfoPtr& g : {lost, failed}) {
            QCoro::waitFor(JobGroupManager::instance().addJobGroupInfo(g));
            QCoro::waitFor(CoreTransferredNotifier::instance().storeGroup(g));
        }
        QTRY_VERIFY(rowOf(QStringLiteral("/lost/src")) >= 0 && rowOf(QStringLiteral("/failed/src")) >= 0);
        const QColor errorColour = AppTheme::current().error;

        const QModelIndex unknown = completed()->index(rowOf(QStringLiteral("/lost/src")), CompletedModel::Status);
        QCOMPARE(unknown.data(Qt::DisplayRole).toString(), t.placeNotKnown());
        QVERIFY(unknown.data(Qt::ForegroundRole).value<QColor>() != errorColour);
        const QString why = unknown.data(Qt::ToolTipRole).toString();
        QVERIFY2(why.contains(t.runNoLongerListed()), qPrintable(why));
        const QString heard = completed()->index(unknown.row(), CompletedModel::Job).data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(heard.contains(t.placeNotKnown()), qPrintable(heard));
        QVERIFY2(!heard.contains(t.error()), qPrintable(heard));

        const QModelIndex error = completed()->index(rowOf(QStringLiteral("/failed/src")), CompletedModel::Status);
        QCOMPARE(error.data(Qt::DisplayRole).toString(), t.error());
        QCOMPARE(error.data(Qt::ForegroundRole).value<QColor>(), errorColour);
        QVERIFY(error.data(Qt::ToolTipRole).toString().contains(QStringLiteral("directory not found")));
    }
};

QTEST_MAIN(TestCompletedNotes)
#include "tst_completed_notes.moc"
