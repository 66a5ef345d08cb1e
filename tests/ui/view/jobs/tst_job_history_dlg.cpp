// The job history dialog on a temporary database: tabs per job, the date
// presets and picked dates that every tab follows, deletions, and the cells.
#include "db/database_provider.h"
#include "support/refusing_db.h"
#include "util/alert_provider.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "theme/app_theme.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_history_dlg.h"
#include "support/ui_test_helpers.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using uitest::grabDir;

namespace {

Job savedJob(const QString& dst, int type = 7) {
    Job j;
    j.setTitle(QStringLiteral("Photos"));
    j.setType(type);
    j.setSrcRemote(QStringLiteral("/"));
    j.setSrcPath(QStringLiteral("/home/me/photos"));
    j.setDstRemote(QStringLiteral("backup"));
    j.setDstPath(dst);
    j.setConfigJson(QStringLiteral("{}"));
    j.setId(Job::insert(j).value());
    return j;
}

qint64 addRun(const Job& job, const QDateTime& start, std::optional<qint64> elapsed = 10,
              std::optional<qint64> bytes = 15000000, const QString& status = QStringLiteral("completed")) {
    History h;
    h.setJobId(job.id());
    h.setStartTime(History::isoText(start));
    h.setElapsedTime(elapsed);
    h.setNumBytes(bytes);
    h.setNumFiles(3);
    h.setStatus(status);
    h.setExecutionType(0);
    return History::insert(h);
}

int rows(JobHistoryTabContent* tab) { return tab->model()->rowCount(); }

// What of `table` is not shown whole: values cut (with their columns'
// widths), titles cut or past the table's edge, and a scroll sideways.
QStringList cutInTable(QTableView* table) {
    QHeaderView* header = table->horizontalHeader();
    // A value is whole when its text and the cell's margins (the focus
    // frame's, one pixel more each side) fit its column.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    QStringList cut;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        for (int c = 0; c < JobHistoryModel::Delete; ++c) {
            const QString text = table->model()->index(r, c).data().toString();
            if (table->fontMetrics().horizontalAdvance(text) + margins > header->sectionSize(c))
                cut << QStringLiteral("%1 (%2 px)").arg(text).arg(header->sectionSize(c));
        }
    // Every column inside the table, titles whole, with no scrolling sideways.
    for (int c = 0; c < header->count(); ++c) {
        const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
        if (header->sectionPosition(c) + header->sectionSize(c) > table->viewport()->width() ||
            header->sectionSize(c) < header->sectionSizeHint(c) ||
            header->fontMetrics().size(0, title).height() > header->height())
            cut << QStringLiteral("%1 (%2 px at %3 of %4)")
                       .arg(title)
                       .arg(header->sectionSize(c))
                       .arg(header->sectionPosition(c))
                       .arg(table->viewport()->width());
    }
    if (table->horizontalScrollBar()->maximum() > 0)
        cut << QStringLiteral("scrolls sideways by %1 px").arg(table->horizontalScrollBar()->maximum());
    return cut;
}

} // namespace

class TestJobHistoryDlg : public QObject {
    Q_OBJECT
    QTemporaryDir m_db;
    std::unique_ptr<QWidget> m_window;
    Job m_parent, m_child1, m_child2;
    // A fixed "now": midday, so that the day's edges are far from it.
    const QDateTime m_now{QDate(2026, 12, 14), QTime(12, 0)};

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        DatabaseProvider::setDatabaseFolder(m_db.path());
    }
    void cleanupTestCase() { DatabaseProvider::close(); }
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1400, 800);
        m_window->setAutoFillBackground(true);
        m_window->setPalette(AppTheme::current().palette());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        m_parent = savedJob("parent");
        m_child1 = savedJob("child-one");
        m_child2 = savedJob("child-two", 8);
        const QDate today = m_now.date();
        addRun(m_parent, QDateTime(today, QTime(9, 0)));
        addRun(m_parent, QDateTime(today, QTime(23, 59, 59, 500)));   // after 23:59:59.000: never in "today"
        addRun(m_parent, QDateTime(today.addDays(-7), QTime(0, 30)));  // in "last week"
        addRun(m_parent, QDateTime(today.addDays(-8), QTime(23, 0)));  // not in it
        addRun(m_child1, QDateTime(today, QTime(8, 0)));
        addRun(m_child1, QDateTime(today.addDays(-1), QTime(8, 0)));
        addRun(m_child2, QDateTime(today.addDays(-3), QTime(8, 0)));
    }
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
        for (const Job& j : {m_parent, m_child1, m_child2}) {
            History::deleteAll(*j.id());
            Job::remove(*j.id());
        }
    }

    // The date picker's days are a table a reader hears named as the dialog;
    // with the keys on a day, OK is the button Return presses, outlined 3:1
    // against the dialog; Return picks the day and the field shows it.
    void datePickerIsNamedAndOkIsReturnsButton() {
        const AppLocalizations& t = AppLocalizations::current();
        uitest::dressLikeRoot(m_window.get());
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent}, 0);
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        auto* open = dlg->fromField()->findChild<QAbstractButton*>(QStringLiteral("calendarButton"));
        QVERIFY(open);
        open->click();
        QPointer<QWidget> picker;
        QTRY_VERIFY((picker = DialogHost::instance().topDialog()) &&
                    picker->objectName() == QLatin1String("datePickerDialog"));
        auto* calendar = picker->findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar"));
        QVERIFY(calendar);
        auto* days = calendar->findChild<QTableView*>();
        QVERIFY(days);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(days);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), t.selectDate());
        auto* ok = picker->findChild<QAbstractButton*>(QStringLiteral("okButton"));
        QVERIFY(ok);
        days->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(days->hasFocus());
        QVERIFY(DialogHost::returnPresses(ok));
        const QRect edge(0, ok->height() / 2 - 6, 8, 12);
        double marked = 0;
        QTRY_VERIFY2((marked = uitest::markContrast(m_window.get(), ok, edge, 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));
        QVERIFY(uitest::saveGrab(m_window.get(), "date-picker-default-button"));
        const QDate chosen = calendar->selectedDate();
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(!picker);
        QCOMPARE(dlg->fromField()->text(), chosen.toString(QStringLiteral("MM/dd/yyyy")));
    }

    // The date picker's weekend days (their names and their dates) read
    // 4.5:1 at least on the days' background, in both themes, as drawn.
    void datePickerWeekendsAreReadable() {
        for (const bool dark : {false, true}) {
            uitest::useTheme(m_window.get(), dark);
            JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent}, 0);
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->isVisible());
            auto* open = dlg->fromField()->findChild<QAbstractButton*>(QStringLiteral("calendarButton"));
            QVERIFY(open);
            open->click();
            QPointer<QWidget> picker;
            QTRY_VERIFY((picker = DialogHost::instance().topDialog()) &&
                        picker->objectName() == QLatin1String("datePickerDialog"));
            auto* calendar = picker->findChild<QCalendarWidget*>(QStringLiteral("datePickerCalendar"));
            QVERIFY(calendar);
            // March 2026: the 11th, a Wednesday, chosen; Saturday the 14th and Sunday the 15th not.
            calendar->setFirstDayOfWeek(Qt::Monday);
            calendar->setSelectedDate(QDate(2026, 3, 11));
            auto* days = calendar->findChild<QTableView*>();
            QVERIFY(days);
            QAbstractItemModel* model = days->model();
            QModelIndex saturday, sunday;
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex i = model->index(r, c);
                    if (i.data().toString() == QLatin1String("14") && r > 1 && r < 4)
                        saturday = i;
                    if (i.data().toString() == QLatin1String("15") && r > 1 && r < 4)
                        sunday = i;
                }
            QVERIFY(saturday.isValid() && sunday.isValid());
            QCOMPARE(sunday.column(), saturday.column() + 1);
            QTest::qWait(0);
            for (const QModelIndex& cell : {saturday, sunday, model->index(0, saturday.column()),
                                            model->index(0, sunday.column())}) {
                const double drawn = uitest::drawnContrast(m_window.get(), days->viewport(), days->visualRect(cell));
                QVERIFY2(drawn >= 4.5, qPrintable(QStringLiteral("%1 theme, '%2': %3:1")
                                                      .arg(dark ? "dark" : "light", cell.data().toString())
                                                      .arg(drawn, 0, 'f', 2)));
            }
            DialogHost::instance().closeTop();
            QTRY_VERIFY(!picker);
            DialogHost::instance().closeTop();
        }
        uitest::useTheme(m_window.get(), false);
    }

    void opensWithAllRowsOnTheChosenTab() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 2);
        QVERIFY(dlg);
        QCOMPARE(dlg->selectedIndex(), 2);
        QCOMPARE(dlg->tabs().size(), 3);
        QVERIFY(dlg->tabs()[2]->isVisibleTo(dlg));
        QVERIFY(!dlg->tabs()[0]->isVisibleTo(dlg));
        QCOMPARE(rows(dlg->tabs()[0]), 4);
        QCOMPARE(rows(dlg->tabs()[1]), 2);
        QCOMPARE(rows(dlg->tabs()[2]), 1);
        QVERIFY(dlg->fromField()->text().isEmpty());
        // The Bisync child shows "Bisync" on its rows.
        QCOMPARE(dlg->tabs()[2]->model()->index(0, JobHistoryModel::JobType).data().toString(), QStringLiteral("Bisync"));
        QCOMPARE(dlg->tabs()[0]->model()->index(0, JobHistoryModel::JobType).data().toString(), QStringLiteral("Sync"));
        dlg->selectTab(1);
        QVERIFY(dlg->tabs()[1]->isVisibleTo(dlg));
    }

    void presetsFilterEveryTabByWholeDays() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        dlg->today(m_now);
        QCOMPARE(dlg->fromField()->text(), QStringLiteral("12/14/2026"));
        QCOMPARE(dlg->toField()->text(), QStringLiteral("12/14/2026"));
        QCOMPARE(rows(dlg->tabs()[0]), 1);  // 09:00; 23:59:59.5 is past the day's end
        QCOMPARE(rows(dlg->tabs()[1]), 1);  // hidden pages follow too
        QCOMPARE(rows(dlg->tabs()[2]), 0);
        QCOMPARE(dlg->dateRange()->value().to.time(), QTime(23, 59, 59));

        dlg->yesterday(m_now);
        QCOMPARE(dlg->fromField()->text(), QStringLiteral("12/13/2026"));
        QCOMPARE(rows(dlg->tabs()[0]), 0);
        QCOMPARE(rows(dlg->tabs()[1]), 1);

        dlg->lastWeek(m_now);  // eight calendar days
        QCOMPARE(dlg->fromField()->text(), QStringLiteral("12/7/2026"));
        QCOMPARE(rows(dlg->tabs()[0]), 2);
        QCOMPARE(rows(dlg->tabs()[2]), 1);

        dlg->lastMonth(m_now);
        QCOMPARE(rows(dlg->tabs()[0]), 3);
    }

    void aFromDateAloneChangesNothing() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1}, 0);
        dlg->fromField()->pick(m_now.date().addDays(-1));
        QCOMPARE(dlg->fromField()->text(), QStringLiteral("12/13/2026"));
        QCOMPARE(rows(dlg->tabs()[0]), 4);
        dlg->toField()->pick(m_now.date());
        QCOMPARE(rows(dlg->tabs()[0]), 1);
        QCOMPARE(rows(dlg->tabs()[1]), 2);
    }

    void deleteAllRemovesOnlyTheSelectedJobsRows() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        dlg->today(m_now);
        dlg->selectTab(1);
        dlg->confirmDeleteAll();
        QWidget* confirm = DialogHost::instance().topDialog();
        QCOMPARE(confirm->objectName(), QStringLiteral("confirmDeleteAllDialog"));
        QTest::mouseClick(confirm->findChild<QAbstractButton*>("deleteButton"), Qt::LeftButton);
        QCOMPARE(History::getHistoryOfJob(*m_child1.id()).value().size(), 0);
        QCOMPARE(History::getHistoryOfJob(*m_parent.id()).value().size(), 4);
        // Every tab shows its rows without a date filter; the fields keep their dates.
        QCOMPARE(rows(dlg->tabs()[0]), 4);
        QCOMPARE(rows(dlg->tabs()[1]), 0);
        QCOMPARE(dlg->fromField()->text(), QStringLiteral("12/14/2026"));
    }

    void aRowIsDeletedWithoutConfirmation() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent}, 0);
        JobHistoryTabContent* tab = dlg->tabs()[0];
        const qint64 first = *tab->model()->rows()[0].id();
        tab->deleteRow(0);
        QCOMPARE(rows(tab), 3);
        QVERIFY(!History::getHistory(first).value().has_value());
    }

    // Runs that the database does not give are said where the table would
    // be, never shown as no runs; a read that works again shows them.
    void historyThatCannotBeReadIsSaid() {
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("history")));
        auto restore = qScopeGuard([] { jobtest::restoreRows(QStringLiteral("history")); });
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent}, 0);
        JobHistoryTabContent* tab = dlg->tabs()[0];
        auto* said = tab->findChild<QLabel*>(QStringLiteral("historyUnreadable"));
        QVERIFY(said);
        QVERIFY(said->isVisible());
        QVERIFY(!tab->table()->isVisible());
        const QString prefix = AppLocalizations::current().jobHistoryListUnreadable(QString());
        QVERIFY2(said->text().startsWith(prefix) && said->text().contains(QLatin1String("history")), qPrintable(said->text()));
        restore.dismiss();
        QVERIFY(jobtest::restoreRows(QStringLiteral("history")));
        tab->reloadHistory();
        QVERIFY(!said->isVisible());
        QVERIFY(tab->table()->isVisible());
        QCOMPARE(rows(tab), 4);
    }

    // A delete the database refuses is said with its reason; the row stays.
    void aRefusedDeleteIsSaidAndTheRowStays() {
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent}, 0);
        JobHistoryTabContent* tab = dlg->tabs()[0];
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        DatabaseProvider::setReadOnlyForTesting(true);
        tab->deleteRow(0);
        DatabaseProvider::setReadOnlyForTesting(false);
        QVERIFY(AlertNotifier::instance().state().show);
        const QString prefix = AppLocalizations::current().jobHistoryNotDeleted(QString());
        QVERIFY2(AlertNotifier::instance().state().message.startsWith(prefix) &&
                     AlertNotifier::instance().state().message.size() > prefix.size(),
                 qPrintable(AlertNotifier::instance().state().message));
        AlertNotifier::instance().clearAlert();
        tab->reloadHistory();
        QCOMPARE(rows(tab), 4);
    }

    void cells_data() {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3725 s") << historyCells::timeSpent(3725) << "01:02:05";
        QTest::newRow("speed 15 MB in 10 s") << historyCells::speed(15000000, 10) << "1.4 MB/s";
        QTest::newRow("running: time") << historyCells::timeSpent(std::nullopt) << "0";
        QTest::newRow("running: size") << historyCells::totalSize(std::nullopt) << "0 B";
        QTest::newRow("running: speed") << historyCells::speed(std::nullopt, std::nullopt) << "0";
        QTest::newRow("running: files") << historyCells::files(std::nullopt) << "0";
        QTest::newRow("no time, bytes") << historyCells::speed(2048, 0) << "2 KB/s";
        QTest::newRow("nothing in 0 s") << historyCells::speed(0, 0) << "0";
        QTest::newRow("below a byte a second") << historyCells::speed(1, 4) << "0 B/s";
        QTest::newRow("manual") << historyCells::executionType(0) << "Manual";
        QTest::newRow("scheduled") << historyCells::executionType(1) << "Scheduled";
        QTest::newRow("no type") << historyCells::executionType(std::nullopt) << "Scheduled";
        QTest::newRow("start") << historyCells::startTime(QString("2026-12-14T09:05:03.250")) << "2026-12-14 09:05:03";
        QTest::newRow("start not a date") << historyCells::startTime(QString("yesterday")) << "yesterday";
        QTest::newRow("no start") << historyCells::startTime(std::nullopt) << "N/A";
    }
    void cells() {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    // An ended run whose figures rclone never gave (stored as null) shows them
    // as not known, with why in the tooltip; known figures, and a running
    // run's figures not stored yet, are shown as numbers.
    void figuresNotKnownAreSaidSo_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("bytesStored");
        QTest::addColumn<bool>("filesStored");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("files");
        const QString unknown = QStringLiteral("\u2014");
        QTest::newRow("completed, nothing read") << "completed" << false << false << unknown << unknown << unknown;
        QTest::newRow("error, files listed") << "error" << false << true << unknown << unknown << "3";
        QTest::newRow("completed, read") << "completed" << true << true << "2 KB" << "1 KB/s" << "3";
        QTest::newRow("running") << "running" << false << false << "0 B" << "0 B/s" << "0";
    }
    void figuresNotKnownAreSaidSo() {
        QFETCH(QString, status);
        QFETCH(bool, bytesStored);
        QFETCH(bool, filesStored);
        QFETCH(QString, size);
        QFETCH(QString, speed);
        QFETCH(QString, files);
        History h;
        h.setStatus(status);
        h.setElapsedTime(2);
        if (bytesStored)
            h.setNumBytes(2048);
        else if (status != QLatin1String("running"))
            h.setNumBytes(std::nullopt);
        if (filesStored)
            h.setNumFiles(3);
        JobHistoryModel model{Job()};
        model.setRows({h});
        const auto cell = [&model](int column, int role = Qt::DisplayRole) {
            return model.index(0, column).data(role).toString();
        };
        QCOMPARE(cell(JobHistoryModel::NumBytes), size);
        QCOMPARE(cell(JobHistoryModel::Speed), speed);
        QCOMPARE(cell(JobHistoryModel::NumFiles), files);
        const QString why = AppLocalizations::current().runFiguresNotRead();
        for (const int column : {int(JobHistoryModel::NumBytes), int(JobHistoryModel::Speed), int(JobHistoryModel::NumFiles)}) {
            const QString shown = cell(column);
            QCOMPARE(cell(column, Qt::ToolTipRole), shown == QStringLiteral("\u2014") ? why : shown);
        }
    }

    // At 1024 × 768 the dialog fits the window: its buttons ("Delete all" last
    // but one) and every column title ("Execution Type") lie inside it, whole,
    // and so does every value ("abgeschlossen", "Synchronisierung") without a
    // scroll bar of the table's own; the date fields show their hints whole
    // ("Datum auswählen", "Sélectionner une date"), and the action line's
    // controls lie beside or below each other, each as wide as its text needs,
    // with nothing to scroll sideways.
    void wholeAt1024_data() {
        QTest::addColumn<QString>("language");
        for (const char* language : {"en", "de", "es", "fr", "ja", "ko", "zh_CN", "zh_TW"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }
    void wholeAt1024() {
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        m_window->resize(1024, 768);
        // In the font and style sheet of the program's window.
        uitest::dressLikeRoot(m_window.get());
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        QCoreApplication::sendPostedEvents();
        const QRect window = m_window->rect();
        QStringList outside;
        for (const char* name : {"todayButton", "lastMonthButton", "deleteAllButton", "closeButton"}) {
            auto* b = dlg->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY(b);
            if (!window.contains(QRect(b->mapTo(m_window.get(), QPoint(0, 0)), b->size())))
                outside << QStringLiteral("%1 at %2,%3 %4x%5 visible %6")
                               .arg(QString::fromLatin1(name))
                               .arg(b->mapTo(m_window.get(), QPoint(0, 0)).x())
                               .arg(b->mapTo(m_window.get(), QPoint(0, 0)).y())
                               .arg(b->width())
                               .arg(b->height())
                               .arg(b->isVisible());
        }
        auto* table = dlg->tabs().first()->table();
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            if (header->sectionSize(c) < header->sectionSizeHint(c) || right > header->viewport()->width())
                outside << table->model()->headerData(c, Qt::Horizontal).toString();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(" | "))));
        // The dialog is no wider than the window and is not scrolled sideways.
        QWidget* shown = DialogHost::instance().topDialog();
        QVERIFY(shown);
        QVERIFY2(shown->width() <= m_window->width(), qPrintable(QString::number(shown->width())));
        for (auto* scroll : m_window->findChildren<QAbstractScrollArea*>())
            if (scroll->isVisible() && scroll->isAncestorOf(dlg))
                QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0,
                         qPrintable(QStringLiteral("%1 scrolls sideways by %2 px")
                                        .arg(scroll->objectName())
                                        .arg(scroll->horizontalScrollBar()->maximum())));
        // Every control of the action line whole, inside the window, and clear of the others.
        QList<QWidget*> controls{dlg->fromField(), dlg->toField()};
        for (const char* name : {"todayButton", "yesterdayButton", "lastWeekButton", "lastMonthButton",
                                 "deleteAllButton", "closeButton"})
            controls << dlg->findChild<QWidget*>(QString::fromLatin1(name));
        QStringList crowded;
        for (int i = 0; i < controls.size(); ++i) {
            QWidget* w = controls[i];
            QVERIFY(w);
            QVERIFY(w->isVisible());
            const QRect at(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
            if (w->width() < w->sizeHint().width() || !window.contains(at))
                crowded << QStringLiteral("%1 %2 px of %3 at %4").arg(w->objectName()).arg(w->width())
                               .arg(w->sizeHint().width()).arg(at.x());
            for (int j = 0; j < i; ++j)
                if (at.intersects(QRect(controls[j]->mapTo(m_window.get(), QPoint(0, 0)), controls[j]->size())))
                    crowded << QStringLiteral("%1 over %2").arg(w->objectName(), controls[j]->objectName());
        }
        QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QStringLiteral(" | "))));
        QStringList cut;
        QTRY_VERIFY2((cut = cutInTable(table)).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        QVERIFY(table->model()->rowCount() > 0);
        for (DatePickerField* field : {dlg->fromField(), dlg->toField()}) {
            auto* edit = field->findChild<QLineEdit*>(QStringLiteral("dateText"));
            QVERIFY(edit);
            // The room the line edit draws its hint in, as it lays it out:
            // the style's contents, less the text margins and two pixels each side.
            QStyleOptionFrame frame;
            frame.initFrom(edit);
            frame.rect = edit->rect();
            frame.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit) : 0;
            frame.midLineWidth = 0;
            frame.state |= QStyle::State_Sunken;
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit)
                                       .marginsRemoved(edit->textMargins());
            QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) <= contents.width() - 4,
                     qPrintable(QStringLiteral("%1 in %2 px").arg(edit->placeholderText()).arg(contents.width() - 4)));
            QVERIFY(window.contains(QRect(field->mapTo(m_window.get(), QPoint(0, 0)), field->size())));
        }
    }

    // In a 1024 × 768 window every control of the action line is shown
    // whole in the dialog in every language: inside the dialog and each box
    // that holds it (none of it cut off below or beside), and on top at each
    // of its corners (nothing over it). When Delete all and Close go on a
    // line of their own, they sit on its right. Whatever font draws the
    // language, the dialog takes the height of its wrapped action line: so
    // also with a larger system font and a larger text in the window, where
    // the line wraps at other places.
    void actionLineWholeInTheDialogAt1024_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("systemPointSize");  // 0: the system's own
        QTest::addColumn<int>("windowPixelSize");  // the window's text, 14 as in the program
        for (const char* language : {"en", "de", "es", "fr", "ja", "ko", "zh_CN", "zh_TW"})
            QTest::newRow(language) << QString::fromLatin1(language) << 0 << 14;
        for (const char* language : {"de", "fr", "ja", "zh_CN"}) {
            QTest::addRow("%s, larger system font", language) << QString::fromLatin1(language) << 20 << 14;
            QTest::addRow("%s, larger text", language) << QString::fromLatin1(language) << 20 << 17;
        }
    }
    void actionLineWholeInTheDialogAt1024() {
        QFETCH(QString, language);
        QFETCH(int, systemPointSize);
        QFETCH(int, windowPixelSize);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        const QFont systemFont = QApplication::font();
        const auto systemFontBack = qScopeGuard([systemFont] { QApplication::setFont(systemFont); });
        if (systemPointSize > 0) {
            QFont larger = systemFont;
            larger.setPointSize(systemPointSize);
            QApplication::setFont(larger);
        }
        m_window->resize(1024, 768);
        uitest::dressLikeRoot(m_window.get());
        QFont windowFont = m_window->font();
        windowFont.setPixelSize(windowPixelSize);
        m_window->setFont(windowFont);
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        QVERIFY(dlg);
        QTRY_VERIFY(dlg->isVisible());
        QCoreApplication::sendPostedEvents();
        QWidget* shown = DialogHost::instance().topDialog();
        QVERIFY(shown);
        QVERIFY(shown->isAncestorOf(dlg));

        QList<QWidget*> controls;
        for (DatePickerField* field : {dlg->fromField(), dlg->toField()})
            for (const char* name : {"dateText", "calendarButton"})
                controls << field->findChild<QWidget*>(QString::fromLatin1(name));
        for (const char* name : {"todayButton", "yesterdayButton", "lastWeekButton", "lastMonthButton",
                                 "deleteAllButton", "closeButton"})
            controls << dlg->findChild<QWidget*>(QString::fromLatin1(name));
        // Where `w` lies in `in`.
        const auto rectIn = [](QWidget* w, QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
        const auto notWhole = [&] {
            QStringList cut;
            for (QWidget* w : controls) {
                if (!w || !w->isVisible()) {
                    cut << QStringLiteral("%1 not shown").arg(w ? w->objectName() : QStringLiteral("a control"));
                    continue;
                }
                // Inside every box from its parent up to the dialog as shown.
                for (QWidget* box = w->parentWidget(); box; box = box->parentWidget()) {
                    const QRect at = rectIn(w, box);
                    if (!box->rect().contains(at))
                        cut << QStringLiteral("%1 at %2,%3 %4x%5 past the edge of %6 (%7x%8)")
                                   .arg(w->objectName()).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                   .arg(box->objectName().isEmpty() ? QString::fromLatin1(box->metaObject()->className())
                                                                    : box->objectName())
                                   .arg(box->width()).arg(box->height());
                    if (box == shown)
                        break;
                }
                // On top at its corners: what the window shows there is the control.
                const QRect at = rectIn(w, m_window.get());
                for (const QPoint& p : {at.topLeft() + QPoint(1, 1), at.topRight() + QPoint(-1, 1),
                                        at.bottomLeft() + QPoint(1, -1), at.bottomRight() + QPoint(-1, -1)}) {
                    QWidget* there = m_window->childAt(p);
                    if (there != w && !w->isAncestorOf(there))
                        cut << QStringLiteral("%1 under %2 at %3,%4")
                                   .arg(w->objectName())
                                   .arg(there ? (there->objectName().isEmpty()
                                                     ? QString::fromLatin1(there->metaObject()->className())
                                                     : there->objectName())
                                              : QStringLiteral("nothing"))
                                   .arg(p.x()).arg(p.y());
                }
            }
            return cut;
        };
        QStringList cut;
        QTRY_VERIFY2((cut = notWhole()).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));

        // Delete all and Close: on a line of their own (no other control
        // beside them), they sit at its right end.
        QWidget* deleteAll = dlg->findChild<QWidget*>(QStringLiteral("deleteAllButton"));
        QWidget* close = dlg->findChild<QWidget*>(QStringLiteral("closeButton"));
        const QRect ends = rectIn(deleteAll, dlg).united(rectIn(close, dlg));
        bool ownLine = true;
        for (QWidget* w : controls)
            if (w != deleteAll && w != close) {
                const QRect at = rectIn(w, dlg);
                if (at.top() <= ends.bottom() && at.bottom() >= ends.top())
                    ownLine = false;
            }
        QLayout* column = dlg->layout();
        QVERIFY(column);
        QLayout* actionLine = nullptr;
        for (int i = 0; i < column->count(); ++i)
            if (QLayout* l = column->itemAt(i)->layout(); l && l->indexOf(close) >= 0)
                actionLine = l;
        QVERIFY(actionLine);
        const QRect line = actionLine->contentsRect();
        // Where they go depends on the widths of the texts: checked in German at the program's own sizes.
        if (language == QLatin1String("de") && systemPointSize == 0 && windowPixelSize == 14)
            QVERIFY2(ownLine, "Delete all and Close were expected on a line of their own in a 1024 px window");
        if (ownLine) {
            QVERIFY2(close->x() > deleteAll->x(), "Close is expected after Delete all");
            QVERIFY2(std::abs(ends.right() - line.right()) <= 2 && ends.left() > line.left() + line.width() / 2,
                     qPrintable(QStringLiteral("Delete all and Close span %1..%2 on a line %3..%4")
                                    .arg(ends.left()).arg(ends.right()).arg(line.left()).arg(line.right())));
        }
    }

    // In a 1024 × 768 window the dialog reads well in both themes in the
    // languages with the widest action line: its action line on more lines,
    // its body whole without scrolling.
    void readableAt1024_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-fr") << false << "fr";
        QTest::newRow("dark-de") << true << "de";
    }
    void readableAt1024() {
        const uitest::ThemeLanguageRow row;
        m_window->resize(1024, 768);
        uitest::dressLikeRoot(m_window.get(), row.theme());
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        QVERIFY(dlg);
        dlg->lastWeek(m_now);
        QTRY_VERIFY(dlg->isVisible());
        // Once the values of the week's runs are measured, they are whole.
        QStringList cut;
        QTRY_VERIFY2((cut = cutInTable(dlg->tabs().first()->table())).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
        // The dialog's body is whole: nothing of it to scroll to, in either direction.
        auto* body = DialogHost::instance().topDialog()->findChild<QAbstractScrollArea*>(QStringLiteral("dialogBody"));
        QVERIFY(body);
        const auto scrolls = [body] {
            return body->verticalScrollBar()->isVisible() || body->horizontalScrollBar()->isVisible() ||
                   body->verticalScrollBar()->maximum() > 0 || body->horizontalScrollBar()->maximum() > 0;
        };
        QTRY_VERIFY2(!scrolls(), qPrintable(QStringLiteral("the body scrolls %1 px down, %2 px sideways")
                                                .arg(body->verticalScrollBar()->maximum())
                                                .arg(body->horizontalScrollBar()->maximum())));
        VERIFY_READABLE(m_window.get());
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("job-history-1024")));
        QVERIFY2(!scrolls(), "the body scrolls once drawn");
    }

    // A selected run's row: each of its texts reads at 4.5:1 or more against
    // the row as drawn, in both themes, with the keys in the table and with
    // the window in the background.
    void aSelectedRowReads_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("activeWindow");
        QTest::newRow("light-active") << false << true;
        QTest::newRow("light-background") << false << false;
        QTest::newRow("dark-active") << true << true;
        QTest::newRow("dark-background") << true << false;
    }
    void aSelectedRowReads() {
        QFETCH(bool, dark);
        QFETCH(bool, activeWindow);
        uitest::useTheme(m_window.get(), dark);
        const auto lightAgain = qScopeGuard([] { uitest::useTheme(false); });
        JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
        QVERIFY(dlg);
        dlg->lastWeek(m_now);
        QTRY_VERIFY(dlg->isVisible());
        QTableView* table = dlg->tabs().first()->table();
        QTRY_VERIFY(table->model()->rowCount() >= 2);
        // Another window in front, or this one active with the keys in the table.
        QWidget other;
        if (activeWindow) {
            m_window->activateWindow();
            QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
            table->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(table->hasFocus());
        } else {
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QTRY_VERIFY(QApplication::activeWindow() == &other);
        }
        table->selectRow(0);
        QTRY_VERIFY(table->selectionModel()->isRowSelected(0, QModelIndex()));
        // The texts of the selected row, each in its own cell.
        const auto lowest = [&] {
            QStringList low;
            for (int c = 0; c < JobHistoryModel::Delete; ++c) {
                const QModelIndex cell = table->model()->index(0, c);
                if (cell.data().toString().isEmpty())
                    continue;
                const QRect r = table->visualRect(cell).adjusted(2, 4, -2, -4);
                const double contrast = uitest::drawnContrast(m_window.get(), table->viewport(), r);
                if (contrast < 4.5)
                    low << QStringLiteral("%1 at %2:1").arg(cell.data().toString()).arg(contrast, 0, 'f', 2);
            }
            return low;
        };
        QStringList low;
        QTRY_VERIFY2((low = lowest()).isEmpty(), qPrintable(low.join(QStringLiteral(" | "))));
        // Its bin stands out from the row (3:1).
        const QRect bin = table->visualRect(table->model()->index(0, JobHistoryModel::Delete)).adjusted(2, 4, -2, -4);
        const double binContrast = uitest::drawnContrast(m_window.get(), table->viewport(), bin);
        QVERIFY2(binContrast >= 3.0, qPrintable(QStringLiteral("the bin at %1:1").arg(binContrast, 0, 'f', 2)));
        // The row beside it, not selected, reads as well.
        QVERIFY(!table->selectionModel()->isRowSelected(1, QModelIndex()));
        const QModelIndex beside = table->model()->index(1, JobHistoryModel::StartTime);
        QVERIFY(uitest::drawnContrast(m_window.get(), table->viewport(), table->visualRect(beside).adjusted(2, 4, -2, -4)) >= 4.5);
        QVERIFY(uitest::saveGrab(m_window.get(), QStringLiteral("job-history-selected-%1").arg(QTest::currentDataTag())));
    }

    void picture() {
        for (const bool dark : {false, true}) {
            uitest::useTheme(m_window.get(), dark);
            JobHistoryDlg* dlg = JobHistoryDlg::show({m_parent, m_child1, m_child2}, 0);
            dlg->lastWeek(m_now);
            QTest::qWait(50);
            QVERIFY(m_window->grab().save(grabDir() + QStringLiteral("/job-history-%1.png").arg(dark ? "dark" : "light")));
            VERIFY_READABLE(m_window.get());
            DialogHost::instance().closeTop();
        }
        ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
    }
};

QTEST_MAIN(TestJobHistoryDlg)
#include "tst_job_history_dlg.moc"
