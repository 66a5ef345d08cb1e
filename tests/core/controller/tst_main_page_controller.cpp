/*
 * These tests drive the main page controller against a real rclone server while its timers run on
 * a clock that the test moves by hand. makePage builds a page whose signals and replaced sources
 * write into one event list, and the connection followers write there too, so a test can compare
 * both what happened and in which order. Waiting for the server takes real time, whereas start-up
 * records, tray, auto-mounts and update checks fall due only through advanceTo. Each test gets
 * fresh preferences and a fresh connection controller; the server is shared.
 */
#include "controller/connection_controller.h"
#include "controller/main_page_controller.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/mount.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "model/global.h"
#include "util/log.h"

#include "support/fake_connection_followers.h"
#include "support/rc_test_helpers.h"
#include "support/fake_secret_store.h"
#include "support/rclone_server.h"
#include "support/refusing_db.h"
#include "support/temp_prefs.h"

#include <QCoroTask>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Time that moves only when the test says so.
class FakeClock : public PageClock {
public:
    // One timer. An interval of 0 marks a single shot, which is removed when it runs. The context
    // is held weakly, so a timer whose object has died is still taken in its turn but calls
    // nothing.
    struct Entry {
        qint64 due;
        qint64 interval;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    void after(std::chrono::milliseconds d, QObject* ctx, std::function<void()> fn) override {
        entries.append({t + d.count(), 0, ctx, std::move(fn)});
    }
    // The first run comes after one full interval, not at once.
    void every(std::chrono::milliseconds i, QObject* ctx, std::function<void()> fn) override {
        entries.append({t + i.count(), i.count(), ctx, std::move(fn)});
    }
    QDateTime now() const override { return base.addMSecs(t); }
    // Runs everything due up to and including target, earliest first. The list is searched again
    // after each call because a callback may add timers, and those run in the same advance if they
    // are due by then. The target should not lie before the current time, as the clock is set to
    // it at the end in any case.
    void advanceTo(qint64 target) {
        for (;;) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                // The strict comparison lets the timer added first win when two are due at the
                // same moment.
                if (entries[i].due <= target && (next < 0 || entries[i].due < entries[next].due))
                    next = i;
            }
            if (next < 0)
                break;
            // The entry is copied, and moved on or removed, before its function runs, since a
            // callback that adds timers may move the list's storage.
            Entry e = entries[next];
            // The clock stands at the timer's own due time during the call. Advancing straight
            // from 0 to 5000 therefore still records "tray@1000" and not "tray@5000".
            t = e.due;
            if (e.interval > 0)
                entries[next].due += e.interval;
            else
                entries.removeAt(next);
            if (e.context)
                e.fn();
        }
        t = target;
    }
    qint64 t = 0;
    // A fixed starting moment, so that ages computed from now() do not depend on the day the tests
    // run.
    QDateTime base = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    QList<Entry> entries;
};

// The password is passed in separately, so a test can give a wrong one for a server that is
// running.
ConnectionInfoPtr connectionTo(const RcloneServer& s, const QString& name, const QString& pass) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = s.address();
    f.userName = s.user();
    f.password = pass;
    return ConnectionInfo::create(f);
}

Mount mountRow(const QString& name, int autoMount) {
    Mount m;
    m.setRemoteName(name);
    m.setAutoMount(autoMount);
    return m;
}

using rctest::logMentions;

} // namespace

class TestMainPageController : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;

    std::unique_ptr<RcloneServer> m_server;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;
    // Everything that happened, in order. Timed events carry the fake clock's milliseconds after
    // an "@"; those of the followers carry none.
    QStringList m_events;
    // The clock of the page made last. The event handlers read it through this member, so after a
    // second makePage the times recorded are those of the new clock.
    FakeClock* m_clock = nullptr;

    // The page is returned neither started nor scheduled: each test calls start() or
    // scheduleDeferredTasks() itself, after changing the sources if it needs to.
    std::unique_ptr<MainPageController> makePage(bool mainWindow) {
        auto page = std::make_unique<MainPageController>(mainWindow, m_prefs->prefs());
        m_clock = new FakeClock;
        page->setClock(m_clock);
        MainPageController* p = page.get();
        connect(p, &MainPageController::trayWanted, this,
                [this] { m_events << QStringLiteral("tray@%1").arg(m_clock->t); });
        connect(p, &MainPageController::autoMountDue, this, [this](const Mount& m) {
            m_events << QStringLiteral("mount %1@%2").arg(m.remoteName().value_or(QString())).arg(m_clock->t);
        });
        connect(p, &MainPageController::startupRecordDue, this,
                [this] { m_events << QStringLiteral("startup@%1").arg(m_clock->t); });
        connect(p, &MainPageController::connectionReplaced, this, [this] { m_events << QStringLiteral("reset tabs"); });
        MainPageController::Sources h;
        // The row "off" has auto-mount 0 and must never show up among the events. It stands
        // between "a" and "b" so that a gap in the mount times would reveal it.
        h.mountRows = [] {
            return QList<Mount>{mountRow("a", 1), mountRow("off", 0), mountRow("b", 1), mountRow("c", 1)};
        };
        h.checkForUpdates = [this]() -> QCoro::Task<bool> {
            m_events << QStringLiteral("update@%1").arg(m_clock->t);
            co_return true;
        };
        page->setSources(h);
        return page;
    }

    // Returns only once the selection has settled. Selecting may itself set followers going, which
    // is why tests that compare the whole event list clear it afterwards.
    void select(ConnectionInfoPtr c) {
        m_connections->setSelectedConnection(c);
        QCoro::waitFor(m_connections->waitForSelection());
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() { m_server.reset(); }

    // The fake secret store and the temporary preferences must be in place before the connection
    // controller is made and initialised on them.
    void init() {
        m_secrets = installFakeSecretStore();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        // The recording followers are set only after init has finished, on the same object the
        // controller was given, so its start-up leaves no events.
        m_followers = FakeConnectionFollowers();
        m_followers.providers = [this]() -> QCoro::Task<void> {
            m_events << QStringLiteral("providers");
            co_return;
        };
        m_followers.remoteList = [this]() -> QCoro::Task<bool> {
            m_events << QStringLiteral("remotes");
            co_return true;
        };
        m_followers.mountOptions = [this]() -> QCoro::Task<void> {
            m_events << QStringLiteral("mount options");
            co_return;
        };
        m_events.clear();
        // Some tests look for a message in the log, and one left by an earlier test would satisfy
        // them wrongly.
        Global::logger().clear();
    }
    void cleanup() {
        // A selection still under way has to end before the controller is destroyed. The global
        // instance is then cleared first, so that it never points to a deleted object.
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionController::setInstance(nullptr);
        m_connections.reset();
        m_followers = FakeConnectionFollowers();
    }

    void panelCount_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        // The rule itself is TabConfig's (tst_tab_config): the page shows what it reads.
        QTest::newRow("missing") << QString() << 2;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("three reads as two") << "3" << 2;
    }
    void panelCount() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        // A null string means that nothing is stored, which differs from storing an empty text.
        if (!stored.isNull())
            m_prefs->prefs().setString(QStringLiteral("panelCount"), stored);
        auto page = makePage(true);
        QCOMPARE(page->loadPanelCount(), count);
        QCOMPARE(page->viewCount(), count);
        QCOMPARE(TabConfig::instance().panelCount, count);
    }

    void loadsAfterTheConnectionAnswers() {
        select(connectionTo(*m_server, QStringLiteral("S"), m_server->pass()));
        // Drops what select() caused, so the comparison below covers only the page's own loading.
        m_events.clear();
        auto page = makePage(true);
        QSignalSpy loaded(page.get(), &MainPageController::controllersLoaded);
        QSignalSpy failed(page.get(), &MainPageController::connectionFailed);
        page->start();
        // The page takes over the selected connection within start(), before the server has
        // answered and the controllers are loaded.
        QVERIFY(page->currentConnection());
        QVERIFY(loaded.wait(10000));
        QCOMPARE(failed.size(), 0);
        // The order matters: the followers run one after another, and the start-up record comes
        // last, with the fake clock still at 0.
        QCOMPARE(m_events, QStringList({"providers", "remotes", "mount options", "startup@0"}));
        // The start-up record comes again every day.
        m_clock->advanceTo(86400LL * 1000 * 2);
        QCOMPARE(m_events.count(QStringLiteral("startup@86400000")), 1);
        QCOMPARE(m_events.count(QStringLiteral("startup@172800000")), 1);
    }

    void clientWindowLoadsButSendsNoRecordAndSchedulesNothing() {
        select(connectionTo(*m_server, QStringLiteral("S"), m_server->pass()));
        // With the notice already given and the clock moved past 300000, tray and update check
        // would both be due in a main window. Their absence thus comes from the window being a
        // client.
        m_prefs->prefs().setBool(QStringLiteral("tray_already_warned"), true);
        m_events.clear();
        auto page = makePage(false);
        QSignalSpy loaded(page.get(), &MainPageController::controllersLoaded);
        page->start();
        QVERIFY(loaded.wait(10000));
        m_clock->advanceTo(400 * 1000);
        QCOMPARE(m_events, QStringList({"providers", "remotes", "mount options"}));
        QVERIFY(m_clock->entries.isEmpty());
    }

    // Two ways to fail: the server answers but rejects the password, or nothing answers at all.
    void failedTest_data() {
        QTest::addColumn<bool>("wrongPassword");
        QTest::newRow("server answers 401") << true;
        QTest::newRow("server stopped") << false;
    }
    void failedTest() {
        QFETCH(bool, wrongPassword);
        // A server of its own, because one of the rows stops it and the shared one is needed by
        // other tests.
        RcloneServer other;
        QVERIFY(other.start());
        ConnectionInfoPtr c = connectionTo(other, QStringLiteral("X"), wrongPassword ? QStringLiteral("bad") : other.pass());
        select(c);
        if (!wrongPassword)
            other.stop();
        m_events.clear();
        auto page = makePage(true);
        QSignalSpy failed(page.get(), &MainPageController::connectionFailed);
        QSignalSpy loaded(page.get(), &MainPageController::controllersLoaded);
        page->start();
        QVERIFY(failed.wait(15000));
        QCOMPARE(loaded.size(), 0);
        QVERIFY(page->currentConnection()); // the page keeps its layout, the dialog comes over it
        QVERIFY(!m_events.contains(QStringLiteral("providers")));
        QVERIFY(!m_events.join(u' ').contains(QStringLiteral("startup")));
    }

    void noSelectedConnection() {
        auto page = makePage(true);
        QSignalSpy failed(page.get(), &MainPageController::connectionFailed);
        QSignalSpy changed(page.get(), &MainPageController::currentConnectionChanged);
        page->start();
        // This polls the count instead of waiting for a signal, since QSignalSpy::wait would miss
        // one already emitted inside start().
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QVERIFY(!page->currentConnection());
        // Auto-mount without a connection mounts nothing.
        m_clock->advanceTo(10000);
        QVERIFY(logMentions(QStringLiteral("Auto mount: No connection selected")));
        // The text "mount " also matches the "mount options" event, so this shows as well that no
        // options were loaded without a connection.
        QVERIFY(!m_events.join(u' ').contains(QStringLiteral("mount ")));

        // Selecting one leaves the no-connection state at once; the first one
        // adopted resets no tabs, a change of connection does.
        select(connectionTo(*m_server, QStringLiteral("S"), m_server->pass()));
        QVERIFY(changed.size() >= 1);
        QVERIFY(page->currentConnection());
        QCOMPARE(page->currentConnection()->displayName, QStringLiteral("S"));
        QCOMPARE(m_events.count(QStringLiteral("reset tabs")), 0);
        const int before = int(changed.size());
        select(connectionTo(*m_server, QStringLiteral("T"), m_server->pass()));
        QCOMPARE(page->currentConnection()->displayName, QStringLiteral("T"));
        QCOMPARE(m_events.count(QStringLiteral("reset tabs")), 1);
        QVERIFY(changed.size() > before);
    }

    // The page may adopt the selected server before its version probe answered
    // (the probe fills in its system and rclone version on the selected entry);
    // the answer, and the same server selected again, are no new connection:
    // the tabs the user opened meanwhile stay.
    void aServerThatAnsweredIsNoNewConnection() {
        const ConnectionInfoPtr c = connectionTo(*m_server, QStringLiteral("S"), m_server->pass());
        // Puts the connection in place without waiting for any answer, so os() is still empty when
        // the page adopts it.
        m_connections->replaceSelectionForTests(c); // selected, not yet answered
        auto page = makePage(false);
        page->start();
        QVERIFY(page->currentConnection());
        QVERIFY(page->currentConnection()->os().isEmpty());
        select(c);
        QCOMPARE(c->os(), QStringLiteral("linux"));
        QVERIFY(!c->rcloneVersion.isEmpty());
        // The copy is a different object with the same values, so a page that compared pointers
        // would wrongly reset the tabs here.
        select(ConnectionInfo::copy(*c));
        QCOMPARE(m_events.count(QStringLiteral("reset tabs")), 0);
        // Another server is a new connection.
        select(connectionTo(*m_server, QStringLiteral("T"), m_server->pass()));
        QCOMPARE(m_events.count(QStringLiteral("reset tabs")), 1);
    }

    void deferredTasksAtTheirTimes() {
        select(connectionTo(*m_server, QStringLiteral("S"), m_server->pass()));
        // Without this preference the tray event would not come, as trayWaitsForTheNotice shows.
        m_prefs->prefs().setBool(QStringLiteral("tray_already_warned"), true);
        auto page = makePage(true);
        page->scheduleDeferredTasks();
        m_events.clear();
        // One millisecond before the first task is due; 299999 below tests the edge of the update
        // check in the same way.
        m_clock->advanceTo(999);
        QVERIFY(m_events.isEmpty());
        m_clock->advanceTo(5000);
        // Auto-mounts start at 3000 and follow one second apart. The row that is switched off
        // takes up no slot: b comes at 4000, right after a.
        QCOMPARE(m_events, QStringList({"tray@1000", "mount a@3000", "mount b@4000", "mount c@5000"}));
        m_clock->advanceTo(299999);
        QCOMPARE(m_events.size(), 4);
        m_clock->advanceTo(300000);
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 5, 5000);
        QCOMPARE(m_events.last(), QStringLiteral("update@300000"));
    }

    // Saved mounts that the database does not give: no auto-mount is decided
    // on them (none is due, none is dropped), and the user is told why.
    void autoMountWithUnreadableMountsMountsNothingAndSays() {
        QTemporaryDir dbDir;
        DatabaseProvider::setDatabaseFolder(dbDir.path());
        // Declared after the temporary folder and therefore run before the folder is removed, so
        // the database is closed while its files still exist.
        const auto closeDb = qScopeGuard([] {
            DatabaseProvider::close();
            DatabaseProvider::setDatabaseFolder(QString());
        });
        Mount row = mountRow("saved", 1);
        QVERIFY(Mount::insert(row) > 0);
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("mounts")));
        select(connectionTo(*m_server, QStringLiteral("S"), m_server->pass()));
        auto page = makePage(true);
        page->sources().mountRows = {};  // the program's own: the database
        // Alerts left from earlier are cleared until none shows, so the one found below must come
        // from this page.
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        page->scheduleDeferredTasks();
        m_events.clear();
        m_clock->advanceTo(10000);
        QVERIFY(!m_events.join(u' ').contains(QStringLiteral("mount ")));
        QVERIFY(AlertNotifier::instance().state().show);
        // The expected text comes from the current language, built with an empty detail and cut at
        // the first bracket. The test thus holds in whichever language is active, and the detail
        // is checked separately by the table's name.
        const QString prefix = AppLocalizations::current().autoMountUnreadable(QString()).section(QLatin1Char('('), 0, 0);
        QVERIFY2(AlertNotifier::instance().state().message.startsWith(prefix),
                 qPrintable(AlertNotifier::instance().state().message));
        QVERIFY(AlertNotifier::instance().state().message.contains(QLatin1String("mounts")));
        AlertNotifier::instance().clearAlert();

        // Readable again: the saved auto-mount is due.
        QVERIFY(jobtest::restoreRows(QStringLiteral("mounts")));
        // The new page brings a new clock starting at 0, and m_clock now points to it. The first
        // page still exists, but its clock no longer moves and adds no events.
        auto next = makePage(true);
        next->sources().mountRows = {};
        next->scheduleDeferredTasks();
        m_events.clear();
        m_clock->advanceTo(10000);
        QVERIFY(m_events.contains(QStringLiteral("mount saved@3000")));
    }

    void trayWaitsForTheNotice() {
        auto page = makePage(true);
        page->scheduleDeferredTasks();
        // Past the 1000 at which the tray would come, with fresh preferences that do not record
        // the notice.
        m_clock->advanceTo(1500);
        QVERIFY(!m_events.join(u' ').contains(QStringLiteral("tray")));
    }

    void monthlyUpdateCheck_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checks");
        // A fresh clock gives the same moment as the page's own, so the rows sit exactly on their
        // limits: 30 days is due, an hour less is not. A date in the future counts as recent, and
        // an unreadable one as never checked.
        const QDateTime now = FakeClock().now();
        QTest::newRow("never") << QString() << true;
        QTest::newRow("29 days 23 hours") << now.addDays(-30).addSecs(3600).toString(Qt::ISODateWithMs) << false;
        QTest::newRow("30 days") << now.addDays(-30).toString(Qt::ISODateWithMs) << true;
        QTest::newRow("six fraction digits, 40 days") << now.addDays(-40).toString("yyyy-MM-ddTHH:mm:ss.zzz") + "456"
                                                      << true;
        QTest::newRow("six fraction digits, 2 days") << now.addDays(-2).toString("yyyy-MM-ddTHH:mm:ss.zzz") + "456"
                                                     << false;
        QTest::newRow("in the future") << now.addDays(3).toString(Qt::ISODateWithMs) << false;
        QTest::newRow("unreadable") << "yesterday" << true;
    }
    void monthlyUpdateCheck() {
        QFETCH(QString, stored);
        QFETCH(bool, checks);
        if (!stored.isNull())
            m_prefs->prefs().setString(QStringLiteral("lastUpdateCheck"), stored);
        auto page = makePage(true);
        QCoro::waitFor(page->checkForMonthlyUpdate());
        // The page is neither started nor scheduled, so the only event possible here is the update
        // source being called.
        QCOMPARE(m_events.size(), checks ? 1 : 0);
        const QString after = m_prefs->prefs().getString(QStringLiteral("lastUpdateCheck"));
        // After a check the page's own time is stored; otherwise the old text must remain
        // untouched, down to its extra fraction digits.
        if (checks)
            QCOMPARE(QDateTime::fromString(after, Qt::ISODateWithMs), m_clock->now());
        else
            QCOMPARE(after, stored);
        if (stored == QLatin1String("yesterday"))
            QVERIFY(logMentions(QStringLiteral("Failed to parse last update check date: ")));
    }

    void failedUpdateCheckStoresNothing() {
        auto page = makePage(true);
        // False stands for a check that failed. With no date stored, the page is in the state of
        // the "never" row above, where a check is due.
        page->sources().checkForUpdates = []() -> QCoro::Task<bool> { co_return false; };
        QCoro::waitFor(page->checkForMonthlyUpdate());
        QVERIFY(!m_prefs->prefs().contains(QStringLiteral("lastUpdateCheck")));
    }
};

QTEST_GUILESS_MAIN(TestMainPageController)
#include "tst_main_page_controller.moc"
