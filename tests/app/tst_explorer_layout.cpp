// The explorer as the program's window opens, offscreen, over a real rclone
// (a local tree reached as the alias remote "work"), at the smallest window
// (1024x768) and a common one (1280x800), in each theme and language: in both
// panels (each browsing "work") the folder tree keeps its least width beside the list, the file list
// needs no sideways scrolling, its Name column is the widest and its header and
// every other shown header are whole and inside the list, and nothing in the
// panels is cut off or unreadable. A column the user widened and a divider the
// user moved stay as the user left them when the window changes size. Tabs the
// user is not looking at while the theme or the language changes look and read
// as the shown one when the user comes back to them, and tabs restored at start
// stay stored however many of them were never looked at.
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "main_page_setup.h"
#include "main_window.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/ui/view_checks.h"
#include "l10n/app_localizations.h"
#include "util/preferences.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/components/busy_indicator.h"
#include "view/components/folder_tree.h"
#include "view/main/main_page.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolTip>

using namespace fileoptest;

namespace {

// The shown tab view of a panel, once its list shows a table.
ExplorerView* shownView(QWidget* panel) {
    for (ExplorerView* v : panel->findChildren<ExplorerView*>())
        if (v->isVisible() && v->list()->page() == ExplorerListView::Page::table)
            return v;
    return nullptr;
}

// What is wrong with the layout of a tab view, one line each; empty when nothing.
QStringList layoutFaults(ExplorerView* view) {
    QStringList faults;
    const int tree = view->tree()->width();
    if (tree < ExplorerView::kMinTreeWidth)
        faults << QStringLiteral("tree %1 px wide, less than %2").arg(tree).arg(ExplorerView::kMinTreeWidth);
    ExplorerListTable* table = view->list()->table();
    if (table->horizontalScrollBar()->isVisible())
        faults << QStringLiteral("the list scrolls sideways");
    QHeaderView* header = table->horizontalHeader();
    const int visible = header->viewport()->width();
    const QFontMetrics fm(header->font());
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int name = header->sectionSize(ExplorerListModel::nameColumn);
    for (int c = 0; c < ExplorerListModel::kColumnCount; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
        const int left = header->sectionViewportPosition(c);
        const int size = header->sectionSize(c);
        // The whole header inside the list, wide enough for its text.
        if (left < 0 || left + size > visible)
            faults << QStringLiteral("column \"%1\" at %2..%3 lies outside the list's %4 px")
                          .arg(text).arg(left).arg(left + size).arg(visible);
        if (fm.horizontalAdvance(text) + 2 * margin > size)
            faults << QStringLiteral("column \"%1\" is %2 px, its header needs %3")
                          .arg(text).arg(size).arg(fm.horizontalAdvance(text) + 2 * margin);
        if (c != ExplorerListModel::nameColumn && size > name)
            faults << QStringLiteral("column \"%1\" (%2 px) is wider than Name (%3 px)").arg(text).arg(size).arg(name);
    }
    if (header->isSectionHidden(ExplorerListModel::nameColumn))
        faults << QStringLiteral("no Name column");
    // A size or a date that is shown is shown whole, in every row.
    const QFontMetrics cells(table->font());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        for (int c : {int(ExplorerListModel::sizeColumn), int(ExplorerListModel::dateColumn)}) {
            if (header->isSectionHidden(c))
                continue;
            const QModelIndex index = table->model()->index(row, c);
            const QString text = index.data().toString();
            const QRect room = ExplorerListDelegate::valueRect(table->visualRect(index));
            if (!text.isEmpty() && cells.horizontalAdvance(text) > room.width())
                faults << QStringLiteral("\"%1\" in row %2 is cut: needs %3 px, has %4")
                              .arg(text).arg(row).arg(cells.horizontalAdvance(text)).arg(room.width());
        }
    }
    return faults;
}

// How a tab view looks and reads, one line each: the colours its list, tree and
// path field are given, the style sheets of its frame and of its list's header,
// the colour drawn in the empty part of its list, and its column headers.
QStringList lookOf(ExplorerView* view) {
    QStringList out;
    const auto colours = [&out](const char* what, QWidget* w) {
        const QPalette p = w->palette();
        out << QStringLiteral("%1: base %2 text %3 window %4 window text %5")
                   .arg(QLatin1String(what), p.color(QPalette::Base).name(), p.color(QPalette::Text).name(),
                        p.color(QPalette::Window).name(), p.color(QPalette::WindowText).name());
    };
    ExplorerListTable* table = view->list()->table();
    colours("list", table);
    colours("list area", table->viewport());
    colours("tree", view->tree());
    colours("path", view->pathField());
    out << QStringLiteral("frame: ") + view->parentWidget()->styleSheet();
    out << QStringLiteral("header: ") + table->horizontalHeader()->styleSheet();
    const QImage drawn = table->viewport()->grab().toImage();
    out << QStringLiteral("drawn: ") + drawn.pixelColor(drawn.width() - 3, drawn.height() - 3).name();
    for (int c = 0; c < ExplorerListModel::kColumnCount; ++c)
        out << QStringLiteral("column: ") + table->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The user clicks the panel's tab at `index` in the tab strip; what went
// wrong, empty when that tab is then the selected one.
QString clickTab(ExplorerPanelView* panel, int index) {
    // Items of an earlier strip are hidden until they are deleted.
    QWidget* item = nullptr;
    for (QWidget* w : panel->findChildren<QWidget*>(QStringLiteral("tab%1").arg(index)))
        if (w->isVisible())
            item = w;
    if (!item)
        return QStringLiteral("no tab %1 shown of %2").arg(index).arg(panel->tabCount());
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() / 3, item->height() / 2));
    if (panel->selectedTabIndex() != index)
        return QStringLiteral("tab %1 selected after a click on tab %2").arg(panel->selectedTabIndex()).arg(index);
    return {};
}

} // namespace

class TestExplorerLayout : public QObject {
    Q_OBJECT
    WorkServer m_work;
    std::unique_ptr<InstalledSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
    MainPage* m_page = nullptr;

    // The window at `size` with the remote "work" open in both panels (unless
    // not `pickWork`: then as it opens).
    bool openWindow(QSize size, bool pickWork = true) {
        m_window = std::make_unique<MainWindow>();
        m_page = startup::installMainPage(m_window.get(), true, m_settings->prefs());
        QSignalSpy loaded(m_page->controller(), &MainPageController::controllersLoaded);
        m_page->start();
        m_window->resize(size);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        if (!QTest::qWaitFor(
                [&] { return loaded.count() > 0 && explorerPanelKeys().currentState(0) && explorerPanelKeys().currentState(1); },
                60000))
            return false;
        if (!pickWork)
            return true;
        for (int p = 0; p < 2; ++p)
            explorerPanelKeys().currentState(p)->selectOrAddTabUsingRemoteName(QStringLiteral("work"));
        return QTest::qWaitFor([&] { return shownView(m_page->panelSlot(0)) && shownView(m_page->panelSlot(1)); },
                               60000);
    }

    // Faults of both panels' tab views.
    QStringList faults() {
        QStringList all;
        for (int p = 0; p < 2; ++p) {
            ExplorerView* view = shownView(m_page->panelSlot(p));
            if (!view) {
                all << QStringLiteral("panel %1 shows no list").arg(p);
                continue;
            }
            for (const QString& f : layoutFaults(view))
                all << QStringLiteral("panel %1: %2").arg(p).arg(f);
        }
        return all;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
        m_settings = std::make_unique<InstalledSettings>();
        QCoro::waitFor((*m_settings)->loadSettings());
    }
    void init() {
        QVERIFY(m_work.startTest());
        // Every row starts as a first start: no tabs kept from a row or a run before.
        for (int p = 0; p < TabConfig::kPanelSlots; ++p)
            TabConfig::clearTabs(Preferences::instance(), p);
        // Rows with every column filled: dates, sizes up to gigabytes, types
        // with long names, a long file name and a folder.
        QVERIFY(rctest::writeFile(m_work.work(QStringLiteral("report for the quarterly meeting of 2026.docx")), "x"));
        QVERIFY(rctest::writeFile(m_work.work(QStringLiteral("notes.txt")), QByteArray(1500, 'n')));
        QVERIFY(rctest::writeFile(m_work.work(QStringLiteral("photo.jpeg")), QByteArray(250000, 'p')));
        QVERIFY(QDir().mkpath(m_work.work(QStringLiteral("Projects"))));
    }
    void cleanup() {
        for (int p = 0; p < 2 && m_page; ++p)
            if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(p))
                panel->resetTabs();
        m_window.reset();
        m_page = nullptr;
        (*m_settings)->updateUILanguage(UILanguage::english);
        (*m_settings)->updateThemeMode(ThemeMode::light);
    }
    void cleanupTestCase() {
        m_settings.reset();
        m_work.stop();
    }

    void explorerFitsTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<UILanguage>("language");
        for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
            const QByteArray at = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            QTest::newRow(at + "-light-en") << size << false << UILanguage::english;
            QTest::newRow(at + "-dark-de") << size << true << UILanguage::german;
        }
        // The other languages at the smallest window.
        for (UILanguage language : settings::allLanguages())
            if (language != UILanguage::english && language != UILanguage::german)
                QTest::newRow("1024x768-light-" + QByteArray::number(int(language)))
                    << QSize(1024, 768) << false << language;
    }
    void explorerFitsTheWindow() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(UILanguage, language);
        (*m_settings)->updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        (*m_settings)->updateUILanguage(language);
        QVERIFY(openWindow(size));
        QCOMPARE(m_window->size(), size);
        // The panels settle once their lists have rows: then nothing is wrong.
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(u'\n')));
        ExplorerListTable* work = shownView(m_page->panelSlot(1))->list()->table();
        QTRY_VERIFY(work->model()->rowCount() == 5);
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(u'\n')));
        // At 1280 px the date shows beside the name and size.
        if (size.width() >= 1280) {
            QVERIFY(!work->horizontalHeader()->isSectionHidden(ExplorerListModel::dateColumn));
            QVERIFY(!work->horizontalHeader()->isSectionHidden(ExplorerListModel::sizeColumn));
        }
        // The whole window, measured on its picture (the ribbon's unselected tabs
        // read 4.2:1 on the bar while their label was dimmed), once a view
        // made meanwhile (the local-disk tab follows the connection's test)
        // has been laid out.
        TRY_VERIFY_READABLE(m_window.get());
    }

    // At the window's first size, in a folder deep down with rows of every
    // size: each panel's list shows its sizes and dates whole, and a folder
    // name the tree has to cut shows whole in its tooltip.
    void deepFolderAtTheFirstSize_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<UILanguage>("language");
        QTest::newRow("light-en") << false << UILanguage::english;
        QTest::newRow("dark-de") << true << UILanguage::german;
    }
    void deepFolderAtTheFirstSize() {
        QFETCH(bool, dark);
        QFETCH(UILanguage, language);
        (*m_settings)->updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        (*m_settings)->updateUILanguage(language);
        const QStringList steps{QStringLiteral("Documents"), QStringLiteral("Projects and plans"),
                                QStringLiteral("Quarterly reports of the board")};
        const QString deep = m_work.work(steps.join(u'/'));
        QVERIFY(rctest::writeFile(deep + QStringLiteral("/small.txt"), QByteArray(500, 's')));
        QVERIFY(rctest::writeFile(deep + QStringLiteral("/middle.bin"), QByteArray(512 * 1024, 'm')));
        QVERIFY(rctest::writeFile(deep + QStringLiteral("/large.bin"), QByteArray(3 * 1024 * 1024 + 77, 'l')));
        QVERIFY(QDir().mkpath(deep + QStringLiteral("/Sub folder")));
        QVERIFY(openWindow(QSize(1024, 768)));
        for (int p = 0; p < 2; ++p) {
            ExplorerView* view = shownView(m_page->panelSlot(p));
            QVERIFY(view);
            ExplorerListTable* table = view->list()->table();
            // Down to the deep folder as a user goes: a double click on each folder's row.
            for (const QString& name : steps) {
                const auto rowOf = [&] {
                    for (int r = 0; r < table->model()->rowCount(); ++r)
                        if (table->model()->index(r, ExplorerListModel::nameColumn).data().toString() == name)
                            return r;
                    return -1;
                };
                QTRY_VERIFY_WITH_TIMEOUT(rowOf() >= 0, 20000);
                const QRect cell = table->visualRect(table->model()->index(rowOf(), ExplorerListModel::nameColumn));
                QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                                   ExplorerListDelegate::nameLabelRect(cell, table->fontMetrics(), name).center());
                QTRY_VERIFY_WITH_TIMEOUT(view->list()->currentFolder() &&
                                             view->list()->currentFolder()->Name == name,
                                         20000);
            }
            QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 5, 20000);
            QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(u'\n')));
            QVERIFY(!table->horizontalHeader()->isSectionHidden(ExplorerListModel::sizeColumn));

            // The tree shows the way down; the deepest name is cut there.
            FolderTreeWidget* tree = view->tree()->tree();
            QModelIndex last;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    last = {};
                    const QModelIndexList found = tree->model()->match(
                        tree->model()->index(0, 0), Qt::DisplayRole, steps.last(), 1,
                        Qt::MatchExactly | Qt::MatchRecursive);
                    if (!found.isEmpty())
                        last = found.first();
                    return last.isValid() && tree->visualRect(last).isValid();
                }(),
                20000);
            tree->scrollTo(last);
            const FileItemPtr item = tree->folderModel()->itemAt(last);
            const QRect name = tree->nameRect(item);
            QVERIFY2(tree->fontMetrics().horizontalAdvance(steps.last()) > name.width(),
                     "the deepest name is not cut: the test shows nothing");
            // The pointer rests on it: the tooltip says the whole name.
            QToolTip::hideText();
            QHelpEvent help(QEvent::ToolTip, name.center(), tree->viewport()->mapToGlobal(name.center()));
            QApplication::sendEvent(tree->viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), steps.last());
            QToolTip::hideText();
        }
        VERIFY_READABLE(m_window.get());
    }

    // A column border the user dragged and a divider the user moved stay where
    // the user left them when the window grows and shrinks again.
    void theUsersWidthsStay() {
        QVERIFY(openWindow(QSize(1280, 800)));
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(u'\n')));
        ExplorerView* view = shownView(m_page->panelSlot(1));
        ExplorerListTable* table = view->list()->table();
        QTRY_VERIFY(table->model()->rowCount() == 5);
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY(!header->isSectionHidden(ExplorerListModel::dateColumn));
        // The user makes Date Modified wider by its right border (as a
        // double click on the border does) and moves the divider to the left.
        const int date = header->sectionSize(ExplorerListModel::dateColumn) + 30;
        header->resizeSection(ExplorerListModel::dateColumn, date);
        QVERIFY(table->isUserSized(ExplorerListModel::dateColumn));
        // Name takes up the difference: still no sideways scrolling.
        QTRY_COMPARE(header->sectionViewportPosition(ExplorerListModel::nameColumn) +
                         [&] {
                             int sum = 0;
                             for (int c = 0; c < ExplorerListModel::kColumnCount; ++c)
                                 sum += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
                             return sum;
                         }(),
                     header->viewport()->width());
        // The scroll bar follows the sections once the view has laid itself out again.
        QTRY_VERIFY(!table->horizontalScrollBar()->isVisible());
        view->dragDivider(-120);
        const int tree = view->tree()->width();
        QVERIFY2(tree < ExplorerView::kMinTreeWidth, qPrintable(QString::number(tree)));
        const double share = view->treeShare();

        m_window->resize(1600, 900);
        QTRY_COMPARE(m_window->size(), QSize(1600, 900));
        QTRY_VERIFY(view->tree()->width() > tree);
        m_window->resize(1280, 800);
        QTRY_COMPARE(m_window->size(), QSize(1280, 800));
        QTRY_COMPARE(header->sectionSize(ExplorerListModel::dateColumn), date);
        QVERIFY(!header->isSectionHidden(ExplorerListModel::dateColumn));
        QCOMPARE(view->treeShare(), share);
        QTRY_VERIFY2(qAbs(view->tree()->width() - tree) <= 2,
                     qPrintable(QStringLiteral("%1 then %2").arg(tree).arg(view->tree()->width())));
    }

    // While a folder is listed again (a reload), the list shows its busy mark
    // on its own surface, as light or as dark as the rows' ground: never the
    // window's background, near black in the dark theme.
    void theListKeepsItsSurfaceWhileItReloads_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<UILanguage>("language");
        QTest::newRow("light-en") << false << UILanguage::english;
        QTest::newRow("dark-de") << true << UILanguage::german;
    }
    void theListKeepsItsSurfaceWhileItReloads() {
        QFETCH(bool, dark);
        QFETCH(UILanguage, language);
        (*m_settings)->updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        (*m_settings)->updateUILanguage(language);
        QVERIFY(openWindow(QSize(1280, 800)));
        ExplorerView* view = shownView(m_page->panelSlot(1));
        QVERIFY(view);
        ExplorerListView* list = view->list();
        QTRY_COMPARE(list->table()->model()->rowCount(), 5);
        // The ground of the rows, below the last one.
        const auto pictureOf = [this](QWidget* w) {
            const QImage window = m_window->grab().toImage();
            const qreal dpr = window.devicePixelRatio();
            const QRect area(w->mapTo(m_window.get(), QPoint(0, 0)) * dpr, w->size() * dpr);
            return window.copy(area);
        };
        QWidget* viewport = list->table()->viewport();
        const QImage rows = pictureOf(viewport);
        const QColor ground = rows.pixelColor(rows.width() - 3, rows.height() - 3);

        list->setLoading();
        QCOMPARE(list->page(), ExplorerListView::Page::loading);
        auto* loading = list->findChild<QWidget*>(QStringLiteral("explorerListLoading"));
        QVERIFY(loading);
        QTRY_VERIFY(loading->isVisible());
        auto* busy = loading->findChild<BusyIndicator*>();
        QVERIFY(busy && busy->isVisible());
        const QImage shown = pictureOf(loading);
        const qreal dpr = shown.devicePixelRatio() > 0 ? shown.devicePixelRatio() : 1.0;
        const QRect mark(busy->mapTo(loading, QPoint(0, 0)) * dpr, busy->size() * dpr);
        int darker = 0;
        QColor darkest = ground;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (mark.contains(x, y))
                    continue;
                const QColor c = shown.pixelColor(x, y);
                // A faint line or edge may be drawn; a darker ground reads 2.6:1 against the rows'.
                if (c.lightness() < ground.lightness() && uitest::contrastRatio(c, ground) > 1.25) {
                    ++darker;
                    if (c.lightness() < darkest.lightness())
                        darkest = c;
                }
            }
        QVERIFY2(darker == 0, qPrintable(QStringLiteral("%1 pixels darker than the rows' ground %2, down to %3")
                                             .arg(darker).arg(ground.name(), darkest.name())));
    }

    // The user opens several tabs, looks at each, changes theme and language
    // while one is shown, then comes back to another: it is dark and German
    // as the one shown throughout.
    void hiddenTabsFollowThemeAndLanguage() {
        QVERIFY(openWindow(QSize(1280, 800)));
        auto* panel = dynamic_cast<ExplorerPanelView*>(explorerPanelKeys().currentState(0));
        QVERIFY(panel);
        const int first = panel->selectedTabIndex();
        for (int i = 1; i <= 3; ++i) {
            panel->addTab(QStringLiteral("work"));
            QCOMPARE(panel->selectedTabIndex(), first + i);
            QTRY_VERIFY(shownView(panel) == panel->tabView(first + i));
        }
        const int last = panel->tabCount() - 1;
        QTRY_COMPARE(clickTab(panel, first), QString());
        ExplorerView* shown = panel->tabView(first);
        QTRY_VERIFY(shownView(panel) == shown);
        QTRY_COMPARE(shown->list()->table()->model()->rowCount(), 5);
        const QStringList lightEnglish = lookOf(shown);

        (*m_settings)->updateThemeMode(ThemeMode::dark);
        (*m_settings)->updateUILanguage(UILanguage::german);
        const QString germanDate = QStringLiteral("column: ") + AppLocalizations::current().dateModified();
        QVERIFY(!lightEnglish.contains(germanDate));
        QTRY_VERIFY(lookOf(shown).contains(germanDate));
        const QStringList darkGerman = lookOf(shown);
        QVERIFY(darkGerman.first() != lightEnglish.first()); // the list took the dark colours

        // Back to the last tab, hidden while the theme and language changed.
        QTRY_COMPARE(clickTab(panel, last), QString());
        QTRY_VERIFY(shownView(panel) && shownView(panel) != shown);
        ExplorerView* back = shownView(panel);
        QCOMPARE(back, panel->tabView(last));
        QTRY_COMPARE(back->list()->table()->model()->rowCount(), 5);
        QTRY_COMPARE(lookOf(back), darkGerman);
        // Its tab reads the language too, and the tab strip still lists every tab.
        for (int i = 0; i < panel->tabCount(); ++i)
            QVERIFY(panel->findChild<QWidget*>(QStringLiteral("tab%1").arg(i)));
        // And back once more to the first: as it was.
        QTRY_COMPARE(clickTab(panel, first), QString());
        QTRY_VERIFY(shownView(panel) == shown);
        QTRY_COMPARE(lookOf(shown), darkGerman);
    }

    // Switching tabs with the focus in the list leaves it in the new tab's
    // list, not in its path field (whose suggestions would open at a
    // remote's root); the path field keeps its text.
    void focusInTheListFollowsToTheNewTab() {
        QVERIFY(openWindow(QSize(1280, 800)));
        auto* panel = dynamic_cast<ExplorerPanelView*>(explorerPanelKeys().currentState(0));
        QVERIFY(panel);
        const int first = panel->selectedTabIndex();
        panel->addTab(QStringLiteral("work"));
        const int second = panel->selectedTabIndex();
        QVERIFY(second != first);
        QTRY_VERIFY(shownView(panel) == panel->tabView(second));
        QTRY_COMPARE(panel->tabView(second)->list()->table()->model()->rowCount(), 5);
        for (const int target : {first, second}) {
            const int from = target == first ? second : first;
            QWidget* fromList = panel->tabView(from)->list()->table();
            fromList->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(fromList->hasFocus());
            QTRY_COMPARE(clickTab(panel, target), QString());
            QTRY_VERIFY(shownView(panel) == panel->tabView(target));
            QWidget* toList = panel->tabView(target)->list()->table();
            QTRY_VERIFY2(toList->hasFocus(), QApplication::focusWidget()
                                                 ? qPrintable(QApplication::focusWidget()->objectName())
                                                 : "no focus");
        }
    }

    // Tabs stored at the last quit come back at start; those the user never
    // looks at are stored again as they were when the list changes, and one
    // looked at for the first time after a change of theme shows its remote's
    // folder in the theme in force.
    void restoredTabsStayStored() {
        const QStringList stored = {QStringLiteral("work/alias/null"), QStringLiteral("work/alias/null"),
                                    QStringLiteral("work/alias/null"), QStringLiteral("work/alias/null"),
                                    QStringLiteral("work/alias/null")};
        Preferences::instance().setStringList(TabConfig::tabsKey(0), stored);
        QVERIFY(openWindow(QSize(1280, 800), false));
        auto* panel = dynamic_cast<ExplorerPanelView*>(explorerPanelKeys().currentState(0));
        QVERIFY(panel);
        // The five restored come after the local disks' tab (when the server has one).
        const auto restored = [panel](int n) { return panel->tabCount() - 5 + n; };
        QTRY_VERIFY(panel->tabCount() >= 5 && panel->tabs().at(restored(0)).tabLabel == QStringLiteral("work"));
        QTRY_COMPARE(clickTab(panel, restored(0)), QString());
        ExplorerView* shown = panel->tabView(restored(0));
        QTRY_VERIFY(shownView(panel) == shown);
        QTRY_COMPARE(shown->list()->table()->model()->rowCount(), 5);
        const QStringList light = lookOf(shown);
        (*m_settings)->updateThemeMode(ThemeMode::dark);
        QTRY_VERIFY(lookOf(shown).first() != light.first());
        const QStringList dark = lookOf(shown);

        // The user closes the last tab: the other four stay stored. Their root
        // items now come from the loaded remote list, where an alias remote's
        // absent provider reads as an empty text.
        panel->removeTabByIndex(restored(4));
        const QStringList kept(4, QStringLiteral("work/alias/"));
        QCOMPARE(Preferences::instance().getStringList(TabConfig::tabsKey(0)), kept);
        // The fourth restored tab, never looked at: its remote's root, dark.
        const int fourth = panel->tabCount() - 1;
        QTRY_COMPARE(clickTab(panel, fourth), QString());
        QTRY_VERIFY(shownView(panel) && shownView(panel) != shown);
        ExplorerView* later = shownView(panel);
        QCOMPARE(later, panel->tabView(fourth));
        QTRY_COMPARE(later->list()->table()->model()->rowCount(), 5);
        QCOMPARE(later->list()->currentFolder()->Remote.value_or(QString()), QStringLiteral("work"));
        QCOMPARE(later->list()->currentFolder()->Path, QString());
        QCOMPARE(TabConfig::instance().tabInfo(0), TabInfo(QStringLiteral("work"), QString()));
        QTRY_COMPARE(lookOf(later), dark);
        QCOMPARE(Preferences::instance().getStringList(TabConfig::tabsKey(0)), kept);
    }
};

QTEST_MAIN(TestExplorerLayout)
#include "tst_explorer_layout.moc"
