// A start with a long stored history (20,000 entries of earlier runs, made
// directly in the database): the Completed tab lists every entry while the
// window's thread keeps answering, each entry as its row shows it; an
// entry's files are read from the database when it is opened, and a
// database that refuses them is told.
#include "controller/provider/core_transferred_notifier.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "model/job_group_type.h"
#include "support/job_test_helpers.h"
#include "support/refusing_db.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"

#include <algorithm>
#include <ctime>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {
constexpr int kEntries = 20000;
constexpr int kOpened = 777;  // the entry with three files, one failed
constexpr int kRefused = 778; // the entry opened while its files cannot be read

// The CPU time the calling thread used, in nanoseconds.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest the window's thread worked without turning its event loop,
// seen between the ticks of a 10 ms timer. Counted in the thread's own CPU
// time: a machine busy with other work makes the ticks late, not this longer.
class TurnWatch : public QObject {
public:
    TurnWatch() {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_last = threadCpuNs();
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    void tick() {
        const qint64 now = threadCpuNs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QString name(int entry) {
    return QStringLiteral("job/%1").arg(entry);
}
} // namespace

class TestCompletedStoredHistory : public QObject {
    Q_OBJECT
    jobtest::TempDatabase m_db;
    std::unique_ptr<QWidget> m_window;
    JobsTabBarView* m_area = nullptr;

    JobsTabView* completed() const { return m_area->page(JobsTabView::Completed); }

    int rowOf(const QString& group) const {
        const QList<TransferredJobContent> rows = completed()->completedModel()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].isChild && rows[i].sessionId == QLatin1String("earlier") &&
                JobGroupInfo::groupName(rows[i].jobId) == group)
                return i;
        return -1;
    }
    void clickExpand(int row) {
        QTableView* table = completed()->table();
        const QModelIndex cell = completed()->completedModel()->index(row, CompletedModel::Expand);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    }
    QStringList filesShownBelow(int row) const {
        QStringList files;
        const QList<TransferredJobContent> rows = completed()->completedModel()->rows();
        for (int i = row + 1; i < rows.size() && rows[i].isChild; ++i)
            files << rows[i].fileName + QLatin1Char(':') + rows[i].statusText();
        return files;
    }

private slots:
    void initTestCase() {
        // The tables as the program makes them, then an earlier run's history
        // written straight into them: one file per entry, and three for one.
        QVERIFY(DbJobGroupInfo::getAll().ok());
        const QString type = jobGroupTypeLabel(JobGroupType::copy);
        QString error;
        QVERIFY2(
            jobtest::runOnSecondConnection(
                {QStringLiteral("BEGIN"),
                 QStringLiteral(
                     "INSERT INTO JobGroupInfo (sessionId, runKey, jobGroupIdString, srcRemote, srcPath, "
                     "dstRemote, "
                     "dstPath, jobGroupType, startTime, totalBytes, transfers, totalTransfers, transferTime, "
                     "errors, "
                     "visible, bytes, outcome) "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "SELECT 'earlier', '', 'job/' || i, '/data/src', '', '/data/dst', '', '%2', "
                     "strftime('%Y-%m-%dT%H:%M:%f', '2026-01-01', '+' || i || ' seconds'), 11, 1, 1, 0.5, 0, "
                     "1, 11, "
                     "'success' FROM n")
                     .arg(kEntries)
                     .arg(type),
                 QStringLiteral(
                     "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, checked, error, "
                     "started_at, completed_at) SELECT id, 'f' || id || '.txt', 11, 11, 0, '', startTime, "
                     "startTime FROM JobGroupInfo"),
                 QStringLiteral(
                     "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, checked, error) "
                     "SELECT id, 'more.txt', 5, 5, 0, '' FROM JobGroupInfo WHERE jobGroupIdString = '%1'")
                     .arg(name(kOpened)),
                 QStringLiteral(
                     "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, checked, error) "
                     "SELECT id, 'bad.txt', 5, 0, 0, 'permission denied' FROM JobGroupInfo "
                     "WHERE jobGroupIdString = '%1'")
                     .arg(name(kOpened)),
                 QStringLiteral("COMMIT")},
                &error),
            qPrintable(error));
    }
    void cleanupTestCase() { m_window.reset(); }

    // The store is made (as the jobs area makes it) without reading the
    // history; the entries come in while the event loop turns, never held
    // for long, and every one is listed.
    void theHistoryComesInWhileTheWindowAnswers() {
        const qint64 before = threadCpuNs();
        const CoreTransferredNotifier& store = CoreTransferredNotifier::instance();
        const double madeMs = (threadCpuNs() - before) / 1e6;
        QVERIFY2(madeMs < 50, qPrintable(QStringLiteral("the store took %1 ms to make").arg(madeMs)));

        // The window's own making is not the history's: the watch starts
        // before its first turn, when the store may first read.
        TurnWatch watch;
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 500);
        m_window->setPalette(AppTheme::current().palette());
        m_area = new JobsTabBarView({}, m_window.get());
        m_area->resize(1400, 500);
        m_area->selectTab(1);
        QVERIFY(!store.initialized());
        QVERIFY(store.state().isEmpty());
        watch.start();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(store.initialized(), 300000);
        QTRY_COMPARE(completed()->completedModel()->rowCount(), kEntries);
        watch.stop();
        QVERIFY(store.loadError().isEmpty());
        // Its thread's own time between two turns: the history read in one
        // turn holds it for about a second here; in its pages, a few ms. The
        // bound leaves room for a machine busy with other work (the 50 ms
        // goal itself is measured by the benchmarks, not here).
        QVERIFY2(watch.longestMs() <= 200,
                 qPrintable(QStringLiteral("the event loop was held for %1 ms").arg(watch.longestMs())));

        // Newest first, each as its row shows it: the entry with a failed file says so.
        const QList<TransferredJobContent> rows = completed()->completedModel()->rows();
        QCOMPARE(JobGroupInfo::groupName(rows.first().jobId), name(kEntries));
        QCOMPARE(JobGroupInfo::groupName(rows.last().jobId), name(1));
        const TransferredJobContent& failed = rows.at(rowOf(name(kOpened)));
        QVERIFY(failed.failed);
        QVERIFY(failed.statusIsError());
        QVERIFY(!rows.at(rowOf(name(kOpened + 1))).failed);
        // No entry holds its files: they stay in the database until it is opened.
        for (const JobGroupInfoPtr& g : store.state()) {
            QVERIFY(g->transferredOrder.isEmpty());
            QVERIFY(g->storedFiles.has_value());
        }
    }

    // Opening an entry reads its files from the database as it holds them then.
    void anOpenedEntryShowsItsFilesFromTheDatabase() {
        QVERIFY(jobtest::runOnSecondConnection(
            {QStringLiteral("UPDATE TransferredItem SET name = 'renamed-' || name WHERE jobGroupInfoId = "
                            "(SELECT id FROM JobGroupInfo WHERE jobGroupIdString = '%1')")
                 .arg(name(kOpened))}));
        const int row = rowOf(name(kOpened));
        QVERIFY(row >= 0);
        clickExpand(row);
        QTRY_VERIFY(completed()->completedModel()->rows().at(rowOf(name(kOpened))).isExpanded);
        QStringList shown = filesShownBelow(rowOf(name(kOpened)));
        shown.sort();
        QCOMPARE(shown, QStringList({QStringLiteral("renamed-bad.txt:permission denied"),
                                     QStringLiteral("renamed-f%1.txt:Success").arg(kOpened),
                                     QStringLiteral("renamed-more.txt:Success")}));
        // Closed again, it lets its files go.
        clickExpand(rowOf(name(kOpened)));
        QTRY_VERIFY(!completed()->completedModel()->rows().at(rowOf(name(kOpened))).isExpanded);
        QVERIFY(filesShownBelow(rowOf(name(kOpened))).isEmpty());
    }

    // The files cannot be read: the entry stays closed and the user is told
    // the database's reason, never shown an entry without files.
    void filesTheDatabaseRefusesAreTold() {
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("TransferredItem")));
        const int row = rowOf(name(kRefused));
        QVERIFY(row >= 0);
        clickExpand(row);
        QTRY_VERIFY(AlertNotifier::instance().state().show);
        QVERIFY(jobtest::restoreRows(QStringLiteral("TransferredItem")));
        const QString told = AlertNotifier::instance().state().message;
        QVERIFY2(told.contains(QStringLiteral("no such table")), qPrintable(told));
        QVERIFY(!completed()->completedModel()->rows().at(rowOf(name(kRefused))).isExpanded);
        QVERIFY(filesShownBelow(rowOf(name(kRefused))).isEmpty());
        AlertNotifier::instance().clearAlert();
        // Once the database reads them again, the entry opens.
        clickExpand(rowOf(name(kRefused)));
        QTRY_VERIFY(completed()->completedModel()->rows().at(rowOf(name(kRefused))).isExpanded);
        QCOMPARE(filesShownBelow(rowOf(name(kRefused))),
                 QStringList{QStringLiteral("f%1.txt:Success").arg(kRefused)});
    }
};

QTEST_MAIN(TestCompletedStoredHistory)
#include "tst_completed_stored_history.moc"
