// The explorer as the program's window opens, offscreen, over a real rclone
// (a local tree reached as the alias remote "work"), at the smallest window
// (1024x768) and a common one (1280x800), in each theme and language: in both
// panels (each browsing "work") the folder tree keeps its least width beside the list, the file list
// needs no sideways scrolling, its Name column is the widest and its header and
// every other shown header are whole and inside the list, and nothing in the
// panels is cut off or unreadable. A column the user widened and a divider the
// user moved stay as the user left them when the window changes size.
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "main_page_setup.h"
#include "main_window.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/ui/view_checks.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_page.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QTest>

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
    return faults;
}

} // namespace

class TestExplorerLayout : public QObject {
    Q_OBJECT
    WorkServer m_work;
    std::unique_ptr<InstalledSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;
    MainPage* m_page = nullptr;

    // The window at `size` with the remote "work" open in both panels.
    bool openWindow(QSize size) {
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
        // read 4.2:1 on the bar while their label was dimmed).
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
        QVERIFY(!table->horizontalScrollBar()->isVisible());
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
};

QTEST_MAIN(TestExplorerLayout)
#include "tst_explorer_layout.moc"
