// The program's window and its dialogs as a keyboard and screen-reader user
// meets them, offscreen, over a real rclone (a local tree reached as the alias
// remote "work"): the accessibility tree of the window and of every dialog the
// ribbon opens has no nameless, roleless or actionless control; Tab alone goes
// from the path field to Compare and to Job Manager and Space opens them; Tab
// goes round an open dialog, Escape closes it and the focus comes back; the
// compare result list and the job manager's table work by keys.
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "main_page_setup.h"
#include "main_window.h"
#include "controller/tab_config.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_test_helpers.h"
#include "support/themed_grabs.h"
#include "support/ui/dialog_probe.h"
#include "util/preferences.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/custom_tab_item.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/jobs/job_manager.h"
#include "view/main/main_page.h"
#include "view/components/custom_filled_button.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace fileoptest;

namespace {

// Roles that a user operates (as opposed to text, groupings and panes).
bool isInteractive(QAccessible::Role r) {
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
        return true;
    default: return false;
    }
}

bool needsAction(QAccessible::Role r) {
    return r == QAccessible::Button || r == QAccessible::CheckBox || r == QAccessible::RadioButton ||
           r == QAccessible::PageTab || r == QAccessible::ButtonMenu || r == QAccessible::ButtonDropDown;
}

QString describe(QAccessibleInterface* iface) {
    QObject* o = iface->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char('#') + o->objectName() : QStringLiteral("?"),
             iface->text(QAccessible::Name))
        .arg(int(iface->role()));
}

// Walks the accessibility tree under `root` and lists every shown control a
// user cannot use without sight: a focusable widget that is filler or client,
// an interactive control without a name, a button or tab without an action.
void walk(QAccessibleInterface* iface, QStringList* faults, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State st = iface->state();
    if (st.invisible)
        return;
    const QAccessible::Role role = iface->role();
    auto* w = qobject_cast<QWidget*>(iface->object());
    // Item views' cells are the view's business; the view itself is checked.
    if (role == QAccessible::Cell || role == QAccessible::Row || role == QAccessible::ListItem ||
        role == QAccessible::TreeItem || role == QAccessible::ColumnHeader || role == QAccessible::RowHeader)
        return;
    if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        (role == QAccessible::Client || role == QAccessible::Pane || role == QAccessible::Grouping ||
         role == QAccessible::NoRole) &&
        !qobject_cast<QAbstractScrollArea*>(w) && !w->focusProxy())
        *faults << QStringLiteral("focusable without a role: ") + describe(iface);
    // The clear button inside a line edit is Qt's own (Escape in the field clears it).
    if (w && w->inherits("QLineEditIconButton"))
        return;
    if (w && w->isVisible() && w->isEnabled() && isInteractive(role)) {
        if (iface->text(QAccessible::Name).trimmed().isEmpty() && role != QAccessible::EditableText)
            *faults << QStringLiteral("no name: ") + describe(iface);
        if (needsAction(role)) {
            QAccessibleActionInterface* a = iface->actionInterface();
            if (!a || a->actionNames().isEmpty())
                *faults << QStringLiteral("no action: ") + describe(iface);
        }
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->isVisible() &&
                                                          iface->text(QAccessible::Name).trimmed().isEmpty() &&
                                                          (view->focusPolicy() & Qt::TabFocus))
        *faults << QStringLiteral("list without a name: ") + describe(iface);
    const int n = iface->childCount();
    for (int i = 0; i < n && i < 2000; ++i)
        walk(iface->child(i), faults, depth + 1);
}

QStringList faultsOf(QWidget* top) {
    QStringList faults;
    walk(QAccessible::queryAccessibleInterface(top), &faults);
    return faults;
}

QString nameOf(QWidget* w) { return w ? QString::fromLatin1(w->metaObject()->className()) + "#" + w->objectName() : "none"; }

} // namespace

class TestKeyboardAccess : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    WorkServer m_work;
    std::unique_ptr<InstalledSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
    MainPage* m_page = nullptr;

    QWidget* focused() const { return QApplication::focusWidget(); }

    QLineEdit* pathField() const {
        for (QLineEdit* f : m_window->findChildren<QLineEdit*>(QStringLiteral("pathField")))
            if (f->isVisible())
                return f;
        return nullptr;
    }

    // Presses Tab (or Shift+Tab) until the focus is on the widget named `name`;
    // false when it comes round without getting there.
    bool tabTo(const QString& name, bool backwards = false, int limit = 300) {
        for (int i = 0; i < limit; ++i) {
            QWidget* f = focused();
            if (f && f->objectName() == name)
                return true;
            if (!f)
                return false;
            QTest::keyClick(f, backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return focused() && focused()->objectName() == name;
    }

    // The Tab stops from the current focus round to it again.
    QStringList tabStops(int limit = 300) {
        QStringList stops;
        QWidget* start = focused();
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (focused() == start || !focused())
                break;
            stops << nameOf(focused());
        }
        return stops;
    }

    // By keys from the path field: the ribbon's tab `tab` (arrows along the
    // strip, Space selects it), then Tab to `command`. False when not reached.
    bool tabToRibbonCommand(int tab, const QString& command) {
        startAtPathField();
        if (!tabTo(QStringLiteral("menuTab0")))
            return false;
        for (int i = 0; i < tab; ++i)
            QTest::keyClick(focused(), Qt::Key_Right);
        if (!QTest::qWaitFor([&] { return focused() && focused()->objectName() == QStringLiteral("menuTab%1").arg(tab); }))
            return false;
        QTest::keyClick(focused(), Qt::Key_Space);
        if (!QTest::qWaitFor([&] { return m_window->findChild<QWidget*>(command) && focused() &&
                                          focused()->objectName() == QStringLiteral("menuTab%1").arg(tab); }))
            return false;
        return tabTo(command);
    }

    void startAtPathField() {
        QTRY_VERIFY(pathField());
        pathField()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(pathField()));
    }

private slots:
    void initTestCase() {
        // The program's own preferences (the panels store their tabs there) in a
        // temporary file: stored in the user's folder, each run's tabs came back in
        // the next run's windows, hundreds of them after some runs.
        QVERIFY(m_home.isValid());
        const QString prefsFile = m_home.filePath(QStringLiteral("nuvora.ini"));
        qputenv("NUVORA_PREFS_FILE", QFile::encodeName(prefsFile));
        QCOMPARE(Preferences::instance().path(), prefsFile);
        QAccessible::setActive(true);
        QVERIFY(m_work.start());
        m_settings = std::make_unique<InstalledSettings>();
        QCoro::waitFor((*m_settings)->loadSettings());
    }
    void init() {
        QVERIFY(m_work.startTest());
        // Every function's window opens with the same tabs: the one added below.
        for (int panel = 0; panel < TabConfig::kPanelSlots; ++panel)
            TabConfig::clearTabs(Preferences::instance(), panel);
        m_window = std::make_unique<MainWindow>();
        m_page = startup::installMainPage(m_window.get(), true, m_settings->prefs());
        QSignalSpy loaded(m_page->controller(), &MainPageController::controllersLoaded);
        m_page->start();
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QTRY_VERIFY(loaded.count() > 0);
        // The first panel browses the remote "work".
        QTRY_VERIFY(explorerPanelKeys().currentState(0));
        explorerPanelKeys().currentState(0)->addTab(QStringLiteral("work"), QStringLiteral("alias"));
        QTRY_VERIFY(pathField());
    }
    void cleanup() {
        dialogprobe::closeAll();
        m_window.reset();
        m_page = nullptr;
    }
    void cleanupTestCase() {
        m_settings.reset();
        m_work.stop();
    }

    // A window as it opens: the keyboard starts in the first panel's file list,
    // not on the title bar's buttons, and the tree beside the list is wide
    // enough for folder names.
    void theKeyboardStartsInTheFileList() {
        m_window.reset();
        m_window = std::make_unique<MainWindow>();
        m_page = startup::installMainPage(m_window.get(), true, m_settings->prefs());
        m_page->start();
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QTRY_VERIFY2(focused() && focused()->objectName() == QStringLiteral("explorerListTable") && focused()->isVisible(),
                     qPrintable(nameOf(focused())));
        QVERIFY(m_page->panelSlot(0)->isAncestorOf(focused()));
        ExplorerView* view = nullptr;
        for (QWidget* w = focused(); w && !view; w = w->parentWidget())
            view = qobject_cast<ExplorerView*>(w);
        QVERIFY(view && view->isVisible());
        QVERIFY2(view->tree()->width() >= 240, qPrintable(QString::number(view->tree()->width())));
        // The arrow keys move through the list's rows.
        auto* list = qobject_cast<QAbstractItemView*>(focused());
        QVERIFY(list);
        QTRY_VERIFY(list->model()->rowCount() > 1);
        QTest::keyClick(list, Qt::Key_Down);
        QTRY_VERIFY(list->currentIndex().isValid());
    }

    // Opening a folder from the list by Return keeps the keyboard in the list:
    // while it loads the focus is on the list's named loading mark, never on
    // the title bar's buttons or on a nameless part, and it is back in the
    // list once the folder shows.
    void openingAFolderKeepsTheFocusInTheList() {
        QVERIFY(rctest::writeFile(m_work.work("inner/one.txt"), "1"));
        QVERIFY(rctest::writeFile(m_work.work("top.txt"), "t"));
        // A tab of its own, listed after the files were written.
        explorerPanelKeys().currentState(0)->addTab(QStringLiteral("work"), QStringLiteral("alias"));
        const auto shownList = [this]() -> ExplorerListTable* {
            for (auto* t : m_page->panelSlot(0)->findChildren<ExplorerListTable*>())
                if (t->isVisible())
                    return t;
            return nullptr;
        };
        QTRY_VERIFY(shownList());
        ExplorerListTable* list = shownList();
        auto* model = qobject_cast<ExplorerListModel*>(list->model());
        QVERIFY(model);
        const auto rowOf = [model](const QString& name) {
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->item(r) && model->item(r)->Name == name)
                    return r;
            return -1;
        };
        QTRY_VERIFY(rowOf(QStringLiteral("inner")) >= 0);
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < 20 && list->currentIndex().row() != rowOf(QStringLiteral("inner")); ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), rowOf(QStringLiteral("inner")));
        QStringList path;
        const QMetaObject::Connection watch =
            connect(qApp, &QApplication::focusChanged, this, [&path](QWidget*, QWidget* now) { path << nameOf(now); });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(rowOf(QStringLiteral("one.txt")) >= 0);
        ExplorerListTable* shown = nullptr;
        QTRY_VERIFY((shown = qobject_cast<ExplorerListTable*>(focused())) && shown->isVisible());
        QCOMPARE(shown, list);
        for (const QString& stop : std::as_const(path))
            QVERIFY2(stop == QStringLiteral("ExplorerListTable#explorerListTable") ||
                         stop == QStringLiteral("BusyIndicator#busyIndicator"),
                     qPrintable(path.join(QLatin1String(", "))));
    }

    // Every shown control of the window has a role, a name and (buttons and tabs) an action.
    void theWindowsControlsAreNamedAndActionable() {
        const QStringList faults = faultsOf(m_window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The title bar's buttons are named, and the ribbon's commands and tabs are real controls.
        const AppLocalizations& t = AppLocalizations::current();
        auto* close = m_window->findChild<QWidget*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), t.close());
        auto* maximise = m_window->findChild<QWidget*>(QStringLiteral("maximiseButton"));
        QCOMPARE(QAccessible::queryAccessibleInterface(maximise)->text(QAccessible::Name), t.maximizeWindow());
        auto* compare = m_window->findChild<CustomMainMenuButton*>(QStringLiteral("menuCommand_compare"));
        QVERIFY(compare);
        QAccessibleInterface* ci = QAccessible::queryAccessibleInterface(compare);
        QCOMPARE(ci->role(), QAccessible::Button);
        QCOMPARE(ci->text(QAccessible::Name), t.compare());
        QVERIFY(ci->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        auto* home = m_window->findChild<CustomMenuItem*>(QStringLiteral("menuTab0"));
        QAccessibleInterface* hi = QAccessible::queryAccessibleInterface(home);
        QCOMPARE(hi->role(), QAccessible::PageTab);
        QCOMPARE(hi->text(QAccessible::Name), t.home());
        QVERIFY(hi->state().selected);
        // Pressing the "Remote" tab through assistive technology selects it.
        auto* remote = m_window->findChild<CustomMenuItem*>(QStringLiteral("menuTab1"));
        QAccessible::queryAccessibleInterface(remote)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(m_window->findChild<QWidget*>(QStringLiteral("menuCommand_newRemoteMenuBar")));
    }

    // Tab goes from the path field to Compare and on (never trapped in a list);
    // Space opens the compare window; its close button closes it and the focus
    // is back on Compare. Once right after the window opened (keys are handled
    // before its comparison takes its first step) and once after the
    // comparison ended, when its summary asks to be read first.
    void compareByTabAndSpace_data() {
        QTest::addColumn<bool>("compared");
        QTest::newRow("just opened") << false;
        QTest::newRow("compared") << true;
    }
    void compareByTabAndSpace() {
        QFETCH(bool, compared);
        QVERIFY(rctest::writeFile(m_work.work("a/same.txt"), "same"));
        QVERIFY(rctest::writeFile(m_work.work("a/left.txt"), "left"));
        QVERIFY(rctest::writeFile(m_work.work("b/same.txt"), "same"));
        QVERIFY(rctest::writeFile(m_work.work("b/right.txt"), "right"));
        startAtPathField();
        QVERIFY2(tabTo(QStringLiteral("menuCommand_compare")), qPrintable(nameOf(focused())));
        // The window compares the folders the two panels show: a and b of "work".
        TabConfig::instance().setTabInfo(0, QStringLiteral("work"), QStringLiteral("a"));
        TabConfig::instance().setTabInfo(1, QStringLiteral("work"), QStringLiteral("b"));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        auto* dlg = qobject_cast<SyncFolderCompareDlg*>(DialogHost::instance().topDialog());
        QVERIFY(dlg);
        if (compared) {
            // The summary opens with the focus on OK (not on its title, nor on
            // the box that turns it off): Return closes it, and the focus is back in the window.
            QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog")));
            QWidget* summary = dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog"));
            QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomTextButton#comparisonSummaryOk"));
            QVERIFY(faultsOf(summary).isEmpty());
            QTest::keyClick(focused(), Qt::Key_Return);
            QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog")));
            QCOMPARE(dlg->model().rowCount(), 3);
            QVERIFY(!dlg->session().isRetrieving());
        } else {
            QCOMPARE(dlg->model().rowCount(), 0);
        }
        QCOMPARE(DialogHost::instance().topDialog(), dlg);
        // The focus is in the dialog, and Tab goes round its controls without leaving it.
        QTRY_VERIFY(focused() && dlg->isAncestorOf(focused()));
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(focused() && dlg->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        }
        const QStringList faults = faultsOf(dlg);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The result list is a table to assistive technology.
        auto* results = dlg->findChild<CompareResultView*>();
        QVERIFY(results);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(results);
        QCOMPARE(table->role(), QAccessible::Table);
        QVERIFY(table->tableInterface());
        QCOMPARE(table->tableInterface()->columnCount(), 3);
        QCOMPARE(table->tableInterface()->rowCount(), dlg->model().rowCount());
        QVERIFY(!table->text(QAccessible::Name).isEmpty());
        // Tab leaves the list at once, for the window's close button (the next control round).
        QVERIFY2(tabTo(QStringLiteral("compareResultList")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), QStringLiteral("QPushButton#compareCloseButton"));
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(focused()), QStringLiteral("CompareResultView#compareResultList"));
        // The window's own close button, by Tab and Space (no copy runs: it closes at once).
        QVERIFY2(tabTo(QStringLiteral("compareCloseButton")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(!DialogHost::instance().topDialog());
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomMainMenuButton#menuCommand_compare"));
        QCOMPARE(DialogHost::instance().openDialogs().size(), 0);
    }

    // The compare window opened while the second panel shows only the remotes'
    // cards (no folder) asks for that side's folder in the browse dialog, never
    // compares with the first side's root ("/" for a local disk). Cancelled,
    // nothing is compared and the side stays empty; the side's folder button
    // then chooses it, and Reload compares the two folders.
    void compareAsksForTheFolderAPanelDoesNotShow() {
        QVERIFY(rctest::writeFile(m_work.work("a/x.txt"), "left"));
        QVERIFY(rctest::writeFile(m_work.work("b/x.txt"), "right!"));
        startAtPathField();
        QVERIFY2(tabTo(QStringLiteral("menuCommand_compare")), qPrintable(nameOf(focused())));
        TabConfig::instance().setTabInfo(0, QStringLiteral("work"), QStringLiteral("a"));
        TabConfig::instance().setTabInfo(1, QString(), QString());
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("browseRemoteFolderDialog")));
        SyncFolderCompareDlg* dlg = nullptr;
        for (QWidget* d : DialogHost::instance().openDialogs())
            if (!dlg)
                dlg = qobject_cast<SyncFolderCompareDlg*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->session().left().remote, std::optional<QString>(QStringLiteral("work")));
        QVERIFY(!dlg->session().right().remote);
        QVERIFY(!dlg->session().isRetrieving());
        // Escape cancels the choice: no comparison starts.
        QTRY_VERIFY(focused() && DialogHost::instance().topDialog()->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_COMPARE(DialogHost::instance().topDialog(), static_cast<QWidget*>(dlg));
        QCoreApplication::processEvents();
        QVERIFY(!dlg->session().isRetrieving());
        QVERIFY(!dlg->session().hasResult());
        QCOMPARE(dlg->model().rowCount(), 0);
        QVERIFY(!dlg->session().right().remote);
        // The right folder button, answered with the folder b of "work"; Reload compares.
        QTRY_VERIFY(focused() && dlg->isAncestorOf(focused()));
        QVERIFY2(tabTo(QStringLiteral("compareRightFolderButton")), qPrintable(nameOf(focused())));
        DialogHost::instance().setNextAnswer(QVariant::fromValue(folder(QStringLiteral("work"), QStringLiteral("b"))));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_COMPARE(dlg->session().right().remote, std::optional<QString>(QStringLiteral("work")));
        QCOMPARE(dlg->session().right().path, QStringLiteral("b"));
        QVERIFY(!dlg->session().isRetrieving());
        QVERIFY2(tabTo(QStringLiteral("compareReloadButton")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(dlg->session().hasResult() && !dlg->session().isRetrieving());
        QCOMPARE(dlg->session().comparedRight(), (CompareSide{QStringLiteral("work"), QStringLiteral("b")}));
        QTRY_COMPARE(dlg->model().rowCount(), 1);
        dialogprobe::closeAll();
        QTRY_VERIFY(!dlg->session().isRetrieving());
    }

    // Return presses the focused button whatever kind it is, as Space does:
    // the title bar's Maximise, a remote card's Open, the About dialog's
    // "About Rclone" link and the compare summary's check box.
    void returnPressesTheFocusedButton() {
        const AppLocalizations& t = AppLocalizations::current();
        const auto visibleNamed = [](QWidget* in, const QString& name) -> QWidget* {
            for (QWidget* c : in->findChildren<QWidget*>(name))
                if (c->isVisible())
                    return c;
            return nullptr;
        };
        // Maximise, and again to restore.
        auto* maximise = qobject_cast<QAbstractButton*>(visibleNamed(m_window.get(), QStringLiteral("maximiseButton")));
        QVERIFY(maximise);
        maximise->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(maximise->hasFocus());
        QTest::keyClick(maximise, Qt::Key_Return);
        QTRY_VERIFY(m_window->isMaximized());
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(maximise)->text(QAccessible::Name), t.restoreWindow());
        QTest::keyClick(maximise, Qt::Key_Return);
        QTRY_VERIFY(!m_window->isMaximized());
        m_window->resize(1280, 800);

        // The second panel shows the remotes' cards: Return on a card's Open opens the remote there.
        QTRY_VERIFY(visibleNamed(m_page->panelSlot(1), QStringLiteral("openButton")));
        QWidget* open = visibleNamed(m_page->panelSlot(1), QStringLiteral("openButton"));
        open->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(open->hasFocus());
        QTest::keyClick(open, Qt::Key_Return);
        QTRY_COMPARE(TabConfig::instance().tabInfo(1).remoteName, QStringLiteral("work"));

        // About, then its "About Rclone" link.
        QVERIFY2(tabToRibbonCommand(3, QStringLiteral("menuCommand_about")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QVERIFY2(tabTo(QStringLiteral("aboutRcloneLink")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("aboutRcloneDialog")));
        dialogprobe::closeAll();
        QTRY_VERIFY(!DialogHost::instance().topDialog());

        // The compare summary's "Don't show this message again", ticked and
        // unticked by Return; the summary stays open until OK.
        QVERIFY(rctest::writeFile(m_work.work("a/x.txt"), "x"));
        QVERIFY(rctest::writeFile(m_work.work("b/x.txt"), "y"));
        TabConfig::instance().setTabInfo(0, QStringLiteral("work"), QStringLiteral("a"));
        TabConfig::instance().setTabInfo(1, QStringLiteral("work"), QStringLiteral("b"));
        QVERIFY2(tabToRibbonCommand(0, QStringLiteral("menuCommand_compare")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog")));
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomTextButton#comparisonSummaryOk"));
        QTest::keyClick(focused(), Qt::Key_Backtab);
        QCOMPARE(nameOf(focused()), QStringLiteral("QCheckBox#comparisonSummaryDontShow"));
        auto* dontShow = qobject_cast<QCheckBox*>(focused());
        QTest::keyClick(dontShow, Qt::Key_Return);
        QVERIFY(dontShow->isChecked());
        QVERIFY(!SettingsController::instance().state().showComparisonCompleted);
        QVERIFY(dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog")));
        QTest::keyClick(dontShow, Qt::Key_Return);
        QVERIFY(!dontShow->isChecked());
        QVERIFY(SettingsController::instance().state().showComparisonCompleted);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), QStringLiteral("CustomTextButton#comparisonSummaryOk"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("comparisonSummaryDialog")));
    }

    // Job Manager the same way, and its table by keys: arrows select, Delete asks.
    void jobManagerByTabAndSpace() {
        Job job;
        job.setTitle(QStringLiteral("Backup"));
        job.setType(7);
        job.setSrcRemote(QStringLiteral("work"));
        job.setSrcPath(QStringLiteral("a"));
        job.setDstRemote(QStringLiteral("work"));
        job.setDstPath(QStringLiteral("b"));
        job.setIsChildJob(QStringLiteral("false"));
        job.setAnotherAddTargetList(QStringLiteral("[]"));
        job.setConnectionName(QStringLiteral("test"));
        job.setCreated(QStringLiteral("2026-01-01 10:00:00"));
        const DbResult<qint64> saved = Job::insert(job);
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        job.setTitle(QStringLiteral("Mirror"));
        const DbResult<qint64> second = Job::insert(job);
        QVERIFY2(second.ok(), qPrintable(second.error()));

        startAtPathField();
        QVERIFY2(tabTo(QStringLiteral("menuCommand_jobManager")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        auto* manager = DialogHost::instance().topDialog()->findChild<JobManager*>();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 2);
        const QStringList faults = faultsOf(DialogHost::instance().topDialog());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // Tab reaches the table; Down selects the first job; Tab then leaves the table.
        QVERIFY2(tabTo(QStringLiteral("jobManagerTable")), qPrintable(nameOf(focused())));
        QVERIFY(!manager->selectedJob());
        // Space selects the row the keyboard is on; the arrows move the selection.
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(manager->selectedJob());
        QCOMPARE(manager->selectedJob()->title().value_or(QString()), QStringLiteral("Backup"));
        QTest::keyClick(focused(), Qt::Key_Down);
        QTRY_COMPARE(manager->selectedJob()->title().value_or(QString()), QStringLiteral("Mirror"));
        // Delete asks first; Escape answers no and the job stays.
        QTest::keyClick(focused(), Qt::Key_Delete);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("confirmDeleteJobDialog")));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("confirmDeleteJobDialog")));
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("QTableView#jobManagerTable"));
        QCOMPARE(Job::getAll().value().size(), 2);
        // Asked again, the keys start on Cancel: Return cancels and the job stays.
        QTest::keyClick(focused(), Qt::Key_Delete);
        QTRY_VERIFY(dialogprobe::openDialog(QStringLiteral("confirmDeleteJobDialog")));
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomTextButton#deleteCancel"));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("confirmDeleteJobDialog")));
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("QTableView#jobManagerTable"));
        QCOMPARE(Job::getAll().value().size(), 2);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QVERIFY(focused() && focused()->objectName() != QStringLiteral("jobManagerTable"));
        QVERIFY(DialogHost::instance().topDialog()->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!DialogHost::instance().topDialog());
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomMainMenuButton#menuCommand_jobManager"));
        QVERIFY(Job::remove(saved.value()).ok());
        QVERIFY(Job::remove(second.value()).ok());
    }

    // Dialogs opened from dialogs: a job's history from the job manager's
    // History cell, and the folder picker from the job editor's source row.
    // Each is reached by keys, its controls are named, Tab goes round them
    // (each once, out of its tables too), Escape closes the history as its
    // close button does and the picker as its Cancel does, and the focus is
    // back on the control that opened it.
    void dialogsOpenedFromDialogs_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("job history") << "history";
        QTest::newRow("browse folder") << "browse";
    }
    void dialogsOpenedFromDialogs() {
        QFETCH(QString, which);
        std::optional<qint64> jobId;
        const auto removeJob = qScopeGuard([&] {
            if (jobId)
                Job::remove(*jobId);
        });
        QString opener;
        QString dialogName;
        startAtPathField();
        if (which == QLatin1String("history")) {
            Job job;
            job.setTitle(QStringLiteral("Backup"));
            job.setType(7);
            job.setSrcRemote(QStringLiteral("work"));
            job.setSrcPath(QStringLiteral("a"));
            job.setDstRemote(QStringLiteral("work"));
            job.setDstPath(QStringLiteral("b"));
            job.setIsChildJob(QStringLiteral("false"));
            job.setAnotherAddTargetList(QStringLiteral("[]"));
            job.setConnectionName(QStringLiteral("test"));
            job.setCreated(QStringLiteral("2026-01-01 10:00:00"));
            const DbResult<qint64> saved = Job::insert(job);
            QVERIFY2(saved.ok(), qPrintable(saved.error()));
            jobId = saved.value();
            QVERIFY2(tabTo(QStringLiteral("menuCommand_jobManager")), qPrintable(nameOf(focused())));
            QTest::keyClick(focused(), Qt::Key_Space);
            QTRY_VERIFY(DialogHost::instance().topDialog());
            auto* manager = DialogHost::instance().topDialog()->findChild<JobManager*>();
            QVERIFY(manager);
            QTRY_COMPARE(manager->model()->rowCount(), 1);
            QVERIFY2(tabTo(QStringLiteral("jobManagerTable")), qPrintable(nameOf(focused())));
            auto* table = qobject_cast<QTableView*>(focused());
            QVERIFY(table);
            // Down onto the job, Right along its row to the History cell, Space opens it.
            QTest::keyClick(table, Qt::Key_Down);
            QTRY_VERIFY(table->currentIndex().isValid());
            for (int i = 0; i < 20 && table->currentIndex().column() != JobManagerModel::History; ++i)
                QTest::keyClick(table, table->currentIndex().column() < JobManagerModel::History ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(table->currentIndex().column(), int(JobManagerModel::History));
            QTest::keyClick(table, Qt::Key_Space);
            opener = QStringLiteral("jobManagerTable");
            dialogName = QStringLiteral("jobHistoryDialog");
        } else {
            QVERIFY2(tabTo(QStringLiteral("menuCommand_sync")), qPrintable(nameOf(focused())));
            QTest::keyClick(focused(), Qt::Key_Return);
            QTRY_VERIFY(DialogHost::instance().topDialog());
            QTRY_VERIFY(focused() && DialogHost::instance().topDialog()->isAncestorOf(focused()));
            // The source row's Select button.
            QVERIFY2(tabTo(QStringLiteral("selectButton")), qPrintable(nameOf(focused())));
            QTest::keyClick(focused(), Qt::Key_Space);
            opener = QStringLiteral("selectButton");
            dialogName = QStringLiteral("browseRemoteFolderDialog");
        }
        QTRY_VERIFY(dialogprobe::openDialog(dialogName));
        QPointer<QWidget> dialog = DialogHost::instance().topDialog();
        QVERIFY(dialog && (dialog->objectName() == dialogName || dialog->findChild<QWidget*>(dialogName)));
        QTRY_VERIFY(focused() && dialog->isAncestorOf(focused()));
        QVERIFY2(focused()->focusPolicy() & Qt::TabFocus, qPrintable(nameOf(focused())));
        const QStringList faults = faultsOf(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // Tab comes round to where it started, each control once, never leaving the dialog.
        QWidget* start = focused();
        QList<QWidget*> stops;
        QStringList names;
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(focused() && dialog->isAncestorOf(focused()), qPrintable(nameOf(focused())));
            if (focused() == start)
                break;
            stops << focused();
            names << nameOf(focused());
        }
        // Every stop is a control (no bare scroll area).
        for (QWidget* w : std::as_const(stops))
            QVERIFY2(QAccessible::queryAccessibleInterface(w)->role() != QAccessible::Client &&
                         !QStringLiteral("QScrollArea,QWidget,QFrame").split(',').contains(QString::fromLatin1(w->metaObject()->className())),
                     qPrintable(nameOf(w)));
        // The history's job tab comes right before its runs, then the action
        // line (the round starts where the focus started).
        if (which == QLatin1String("history")) {
            const QStringList round = QStringList{nameOf(start)} + names;
            const qsizetype tab = round.indexOf(QStringLiteral("CustomTabItem#jobHistoryTab0"));
            QVERIFY2(tab >= 0 && round.value(tab + 1) == QStringLiteral("QTableView#jobHistoryTable") &&
                         round.value(tab + 2) == QStringLiteral("QLineEdit#dateText"),
                     qPrintable(round.join(QLatin1String(", "))));
        }
        QVERIFY2(focused() == start && stops.size() > 2, qPrintable(names.join(QLatin1String(", "))));
        QVERIFY2(QSet<QWidget*>(stops.begin(), stops.end()).size() == stops.size(), qPrintable(names.join(QLatin1String(", "))));
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(focused() && dialog->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        }
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !DialogHost::instance().openDialogs().contains(dialog.data()));
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), opener);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 1);
    }

    // The window and every dialog the ribbon opens are announced by their
    // role and title ("New Remote, dialog"), and a dialog's keys start on its
    // first field or command: never on the close cross of its title row or
    // on a part that only holds others.
    void windowAndDialogsAreAnnounced_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title"); // the catalog key of the dialog's title
        QTest::newRow("job editor") << 0 << "menuCommand_sync" << "sync";
        QTest::newRow("compare") << 0 << "menuCommand_compare" << "compare";
        QTest::newRow("job manager") << 0 << "menuCommand_jobManager" << "jobs";
        QTest::newRow("wizard") << 1 << "menuCommand_newRemoteMenuBar" << "newRemote";
        QTest::newRow("remote manager") << 1 << "menuCommand_remoteManagerMenuBar" << "remoteManager";
        QTest::newRow("mount manager") << 1 << "menuCommand_mountManagerMenuBar" << "mountManager";
        QTest::newRow("connection manager") << 2 << "menuCommand_connectManager" << "connectionManager";
        QTest::newRow("settings") << 2 << "menuCommand_generalSettings" << "settings";
        QTest::newRow("about") << 3 << "menuCommand_about" << "about";
    }
    void windowAndDialogsAreAnnounced() {
        QFETCH(int, tab);
        QFETCH(QString, command);
        QFETCH(QString, title);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QVERIFY2(window->text(QAccessible::Name).startsWith(QStringLiteral("Nuvora")),
                 qPrintable(window->text(QAccessible::Name)));
        TabConfig::instance().setTabInfo(0, QStringLiteral("work"), QString());
        TabConfig::instance().setTabInfo(1, QStringLiteral("work"), QStringLiteral("b"));
        QDir().mkpath(m_work.work("b"));
        QVERIFY2(tabToRibbonCommand(tab, command), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QWidget* dialog = DialogHost::instance().openDialogs().first();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dialog);
        QCOMPARE(iface->role(), QAccessible::Dialog);
        QCOMPARE(iface->text(QAccessible::Name), AppLocalizations::current().byName(title));
        QTRY_VERIFY(focused() && DialogHost::instance().topDialog()->isAncestorOf(focused()));
        if (DialogHost::instance().topDialog() != dialog)
            return; // the compare window's summary came first: its own start is checked elsewhere
        QWidget* start = focused();
        const QString cross = AppLocalizations::current().close();
        QVERIFY2(!qobject_cast<QScrollArea*>(start), qPrintable(nameOf(start)));
        auto* button = qobject_cast<QAbstractButton*>(start);
        const bool isCross = button && (button->text().isEmpty() || button->text() == QStringLiteral("\u2715")) &&
                             button->accessibleName() == cross;
        QVERIFY2(!isCross, qPrintable(nameOf(start)));
        const QAccessible::Role role = QAccessible::queryAccessibleInterface(start)->role();
        QVERIFY2(isInteractive(role) || qobject_cast<QAbstractItemView*>(start),
                 qPrintable(nameOf(start) + QStringLiteral(" role %1").arg(int(role))));
        dialogprobe::closeAll();
    }

    // Settings by keys: its drop-down lists are named by what they choose
    // ("Language", not "English"); choosing German there and closing the
    // dialog leaves the focus on Settings (drawn anew in German); every name
    // the window gives assistive technology is German then, none left in English.
    void settingsLanguageByKeys() {
        const auto restore = qScopeGuard([this] { (*m_settings)->updateUILanguage(UILanguage::english); });
        const AppLocalizations& en = AppLocalizations::current();
        QVERIFY2(tabToRibbonCommand(2, QStringLiteral("menuCommand_generalSettings")), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QPointer<QWidget> dialog = DialogHost::instance().topDialog();
        QVERIFY2(tabTo(QStringLiteral("languageDropdown")), qPrintable(nameOf(focused())));
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(focused());
        QCOMPARE(box->role(), QAccessible::ComboBox);
        QCOMPARE(box->text(QAccessible::Name), en.language());
        QCOMPARE(box->text(QAccessible::Value), qobject_cast<QComboBox*>(focused())->currentText());
        for (int i = 0; i < 10 && AppLocalizations::current().localeName() != QLatin1String("de"); ++i)
            QTest::keyClick(focused(), Qt::Key_Down);
        QTRY_COMPARE(AppLocalizations::current().localeName(), QStringLiteral("de"));
        const AppLocalizations& de = AppLocalizations::current();
        QTRY_VERIFY(focused() && dialog && dialog->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !DialogHost::instance().openDialogs().contains(dialog.data()));
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("menuCommand_generalSettings"));
        QTRY_COMPARE(QAccessible::queryAccessibleInterface(focused())->text(QAccessible::Name), de.generalSettings());
        // No name is still English: the catalog's English texts that German says otherwise.
        QFile file(qEnvironmentVariable("NUVORA_SOURCE_DIR") + QStringLiteral("/src/core/l10n/data/en.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject catalog = QJsonDocument::fromJson(file.readAll()).object();
        QSet<QString> english;
        for (auto it = catalog.begin(); it != catalog.end(); ++it)
            if (!it.key().startsWith(u'@') && en.byName(it.key()) != de.byName(it.key()) && !en.byName(it.key()).isEmpty())
                english.insert(en.byName(it.key()));
        QVERIFY(english.size() > 300);
        QStringList stale;
        const std::function<void(QAccessibleInterface*, int)> walkNames = [&](QAccessibleInterface* iface, int depth) {
            if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible)
                return;
            const QString name = iface->text(QAccessible::Name);
            if (english.contains(name) || english.contains(iface->text(QAccessible::Description)))
                stale << describe(iface);
            const QAccessible::Role role = iface->role();
            if (role == QAccessible::Cell || role == QAccessible::Row || role == QAccessible::ListItem ||
                role == QAccessible::TreeItem)
                return;
            for (int i = 0; i < iface->childCount() && i < 500; ++i)
                walkNames(iface->child(i), depth + 1);
        };
        QTRY_VERIFY2((stale.clear(), walkNames(QAccessible::queryAccessibleInterface(m_window.get()), 0), stale.isEmpty()),
                     qPrintable(stale.join(QLatin1Char('\n'))));
    }

    // Every dialog the ribbon opens: named controls, and the focus inside it.
    void ribbonDialogsAreNamedAndActionable_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("command");
        QTest::newRow("job editor") << 0 << "menuCommand_sync";
        QTest::newRow("wizard") << 1 << "menuCommand_newRemoteMenuBar";
        QTest::newRow("remote manager") << 1 << "menuCommand_remoteManagerMenuBar";
        QTest::newRow("mount manager") << 1 << "menuCommand_mountManagerMenuBar";
        QTest::newRow("connection manager") << 2 << "menuCommand_connectManager";
        QTest::newRow("settings") << 2 << "menuCommand_generalSettings";
        QTest::newRow("about") << 3 << "menuCommand_about";
    }
    void ribbonDialogsAreNamedAndActionable() {
        QFETCH(int, tab);
        QFETCH(QString, command);
        // The tab by keys: Tab to the Home tab, arrows along the strip, Space selects.
        startAtPathField();
        QVERIFY2(tabTo(QStringLiteral("menuTab0")), qPrintable(nameOf(focused())));
        for (int i = 0; i < tab; ++i)
            QTest::keyClick(focused(), Qt::Key_Right);
        QTRY_COMPARE(focused()->objectName(), QStringLiteral("menuTab%1").arg(tab));
        QTest::keyClick(focused(), Qt::Key_Space);
        QTRY_VERIFY(m_window->findChild<QWidget*>(command));
        // The focus stays on the selected tab, which the strip drew anew.
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), QStringLiteral("menuTab%1").arg(tab));
        QVERIFY2(tabTo(command), qPrintable(nameOf(focused())));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QWidget* dialog = DialogHost::instance().topDialog();
        QTRY_VERIFY(focused() && dialog->isAncestorOf(focused()));
        const QStringList faults = faultsOf(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QVERIFY2(focused() && dialog->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        }
    }

    // The large dialogs in the program's smallest window (1024 × 768), light
    // English and dark German (whose texts are longer): each lies inside the
    // window, shrunk to it rather than scrolled as a whole, and every command
    // of it is seen whole (one inside a scrolled part once scrolled to); the
    // job manager's table reaches its last column. Escape closes each one and
    // the focus is back on the command that opened it. The pictures go to grabs/.
    void dialogsFitTheSmallWindow_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("command");
        const QList<std::pair<int, QString>> commands{{0, "menuCommand_sync"},
                                                      {0, "menuCommand_compare"},
                                                      {0, "menuCommand_jobManager"},
                                                      {1, "menuCommand_newRemoteMenuBar"},
                                                      {1, "menuCommand_mountManagerMenuBar"},
                                                      {2, "menuCommand_connectManager"},
                                                      {2, "menuCommand_generalSettings"}};
        for (const auto& [tab, command] : commands) {
            QTest::addRow("light-en %s", qPrintable(command)) << false << int(UILanguage::english) << tab << command;
            QTest::addRow("dark-de %s", qPrintable(command)) << true << int(UILanguage::german) << tab << command;
        }
    }
    void dialogsFitTheSmallWindow() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        QFETCH(int, tab);
        QFETCH(QString, command);
        (*m_settings)->updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        (*m_settings)->updateUILanguage(UILanguage(language));
        const auto restore = qScopeGuard([this] {
            (*m_settings)->updateThemeMode(ThemeMode::light);
            (*m_settings)->updateUILanguage(UILanguage::english);
        });
        QVERIFY(rctest::writeFile(m_work.work("a/x.txt"), "x"));
        QVERIFY(rctest::writeFile(m_work.work("b/x.txt"), "y"));
        TabConfig::instance().setTabInfo(0, QStringLiteral("work"), QStringLiteral("a"));
        TabConfig::instance().setTabInfo(1, QStringLiteral("work"), QStringLiteral("b"));
        m_window->resize(1024, 768);
        QTRY_COMPARE(m_window->size(), QSize(1024, 768));
        // The ribbon's tab, then the command, by the mouse.
        const auto visibleNamed = [this](const QString& name) -> QWidget* {
            for (QWidget* c : m_window->findChildren<QWidget*>(name))
                if (c->isVisible())
                    return c;
            return nullptr;
        };
        QTRY_VERIFY(visibleNamed(QStringLiteral("menuTab%1").arg(tab)));
        QTest::mouseClick(visibleNamed(QStringLiteral("menuTab%1").arg(tab)), Qt::LeftButton);
        QTRY_VERIFY(visibleNamed(command));
        QWidget* opener = visibleNamed(command);
        opener->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(opener->hasFocus());
        QTest::keyClick(opener, Qt::Key_Space);
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QPointer<QWidget> dialog = DialogHost::instance().topDialog();
        QTRY_VERIFY(focused() && dialog->isAncestorOf(focused()));
        QWidget* window = m_window.get();
        const auto inWindow = [window](QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
        const auto wholeInView = [&](QWidget* w) {
            const QRect r = inWindow(w);
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
                if (!inWindow(p).contains(r))
                    return false;
                if (p == window)
                    break;
            }
            return w->isVisible();
        };
        // Shrunk to the window, not shown in a scroll area of the window's size.
        QVERIFY2(!dialog->parentWidget() || !qobject_cast<QScrollArea*>(dialog->parentWidget()->parentWidget()),
                 "the dialog is scrolled as a whole");
        QWidget* shown = dialog;
        if (auto* movable = qobject_cast<DraggableDialog*>(dialog.data()))
            shown = movable->child();
        QTRY_VERIFY2(window->rect().contains(inWindow(shown)),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inWindow(shown).x()).arg(inWindow(shown).y())
                                    .arg(shown->width()).arg(shown->height())));
        const bool strict = command == QLatin1String("menuCommand_compare") ||
                            command == QLatin1String("menuCommand_jobManager") ||
                            command == QLatin1String("menuCommand_connectManager");
        QStringList outside;
        int checked = 0;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (!b->isVisible())
                continue;
            bool inList = false;
            for (QWidget* p = b->parentWidget(); p && p != dialog; p = p->parentWidget())
                inList = inList || qobject_cast<QAbstractItemView*>(p);
            if (inList)
                continue; // a list's rows scroll with the list
            // The compare window, the job manager and the connection manager
            // show every command without scrolling; elsewhere a part that
            // scrolls up and down (with its bar) is scrolled to the command.
            if (!strict) {
                for (QWidget* p = b->parentWidget(); p && p != dialog; p = p->parentWidget()) {
                    if (auto* area = qobject_cast<QScrollArea*>(p)) {
                        const int x = area->horizontalScrollBar()->value();
                        area->ensureWidgetVisible(b, 0, 0);
                        if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                            area->horizontalScrollBar()->setValue(x); // no bar: the user cannot scroll sideways
                    }
                }
            }
            ++checked;
            if (!wholeInView(b)) {
                QWidget* cut = b->parentWidget();
                while (cut && cut != window && inWindow(cut).contains(inWindow(b)))
                    cut = cut->parentWidget();
                outside << nameOf(b) + QStringLiteral(" \"") + b->text() + QStringLiteral("\" at ") +
                               QStringLiteral("%1,%2 %3x%4").arg(inWindow(b).x()).arg(inWindow(b).y()).arg(b->width()).arg(b->height()) +
                               QStringLiteral(", cut by ") + nameOf(cut) +
                               (cut ? QStringLiteral(" at %1,%2 %3x%4").arg(inWindow(cut).x()).arg(inWindow(cut).y())
                                          .arg(cut->width()).arg(cut->height()) : QString());
            }
        }
        QVERIFY2(checked > 2, "the dialog shows its commands");
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
        // The compare window's finder title reads whole (on two lines where one is too long).
        if (command == QLatin1String("menuCommand_compare")) {
            auto* title = dialog->findChild<QLabel*>(QStringLiteral("compareFinderTitle"));
            QVERIFY(title && wholeInView(title));
            const QRect room = title->contentsRect();
            const QRect needed = QFontMetrics(title->font())
                                     .boundingRect(QRect(0, 0, room.width(), 10000),
                                                   title->wordWrap() ? int(Qt::TextWordWrap) : 0, title->text());
            QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                     qPrintable(QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                                    .arg(title->text()).arg(needed.width()).arg(needed.height())
                                    .arg(room.width()).arg(room.height())));
        }
        // The job editor's actions (Next among them) lie whole inside it.
        if (auto* editor = dialog->findChild<SyncJobDlg*>()) {
            QVERIFY(editor->actionButton(QStringLiteral("next")));
            QVERIFY(wholeInView(static_cast<QWidget*>(editor->actionButton(QStringLiteral("next")))));
        }
        if (auto* manager = dialog->findChild<JobManager*>()) {
            QTableView* table = manager->table();
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            const int last = JobManagerModel::ColumnCount - 1;
            QVERIFY2(table->columnViewportPosition(last) + table->columnWidth(last) <= table->viewport()->width() + 1,
                     qPrintable(QString::number(table->columnViewportPosition(last))));
            table->horizontalScrollBar()->setValue(0);
        }
        m_window->grab().save(grabPath(QStringLiteral("small-window")));
        // Escape closes it; the focus is back on the command.
        QTRY_VERIFY(focused() && dialog->isAncestorOf(focused()));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !DialogHost::instance().openDialogs().contains(dialog.data()));
        QTRY_COMPARE(focused() ? focused()->objectName() : QString(), command);
    }

    // The focus mark shows on the painted controls in both themes (the
    // pictures go to grabs/ for looking at): a focused control looks different
    // from the same control without the focus.
    void focusMarksShow_data() { addGrabRows(); }
    void focusMarksShow() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        (*m_settings)->updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        (*m_settings)->updateUILanguage(UILanguage(language));
        const auto restore = qScopeGuard([this] {
            (*m_settings)->updateThemeMode(ThemeMode::light);
            (*m_settings)->updateUILanguage(UILanguage::english);
        });
        const auto shown = [this](const QString& name) {
            for (QWidget* c : m_window->findChildren<QWidget*>(name))
                if (c->isVisible())
                    return true;
            return false;
        };
        QTRY_VERIFY(shown(QStringLiteral("menuCommand_compare")));
        QTRY_VERIFY(shown(QStringLiteral("tab0")));
        const auto marked = [this](const QString& name, const QString& picture) {
            QWidget* w = nullptr;
            for (QWidget* c : m_window->findChildren<QWidget*>(name))
                if (c->isVisible())
                    w = c;
            if (!w)
                return QStringLiteral("no ") + name;
            pathField()->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            const QImage plain = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            if (!w->hasFocus())
                return name + QStringLiteral(" takes no focus");
            const QImage focusedLook = w->grab().toImage();
            m_window->grab().save(grabPath(picture));
            return plain == focusedLook ? name + QStringLiteral(" shows no focus") : QString();
        };
        for (const auto& [name, picture] : {std::pair{QStringLiteral("menuCommand_compare"), QStringLiteral("focus-ribbon-command")},
                                           std::pair{QStringLiteral("menuTab1"), QStringLiteral("focus-ribbon-tab")},
                                           std::pair{QStringLiteral("menuPinButton"), QStringLiteral("focus-pin")},
                                           std::pair{QStringLiteral("closeButton"), QStringLiteral("focus-close")},
                                           std::pair{QStringLiteral("jobsTabItem1"), QStringLiteral("focus-jobs-tab")},
                                           std::pair{QStringLiteral("tab0"), QStringLiteral("focus-explorer-tab")}}) {
            const QString fault = marked(name, picture);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // A dialog's buttons: the job manager's filled buttons and its table.
        auto* jobManager = m_window->findChild<QWidget*>(QStringLiteral("menuCommand_jobManager"));
        jobManager->setFocus(Qt::TabFocusReason);
        QTest::keyClick(jobManager, Qt::Key_Space);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QWidget* add = DialogHost::instance().topDialog()->findChild<QWidget*>(QStringLiteral("addButton"));
        QVERIFY(add);
        QTRY_VERIFY(add->isVisible());
        const QImage plain = add->grab().toImage();
        add->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(add->hasFocus());
        QVERIFY(add->grab().toImage() != plain);
        m_window->grab().save(grabPath(QStringLiteral("focus-dialog-button")));
    }

    // The compare result list by keys: arrows move and select, Shift extends,
    // Space flips a row, and the selected rows are what assistive technology reads.
    void compareResultListByKeys() {
        CompareResultModel model;
        QList<CompareItemPtr> rows;
        for (int i = 0; i < 6; ++i) {
            auto left = CompactFileItemPtr::create(QString::number(i), QStringLiteral("file%1.txt").arg(i), false,
                                                   100 * i, QStringLiteral("2026-01-02T03:04:05.000Z"),
                                                   QStringLiteral("file%1.txt").arg(i), QString());
            auto item = CompareItemPtr::create(left, CompactFileItemPtr(), false);
            item->type = FileComparisonType::copyToRight;
            rows << item;
        }
        model.append(rows);
        CompareResultView view(&model);
        view.resize(600, 300);
        view.show();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.selection().indices(), QList<int>{0});
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QList<int> sel = view.selection().indices();
        std::sort(sel.begin(), sel.end());
        QCOMPARE(sel, (QList<int>{1, 2, 3}));
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        sel = view.selection().indices();
        std::sort(sel.begin(), sel.end());
        QCOMPARE(sel, (QList<int>{1, 2}));
        // Ctrl moves the keyboard's row only; Space adds that row.
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.currentRow(), 5);
        QTest::keyClick(&view, Qt::Key_Space);
        sel = view.selection().indices();
        std::sort(sel.begin(), sel.end());
        QCOMPARE(sel, (QList<int>{1, 2, 5}));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(table->tableInterface()->rowCount(), 6);
        QCOMPARE(table->tableInterface()->selectedRows(), (QList<int>{1, 2, 5}));
        QAccessibleInterface* cell = table->tableInterface()->cellAt(5, 0);
        QVERIFY(cell->text(QAccessible::Name).startsWith(QStringLiteral("file5.txt")));
        QCOMPARE(table->tableInterface()->cellAt(5, 1)->text(QAccessible::Name),
                 AppLocalizations::current().compareStateLeftOnly());
        QVERIFY(cell->state().focused && cell->state().selected);
        // Unselecting a row through assistive technology.
        QVERIFY(table->tableInterface()->unselectRow(5));
        QVERIFY(!view.selection().contains(5));
        // Rows gone from the model are gone from the table.
        model.clear();
        QCOMPARE(table->tableInterface()->rowCount(), 0);
        QCOMPARE(table->childCount(), 0);
    }

    // The first cell of each compare row (the one with the keyboard focus)
    // names the entry and says the verdict, whichever side the entry is on.
    void compareRowsSayTheirEntryAndVerdict_data() {
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::addColumn<int>("type");
        QTest::newRow("only on the left") << true << false << int(FileComparisonType::copyToRight);
        QTest::newRow("only on the right") << false << true << int(FileComparisonType::copyToLeft);
        QTest::newRow("on both sides, different") << true << true << int(FileComparisonType::notEqual);
    }
    void compareRowsSayTheirEntryAndVerdict() {
        QFETCH(bool, left);
        QFETCH(bool, right);
        QFETCH(int, type);
        const auto entry = [](const QString& name) {
            return CompactFileItemPtr::create(name, name, false, 10, QStringLiteral("2026-01-02T03:04:05.000Z"), name,
                                              QString());
        };
        CompareResultModel model;
        auto item = CompareItemPtr::create(left ? entry(QStringLiteral("report.txt")) : CompactFileItemPtr(),
                                           right ? entry(QStringLiteral("report.txt")) : CompactFileItemPtr(), false);
        item->type = FileComparisonType(type);
        model.append({item});
        CompareResultView view(&model);
        view.resize(600, 300);
        view.show();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.currentRow(), 0);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
        QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
        QVERIFY(cell->state().focused);
        const AppLocalizations& t = AppLocalizations::current();
        const QString verdict = type == int(FileComparisonType::copyToRight) ? t.compareStateLeftOnly()
                                : type == int(FileComparisonType::copyToLeft) ? t.compareStateRightOnly()
                                                                               : t.compareStateNotEqual();
        const QString name = cell->text(QAccessible::Name);
        QVERIFY2(name.startsWith(QStringLiteral("report.txt")), qPrintable(name));
        QVERIFY2(name.endsWith(QStringLiteral(", ") + verdict), qPrintable(name));
    }
};

QTEST_MAIN(TestKeyboardAccess)
#include "tst_keyboard_access.moc"
