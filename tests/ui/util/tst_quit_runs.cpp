// Quitting while a copy runs on the program's own rclone, with a real rclone:
// the question says that quitting stops rclone and the job with it and that
// the run is recorded; the run is then cancelled, and its history row and its
// stored group hold how it ended and what it moved (not what it planned), the
// same as the next start of the program reads them back.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/quit_runs.h"
#include "controller/sync_runner.h"
#include "controller/tab_config.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/rclone_settings.h"
#include "util/app_quit.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/own_rclone.h"
#include "support/ui/quit_test_helpers.h"

#include <QDir>
#include <QUrl>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {
// An answer of the embedded rclone, through the program's own client.
QJsonObject call(const QString& endpoint, const QJsonObject& params) { return ownCall(endpoint, params); }

QString shownText(QWidget* dialog) {
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(u'\n');
}
} // namespace

class TestQuitRuns : public QObject {
    Q_OBJECT
    // Between the program and its own rclone (proxy()): every request passes
    // unchanged unless a test holds an answer back.
    OwnRclone m_own;
    RcProxy* m_proxy = nullptr;
    JobStateLogNotifier m_log;
    QWidget m_window;

    QString data(const QString& name) const { return m_own.data(name); }
    Preferences* prefs() { return &m_own.prefs(); }

    // Starts a saved job copying one file of `size` bytes from `src` to `dst`
    // at 256 KiB/s.
    void startSlowCopy(const QString& src, const QString& dst, qint64 size, SlowCopy* copy) {
        rctest::startSlowCopy(m_own, src, dst, size, &m_log, copy);
    }

private slots:
    void initTestCase() {
        // rclone's answers and the stopped jobs' ends are awaited as long as a
        // busy machine needs: what is recorded is about how a job ended, not
        // about how fast rclone said so.
        quitWaits() = QuitWaits{60000, 60000};
        OwnRclone::Options options;
        options.throughProxy = true;
        QVERIFY2(m_own.start(options), qPrintable(m_own.lastError()));
        m_proxy = m_own.proxy();
        quittest::askIn(m_window);
    }

    void cleanupTestCase() {
        quitDependencies() = {};
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_own.stop();
    }

    void aCopyRunningAtQuitIsCancelledAndRecorded() {
        const qint64 size = 8 * 1024 * 1024;
        SlowCopy copy;
        startSlowCopy(QStringLiteral("src"), QStringLiteral("dst"), size, &copy);
        if (QTest::currentTestFailed())
            return;
        const Job& job = copy.job;
        const RunSyncResult& run = copy.run;
        // Under way, and the program has seen part of it moved.
        const JobGroupInfoPtr group = copy.group;

        QList<bool> ends;
        quittest::quitWithoutOtherWindows(prefs(), [&ends](bool kill) -> QCoro::Task<void> {
            ends << kill;
            co_return;
        });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing within 30 s");
        QCOMPARE(quit.questions(), 1);

        // The question says what will happen: rclone stops, and the job with it; the run is recorded.
        const AppLocalizations& t = AppLocalizations::current();
        const QString asked = shownText(DialogHost::instance().topDialog());
        QVERIFY2(asked.contains(t.quitStopsRcloneJobs()), qPrintable(asked));
        QVERIFY2(asked.contains(t.quitRunsRecorded()), qPrintable(asked));
        QVERIFY(!asked.contains(t.confirmCloseAppWhenJobsRunning()));
        QVERIFY(!asked.contains(t.confirmQuitAppAndCancelAllActiveTransfers()));
        const qint64 seen = group->bytes;
        DialogHost::instance().closeTop(QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 60000);
        QCOMPARE(ends, QList<bool>{true});

        // Nothing is followed any more (requests sent before the quit end on
        // their own), and rclone has no running job left.
        QVERIFY(!JobStatusNotifier::instance().isMonitored(run.rcloneJobId));
        QVERIFY(!CoreStatsNotifier::instance().hasJobsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const QJsonObject status = call(QStringLiteral("job/status"), QJsonObject{{"jobid", run.rcloneJobId}});
        QVERIFY(status.value("finished").toBool());
        QVERIFY(!status.value("success").toBool());

        // The history row: cancelled at quit, with what was moved.
        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("error"));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
        const qint64 moved = rows[0].numBytes().value_or(-1);
        QVERIFY2(moved >= seen && moved < size, qPrintable(QString::number(moved)));
        QCOMPARE(moved, group->bytes);

        // The stored group, as the next start reads it: the same end and figures.
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QCOMPARE(back->outcome, JobOutcome::failed);
        QCOMPARE(back->jobError, t.runCancelledAtQuit());
        QCOMPARE(back->bytes, moved);
        QCOMPARE(back->totalBytes, size);
        const TransferredJobContent before = completedRowsOf(group).first();
        const TransferredJobContent after = completedRowsOf(back).first();
        QCOMPARE(after.displaySize(), before.displaySize());
        QCOMPARE(after.getFiles(), before.getFiles());
        QCOMPARE(after.statusText(), QStringLiteral("Error"));
        QVERIFY(QFileInfo(data("dst/big.bin")).size() < size);
    }

    // rclone stops the job as quitting asks, and the job's monitor sees its
    // end before quitting does (rclone's answer to the stop request is held
    // back until the monitor has recorded the run): the run is still recorded
    // as cancelled at quit, not with rclone's own words for a stopped job.
    void aStoppedCopyWhoseEndTheMonitorSeesFirstIsCancelledAtQuit() {
        const qint64 size = 8 * 1024 * 1024;
        SlowCopy copy;
        startSlowCopy(QStringLiteral("src2"), QStringLiteral("dst2"), size, &copy);
        if (QTest::currentTestFailed())
            return;
        const Job& job = copy.job;
        const RunSyncResult& run = copy.run;
        const JobGroupInfoPtr group = copy.group;

        QSignalSpy monitorEnded(&JobStatusNotifier::instance(), &JobStatusNotifier::jobLoopEnded);
        const int stopsBefore = m_proxy->receivedCount("/job/stop");
        m_proxy->setHolding(true, {QByteArray("/job/stop")});
        quittest::quitWithoutOtherWindows(prefs(), [](bool) -> QCoro::Task<void> { co_return; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing within 30 s");
        QCOMPARE(quit.questions(), 1);
        DialogHost::instance().closeTop(QVariant(true));

        // rclone has the stop request; the monitor sees the job end and stops watching it.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->receivedCount("/job/stop"), stopsBefore + 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(monitorEnded.contains(QVariantList{run.rcloneJobId}), 60000);
        QVERIFY(!quit.done());
        // Figures read now are of the stopped job: the run keeps those seen before.
        const qint64 seen = group->bytes;
        QCoro::waitFor(CoreStatsNotifier::instance().coreStat(run.rcloneJobId));
        QCOMPARE(group->totalBytes, size);
        QCOMPARE(group->bytes, seen);
        m_proxy->setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 60000);

        const AppLocalizations& t = AppLocalizations::current();
        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("error"));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
        QCOMPARE(rows[0].numBytes().value_or(-1), seen);
        QCOMPARE(group->outcome, JobOutcome::failed);
        QCOMPARE(group->jobError, t.runCancelledAtQuit());
        const JobGroupInfoPtr back = jobtest::storedGroupAsNextStartReadsIt(group);
        QVERIFY(back);
        QCOMPARE(back->outcome, JobOutcome::failed);
        QCOMPARE(back->jobError, t.runCancelledAtQuit());
        QCOMPARE(back->bytes, seen);
        QCOMPARE(back->totalBytes, size);
        QVERIFY(QFileInfo(data("dst2/big.bin")).size() < size);
    }
    // "Stop rclone with the program" is off: the question says that the run
    // goes on and that the next start follows it (not that it is recorded as
    // cancelled or unseen), and so it is: rclone goes on with it and its
    // history row stays running, saying so.
    void aCopyThatGoesOnAtQuitIsSaidToGoOn() {
        prefs()->setBool(QStringLiteral("vemto.killRcloneWithApp"), false);
        const auto restore = qScopeGuard([this] { prefs()->setBool(QStringLiteral("vemto.killRcloneWithApp"), true); });
        const qint64 size = 8 * 1024 * 1024;
        SlowCopy copy;
        startSlowCopy(QStringLiteral("src4"), QStringLiteral("dst4"), size, &copy);
        if (QTest::currentTestFailed())
            return;
        QList<bool> ends;
        quittest::quitWithoutOtherWindows(prefs(), [&ends](bool kill) -> QCoro::Task<void> {
            ends << kill;
            co_return;
        });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing within 30 s");
        QCOMPARE(quit.questions(), 1);
        const AppLocalizations& t = AppLocalizations::current();
        const QString asked = shownText(DialogHost::instance().topDialog());
        QVERIFY2(asked.contains(t.confirmCloseAppWhenJobsRunning()), qPrintable(asked));
        QVERIFY2(asked.contains(t.quitRunsGoOnFollowed()), qPrintable(asked));
        QVERIFY2(!asked.contains(t.quitRunsRecorded()), qPrintable(asked));
        QVERIFY(!asked.contains(t.quitStopsRcloneJobs()));
        DialogHost::instance().closeTop(QVariant(true));
        QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 60000);
        QCOMPARE(ends, QList<bool>{false});

        // As said: rclone goes on with the copy, and its row waits for the next start.
        const QJsonObject status = call(QStringLiteral("job/status"), QJsonObject{{"jobid", copy.run.rcloneJobId}});
        QVERIFY(!status.value("finished").toBool());
        const QList<History> rows = History::getHistoryOfJob(*copy.job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("running"));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>(t.runStillRunningAtQuit()));
        call(QStringLiteral("job/stop"), QJsonObject{{"jobid", copy.run.rcloneJobId}});
    }

    // The copy completes while quitting waits for the end it asked for (the
    // stop request never reaches rclone): the run is recorded with rclone's
    // final totals, not with the figures seen before the stop.
    void aCopyThatCompletesWhileQuitWaitsKeepsRclonesFinalTotals() {
        const qint64 size = 2 * 1024 * 1024;
        SlowCopy copy;
        startSlowCopy(QStringLiteral("src3"), QStringLiteral("dst3"), size, &copy);
        if (QTest::currentTestFailed())
            return;
        const Job& job = copy.job;
        const JobGroupInfoPtr group = copy.group;

        const int stopsBefore = m_proxy->receivedCount("/job/stop");
        m_proxy->setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/job/stop")
                a.status = 200;
            return a;
        });
        const auto noRule = qScopeGuard([this] { m_proxy->setRule({}); });
        quittest::quitWithoutOtherWindows(prefs(), [](bool) -> QCoro::Task<void> { co_return; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing within 30 s");
        QCOMPARE(quit.questions(), 1);
        DialogHost::instance().closeTop(QVariant(true));
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->receivedCount("/job/stop"), stopsBefore + 1, 60000);
        const qint64 seen = group->bytes;
        QVERIFY(seen < size);
        // Now the copy runs at full speed and completes while quitting waits.
        QVERIFY(call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}}).contains("rate"));
        QTRY_VERIFY_WITH_TIMEOUT(quit.done(), 60000);

        const QList<History> rows = History::getHistoryOfJob(*job.id()).value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("completed"));
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(size));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(group->outcome, JobOutcome::success);
        QCOMPARE(group->bytes, size);
        QCOMPARE(QFileInfo(data("dst3/big.bin")).size(), size);
    }

    // A copy on the program's own rclone, followed there while another
    // connection is selected whose rclone's job numbers reach the copy's:
    // quitting, which stops the own rclone, asks that rclone (not the
    // selected one) to stop it, and the copy, which completes while quitting
    // waits, keeps its own rclone's final totals.
    void aCopyOnTheOwnRcloneIsEndedThereAtQuitWhileAnotherIsSelected() {
        const qint64 size = 2 * 1024 * 1024;
        QVERIFY(writeFile(data("src4/big.bin"), QByteArray(size, 'y')));
        const std::optional<API::Target> own = API::selectedTarget();
        QVERIFY(own);
        QCOMPARE(call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).value("rate").toString(),
                 QStringLiteral("256Ki"));
        const qint64 id = QCoro::waitFor(
            API::syncCopyJob(data("src4"), data("dst4"), JobGroupType::copy, &m_log, {}, own));
        QVERIFY(id > 0);
        JobStatusFetchOptions options;
        options.target = own;
        options.targetPid = m_own.manager().processId();
        const QStringList folders{QStringLiteral("/:") + data("dst4")};
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, folders, data("dst4"), JobGroupType::copy,
                                                                       data("src4"), options));
        const JobGroupInfoPtr group = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
        QVERIFY(group);
        QTRY_VERIFY_WITH_TIMEOUT(group->bytes > 0, 60000);

        // Another connection is selected; its rclone's numbers reach the copy's.
        RcloneServer other;
        QVERIFY2(other.start(), qPrintable(other.lastError()));
        RcProxy toOther(other.address());
        QVERIFY(toOther.listen());
        ConnectionController& connections = ConnectionController::instance();
        const ConnectionInfoPtr ownConnection = connections.selectedConnection();
        const ConnectionInfoPtr otherConnection = connectionTo(other, false, toOther.address().chopped(1));
        QVERIFY(QCoro::waitFor(connections.addConnection(otherConnection)));
        connections.replaceSelectionForTests(otherConnection);
        const auto back = qScopeGuard([&] {
            connections.replaceSelectionForTests(ownConnection);
            QCoro::waitFor(connections.removeConnection(otherConnection));
        });
        const auto newestOfOther = [&other] {
            qint64 newest = 0;
            for (const QJsonValue& v : other.call("job/list").body.value("jobids").toArray())
                newest = std::max(newest, qint64(v.toDouble()));
            return newest;
        };
        while (newestOfOther() < id)
            other.call("rc/noop");

        // rclone takes the stop (answered here without stopping the copy).
        const int stopsBefore = m_proxy->receivedCount("/job/stop");
        m_proxy->setRule([](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/job/stop")
                a.status = 200;
            return a;
        });
        const auto noRule = qScopeGuard([this] { m_proxy->setRule({}); });
        auto recorded = std::make_shared<bool>(false);
        [](std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await recordRunsAtQuit(true);
            *done = true;
        }(recorded);
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy->receivedCount("/job/stop"), stopsBefore + 1, 60000);
        QVERIFY(group->bytes < size);
        // Now the copy runs at full speed and completes while quitting waits.
        const QJsonObject off{{"rate", "off"}};
        QVERIFY(QCoro::waitFor(API::postTo(own, QStringLiteral("core/bwlimit"), off)).ok());
        QTRY_VERIFY_WITH_TIMEOUT(*recorded, 60000);

        QCOMPARE(group->outcome, JobOutcome::success);
        QVERIFY(group->bytesKnown);
        QCOMPARE(group->bytes, size);
        QCOMPARE(QFileInfo(data("dst4/big.bin")).size(), size);
        // Nothing about the copy went to the selected rclone.
        QCOMPARE(toOther.receivedCount("/job/stop"), 0);
        QCOMPARE(toOther.receivedCount("/job/status"), 0);
        QCOMPARE(toOther.receivedCount("/core/stats"), 0);
    }
};

QTEST_MAIN(TestQuitRuns)
#include "tst_quit_runs.moc"
