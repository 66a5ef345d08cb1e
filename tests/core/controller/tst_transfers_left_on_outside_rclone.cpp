// Explorer transfers a second window leaves when it ends, on an rclone the
// program did not start (an outside connection's), while the main window is
// connected to another server and knows no connection to that one: rclone
// goes on with them, their entries say where and that the next start on that
// connection follows them, and a selection of that connection takes them up
// and completes each entry with rclone's end and figures. One process plays
// both: first the second window (its window number), then the main window.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "util/preferences.h"
#include "support/own_rclone.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;

namespace {

const QString kGoingOnKey = QStringLiteral("transfersGoingOnElsewhere");

std::optional<DbJobGroupInfo> storedEntry(const QString& sessionId, const QString& runKey, qint64 jobId) {
    const auto found = DbJobGroupInfo::getGroup(sessionId, runKey, JobGroupInfo::groupName(jobId));
    if (!found.ok())
        return std::nullopt;
    return found.value();
}

QString outcomeOf(const std::optional<DbJobGroupInfo>& entry) {
    return entry ? entry->outcome().value_or(QString()) : QStringLiteral("(none)");
}

} // namespace

class TestTransfersLeftOnOutsideRclone : public QObject {
    Q_OBJECT
    // The program's preferences, where the transfers going on elsewhere are kept: this test's own.
    QTemporaryDir m_prefsDir;
    OwnRclone m_own;
    ConnectionInfoPtr m_ownConnection;
    JobStateLogNotifier m_log;

public:
    TestTransfersLeftOnOutsideRclone() {
        qputenv("NUVORA_PREFS_FILE", QFile::encodeName(m_prefsDir.filePath(QStringLiteral("prefs.ini"))));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_prefsDir.isValid());
        QCOMPARE(Preferences::instance().path(), m_prefsDir.filePath(QStringLiteral("prefs.ini")));
        QVERIFY2(m_own.start(), qPrintable(m_own.lastError()));
        m_ownConnection = m_own.connections().selectedConnection();
        QVERIFY(m_ownConnection && m_ownConnection->isInternal);
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_own.stop();
    }

    void aTransferOnAServerTheMainWindowIsNotOnGoesOnThereAndIsTakenUpOnThatConnection() {
        Preferences::instance().remove(kGoingOnKey);
        // The outside rclone, slow enough for the copy to be under way for some seconds.
        RcloneServer::Options o;
        o.extraArgs = {QStringLiteral("--bwlimit=1M")};
        RcloneServer outside(o);
        QVERIFY2(outside.start(), qPrintable(outside.lastError()));
        const qint64 size = 6 * 1024 * 1024;
        const QString src = outside.dataDir() + QStringLiteral("/src");
        const QString dst = outside.dataDir() + QStringLiteral("/dst");
        QVERIFY(writeFile(src + QStringLiteral("/big.bin"), QByteArray(size, 'x')));
        QVERIFY(QDir().mkpath(dst));
        const RcloneServer::Reply started =
            outside.call(QStringLiteral("operations/copyfile"),
                         QJsonObject{{"srcFs", src}, {"srcRemote", "big.bin"}, {"dstFs", dst},
                                     {"dstRemote", "big.bin"}, {"_async", true}});
        QCOMPARE(started.status, 200);
        const qint64 job = started.body.value("jobid").toInteger(-1);
        QVERIFY(job > 0);
        const auto stop = qScopeGuard([&] { outside.call(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}}); });
        const ConnectionInfoPtr outsideConnection = connectionTo(outside, false);
        const QString rclone = API::rcloneKeyOf(outsideConnection);

        // The second window follows it on that rclone, as its explorer's paste does, and ends.
        TransfersLeft left;
        {
            Global::setWindowId(2);
            const auto back = qScopeGuard([] { Global::setWindowId(0); });
            ConnectionController::instance().replaceSelectionForTests(outsideConnection);
            JobStatusFetchOptions options;
            options.srcPath = QStringLiteral("src");
            options.dstPath = QStringLiteral("dst");
            options.target = API::targetOf(outsideConnection);
            const QString root = QStringLiteral("/");
            QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(
                job, QStringList(QStringLiteral("/:") + dst.mid(1)), root, JobGroupType::copy, root, options));
            const QList<TransfersLeft> all = transfersOnOutsideServers();
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().rclone, rclone);
            QCOMPARE(all.first().transfers.size(), 1);
            QCOMPARE(all.first().transfers.first().jobId, job);
            CommClient client(QStringLiteral("127.0.0.1"), 1);
            leaveTransfersToTheMainWindow(&client, all.first());
            const QStringList texts = transfersLeftTexts(all.first());
            // The window ends: it follows nothing any more.
            QCoro::waitFor(JobStatusNotifier::instance().endNow(job));
            QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
            QCOMPARE(texts.size(), 1);
            const std::optional<TransfersLeft> read = parseTransfersLeft(texts.first());
            QVERIFY(read);
            QCOMPARE(*read, all.first());
            left = *read;
        }
        const QString runKey = left.transfers.first().runKey;
        QCOMPARE(outside.call(QStringLiteral("job/status"), QJsonObject{{"jobid", job}}).body.value("finished").toBool(),
                 false);

        // The main window is on its own rclone and knows no connection to that one.
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(job));
        const AppLocalizations& t = AppLocalizations::current();
        std::optional<DbJobGroupInfo> entry = storedEntry(left.sessionId, runKey, job);
        QCOMPARE(outcomeOf(entry), QStringLiteral("unknown"));
        QCOMPARE(entry->failure(), std::optional<QString>(t.transferGoesOnElsewhere(rclone)));
        QVERIFY(entry->failure()->contains(outside.address()));
        Preferences::instance().reload();
        QCOMPARE(Preferences::instance().getStringList(kGoingOnKey).size(), 1);

        // A start on that connection takes it up, once, and follows it to its end.
        ConnectionController::instance().replaceSelectionForTests(outsideConnection);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        QVERIFY(JobStatusNotifier::instance().isMonitored(job));
        Preferences::instance().reload();
        QVERIFY(Preferences::instance().getStringList(kGoingOnKey).isEmpty());
        const auto ended = [](const QString& o) { return o == QLatin1String("success") || o == QLatin1String("failed"); };
        QTRY_VERIFY2_WITH_TIMEOUT(ended(outcomeOf(entry = storedEntry(left.sessionId, runKey, job))),
                                  qPrintable(outcomeOf(entry)), 120000);
        QCOMPARE(outcomeOf(entry), QStringLiteral("success"));
        QCOMPARE(entry->bytes().value_or(-1), size);
        QCOMPARE(QFileInfo(dst + QStringLiteral("/big.bin")).size(), size);
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
    }

    // The same, but the outside rclone has forgotten the copy (it forgets a
    // finished job within two seconds here) when that connection is
    // selected: the entry is completed with the end and figures the copy's
    // group on that rclone holds, not as no longer listed.
    void aTransferTheOutsideRcloneForgotIsTakenUpWithTheEndItsGroupHolds() {
        Preferences::instance().remove(kGoingOnKey);
        // The outside rclone, slow enough for the copy to be under way for some seconds.
        RcloneServer::Options o;
        o.extraArgs = {QStringLiteral("--bwlimit=1M"), QStringLiteral("--rc-job-expire-duration=2s"),
                       QStringLiteral("--rc-job-expire-interval=500ms")};
        RcloneServer outside(o);
        QVERIFY2(outside.start(), qPrintable(outside.lastError()));
        const qint64 size = 3 * 1024 * 1024;
        const QString src = outside.dataDir() + QStringLiteral("/src");
        const QString dst = outside.dataDir() + QStringLiteral("/dst");
        QVERIFY(writeFile(src + QStringLiteral("/big.bin"), QByteArray(size, 'x')));
        QVERIFY(QDir().mkpath(dst));
        const QString itemGroup = API::newItemGroup();
        const RcloneServer::Reply started =
            outside.call(QStringLiteral("operations/copyfile"),
                         QJsonObject{{"srcFs", src}, {"srcRemote", "big.bin"}, {"dstFs", dst},
                                     {"dstRemote", "big.bin"}, {"_async", true}, {"_group", itemGroup}});
        QCOMPARE(started.status, 200);
        const qint64 job = started.body.value("jobid").toInteger(-1);
        QVERIFY(job > 0);
        // Its group, as the explorer gives each of its jobs one.
        API::rememberRunGroup(outside.address(), job, itemGroup);
        const auto stop = qScopeGuard([&] { outside.call(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}}); });
        const ConnectionInfoPtr outsideConnection = connectionTo(outside, false);
        const QString rclone = API::rcloneKeyOf(outsideConnection);

        // The second window follows it on that rclone, as its explorer's paste does, and ends.
        TransfersLeft left;
        {
            Global::setWindowId(2);
            const auto back = qScopeGuard([] { Global::setWindowId(0); });
            ConnectionController::instance().replaceSelectionForTests(outsideConnection);
            JobStatusFetchOptions options;
            options.srcPath = QStringLiteral("src");
            options.dstPath = QStringLiteral("dst");
            options.target = API::targetOf(outsideConnection);
            const QString root = QStringLiteral("/");
            QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(
                job, QStringList(QStringLiteral("/:") + dst.mid(1)), root, JobGroupType::copy, root, options));
            const QList<TransfersLeft> all = transfersOnOutsideServers();
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().rclone, rclone);
            QCOMPARE(all.first().transfers.size(), 1);
            QCOMPARE(all.first().transfers.first().jobId, job);
            CommClient client(QStringLiteral("127.0.0.1"), 1);
            leaveTransfersToTheMainWindow(&client, all.first());
            const QStringList texts = transfersLeftTexts(all.first());
            // The window ends: it follows nothing any more.
            QCoro::waitFor(JobStatusNotifier::instance().endNow(job));
            QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
            QCOMPARE(texts.size(), 1);
            const std::optional<TransfersLeft> read = parseTransfersLeft(texts.first());
            QVERIFY(read);
            QCOMPARE(*read, all.first());
            left = *read;
        }
        const QString runKey = left.transfers.first().runKey;
        QCOMPARE(outside.call(QStringLiteral("job/status"), QJsonObject{{"jobid", job}}).body.value("finished").toBool(),
                 false);

        // The main window is on its own rclone and knows no connection to that one.
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
        QVERIFY(!JobStatusNotifier::instance().isMonitored(job));
        const AppLocalizations& t = AppLocalizations::current();
        std::optional<DbJobGroupInfo> entry = storedEntry(left.sessionId, runKey, job);
        QCOMPARE(outcomeOf(entry), QStringLiteral("unknown"));
        QCOMPARE(entry->failure(), std::optional<QString>(t.transferGoesOnElsewhere(rclone)));
        QVERIFY(entry->failure()->contains(outside.address()));
        Preferences::instance().reload();
        QCOMPARE(Preferences::instance().getStringList(kGoingOnKey).size(), 1);

        // The copy ends, and rclone forgets it; its group keeps its end.
        QTRY_COMPARE_WITH_TIMEOUT(outside.call(QStringLiteral("job/status"), QJsonObject{{"jobid", job}}).status, 500,
                                  60000);
        QCOMPARE(QFileInfo(dst + QStringLiteral("/big.bin")).size(), size);

        // A start on that connection takes it up, and ends it as its group tells.
        ConnectionController::instance().replaceSelectionForTests(outsideConnection);
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&m_log, 100, 3));
        Preferences::instance().reload();
        QVERIFY(Preferences::instance().getStringList(kGoingOnKey).isEmpty());
        const auto ended = [](const QString& o) { return o == QLatin1String("success") || o == QLatin1String("failed"); };
        QTRY_VERIFY2_WITH_TIMEOUT(ended(outcomeOf(entry = storedEntry(left.sessionId, runKey, job))),
                                  qPrintable(outcomeOf(entry)), 120000);
        QCOMPARE(outcomeOf(entry), QStringLiteral("success"));
        QCOMPARE(entry->bytes().value_or(-1), size);
        QCOMPARE(entry->failure().value_or(QString()), QString());
        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
    }

    // A paste's item (its own statistics group, as the explorer sends it) a
    // second window left on an outside rclone; the main window has a
    // connection to that rclone but another one is selected: it takes the
    // item up at once, there, and its entry ends with rclone's figures of that
    // group (the file's bytes and its file), the group then dropped from that
    // rclone.
    void aTransferWithItsGroupIsTakenUpOnAConnectionNotSelected() {
        Preferences::instance().remove(kGoingOnKey);
        RcloneServer::Options o;
        o.extraArgs = {QStringLiteral("--bwlimit=1M")};
        RcloneServer outside(o);
        QVERIFY2(outside.start(), qPrintable(outside.lastError()));
        const qint64 size = 4 * 1024 * 1024;
        const QString src = outside.dataDir() + QStringLiteral("/src");
        const QString dst = outside.dataDir() + QStringLiteral("/dst");
        QVERIFY(writeFile(src + QStringLiteral("/item.bin"), QByteArray(size, 'y')));
        QVERIFY(QDir().mkpath(dst));
        const QString group = API::newItemGroup();
        const RcloneServer::Reply started =
            outside.call(QStringLiteral("operations/copyfile"),
                         QJsonObject{{"srcFs", src}, {"srcRemote", "item.bin"}, {"dstFs", dst},
                                     {"dstRemote", "item.bin"}, {"_async", true}, {"_group", group}});
        QCOMPARE(started.status, 200);
        const qint64 job = started.body.value("jobid").toInteger(-1);
        QVERIFY(job > 0);
        const auto stop = qScopeGuard([&] { outside.call(QStringLiteral("job/stop"), QJsonObject{{"jobid", job}}); });
        const ConnectionInfoPtr outsideConnection = connectionTo(outside, false);
        const QString rclone = API::rcloneKeyOf(outsideConnection);
        const auto groupsThere = [&outside] {
            QStringList out;
            for (const QJsonValue& v : outside.call(QStringLiteral("core/group-list"), QJsonObject{})
                                           .body.value(QStringLiteral("groups"))
                                           .toArray())
                out << v.toString();
            return out;
        };

        // The second window follows it on that rclone and ends, leaving it to the main window.
        TransfersLeft left;
        {
            Global::setWindowId(2);
            const auto back = qScopeGuard([] { Global::setWindowId(0); });
            ConnectionController::instance().replaceSelectionForTests(outsideConnection);
            JobStatusFetchOptions options;
            options.srcPath = QStringLiteral("src");
            options.dstPath = QStringLiteral("dst");
            options.target = API::targetOf(outsideConnection);
            const QString root = QStringLiteral("/");
            QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(
                job, QStringList(QStringLiteral("/:") + dst.mid(1)), root, JobGroupType::copy, root, options));
            const QList<TransfersLeft> all = transfersOnOutsideServers();
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().rclone, rclone);
            QCOMPARE(all.first().transfers.size(), 1);
            CommClient client(QStringLiteral("127.0.0.1"), 1);
            leaveTransfersToTheMainWindow(&client, all.first());
            const QStringList texts = transfersLeftTexts(all.first());
            QCoro::waitFor(JobStatusNotifier::instance().endNow(job));
            QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
            QCOMPARE(texts.size(), 1);
            const std::optional<TransfersLeft> read = parseTransfersLeft(texts.first());
            QVERIFY(read);
            left = *read;
        }
        const QString runKey = left.transfers.first().runKey;
        // Its entry keeps the item's group, as the explorer's paste stores it
        // (the window that ends knows it; the main window, another process,
        // knows it from the entry alone).
        std::optional<DbJobGroupInfo> entry = storedEntry(left.sessionId, runKey, job);
        QVERIFY(entry);
        entry->setRcloneGroup(group);
        const DbResult<int> updated = DbJobGroupInfo::update(*entry);
        QVERIFY2(updated.ok() && updated.value() == 1, qPrintable(updated.ok() ? QStringLiteral("no row") : updated.error()));
        QCOMPARE(outside.call(QStringLiteral("job/status"), QJsonObject{{"jobid", job}}).body.value("finished").toBool(),
                 false);
        QVERIFY2(groupsThere().contains(group), qPrintable(groupsThere().join(u' ')));

        // The main window: its own rclone selected, a connection to the outside one among its connections.
        ConnectionController& connections = ConnectionController::instance();
        connections.replaceSelectionForTests(m_ownConnection);
        QVERIFY(QCoro::waitFor(connections.addConnection(outsideConnection)));
        const auto forget = qScopeGuard([&] {
            ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
            QCoro::waitFor(ConnectionController::instance().removeConnection(outsideConnection));
        });
        QCOMPARE(connections.selectedConnection(), m_ownConnection);
        QCoro::waitFor(runningJobs::takeUpTransfersLeftByWindow(left, &m_log));
        QVERIFY2(JobStatusNotifier::instance().isMonitored(job), "the item left on the outside rclone was not taken up");
        QCOMPARE(connections.selectedConnection(), m_ownConnection);

        const auto ended = [](const QString& o) { return o == QLatin1String("success") || o == QLatin1String("failed"); };
        QTRY_VERIFY2_WITH_TIMEOUT(ended(outcomeOf(entry = storedEntry(left.sessionId, runKey, job))),
                                  qPrintable(outcomeOf(entry)), 120000);
        QCOMPARE(QFileInfo(dst + QStringLiteral("/item.bin")).size(), size);
        QCOMPARE(outcomeOf(entry), QStringLiteral("success"));
        QVERIFY2(entry->bytes().value_or(-1) == size,
                 qPrintable(QStringLiteral("the entry ended with %1 bytes of the item's %2 (its group's figures "
                                           "were not the ones read)")
                                .arg(entry->bytes().value_or(-1))
                                .arg(size)));
        const DbResult<QList<DbTransferredItem>> files = entry->getTransferredItems();
        QVERIFY2(files.ok(), qPrintable(files.error()));
        QStringList names;
        for (const DbTransferredItem& f : files.value())
            names << f.name().value_or(QString());
        QCOMPARE(names, QStringList{QStringLiteral("item.bin")});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        QVERIFY2(!groupsThere().contains(group),
                 qPrintable(QStringLiteral("the item's group stays on the outside rclone: ") + groupsThere().join(u' ')));
    }

    // A saved job's run a second window left on an outside rclone the main
    // window is not connected to: its row stays "running" (the selection of
    // that connection decides it) and says where it goes on.
    void aRunOnAServerTheMainWindowIsNotOnSaysWhereItGoesOn() {
        const QString rclone = QStringLiteral("http://127.0.0.1:1");
        const QString group = API::newRunGroup();
        History row;
        row.setStartTime(History::isoText(QDateTime::currentDateTime()));
        row.setExecutionType(0);
        row.setStatus(QStringLiteral("running"));
        row.setRcloneGroup(group);
        row.setRcloneServer(rclone);
        const DbResult<qint64> inserted = History::insertRow(row);
        QVERIFY2(inserted.ok(), qPrintable(inserted.error()));

        ConnectionController::instance().replaceSelectionForTests(m_ownConnection);
        QCoro::waitFor(runningJobs::takeUpRunsLeftByWindow({group}, &m_log));
        const DbResult<std::optional<History>> read = History::getHistory(inserted.value());
        QVERIFY(read.ok() && read.value());
        QCOMPARE(read.value()->status(), std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(read.value()->failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runGoesOnElsewhere(rclone)));
    }
};

QTEST_GUILESS_MAIN(TestTransfersLeftOnOutsideRclone)
#include "tst_transfers_left_on_outside_rclone.moc"
