#include "controller/api/api_files.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/preferences.h"
#include "view/components/custom_tab_item.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"

#include "controller/provider/job_state_log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QSplitterHandle>
#include <QToolTip>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <memory>

using namespace rctest;

namespace {
QStringList labels(const ExplorerPanelView& p) {
    QStringList out;
    for (const TabEntry& t : p.tabs())
        out << t.tabLabel;
    return out;
}
} // namespace

class TestExplorerPanelView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        m_plain = std::make_unique<RcloneServer>();
        QVERIFY2(m_plain->start(), qPrintable(m_plain->lastError()));
        m_data = m_plain->dataDir();
        QVERIFY(writeFile(m_data + "/one/shown/a.txt", "a"));
        QVERIFY(writeFile(m_data + "/two/shown/b.txt", "b"));
        QVERIFY(writeFile(m_data + "/src/c.txt", "c"));
        RcloneServer::Options o;
        o.configText = QStringLiteral("[one]\ntype = alias\nremote = %1/one\n"
                                      "[two]\ntype = alias\nremote = %1/two\n"
                                      "[New Remote]\ntype = alias\nremote = %1/two\n")
                           .arg(m_data);
        m_server = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() {
        m_server.reset();
        m_plain.reset();
    }
    void init() {
        selectServer(*m_server);
        m_conn = ConnectionController::instance().selectedConnection();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
        Preferences::instance().remove(TabConfig::tabsKey(1));
        Global::logger().clear();
    }
    void cleanup() {
        m_panel.reset();
        m_window.reset();
    }

    void tabWidthsAndOverviewColumns() {
        QCOMPARE(ExplorerPanelView::tabWidthFor(1000, 5), 150);
        QCOMPARE(ExplorerPanelView::tabWidthFor(800, 6), 128);
        QCOMPARE(ExplorerPanelView::overviewColumnsFor(499), 2);
        QCOMPARE(ExplorerPanelView::overviewColumnsFor(500), 3);
        QCOMPARE(ExplorerPanelView::overviewColumnsFor(699), 3);
        QCOMPARE(ExplorerPanelView::overviewColumnsFor(700), 4);
    }

    // An unknown stored remote is dropped with a warning and the preference is
    // written again without it; a refused remote list keeps every entry.
    void loadTabsDropsUnknownAndKeepsOnRefusal() {
        Preferences::instance().setStringList(TabConfig::tabsKey(1), {"one/alias/null", "gone/drive/null", "two/alias"});
        openPanel(1);
        QTRY_COMPARE(labels(*m_panel), QStringList({"one", "two"}));
        QVERIFY(logMentions(QStringLiteral("loadTabs: remote 'gone' not found, skipping.")));
        QCOMPARE(Preferences::instance().getStringList(TabConfig::tabsKey(1)),
                 QStringList({"one/alias/null", "two/alias/null"}));
        m_panel.reset();

        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({500, R"({"error":"nope"})"});
        selectAddress(stub.address());
        openPanel(1);
        QTRY_VERIFY(!stub.received().isEmpty());
        QTest::qWait(200);
        QCOMPARE(m_panel->tabCount(), 0);
        QCOMPARE(Preferences::instance().getStringList(TabConfig::tabsKey(1)),
                 QStringList({"one/alias/null", "two/alias/null"}));
    }

    void closingTabs() {
        openPanel(1);
        m_panel->addTab("one");
        m_panel->addTab("two");
        m_panel->addTab("one");
        QCOMPARE(m_panel->selectedTabIndex(), 2);
        m_panel->removeTabByIndex(2);  // the selected last one
        QCOMPARE(m_panel->selectedTabIndex(), 1);
        m_panel->addTab("two");
        m_panel->selectTab(2);
        const QString third = m_panel->tabs().at(2).key;
        m_panel->removeTabByIndex(0);  // the first while the third is selected
        QCOMPARE(m_panel->selectedTabIndex(), 1);
        QCOMPARE(m_panel->tabs().at(1).key, third);
        m_panel->removeTabByIndex(0);
        m_panel->removeTabByIndex(0);  // the only remote tab of a panel without a local tab
        QCOMPARE(m_panel->tabCount(), 0);
        QCOMPARE(TabConfig::instance().tabInfo(1), TabInfo(QString(), QString()));
        QCOMPARE(m_panel->content()->currentWidget(), m_panel->overview());
        QCOMPARE(Preferences::instance().getStringList(TabConfig::tabsKey(1)), QStringList());
    }

    void localTabOnTheEmbeddedAndOnAnExternalConnection() {
        selectServer(*m_server, true);
        ConnectionController::instance().selectedConnection()->setOsRaw(QStringLiteral("linux"));
        openPanel(0, true);
        QTRY_COMPARE(m_panel->tabCount(), 1);
        const RemoteItemPtr root = m_panel->tabs().first().rootItems.first();
        QCOMPARE(root->currentRemoteName, QStringLiteral("/"));
        QCOMPARE(root->path, qEnvironmentVariable("HOME").mid(1));
        QCOMPARE(m_panel->tabs().first().tabLabel, AppLocalizations::current().localDisk());
        m_panel.reset();
        selectServer(*m_server, false);
        ConnectionController::instance().selectedConnection()->setOsRaw(QStringLiteral("linux"));
        openPanel(0, true);
        QTRY_COMPARE(m_panel->tabCount(), 1);
        QCOMPARE(m_panel->tabs().first().rootItems.first()->path, QString());
        // A reset starts again with the local-disk tab only.
        m_panel->addTab("one");
        m_panel->resetTabs();
        QTRY_COMPARE(m_panel->tabCount(), 1);
        QVERIFY(m_panel->tabs().first().isLocal());
    }

    // A panel at 1024 × 768 (half the window) shows its tab titles whole in
    // English and German ("Lokaler Datenträger"); with more tabs than room they
    // share it, each cut at its end and whole in its tooltip.
    void tabTitlesWholeWhereThereIsRoom_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }
    void tabTitlesWholeWhereThereIsRoom() {
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        selectServer(*m_server, true);
        ConnectionController::instance().selectedConnection()->setOsRaw(QStringLiteral("linux"));
        openPanel(0, true);
        m_panel->resize(500, 600);
        QTRY_COMPARE(m_panel->tabCount(), 1);
        m_panel->addTab("one");
        QTRY_COMPARE(m_panel->tabCount(), 2);
        const auto shown = [this](int i) {
            auto* tab = m_panel->findChild<CustomTabItem*>(QStringLiteral("tab%1").arg(i));
            return tab ? tab->shownLabel() : QStringLiteral("(no tab %1)").arg(i);
        };
        QTRY_COMPARE(shown(0), AppLocalizations::current().localDisk());
        QCOMPARE(shown(1), QStringLiteral("one"));
        // Squeezed: cut at the end, whole in the tooltip.
        m_panel->resize(150, 600);
        QTRY_VERIFY(shown(0).endsWith(QChar(0x2026)));
        QVERIFY(AppLocalizations::current().localDisk().startsWith(shown(0).chopped(1)));
        QCOMPARE(m_panel->findChild<CustomTabItem*>(QStringLiteral("tab0"))->toolTip(),
                 AppLocalizations::current().localDisk());
    }

    // The local-disk tab may come after the user opened a remote: after a
    // change of connection (the tabs reset), or once the server's system is
    // known (its test answers after the selection). It goes first and the
    // remote the user opened stays shown.
    void aLateLocalDiskTabLeavesTheUsersTabShown_data() {
        QTest::addColumn<bool>("afterReset");
        QTest::newRow("after a reset") << true;
        QTest::newRow("system known late") << false;
    }
    void aLateLocalDiskTabLeavesTheUsersTabShown() {
        QFETCH(bool, afterReset);
        Preferences::instance().remove(TabConfig::tabsKey(0));
        const ConnectionInfoPtr c = selectServer(*m_server, true);
        if (afterReset)
            c->setOsRaw(QStringLiteral("linux"));
        openPanel(0, true);
        if (afterReset) {
            QTRY_COMPARE(m_panel->tabCount(), 1); // its start's local-disk tab
            m_panel->resetTabs();
        } else {
            QCoreApplication::processEvents(); // its start, with the system unknown
        }
        m_panel->addTab("one"); // before the local-disk tab comes
        QCOMPARE(m_panel->selectedTabIndex(), 0);
        if (!afterReset) {
            // Not before the system is known.
            QCOMPARE(m_panel->tabCount(), 1);
            c->setOsRaw(QStringLiteral("linux"));
            emit ConnectionController::instance().connectionTested(c);
        }
        QTRY_COMPARE(m_panel->tabCount(), 2);
        QVERIFY(m_panel->tabs().at(0).isLocal());
        QCOMPARE(m_panel->tabs().at(1).tabLabel, QStringLiteral("one"));
        QCOMPARE(m_panel->selectedTabIndex(), 1);
        QVERIFY(m_panel->content()->currentWidget()->isAncestorOf(m_panel->tabView(1)));
        // The panel's folder is the shown tab's, also once the hidden local-disk
        // tab has listed its own.
        QTRY_COMPARE(TabConfig::instance().tabInfo(0).remoteName, QStringLiteral("one"));
        QTRY_VERIFY(m_panel->tabView(0)->list()->currentFolder() && !m_panel->tabView(0)->list()->isLoading());
        QCOMPARE(TabConfig::instance().tabInfo(0).remoteName, QStringLiteral("one"));
        // Another answer later adds no second local-disk tab.
        emit ConnectionController::instance().connectionTested(c);
        emit ConnectionController::instance().changed();
        QCOMPARE(m_panel->tabCount(), 2);
        // Alone in a panel the local-disk tab is shown with its start folder.
        m_panel->resetTabs();
        QTRY_COMPARE(m_panel->tabCount(), 1);
        QCOMPARE(m_panel->selectedTabIndex(), 0);
        QCOMPARE(TabConfig::instance().tabInfo(0).remoteName, QStringLiteral("/"));
        Preferences::instance().remove(TabConfig::tabsKey(0));
    }

    void aRemoteNamedNewRemoteOpensATab() {
        // A load may already be under way (it then answers false): wait for the list.
        QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        QTRY_VERIFY_WITH_TIMEOUT(FetchRemoteList::instance().getRemoteItem(QStringLiteral("New Remote")), 20000);
        openPanel(1);
        std::unique_ptr<QMenu> menu(m_panel->buildAddMenu());
        QAction* named = nullptr;
        QAction* entry = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("New Remote") && a->objectName() != QStringLiteral("newRemoteEntry"))
                named = a;
            if (a->objectName() == QStringLiteral("newRemoteEntry"))
                entry = a;
        }
        QVERIFY(named && entry);
        m_panel->onAddMenuChosen(named->data());
        QCOMPARE(labels(*m_panel), QStringList({"New Remote"}));
        m_panel->onAddMenuChosen(entry->data());  // the wizard (not installed here), never a tab
        QCOMPARE(m_panel->tabCount(), 1);
    }

    // A finished copy into the shown folder reloads the list and marks the
    // tree node of that root only.
    void aFinishedJobReloadsTheShownFolderOfItsOwnRoot() {
        openPanel(1);
        m_panel->addTabWithRootItems({RemoteItemPtr::create("one", "alias"), RemoteItemPtr::create("two", "alias")});
        ExplorerView* view = m_panel->tabView(0);
        QVERIFY(view);
        auto shown = FileItemPtr::create();
        shown->IsDir = true;
        shown->Remote = QStringLiteral("one");
        shown->Path = QStringLiteral("shown");
        shown->Name = QStringLiteral("shown");
        view->onFolderSelectedByTreeView(shown);
        QTRY_VERIFY_WITH_TIMEOUT(!view->list()->isLoading(), 20000);
        QCOMPARE(view->list()->children().size(), 2);
        JobStateLogNotifier log;
        const qint64 id = QCoro::waitFor(
            API::copyFileJob("/", m_data + "/src/c.txt", "one", "shown/c.txt", true, JobGroupType::copy, &log));
        QVERIFY(id > 0);
        QSignalSpy loads(view->list(), &ExplorerListView::loadFinished);
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, {"one:shown"}, "one", JobGroupType::copy, "/"));
        QVERIFY(loads.wait(30000));
        QCOMPARE(view->list()->children().size(), 3);
        QTRY_VERIFY(JobStatusNotifier::instance().state().isEmpty());
    }

    // A folder a job changed is handled once per publication: while it is
    // still published (removed a while after it was handled), other job
    // changes (another folder published, or taken away) do not list it
    // again, neither in the file list nor in the tree.
    void aPublishedFolderIsListedOncePerPublication() {
        JobStatusNotifier& jobs = JobStatusNotifier::instance();
        QTRY_VERIFY_WITH_TIMEOUT(jobs.state().isEmpty(), 20000);
        const JobStatusNotifier::Timings timings = jobs.timings();
        const auto restore = qScopeGuard([&jobs, timings] { jobs.setTimings(timings); });
        JobStatusNotifier::Timings slow = timings;
        slow.removeDelay = 3000;  // the folder stays published while the others come
        jobs.setTimings(slow);
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(*m_server, false, proxy.address().chopped(1)));
        const auto listings = [&proxy](bool dirsOnly) {
            int n = 0;
            for (const RcProxy::Request& r : proxy.received())
                n += r.path == "/operations/list" && r.body.value("fs").toString() == "one:" &&
                     r.body.value("remote").toString().isEmpty() &&
                     r.body.value("opt").toObject().value("dirsOnly").toBool() == dirsOnly;
            return n;
        };
        openPanel(1);
        m_panel->addTab("one");
        ExplorerView* view = m_panel->tabView(0);
        QVERIFY(view);
        const FileItemPtr root = view->list()->currentFolder();
        QCOMPARE(root->Path, QString());
        QCOMPARE(root->Remote, std::optional<QString>("one"));
        view->tree()->loadTreeChildren(root, true);  // the root opened in the tree
        QTRY_VERIFY_WITH_TIMEOUT(!view->list()->isLoading() && view->tree()->model()->isListed(root) &&
                                     !view->tree()->model()->isLoading(root),
                                 20000);
        const int list0 = listings(false);
        const int tree0 = listings(true);
        QVERIFY2(list0 >= 1 && tree0 >= 1, qPrintable(QStringLiteral("%1 %2").arg(list0).arg(tree0)));
        const auto settled = [&] {
            return jobs.state().isEmpty() && !view->list()->isLoading() && !view->list()->isJobReloadPending() &&
                   !view->tree()->isJobReloadPending(root) && !view->tree()->model()->isLoading(root);
        };

        // The shown folder is published once, then another folder; then the
        // other folder goes (the shown one stays published meanwhile).
        QCoro::waitFor(jobs.addFoldersToNewestJob({}, {"one:"}));
        QTRY_VERIFY_WITH_TIMEOUT(listings(false) == list0 + 1 && listings(true) == tree0 + 1, 20000);
        QCoro::waitFor(jobs.addFoldersToNewestJob({}, {"one:shown"}));
        QTRY_COMPARE_WITH_TIMEOUT(jobs.state().size(), 2, 20000);
        QCOMPARE(jobs.state().first().path, QStringLiteral("one:"));
        // Nothing more is asked of the shown folder.
        QVERIFY(!view->list()->isJobReloadPending());
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        QCOMPARE(listings(false), list0 + 1);
        QCOMPARE(listings(true), tree0 + 1);

        // Published again (another job): listed once more, and that is all.
        QCoro::waitFor(jobs.addFoldersToNewestJob({}, {"one:"}));
        QTRY_VERIFY_WITH_TIMEOUT(listings(false) == list0 + 2 && listings(true) == tree0 + 2, 20000);
        QCoro::waitFor(jobs.addFoldersToNewestJob({}, {"one:shown"}));
        QCoro::waitFor(jobs.addFoldersToNewestJob({}, {"one:src"}));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        QCOMPARE(listings(false), list0 + 2);
        QCOMPARE(listings(true), tree0 + 2);
        selectServer(*m_server);
    }

    void aLayoutSwitchKeepsEachTabsShares() {
        openPanel(1);
        m_panel->addTab("one");
        m_panel->addTab("two");
        ExplorerView* first = m_panel->tabView(0);
        ExplorerView* second = m_panel->tabView(1);
        second->dragDivider(100);
        const double share = second->treeShare();
        QVERIFY(share > 0.3);
        SettingsController::instance().updateExplorerViewLayout(ExplorerViewLayout::vertical);
        QCOMPARE(first->splitter()->orientation(), Qt::Vertical);
        QCOMPARE(second->splitter()->orientation(), Qt::Vertical);
        QCOMPARE(second->treeShare(), share);
        QCOMPARE(first->treeShare(), 0.3);
        SettingsController::instance().updateExplorerViewLayout(ExplorerViewLayout::horizontal);
        QCOMPARE(first->splitter()->orientation(), Qt::Horizontal);
        // Past an edge: one pane gets everything, the shares still add up to 1.
        second->dragDivider(-100000);
        QCOMPARE(second->treeShare(), 0.0);
        QCOMPARE(second->treeShare() + second->listShare(), 1.0);
    }

    void pathRowButtonsByTabKind() {
        openPanel(1);
        m_panel->addTab("one", "alias");
        ExplorerView* alias = m_panel->tabView(0);
        QVERIFY(alias->mountButton() && !alias->mountButton()->isEnabled());
        QCOMPARE(alias->mountButton()->toolTip(), QStringLiteral("Cannot mount alias remote"));
        QVERIFY(alias->editRemoteButton());
        m_panel->addTabWithRootItems({RemoteItemPtr::create("/", "local", true)});
        QVERIFY(!m_panel->tabView(1)->mountButton());
        QVERIFY(!m_panel->tabView(1)->editRemoteButton());
    }


    // The tab view's chrome: the divider carries a drag-handle mark that reads
    // 3:1 and lies along it in both layouts; the path field has no border; the
    // path row's tooltips wait a second.
    void theTabViewsChrome_data() { uitest::addThemeLanguageRows(); }
    void theTabViewsChrome() {
        const uitest::ThemeLanguageRow themed;
        m_window->setPalette(themed.theme().palette());
        m_window->setStyleSheet(themed.theme().styleSheet());
        openPanel(1);
        m_panel->addTab("one");
        ExplorerView* view = m_panel->tabView(0);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        for (const ExplorerViewLayout layout : {ExplorerViewLayout::horizontal, ExplorerViewLayout::vertical}) {
            SettingsController::instance().updateExplorerViewLayout(layout);
            QSplitterHandle* handle = view->splitter()->handle(1);
            QTRY_VERIFY(handle->isVisible() && handle->width() > 0 && handle->height() > 0);
            const QRect centre(handle->width() / 2 - 8, handle->height() / 2 - 8, 16, 16);
            const double mark = uitest::drawnContrast(m_window.get(), handle, centre);
            QVERIFY2(mark >= 3.0, qPrintable(QStringLiteral("divider mark: %1:1").arg(mark, 0, 'f', 2)));
            // The mark's pixels: longer along the divider than across it.
            const QImage picture = m_window->grab(QRect(handle->mapTo(m_window.get(), QPoint(0, 0)), handle->size())).toImage();
            const QColor fill = picture.pixelColor(0, 0);
            QRect drawn;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (uitest::contrastRatio(picture.pixelColor(x, y), fill) >= 2.0)
                        drawn |= QRect(x, y, 1, 1);
            QVERIFY(!drawn.isEmpty());
            if (layout == ExplorerViewLayout::horizontal)
                QVERIFY2(drawn.height() > drawn.width(), qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
            else
                QVERIFY2(drawn.width() > drawn.height(), qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));
        }
        SettingsController::instance().updateExplorerViewLayout(ExplorerViewLayout::horizontal);
        // No border round the path field: its edge has the colour of its inside
        // (at its right end, away from the text).
        QLineEdit* field = view->pathField();
        const QImage f = field->grab().toImage();
        const int x = f.width() - 3;
        QCOMPARE(f.pixelColor(x, 0).name(), f.pixelColor(x, f.height() / 2).name());
        QCOMPARE(f.pixelColor(f.width() - 1, f.height() / 2).name(), f.pixelColor(x, f.height() / 2).name());
        // The reload button's tooltip shows only after the pointer has rested a second on it.
        QAbstractButton* reload = view->reloadButton();
        QTest::mouseMove(reload);
        QTRY_VERIFY(reload->underMouse());
        // The pointer leaves and comes back: the wait starts anew.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(reload, &leave);
        QElapsedTimer rested;
        rested.start();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), reload->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(reload, &enter);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), reload->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(reload, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(rested.elapsed() >= 1000, qPrintable(QString::number(rested.elapsed())));
        QCOMPARE(QToolTip::text(), reload->toolTip());
        QToolTip::hideText();
    }

    // Pictures of two panels (tabs with tree and list; the remote overview) in
    // both themes and in English and German, in grabs/ for looking at.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        for (int i = 0; i < 12; ++i)
            QVERIFY(writeFile(m_data + QStringLiteral("/one/holiday-%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                              QByteArray(1000 * (i + 1), 'x')));
        for (const char* d : {"Documents/r.pdf", "Music/s.mp3", "Projects 2024/p.txt"})
            QVERIFY(writeFile(m_data + "/one/" + d, "x"));
        QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        const uitest::ThemeLanguageRow themed;
        m_window->setPalette(themed.theme().palette());
        m_window->setStyleSheet(themed.theme().styleSheet());
        m_window->resize(1400, 700);
        auto* row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        Preferences::instance().setStringList(TabConfig::tabsKey(1), {"one/alias/null", "two/alias/null"});
        Preferences::instance().remove(TabConfig::tabsKey(2));
        auto* left = new ExplorerPanelView(1, false, {});
        auto* right = new ExplorerPanelView(2, false, {});
        row->addWidget(left, 3);
        row->addWidget(right, 2);
        QTRY_COMPARE_WITH_TIMEOUT(left->tabCount(), 2, 20000);
        left->selectTab(0);
        QTRY_VERIFY_WITH_TIMEOUT(!left->tabView(0)->list()->isLoading() &&
                                     left->tabView(0)->list()->children().size() > 10, 20000);
        QTest::qWait(300);
        QVERIFY(uitest::saveGrab(m_window.get(), "explorer-panels"));
        // The arrow of the first row (".") stands out 3:1 from the list.
        ExplorerListTable* table = left->tabView(0)->list()->table();
        const QModelIndex navigation = table->model()->index(0, 0);
        QCOMPARE(navigation.data().toString().left(1), QStringLiteral("."));
        const QRect arrow = ExplorerListDelegate::iconRect(table->visualRect(navigation));
        const double arrowContrast = uitest::markContrast(m_window.get(), table->viewport(), arrow);
        QVERIFY2(arrowContrast >= 3.0, qPrintable(QStringLiteral("\".\" arrow: %1:1").arg(arrowContrast, 0, 'f', 2)));
        uitest::ReadableOptions options;
        // A remote and folders of those names: the user's data, not catalog texts
        // (the job editor's filter group "Music" is one).
        options.userTexts = {QStringLiteral("New Remote"), QStringLiteral("Documents"), QStringLiteral("Music"),
                             QStringLiteral("Projects 2024")};
        VERIFY_READABLE_WITH(m_window.get(), options);
        delete left;
        delete right;
        delete row;
    }

    // With no remote yet, the overview invites to add one on a card in the
    // theme's colours: its words read and, in the dark theme, the card is the
    // dark surface of the other cards, not a light patch.
    void addStorageCardReads_data() { uitest::addThemeLanguageRows(); }
    void addStorageCardReads() {
        selectServer(*m_plain);
        QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
        QVERIFY(FetchRemoteList::instance().remoteItems().isEmpty());
        const uitest::ThemeLanguageRow themed;
        m_window->setPalette(themed.theme().palette());
        m_window->setStyleSheet(themed.theme().styleSheet());
        Preferences::instance().remove(TabConfig::tabsKey(1));
        openPanel(1);
        // The overview is built again as the list settles: the card shown now.
        const auto shownCard = [this]() -> QWidget* {
            for (QWidget* c : m_panel->findChildren<QWidget*>(QStringLiteral("addYourStorageCard")))
                if (c->isVisible())
                    return c;
            return nullptr;
        };
        QTRY_VERIFY(shownCard());
        QVERIFY(uitest::saveGrab(m_window.get(), "add-storage-card"));
        QWidget* card = shownCard();
        QVERIFY(card);
        // The words under the icon.
        const double words = uitest::drawnContrast(m_window.get(), card, QRect(8, 130, card->width() - 16, 64));
        QVERIFY2(words >= 4.5, qPrintable(QString::number(words)));
        const QImage picture = m_window->grab().toImage();
        const QPoint corner = card->mapTo(m_window.get(), QPoint(12, 12)) * picture.devicePixelRatio();
        const QColor fill = picture.pixelColor(corner);
        if (themed.theme().dark)
            QVERIFY2(uitest::contrastRatio(fill, Qt::white) >= 4.5, qPrintable(fill.name()));
        VERIFY_READABLE(m_window.get());
        selectServer(*m_server);
        QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails());
    }

private:
    void openPanel(int index, bool local = false) {
        m_panel = std::make_unique<ExplorerPanelView>(index, local, ExplorerServices{}, m_window.get());
        m_panel->resize(1000, 700);
        m_panel->show();
    }

    std::unique_ptr<RcloneServer> m_plain;
    std::unique_ptr<RcloneServer> m_server;
    QString m_data;
    ConnectionInfoPtr m_conn;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ExplorerPanelView> m_panel;
};

QTEST_MAIN(TestExplorerPanelView)
#include "tst_explorer_panel_view.moc"
