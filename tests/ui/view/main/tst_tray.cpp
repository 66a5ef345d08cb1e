// The tray: set-up, the menu built from the remote list and the saved mounts,
// and its entries' actions through a fake tray emitting item keys (opening
// remotes in the explorer panels, mounting and unmounting against a real
// rclone with a real FUSE mount, the mounted folder, show and exit).
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/app_quit.h"
#include "util/url_launcher.h"
#include "util/window.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/tray.h"

#include "support/mount_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/refusing_db.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"

#include <QApplication>
#include <QCoroTask>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Takes the desktop tray's place. Two switches, available and refusal, decide what it answers, and
// it records what it accepted.
class FakeTray : public TrayFacility {
public:
    bool available = true;
    // Empty means that menus are accepted; other text is returned by setMenu as the reason for
    // refusing.
    QString refusal;
    int iconShown = 0;
    // Holds accepted menus only, oldest first, so the last one is what a user would see. It is not
    // emptied between tests.
    QList<QList<TrayMenuItem>> menus;

    bool showIcon(const QIcon&) override {
        if (available)
            ++iconShown;
        // False makes Tray::setupTray fail, as on a desktop without a tray.
        return available;
    }
    QString setMenu(const QList<TrayMenuItem>& items) override {
        if (refusal.isEmpty())
            menus << items;
        return refusal;
    }
    // Only emits the key. The slot connected in initTestCase starts a coroutine and does not wait
    // for it, so tests have to wait for the effect of a click.
    void click(const QString& key) { emit itemClicked(key); }
};

// Writes each call down as text, in order, so that comparing the whole list also catches a call
// too many.
class FakePanel : public QWidget, public ExplorerPanelViewState {
public:
    QStringList calls;
    void resetTabs() override { calls << QStringLiteral("reset"); }
    void selectOrAddTabUsingRemoteName(const QString& name) override { calls << QStringLiteral("select:") + name; }
    // The save flag becomes part of the record: adding "R&D" with saving on is noted as
    // "add:R&D:saved".
    void addTab(const QString& name, const QString&, const QString&, bool save) override {
        calls << QStringLiteral("add:") + name + (save ? QStringLiteral(":saved") : QString());
    }
    void showMountDialog() override { calls << QStringLiteral("mountDialog"); }
    int selectedTabIndex() const override { return 0; }
};

// Searches depth first, an entry before its submenu, and gives null when the key is missing. The
// pointer leads into the list passed in and holds only while that list lives unchanged.
const TrayMenuItem* findItem(const QList<TrayMenuItem>& items, const QString& key) {
    for (const TrayMenuItem& item : items) {
        if (item.key == key)
            return &item;
        if (const TrayMenuItem* inner = findItem(item.submenu, key))
            return inner;
    }
    return nullptr;
}

} // namespace

// The tests share the one Tray object and depend on their order: the first two need a tray not yet
// set up, setupBuildsTheMenu sets it up, and later ones build on that.
class TestTray : public QObject {
    Q_OBJECT
    QTemporaryDir m_dbDir;
    std::unique_ptr<RcloneServer> m_server;
    FakeTray* m_fake = nullptr;
    // The index is the panel number under which each is attached in initTestCase.
    std::array<FakePanel*, 3> m_panels{};
    QWidget m_window;
    // Collects what would have been opened, so no file manager starts during the tests.
    QList<QUrl> m_launched;
    // Mount folders made by saveMount, kept so that cleanupTestCase can detach one that a failed
    // test left mounted.
    QStringList m_points;

    // Makes an empty folder and stores a row for it, without mounting. The name sets the folder,
    // so "docs" gives "mnt-docs" below the server's folder, and each call needs a name of its own.
    Mount saveMount(const QString& remote, const QString& path, const QString& name) {
        const QString point = m_server->dir() + QStringLiteral("/mnt-") + name;
        QDir().mkpath(point);
        m_points << point;
        // The row is saved for the connection selected at this moment, so a test that switches
        // connections has to do so before calling this.
        return mounttest::saveRow(ConnectionController::instance().selectedConnectionInfo(), remote, path, point);
    }

    // The fake tray's newest menu once it shows `key` with that checked state.
    bool menuShows(const QString& key, bool checked) {
        // No menu may have arrived yet while a test is polling, and last() needs a list that is
        // not empty.
        if (m_fake->menus.isEmpty())
            return false;
        const TrayMenuItem* item = findItem(m_fake->menus.last(), key);
        // A missing entry gives false for both states, so it cannot pass for an unchecked one.
        return item && item->checked == checked;
    }

private slots:
    void initTestCase() {
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_server = std::make_unique<RcloneServer>();
        // The alias remote "al" points at this data folder, so mounting al:docs must show this
        // file; mountAndUnmountFromTheMenu reads it.
        QVERIFY(rctest::writeFile(m_server->dataDir() + QStringLiteral("/docs/a.txt"), "alpha"));
        QFile conf(m_server->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Four remotes, the number setupBuildsTheMenu expects. One has an ampersand in its name,
        // which Qt menus would take as the mark of a shortcut letter.
        conf.write(QStringLiteral("[al]\ntype = alias\nremote = %1\n\n[disk]\ntype = local\n\n[mem]\ntype = memory\n\n"
                                  "[R&D]\ntype = memory\n")
                       .arg(m_server->dataDir())
                       .toUtf8());
        conf.close();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        // The server counts as the embedded connection here, and on that one a mounted folder is
        // opened after mounting.
        rctest::selectServer(*m_server, /*internal=*/true);
        // The menu lists the remotes fetched so far, so they have to be there before a test builds
        // it.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        // Keeps the pause before a rebuild at 20 ms, so the waits for changed marks end soon.
        MountController::instance().setTrayRefreshDelay(20);

        m_fake = new FakeTray();
        // The fake has to be in place before setupTray asks for an icon.
        Tray::instance().setFacility(m_fake);
        // From here on a change of a mount leads to a new menu, which the tests watch through
        // menuShows.
        Tray::instance().followMountChanges();
        // As the main page does: the tray's clicks are handled by the tray.
        connect(&Tray::instance(), &Tray::itemClicked, this,
                [](const QString& key) { [[maybe_unused]] auto t = Tray::instance().onTrayMenuItemClick(key); });
        setUrlLauncher([this](const QUrl& url) {
            m_launched << url;
            return true;
        });
        for (int i = 0; i < 3; ++i) {
            m_panels[i] = new FakePanel();
            // Registered under the panel's number, so the tray reaches the fake as it would a real
            // panel.
            explorerPanelKeys().attach(i, m_panels[i]);
        }
        m_window.resize(400, 300);
        setRootWindow(&m_window);
    }

    void cleanupTestCase() {
        // Asks rclone to unmount while the server still runs.
        if (m_server)
            m_server->call(QStringLiteral("mount/unmountall"));
        // Then detaches what may be left, lazily (-z), so that a busy folder does not hold it up.
        // For a folder that is not mounted the command just fails, and its result is ignored.
        for (const QString& p : std::as_const(m_points))
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-uz"), p});
        for (int i = 0; i < 3; ++i) {
            // Each panel is taken out of the registry before it is deleted, so no entry points to
            // a dead widget.
            explorerPanelKeys().attach(i, nullptr);
            delete m_panels[i];
        }
        // The launcher's lambda captures this object and must not outlive it.
        setUrlLauncher({});
        setRootWindow(nullptr);
        if (m_server)
            m_server->stop();
        DatabaseProvider::close();
        DatabaseProvider::setDatabaseFolder(QString());
    }

    // Runs before each test function and each data row. Menus and database rows are kept, so tests
    // look at the newest menu and take care of their rows themselves.
    void init() {
        for (FakePanel* p : m_panels)
            p->calls.clear();
        m_launched.clear();
    }

    // Runs first: nothing is built or handed over before the tray was set up.
    void nothingBeforeSetup() {
        QVERIFY(!Tray::instance().isSetUp());
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        QVERIFY(m_fake->menus.isEmpty());
        QVERIFY(Tray::instance().currentMenu().isEmpty());
    }

    void noTrayOnThisSystem() {
        m_fake->available = false;
        // A refused icon leaves the tray not set up, so the rebuild asked for below hands no menu
        // over.
        QVERIFY(!Tray::instance().setupTray());
        QVERIFY(!Tray::instance().isSetUp());
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        QVERIFY(m_fake->menus.isEmpty());
        // The next test needs an available tray.
        m_fake->available = true;
    }

    void setupBuildsTheMenu() {
        QVERIFY(Tray::instance().setupTray());
        // The refused attempt of the test before is not counted, so this is the first icon.
        QCOMPARE(m_fake->iconShown, 1);
        const auto& fixed = Tray::instance().trayMenuItems();
        QCOMPARE(fixed.size(), 4);
        QCOMPARE(fixed.value("exit-app").label, AppLocalizations::current().exit());
        // The name in this map and the key a click sends are two different things: "newMount"
        // here, "mount-remote-new-mount" in the signal.
        QCOMPARE(fixed.value("newMount").key, QStringLiteral("mount-remote-new-mount"));
        // setupTray returns before the menu is handed over, so the first one has to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->menus.size(), 1, 20000);
        // The expected menu is built from the same labels, the fetched remotes and no mounts. This
        // checks that the tray passes the right data on, not how buildTrayMenu arranges it.
        const TrayFixedLabels labels{fixed.value("show-window").label, fixed.value("exit-app").label,
                                     fixed.value("unmountAll").label, fixed.value("newMount").label,
                                     AppLocalizations::current().open(), AppLocalizations::current().mount()};
        QStringList listed;
        for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
            listed << r->currentRemoteName;
        QCOMPARE(listed.size(), 4);
        QVERIFY(listed.contains(QStringLiteral("R&D")));
        QCOMPARE(m_fake->menus.last(), buildTrayMenu(labels, listed, {}));
        QCOMPARE(Tray::instance().currentMenu(), m_fake->menus.last());
    }

    void refusedMenuKeepsThePrevious() {
        QVERIFY(Tray::instance().isSetUp());
        const QList<TrayMenuItem> before = Tray::instance().currentMenu();
        // A new row makes the next menu differ from the one kept; without it an unchanged menu
        // would prove nothing.
        saveMount(QStringLiteral("mem"), QString(), QStringLiteral("refused"));
        m_fake->refusal = QStringLiteral("the tray went away");
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        m_fake->refusal.clear();
        // currentMenu() stands for what the tray really shows, so a menu it refused must not
        // replace it.
        QCOMPARE(Tray::instance().currentMenu(), before);
        QVERIFY(rctest::logMentions(QStringLiteral("Error setting tray menu: the tray went away")));
        // The next rebuild shows the new row.
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        QVERIFY(findItem(Tray::instance().currentMenu(), QStringLiteral("mount-remote-unmount-all")));
        // Removes the row so that it does not turn up in the menus of later tests.
        for (const Mount& m : Mount::getAll().value())
            Mount::remove(*m.id());
    }

    void openRemote() {
        TabConfig& tabs = TabConfig::instance();
        // TabConfig is shared by the whole program, so the panel count is kept here and put back
        // at the end.
        const int panelCount = tabs.panelCount;
        tabs.panelCount = 3;
        TabEntry entry;
        entry.key = QStringLiteral("t1");
        entry.tabLabel = QStringLiteral("mem");
        entry.panelIndex = 1;
        // The tab in panel 1 shows "mem", so a click on that remote has to select this tab instead
        // of adding one.
        entry.rootItems = {RemoteItemPtr::create(QStringLiteral("mem"), QStringLiteral("memory"))};
        tabs.getTabViewStorage(1).append(entry);

        // Hidden first, so that seeing the window again shows that the click brought it up.
        m_window.hide();
        m_fake->click(QStringLiteral("open-remote-mem"));
        QTRY_COMPARE(m_panels[1]->calls, QStringList{QStringLiteral("select:mem")});
        QTRY_VERIFY(m_window.isVisible());
        // No tab shows it: a new, saved tab in the last panel shown.
        m_fake->click(QStringLiteral("open-remote-R&D"));
        // With three panels shown the last has index 2, so the new tab goes there.
        QTRY_COMPARE(m_panels[2]->calls, QStringList{QStringLiteral("add:R&D:saved")});
        QCOMPARE(m_panels[0]->calls, QStringList());

        // Takes the tab out again; "mem" would otherwise still count as open in panel 1.
        tabs.getTabViewStorage(1).clear();
        tabs.panelCount = panelCount;
    }

    void newMountShowWindowAndExit() {
        m_window.hide();
        m_fake->click(QStringLiteral("mount-remote-new-mount"));
        QTRY_COMPARE(m_panels[0]->calls, QStringList{QStringLiteral("mountDialog")});
        // Checked without waiting: the window has to be visible by the time the panel is asked for
        // its dialog.
        QVERIFY(m_window.isVisible());
        m_window.hide();
        m_fake->click(QStringLiteral("show-window"));
        QTRY_VERIFY(m_window.isVisible());
        // Unknown keys and an empty mount key do nothing.
        m_fake->click(QStringLiteral("something-else"));
        m_fake->click(QStringLiteral("mount-remote-"));
        // Has the form of a saved mount's key, but no row has this id.
        m_fake->click(QStringLiteral("mount-remote-999"));
        // Gives the handlers time to run, since a wrong call could come late.
        QTest::qWait(50);
        // Panel 0 still has just its "mountDialog" from above, and the other two have none.
        for (FakePanel* p : m_panels)
            QCOMPARE(p->calls.size(), p == m_panels[0] ? 1 : 0);
        // Exit runs the program's quit sequence.
        bool closed = false;
        quitDependencies().server = [] { return static_cast<CommServer*>(nullptr); };
        quitDependencies().hasJobsRunning = [] { return false; };
        quitDependencies().closeApp = [&closed](bool) -> QCoro::Task<void> {
            closed = true;
            co_return;
        };
        m_fake->click(QStringLiteral("exit-app"));
        QTRY_VERIFY(closed);
        // closeApp holds a reference to the local flag, so it has to go before this function
        // returns.
        quitDependencies() = {};
    }

    void openMountedFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("opened");
        // On Windows "X:" alone means the current folder on that drive, so a backslash is added to
        // name its root. Other paths stay as they are.
        QTest::newRow("drive letter") << "X:" << "X:\\";
        QTest::newRow("folder") << "/mnt/data" << "/mnt/data";
        QTest::newRow("none") << "" << "";
    }
    void openMountedFolder() {
        QFETCH(QString, path);
        QFETCH(QString, opened);
        // The result tells whether there was something to open: false for an empty path, and then
        // the launcher is not called either.
        QCOMPARE(Tray::openMountedFolder(path), !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(m_launched.isEmpty());
            return;
        }
        QCOMPARE(m_launched.size(), 1);
        QCOMPARE(m_launched[0], QUrl::fromLocalFile(opened));
    }

    // A saved row mounted and unmounted from the menu; the marks follow after
    // the mount service's rebuild.
    void mountAndUnmountFromTheMenu() {
        // Gives the reason when this machine cannot mount, and the test is then skipped with it.
        const QString problem = mounttest::fuseProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE mount test skipped: ") + problem));
        // One row mounts the folder "docs" of the alias, the other has no path and mounts the
        // whole of "mem".
        const Mount docs = saveMount(QStringLiteral("al"), QStringLiteral("docs"), QStringLiteral("docs"));
        const Mount mem = saveMount(QStringLiteral("mem"), QString(), QStringLiteral("mem"));
        // The rows went straight into the database, so the menu has to be rebuilt by hand to list
        // them.
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        // An entry's key ends in its row's id, so row 3 would have "mount-remote-3". The same key
        // mounts or unmounts, depending on the row's status.
        const QString docsKey = QStringLiteral("mount-remote-") + QString::number(*docs.id());
        const QString memKey = QStringLiteral("mount-remote-") + QString::number(*mem.id());
        QVERIFY(menuShows(docsKey, false));

        m_fake->click(docsKey);
        // The mark changes only with a new menu, after rclone has mounted and the rebuild delay
        // has passed, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(menuShows(docsKey, true), 30000);
        QCOMPARE(mounttest::statusOf(*docs.id()), Mount::kMounted);
        // Reading a file through the mount point shows that the mount exists, not just that the
        // row says so.
        QCOMPARE(rctest::readFile(*docs.mountPoint() + QStringLiteral("/a.txt")), QByteArray("alpha"));
        // On the embedded connection the mounted folder opens.
        QCOMPARE(m_launched.size(), 1);
        QCOMPARE(m_launched[0].toLocalFile(), *docs.mountPoint());

        m_fake->click(memKey);
        QTRY_VERIFY_WITH_TIMEOUT(menuShows(memKey, true), 30000);

        // The mounted row's entry unmounts it.
        m_fake->click(docsKey);
        QTRY_VERIFY_WITH_TIMEOUT(menuShows(docsKey, false), 30000);
        // Unmounting one row must leave the other mounted.
        QVERIFY(menuShows(memKey, true));

        // Unmount all: one after another, every mounted row.
        m_fake->click(docsKey);
        QTRY_VERIFY_WITH_TIMEOUT(menuShows(docsKey, true), 30000);
        m_fake->click(QStringLiteral("mount-remote-unmount-all"));
        // Both marks are awaited together, as menus with only one of them cleared may come in
        // between.
        QTRY_VERIFY_WITH_TIMEOUT(menuShows(docsKey, false) && menuShows(memKey, false), 30000);
        QCOMPARE(mounttest::statusOf(*docs.id()), Mount::kUnmounted);
        QCOMPARE(mounttest::statusOf(*mem.id()), Mount::kUnmounted);
    }

    // Saved mounts that the database does not give: the "Mount" submenu says
    // so (disabled) instead of listing none, and Unmount all tells it.
    void savedMountsThatCannotBeReadAreSaid() {
        QVERIFY(Tray::instance().isSetUp());
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("mounts")));
        const auto restore = qScopeGuard([] { jobtest::restoreRows(QStringLiteral("mounts")); });
        // Alerts queue up and clearing one brings up the next, so the loop empties the queue of
        // what earlier tests left. The alert read below is then this test's own.
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        QCoro::waitFor(Tray::instance().setTrayContextMenu());
        const TrayMenuItem* said = findItem(Tray::instance().currentMenu(), QStringLiteral("mounts-unreadable"));
        QVERIFY(said);
        QVERIFY(said->disabled);
        // The fixed part of the text in the active language. Menu entry and alert both have to
        // begin with it, and the entry must also name the table.
        const QString prefix = AppLocalizations::current().savedMountsUnreadable(QString());
        QVERIFY2(said->label.startsWith(prefix) && said->label.contains(QLatin1String("mounts")), qPrintable(said->label));
        // Awaits the handler directly instead of clicking, so the alert can be checked as soon as
        // the call returns.
        QCoro::waitFor(Tray::instance().onTrayMenuItemClick(QStringLiteral("mount-remote-unmount-all")));
        QVERIFY(AlertNotifier::instance().state().show);
        QVERIFY2(AlertNotifier::instance().state().message.startsWith(prefix),
                 qPrintable(AlertNotifier::instance().state().message));
        AlertNotifier::instance().clearAlert();
    }

    // A mount or unmount from the menu that rclone refuses is told, with
    // rclone's reason, and the row is marked "error", as the mount manager does.
    void refusedMountAndUnmountAreToldAndMarked() {
        // Stands between the program and the real server, so single rclone calls can be made to
        // fail.
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr before = ConnectionController::instance().selectedConnection();
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, false, proxy.address()));
        // Declared after the proxy, so it runs first at the end: the old connection is selected
        // again before the proxy goes.
        const auto reselect = qScopeGuard([before] { ConnectionController::instance().replaceSelectionForTests(before); });
        // Mount and unmount are answered with status 500 and an error in rclone's JSON form; other
        // requests get the default answer.
        proxy.setRule([](const RcProxy::Request& r) {
            if (r.path == "/mount/mount" || r.path == "/mount/unmount")
                return RcProxy::Answer{500, R"({"error":"no fuse here","status":500})"};
            return RcProxy::Answer{};
        });
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        // Saved after the switch, so that the row belongs to the connection through the proxy.
        const Mount row = saveMount(QStringLiteral("mem"), QString(), QStringLiteral("refused-mount"));
        const QString key = QStringLiteral("mount-remote-") + QString::number(*row.id());
        const AppLocalizations& t = AppLocalizations::current();

        QCoro::waitFor(Tray::instance().onTrayMenuItemClick(key));
        QCOMPARE(mounttest::statusOf(*row.id()), Mount::kError);
        QVERIFY(Mount::getMount(*row.id()).value()->lastError().value_or(QString()).contains(QLatin1String("no fuse here")));
        QVERIFY(AlertNotifier::instance().state().show);
        // The reason joins the HTTP status and the JSON's error text into "status 500: no fuse
        // here". The remote reads "mem:" because the row has no path.
        QCOMPARE(AlertNotifier::instance().state().message,
                 t.savedMountFailed(QStringLiteral("mem:"), *row.mountPoint(), QStringLiteral("status 500: no fuse here")));
        QVERIFY(m_launched.isEmpty());  // nothing mounted: no folder opens
        AlertNotifier::instance().clearAlert();

        // A row taken as mounted whose unmount rclone refuses.
        QVERIFY(Mount::updateStatus(*row.id(), Mount::kMounted));
        // The row was just set to mounted by hand, so the same key now asks for an unmount. In the
        // state "error" left by the failed mount it would not stand for a mounted row.
        QCoro::waitFor(Tray::instance().onTrayMenuItemClick(key));
        QCOMPARE(mounttest::statusOf(*row.id()), Mount::kError);
        QCOMPARE(AlertNotifier::instance().state().message,
                 t.savedUnmountFailed(QStringLiteral("mem:"), *row.mountPoint(), QStringLiteral("status 500: no fuse here")));
        AlertNotifier::instance().clearAlert();
        // Takes the row away so that it does not show up in later menus.
        Mount::remove(*row.id());
    }

    // A status from the menu that the database refuses to store is told with
    // the database's reason, after rclone's.
    void aStatusTheDatabaseRefusesSaysWhy() {
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        const ConnectionInfoPtr before = ConnectionController::instance().selectedConnection();
        ConnectionController::instance().replaceSelectionForTests(rctest::connectionTo(*m_server, false, proxy.address()));
        const auto reselect = qScopeGuard([before] { ConnectionController::instance().replaceSelectionForTests(before); });
        // Only the mount is refused here; the second failure comes from the database.
        proxy.setRule([](const RcProxy::Request& r) {
            if (r.path == "/mount/mount")
                return RcProxy::Answer{500, R"({"error":"no fuse here","status":500})"};
            return RcProxy::Answer{};
        });
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        // Stored before writes are refused. Only UPDATE is blocked afterwards, which is what
        // storing a new status needs.
        const Mount row = saveMount(QStringLiteral("mem"), QString(), QStringLiteral("frozen-status"));
        // Declared before the guard that allows writes again, so it runs after it, on a table that
        // takes changes.
        const auto remove = qScopeGuard([&row] { Mount::remove(*row.id()); });
        QVERIFY(jobtest::refuseWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE"),
                                      QStringLiteral("statuses are frozen")));
        const auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE")); });
        const AppLocalizations& t = AppLocalizations::current();
        QCoro::waitFor(Tray::instance().onTrayMenuItemClick(QStringLiteral("mount-remote-") + QString::number(*row.id())));
        // Collects the queued messages in the order a user would see them, emptying the queue on
        // the way.
        QStringList told;
        while (AlertNotifier::instance().state().show) {
            told << AlertNotifier::instance().state().message;
            AlertNotifier::instance().clearAlert();
        }
        // One message for each failure: rclone's refusal first, then the status that could not be
        // stored.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0], t.savedMountFailed(QStringLiteral("mem:"), *row.mountPoint(), QStringLiteral("status 500: no fuse here")));
        QVERIFY2(told[1].startsWith(t.failedToUpdateMountConfig() + QStringLiteral(": ")), qPrintable(told[1]));
        QVERIFY2(told[1].contains(QLatin1String("statuses are frozen")), qPrintable(told[1]));
        // The change to "error" was refused, so the row keeps the status it was saved with.
        QCOMPARE(mounttest::statusOf(*row.id()), Mount::kConfigured);
    }

    // The menu as the tray pops it up, its "Mount" submenu open, with a mounted
    // and an unmounted row: a picture for looking at, and what a user would notice
    // checked on both menus.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        // Theme and language are changed on temporary settings, so the choice does not stay
        // behind.
        TempPrefs prefs;
        ThemedRoot themed(prefs.prefs(), dark, UILanguage(language));
        const AppLocalizations& t = AppLocalizations::current();
        // Builds a row in memory only; it is not written to the database, and its id just gives
        // the menu entry a key.
        auto row = [](qint64 id, const QString& remote, const QString& path, const QString& point, const QString& status) {
            Mount m;
            m.setId(id);
            m.setRemoteName(remote);
            m.setRemotePath(path);
            m.setMountPoint(point);
            m.setStatus(status);
            return m;
        };
        // Made straight from fixed data, without Tray or a server, so the picture does not depend
        // on what earlier tests left. The names are examples, one with an ampersand.
        const QList<TrayMenuItem> model = buildTrayMenu(
            {t.showWindow(), t.exit(), t.unmountAll(), t.newMount(), t.open(), t.mount()},
            {QStringLiteral("R&D"), QStringLiteral("backup"), QStringLiteral("gdrive"), QStringLiteral("photos")},
            {row(1, QStringLiteral("gdrive"), QStringLiteral("/Documents"), QStringLiteral("/home/ada/Drive"), Mount::kMounted),
             row(2, QStringLiteral("photos"), QString(), QStringLiteral("/mnt/photos"), Mount::kUnmounted)});
        // The menu is filled and themed while the themed window is the root window. The shared
        // window is put back right after, before a check can fail, as the themed one is local to
        // this function.
        setRootWindow(&themed.root);
        QMenu menu;
        fillTrayMenu(&menu, model, [](const QString&) {});
        themeTrayMenu(&menu);
        setRootWindow(&m_window);
        // popup() returns at once, unlike exec(), so the test can go on with the menu open.
        menu.popup(QPoint(40, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        auto* sub = menu.findChild<QMenu*>(QStringLiteral("trayMenu_mount"));
        QVERIFY(sub);
        // Highlights the "Mount" entry, as when a user points at it.
        menu.setActiveAction(sub->menuAction());
        const QRect at = menu.actionGeometry(sub->menuAction());
        // Placed by hand beside its entry, overlapping the menu by 4 pixels: for a menu 200 wide
        // the submenu starts at 196.
        sub->popup(menu.mapToGlobal(QPoint(menu.width() - 4, at.y())));
        QVERIFY(QTest::qWaitForWindowExposed(sub));
        // The area around both menus plus 40 pixels on each side. A menu at (40, 40) moves that
        // corner to (0, 0), so the menu is painted at (40, 40) in the picture.
        const QRect both = menu.geometry().united(sub->geometry()).adjusted(-40, -40, 40, 40);
        QPixmap canvas(both.size());
        canvas.fill(themed.root.palette().color(QPalette::Window));
        QPainter painter(&canvas);
        // Each menu is a window of its own, so they are grabbed separately and put together at the
        // places they had on screen.
        painter.drawPixmap(menu.pos() - both.topLeft(), menu.grab());
        painter.drawPixmap(sub->pos() - both.topLeft(), sub->grab());
        // Painting has to end before the picture is saved.
        painter.end();
        QVERIFY(canvas.save(grabPath(QStringLiteral("tray-menu"))));
        // Every entry reads in the row's theme and language, whole and inside its menu.
        const QStringList problems = uitest::menuProblems(&menu) + uitest::menuProblems(sub);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        sub->hide();
        menu.hide();
    }
};

// The application is created before the test object, whose window member cannot be built without
// one.
QTEST_MAIN(TestTray)
#include "tst_tray.moc"
