// The job editor's frame and scheduling step, offscreen: modes, steps and
// visited flags, the action row, Save's schedule check, and the schedule
// preview on a fixed clock; the schedule information dialog; the step tab the
// keys are on outlined.
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/focus_mark.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/schedule.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/schedule_preview.h"
#include "view/mount_and_sync/scheduling_widget.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <tuple>

namespace {
void useTheme(bool dark) {
    uitest::useTheme(dark);
}

// Months count from 1, as in QDate, and seconds are zero. The result is in local time, which
// initTestCase() pins to UTC before init() builds the clock that the tests use.
QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }
} // namespace

// Each test starts from what init() sets up: a shown window attached to DialogHost, a temporary
// database folder, the clock in m_now and counted or empty handlers. Most tests build the editor
// through editor() as a window of its own, then either drive it with clicks and keys or write to
// state() and call refresh(). The others open dialogs through the static show() functions, which
// put them in the DialogHost layer. QtTest calls the private slots by name, and a slot ending in
// _data supplies the rows for its namesake.
class TestSyncJobDlg : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set again in init(), so a test that moves the clock, such as the December one, does not
    // affect the next.
    QDateTime m_now = at(2026, 6, 10, 15, 30); // an afternoon, not the last day of its month
    // Counts calls of the saveJob handler. Zeroed in init(), so a test compares it with its own
    // clicks alone.
    int m_saves = 0;
    // Handed by pointer to each dialog made in editor(), so it has to outlive them. It is not
    // replaced in init(), which means the same object serves all the tests.
    TabConfig m_tabs;
    // What the editors made here are given (Save counted, the others doing nothing).
    SyncJobDlgActions m_actions;

    // The caller owns the dialog, so it is destroyed when the test function returns, also when a
    // failed check returns early. Handlers and clock must be set before the call if the dialog is
    // to start with them.
    std::unique_ptr<SyncJobDlg> editor(SyncJobDlgType type) {
        // The clock lambda captures this and reads m_now at each call, so it gives the value m_now
        // has at that moment, not a copy from when the dialog was made.
        auto dlg = std::make_unique<SyncJobDlg>(m_actions, SyncJobDlgArgs{.dlgType = type}, [this] { return m_now; },
                                                &m_tabs);
        // Qualified because SyncJobDlg has its own show(), the static one that opens the editor in
        // the dialog layer. That name hides QWidget's.
        dlg->QWidget::show();
        return dlg;
    }

private slots:
    // Runs once, before the first init(). The variable must be set before tzset(), which reads it.
    // Without this, the run times compared as text could depend on the time zone of the machine.
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }
    void init() {
        useTheme(false);
        m_now = at(2026, 6, 10, 15, 30);
        // A new folder for each test, named to DatabaseProvider before a dialog is made, so no
        // test finds data left by another.
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 950);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The host needs a window before a dialog can be shown in it. Clearing the answers drops
        // what an earlier test may have left in this shared instance.
        DialogHost::instance().attach(m_window.get());
        DialogHost::instance().clearAnswers();
        m_saves = 0;
        // Saving is counted, the next three handlers exist but do nothing, and the last two stay
        // empty. An existing handler matters even if it does nothing, because an action without
        // one is shown disabled.
        m_actions = {.saveJob = [this](SyncJobDlg&) { ++m_saves; },
                     .runJob = [](SyncJobDlg&) {},
                     .performDryRun = [](SyncJobDlg&) {},
                     .showSaveToJobDialog = [](SyncJobDlg&) {},
                     .loadJobData = {},
                     .pickFolder = {}};
    }
    // The order matters: dialogs close while their host window still exists, and the database is
    // closed before m_dir is reset, since QTemporaryDir deletes its folder when destroyed.
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
        DatabaseProvider::close();
        m_dir.reset();
    }

    // The type travels as an int and is cast back in modes(), which spares registering the enum as
    // a metatype. The two action lists are the row on the first step and on the last, where next
    // gives way to run or save.
    void modes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("firstActions");
        QTest::addColumn<QStringList>("lastActions");
        const AppLocalizations& l = AppLocalizations::current();
        QTest::newRow("standalone") << int(SyncJobDlgType::standalone) << 3 << l.sync()
                                    << QStringList{"cancel", "saveToJobs", "dryRun", "previous", "next"}
                                    << QStringList{"cancel", "saveToJobs", "dryRun", "previous", "run"};
        QTest::newRow("add") << int(SyncJobDlgType::add) << 4 << l.addJob()
                             << QStringList{"cancel", "dryRun", "previous", "next"}
                             << QStringList{"cancel", "dryRun", "previous", "save"};
    }
    // Walks from the first step to the last and compares the action row at both ends.
    void modes() {
        QFETCH(int, type);
        QFETCH(int, steps);
        QFETCH(QString, title);
        QFETCH(QStringList, firstActions);
        QFETCH(QStringList, lastActions);
        auto dlg = editor(SyncJobDlgType(type));
        QCOMPARE(dlg->dialogTitle(), title);
        QCOMPARE(dlg->state().stepCount, steps);
        // Step numbers start at 1 and a number past the end gives null: a standalone editor has
        // indicators 1 to 3, and asking for 4 returns nothing.
        QVERIFY(dlg->stepIndicator(steps));
        QVERIFY(!dlg->stepIndicator(steps + 1));
        QCOMPARE(dlg->actionNames(), firstActions);
        QVERIFY(!dlg->actionButton(QStringLiteral("previous"))->isEnabled()); // step 1
        // One click fewer than there are steps: with four steps, three clicks lead from 1 to 4.
        // The button is looked up for each click, so the loop does not rely on one button object
        // lasting across step changes.
        for (int i = 1; i < steps; ++i)
            QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, steps);
        QCOMPARE(dlg->actionNames(), lastActions);
        // Only the four-step editor has a scheduling step, so the pointer must be null for the
        // standalone one.
        QCOMPARE(dlg->schedulingWidget() != nullptr, steps == 4);
    }

    void nextNextPreviousAndTheVisitedFlags() {
        auto dlg = editor(SyncJobDlgType::add);
        QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 3);
        // The list counts from 0 while steps count from 1, so entry 2 is step 3. Two clicks from
        // step 1 have visited steps 1, 2 and 3, leaving the last entry false.
        QCOMPARE(dlg->state().visited, QList<bool>({true, true, true, false}));
        QCOMPARE(dlg->stepIndicator(3)->look(), StepIndicator::Look::current);
        QTest::mouseClick(dlg->actionButton(QStringLiteral("previous")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 2);
        // Going back changes the current step but clears no flag. Step 3 therefore looks visited,
        // while step 4, never shown, keeps the plain look.
        QCOMPARE(dlg->state().visited, QList<bool>({true, true, true, false}));
        QCOMPARE(dlg->stepIndicator(3)->look(), StepIndicator::Look::visited);
        QCOMPARE(dlg->stepIndicator(4)->look(), StepIndicator::Look::other);
    }

    // The step tabs tell assistive technology which step is shown: after
    // Next by keys the current step is the selected page tab, the one before not.
    void stepTabsTellTheCurrentStep() {
        auto dlg = editor(SyncJobDlgType::add);
        // Asks for the accessible state anew at each call, so the same lambda can be used before
        // and after a step change.
        const auto selected = [&](int step) {
            return QAccessible::queryAccessibleInterface(dlg->stepIndicator(step))->state().selected;
        };
        QVERIFY(selected(1) && !selected(2));
        // Space presses a focused button as a user without a mouse would. The second press below
        // looks the button up again instead of reusing this pointer, which may be stale once the
        // step has changed.
        QAbstractButton* next = dlg->actionButton(QStringLiteral("next"));
        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Space);
        QCOMPARE(dlg->state().currentStep, 2);
        QVERIFY(!selected(1) && selected(2));
        QCOMPARE(QAccessible::queryAccessibleInterface(dlg->stepIndicator(2))->role(), QAccessible::PageTab);
        QTest::keyClick(dlg->actionButton(QStringLiteral("next")), Qt::Key_Space);
        QCOMPARE(dlg->state().currentStep, 3);
        QVERIFY(!selected(1) && !selected(2) && selected(3));
    }

    void clickOnStepThreeLeavesStepTwoUnvisited() {
        auto dlg = editor(SyncJobDlgType::add);
        QTest::mouseClick(dlg->stepIndicator(3), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 3);
        // Jumping by tab marks only the step arrived at. The steps passed over stay unvisited,
        // unlike with Next, which goes through each of them.
        QCOMPARE(dlg->state().visited, QList<bool>({true, false, true, false}));
        QCOMPARE(dlg->stepIndicator(2)->look(), StepIndicator::Look::other);
    }

    // Save with the switch on and five empty fields: the alert, nothing saved.
    void saveWithEmptyScheduleShowsTheAlert() {
        auto dlg = editor(SyncJobDlgType::add);
        // Save is in the action row only on the last step, so the editor has to be there before
        // the button can be clicked.
        QTest::mouseClick(dlg->stepIndicator(4), Qt::LeftButton);
        dlg->schedulingWidget()->scheduleSwitch()->setChecked(true);
        // An unfinished range is no usable value. The check clears it, which leaves all five
        // fields empty and so leads to the alert, although the field held text when Save was
        // clicked.
        dlg->schedulingWidget()->fields()[0]->setText(QStringLiteral("3-")); // emptied by the check
        QTest::mouseClick(dlg->actionButton(QStringLiteral("save")), Qt::LeftButton);
        QCOMPARE(m_saves, 0);
        QVERIFY(DialogHost::instance().topDialog());
        QCOMPARE(dlg->schedulingWidget()->fields()[0]->text(), QString());
        DialogHost::instance().closeTop();
        // With a field left, it saves; with the switch off, it saves without checking.
        dlg->schedulingWidget()->fields()[1]->setText(QStringLiteral("12"));
        QTest::mouseClick(dlg->actionButton(QStringLiteral("save")), Qt::LeftButton);
        // The count covers both clicks: the refused one added nothing, and this one, with only the
        // hour filled in, added one.
        QCOMPARE(m_saves, 1);
    }

    void actionWithoutHandlerIsDisabled() {
        // Must come before editor(), because the dialog receives the actions when it is
        // constructed. Cancel stays enabled below, as it depends on no handler.
        m_actions = {};
        auto dlg = editor(SyncJobDlgType::standalone);
        QVERIFY(!dlg->actionButton(QStringLiteral("dryRun"))->isEnabled());
        QVERIFY(!dlg->actionButton(QStringLiteral("saveToJobs"))->isEnabled());
        QVERIFY(dlg->actionButton(QStringLiteral("cancel"))->isEnabled());
    }

    // A new job before Simulate: the current and two next months, no marks, ten empty rows.
    void previewOfANewJob() {
        auto dlg = editor(SyncJobDlgType::add);
        QTest::mouseClick(dlg->stepIndicator(4), Qt::LeftButton);
        SchedulingWidget* w = dlg->schedulingWidget();
        // The clock stands in June 2026, so the tabs are June, July and August. All lie in one
        // year, so two digits are enough for a label and the tab has the narrower minimum width of
        // 40; labels with a year get 80.
        QCOMPARE(w->monthStrip()->tabCount(), 3);
        QCOMPARE(dlg->state().monthTabLabel(0), QStringLiteral("06"));
        QCOMPARE(dlg->state().monthTabLabel(2), QStringLiteral("08"));
        QCOMPARE(w->monthStrip()->tab(0)->minimumWidth(), 40);
        QCOMPARE(w->calendar()->monthShown(), 6);
        QVERIFY(!w->calendar()->isMarked(QDate(2026, 6, 11)));
        // Column 0 holds the row number counted from 1 and column 1 the run time. The numbers are
        // there even when there is no run to show.
        for (int r = 0; r < 10; ++r) {
            QCOMPARE(w->runList()->model()->index(r, 0).data().toInt(), r + 1);
            QCOMPARE(w->runList()->model()->index(r, 1).data().toString(), QString());
        }
        QVERIFY(!w->simulateButton()->isEnabled()); // switch off
    }

    // Minute 0, hour 12 in the afternoon: marks from tomorrow to the month's end, ten daily runs.
    void simulateNoonEveryDay() {
        auto dlg = editor(SyncJobDlgType::add);
        QTest::mouseClick(dlg->stepIndicator(4), Qt::LeftButton);
        SchedulingWidget* w = dlg->schedulingWidget();
        // The Simulate button is enabled only while this switch is on, so it comes before the
        // click.
        w->scheduleSwitch()->setChecked(true);
        QVERIFY(w->simulateButton()->isEnabled());
        w->fields()[0]->setText(QStringLiteral("0"));
        w->fields()[1]->setText(QStringLiteral("12"));
        QTRY_VERIFY(w->simulateButton()->width() > 0); // laid out, as a user sees it
        QTest::mouseClick(w->simulateButton(), Qt::LeftButton);
        // Each month is stored as its first day. It is 15:30, so today's noon has passed and the
        // first run is 11 June.
        QCOMPARE(dlg->state().runMonths,
                 QList<QDate>({QDate(2026, 6, 1), QDate(2026, 7, 1), QDate(2026, 8, 1)}));
        QCOMPARE(dlg->state().selectedMonthIndex, 0);
        QCOMPARE(w->calendar()->monthShown(), 6);
        QVERIFY(!w->calendar()->isMarked(QDate(2026, 6, 10)));
        // The marks reach 30 June, while the ten listed runs end on 20 June. The calendar thus
        // shows more runs than the list has rows.
        for (int d = 11; d <= 30; ++d)
            QVERIFY(w->calendar()->isMarked(QDate(2026, 6, d)));
        // Row 0 is 11 June and row 9 is 20 June, so the sum stays within the month and gives a
        // valid date.
        for (int r = 0; r < 10; ++r)
            QCOMPARE(w->runList()->model()->index(r, 1).data().toString(),
                     QDate(2026, 6, 11 + r).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00"));
        // A tap on the second month shows July.
        QTest::mouseClick(w->monthStrip()->tab(1), Qt::LeftButton);
        QCOMPARE(dlg->state().selectedMonthIndex, 1);
        QCOMPARE(w->calendar()->monthShown(), 7);
    }

    void runsInDecemberAndJanuaryUseYearMonthTabs() {
        m_now = at(2026, 11, 20, 10, 0);
        auto dlg = editor(SyncJobDlgType::add);
        // A reference into the dialog, so writing to it changes the editor's own state. The
        // widgets do not take part in this, which is why refresh() follows previewSchedule()
        // before they are examined.
        SyncJobState& s = dlg->state();
        s.fields.minutes = QStringLiteral("0");
        s.fields.hours = QStringLiteral("9");
        s.fields.daysOfMonth = QStringLiteral("1");
        s.fields.months = QStringLiteral("12,1");
        s.previewSchedule();
        dlg->refresh();
        // The schedule is the 1st of December and January at 09:00. From 20 November 2026 the
        // first runs are 2026-12-01 and 2027-01-01, and since two years are involved, the labels
        // carry the year.
        QCOMPARE(s.runYears.size(), 2);
        QCOMPARE(s.monthTabLabel(0), QStringLiteral("2026-12"));
        QCOMPARE(s.monthTabLabel(1), QStringLiteral("2027-01"));
        QCOMPARE(dlg->schedulingWidget()->monthStrip()->tab(0)->minimumWidth(), 80);
    }

    void scheduleThatNeverRunsLeavesStripAndListEmpty() {
        auto dlg = editor(SyncJobDlgType::add);
        SyncJobState& s = dlg->state();
        // February has at most 29 days, so no date matches. The strip then has no tabs at all,
        // unlike the one of a new job, which shows three months before a preview is made.
        s.fields.daysOfMonth = QStringLiteral("30");
        s.fields.months = QStringLiteral("2");
        s.previewSchedule();
        dlg->refresh();
        QCOMPARE(dlg->schedulingWidget()->monthStrip()->tabCount(), 0);
        QCOMPARE(dlg->schedulingWidget()->runList()->model()->index(0, 1).data().toString(), QString());
        QCOMPARE(dlg->schedulingWidget()->calendar()->monthShown(), 6); // keeps its month
    }

    void threeRunsLeaveRowsFourToTenEmpty() {
        auto dlg = editor(SyncJobDlgType::add);
        SyncJobState& s = dlg->state();
        s.fields.minutes = QStringLiteral("0");
        s.fields.hours = QStringLiteral("0");
        s.fields.daysOfMonth = QStringLiteral("1");
        s.fields.months = QStringLiteral("1");
        s.previewSchedule();
        dlg->refresh();
        QAbstractItemModel* m = dlg->schedulingWidget()->runList()->model();
        // Midnight on 1 January, seen from June 2026, falls in 2027, 2028 and 2029, so row index 2
        // holds the third run. The rows after it keep their number and have no time.
        QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral("2029-01-01 00:00"));
        for (int r = 3; r < 10; ++r) {
            QCOMPARE(m->index(r, 0).data().toInt(), r + 1);
            QCOMPARE(m->index(r, 1).data().toString(), QString());
        }
    }

    // Opened with month index 5 for a job with three run months: the first month.
    void informationDialogWithAStaleMonthIndex() {
        SchedulingDialogArgs a;
        // The fields go in as minute, hour, day of week, day of month and month. The 1 June run is
        // already past on 10 June, so the runs are 1 September 2026, 1 March 2027 and 1 June 2027.
        const auto times = getNextRunTimes({"0", "9", "", "1", "3,6,9"}, 3, 0, m_now);
        a.runTimes = *times;
        // Fills the years and months from the run times, so it has to come after runTimes is set
        // and before the dialog is shown.
        scheduleRunYearsAndMonths(a.runTimes, &a.runYears, &a.runMonths);
        a.minutes = QStringLiteral("0");
        a.hours = QStringLiteral("9");
        a.daysOfMonth = QStringLiteral("1");
        a.months = QStringLiteral("3,6,9");
        // December has no run in this schedule. The calendar is still expected to open on the
        // first run month, September, and not on the month of this day.
        a.focusedDay = at(2026, 12, 1, 0, 0);
        a.selectedMonthIndex = 5;
        // Starts at a value that is no tab index, so the later comparison with 2 can only hold if
        // the callback ran.
        int reported = -1;
        a.onMonthSelected = [&reported](int i, QDate) { reported = i; };
        QPointer<SchedulingDialog> d = SchedulingDialog::show(a);
        QVERIFY(d);
        QCOMPARE(d->selectedTab(), 0);
        QCOMPARE(d->calendar()->monthShown(), a.runMonths.first().month());
        QCOMPARE(d->monthStrip()->tabCount(), 3);
        QVERIFY(d->fields()[0]->isReadOnly());
        QCOMPARE(d->runList()->model()->index(0, 1).data().toString(), QStringLiteral("2026-09-01 09:00"));
        QTest::mouseClick(d->monthStrip()->tab(2), Qt::LeftButton);
        QCOMPARE(reported, 2);
        QCOMPARE(d->calendar()->monthShown(), a.runMonths[2].month());
    }

    void shownInTheDialogLayer() {
        // The QPointer turns null when the dialog is destroyed, which is how the test sees whether
        // it was closed. No clock is passed here, unlike in editor(), so nothing below compares
        // dates.
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, m_actions, {.dlgType = SyncJobDlgType::standalone});
        QVERIFY(dlg);
        QVERIFY(DialogHost::instance().topDialog());
        // A click outside does not close it; Cancel does.
        QTest::mouseClick(DialogHost::instance().topDialog(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(dlg);
        QTest::mouseClick(dlg->actionButton(QStringLiteral("cancel")), Qt::LeftButton);
        // Waits with the event loop running, since the dialog need not be gone yet when the click
        // returns.
        QTRY_VERIFY(!dlg);
    }

    // Step 4 after Simulate and the information dialog, shown in the program's
    // window in each theme and language (grabs/scheduling-*-<row>.png): what a
    // user would notice is checked on each, also after the theme changes with the
    // editor open (the system's colour scheme can change at any time).
    void schedulingViews_data() { addThemeLanguageGrabRows(); }
    void schedulingViews() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        ThemedRoot& themed = shown.themed;
        Nuvora& root = themed.root;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, m_actions, {.dlgType = SyncJobDlgType::add});
        QVERIFY(dlg);
        SyncJobState& s = dlg->state();
        // Sets up noon from Monday to Friday directly in the state. The preview is computed first,
        // then step 4 is selected, and a single refresh() brings both to the screen.
        s.config.enableScheduling = true;
        s.fields.minutes = QStringLiteral("0");
        s.fields.hours = QStringLiteral("12");
        s.fields.daysOfWeek = QStringLiteral("1-5");
        s.previewSchedule();
        s.selectStep(4);
        dlg->refresh();
        // The Simulate button is built anew and shows once the event loop turns.
        QTRY_VERIFY(dlg->schedulingWidget() && dlg->schedulingWidget()->isVisible() &&
                    dlg->schedulingWidget()->simulateButton()->isVisible());
        TRY_VERIFY_READABLE(&root);
        QVERIFY(uitest::saveGrab(&root, QStringLiteral("scheduling-step")));
        // Switches to the opposite theme and back, for a dark row to light and then dark. The
        // window ends in the theme of its row, so the second picture below still matches its name.
        themed.settings.updateThemeMode(dark ? ThemeMode::light : ThemeMode::dark);
        themed.settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        TRY_VERIFY_READABLE(&root);

        // The preview is copied while the editor is open, because s refers to state inside it and
        // must not be read after closeTop().
        SchedulingDialogArgs a;
        a.minutes = s.fields.minutes;
        a.hours = s.fields.hours;
        a.daysOfWeek = s.fields.daysOfWeek;
        a.runTimes = s.runTimes;
        a.runMonths = s.runMonths;
        a.runYears = s.runYears;
        a.focusedDay = s.focusedDay;
        DialogHost::instance().closeTop();
        // Waits until the editor has left the layer, so that the information dialog is the only
        // one in the next check and picture.
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        QPointer<SchedulingDialog> info = SchedulingDialog::show(a);
        QVERIFY(info);
        QTRY_VERIFY(info->isVisible());
        TRY_VERIFY_READABLE(&root);
        QVERIFY(uitest::saveGrab(&root, QStringLiteral("scheduling-dialog")));
    }

    // The step tab the keys are on is outlined, at least 3:1 against what it
    // stands on, in both themes (measured on pictures of the window with the
    // keys on it and on the next tab); the other tab shows no outline until
    // the keys go there. Pictures in grabs/step-tab-focus-*.
    void theStepTabWithTheKeysIsOutlined_data() { addGrabRows(); }
    void theStepTabWithTheKeysIsOutlined() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ShownThemedRoot shown(dark, UILanguage(language));
        Nuvora& root = shown.themed.root;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // A widget reports hasFocus() only while its window is active, so without this the waits
        // for focus below could time out.
        root.activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &root);
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, m_actions, {.dlgType = SyncJobDlgType::add});
        QVERIFY(dlg);
        auto* second = dlg->findChild<QWidget*>(QStringLiteral("stepIndicator2"));
        auto* third = dlg->findChild<QWidget*>(QStringLiteral("stepIndicator3"));
        QVERIFY(second && third);
        QTRY_VERIFY(second->isVisible() && third->isVisible());
        // Gives the tab's rectangle in the window's coordinates, the same ones the grabbed
        // pictures use.
        const auto inRoot = [&root](QWidget* w) { return QRect(w->mapTo(&root, QPoint(0, 0)), w->size()); };
        second->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(second->hasFocus());
        // Taken only once the focus has arrived. Nothing but the focus is changed between this
        // picture and the next, so their differences around a tab come from its outline.
        const QImage onSecond = root.grab().toImage();
        QVERIFY(uitest::saveGrab(&root, QStringLiteral("step-tab-focus")));
        third->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(third->hasFocus());
        const QImage onThird = root.grab().toImage();
        // Two pictures serve both tabs: the one with the keys on the second tab is also the
        // picture of the third without them, and the other way round. Copying a QImage into the
        // tuples shares its pixels.
        for (const auto& [tab, withKeys, without] :
             {std::tuple{second, onSecond, onThird}, std::tuple{third, onThird, onSecond}}) {
            const uitest::FocusMark mark = uitest::measureFocusMark(withKeys, without, inRoot(tab));
            qInfo("RESULT step-tab-focus-mark-%s-%s %.2f", QTest::currentDataTag(), qPrintable(tab->objectName()),
                  mark.contrast);
            // Both limits must hold: a mark of contrast 4 around 0.8 of the tab fails, and so does
            // a complete one of contrast 2.9. The message names the tab and both measured values.
            QVERIFY2(mark.outlined >= 0.9 && mark.contrast >= 3.0,
                     qPrintable(QStringLiteral("%1: outlined %2, %3:1")
                                    .arg(tab->objectName())
                                    .arg(mark.outlined)
                                    .arg(mark.contrast, 0, 'f', 2)));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSyncJobDlg)
#include "tst_sync_job_dlg.moc"
