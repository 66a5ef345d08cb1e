// The ribbon: pinned, closed and on-demand states driven by clicks, the
// commands with their usage events, renaming on a language change, the
// update check's three outcomes and the About dialogs.
#include "controller/main_page_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "platform/update_checker.h"
#include "util/analytics/usage_data_collector.h"
#include "util/url_launcher.h"
#include "util/window.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/dialog_host.h"
#include "view/main/about_dialog.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_menu_commands.h"
#include "view/main/main_page.h"
#include "view/main/update_notice.h"
#include "view/root/nuvora.h"

#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Searches the whole subtree and gives null when no widget has that name. Several tests rely on
// the null to prove that a command isn't on the current tab.
QWidget* find(QWidget* root, const QString& name) { return root->findChild<QWidget*>(name); }

// Clicks the centre of the widget with a real mouse event, so hit testing and the enabled state
// count as they would for a user. The QVERIFY on a null widget fails the test but returns only
// from this helper, so the calling test runs on.
void click(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

// Joins the texts of the labels at any depth into one string, so a test can search a dialog
// without knowing which label holds a sentence. QLabel::text() gives rich text with its markup,
// and the line break keeps neighbouring labels from running together into a false match.
QString labelsOf(QWidget* dialog) {
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(u'\n');
}

QByteArray appcast(const QString& version) {
    // Built in pieces: the feed's addresses would otherwise read as comments to moc.
    const QString ns = QStringLiteral("http:") + QStringLiteral("//www.andymatuschak.org/xml-namespaces/sparkle");
    const QString site = QStringLiteral("https:") + QStringLiteral("//example.invalid/");
    // The pieces are joined first and arg() runs once on the whole, replacing each of the four %1
    // marks with the same version. The parentheses matter: without them arg() would see the last
    // piece alone.
    return (QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"") + ns +
            QStringLiteral("\"><channel><item><title>Nuvora %1</title><sparkle:version>%1</sparkle:version>"
                           "<sparkle:releaseNotesLink>") +
            site + QStringLiteral("notes/%1</sparkle:releaseNotesLink><enclosure url=\"") + site +
            QStringLiteral("nuvora-%1.exe\" type=\"application/octet-stream\"/></item></channel></rss>"))
        .arg(version)
        .toUtf8();
}
} // namespace

// Each test stores the preferences it needs, builds a bar with makeBar(), clicks through it and
// then compares what was recorded. Usage events and state changes go into one list, which is what
// makes their relative order testable; opened entries and launched addresses share another.
class TestMainMenuBar : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPrefs> m_prefs;
    // Owns the bar through the widget tree, so resetting it also ends m_bar. The raw pointer must
    // not be used after that until makeBar() has set it again.
    std::unique_ptr<QWidget> m_window;
    MainMenuBar* m_bar = nullptr;
    QStringList m_events;   // names, with stateChanged marks ("|state") between them
    QStringList m_opened;   // entries called
    int m_toggles = 0;
    int m_layouts = 0;
    MainMenuCommands m_commands; // what the bars made here open

    void makeBar(int viewCount = 2) { makeBar(m_commands, viewCount); }
    // Calling it again replaces the former window and bar but keeps the preferences, which is how
    // a test imitates a restart. The overload above passes the fully registered commands; this one
    // lets a test hand in an altered set.
    void makeBar(const MainMenuCommands& commands, int viewCount = 2) {
        m_window = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(m_window.get());
        // The bar gets a pointer into m_prefs, so that object has to outlive the bar. cleanup()
        // drops the window before init() makes the next preferences.
        m_bar = new MainMenuBar(commands, viewCount, [this] { ++m_toggles; }, [this] { ++m_layouts; },
                                &m_prefs->prefs());
        l->addWidget(m_bar);
        l->addStretch(1);
        m_window->resize(1200, 300);
        m_window->show();
        // Connected after the bar is built and shown, so m_events holds no state marks from
        // construction.
        connect(m_bar, &MainMenuBar::stateChanged, this, [this] { m_events << QStringLiteral("|state"); });
    }
    QWidget* tab(int i) { return find(m_bar, QStringLiteral("menuTab%1").arg(i)); }
    // Looks a command up by its key among the widgets that exist now. A tab has to be open before
    // its commands can be found.
    QWidget* command(const QString& key) { return find(m_bar, QStringLiteral("menuCommand_") + key); }
    void clickTab(int i) {
        click(tab(i));
        // Carries out pending deleteLater() calls at once. Otherwise a widget of the former tab
        // that is waiting for deletion could still be found by name in the next lookup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void clickCommand(const QString& key) {
        click(command(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Leaves out the "|state" marks, for tests that care which events were logged but not when the
    // state changed. {"|state", "click_about"} becomes {"click_about"}.
    QStringList eventNames() const {
        QStringList names;
        for (const QString& e : m_events)
            if (!e.startsWith(u'|'))
                names << e;
        return names;
    }
    // Reads the height limit and not the laid-out height, so the value doesn't depend on a layout
    // pass having run. While the panel is growing or shrinking it can lie between 0 and 53, hence
    // the QTRY checks after tab clicks.
    int panelHeight() const { return find(m_bar, QStringLiteral("menuPanel"))->maximumHeight(); }

private slots:
    void initTestCase() {
        // Installed once for the whole run. The parameters are ignored, and because the tap writes
        // to m_events, an event lands between the state marks in the order it happened.
        UsageDataCollector::instance().setEventTap([this](const QString& name, const nlohmann::ordered_json&) {
            m_events << name;
        });
        MainMenuCommands& c = m_commands;
        auto open = [this](QString what) { return [this, what] { m_opened << what; }; };
        c.showSyncJobDialog = open("sync");
        c.showCompareWindow = open("compare");
        c.showJobManager = open("jobs");
        c.showNewRemoteDialog = open("newRemote");
        c.showRemoteManager = open("remoteManager");
        c.showMountManager = open("mountManager");
        c.showSettingsDialog = open("settings");
        // Logs an event of its own besides noting the call, so the "connect manager" row can show
        // that the bar's event comes before the command runs.
        c.showConnectionManager = [this] {
            m_opened << "connections";
            UsageDataCollector::instance().logEvent(QStringLiteral("show_connection_manager_dlg"));
        };
        // Catches the addresses that would otherwise go to a browser and reports success. They
        // land in m_opened beside the entry names, so one list shows both in order.
        setUrlLauncher([this](const QUrl& u) {
            m_opened << u.toString();
            return true;
        });
    }
    void cleanupTestCase() {
        // The tap and the launcher capture this object, so both are taken out before it is
        // destroyed.
        UsageDataCollector::instance().setEventTap({});
        setUrlLauncher({});
    }
    void init() {
        // New preferences for each test and for each data row, so a pinned state stored by one
        // can't decide how the next one starts.
        m_prefs = std::make_unique<TempPrefs>();
        m_events.clear();
        m_opened.clear();
        m_toggles = m_layouts = 0;
    }
    void cleanup() {
        // The window goes first, while the preferences its bar points to still exist. Dialogs a
        // command has opened, such as About, are closed here too, so the next test starts with
        // none.
        m_window.reset();
        uitest::closeAllDialogs();
    }

    // Nothing is stored beforehand, so this fixes the defaults: a pinned ribbon with the first tab
    // selected and its panel at the full height of 53.
    void startsPinnedOnHome() {
        makeBar();
        QVERIFY(m_bar->isMenuVisible());
        QCOMPARE(m_bar->selectedMenuIndex(), 0);
        QVERIFY(command("sync"));
        QCOMPARE(panelHeight(), 53);
        QCOMPARE(m_bar->menuTitles(), (QStringList{"Home", "Remote", "Settings", "Help"}));
    }

    // Stored false: Remote opens, Help switches, Help again closes.
    void onDemandTabs() {
        // Stored before makeBar(), since the bar takes its first state from the preferences. The
        // index -1 below means that no tab is selected.
        m_prefs->prefs().setBool(QStringLiteral("isMenuVisible"), false);
        makeBar();
        QCOMPARE(m_bar->selectedMenuIndex(), -1);
        QVERIFY(!m_bar->isPanelShown());
        QCOMPARE(panelHeight(), 0);
        clickTab(1);
        QVERIFY(m_bar->isMenuTemporarilyShown());
        QCOMPARE(m_bar->selectedMenuIndex(), 1);
        QVERIFY(command("remoteManagerMenuBar"));
        QTRY_COMPARE(panelHeight(), 53); // after the 200 ms grow
        // While a panel is open, a click on another tab moves the selection from 1 to 3 in one
        // step. The second click on tab 3 is the one that closes the panel.
        clickTab(3);
        QCOMPARE(m_bar->selectedMenuIndex(), 3);
        QVERIFY(command("about"));
        clickTab(3);
        QCOMPARE(m_bar->selectedMenuIndex(), -1);
        QVERIFY(!m_bar->isMenuTemporarilyShown());
        QTRY_COMPARE(panelHeight(), 0);
        // Opening, switching and closing tabs logs no usage event; the bar reports those to its
        // owner through stateChanged alone.
        QVERIFY(eventNames().isEmpty());
    }

    void commandClosesOnDemandPanelOnly_data() {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("on demand") << false;
        QTest::newRow("pinned") << true;
    }
    // The same click is run in both modes. The command is called and logged once either way, but
    // on demand the panel then closes and the index falls to -1, while a pinned panel stays on tab
    // 1.
    void commandClosesOnDemandPanelOnly() {
        QFETCH(bool, pinned);
        m_prefs->prefs().setBool(QStringLiteral("isMenuVisible"), pinned);
        makeBar();
        clickTab(1);
        clickCommand("remoteManagerMenuBar");
        QCOMPARE(m_opened, QStringList{"remoteManager"});
        QCOMPARE(eventNames(), QStringList{"show_remote_manager"});
        QCOMPARE(m_bar->isPanelShown(), pinned);
        QCOMPARE(m_bar->selectedMenuIndex(), pinned ? 1 : -1);
    }

    void emptyAreaClosesOnDemandPanel() {
        m_prefs->prefs().setBool(QStringLiteral("isMenuVisible"), false);
        makeBar();
        clickTab(2);
        click(find(m_bar, QStringLiteral("menuEmptyArea")));
        QCOMPARE(m_bar->selectedMenuIndex(), -1);
        QVERIFY(!m_bar->isPanelShown());
        QVERIFY(eventNames().isEmpty());
        // On a pinned panel it does nothing.
        m_bar->toggleMenuVisibility();
        // The toggle has pinned the ribbon, so the same click on the empty area must now leave tab
        // 2 selected and the panel open.
        clickTab(2);
        QVERIFY(m_bar->isMenuVisible());
        click(find(m_bar, QStringLiteral("menuEmptyArea")));
        QCOMPARE(m_bar->selectedMenuIndex(), 2);
        QVERIFY(m_bar->isPanelShown());
    }

    void pinAndUnpinAreStored() {
        m_prefs->prefs().setBool(QStringLiteral("isMenuVisible"), false);
        makeBar();
        clickTab(2);
        // Pinning while a panel is shown on demand turns the temporary state into the lasting one:
        // the temporary flag goes off and the tab stays selected.
        click(find(m_bar, QStringLiteral("menuPinButton")));
        QVERIFY(m_bar->isMenuVisible());
        QVERIFY(!m_bar->isMenuTemporarilyShown());
        QCOMPARE(m_bar->selectedMenuIndex(), 2); // the shown tab stays
        // The fallback is the opposite of the expected value, here and in the check after
        // unpinning. A key that was never written would therefore fail the comparison instead of
        // passing by its default.
        QCOMPARE(m_prefs->prefs().getBool(QStringLiteral("isMenuVisible"), false), true);
        // Clears widgets waiting for deletion before the pin button is looked up again, so the
        // second click reaches the one in use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        click(find(m_bar, QStringLiteral("menuPinButton")));
        QVERIFY(!m_bar->isMenuVisible());
        QCOMPARE(m_bar->selectedMenuIndex(), -1);
        QCOMPARE(m_prefs->prefs().getBool(QStringLiteral("isMenuVisible"), true), false);
        // A restart reads the stored state.
        makeBar();
        QVERIFY(!m_bar->isMenuVisible());
        QCOMPARE(m_bar->selectedMenuIndex(), -1);
    }

    // Every command's event, in the stated order against the state change.
    void commandEvents_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QString>("opened");
        // Sync and compare log their event before the state changes; the commands from the job
        // manager on change the state first. A refactoring that unifies the two orders would break
        // these rows.
        QTest::newRow("sync") << 0 << "sync" << QStringList{"show_sync_job_dlg", "|state"} << "sync";
        QTest::newRow("compare") << 0 << "compare" << QStringList{"show_sync_folder_compare_dlg", "|state"} << "compare";
        QTest::newRow("job manager") << 0 << "jobManager" << QStringList{"|state", "show_job_manager"} << "jobs";
        QTest::newRow("new remote") << 1 << "newRemoteMenuBar" << QStringList{"|state", "show_remote_dialog"} << "newRemote";
        QTest::newRow("mount manager") << 1 << "mountManagerMenuBar" << QStringList{"|state", "show_mount_manager"}
                                       << "mountManager";
        QTest::newRow("connect manager") << 2 << "connectManager"
                                         << QStringList{"|state", "show_connection_manager", "show_connection_manager_dlg"}
                                         << "connections";
        QTest::newRow("settings") << 2 << "generalSettings" << QStringList{"|state", "show_settings_dialog"} << "settings";
        // Layout and view count log nothing and open no entry. They call the two callbacks given
        // to the constructor, which commandEvents() checks through its counters.
        QTest::newRow("layout") << 2 << "layout" << QStringList{"|state"} << "";
        QTest::newRow("view count") << 2 << "panelCount" << QStringList{"|state"} << "";
        QTest::newRow("about") << 3 << "about" << QStringList{"|state", "click_about"} << "";
    }
    // Runs each command from an on-demand panel, because there the click also closes the panel and
    // so produces the "|state" mark whose place is being checked.
    void commandEvents() {
        QFETCH(int, tab);
        QFETCH(QString, key);
        QFETCH(QStringList, sequence);
        QFETCH(QString, opened);
        m_prefs->prefs().setBool(QStringLiteral("isMenuVisible"), false);
        makeBar();
        clickTab(tab);
        // Drops what the tab click has recorded, so the sequence starts with the command itself.
        m_events.clear();
        clickCommand(key);
        QCOMPARE(m_events, sequence);
        // An empty column means that no entry was called. It is turned into an empty list, since a
        // list holding one empty string would not compare equal.
        QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(m_layouts, key == QLatin1String("layout") ? 1 : 0);
        QCOMPARE(m_toggles, key == QLatin1String("panelCount") ? 1 : 0);
    }

    void newWindowStartsAClientWindow() {
        // Puts a harmless program that exits at once in place of the real one, so no second
        // application window starts. The test then recognises the start by the window id, which
        // has to move on by exactly one.
        setStandaloneProgram(QStringLiteral("/bin/true"));
        makeBar();
        const int before = nextClientWindowId();
        clickCommand("newWindow");
        QCOMPARE(nextClientWindowId(), before + 1);
        QCOMPARE(eventNames(), QStringList{"click_new_window"});
        setStandaloneProgram({});
    }

    void unregisteredEntryIsDisabled() {
        // Works on a copy, because m_commands serves the other tests as well. One missing entry is
        // enough for complete() to be false, yet only its own button is disabled and its neighbour
        // still works.
        MainMenuCommands withoutCompare = m_commands;
        withoutCompare.showCompareWindow = {};
        QVERIFY(!withoutCompare.complete());
        makeBar(withoutCompare);
        QVERIFY(!command("compare")->isEnabled());
        QVERIFY(command("sync")->isEnabled());
    }

    void iconsFollowLayoutAndPanelCount() {
        makeBar(2);
        // Both commands are on tab 2, so it has to be open before they can be looked up.
        clickTab(2);
        QCOMPARE(command("panelCount")->property("iconName").toString(), QStringLiteral("view_two"));
        // The icon must follow a change made from outside while the panel is showing. The button
        // is looked up anew for each check, so the test holds whether the bar updates it or
        // replaces it.
        m_bar->setViewCount(1);
        QCOMPARE(command("panelCount")->property("iconName").toString(), QStringLiteral("view_one"));
        SettingsController& settings = SettingsController::instance();
        // The settings object is shared by the whole process, so the layout found here is put back
        // at the end.
        const ExplorerViewLayout before = settings.state().explorerViewLayout;
        settings.updateExplorerViewLayout(ExplorerViewLayout::vertical);
        QCOMPARE(command("layout")->property("rotateIcon").toBool(), true);
        settings.updateExplorerViewLayout(ExplorerViewLayout::horizontal);
        QCOMPARE(command("layout")->property("rotateIcon").toBool(), false);
        settings.updateExplorerViewLayout(before);
    }

    // Feedback and Homepage show when the build was configured with their
    // addresses; Check for Updates when an update feed is set.
    void helpShowsOnlyConfiguredAddresses() {
        UpdateChecker& checker = UpdateChecker::instance();
        const QUrl feedBefore = checker.feedURL();
        // Restores the shared checker's feed even when a failed check leaves the function early.
        const auto putBack = qScopeGuard([&] { checker.setFeedURL(feedBefore); });
        for (const bool withFeed : {true, false}) {
            // setFeedURL() returns whether a feed is now set: true for the address and false for
            // the empty URL. The bar is made after this call in each round, so its Help tab is
            // built under the new setting.
            QCOMPARE(checker.setFeedURL(withFeed ? QUrl(QStringLiteral("https://updates.example.org/appcast.xml")) : QUrl()),
                     withFeed);
            makeBar();
            clickTab(3);
            // Compares presence with the build's own configuration, so the test holds for builds
            // with and without these addresses.
            QCOMPARE(command("feedback") != nullptr, !QStringLiteral(CONFIGURED_FEEDBACK_URL).isEmpty());
            QCOMPARE(command("homepage") != nullptr, !QStringLiteral(CONFIGURED_HOMEPAGE_URL).isEmpty());
            QCOMPARE(command("checkForUpdates") != nullptr, withFeed);
            QVERIFY(command("about"));
        }
    }

    void renamedOnLanguageChange() {
        makeBar();
        // The language changes while the bar exists, so the titles and the commands on show have
        // to be replaced in place.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(m_bar->menuTitles(), (QStringList{t.home(), t.remote(), t.settings(), t.help()}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The width follows the translated title: text width plus 50, cut to a whole number, plus
        // 5. A text 60.4 wide gives int(110.4) + 5 = 115. The cut comes before the 5 is added.
        QCOMPARE(tab(2)->width(), int(MainMenuBar::calculateTextWidth(t.settings()) + 50) + 5);
        QCOMPARE(command("sync")->accessibleName(), t.sync());
        // Goes back to English for the tests that follow, and shows that the titles change in this
        // direction too.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(m_bar->menuTitles().at(2), QStringLiteral("Settings"));
    }

    // Check for Updates against a loopback feed: newer, same, failing.
    void checkForUpdates_data() {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("newer") << "99.0.0" << 200 << "updateAvailableDialog";
        // Offers the program's own version, so the row stays right when the version number
        // changes. In the failing row the version is unused, since the status of 500 makes the
        // stub send "oops" instead of a feed.
        QTest::newRow("same") << Global::appVersion() << 200 << "upToDate";
        QTest::newRow("failing") << "" << 500 << "failed";
    }
    void checkForUpdates() {
        QFETCH(QString, offered);
        QFETCH(int, status);
        QFETCH(QString, dialog);
        HttpStub feed;
        QVERIFY(feed.listen());
        feed.setResponse({status, status == 200 ? appcast(offered) : QByteArray("oops"), false});
        // A checker of its own, so the loopback feed never reaches the shared instance the Help
        // tab looks at.
        UpdateChecker checker;
        QVERIFY(checker.setFeedURL(QUrl(feed.address() + QStringLiteral("/appcast/appcast-win.xml"))));
        QWidget window;
        window.resize(1000, 700);
        // Dialogs need a window to open in. It is detached again at the end, before the local
        // window is destroyed.
        DialogHost::instance().attach(&window);
        window.show();
        installUpdateNotices(&checker);
        // waitFor() runs the event loop until the check is done, so the dialog can be examined
        // straight away.
        const UpdateCheckResult r = QCoro::waitFor(checkForUpdatesNow(&checker));
        QWidget* top = DialogHost::instance().topDialog();
        QVERIFY(top);
        // The notices are installed and the check is also asked for by hand; together they must
        // still show a single dialog.
        QCOMPARE(DialogHost::instance().openDialogs().size(), 1);
        const AppLocalizations& t = AppLocalizations::current();
        if (dialog == QLatin1String("updateAvailableDialog")) {
            QCOMPARE(r.outcome, UpdateCheckResult::Outcome::updateAvailable);
            QCOMPARE(top->objectName(), dialog);
            QVERIFY(labelsOf(top).contains(t.newVersionAvailable("99.0.0", Global::appVersion())));
            click(find(top, QStringLiteral("releaseNotesButton")));
            click(find(top, QStringLiteral("downloadButton")));
            // The list keeps the order of the clicks: release notes first, then the download. Both
            // addresses come from the feed, not from anything built into the program.
            QCOMPARE(m_opened, (QStringList{"https://example.invalid/notes/99.0.0",
                                            "https://example.invalid/nuvora-99.0.0.exe"}));
        } else if (dialog == QLatin1String("upToDate")) {
            QCOMPARE(r.outcome, UpdateCheckResult::Outcome::upToDate);
            QVERIFY(labelsOf(top).contains(t.upToDateMessage(Global::appVersion())));
        } else {
            QCOMPARE(r.outcome, UpdateCheckResult::Outcome::failed);
            QVERIFY(labelsOf(top).contains(t.updateCheckFailed(r.error)));
            QVERIFY(!r.error.isEmpty());
        }
        // A background check finding a newer version tells of it too.
        if (dialog == QLatin1String("updateAvailableDialog")) {
            // The first dialog is closed so that the spy counts a new one. This time the checker
            // is called directly, and the dialog comes from the notices installed on it.
            uitest::closeAllDialogs();
            QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
            QCoro::waitFor(checker.checkForUpdates());
            QCOMPARE(opened.count(), 1);
        }
        uitest::closeAllDialogs();
        DialogHost::instance().attach(nullptr);
    }

    // Pictures of the ribbon and the About dialogs (looked at by eye), in build/tests/grabs.
    void grabs_data() { addGrabRows(); }
    // The saved pictures need a human eye, but VERIFY_READABLE still checks the dialogs in each
    // theme and language row.
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_prefs->prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        // The ribbon alone on the themed root (the page would show its no-connection view here).
        auto* holder = new QWidget;
        auto* col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        auto* bar = new MainMenuBar(m_commands, 2, [] {}, [] {}, &m_prefs->prefs());
        col->addWidget(bar);
        col->addStretch(1);
        root.setMainPage(holder);
        root.resize(1100, 700);
        root.show();
        QTest::qWait(50);
        QVERIFY(root.grab(QRect(0, 0, 1100, 110)).save(grabPath(QStringLiteral("ribbon-pinned"))));
        bar->toggleMenuVisibility();
        bar->selectMenu(2);
        // Waits out the 200 ms growth of the panel with some margin, so the picture shows it at
        // full height.
        QTest::qWait(400);
        QVERIFY(root.grab(QRect(0, 0, 1100, 110)).save(grabPath(QStringLiteral("ribbon-ondemand"))));
        bar->toggleMenuVisibility();
        showAboutDialog();
        QTest::qWait(50);
        QVERIFY(root.grab().save(grabPath(QStringLiteral("about"))));
        VERIFY_READABLE(&root);
        click(find(DialogHost::instance().topDialog(), QStringLiteral("aboutRcloneLink")));
        QTest::qWait(50);
        QVERIFY(root.grab().save(grabPath(QStringLiteral("about-rclone"))));
        VERIFY_READABLE(&root);
        // The toolkit link is in the About dialog, so the rclone dialog above it has to be closed
        // before topDialog() gives the right one.
        DialogHost::instance().closeTop();
        click(find(DialogHost::instance().topDialog(), QStringLiteral("aboutToolkitLink")));
        QTest::qWait(50);
        QVERIFY(root.grab().save(grabPath(QStringLiteral("about-toolkit"))));
        VERIFY_READABLE(&root);
        uitest::closeAllDialogs();
    }

    void aboutVersionMatchesTheStatusBar() {
        // Declared before the page, so the preferences are destroyed after the page that uses
        // them.
        TempPrefs prefs;
        MainPage page(new MainPageController(true, prefs.prefs()), m_commands, {});
        auto* status = page.findChild<QLabel*>(QStringLiteral("versionText"));
        std::unique_ptr<QWidget> about(about::makeMainAboutDialog());
        auto* version = about->findChild<QLabel*>(QStringLiteral("versionText"));
        QVERIFY(status && version);
        QVERIFY(version->text().startsWith(QStringLiteral("Version ")));
        // Cuts off the 8 characters of "Version ", so "Version 1.2.3" leaves "1.2.3". The status
        // text must end with a space and this string; without the space, "11.2.3" would match as
        // well.
        const QString shown = version->text().mid(8);
        QVERIFY(!shown.isEmpty());
        QVERIFY(status->text().endsWith(u' ' + shown));
        QCOMPARE(shown, Global::appVersion());
    }

    // The three dialogs stack; an outside click closes only the topmost; links
    // to the toolkit's documentation and licences record events, the others not.
    // The rclone notice is in the window's language; the licence text itself stays as written.
    void aboutRcloneInTheWindowsLanguage() {
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        std::unique_ptr<QWidget> d(about::makeAboutRcloneDialog(true));
        // English is back before the first check, so a failure can't leave the run in German. The
        // texts below must still be German, which means the dialog took them when it was built.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        auto* lead = d->findChild<QLabel*>(QStringLiteral("rcloneHomeLink"));
        QVERIFY(lead);
        QVERIFY2(lead->text().startsWith(QStringLiteral("Diese ausführbare Datei")), qPrintable(lead->text()));
        QVERIFY2(lead->text().contains(QStringLiteral(">rclone-Startseite</a>")), qPrintable(lead->text()));
        QVERIFY(!labelsOf(d.get()).contains(QStringLiteral("distributed with Nuvora")));
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("rcloneLicenseLead"))->text(),
                 QStringLiteral("Rclone steht unter der MIT-Lizenz:\n"));
        QVERIFY(labelsOf(d.get()).contains(QStringLiteral("Permission is hereby granted, free of charge")));
    }

    // Walks through the stack from top to bottom and back: rclone over About, then the toolkit
    // over About, then About alone, closed once by its cross and once by its button.
    void aboutDialogsStack() {
        QWidget window;
        window.resize(1100, 800);
        DialogHost::instance().attach(&window);
        window.show();
        showAboutDialog();
        QWidget* about = DialogHost::instance().topDialog();
        QCOMPARE(about->objectName(), QStringLiteral("aboutDialog"));
        click(find(about, QStringLiteral("aboutRcloneLink")));
        QWidget* rclone = DialogHost::instance().topDialog();
        QCOMPARE(rclone->objectName(), QStringLiteral("aboutRcloneDialog"));
        QVERIFY(labelsOf(rclone).contains(QStringLiteral("Permission is hereby granted, free of charge")));
        // No rclone beside this test program: the one on the system runs, and the
        // dialog does not claim that one was shipped with the program.
        QVERIFY(!EmbeddedRcloneManager::instance().usesRcloneBesideProgram());
        QVERIFY(labelsOf(rclone).contains(QStringLiteral("Nuvora runs the rclone installed on this system")));
        QVERIFY(!labelsOf(rclone).contains(QStringLiteral("distributed with Nuvora")));
        // The link is part of a label's rich text and has no widget of its own to click, so its
        // signal is sent directly.
        emit rclone->findChild<QLabel*>(QStringLiteral("rcloneHomeLink"))->linkActivated(QStringLiteral("link"));
        QCOMPARE(m_opened.last(), QStringLiteral("https://rclone.org/downloads/"));
        // A click outside the topmost dialog closes it alone.
        QTest::mouseClick(rclone->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5)); // on its scrim
        QTRY_COMPARE(DialogHost::instance().openDialogs().size(), 1);
        QCOMPARE(DialogHost::instance().topDialog(), about);
        click(find(about, QStringLiteral("aboutToolkitLink")));
        QWidget* toolkit = DialogHost::instance().topDialog();
        QCOMPARE(toolkit->objectName(), QStringLiteral("aboutToolkitDialog"));
        // qVersion() gives the version of the Qt library loaded at run time, which may differ from
        // the one the program was built with.
        QVERIFY(labelsOf(toolkit).contains(QString::fromLatin1(qVersion())));
        QVERIFY(labelsOf(toolkit).contains(QStringLiteral("LGPL")));
        emit toolkit->findChild<QLabel*>(QStringLiteral("toolkitDocsLink"))->linkActivated(QStringLiteral("link"));
        click(find(toolkit, QStringLiteral("viewLicensesLink")));
        // The list must hold just these two events, so opening the dialogs and following the
        // rclone link log nothing.
        QCOMPARE(eventNames(), (QStringList{"click_view_qt_docs", "click_view_licenses"}));
        click(find(toolkit, QStringLiteral("closeButton")));
        QTRY_COMPARE(DialogHost::instance().topDialog(), about);
        click(find(about, QStringLiteral("crossButton")));
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        showAboutDialog();
        click(find(DialogHost::instance().topDialog(), QStringLiteral("closeButton")));
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        DialogHost::instance().attach(nullptr);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here; without it the
// meta-object that finds the test slots would be missing at link time.
QTEST_MAIN(TestMainMenuBar)
#include "tst_main_menu_bar.moc"
