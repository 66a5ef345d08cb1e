// The job manager window, offscreen on a temporary database: rows, unfolding
// and the columns, a click on a child row, Duplicate and Delete (and the
// scheduler rebuilt after each), the import through an exchange that hands a
// prepared file, and screenshots with NUVORA_GRABS.
#include "controller/connection_controller.h"
#include "controller/job_transfer.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/job_test_helpers.h"
#include "support/refusing_db.h"
#include "support/ui/focus_mark.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_file_exchange.h"
#include "view/jobs/job_manager.h"

#include <optional>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

Job job(const QString& title, const QString& dst, bool child = false, const QString& connection = "Local") {
    Job j = jobtest::tableJob(title, dst, child, connection);
    j.setSrcRemote(QStringLiteral("/"));
    j.setSrcPath(QStringLiteral("/home/me/docs"));
    j.setCreated(QStringLiteral("2026-06-10 15:30:00"));
    j.setLastExecution(QStringLiteral("2026-06-11 08:00:00"));
    return j;
}

qint64 saveFamily(const QString& title, const QString& connection = "Local") {
    return jobtest::saveWithChildren(job(title, QStringLiteral("/"), false, connection), {"/", "C:/"});
}

QString cell(JobManager& m, int row, int column) {
    return m.table()->model()->index(row, column).data().toString();
}

int rowOf(JobManager& m, const QString& title) {
    for (int r = 0; r < m.model()->rowCount(); ++r)
        if (m.model()->job(r).title() == title && m.model()->job(r).isChildJob() == QStringLiteral("false"))
            return r;
    return -1;
}

// What the job managers here are given: no editor actions (no editor is
// acted in here) and the job-file exchange on this computer's disks.
SyncJobDlgActions noEditorActions() { return {}; }

} // namespace

namespace {
// The job manager in the program's window dressed in the row's theme and
// language, with the window's style sheet reaching the widgets' palettes
// as the program runs; undone when it goes.
struct DressedManager {
    explicit DressedManager(QWidget* window) {
        QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
        uitest::dressLikeRoot(window, row.theme());
        window->resize(1280, 800);
        manager = JobManager::show(noEditorActions(), localJobFileExchange());
    }
    ~DressedManager() { QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, false); }
    uitest::ThemeLanguageRow row;
    QPointer<JobManager> manager;
};
} // namespace

class TestJobManager : public QObject {
    Q_OBJECT
    std::optional<jobtest::TempDatabase> m_db;
    std::unique_ptr<QWidget> m_window;
    int m_reschedules = 0;

private slots:
    void init() {
        m_db.emplace();
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("Local");
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        DialogHost::instance().clearAnswers();
        m_reschedules = 0;
        // The scheduler runs (starting nothing) and counts the passes the manager asks for.
        TaskScheduler::instance().startScheduler([](const Job&, RunSyncOptions) {});
        connect(&TaskScheduler::instance(), &TaskScheduler::rescheduled, this, [this] { ++m_reschedules; });
    }
    void cleanup() {
        uitest::closeAllDialogs();
        TaskScheduler::instance().stop();
        disconnect(&TaskScheduler::instance(), &TaskScheduler::rescheduled, this, nullptr);
        m_window.reset();
        m_db.reset();
    }

    void rowsUnfoldAndChildrenAreNotSelected() {
        const qint64 p = saveFamily("Nightly");
        saveFamily("Elsewhere", "Other");
        Job scheduledJob = job("Weekly", "gdrive");
        scheduledJob.setAnotherAddTargetList(QStringLiteral("[]"));
        scheduledJob.setConfigJson(
            R"({"enableScheduling":true,"minutes":"0","hours":"12","daysOfWeek":"","daysOfMonth":"1","months":""})");
        Job::insert(scheduledJob);
        JobManager m(noEditorActions(), localJobFileExchange());
        QCOMPARE(m.model()->rowCount(), 2);
        QCOMPARE(cell(m, 0, JobManagerModel::JobName), QStringLiteral("Nightly"));
        QCOMPARE(cell(m, 0, JobManagerModel::Upcoming), AppLocalizations::current().unscheduled());
        QCOMPARE(cell(m, 0, JobManagerModel::LastExecution), QStringLiteral("2026-06-11 08:00"));
        QCOMPARE(cell(m, 0, JobManagerModel::Created), QStringLiteral("2026-06-10 15:30"));
        QVERIFY(cell(m, 1, JobManagerModel::Upcoming).endsWith(QStringLiteral("12:00")));
        QVERIFY(m.table()->model()->index(1, JobManagerModel::JobName).data(JobManagerModel::ScheduledRole).toBool());
        QVERIFY(!m.table()->model()->index(1, JobManagerModel::Expand).data(Qt::DecorationRole).isValid());

        m.toggleExpand(0);
        QCOMPARE(m.model()->rowCount(), 4);
        QCOMPARE(cell(m, 1, JobManagerModel::JobName), QString());
        QCOMPARE(cell(m, 1, JobManagerModel::Source), QString());
        // Local places as the user writes them, never "/:" or "C:/:" before the path.
        QCOMPARE(cell(m, 0, JobManagerModel::Source), QStringLiteral("/home/me/docs"));
        QCOMPARE(cell(m, 2, JobManagerModel::Destination), QStringLiteral("C:/backup"));
        m.tapRow(1);  // a child: nothing
        QVERIFY(!m.selectedJob());
        m.tapRow(0);
        QCOMPARE(m.selectedJob()->id(), p);
        QVERIFY(m.table()->model()->index(0, 3).data(Qt::BackgroundRole).isValid());
        QVERIFY(!m.table()->model()->index(1, 3).data(Qt::BackgroundRole).isValid());
        m.toggleExpand(0);
        QCOMPARE(m.model()->rowCount(), 2);
    }

    // The right border of each column, dragged with the mouse, makes the
    // column wider; the name column first fills what the others leave.
    void everyColumnIsResizedByItsBorder() {
        saveFamily("Nightly");
        QPointer<JobManager> m = JobManager::show(noEditorActions(), localJobFileExchange());
        QVERIFY(m);
        QTRY_VERIFY(m->table()->isVisible());
        QTableView* table = m->table();
        QHeaderView* header = table->horizontalHeader();
        QTRY_COMPARE(header->length(), table->viewport()->width());
        for (int c = 0; c < JobManagerModel::ColumnCount; ++c) {
            // Scrolled so that the column's right border shows (the scroll
            // range follows the widths once the table has laid itself out).
            QTRY_VERIFY((table->horizontalScrollBar()->setValue(header->sectionPosition(c)),
                         header->sectionViewportPosition(c) + header->sectionSize(c) <= header->viewport()->width()));
            const int before = header->sectionSize(c);
            const QPoint from(header->sectionViewportPosition(c) + before - 1, header->height() / 2);
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(header->viewport(), from + QPoint(20, 0));
            QTest::mouseMove(header->viewport(), from + QPoint(40, 0));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(40, 0));
            QVERIFY2(header->sectionSize(c) >= before + 30,
                     qPrintable(QStringLiteral("column %1: %2 -> %3").arg(c).arg(before).arg(header->sectionSize(c))));
        }
        // A wider window leaves the widths the user chose.
        const int name = header->sectionSize(JobManagerModel::JobName);
        table->resize(table->width() + 50, table->height());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(header->sectionSize(JobManagerModel::JobName), name);
    }

    void duplicateAndDeleteReschedule() {
        saveFamily("Nightly");
        JobManager m(noEditorActions(), localJobFileExchange());
        m.tapRow(rowOf(m, "Nightly"));
        m.duplicateJob();
        QCOMPARE(m_reschedules, 1);
        QCOMPARE(Job::getAll().value().size(), 6);
        QVERIFY(rowOf(m, "Nightly (1)") >= 0);
        QVERIFY(!m.selectedJob());  // the read clears the selection

        m.tapRow(rowOf(m, "Nightly"));
        m.deleteJob();
        QWidget* confirm = DialogHost::instance().topDialog();
        QVERIFY(confirm);
        confirm->findChild<QAbstractButton*>(QStringLiteral("deleteProceed"))->click();
        QCOMPARE(m_reschedules, 2);
        QCOMPARE(Job::getAll().value().size(), 3);
        QCOMPARE(m.model()->rowCount(), 1);
        QCOMPARE(cell(m, 0, JobManagerModel::JobName), QStringLiteral("Nightly (1)"));
    }

    // Jobs that the database does not give are said where the list would be,
    // never shown as no jobs; the next read that works shows them again.
    void jobsThatCannotBeReadAreSaid() {
        saveFamily("Nightly");
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("job")));
        auto restore = qScopeGuard([] { jobtest::restoreJobRows(); });
        {
            JobManager m(noEditorActions(), localJobFileExchange());
            auto* said = m.findChild<QLabel*>(QStringLiteral("jobsUnreadable"));
            QVERIFY(said);
            QCOMPARE(m.findChild<QStackedWidget*>(QStringLiteral("jobListStack"))->currentWidget(), said);
            const QString prefix = AppLocalizations::current().jobsUnreadable(QString());
            QVERIFY2(said->text().startsWith(prefix) && said->text().contains(QLatin1String("job")), qPrintable(said->text()));
            QVERIFY(!m.selectedJob());
            // A screen reader hears it as the page appears: an alert with that text.
            AccessibleEventLog heard;
            m.QWidget::show();
            QVERIFY(said->isVisible());
            QCOMPARE(AccessibleEventLog::roleOf(said), QAccessible::AlertMessage);
            QCOMPARE(heard.names(said, QAccessible::Alert), QStringList{said->text()});
        }
        restore.dismiss();
        QVERIFY(jobtest::restoreJobRows());
        JobManager m(noEditorActions(), localJobFileExchange());
        QCOMPARE(m.findChild<QStackedWidget*>(QStringLiteral("jobListStack"))->currentWidget(), m.table());
        QVERIFY(rowOf(m, "Nightly") >= 0);
    }

    // A delete the database refuses is said, with the database's reason, and
    // the job stays listed; the scheduler is not rebuilt.
    void aRefusedDeleteKeepsTheJobAndSaysWhy() {
        saveFamily("Nightly");
        JobManager m(noEditorActions(), localJobFileExchange());
        while (AlertNotifier::instance().state().show)
            AlertNotifier::instance().clearAlert();
        m.tapRow(rowOf(m, "Nightly"));
        m.deleteJob();
        QWidget* confirm = DialogHost::instance().topDialog();
        QVERIFY(confirm);
        DatabaseProvider::setReadOnlyForTesting(true);
        confirm->findChild<QAbstractButton*>(QStringLiteral("deleteProceed"))->click();
        DatabaseProvider::setReadOnlyForTesting(false);
        QCOMPARE(m_reschedules, 0);
        QVERIFY(AlertNotifier::instance().state().show);
        const QString prefix = AppLocalizations::current().jobNotDeleted(QStringLiteral("Nightly"), QString());
        QVERIFY2(AlertNotifier::instance().state().message.startsWith(prefix) &&
                     AlertNotifier::instance().state().message.size() > prefix.size(),
                 qPrintable(AlertNotifier::instance().state().message));
        AlertNotifier::instance().clearAlert();
        QCOMPARE(Job::getAll().value().size(), 3);
        QVERIFY(rowOf(m, "Nightly") >= 0);
    }

    void importThroughTheExchange() {
        saveFamily("Nightly");
        const QString exported = jobTransfer::exportJobsToTempFile(Job::getAll().value());
        QVERIFY(!exported.isEmpty());
        // What the user's chosen file holds: first the exported jobs.
        std::function<void(const QString& local)> chosenFile = [exported](const QString& local) {
            QFile::copy(exported, local);
        };
        const JobFileExchange exchange{
            .exportFile = [](QWidget*, QString) -> QCoro::Task<JobFileExchange::Outcome> {
                co_return JobFileExchange::Outcome::done;
            },
            .importFile = [&chosenFile](QWidget*, QString local) -> QCoro::Task<JobFileExchange::Outcome> {
                chosenFile(local);
                co_return JobFileExchange::Outcome::done;
            }};
        JobManager m(noEditorActions(), exchange);
        QCoro::waitFor(m.importData());
        QCOMPARE(m_reschedules, 1);
        QCOMPARE(Job::getAll().value().size(), 6);
        QTRY_COMPARE(m.model()->rowCount(), 2);

        // A file that cannot be read: nothing imported, an alert.
        chosenFile = [](const QString& local) {
            QFile f(local);
            f.open(QIODevice::WriteOnly);
            f.write("{\"id\":1}");
        };
        QCoro::waitFor(m.importData());
        QCOMPARE(Job::getAll().value().size(), 6);
        QCOMPARE(m_reschedules, 1);
        QVERIFY(DialogHost::instance().topDialog());
    }

    // Pictures of the manager with an expanded family and a selected job
    // (grabs/), and what a user would notice in them: the table stands on the
    // theme's field colour and its column titles read.
    // At 1024 × 768 every column title is whole and inside the table ("History"
    // was cut to "Hi" at its right edge), and so are the dates.
    void titlesAndDatesWholeAt1024_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }
    void titlesAndDatesWholeAt1024() {
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        saveFamily("Nightly backup");
        m_window->resize(1024, 768);
        QPointer<JobManager> m = JobManager::show(noEditorActions(), localJobFileExchange());
        QVERIFY(m);
        QTRY_VERIFY(m->table()->isVisible() && m->model()->rowCount() > 0);
        QTableView* table = m->table();
        QHeaderView* header = table->horizontalHeader();
        QTRY_VERIFY(header->length() > 0);
        QCoreApplication::sendPostedEvents();
        QStringList cut;
        for (int c = 0; c < JobManagerModel::ColumnCount; ++c) {
            const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            if (header->sectionSize(c) < header->sectionSizeHint(c) || right > header->viewport()->width())
                cut << QStringLiteral("%1 (%2 of %3 px, ends at %4 of %5)")
                           .arg(title)
                           .arg(header->sectionSize(c))
                           .arg(header->sectionSizeHint(c))
                           .arg(right)
                           .arg(header->viewport()->width());
        }
        for (int c : {int(JobManagerModel::LastExecution), int(JobManagerModel::Created)}) {
            const QString text = cell(*m, 0, c);
            if (table->fontMetrics().horizontalAdvance(text) > header->sectionSize(c) - 8)
                cut << text;
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    void screenshots_data() { uitest::addThemeLanguageRows(); }
    void screenshots() {
        saveFamily("Nightly backup");
        Job weekly = job("Weekly photos", "gdrive");
        weekly.setType(8);
        weekly.setAnotherAddTargetList(QStringLiteral("[]"));
        weekly.setConfigJson(
            R"({"enableScheduling":true,"minutes":"0","hours":"12","daysOfWeek":"","daysOfMonth":"1","months":""})");
        Job::insert(weekly);
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get(), row.theme());
        m_window->resize(1280, 800);
        QPointer<JobManager> m = JobManager::show(noEditorActions(), localJobFileExchange());
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible() && m->model()->rowCount() > 0);
        m->toggleExpand(rowOf(*m, "Nightly backup"));
        m->tapRow(rowOf(*m, "Weekly photos"));
        QVERIFY(uitest::saveGrab(m_window.get(), "job-manager"));
        VERIFY_READABLE_WITH(m_window.get(), (uitest::ReadableOptions{.userTexts = {QStringLiteral("gdrive")}}));
        auto* table = m->findChild<QTableView*>(QStringLiteral("jobManagerTable"));
        QVERIFY(table);
        // A row that is not selected stands on the table's own background: the theme's field colour.
        const QImage picture = m_window->grab().toImage();
        const QModelIndex family = table->model()->index(rowOf(*m, "Nightly backup"), JobManagerModel::Expand);
        const QPoint corner = table->viewport()->mapTo(m_window.get(), table->visualRect(family).topLeft() + QPoint(2, 2));
        QCOMPARE(picture.pixelColor(corner * picture.devicePixelRatio()).name(),
                 row.theme().palette().color(QPalette::Base).name());
        // The column titles stand out from the header's own background.
        QHeaderView* header = table->horizontalHeader();
        const int source = JobManagerModel::Source;
        const QRect title(header->sectionViewportPosition(source), 0, header->sectionSize(source), header->height());
        QVERIFY2(uitest::drawnContrast(m_window.get(), header->viewport(), title) >= 4.5,
                 qPrintable(QString::number(uitest::drawnContrast(m_window.get(), header->viewport(), title))));
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // The program lets the window's style sheet reach the widgets' palettes; there
    // the toolkit's own header bar came out black with black titles. The column
    // titles read on the header in both themes.
    void headerTitlesReadUnderTheWindowStyleSheet_data() { uitest::addThemeLanguageRows(); }
    void headerTitlesReadUnderTheWindowStyleSheet() {
        saveFamily("Nightly backup");
        const DressedManager dressed(m_window.get());
        QPointer<JobManager> m = dressed.manager;
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible() && m->model()->rowCount() > 0);
        auto* table = m->findChild<QTableView*>(QStringLiteral("jobManagerTable"));
        QVERIFY(table);
        QHeaderView* header = table->horizontalHeader();
        for (int c : {int(JobManagerModel::JobName), int(JobManagerModel::Source), int(JobManagerModel::Created)}) {
            const QRect title(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
            const double contrast = uitest::drawnContrast(m_window.get(), header->viewport(), title);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("column %1: %2:1").arg(c).arg(contrast)));
        }
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // The manager opens with the keys on its menu button, which a reader hears
    // as a button that opens a menu, named for what the menu holds; its focus
    // mark (and the close button's) is an outline at least 3:1 against the
    // title bar in both themes, measured on pictures of the window with the
    // keys on the button and on the other one.
    void titleButtonsAreNamedAndOutlined_data() { uitest::addThemeLanguageRows(); }
    void titleButtonsAreNamedAndOutlined() {
        saveFamily("Nightly backup");
        const DressedManager dressed(m_window.get());
        QPointer<JobManager> m = dressed.manager;
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible() && m->model()->rowCount() > 0);
        QWidget* frame = DialogHost::instance().topDialog();
        QVERIFY(frame);
        auto* gear = frame->findChild<QToolButton*>(QStringLiteral("jobManagerMenu"));
        auto* cross = frame->findChild<QToolButton*>(QStringLiteral("jobManagerClose"));
        QVERIFY(gear && cross);
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        QTRY_VERIFY2(
            QApplication::focusWidget() == gear,
            qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
        QCOMPARE(AccessibleEventLog::nameOf(gear), AppLocalizations::current().jobManagerMenu());
        QCOMPARE(AccessibleEventLog::roleOf(gear), QAccessible::ButtonMenu);
        QVERIFY(QAccessible::queryAccessibleInterface(gear)->state().hasPopup);
        const auto inWindow = [this](QWidget* w) {
            return QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
        };
        const QImage onGear = m_window->grab().toImage();
        QVERIFY(uitest::saveGrab(m_window.get(), "job-manager-menu-focus"));
        cross->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cross->hasFocus());
        const QImage onCross = m_window->grab().toImage();
        for (const auto& [button, withKeys, without] :
             {std::tuple{gear, onGear, onCross}, std::tuple{cross, onCross, onGear}}) {
            const uitest::FocusMark mark = uitest::measureFocusMark(withKeys, without, inWindow(button));
            qInfo("RESULT job-manager-focus-mark-%s-%s %.2f", QTest::currentDataTag(),
                  qPrintable(button->objectName()), mark.contrast);
            QVERIFY2(mark.outlined >= 0.9 && mark.contrast >= 3.0,
                     qPrintable(QStringLiteral("%1: outlined %2, %3:1")
                                    .arg(button->objectName())
                                    .arg(mark.outlined)
                                    .arg(mark.contrast, 0, 'f', 2)));
        }
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // The "could not be read" text reads in both themes where the list would be.
    void unreadableJobsReadInEachTheme_data() { uitest::addThemeLanguageRows(); }
    void unreadableJobsReadInEachTheme() {
        saveFamily("Nightly backup");
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("job")));
        const auto restore = qScopeGuard([] { jobtest::restoreJobRows(); });
        const DressedManager dressed(m_window.get());
        QPointer<JobManager> m = dressed.manager;
        QVERIFY(m);
        auto* said = m->findChild<QLabel*>(QStringLiteral("jobsUnreadable"));
        QTRY_VERIFY(said && said->isVisible());
        const double contrast = uitest::drawnContrast(m_window.get(), said, said->rect());
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1:1").arg(contrast)));
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // With a job selected, the action buttons' texts read on the buttons in
    // both themes, also where the window's style sheet reaches the palettes
    // (the program runs so); without a selection they are greyed.
    void actionButtonsReadUnderTheWindowStyleSheet_data() { uitest::addThemeLanguageRows(); }
    void actionButtonsReadUnderTheWindowStyleSheet() {
        saveFamily("Nightly backup");
        const DressedManager dressed(m_window.get());
        QPointer<JobManager> m = dressed.manager;
        QVERIFY(m);
        QTRY_VERIFY(m->isVisible() && m->model()->rowCount() > 0);
        const auto contrasts = [&] {
            QStringList out;
            for (const char* name : {"edit", "duplicate", "delete", "dryRun"}) {
                CustomFilledButton* b = m->actionButton(QString::fromLatin1(name));
                out << QString::number(uitest::drawnContrast(m_window.get(), b, b->rect().adjusted(6, 6, -6, -6)), 'f', 2);
            }
            return out;
        };
        const QStringList unselected = contrasts();
        // Run without a job is greyed as they are, not brighter.
        auto* run = m->findChild<CustomFilledButton*>(QStringLiteral("runButtonFrame"));
        QVERIFY(run);
        const double runGreyed = uitest::drawnContrast(m_window.get(), run, run->rect().adjusted(6, 6, -6, -6));
        QVERIFY2(qAbs(runGreyed - unselected[0].toDouble()) < 0.3,
                 qPrintable(QStringLiteral("Run %1:1, Edit %2:1").arg(runGreyed, 0, 'f', 2).arg(unselected[0])));
        m->tapRow(rowOf(*m, "Nightly backup"));
        QTRY_VERIFY(m->selectedJob());
        const QStringList selected = contrasts();
        for (int i = 0; i < selected.size(); ++i) {
            QVERIFY2(selected[i].toDouble() >= 4.5, qPrintable(selected.join(", ")));
            // The greyed look without a selection differs from the selected one.
            QVERIFY2(unselected[i].toDouble() < selected[i].toDouble(), qPrintable(unselected.join(", ") + " / " + selected.join(", ")));
        }
        VERIFY_READABLE(m_window.get());
        // Unselected again (the list read anew): greyed again, and selected once more: readable again.
        m->refreshJobs();
        QTRY_VERIFY(!m->selectedJob() && m->model()->rowCount() > 0);
        m->tapRow(rowOf(*m, "Nightly backup"));
        QTRY_VERIFY(m->selectedJob());
        const QStringList again = contrasts();
        for (const QString& c : again)
            QVERIFY2(c.toDouble() >= 4.5, qPrintable(again.join(", ")));
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }
};

QTEST_MAIN(TestJobManager)
#include "tst_job_manager.moc"
