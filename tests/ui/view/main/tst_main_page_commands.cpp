// The main page's commands: panel count, explorer layout, opening a job's
// source and destination, the job-group details dialog and alerts.
#include "controller/main_page_controller.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/job_group_info_dlg.h"
#include "view/main/main_page.h"
#include "view/root/nuvora.h"

#include "support/fake_secret_store.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "theme/app_theme.h"
#include "support/ui/focus_mark.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QScrollArea>
#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <memory>

namespace {
// One usage event as the tap saw it. The parameters are kept as their dumped JSON text, so a test
// compares the exact string, key order and value types included.
struct Event {
    QString name;
    QString params;
};

// Stands in for an explorer panel and writes down what the page asks of it, in order. It must be
// both a QWidget, to sit in a slot, and an ExplorerPanelViewState, to take the calls. addTab notes
// only the name, so the other three arguments can't be checked through it.
class FakePanel : public QWidget, public ExplorerPanelViewState {
public:
    explicit FakePanel(QWidget* parent) : QWidget(parent) {}
    void resetTabs() override { calls << QStringLiteral("reset"); }
    void selectOrAddTabUsingRemoteName(const QString& n) override { calls << QStringLiteral("select:") + n; }
    void addTab(const QString& n, const QString&, const QString&, bool) override { calls << QStringLiteral("add:") + n; }
    void showMountDialog() override { calls << QStringLiteral("mount"); }
    // A constant answer that is not written to calls: a mere question from the page must not upset
    // the exact lists the tests compare.
    int selectedTabIndex() const override { return 0; }
    QStringList calls;
};

// Finds the fake through the global panel keys, not through a page, so a page built with
// fakePanels() has to be alive. The cast gives null if the view in slot i is of another class.
FakePanel* panel(int i) { return dynamic_cast<FakePanel*>(explorerPanelKeys().currentView(i)); }
// The page's panels: a fake in every slot.
ExplorerPanelKeys::Factory fakePanels() {
    // The slot becomes the Qt parent, so the fake is deleted along with it. Panel number and flag
    // make no difference here.
    return [](int, bool, QWidget* slot) -> QWidget* { return new FakePanel(slot); };
}

// A stored run with known values. The destination path is left unset on purpose of the rows: it
// makes the destination read "backup:" with nothing after the colon. Without a type the dialog has
// to fall back to "N/A".
DbJobGroupInfo record(bool withType, qint64 errors) {
    DbJobGroupInfo info;
    info.setJobGroupIdString(QStringLiteral("job/7"));
    if (withType)
        info.setJobGroupTypeEnum(JobGroupType::newFolder);
    info.setSrcRemote(QStringLiteral("local"));
    info.setSrcPath(QStringLiteral("/data/photos"));
    info.setDstRemote(QStringLiteral("backup"));
    info.setStartTimeAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    // 1536 / 1024 = 1.5, which the dialog shows as "1.50 KB".
    info.setTotalBytes(1536);
    info.setTransfers(2);
    info.setTotalTransfers(3);
    info.setTransferTime(12.5);
    info.setErrors(errors);
    return info;
}

// One transferred file of 1024 x 1024 bytes, shown as "1.00 MB". The completion time is never set,
// so that column reads "N/A"; an empty error stands for a file that went through.
DbTransferredItem item(const QString& name, const QString& error) {
    DbTransferredItem i;
    i.setName(name);
    i.setSize(1048576);
    i.setError(error);
    i.setStartedAtAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 8)));
    return i;
}

// Reads a row's value by the label's object name. A row that isn't there gives "<missing>" instead
// of an empty string, so a failed comparison tells an absent row from an empty one.
QString valueOf(QWidget* dialog, const QString& key) {
    auto* l = dialog->findChild<QLabel*>(QStringLiteral("infoValue_") + key);
    return l ? l->text() : QStringLiteral("<missing>");
}
} // namespace

// Settings, dialog host, alert notifier and usage collector are reached through instance() and
// live longer than one test. What a test changes there stays for the next one unless the test or
// cleanup() undoes it.
class TestMainPageCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPrefs> m_prefs;
    QList<Event> m_events;

    // Appends each event to m_events. The lambda holds this, so cleanup() takes the tap out again.
    // dump() without an indent writes no spaces, which is why the expected strings look like
    // {"viewCount":"1"}.
    void tapEvents() {
        UsageDataCollector::instance().setEventTap([this](const QString& name, const nlohmann::ordered_json& p) {
            m_events.append({name, QString::fromStdString(p.dump())});
        });
    }

private slots:
    // Qt Test calls this before every test function and every data row, so each row starts with
    // new preferences and no events.
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_events.clear();
        tapEvents();
    }
    // Runs after a failed check too. A failing QCOMPARE returns from the test at once, so dialogs
    // it would have closed itself are closed here.
    void cleanup() {
        UsageDataCollector::instance().setEventTap({});
        uitest::closeAllDialogs();
        m_prefs.reset();
    }

    // Goes 2, 1, 2. The first toggle is followed through each place that holds the count:
    // controller, visible panels, stored preference and TabConfig.
    void togglePanelCount() {
        MainPage page(new MainPageController(true, m_prefs->prefs()), MainMenuCommands{}, fakePanels());
        page.controller()->setViewCount(2);
        page.controller()->togglePanelCount();
        QCOMPARE(page.controller()->viewCount(), 1);
        QCOMPARE(page.visiblePanelCount(), 1);
        QCOMPARE(m_prefs->prefs().getInt(QStringLiteral("panelCount")), 1);
        QCOMPARE(TabConfig::instance().panelCount, 1);
        // Exactly one event after both setViewCount(2) and the toggle: setting the count directly
        // reports nothing.
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events[0].name, QStringLiteral("on_toggle_view_count"));
        // The count is sent as a JSON string, "1" and not 1, and it is the count after the toggle.
        QCOMPARE(m_events[0].params, QStringLiteral(R"({"viewCount":"1"})"));
        page.controller()->togglePanelCount();
        QCOMPARE(page.controller()->viewCount(), 2);
        QCOMPARE(m_prefs->prefs().getInt(QStringLiteral("panelCount")), 2);
        QCOMPARE(m_events[1].params, QStringLiteral(R"({"viewCount":"2"})"));
    }

    // The controller is given this test's preferences, but the layout it switches is read from the
    // shared SettingsController.
    void updateExplorerLayout() {
        SettingsController& settings = SettingsController::instance();
        const ExplorerViewLayout before = settings.state().explorerViewLayout;
        MainPageController controller(true, m_prefs->prefs());
        controller.updateExplorerLayout();
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events[0].name, QStringLiteral("on_update_explorer_layout"));
        // Unlike the panel count event, this one carries the layout from before the change.
        QCOMPARE(m_events[0].params, QStringLiteral(R"({"layout":"%1"})").arg(settings::toString(before)));
        QVERIFY(settings.state().explorerViewLayout != before);
        controller.updateExplorerLayout();
        // Two layouts take turns, so a second call returns to the first. That also puts the shared
        // settings back for the tests that follow.
        QCOMPARE(settings.state().explorerViewLayout, before);
    }

    void openSourceAndDestination_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("destination");
        QTest::newRow("one panel") << 1 << "backup";
        QTest::newRow("two panels") << 2 << "backup";
        QTest::newRow("no destination") << 1 << "";
    }
    // Opening a job's two ends always takes two panels, whatever the count was, and even when
    // there is no destination to show.
    void openSourceAndDestination() {
        QFETCH(int, count);
        QFETCH(QString, destination);
        MainPage page(new MainPageController(true, m_prefs->prefs()), MainMenuCommands{}, fakePanels());
        page.controller()->setViewCount(count);
        // Stored by hand so that the check below has something to compare with. In the rows with
        // one panel the view goes to 2 while the preference must still say 1.
        m_prefs->prefs().setInt(QStringLiteral("panelCount"), count);
        page.openSourceAndDestinationRemote(QStringLiteral("photos"), destination);
        QCOMPARE(page.controller()->viewCount(), 2);
        QCOMPARE(m_prefs->prefs().getInt(QStringLiteral("panelCount")), count); // not stored
        QCOMPARE(panel(0)->calls, QStringList{QStringLiteral("select:photos")});
        // With an empty destination the second panel is shown but gets no call at all, so it keeps
        // the tabs it had.
        QCOMPARE(panel(1)->calls,
                 destination.isEmpty() ? QStringList() : QStringList{QStringLiteral("select:") + destination});
    }

    void detailsRows_data() {
        QTest::addColumn<bool>("withType");
        QTest::addColumn<qint64>("errors");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("red");
        QTest::newRow("three errors") << true << qint64(3) << "New Folder" << true;
        QTest::newRow("no stored type") << false << qint64(0) << "N/A" << false;
    }
    // Passes no item list, so only the rows are built. The two data rows differ in type and error
    // count; the other values come from record() and stay the same.
    void detailsRows() {
        QFETCH(bool, withType);
        QFETCH(qint64, errors);
        QFETCH(QString, type);
        QFETCH(bool, red);
        std::unique_ptr<QWidget> d(makeJobGroupInfoDialog(record(withType, errors), std::nullopt, 1000));
        // Matches widgets by the start of their name, at any depth. Nine is also the number of
        // strings jobGroupInfo::rowValues returns, so a new row has to be added to both
        // expectations.
        QCOMPARE(d->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^infoRow_"))).size(), 9);
        QCOMPARE(valueOf(d.get(), "jobGroupID"), QStringLiteral("job/7"));
        QCOMPARE(valueOf(d.get(), "jobType"), type);
        QCOMPARE(valueOf(d.get(), "source"), QStringLiteral("local:/data/photos"));
        QCOMPARE(valueOf(d.get(), "destination"), QStringLiteral("backup:"));
        QCOMPARE(valueOf(d.get(), "totalSize"), QStringLiteral("1.50 KB"));
        QCOMPARE(valueOf(d.get(), "filesTransferred"), QStringLiteral("2 / 3"));
        QCOMPARE(valueOf(d.get(), "transferTime"), QStringLiteral("12.50s"));
        QCOMPARE(valueOf(d.get(), "errors"), QString::number(errors));
        auto* errorsLabel = d->findChild<QLabel*>(QStringLiteral("infoValue_errors"));
        QCOMPARE(errorsLabel->property("isError").toBool(), red);
        // Compares the outcome of a comparison: with errors the text must have the theme's error
        // colour, and with none it must have a different one.
        QCOMPARE(errorsLabel->palette().color(QPalette::WindowText) == AppTheme::current().error, red);
        QVERIFY(!d->findChild<QTableView*>()); // no items given
        QVERIFY(!d->findChild<QLabel*>(QStringLiteral("notFoundText")));
    }

    // A copy from the local disk names its folder, not the bare "/:" root.
    void detailsOfALocalCopy() {
        // Starts from record() and replaces the places. The remote "/" adds no prefix, so the path
        // stands alone, while a named remote is joined to its path by a colon, as in
        // "backup:photos".
        DbJobGroupInfo info = record(true, 0);
        info.setJobGroupTypeEnum(JobGroupType::copy);
        info.setSrcRemote(QStringLiteral("/"));
        info.setSrcPath(QStringLiteral("/home/ann/docs"));
        info.setDstRemote(QStringLiteral("backup"));
        info.setDstPath(QStringLiteral("photos"));
        std::unique_ptr<QWidget> d(makeJobGroupInfoDialog(info, std::nullopt, 1000));
        QCOMPARE(valueOf(d.get(), "source"), QStringLiteral("/home/ann/docs"));
        QCOMPARE(valueOf(d.get(), "destination"), QStringLiteral("backup:photos"));
        DbJobGroupInfo bare;
        std::unique_ptr<QWidget> empty(makeJobGroupInfoDialog(bare, std::nullopt, 1000));
        QCOMPARE(valueOf(empty.get(), "source"), QStringLiteral("N/A"));
    }

    // The strings come in row order: id, type, source, destination, start time, size, files,
    // transfer time, errors. Unset places stay empty at this level, and the dialog turns them into
    // "N/A".
    void missingValuesReadNotAvailable() {
        DbJobGroupInfo bare;
        const QStringList v = jobGroupInfo::rowValues(bare, QLocale(QLocale::English, QLocale::UnitedStates));
        // Nothing known of the places: no stray ":" (the dialog shows "N/A" for them).
        QCOMPARE(v, (QStringList{"N/A", "N/A", "", "", "N/A", "0 B", "0 / 0", "N/A", "0"}));
        DbJobGroupInfo badTime;
        // Text that is no date must not break the row: index 4, the start time, falls back to
        // "N/A" just as an unset one does.
        badTime.setStartTime(QStringLiteral("yesterday"));
        QCOMPARE(jobGroupInfo::rowValues(badTime, QLocale())[4], QStringLiteral("N/A"));
    }

    void dateFormats_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "3/4/2026 05:06:07";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "04.03.2026 05:06:07";
    }
    // Only the date part follows the locale; the time reads 05:06:07 in both rows.
    void dateFormats() {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        // Day 4 and month 3 differ, so swapped day and month would show up as a wrong text.
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
        QCOMPARE(jobGroupInfo::formatDateTime(t, locale), text);
        QCOMPARE(jobGroupInfo::formatDateTime(QDateTime(), locale), QStringLiteral("N/A"));
    }

    // Two files, one of them failed, cover both looks of a row. The columns are name, size,
    // started at and completed at, numbered from 0.
    void transferredItemsTable() {
        const QList<DbTransferredItem> items{item(QStringLiteral("a.txt"), QString()),
                                             item(QStringLiteral("b.txt"), QStringLiteral("disk full"))};
        std::unique_ptr<QWidget> d(makeJobGroupInfoDialog(record(true, 1), items, 900));
        auto* heading = d->findChild<QLabel*>(QStringLiteral("transferredItemsHeading"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), AppLocalizations::current().transferredItems() + QStringLiteral(" (2)"));
        auto* table = d->findChild<QTableView*>(QStringLiteral("transferredItemsTable"));
        QVERIFY(table);
        QCOMPARE(table->height(), 300);
        QAbstractItemModel* m = table->model();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), AppLocalizations::current().name());
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("1.00 MB"));
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("N/A"));
        QCOMPARE(m->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("a.txt"));
        // A failed file's tooltip has the name and then the error on a second line, while a file
        // without an error has the name alone.
        QCOMPARE(m->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("b.txt\nError: disk full"));
        QCOMPARE(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), AppTheme::current().error);
        // An index without a colour of its own gives an invalid QColor here, which also differs
        // from the error colour, so the check holds either way.
        QVERIFY(m->index(0, 0).data(Qt::ForegroundRole).value<QColor>() != AppTheme::current().error);
        // Size, Started at and Completed at as wide as their heads and values
        // (none cut), the name taking the rest of the table's width.
        const QHeaderView* h = table->horizontalHeader();
        QCOMPARE(h->sectionResizeMode(0), QHeaderView::Stretch);
        for (int c = 1; c < 4; ++c) {
            // Heads and cells are measured each with their own font, since the two may differ. The
            // widest text plus 8 px is the least width: a column whose widest text takes 120 px
            // must be at least 128 px.
            int needs = h->fontMetrics().horizontalAdvance(m->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < m->rowCount(); ++r)
                needs = std::max(needs, table->fontMetrics().horizontalAdvance(m->index(r, c).data().toString()));
            QVERIFY2(h->sectionSize(c) >= needs + 8, qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(h->sectionSize(c)).arg(needs + 8)));
        }
        // Keeps the three fixed columns from using up the 650 px the details have at their widest,
        // so that the stretched name column gets a share.
        QVERIFY(h->sectionSize(1) + h->sectionSize(2) + h->sectionSize(3) < 650);
    }

    // rclone keeps only its latest transfers: a list shorter than the count says so.
    void aShortListSaysSo() {
        DbJobGroupInfo info = record(true, 0);
        // 302 files transferred against 2 listed: the note must give both numbers.
        info.setTransfers(302);
        info.setTotalTransfers(302);
        const QList<DbTransferredItem> items{item(QStringLiteral("a.txt"), QString()),
                                             item(QStringLiteral("b.txt"), QString())};
        std::unique_ptr<QWidget> d(makeJobGroupInfoDialog(info, items, 900));
        QCOMPARE(valueOf(d.get(), "filesTransferred"), QStringLiteral("302 / 302"));
        auto* note = d->findChild<QLabel*>(QStringLiteral("transferredItemsPartial"));
        QVERIFY(note);
        QCOMPARE(note->text(), AppLocalizations::current().transferredItemsPartial(2, 302));
        // A complete list says nothing more.
        std::unique_ptr<QWidget> whole(makeJobGroupInfoDialog(record(true, 0), items, 900));
        // record() has 2 files transferred out of 3 and the list holds 2. No note appears, so the
        // list is measured against the files transferred and not against the total.
        QVERIFY(!whole->findChild<QLabel*>(QStringLiteral("transferredItemsPartial")));
    }

    // Without a record the dialog has one line of text in place of all the rows.
    void notFoundForm() {
        std::unique_ptr<QWidget> d(makeJobGroupInfoDialog(std::nullopt, std::nullopt, 1000));
        auto* text = d->findChild<QLabel*>(QStringLiteral("notFoundText"));
        QVERIFY(text);
        QCOMPARE(text->text(), AppLocalizations::current().jobGroupInformationNotFound());
        QVERIFY(d->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^infoRow_"))).isEmpty());
    }

    void dialogClosesOnItsButton() {
        QWidget window;
        window.resize(1000, 800);
        // showJobGroupInfoDialog takes no window; it opens on the one attached to the shared host,
        // so this has to come first.
        DialogHost::instance().attach(&window);
        window.show();
        showJobGroupInfoDialog(record(true, 0), QList<DbTransferredItem>{item("x", {})});
        QWidget* top = DialogHost::instance().topDialog();
        QVERIFY(top);
        QCOMPARE(top->objectName(), QStringLiteral("jobGroupInfoDialog"));
        // 70 % of the window, held between 400 and 650 px.
        QCOMPARE(top->findChild<QWidget*>(QStringLiteral("jobGroupInfoScroll"))->width(), 650);
        QTest::mouseClick(top->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
        // Polls, because the dialog need not be gone at the moment the click returns.
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // The window is local and the host outlives it, so the host lets go of it before the
        // function ends.
        DialogHost::instance().attach(nullptr);
    }

    // The details and the items table never show two scroll bars side by side:
    // where the window is lower than the whole dialog, the table (which scrolls
    // itself) is made lower first.
    void oneScrollBarForTheDetails_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("1280 x 800") << 800;
        QTest::newRow("1280 x 700") << 700;
    }
    void oneScrollBarForTheDetails() {
        QFETCH(int, height);
        QWidget window;
        window.resize(1280, height);
        DialogHost::instance().attach(&window);
        window.show();
        QList<DbTransferredItem> items;
        // Forty rows are more than the table can show at 300 px, so its own scroll bar must
        // appear. That makes the check for a second bar meaningful.
        for (int i = 0; i < 40; ++i)
            items << item(QStringLiteral("photos/2026/holiday-%1.jpg").arg(i), QString());
        showJobGroupInfoDialog(record(true, 0), items);
        QWidget* top = DialogHost::instance().topDialog();
        QVERIFY(top);
        auto* details = top->findChild<QScrollArea*>(QStringLiteral("jobGroupInfoScroll"));
        auto* table = top->findChild<QTableView*>(QStringLiteral("transferredItemsTable"));
        QVERIFY(details && table);
        QTRY_VERIFY(table->isVisible() && table->verticalScrollBar()->isVisible());
        // Lets pending layout work finish first. The next check is for something absent, and it
        // could pass too early on a half laid out dialog.
        QApplication::processEvents();
        QVERIFY2(!details->verticalScrollBar()->isVisible(),
                 qPrintable(QStringLiteral("the details scroll by %1 px").arg(details->verticalScrollBar()->maximum())));
        // The table gives way to a low window, but only down to 150 px, and it never grows past
        // 300 px.
        QVERIFY(table->height() >= 150 && table->height() <= 300);
        DialogHost::instance().close(top);
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        DialogHost::instance().attach(nullptr);
    }

    // Pictures of the dialog in both themes, in build/tests/grabs, and what a user would notice in them.
    void grabs_data() { addGrabRows(); }
    // Opens four dialogs in turn on the same window. Each must be gone before the next is shown,
    // because topDialog() is the only handle the checks have.
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_prefs->prefs(), dark, UILanguage(language));
        // A reference into themed, which therefore has to live until the last grab.
        Nuvora& root = themed.root;
        root.setMainPage(new MainPage(new MainPageController(true, m_prefs->prefs()), MainMenuCommands{}, fakePanels()));
        root.resize(1100, 820);
        root.show();
        QList<DbTransferredItem> items;
        for (int i = 0; i < 12; ++i)
            items << item(QStringLiteral("photos/2026/holiday-%1.jpg").arg(i), i == 2 ? QStringLiteral("permission denied") : QString());
        // More files transferred than listed: the note under the heading shows.
        DbJobGroupInfo info = record(true, 3);
        info.setTransfers(140);
        info.setTotalTransfers(140);
        showJobGroupInfoDialog(info, items);
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        // Saved before the check for readability, so the picture is there to look at if that check
        // fails.
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // The database refused the run, or only its files: said, readable.
        const QString refused = QStringLiteral("no such table: JobGroupInfo Unable to execute statement");
        // The first text of the failure is about the run itself, the second about its files. Here
        // the run could not be read, so there is no record to pass either.
        showJobGroupInfoDialog(std::nullopt, std::nullopt, JobGroupInfoReadFailure{refused, QString()});
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details-not-read"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // The other case: the record was read and its rows can be shown, only the list of files is
        // missing.
        showJobGroupInfoDialog(info, std::nullopt, JobGroupInfoReadFailure{QString(), refused});
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details-files-not-read"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // A run whose end is not known: why, in the window's language.
        DbJobGroupInfo notKnown = record(true, 1);
        // An outcome of "unknown" with a failure text brings a "result" row whose value is that
        // text. It is taken from the current localization, so it follows the data row's language.
        notKnown.setOutcome(QStringLiteral("unknown"));
        notKnown.setFailure(AppLocalizations::current().runRcloneReplaced());
        showJobGroupInfoDialog(notKnown, std::nullopt);
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QCOMPARE(valueOf(DialogHost::instance().topDialog(), QStringLiteral("result")),
                 AppLocalizations::current().runRcloneReplaced());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details-not-known"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // The cell the keys are on in the details' list of transferred items:
    // its text reads at 4.5:1 or more on the cell as drawn, in both themes,
    // and the cell is outlined (3:1 against what it stands on) while the
    // cell beside it is not.
    void theCurrentItemCellReads_data() { addGrabRows(); }
    // Grabs the window twice, with the focus in the table and then on the close button, and takes
    // the difference as the focus mark. The text contrast is measured first, while the cell still
    // has the focus.
    void theCurrentItemCellReads() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_prefs->prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        root.setMainPage(new MainPage(new MainPageController(true, m_prefs->prefs()), MainMenuCommands{}, fakePanels()));
        root.resize(1280, 800);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QList<DbTransferredItem> items;
        for (int i = 0; i < 6; ++i)
            items << item(QStringLiteral("photos/2026/holiday-%1.jpg").arg(i), QString());
        showJobGroupInfoDialog(record(true, 0), items);
        // Closes the dialog on every way out, early returns of failed checks included. Declared
        // after themed, it runs before the window is destroyed.
        const auto closeDialog = qScopeGuard([] { uitest::closeAllDialogs(); });
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = DialogHost::instance().topDialog()) && dialog->isVisible());
        auto* table = dialog->findChild<QTableView*>(QStringLiteral("transferredItemsTable"));
        QVERIFY(table);
        // A widget reports hasFocus() only in the active window, so activation has to be waited
        // for before the table is given the focus.
        root.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &root);
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        // Starts one cell to the left, so that the cell under test is reached by a real key press
        // and not set by code.
        table->setCurrentIndex(table->model()->index(1, 0));
        QTest::keyClick(table, Qt::Key_Right);  // the keys go on to the Size cell
        const QModelIndex current = table->model()->index(1, 1);
        QCOMPARE(table->currentIndex(), current);
        // visualRect() counts from the table's viewport, while the grabs show the whole window.
        // This moves a cell's rectangle into window coordinates.
        const auto inWindow = [&](const QModelIndex& cell) {
            const QRect r = table->visualRect(cell);
            return QRect(table->viewport()->mapTo(&root, r.topLeft()), r.size());
        };
        // The text against the cell's own background, inside the outline.
        const QRect text = table->visualRect(current).adjusted(4, 4, -4, -4);
        QTRY_VERIFY(table->viewport()->visibleRegion().contains(text));
        const double contrast = uitest::drawnContrast(&root, table->viewport(), text);
        qInfo("RESULT details-current-cell-%s %.2f", QTest::currentDataTag(), contrast);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1:1").arg(contrast, 0, 'f', 2)));
        const QImage marked = root.grab().toImage();
        QVERIFY(root.grab().save(grabPath(QStringLiteral("job-details-current-cell"))));
        // The same window with the keys elsewhere.
        auto* close = dialog->findChild<QWidget*>(QStringLiteral("closeButton"));
        QVERIFY(close);
        close->setFocus(Qt::TabFocusReason);
        // The second grab must wait for this, or both pictures would show the mark and their
        // difference would be empty.
        QTRY_VERIFY(!table->hasFocus());
        const QImage plain = root.grab().toImage();
        const uitest::FocusMark mark = uitest::measureFocusMark(marked, plain, inWindow(current));
        QVERIFY2(mark.outlined >= 0.9 && mark.contrast >= 3.0,
                 qPrintable(QStringLiteral("outlined %1, %2:1").arg(mark.outlined).arg(mark.contrast, 0, 'f', 2)));
        // The next cell in the same row must not be marked as well: the outline belongs to one
        // cell, not to the row.
        const uitest::FocusMark beside = uitest::measureFocusMark(marked, plain, inWindow(table->model()->index(1, 2)));
        QVERIFY2(beside.outlined < 0.5, qPrintable(QString::number(beside.outlined)));
    }

    // Alerts posted from the main page: each shown once, none lost.
    void alertsFromTheMainPage() {
        // This root gets settings and secrets of its own instead of the shared controller. They
        // are declared before it and so are destroyed after it.
        FakeSecretStore secrets;
        SettingsController settings(m_prefs->prefs(), secrets);
        Nuvora root(&settings, &m_prefs->prefs());
        auto* page = new MainPage(new MainPageController(true, m_prefs->prefs()), MainMenuCommands{}, fakePanels());
        root.setMainPage(page);
        root.resize(1100, 800);
        root.show();
        // Set up before the first alert, so that no opening is missed.
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        // Both are posted before the event loop runs again, so the second arrives with no pause in
        // which the first could be dealt with.
        AlertNotifier::instance().showAlert(QStringLiteral("first alert"));
        AlertNotifier::instance().showAlert(QStringLiteral("second alert"));
        QTRY_COMPARE(opened.count(), 2);
        QTRY_VERIFY(!AlertNotifier::instance().state().show);
        // Gives a late duplicate time to open: the count must still be 2 afterwards, not just
        // reach 2 on the way.
        QTest::qWait(50);
        QCOMPARE(opened.count(), 2);
        const QList<QWidget*> dialogs = DialogHost::instance().openDialogs();
        QCOMPARE(dialogs.size(), 2);
        // The dialogs are listed in the order they were opened, so this also checks that the
        // alerts kept their order.
        QCOMPARE(dialogs[0]->findChild<QTextEdit*>("richText")->toPlainText(), QStringLiteral("first alert"));
        QCOMPARE(dialogs[1]->findChild<QTextEdit*>("richText")->toPlainText(), QStringLiteral("second alert"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMainPageCommands)
#include "tst_main_page_commands.moc"
