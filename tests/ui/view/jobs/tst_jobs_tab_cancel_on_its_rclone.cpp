// Cancel in the Transfer tab stops the job on the rclone that runs it. Two
// real rclones, each behind a proxy that counts what the program sends it,
// whose job numbers meet: a slow copy runs on the first as job N while the
// second connection is selected, and the second runs a copy of its own as
// job N. Cancel → Proceed on the first's row stops the first's copy and
// nothing else (no request reaches the second). A stop its rclone does not
// take is told to the user, and the copy goes on. A double click on the row
// opens the job's folders only while its own connection is selected.
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "l10n/app_localizations.h"
#include "support/fake_secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui_test_helpers.h"
#include "util/alert_provider.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace rctest;

namespace {

ConnectionInfoPtr connectionNamed(const QString& name, const RcloneServer& server, const RcProxy& proxy) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = proxy.address().chopped(1);
    f.userName = server.user();
    f.password = server.pass();
    f.useAccount = true;
    return ConnectionInfo::create(f);
}

// The newest job number `server` has given (every call is one; the list's own included).
qint64 newestJobId(const RcloneServer& server) {
    qint64 newest = 0;
    for (const QJsonValue& v : server.call("job/list").body.value("jobids").toArray())
        newest = std::max(newest, qint64(v.toDouble()));
    return newest;
}

// rclone's status of its job `id`, as "running", "success" or "failed: <error>".
QString statusOf(const RcloneServer& server, qint64 id) {
    const RcloneServer::Reply r = server.call("job/status", QJsonObject{{"jobid", id}});
    if (r.status != 200) return QStringLiteral("status %1").arg(r.status);
    if (!r.body.value("finished").toBool()) return QStringLiteral("running");
    if (r.body.value("success").toBool()) return QStringLiteral("success");
    return QStringLiteral("failed: ") + r.body.value("error").toString();
}

void pressFilled(QWidget* dialog, const QString& name) {
    QVERIFY(dialog);
    auto* b = dialog->findChild<CustomFilledButton*>(name);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace

class TestJobsTabCancelOnItsRclone : public QObject {
    Q_OBJECT
    jobtest::TempDatabase m_database;
    TempPrefs m_prefs;
    std::shared_ptr<FakeSecretStore> m_secrets;
    RcloneServer m_a;
    RcloneServer m_b;
    std::unique_ptr<RcProxy> m_proxyA;
    std::unique_ptr<RcProxy> m_proxyB;
    ConnectionInfoPtr m_toA;
    ConnectionInfoPtr m_toB;
    std::unique_ptr<QWidget> m_window;
    JobsTabBarView* m_area = nullptr;
    JobStateLogNotifier m_log;
    QList<QPair<QString, QString>> m_opened;  // what a double click opened

    JobsTabView* transferring() const { return m_area->page(JobsTabView::Transferring); }

    // The Transfer tab's row of job `id` (not a file's row), or -1.
    int rowOf(qint64 id) const {
        TransferringModel* model = transferring()->transferringModel();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->rowAt(i).jobId == id && !model->rowAt(i).isChild) return i;
        return -1;
    }

    // A copy of `size` bytes at 100 KiB/s on the first rclone, started and
    // followed there; its job number, which the second rclone's next job
    // takes (the first's numbers run ahead). 0 when it did not start.
    qint64 slowCopyOnAWithBAhead(const QString& name, int size) {
        if (!rctest::writeFile(m_a.dataDir() + "/" + name + "/src/big.bin", QByteArray(size, 'a'))) return 0;
        if (m_a.call("core/bwlimit", QJsonObject{{"rate", "100k"}}).status != 200) return 0;
        // The first rclone's numbers run ahead of the second's.
        const qint64 bNewest = newestJobId(m_b);
        while (newestJobId(m_a) < bNewest + 20)
            m_a.call("rc/noop");
        ConnectionController::instance().replaceSelectionForTests(m_toA);
        const std::optional<API::Target> onA = API::selectedTarget();
        if (!onA) return 0;
        const QString dst = m_a.dataDir() + "/" + name + "/dst";
        const qint64 id = QCoro::waitFor(
            API::syncCopyJob(m_a.dataDir() + "/" + name + "/src", dst, JobGroupType::copy, &m_log, {}, onA));
        if (id <= 0) return 0;
        JobStatusFetchOptions options;
        options.target = onA;
        const QStringList paths{QStringLiteral("/:") + dst};
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, paths, dst, JobGroupType::copy,
                                                                       QString(), options));
        // The second connection is selected from now on.
        ConnectionController::instance().replaceSelectionForTests(m_toB);
        return id;
    }

    // The second rclone's next job gets number `id`: a copy of its own (not
    // the program's) of `size` bytes at 100 KiB/s. Whether it got that number.
    bool copyOnBAs(qint64 id, const QString& name, int size) {
        if (!rctest::writeFile(m_b.dataDir() + "/" + name + "/src/own.bin", QByteArray(size, 'b'))) return false;
        if (m_b.call("core/bwlimit", QJsonObject{{"rate", "100k"}}).status != 200) return false;
        for (qint64 n = newestJobId(m_b) + 1; n < id; ++n)
            m_b.call("rc/noop");
        const RcloneServer::Reply run = m_b.call("sync/copy", QJsonObject{{"srcFs", m_b.dataDir() + "/" + name + "/src"},
                                                                       {"dstFs", m_b.dataDir() + "/" + name + "/dst"},
                                                                       {"_async", true}});
        if (run.body.value("jobid").toInteger() != id)
            qWarning() << "the second rclone's copy is job" << run.body.value("jobid").toInteger() << "not" << id;
        return run.status == 200 && run.body.value("jobid").toInteger() == id;
    }

    // Cancel → Proceed on the Transfer tab's row of job `id`.
    void cancelRow(qint64 id) {
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(id) >= 0, 30000);
        const QModelIndex cancel = transferring()->transferringModel()->index(rowOf(id), TransferringModel::Cancel);
        transferring()->table()->clicked(cancel);
        QTRY_VERIFY(uitest::openDialog("cancelJobDialog"));
        pressFilled(uitest::openDialog("cancelJobDialog"), "proceedButton");
        QTRY_VERIFY(!uitest::openDialog("cancelJobDialog"));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_a.start(), qPrintable(m_a.lastError()));
        QVERIFY2(m_b.start(), qPrintable(m_b.lastError()));
        m_proxyA = std::make_unique<RcProxy>(m_a.url());
        m_proxyB = std::make_unique<RcProxy>(m_b.url());
        QVERIFY(m_proxyA->listen());
        QVERIFY(m_proxyB->listen());
        m_secrets = installFakeSecretStore();
        jobtest::watchJobsClosely();
        ConnectionController& connections = ConnectionController::instance();
        QCoro::waitFor(connections.init(&m_prefs.prefs()));
        m_toA = connectionNamed(QStringLiteral("First"), m_a, *m_proxyA);
        m_toB = connectionNamed(QStringLiteral("Second"), m_b, *m_proxyB);
        connections.replaceSelectionForTests(m_toA);
        QVERIFY(QCoro::waitFor(connections.addConnection(m_toA)));
        QVERIFY(QCoro::waitFor(connections.addConnection(m_toB)));
    }
    void cleanupTestCase() {
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        m_b.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 120000);
        ConnectionController& connections = ConnectionController::instance();
        QCoro::waitFor(connections.removeConnection(m_toB));
        QCoro::waitFor(connections.removeConnection(m_toA));
    }
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 400);
        m_opened.clear();
        m_area = new JobsTabBarView([this](const QString& s, const QString& d) { m_opened << qMakePair(s, d); },
                                    m_window.get());
        m_area->resize(1400, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        m_area->selectTab(0);
    }
    void cleanup() {
        uitest::closeAllDialogs();
        m_proxyA->clearFaults();
        m_proxyB->clearFaults();
        for (const qint64 id : JobStatusNotifier::instance().monitoredServers().keys())
            m_a.call("job/stop", QJsonObject{{"jobid", id}});
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        m_b.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 120000);
        m_window.reset();
    }

    // The first rclone's copy is cancelled from its row while the second
    // connection is selected and runs a job of the same number: the first's
    // copy ends "context canceled", the second's goes on to its end whole,
    // and the second rclone is sent no stop.
    void theCancelStopsTheJobOnItsOwnRclone() {
        constexpr int kSizeA = 3 * 1024 * 1024;
        constexpr int kSizeB = 1500 * 1024;
        const qint64 id = slowCopyOnAWithBAhead(QStringLiteral("cancel"), kSizeA);
        QVERIFY(id > 0);
        QVERIFY(copyOnBAs(id, QStringLiteral("cancel"), kSizeB));
        QCOMPARE(ConnectionController::instance().selectedConnection(), m_toB);
        const int stopsOnB = m_proxyB->receivedCount("/job/stop");
        QCOMPARE(statusOf(m_a, id), QStringLiteral("running"));
        QCOMPARE(statusOf(m_b, id), QStringLiteral("running"));

        cancelRow(id);
        if (QTest::currentTestFailed()) return;

        QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_a, id), QStringLiteral("failed: context canceled"), 30000);
        QCOMPARE(m_proxyA->receivedCount("/job/stop"), 1);
        QCOMPARE(m_proxyB->receivedCount("/job/stop"), stopsOnB);
        // The second rclone's job of that number was not touched: it ends as it would have.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_b, id), QStringLiteral("success"), 120000);
        QCOMPARE(QFileInfo(m_b.dataDir() + "/cancel/dst/own.bin").size(), qint64(kSizeB));
        QVERIFY(QFileInfo(m_a.dataDir() + "/cancel/dst/big.bin").size() < qint64(kSizeA));
        // Its stop was taken: nothing is told.
        QTRY_VERIFY_WITH_TIMEOUT(!JobStatusNotifier::instance().isMonitored(id), 60000);
        QVERIFY(AlertNotifier::instance().state().message != AppLocalizations::current().jobStopNotSent());
    }

    // The first rclone does not take the stop (its proxy answers 502): the
    // user is told, and the copy goes on.
    void aStopItsRcloneDoesNotTakeIsTold() {
        constexpr int kSizeA = 1500 * 1024;
        const qint64 id = slowCopyOnAWithBAhead(QStringLiteral("refused"), kSizeA);
        QVERIFY(id > 0);
        m_proxyA->failWith(502, {"/job/stop"});
        while (AlertNotifier::instance().state().show) AlertNotifier::instance().clearAlert();

        cancelRow(id);
        if (QTest::currentTestFailed()) return;

        QTRY_VERIFY_WITH_TIMEOUT(AlertNotifier::instance().state().show, 30000);
        QCOMPARE(AlertNotifier::instance().state().message, AppLocalizations::current().jobStopNotSent());
        QCOMPARE(m_proxyA->faultedCount("/job/stop"), 1);
        QCOMPARE(statusOf(m_a, id), QStringLiteral("running"));
        m_a.call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(m_a, id), QStringLiteral("success"), 60000);
        QCOMPARE(QFileInfo(m_a.dataDir() + "/refused/dst/big.bin").size(), qint64(kSizeA));
    }

    // A double click on the row of the first rclone's copy while the second
    // connection is selected opens nothing there (its remotes of the same
    // names are other folders) and says why; with the first selected, it
    // opens the copy's folders.
    void aDoubleClickOpensTheFoldersOnlyOnTheJobsConnection() {
        constexpr int kSizeA = 1500 * 1024;
        const qint64 id = slowCopyOnAWithBAhead(QStringLiteral("open"), kSizeA);
        QVERIFY(id > 0);
        while (AlertNotifier::instance().state().show) AlertNotifier::instance().clearAlert();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(id) >= 0, 30000);
        const auto doubleClick = [&] {
            const QModelIndex cell = transferring()->transferringModel()->index(rowOf(id), TransferringModel::Source);
            transferring()->table()->doubleClicked(cell);
        };
        doubleClick();
        QCOMPARE(m_opened.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(AlertNotifier::instance().state().show, 10000);
        QCOMPARE(AlertNotifier::instance().state().message, AppLocalizations::current().jobFoldersOnOtherConnection());

        ConnectionController::instance().replaceSelectionForTests(m_toA);
        doubleClick();
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().second, m_a.dataDir() + "/open/dst");
    }
};

QTEST_MAIN(TestJobsTabCancelOnItsRclone)
#include "tst_jobs_tab_cancel_on_its_rclone.moc"
