/*
 * Checks the main page in a real window against real rclone servers and HTTP stubs. Each test gets
 * a new connection controller, selects a connection or none, builds the page with makeWindow() and
 * then reads its status text, panels, dialogs and title bars. The controller is installed as the
 * global instance before the page is made and must be idle before it is removed. Waits are needed
 * throughout, because selections, version requests and restarts finish in the event loop. One
 * group of rows tests the height rule of the jobs area as a plain function.
 */
#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/main_page_controller.h"
#include "controller/provider/connection_state.h"
#include "l10n/app_language.h"
#include "platform/process.h"
#include "view/main/main_page.h"
#include "view/main/window_frame.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/log_dlg.h"
#include "view/components/dialog_host.h"

#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "controller/api/api.h"
#include "support/temp_prefs.h"
#include "support/usage_uploads.h"
#include "util/analytics/usage_data_collector.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

namespace {
// Takes the address and login from a running server, so the result is good only for that one.
// Stopping the server afterwards gives a connection that is selected but doesn't answer, which two
// tests below use.
ConnectionInfoPtr connectionTo(const RcloneServer& s, const QString& name) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = s.address();
    f.userName = s.user();
    f.password = s.pass();
    return ConnectionInfo::create(f);
}
} // namespace

class TestMainPage : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;

    // Started once and shared by the tests. Those that need a dead server start their own, so this
    // one keeps running for the rest.
    std::unique_ptr<RcloneServer> m_server;
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<ConnectionController> m_connections;

    // The window owns the page, so the pointer written to pageOut is valid only while the returned
    // window lives. The window comes back hidden and the page not started, since tests differ in
    // when they call show() and start().
    std::unique_ptr<QWidget> makeWindow(bool mainWindow, MainPage** pageOut, int height = 900) {
        auto window = std::make_unique<QWidget>();
        auto* page = new MainPage(new MainPageController(mainWindow, m_prefs->prefs()), MainMenuCommands{}, {}, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window->resize(1200, height);
        // Dialogs open in the window's dialog layer, as in the program.
        DialogHost::instance().attach(window.get());
        *pageOut = page;
        return window;
    }
    // Setting a connection only begins the selection. Waiting here lets a test rely on its outcome
    // in the next line.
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
    void init() {
        // The fake store is installed before the controller is created and initialised, so the
        // passwords of the test connections stay out of the system's own secret store.
        m_secrets = installFakeSecretStore();
        m_prefs = std::make_unique<TempPrefs>();
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        // Forgets what initialising the controller has set in motion. Assigning a fresh value
        // keeps the same object in place, the one that was passed to the controller.
        m_followers = FakeConnectionFollowers();
    }
    void cleanup() {
        // A selection still in progress uses the controller, so it has to finish first. The global
        // instance is then cleared before the object is destroyed, so nothing can reach it through
        // a stale pointer.
        QCoro::waitFor(m_connections->waitForSelection());
        ConnectionController::setInstance(nullptr);
        m_connections.reset();
        // Also drops callbacks a test has put in, which may refer to that test's local variables.
        m_followers = FakeConnectionFollowers();
    }

    void jobsAreaHeight_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<double>("next"); // -1: ignored
        // Dragging up gives a negative dy and makes the area taller: 240 - (-30) = 270.
        QTest::newRow("grow") << 240.0 << -30.0 << 900.0 << 270.0;
        QTest::newRow("shrink") << 240.0 << 30.0 << 900.0 << 210.0;
        // 120 - 30 would be 90, so the result is raised to the lower limit of 100.
        QTest::newRow("shrink clamps at 100") << 120.0 << 30.0 << 900.0 << 100.0;
        // 109 would still be above the limit, yet a small area ignores shrinking altogether and
        // gives no value. Growing from such a height is still allowed, as the next row shows.
        QTest::newRow("small: shrinking ignored") << 110.0 << 1.0 << 900.0 << -1.0;
        QTest::newRow("small: growing allowed") << 100.0 << -5.0 << 900.0 << 105.0;
        QTest::newRow("large: growing ignored") << 500.0 << -1.0 << 900.0 << -1.0;
        // The limit of 500 is checked before the move and not after it. From 499 a single large
        // move may pass it: 499 + 300 = 799, cut to 900 - 200 = 700.
        QTest::newRow("last growth up to H-200") << 499.0 << -300.0 << 900.0 << 700.0;
        QTest::newRow("large: shrinking allowed") << 700.0 << 50.0 << 900.0 << 650.0;
    }
    void jobsAreaHeight() {
        QFETCH(double, height);
        QFETCH(double, dy);
        QFETCH(double, windowHeight);
        QFETCH(double, next);
        // An empty result means the move is to be ignored, which differs from a move that returns
        // the same height. The column uses -1 for it, as real heights are never negative.
        const std::optional<double> r = main_page::nextBottomHeight(height, dy, windowHeight);
        if (next < 0)
            QVERIFY(!r);
        else
            QCOMPARE(*r, next);
    }

    void dragsTheHandleInAWindow() {
        select(connectionTo(*m_server, "S"));
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page, 900);
        w->show();
        QCOMPARE(page->bottomHeight(), 240.0);
        // Starting from 240, 26 steps of 10 reach 500 and the rest are ignored. The check allows
        // up to 700 because one last step may pass 500.
        for (int i = 0; i < 100; ++i)
            page->dragResizeHandle(-10);
        QVERIFY(page->bottomHeight() >= 500 && page->bottomHeight() <= 700);
        // Back down from 500, 39 steps reach 110, where further shrinking is ignored. So the area
        // comes to rest between 100 and 110.
        for (int i = 0; i < 100; ++i)
            page->dragResizeHandle(10);
        QVERIFY(page->bottomHeight() >= 100 && page->bottomHeight() <= 110);
        QCOMPARE(page->jobsArea()->height(), int(page->bottomHeight()));
    }

    void loadedStateWithARealServer() {
        select(connectionTo(*m_server, "S"));
        int loads = 0;
        // Put in after the connection was selected, so the count covers only what the page itself
        // asks for. It has to come to exactly one load.
        m_followers.providers = [&]() -> QCoro::Task<void> {
            ++loads;
            co_return;
        };
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        // Made before start(), so the signal can't be missed however soon it comes.
        QSignalSpy loaded(page->controller(), &MainPageController::controllersLoaded);
        page->start();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loads, 1);
        QVERIFY(!page->showsNoConnectionView());
        QVERIFY(!page->noConnectionDialog());
        QCOMPARE(page->visiblePanelCount(), 2);
        QVERIFY(page->statusConnectionText().startsWith(QStringLiteral("Connected to rclone v1.")));
        QVERIFY(page->statusConnectionText().endsWith(
            QStringLiteral("(%1, linux)").arg(m_server->address())));
        // The status line reads the language the user switches to.
        auto* mark = page->titleBar()->findChild<QLabel*>(QStringLiteral("mainWindowMark"));
        QVERIFY(mark);
        // Both German texts are copied and English is set again before anything is checked, so a
        // failed check can't leave the other tests in German.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        const QString german = page->statusConnectionText();
        const QString germanMark = mark->text();
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(german.startsWith(QStringLiteral("Verbunden mit rclone v1.")), qPrintable(german));
        QVERIFY(page->statusConnectionText().startsWith(QStringLiteral("Connected to rclone v1.")));
        // The main window's mark says what it is in words, not with an icon
        // that looks like a button.
        QCOMPARE(mark->text(), QStringLiteral("Main Window"));
        QCOMPARE(germanMark, QStringLiteral("Hauptfenster"));
        QVERIFY(mark->pixmap().isNull());
        QCOMPARE(page->titleBar()->findChildren<WindowButton*>().size(), 3);
        QVERIFY(page->findChild<QLabel*>(QStringLiteral("versionText"))->text().startsWith(QStringLiteral("Nuvora ")));
    }

    void failedConnectionShowsTheDialogOverTheLayout() {
        // A usage-report server is set: the dialog and its button are recorded there.
        HttpStub usageServer;
        QVERIFY(usageServer.listen());
        UsageDataCollector::Config config;
        config.serverBase = usageServer.address();
        config.prefs = &m_prefs->prefs();
        UsageDataCollector collector(config);
        UsageDataCollector::setInstance(&collector);
        // The collector is a local object. The guard is declared after it and so runs first,
        // clearing the global instance before the collector is gone, even on an early return.
        const auto uninstall = qScopeGuard([] { UsageDataCollector::setInstance(nullptr); });
        RcloneServer other;
        QVERIFY(other.start());
        // Selected while the server runs and stopped only afterwards, so the page finds a
        // connection that is chosen but no longer answers.
        select(connectionTo(other, "X"));
        other.stop();
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        page->start();
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->noConnectionDialog(), 15000);
        // With a connection selected the normal layout stays and the dialog lies over it. The
        // No-connection view is for having none selected.
        QVERIFY(!page->showsNoConnectionView());
        QWidget* dlg = page->noConnectionDialog();
        QCOMPARE(DialogHost::instance().topDialog(), dlg);
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("No connection"));
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("title"))->font().pixelSize(), 18);
        QCOMPARE(dlg->findChild<QLabel*>(QStringLiteral("message"))->text(),
                 QStringLiteral("No valid connection is selected or the connection is not working. Please check "
                                "your connection settings."));
        QSignalSpy manager(page, &MainPage::connectionManagerRequested);
        QTest::mouseClick(dlg->findChild<QAbstractButton*>(QStringLiteral("connectionManagerButton")), Qt::LeftButton);
        QCOMPARE(manager.size(), 1);
        // The button both asks for the connection manager and closes the dialog, so a caller
        // needn't close it.
        QTRY_VERIFY(!page->noConnectionDialog());
        QCoro::waitFor(collector.sendData());
        // Sending puts the collected events into one request, whose body is then searched.
        QCOMPARE(usageServer.received().size(), 1);
        const QList<nlohmann::ordered_json> events = usageEventsOf(usageServer.received().first().body);
        // Each of the two events must occur exactly once and carry no "parameters" key. Other
        // events in the same upload are passed over.
        for (const char* name : {"show_no_connection_dialog", "click_connection_manager"}) {
            int found = 0;
            for (const nlohmann::ordered_json& e : events)
                if (e.value("event", std::string()) == name) {
                    ++found;
                    QVERIFY2(!e.contains("parameters"), e.dump().c_str());
                }
            QVERIFY2(found == 1, name);
        }
    }

    void theNoConnectionDialogWaitsForTheAlertInFront() {
        // An alert already open (why rclone ended, say) is not covered: the
        // No-connection dialog opens in the same layer once the alert is closed.
        RcloneServer other;
        QVERIFY(other.start());
        select(connectionTo(other, "X"));
        other.stop();
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        w->show();
        // Opened before start(), so the alert is already in front when the connection fails.
        showMessageDialog(QStringLiteral("Notice"), QStringLiteral("rclone ended as soon as it was started."));
        QWidget* alert = DialogHost::instance().topDialog();
        QVERIFY(alert);
        QSignalSpy failed(page->controller(), &MainPageController::connectionFailed);
        page->start();
        QVERIFY(failed.wait(15000));
        QTest::qWait(0); // the queued request to open it
        QCoreApplication::processEvents();
        QVERIFY(!page->noConnectionDialog());
        // Compares the whole list, so a No-connection dialog hidden behind the alert would fail
        // here too.
        QCOMPARE(DialogHost::instance().openDialogs(), QList<QWidget*>{alert});
        QVERIFY(DialogHost::instance().close(alert));
        QTRY_VERIFY(page->noConnectionDialog());
        QCOMPARE(DialogHost::instance().openDialogs(), QList<QWidget*>{page->noConnectionDialog()});
        // The dialog's corner is mapped to window coordinates, and its full rectangle must lie
        // inside the window.
        QVERIFY(w->rect().contains(QRect(page->noConnectionDialog()->mapTo(w.get(), QPoint()),
                                         page->noConnectionDialog()->size())));
        DialogHost::instance().close(page->noConnectionDialog());
        QTRY_VERIFY(!page->noConnectionDialog());
    }

    void noConnectionViewUntilOneIsSelected() {
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        page->start();
        w->show();
        QVERIFY(page->showsNoConnectionView());
        QTRY_VERIFY_WITH_TIMEOUT(page->noConnectionDialog(), 5000);
        // Closing the dialog leaves the view beneath it, whose log is examined next.
        DialogHost::instance().close(page->noConnectionDialog());
        // The view shows the program's log as the application log dialog does:
        // newest entry first, on its dark background.
        auto* log = page->findChild<LogView*>(QStringLiteral("logView"));
        QVERIFY(log && log->isVisible());
        appLogInfo(QStringLiteral("the newest line of the log"));
        QTRY_COMPARE(log->model()->index(0, 0).data().toString(), QStringLiteral("the newest line of the log"));
        QCOMPARE(log->palette().color(QPalette::Base), QColor(0x21, 0x21, 0x21));
        QVERIFY(page->statusConnectionText().isEmpty());
        // Selecting a connection is enough for the view to give way to the panels; the page isn't
        // started again.
        select(connectionTo(*m_server, "S"));
        QVERIFY(!page->showsNoConnectionView());
        QVERIFY(page->statusConnectionText().contains(m_server->address()));
    }

    void panelSlots_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("two") << 2 << 1;
    }
    void panelSlots() {
        QFETCH(int, count);
        QFETCH(int, dividers);
        select(connectionTo(*m_server, "S"));
        // Stored before the page is made, because the page takes its number of panels from the
        // preferences.
        m_prefs->prefs().setInt(QStringLiteral("panelCount"), count);
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        page->start();
        w->show();
        QCOMPARE(page->visiblePanelCount(), count);
        int shown = 0;
        // There is one divider fewer than there are panels: none for one, one for two. isVisible()
        // is true only inside a shown window, so show() has to come first.
        for (const char* name : {"divider1", "divider2"}) {
            QWidget* d = page->findChild<QWidget*>(QString::fromLatin1(name));
            shown += d->isVisible() ? 1 : 0;
        }
        QCOMPARE(shown, dividers);
        // The first slot is marked for the local disks and the second is not, whatever the number
        // of visible panels. Both slots exist even when one panel is shown.
        QCOMPARE(page->panelSlot(0)->property("holdsLocalDisks").toBool(), true);
        QCOMPARE(page->panelSlot(1)->property("holdsLocalDisks").toBool(), false);
    }

    void clientWindowHasNoMainMark() {
        select(connectionTo(*m_server, "S"));
        MainPage* page = nullptr;
        auto w = makeWindow(false, &page);
        QVERIFY(!page->titleBar()->findChild<QLabel*>(QStringLiteral("mainWindowMark")));
    }

    // The No-connection view keeps a title bar: the window can still be moved,
    // minimised and closed.
    void theNoConnectionViewHasATitleBar() {
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        page->start();
        w->show();
        QVERIFY(page->showsNoConnectionView());
        // This title bar is separate from the one returned by titleBar(), so its buttons and its
        // mark are checked on their own.
        QVERIFY(page->noConnectionTitleBar()->isVisible());
        QCOMPARE(page->noConnectionTitleBar()->findChildren<WindowButton*>().size(), 3);
        QVERIFY(page->noConnectionTitleBar()->findChild<QLabel*>(QStringLiteral("mainWindowMark")));
    }

    // The embedded rclone killed from outside: the page says so at once (never
    // "Connected"; a notice over the panels) and keeps its panels and jobs area
    // (not the No-connection view), and is connected again after the
    // automatic restart.
    void aKilledEmbeddedRcloneIsSeenAndComesBack() {
        QTemporaryDir dir;
        EmbeddedRcloneManager manager;
        manager.setPreferences(&m_prefs->prefs());
        // Begins at a port that is free now, so the test doesn't collide with an rclone already
        // running on the machine.
        manager.setFirstPort(RcloneServer::freePort());
        manager.setStartupProbe(50, 200);
        manager.setLossPolicy(EmbeddedRcloneManager::LossPolicy::restart);
        EmbeddedRcloneManager::setInstance(&manager);
        RcloneSettings settings;
        settings.configPath = dir.filePath(QStringLiteral("rclone.conf"));
        QVERIFY(QCoro::waitFor(manager.start(settings)));
        // The port is read from the manager after the start, so the connection points to where
        // rclone really listens.
        QCoro::waitFor(EmbeddedRcloneManager::registerInternalConnection(manager.port()));
        QCoro::waitFor(m_connections->waitForSelection());

        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        page->start();
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(page->statusConnectionText().startsWith(QStringLiteral("Connected to rclone v1.")), 15000);
        QVERIFY(!page->showsNoConnectionView());

        // Kept for the last comparison: a different process id proves that rclone was started
        // again and didn't merely answer late.
        const qint64 pid = manager.processId();
        QVERIFY(platform::forceEndProcess(pid));
        QTRY_VERIFY_WITH_TIMEOUT(ConnectionStateNotifier::instance().state().lost, 10000);
        QVERIFY(!page->statusConnectionText().startsWith(QStringLiteral("Connected")));
        QVERIFY(!page->showsNoConnectionView());
        QVERIFY(page->jobsArea()->isVisible());
        QVERIFY(page->notAnsweringNotice()->isVisible());

        // Allows far longer than the wait for the loss, since a new process has to start and
        // answer before the state is connected again.
        QTRY_VERIFY_WITH_TIMEOUT(ConnectionStateNotifier::instance().state().status == ConnectionStatus::connected, 30000);
        QVERIFY(!page->showsNoConnectionView());
        QVERIFY(!page->notAnsweringNotice()->isVisible());
        QVERIFY(page->statusConnectionText().startsWith(QStringLiteral("Connected to rclone v1.")));
        QVERIFY(manager.processId() != pid);

        // The restart policy goes off before the deliberate kill, or the manager could take it for
        // a loss and start rclone again. The local manager is then removed as the global instance
        // before it is destroyed.
        manager.setLossPolicy(EmbeddedRcloneManager::LossPolicy::none);
        QCoro::waitFor(m_connections->waitForSelection());
        QCoro::waitFor(manager.kill());
        EmbeddedRcloneManager::setInstance(nullptr);
    }

    // "Connecting..." until "core/version" answers, never "Connected" before.
    void connectingUntilTheVersionAnswers() {
        HttpStub silent;
        QVERIFY(silent.listen());
        silent.setResponse({200, "{}", true});
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("slow");
        f.remoteAddress = silent.address();
        // Shortens the wait for an answer for the whole process, so the failure comes within the
        // 20 seconds allowed below. The default is put back at the end.
        API::setAnswerTimeout(5000);
        // Set directly and not through select(), which would wait until the selection is over and
        // so miss the "Connecting..." state.
        m_connections->setSelectedConnection(ConnectionInfo::create(f));
        MainPage* page = nullptr;
        auto w = makeWindow(true, &page);
        QCOMPARE(page->statusConnectionText(), QStringLiteral("Connecting..."));
        QVERIFY(!page->showsNoConnectionView());
        QTRY_COMPARE_WITH_TIMEOUT(page->statusConnectionText(), QStringLiteral("No connection"), 20000);
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
    }
};

// Runs the private slots in the order they are declared, with init() and cleanup() around each
// test and each data row.
QTEST_MAIN(TestMainPage)
#include "tst_main_page.moc"
