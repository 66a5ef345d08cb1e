// File actions on many items against a real rclone: the items go to rclone
// in list order with a bounded number under way (rclone's own number of
// transfers), the rest waiting as list entries; every item is done in the
// end, its progress counted and a failure kept with rclone's reason; and once
// the program quits, no item that was still waiting is sent.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/quit_runs.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/items_checks.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QJsonArray>
#include <QTest>
#include <QTimer>

using namespace rctest;
using namespace fileoptest;

namespace {
QString nameOf(int i) { return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')); }
} // namespace

class TestFileBulk : public QObject {
    Q_OBJECT
    WorkServer m_work;
    JobStateLogNotifier m_log;
    QList<FileJobRegistration> m_registered;
    // The most jobs of the test's action followed at once, seen at each registration.
    int m_mostUnderWay = 0;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

    QList<FileItemPtr> files(const QString& dir, int count) {
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", dir);
        for (int i = 0; i < count; ++i) {
            if (!writeFile(work(dir + "/" + nameOf(i)), nameOf(i).toUtf8()))
                return {};
            items << child(parent, nameOf(i), false);
        }
        return items;
    }

    const ItemsProgress::Action* lastAction() const {
        const auto& all = ItemsProgress::instance().actions();
        return all.isEmpty() ? nullptr : &all.last();
    }

    // The paths of `endpoint`'s requests, in the order rclone got them.
    static QStringList sentNames(const RcProxy& proxy, const QByteArray& endpoint, const char* field) {
        QStringList names;
        for (const RcProxy::Request& r : proxy.received())
            if (r.path == endpoint)
                names << r.body.value(QLatin1String(field)).toString().section(QLatin1Char('/'), -1);
        return names;
    }

    // The items of the test's action of `total` items, `sent` of them sent
    // (as the proxy counted), as their own entries tell them now.
    itemschecks::CutFigures cutFigures(int total, int sent) const {
        itemschecks::CutFigures f;
        f.total = total;
        f.notSent = total - sent;
        for (const FileJobRegistration& r : m_registered) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.jobId));
            if (!g)
                continue;
            f.copied += g->outcome == JobOutcome::success;
            f.failed += g->outcome == JobOutcome::failed;
            f.goneOn += g->outcome == JobOutcome::unknown && g->runsOnAfterQuit;
        }
        f.unanswered = sent - f.copied - f.failed - f.goneOn;
        return f;
    }

    void useProxy(const RcProxy& proxy) {
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(m_work.server(), false, proxy.address().chopped(1)));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
        FileOperation::setRegistrationTap([this](const FileJobRegistration& r) {
            m_registered << r;
            int underWay = 1;  // this one is being registered
            for (const FileJobRegistration& earlier : m_registered)
                underWay += earlier.jobId != r.jobId && JobStatusNotifier::instance().isMonitored(earlier.jobId);
            m_mostUnderWay = std::max(m_mostUnderWay, underWay);
        });
    }
    void cleanupTestCase() {
        FileOperation::setRegistrationTap({});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    void init() {
        QVERIFY(m_work.startTest());
        m_registered.clear();
        m_mostUnderWay = 0;
        ItemsProgress::instance().dismissEnded();
        Global::logger().clear();
    }
    void cleanup() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        rctest::selectServer(m_work.server());
    }

    // rclone's number of transfers bounds the requests on their way and the
    // jobs under way; the items reach rclone in list order; all arrive.
    void aCopyOfManyGoesInTurn() {
        constexpr int kItems = 24;
        constexpr int kTransfers = 3;
        QCOMPARE(m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", kTransfers}}}}).status,
                 200);
        const auto restore = qScopeGuard([this] {
            m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        });
        const QList<FileItemPtr> items = files("src", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QDir().mkpath(work("dst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.setHolding(true, {"/operations/copyfile"});
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });

        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(log, items, target);
        }(&m_log, items, folder("work", "dst"), result);

        // As many requests as rclone's transfers, and no more, while the answers wait.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.waitingCount(), kTransfers, 30000);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), kTransfers);
        const ItemsProgress::Action* action = lastAction();
        QVERIFY(action);
        QCOMPARE(action->type, JobGroupType::copy);
        QCOMPARE(action->total, kItems);
        QCOMPARE(action->done, 0);

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 120000);
        QCOMPARE(QDir(work("dst")).entryList(QDir::Files).size(), kItems);
        QCOMPARE(m_registered.size(), kItems);
        QVERIFY2(m_mostUnderWay <= kTransfers, qPrintable(QString::number(m_mostUnderWay)));
        QStringList inOrder;
        for (int i = 0; i < kItems; ++i)
            inOrder << nameOf(i);
        QCOMPARE(sentNames(proxy, "/operations/copyfile", "srcRemote"), inOrder);
        // The answer is the job of the list's last item.
        QVERIFY(*result > 0);
        QCOMPARE(m_log.state().isEmpty(), false);
        action = lastAction();
        QCOMPARE(action->done, kItems);
        QCOMPARE(action->failed, 0);
        QVERIFY(!ItemsProgress::instance().anyUnderWay());
    }

    // An item's turn ends once rclone has finished its job: each job of the
    // action is asked about at once, not at the monitor's slow first look.
    void aCopyOfManyAsksEachJobAtOnce() {
        constexpr int kItems = 12;
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        const JobStatusNotifier::Timings before = monitor.timings();
        JobStatusNotifier::Timings slow = before;
        slow.firstStatusChecks = {120000};
        slow.statusInterval = 120000;
        slow.slowCycle = 120000;
        monitor.setTimings(slow);
        const auto restore = qScopeGuard([&monitor, before] { monitor.setTimings(before); });
        const QList<FileItemPtr> items = files("soon", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QDir().mkpath(work("soonDst")));
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(log, items, target);
        }(&m_log, items, folder("work", "soonDst"), result);
        // A look at each job only after the slow first check would take minutes.
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 60000);
        QVERIFY(*result > 0);
        QCOMPARE(QDir(work("soonDst")).entryList(QDir::Files).size(), kItems);
        QCOMPARE(m_registered.size(), kItems);
        QTRY_VERIFY_WITH_TIMEOUT(!ItemsProgress::instance().anyUnderWay(), 60000);
        QCOMPARE(lastAction()->done, kItems);
        QCOMPARE(lastAction()->failed, 0);
    }

    // A delete's requests go in turn as well, and each item counts once rclone took it.
    void aDeleteOfManyGoesInTurn() {
        constexpr int kItems = 20;
        const QList<FileItemPtr> items = files("gone", kItems);
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.setHolding(true, {"/operations/deletefile"});
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::deleteFileItems(log, items);
        }(&m_log, items, result);
        QTRY_COMPARE_WITH_TIMEOUT(proxy.waitingCount(), 4, 30000);
        QCOMPARE(proxy.receivedCount("/operations/deletefile"), 4);
        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 60000);
        QVERIFY(*result > 0);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(work("gone")).entryList(QDir::Files).size(), 0, 30000);
        QStringList inOrder;
        for (int i = 0; i < kItems; ++i)
            inOrder << nameOf(i);
        QCOMPARE(sentNames(proxy, "/operations/deletefile", "remote"), inOrder);
        QCOMPARE(lastAction()->type, JobGroupType::delete_);
        QCOMPARE(lastAction()->done, kItems);
        QCOMPARE(lastAction()->failed, 0);
        // One registration for the batch, as for a few items.
        QCOMPARE(m_registered.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // An item that rclone cannot copy is counted as failed, with its name and
    // rclone's own reason; the others arrive.
    void aFailedItemKeepsRclonesReason() {
        const QList<FileItemPtr> items = files("src", 5);
        QVERIFY(QFile::remove(work("src/" + nameOf(2))));
        QVERIFY(QDir().mkpath(work("dst")));
        const qint64 id = QCoro::waitFor(FileOperation::copyFileItems(&m_log, items, folder("work", "dst")));
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ItemsProgress::instance().anyUnderWay(), 30000);
        const ItemsProgress::Action* action = lastAction();
        QCOMPARE(action->done, 5);
        QCOMPARE(action->failed, 1);
        QCOMPARE(action->failures.size(), 1);
        QCOMPARE(action->failures.first().item, nameOf(2));
        QVERIFY2(action->failures.first().reason.contains("not found", Qt::CaseInsensitive),
                 qPrintable(action->failures.first().reason));
        QCOMPARE(QDir(work("dst")).entryList(QDir::Files).size(), 4);
    }

    // An item whose copy rclone (or whatever stands before it) refuses to start
    // is counted as failed with the reason the program got; the others arrive.
    void anItemRefusedAtItsStartKeepsTheReason() {
        constexpr int kItems = 6;
        const QList<FileItemPtr> items = files("src", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QDir().mkpath(work("dst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        const QString refused = nameOf(3);
        proxy.setRule([refused](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/operations/copyfile" && r.body.value("srcRemote").toString().endsWith(refused)) {
                a.status = 507;
                a.body = R"x({"error":"no room left for it (refused at its start)","status":507})x";
            }
            return a;
        });
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(log, items, target);
        }(&m_log, items, folder("work", "dst"), result);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!ItemsProgress::instance().anyUnderWay(), 30000);
        // Each item's start went out once; only the refused one did not reach rclone.
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), kItems);
        QCOMPARE(proxy.passedCount("/operations/copyfile"), kItems - 1);
        const ItemsProgress::Action* action = lastAction();
        QVERIFY(action);
        QCOMPARE(action->total, kItems);
        QCOMPARE(action->done, kItems);
        QCOMPARE(action->failed, 1);
        QCOMPARE(action->failures.size(), 1);
        QCOMPARE(action->failures.first().item, refused);
        const QString reason = action->failures.first().reason;
        QVERIFY2(reason.contains("507") && reason.contains("no room left for it (refused at its start)"),
                 qPrintable("reason: \"" + reason + "\""));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(work("dst")).entryList(QDir::Files).size(), kItems - 1, 30000);
        QVERIFY(!QFile::exists(work("dst/" + refused)));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // Slow jobs (rclone's bandwidth kept low, files of a few hundred KB): an
    // item's turn lasts until its job has ended in rclone, so rclone never
    // runs more of the action's copies at once than its number of transfers,
    // and the program never follows more of them at once either, also while
    // it is still finishing with a job that has ended, or while the monitor is
    // busy with another action's finish step as the copy begins (the first
    // jobs wait to be taken in); all items arrive.
    void aSlowCopyOfManyKeepsTheBoundInRclone_data() {
        QTest::addColumn<bool>("monitorBusy");
        QTest::newRow("monitor free") << false;
        QTest::newRow("monitor busy at the start") << true;
    }
    void aSlowCopyOfManyKeepsTheBoundInRclone() {
        QFETCH(bool, monitorBusy);
        constexpr int kItems = 8;
        constexpr int kTransfers = 2;
        constexpr int kSize = 300 * 1024;
        QCOMPARE(m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", kTransfers}}}}).status,
                 200);
        QCOMPARE(m_work.server().call("core/bwlimit", QJsonObject{{"rate", "1M"}}).status, 200);
        const auto restore = qScopeGuard([this] {
            m_work.server().call("core/bwlimit", QJsonObject{{"rate", "off"}});
            m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        });
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", "slow");
        for (int i = 0; i < kItems; ++i) {
            QVERIFY(writeFile(work("slow/" + nameOf(i)), QByteArray(kSize, char('a' + i))));
            items << child(parent, nameOf(i), false);
        }
        QVERIFY(QDir().mkpath(work("slowDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        // The monitor is slow to finish with a job that has ended (its last
        // file list comes late): the next item's job must still wait for it.
        proxy.delayAnswers(400, {"/core/transferred"});

        if (monitorBusy) {
            // A folder moved on its own: the removal of its emptied source
            // waits, and the monitor with it.
            QVERIFY(writeFile(work("busy/inner.txt"), "x"));
            proxy.setHolding(true, {"/operations/rmdir"});
            const QList<FileItemPtr> alone{child(folder("work", ""), QStringLiteral("busy"), true)};
            const FileItemPtr into = folder("work", "slowDst");
            [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target) -> QCoro::Task<void> {
                co_await FileOperation::moveFileItems(log, items, target);
            }(&m_log, alone, into);
            QTRY_COMPARE_WITH_TIMEOUT(proxy.waitingCount(), 1, 60000);
            m_registered.clear();
            m_mostUnderWay = 0;
        }
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });

        // The copies rclone itself is running, asked of rclone directly.
        int mostInRclone = 0;
        int looks = 0;
        bool looking = false;
        QTimer look;
        look.setInterval(40);
        connect(&look, &QTimer::timeout, this, [&] {
            if (looking) return;
            looking = true;
            const RcloneServer::Reply r = m_work.server().call("core/stats");
            if (r.status == 200) {
                ++looks;
                mostInRclone = std::max(mostInRclone, int(r.body.value("transferring").toArray().size()));
            }
            looking = false;
        });
        look.start();

        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(log, items, target);
        }(&m_log, items, folder("work", "slowDst"), result);
        if (monitorBusy) {
            // The first jobs are on their way to the monitor, which is still busy.
            QTRY_COMPARE_WITH_TIMEOUT(m_registered.size(), kTransfers, 60000);
            proxy.setHolding(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 180000);
        look.stop();
        QVERIFY(*result > 0);
        QVERIFY(looks > 10);
        // rclone never copied more of them at once than the bound.
        QVERIFY2(mostInRclone <= kTransfers, qPrintable(QString::number(mostInRclone)));
        QVERIFY2(m_mostUnderWay <= kTransfers, qPrintable(QString::number(m_mostUnderWay)));
        QCOMPARE(m_registered.size(), kItems);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), kItems);
        for (int i = 0; i < kItems; ++i)
            QCOMPARE(QFileInfo(work("slowDst/" + nameOf(i))).size(), qint64(kSize));
        QTRY_VERIFY_WITH_TIMEOUT(!ItemsProgress::instance().anyUnderWay(), 60000);
        QCOMPARE(lastAction()->done, kItems);
        QCOMPARE(lastAction()->failed, 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // A moved folder's turn lasts until its emptied source has been removed:
    // while those removals wait, no further folder is sent.
    void aMovedFoldersTurnCoversTheRemovalOfItsSource() {
        constexpr int kFolders = 6;
        constexpr int kTransfers = 2;
        QCOMPARE(m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", kTransfers}}}}).status,
                 200);
        const auto restore = qScopeGuard([this] {
            m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        });
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", "dirs");
        for (int i = 0; i < kFolders; ++i) {
            const QString name = QStringLiteral("d%1").arg(i);
            QVERIFY(writeFile(work("dirs/" + name + "/inner.txt"), name.toUtf8()));
            items << child(parent, name, true);
        }
        QVERIFY(QDir().mkpath(work("dirsDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.setHolding(true, {"/operations/rmdir"});
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });
        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::moveFileItems(log, items, target);
            *d = true;
        }(&m_log, items, folder("work", "dirsDst"), done);

        // The first folders' jobs have ended and their sources' removals wait.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.waitingCount(), kTransfers, 60000);
        // A next folder would go out at once once a turn was over; none does.
        const bool more = QTest::qWaitFor([&proxy] { return proxy.receivedCount("/sync/move") > kTransfers; }, 2000);
        QVERIFY2(!more, qPrintable(QString::number(proxy.receivedCount("/sync/move"))));
        QCOMPARE(proxy.receivedCount("/sync/move"), kTransfers);
        QVERIFY(!*done);

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 120000);
        QCOMPARE(proxy.receivedCount("/sync/move"), kFolders);
        for (int i = 0; i < kFolders; ++i) {
            const QString name = QStringLiteral("d%1").arg(i);
            QVERIFY(QFile::exists(work("dirsDst/" + name + "/inner.txt")));
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(work("dirs/" + name)), 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // A paste of many answers only once every item is done with its final
    // figures: rclone's statistics come late here, so the last items' jobs
    // have ended well before their figures are in.
    void aCopyOfManyAnswersOnceEveryItemsFiguresAreIn() {
        constexpr int kItems = 10;
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", "sized");
        for (int i = 0; i < kItems; ++i) {
            QVERIFY(writeFile(work("sized/" + nameOf(i)), QByteArray(1000 + i, char('a' + i))));
            items << child(parent, nameOf(i), false);
        }
        QVERIFY(QDir().mkpath(work("sizedDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.delayAnswers(700, {"/core/stats"});

        // What the program shows at the moment the paste answers.
        struct AtAnswer {
            bool answered = false;
            int done = -1;
            int failed = -1;
            QStringList notIn;  // the items whose figures were not rclone's final ones
        };
        auto seen = std::make_shared<AtAnswer>();
        const QList<FileJobRegistration>* registered = &m_registered;
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target, std::shared_ptr<AtAnswer> out,
           const QList<FileJobRegistration>* registered) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            const auto& actions = ItemsProgress::instance().actions();
            out->done = actions.isEmpty() ? -1 : actions.last().done;
            out->failed = actions.isEmpty() ? -1 : actions.last().failed;
            for (const FileJobRegistration& r : *registered) {
                const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.jobId));
                if (!g || g->doneTransfers != std::optional<qint64>(1) || g->bytes < 1000)
                    out->notIn << QString::number(r.jobId);
            }
            out->answered = true;
        }(&m_log, items, folder("work", "sizedDst"), seen, registered);
        QTRY_VERIFY_WITH_TIMEOUT(seen->answered, 120000);
        QCOMPARE(m_registered.size(), kItems);
        QCOMPARE(seen->done, kItems);
        QCOMPARE(seen->failed, 0);
        QVERIFY2(seen->notIn.isEmpty(), qPrintable(seen->notIn.join(u' ')));
        QCOMPARE(QDir(work("sizedDst")).entryList(QDir::Files).size(), kItems);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // What each pasted item costs rclone: every rc call is a job that rclone
    // keeps for a minute, so an item that has ended is asked nothing more.
    // Its status reaches rclone once its copy has ended: its job, one status,
    // its final files and figures, and its statistics group dropped once they
    // are stored; nothing else names it, and rclone holds none of its groups.
    void aPastedItemCostsRcloneOneCallOfEachKind() {
        constexpr int kItems = 8;
        const QList<FileItemPtr> items = files("counted", kItems);
        QCOMPARE(items.size(), kItems);
        QVERIFY(QDir().mkpath(work("countedDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.delayRequests(1000, {"/job/status"});
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(log, items, target);
        }(&m_log, items, folder("work", "countedDst"), result);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 120000);
        QVERIFY(*result > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
        QCOMPARE(QDir(work("countedDst")).entryList(QDir::Files).size(), kItems);
        QCOMPARE(m_registered.size(), kItems);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), kItems);

        // The calls that name each item's job or group, in the order rclone got them.
        // Each item's job has a statistics group of its own, kept with its entry.
        QHash<qint64, QStringList> callsOf;
        QHash<QString, qint64> jobOfGroup;
        QHash<qint64, QString> groupOfJob;
        for (const FileJobRegistration& r : m_registered) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.jobId));
            QVERIFY2(g && !g->rcloneGroup.isEmpty(), qPrintable(QString::number(r.jobId)));
            QVERIFY2(!jobOfGroup.contains(g->rcloneGroup), qPrintable(g->rcloneGroup));
            jobOfGroup.insert(g->rcloneGroup, r.jobId);
            groupOfJob.insert(r.jobId, g->rcloneGroup);
        }
        for (const RcProxy::Request& request : proxy.received()) {
            const qint64 byId = request.body.value(QLatin1String("jobid")).toInteger(-1);
            const qint64 byGroup = jobOfGroup.value(request.body.value(QLatin1String("group")).toString(), -1);
            const qint64 job = jobOfGroup.values().contains(byId) ? byId : byGroup;
            if (job > 0) callsOf[job] << QString::fromLatin1(request.path);
        }
        const QStringList groupsHeld = [this] {
            QStringList out;
            const auto r = m_work.server().call("core/group-list", QJsonObject{});
            for (const QJsonValue& v : r.body.value("groups").toArray()) out << v.toString();
            return out;
        }();
        for (const FileJobRegistration& r : m_registered) {
            QStringList calls = callsOf.value(r.jobId);
            const QString told = QStringLiteral("job %1: %2").arg(r.jobId).arg(calls.join(u' '));
            // Dropped last: nothing asks about its group again (asking would make it anew).
            QVERIFY2(!calls.isEmpty() && calls.last() == QLatin1String("/core/stats-delete"), qPrintable(told));
            calls.sort();
            const QStringList once{"/core/stats", "/core/stats-delete", "/core/transferred", "/job/status"};
            QVERIFY2(calls == once, qPrintable(told));
            QVERIFY2(!groupsHeld.contains(groupOfJob.value(r.jobId)), qPrintable(groupsHeld.join(u' ')));
            // Its entry has rclone's figures.
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.jobId));
            QVERIFY2(g, qPrintable(told));
            QCOMPARE(g->outcome, JobOutcome::success);
            QCOMPARE(g->doneTransfers, std::optional<qint64>(1));
            QCOMPARE(g->bytes, qint64(nameOf(0).size()));
        }
        QCOMPARE(lastAction()->done, kItems);
        QCOMPARE(lastAction()->failed, 0);
    }

    // Quitting during a big paste: the items still waiting are never sent,
    // also after the quit's own waits are over.
    void aQuitDuringABigPasteSendsNothingMore() {
        constexpr int kItems = 120;
        const QList<FileItemPtr> items = files("src", kItems);
        QVERIFY(QDir().mkpath(work("dst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            *d = true;
        }(&m_log, items, folder("work", "dst"), done);
        QTRY_VERIFY_WITH_TIMEOUT(m_registered.size() >= 6, 60000);
        QVERIFY(!*done);
        QVERIFY(ItemsProgress::instance().anyUnderWay());

        QCoro::waitFor(recordRunsAtQuit(false));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 30000);
        const int sent = proxy.receivedCount("/operations/copyfile");
        QVERIFY2(sent < kItems, qPrintable(QString::number(sent)));
        QVERIFY(lastAction()->stopped);
        QVERIFY(!ItemsProgress::instance().anyUnderWay());
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        // Nothing more went out after the quit, and only what was sent arrived.
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), sent);
        QCOMPARE(int(QDir(work("dst")).entryList(QDir::Files).size()), sent);
    }

    // Quitting while items whose jobs rclone has already started wait for the
    // monitor to take them in (it still finishes with the action's first
    // jobs, whose last file lists do not come). Once sending stops, the paste
    // ends at once, while the monitor still holds those first jobs, and
    // nothing more is sent; the quit itself looks at the waiting items with
    // the others, so every started item's run is recorded by the quit, none
    // after it.
    void startedItemsWaitingForTheMonitorAtAQuit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wholeQuit");
        QTest::newRow("sending stops") << "waiting" << false;
        QTest::newRow("the quit looks at them") << "quitwaiting" << true;
    }
    void startedItemsWaitingForTheMonitorAtAQuit() {
        QFETCH(QString, name);
        QFETCH(bool, wholeQuit);
        constexpr int kItems = 6;
        constexpr int kTransfers = 2;
        QCOMPARE(m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", kTransfers}}}}).status,
                 200);
        // The held requests below must not give up during the test.
        API::setAnswerTimeout(180000);
        const auto restore = qScopeGuard([this] {
            API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
            m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        });
        const QList<FileItemPtr> items = files(name, kItems);
        QCOMPARE(items.size(), kItems);
        const QString dst = name + QStringLiteral("Dst");
        QVERIFY(QDir().mkpath(work(dst)));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        // The monitor cannot finish with a job that has ended: its last file list never comes.
        proxy.setHolding(true, {"/core/transferred"});
        JobStateLogNotifier log;
        // Also when a check fails: the monitor is done with every job before the proxy goes.
        const auto release = qScopeGuard([&proxy] {
            proxy.setHolding(false);
            QTest::qWaitFor([] { return JobStatusNotifier::instance().idle(); }, 60000);
        });

        const auto startedJobs = [&log] {
            QList<qint64> ids;
            for (const JobStateLogItem& row : log.state())
                if (row.kind == JobStateLogKind::runStarted)
                    ids.prepend(row.rcloneJobId);  // the log lists the newest first
            return ids;
        };
        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            *d = true;
        }(&log, items, folder("work", dst), done);

        // The first two jobs have ended and are still held by the monitor; the
        // next two have started in rclone and wait to be taken in.
        QTRY_VERIFY_WITH_TIMEOUT(startedJobs().size() == 2 * kTransfers, 60000);
        const QList<qint64> started = startedJobs();
        QCOMPARE(m_registered.size(), kTransfers);
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        for (int i = 0; i < kTransfers; ++i) {
            QVERIFY(monitor.isMonitored(started.at(i)));
            QVERIFY(monitor.endKnown(started.at(i)));
            QVERIFY(!monitor.isMonitored(started.at(kTransfers + i)));
        }
        QVERIFY(!*done);

        if (wholeQuit) {
            // The quit, with rclone going on (it is not the program's own).
            QCoro::waitFor(recordRunsAtQuit(false));
            QSet<qint64> registered;
            for (const FileJobRegistration& r : m_registered)
                registered.insert(r.jobId);
            for (const qint64 id : started) {
                QVERIFY2(registered.contains(id),
                         qPrintable(QStringLiteral("job %1 was not taken in before the quit").arg(id)));
                QVERIFY2(!monitor.isMonitored(id), qPrintable(QStringLiteral("job %1 outlived the quit").arg(id)));
            }
            QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
            QCOMPARE(proxy.receivedCount("/operations/copyfile"), 2 * kTransfers);
            return;
        }
        FileOperation::stopSending();  // as quitting does
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        // Not because a place came free: the monitor still holds the first jobs.
        for (int i = 0; i < kTransfers; ++i)
            QVERIFY(monitor.isMonitored(started.at(i)));
        QVERIFY(lastAction()->stopped);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), 2 * kTransfers);

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.idle(), 60000);  // while the proxy is there
        // The items that waited their turn were never sent; the started ones arrived.
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), 2 * kTransfers);
        QCOMPARE(int(QDir(work(dst)).entryList(QDir::Files).size()), 2 * kTransfers);
        QVERIFY(!ItemsProgress::instance().anyUnderWay());
    }

    // A quit while a paste's first items are under way in rclone (slowed to
    // take seconds each). The quit's question says how many items will not
    // be copied: exactly those rclone never got (the proxy counts the copy
    // requests), not those that are not done. Once quit, a paste with items
    // still waiting has one record of them, in words made of the test's own
    // figures. A paste whose last item was sent before the quit (rclone has
    // not answered its items' starts yet) has nothing cut: no question line,
    // and no record of unsent items anywhere.
    void aQuitTellsAndRecordsOnlyTheItemsNotSent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("unanswered");
        QTest::newRow("items still wait their turn") << "cutwait" << 6 << false;
        QTest::newRow("every item sent, under way") << "cutsent" << 2 << true;
    }
    void aQuitTellsAndRecordsOnlyTheItemsNotSent() {
        QFETCH(QString, name);
        QFETCH(int, items);
        QFETCH(bool, unanswered);
        constexpr int kTransfers = 2;
        constexpr int kSize = 4 * 1024 * 1024;
        QCOMPARE(m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", kTransfers}}}}).status,
                 200);
        // rclone moves a file in seconds: the items sent are under way when the quit comes.
        QCOMPARE(m_work.server().call("core/bwlimit", QJsonObject{{"rate", "1M"}}).status, 200);
        const QuitWaits waitsBefore = quitWaits();
        quitWaits().askMs = 1000;
        const auto restore = qScopeGuard([this, waitsBefore] {
            quitWaits() = waitsBefore;
            m_work.server().call("core/bwlimit", QJsonObject{{"rate", "off"}});
            m_work.server().call("options/set", QJsonObject{{"main", QJsonObject{{"Transfers", 4}}}});
        });
        QList<FileItemPtr> sources;
        const FileItemPtr parent = folder("work", name);
        for (int i = 0; i < items; ++i) {
            QVERIFY(writeFile(work(name + "/" + nameOf(i)), QByteArray(kSize, char('a' + i))));
            sources << child(parent, nameOf(i), false);
        }
        const QString dst = name + QStringLiteral("Dst");
        QVERIFY(QDir().mkpath(work(dst)));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        if (unanswered)
            proxy.setHolding(true, {"/operations/copyfile"});
        const auto release = qScopeGuard([&proxy] { proxy.setHolding(false); });
        JobStateLogNotifier& log = JobStateLogNotifier::instance();
        log.clear();

        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            *d = true;
        }(&m_log, sources, folder("work", dst), done);

        // The first items are sent (in rclone and followed, or on their way to it), none ended.
        if (unanswered)
            QTRY_COMPARE_WITH_TIMEOUT(proxy.waitingCount(), items, 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(m_registered.size() == kTransfers, 60000);
        const int sent = proxy.receivedCount("/operations/copyfile");
        QCOMPARE(sent, std::min(items, kTransfers));
        QCOMPARE(cutFigures(items, sent).copied + cutFigures(items, sent).failed, 0);
        const ItemsProgress::Action* action = lastAction();
        QVERIFY(action && action->total == items);
        const QString place = action->place;
        QVERIFY2(place.endsWith(dst), qPrintable(place));

        // The question: what rclone never got will not be copied.
        const QStringList asked = itemsWaitingLines();
        if (items > sent)
            QCOMPARE(asked, QStringList{itemschecks::copyWaitingAtQuit(place, 0, items, items - sent)});
        else
            QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("nothing is left unsent, yet the quit asks: ") +
                                                 asked.join(u'\n')));

        // The quit, with rclone going on (it is not the program's own).
        QCoro::waitFor(recordRunsAtQuit(false));
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), sent);
        // What the user reads: the Transfer log's failed lines, and the
        // Completed list as the next start reads it back.
        QStringList told;
        for (const JobStateLogItem& row : log.state())
            if (row.kind == JobStateLogKind::runEnded && row.status == OperationStatus::failed)
                told << row.message;
        QStringList stored;
        {
            JobGroupManager table;
            CoreTransferredNotifier reloaded(&table, false);
            QCoro::waitFor(reloaded.initializeFromDb());
            for (const JobGroupInfoPtr& g : reloaded.state())
                if (JobGroupInfo::isItemsRecord(g->jobGroupIdString) && g->dstRemote == place)
                    stored << JobGroupInfo::outcomeText(g->outcome) + QStringLiteral(": ") + g->jobError;
        }
        if (items > sent) {
            QVERIFY(action->stopped);
            const QString expected =
                itemschecks::copyCutRecord(place, cutFigures(items, sent), AppLocalizations::current().itemsCutProgramQuit());
            QCOMPARE(told, QStringList{expected});
            QCOMPARE(stored, QStringList{JobGroupInfo::outcomeText(JobOutcome::failed) + QStringLiteral(": ") + expected});
        } else {
            QVERIFY2(told.isEmpty(), qPrintable(QStringLiteral("a paste with nothing unsent was told as cut: ") +
                                               told.join(u'\n')));
            QVERIFY2(stored.isEmpty(), qPrintable(QStringLiteral("a paste with nothing unsent was stored as cut: ") +
                                                 stored.join(u'\n')));
        }
        // Only what was sent arrives, whole.
        proxy.setHolding(false);
        m_work.server().call("core/bwlimit", QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(*done, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(int(QDir(work(dst)).entryList(QDir::Files).size()), sent, 60000);
        for (const QString& file : QDir(work(dst)).entryList(QDir::Files))
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(work(dst + "/" + file)).size(), qint64(kSize), 60000);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), sent);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }

    // Quitting while rclone has told the end of some items and their last
    // figures are still on their way (rclone's statistics answer late here):
    // every item that completed keeps the bytes rclone moved, its file's
    // size, never 0 B nor the figures of a moment before its end; and the
    // action's record says how many items were never sent, as many as
    // rclone never got.
    void aQuitDuringABigPasteKeepsTheLastFiguresAndTellsWhatWasNotSent() {
        constexpr int kItems = 40;
        constexpr int kSize = 64 * 1024;
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", "figures");
        for (int i = 0; i < kItems; ++i) {
            QVERIFY(writeFile(work("figures/" + nameOf(i)), QByteArray(kSize, char('a' + i % 26))));
            items << child(parent, nameOf(i), false);
        }
        QVERIFY(QDir().mkpath(work("figuresDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        proxy.delayAnswers(2500, {"/core/stats"});
        // The quit's own question for the figures waits longer than the delay.
        const QuitWaits before = quitWaits();
        quitWaits().askMs = 8000;
        const auto restore = qScopeGuard([before] { quitWaits() = before; });
        JobStateLogNotifier& log = JobStateLogNotifier::instance();
        log.clear();

        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            *d = true;
        }(&m_log, items, folder("work", "figuresDst"), done);

        // An item's end is known and its figures are still being read.
        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        const auto endedUnread = [&] {
            QList<qint64> ids;
            for (const FileJobRegistration& r : m_registered)
                if (monitor.isMonitored(r.jobId) && monitor.endKnown(r.jobId))
                    ids << r.jobId;
            return ids;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!endedUnread().isEmpty(), 60000);
        const QList<qint64> unread = endedUnread();
        QVERIFY(!*done);

        // The quit, with rclone going on (it is not the program's own).
        QCoro::waitFor(recordRunsAtQuit(false));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 30000);
        for (const qint64 id : unread) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
            QVERIFY(g);
            QCOMPARE(g->outcome, JobOutcome::success);
        }
        int completed = 0;
        for (const FileJobRegistration& r : m_registered) {
            const JobGroupInfoPtr g = JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(r.jobId));
            QVERIFY(g);
            if (g->outcome != JobOutcome::success)
                continue;
            ++completed;
            const QString said = QStringLiteral("job %1: %2 bytes, known %3").arg(r.jobId).arg(g->bytes).arg(g->bytesKnown);
            QVERIFY2(g->bytesKnown && g->bytes == kSize, qPrintable(said));
        }
        QVERIFY(completed >= unread.size());

        // The action's record: its items rclone never got, in the user's words.
        const int sent = proxy.receivedCount("/operations/copyfile");
        QVERIFY2(sent < kItems, qPrintable(QString::number(sent)));
        const ItemsProgress::Action* action = lastAction();
        QVERIFY(action && action->stopped);
        QCOMPARE(action->notSent(), kItems - sent);
        const AppLocalizations& t = AppLocalizations::current();
        QStringList records;
        for (const JobStateLogItem& row : log.state())
            if (row.kind == JobStateLogKind::runEnded && row.status == OperationStatus::failed)
                records << row.message;
        QCOMPARE(records.size(), 1);
        // Whole, of the test's own figures: the items as their own entries
        // tell them, the rest of those sent not answered by rclone.
        const QString expected = itemschecks::copyCutRecord(action->place, cutFigures(kItems, sent), t.itemsCutProgramQuit());
        QCOMPARE(records.first(), expected);
        QVERIFY(action->place.endsWith(QStringLiteral("figuresDst")));
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
        QTRY_COMPARE_WITH_TIMEOUT(int(QDir(work("figuresDst")).entryList(QDir::Files).size()), sent, 60000);
    }

    // Quitting while rclone has told the end of some items whose last
    // figures cannot be read (rclone's statistics do not answer in the time
    // the quit gives them): those items keep their bytes as not known, never
    // 0 B given as known, nor the figures read while they were under way.
    void aQuitThatCannotReadTheLastFiguresStoresTheBytesAsNotKnown() {
        constexpr int kItems = 40;
        constexpr int kSize = 64 * 1024;
        QList<FileItemPtr> items;
        const FileItemPtr parent = folder("work", "unread");
        for (int i = 0; i < kItems; ++i) {
            QVERIFY(writeFile(work("unread/" + nameOf(i)), QByteArray(kSize, char('a' + i % 26))));
            items << child(parent, nameOf(i), false);
        }
        QVERIFY(QDir().mkpath(work("unreadDst")));
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        useProxy(proxy);
        // rclone's statistics answer far later than the quit waits for them.
        proxy.delayAnswers(20000, {"/core/stats"});
        const QuitWaits before = quitWaits();
        quitWaits().askMs = 1000;
        const auto restore = qScopeGuard([before] { quitWaits() = before; });

        auto done = std::make_shared<bool>(false);
        [](JobStateLogNotifier* log, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await FileOperation::copyFileItems(log, items, target);
            *d = true;
        }(&m_log, items, folder("work", "unreadDst"), done);

        JobStatusNotifier& monitor = JobStatusNotifier::instance();
        const auto endedUnread = [&] {
            QList<qint64> ids;
            for (const FileJobRegistration& r : m_registered)
                if (monitor.isMonitored(r.jobId) && monitor.endKnown(r.jobId))
                    ids << r.jobId;
            return ids;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!endedUnread().isEmpty(), 60000);
        const QList<qint64> unread = endedUnread();
        QVERIFY(!*done);
        // Figures of a moment while the items were under way, as the monitor
        // reads them before an end.
        for (const qint64 id : unread) {
            const JobGroupInfoPtr g =
                JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
            QVERIFY(g);
            g->bytes = kSize / 2;
            g->bytesKnown = true;
        }

        QCoro::waitFor(recordRunsAtQuit(false));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 30000);
        for (const qint64 id : unread) {
            QVERIFY2(!monitor.isMonitored(id),
                     qPrintable(QStringLiteral("job %1 outlived the quit").arg(id)));
            const JobGroupInfoPtr g =
                JobGroupManager::instance().getJobGroupInfoNoWait(JobGroupInfo::groupName(id));
            QVERIFY(g);
            QCOMPARE(g->outcome, JobOutcome::success);
            const QString said =
                QStringLiteral("job %1: %2 bytes, known %3").arg(id).arg(g->bytes).arg(g->bytesKnown);
            QVERIFY2(!g->bytesKnown, qPrintable(said));
        }
        proxy.clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
    }
};

QTEST_MAIN(TestFileBulk)
#include "tst_file_bulk.moc"
