// The quit of the main window: the running-jobs question to every client
// window, the one confirmation, "terminate" and the end of the program.
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/app_quit.h"
#include "util/comm_server.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"

#include "support/file_op_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/ui_test_util.h"

#include <QCoroTask>
#include <QDir>
#include <QHostAddress>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace {
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// A client window on a raw connection: answers "has_jobs_running" as told
// (an empty answer: never) and keeps every line it receives.
class ScriptedWindow : public QObject {
public:
    ScriptedWindow(int port, QString answer) : m_answer(std::move(answer)) {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket.readAll();
            int nl;
            while ((nl = m_buffer.indexOf('\n')) >= 0) {
                const QString line = QString::fromLatin1(m_buffer.left(nl)).trimmed();
                m_buffer.remove(0, nl + 1);
                lines << line;
                if (line == QLatin1String("has_jobs_running") && !m_answer.isEmpty()) {
                    m_socket.write(("has_jobs_running:" + m_answer + "\n").toLatin1());
                    m_socket.flush();
                }
            }
        });
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    bool authenticate(CommServer& server, int windowId) {
        if (!m_socket.waitForConnected(5000))
            return false;
        QSignalSpy auth(&server, &CommServer::clientAuthenticated);
        m_socket.write(QStringLiteral("auth_key:%1:%2\n").arg(windowId).arg(kKey).toLatin1());
        m_socket.flush();
        return auth.wait(10000);
    }
    QStringList lines;

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QString m_answer;
};

QString shownText(QWidget* dialog) {
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(u'\n');
}
} // namespace

class TestAppQuit : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<CommServer> m_server;
    QWidget m_window;
    bool m_mainJobs = false;
    QList<bool> m_ends;

private slots:
    void initTestCase() {
        Global::setCommClientAuthKey(kKey);
        m_window.resize(1000, 700);
        DialogHost::instance().attach(&m_window);
        installConfirmDialog();
        m_window.show();
    }
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_server = std::make_unique<CommServer>(RcloneServer::freePort());
        QVERIFY(m_server->start());
        m_server->setResponseTimeout(1500); // a silent window is given up on
        m_mainJobs = false;
        m_ends.clear();
        QuitDependencies& d = quitDependencies();
        d.server = [this] { return m_server.get(); };
        d.hasJobsRunning = [this] { return m_mainJobs; };
        d.prefs = [this] { return &m_prefs->prefs(); };
        d.closeApp = [this](bool kill) -> QCoro::Task<void> {
            m_ends << kill;
            co_return;
        };
        DialogHost::instance().clearAnswers();
    }
    void cleanup() {
        uitest::closeAllDialogs();
        quitDependencies() = {};
        m_server.reset();
        m_prefs.reset();
    }

    // The question says what quitting does to the jobs: those on the rclone
    // it stops end with it and are recorded as they ended, those elsewhere (or
    // with rclone kept) go on; the next start follows the runs among them and
    // the explorer's transfers on the program's own rclone, and the question
    // says that the program does not learn how any other ends.
    void dialogContent_data() {
        const AppLocalizations& t = AppLocalizations::current();
        const QString stops = t.quitStopsRcloneJobs();
        const QString kept = t.confirmCloseAppWhenJobsRunning();
        const QString recorded = t.quitRunsRecorded();
        const QString followedNextStart = t.quitRunsGoOnFollowed();
        const QString transfersFollowed = t.quitTransfersGoOnFollowed();
        const QString notFollowed = t.quitJobsGoOnUnfollowed();
        QTest::addColumn<bool>("kill");
        QTest::addColumn<bool>("rcloneStops");
        QTest::addColumn<int>("stopped");
        QTest::addColumn<QStringList>("goOnAt");
        QTest::addColumn<int>("runsGoOn");
        QTest::addColumn<int>("transfersGoOn");
        QTest::addColumn<int>("othersGoOn");
        QTest::addColumn<bool>("otherWindows");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("own rclone stopped") << true << true << 1 << QStringList() << 0 << 0 << 0 << false
                                            << QStringList{stops, recorded};
        QTest::newRow("rclone kept") << false << true << 1 << QStringList() << 0 << 0 << 0 << false
                                     << QStringList{kept, recorded};
        QTest::newRow("another server") << true << true << 0 << QStringList{"http://nas:5572"} << 1 << 0 << 0 << false
                                        << QStringList{t.quitJobsGoOn("http://nas:5572"), followedNextStart};
        QTest::newRow("both") << true << true << 2 << QStringList{"http://a:1", "http://b:2"} << 2 << 0 << 0 << false
                              << QStringList{stops, t.quitJobsGoOn("http://a:1, http://b:2"), recorded,
                                             followedNextStart};
        // rclone kept: every run goes on, and the next start follows it.
        QTest::newRow("rclone kept, its runs go on")
            << false << false << 0 << QStringList{"http://127.0.0.1:5582"} << 1 << 0 << 0 << false
            << QStringList{kept, followedNextStart};
        // rclone kept: an explorer's transfer on it goes on, and the next
        // start follows it; nothing is said of runs.
        QTest::newRow("rclone kept, its transfers go on")
            << false << false << 0 << QStringList{"http://127.0.0.1:5582"} << 0 << 2 << 0 << false
            << QStringList{kept, transfersFollowed};
        // A transfer on another server goes on unfollowed: no promise is made for it.
        QTest::newRow("another server's transfer")
            << true << true << 0 << QStringList{"http://nas:5572"} << 0 << 0 << 1 << false
            << QStringList{t.quitJobsGoOn("http://nas:5572"), notFollowed};
        QTest::newRow("runs, transfers and others go on")
            << false << false << 0 << QStringList{"http://127.0.0.1:5582", "http://nas:5572"} << 1 << 1 << 1
            << false << QStringList{kept, followedNextStart, transfersFollowed, notFollowed};
        QTest::newRow("another window's jobs, rclone stopped") << true << true << 0 << QStringList() << 0 << 0 << 0
                                                               << true << QStringList{stops};
        QTest::newRow("another window's jobs, no rclone of the program stopped")
            << true << false << 0 << QStringList() << 0 << 0 << 0 << true << QStringList{kept};
    }
    void dialogContent() {
        QFETCH(bool, kill);
        QFETCH(bool, rcloneStops);
        QFETCH(int, stopped);
        QFETCH(QStringList, goOnAt);
        QFETCH(int, runsGoOn);
        QFETCH(int, transfersGoOn);
        QFETCH(int, othersGoOn);
        QFETCH(bool, otherWindows);
        QFETCH(QStringList, said);
        QuitRunsPicture here;
        here.rcloneStops = rcloneStops;
        here.stopped = stopped;
        here.goOnAt = goOnAt;
        here.runsGoOn = runsGoOn;
        here.transfersGoOn = transfersGoOn;
        here.othersGoOn = othersGoOn;
        QCOMPARE(prepareQuitDialogContent(kill, here, otherWindows), said.join(QStringLiteral("\n\n")));
    }

    // Two client windows crossed with the kill setting and the user's answer.
    void clients_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("secondAsked");
        QTest::newRow("no, no") << "no" << "no" << true << true << false << true;
        QTest::newRow("no, yes, declined") << "no" << "yes" << true << false << true << true;
        QTest::newRow("no, yes, accepted") << "no" << "yes" << true << true << true << true;
        QTest::newRow("yes stops the asking, keep rclone") << "yes" << "no" << false << true << true << false;
        QTest::newRow("silent, yes") << "" << "yes" << false << true << true << true;
        QTest::newRow("silent, no") << "" << "no" << true << true << false << true;
        QTest::newRow("unknown, no") << "unknown" << "no" << true << true << false << true;
    }
    void clients() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, kill);
        QFETCH(bool, accept);
        QFETCH(bool, confirmation);
        QFETCH(bool, secondAsked);
        m_prefs->prefs().setBool(settings::key::killRcloneWithApp, kill);
        ScriptedWindow a(m_server->port(), first);
        ScriptedWindow b(m_server->port(), second);
        QVERIFY(a.authenticate(*m_server, 1));
        QVERIFY(b.authenticate(*m_server, 2));

        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        bool done = false;
        bool result = true;
        QObject scope;  // the callback ends with this function, however it returns
        QCoro::connect(processMainAppQuit(), &scope, [&](bool r) {
            result = r;
            done = true;
        });
        if (confirmation) {
            QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
            QWidget* dialog = DialogHost::instance().topDialog();
            QVERIFY(dialog);
            QVERIFY(shownText(dialog).contains(prepareQuitDialogContent(kill)));
            QVERIFY(shownText(dialog).contains(AppLocalizations::current().warning()));
            DialogHost::instance().closeTop(accept ? QVariant(true) : QVariant());
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!result);
        QCOMPARE(opened.count(), confirmation ? 1 : 0);
        QCOMPARE(b.lines.contains(QStringLiteral("has_jobs_running")), secondAsked);
        if (!accept) {
            QVERIFY(m_ends.isEmpty());
            QTest::qWait(100);
            QVERIFY(!a.lines.contains(QStringLiteral("terminate")));
            QVERIFY(!b.lines.contains(QStringLiteral("terminate")));
            return;
        }
        QCOMPARE(m_ends, QList<bool>{kill});
        QTRY_VERIFY(a.lines.contains(QStringLiteral("terminate")));
        QTRY_VERIFY(b.lines.contains(QStringLiteral("terminate")));
    }

    // Jobs of the main window itself: no client is asked.
    void mainWindowJobs() {
        m_mainJobs = true;
        ScriptedWindow a(m_server->port(), QStringLiteral("no"));
        QVERIFY(a.authenticate(*m_server, 1));
        DialogHost::instance().setNextAnswer(QVariant(true));
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        const bool result = QCoro::waitFor(processMainAppQuit());
        QVERIFY(!result);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(m_ends, QList<bool>{true}); // missing setting reads as true
        QVERIFY(!a.lines.contains(QStringLiteral("has_jobs_running")));
        QTRY_VERIFY(a.lines.contains(QStringLiteral("terminate")));
    }

    // A job rclone has just taken is registered before its first statistics
    // answer: quitting at that moment asks first, with the program's own
    // answer to whether jobs run.
    void aJobJustRegisteredAsksFirst() {
        quitDependencies().hasJobsRunning = {};
        quitDependencies().server = [] { return nullptr; };
        CoreStatsNotifier& stats = CoreStatsNotifier::instance();
        stats.addJob(4242);
        QVERIFY(stats.state().isEmpty()); // no statistics yet
        DialogHost::instance().setNextAnswer(QVariant());
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        const bool result = QCoro::waitFor(processMainAppQuit());
        QCoro::waitFor(stats.removeJob(4242));
        QVERIFY(!result);
        QCOMPARE(opened.count(), 1);
        QVERIFY(m_ends.isEmpty()); // declined: rclone and its job go on
    }

    // Between the jobs of a file action on many items (its items waiting
    // their turn, no job of theirs known to be under way) quitting asks first;
    // answered No, nothing is stopped: the action goes on and every item arrives.
    void aBulkActionBetweenItsJobsAsksFirst() {
        quitDependencies().hasJobsRunning = {};
        quitDependencies().server = [] { return nullptr; };
        fileoptest::WorkServer work;
        QVERIFY(work.start());
        QVERIFY(work.startTest());
        constexpr int kItems = 8;
        const FileItemPtr src = fileoptest::folder("work", "src");
        QList<FileItemPtr> items;
        for (int i = 0; i < kItems; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            QVERIFY(rctest::writeFile(work.work("src/" + name), name.toUtf8()));
            items << fileoptest::child(src, name);
        }
        QVERIFY(QDir().mkpath(work.work("dst")));
        RcProxy proxy(work.server().address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            rctest::connectionTo(work.server(), false, proxy.address().chopped(1)));
        // The items' starts get no answer yet: the action waits between its jobs.
        proxy.setHolding(true, {"/operations/copyfile"});
        ItemsProgress::instance().dismissEnded();
        static JobStateLogNotifier log;  // outlives the action even if the test stops early
        auto result = std::make_shared<qint64>(-2);
        [](JobStateLogNotifier* l, QList<FileItemPtr> items, FileItemPtr target,
           std::shared_ptr<qint64> out) -> QCoro::Task<void> {
            *out = co_await FileOperation::copyFileItems(l, items, target);
        }(&log, items, fileoptest::folder("work", "dst"), result);
        QTRY_VERIFY_WITH_TIMEOUT(proxy.waitingCount() >= 1, 30000);
        QVERIFY(ItemsProgress::instance().anyUnderWay());
        QVERIFY(!CoreStatsNotifier::instance().hasJobsRunning());

        DialogHost::instance().setNextAnswer(QVariant(false));
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        const bool quitResult = QCoro::waitFor(processMainAppQuit());
        QVERIFY(!quitResult);
        QCOMPARE(opened.count(), 1);
        QVERIFY(m_ends.isEmpty());  // declined: the program and rclone go on

        proxy.setHolding(false);
        QTRY_VERIFY_WITH_TIMEOUT(*result != -2, 60000);
        QVERIFY(*result > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ItemsProgress::instance().anyUnderWay(), 30000);
        const ItemsProgress::Action& action = ItemsProgress::instance().actions().last();
        QVERIFY(!action.stopped);
        QCOMPARE(action.done, kItems);
        QCOMPARE(action.failed, 0);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), kItems);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(work.work("dst")).entryList(QDir::Files).size(), kItems, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);  // while the proxy is there
        work.stop();
    }

    // Nothing connected and no jobs: the program ends without a question.
    void noWindowsNoJobs() {
        quitDependencies().server = [] { return nullptr; };
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        QVERIFY(!QCoro::waitFor(processMainAppQuit()));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(m_ends, QList<bool>{true});
    }

    // An error abandons the quit: the program keeps running.
    void errorKeepsTheProgramRunning() {
        quitDependencies().hasJobsRunning = []() -> bool { throw std::runtime_error("stats store gone"); };
        QVERIFY(QCoro::waitFor(processMainAppQuit()));
        QVERIFY(m_ends.isEmpty());
    }
};

QTEST_MAIN(TestAppQuit)
#include "tst_app_quit.moc"
