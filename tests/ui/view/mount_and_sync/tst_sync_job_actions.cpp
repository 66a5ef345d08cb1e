// The job editor's Save, Run, Dry run, "Save to Jobs" and load, offscreen on a
// temporary database: the rows of a save and of an edit, a save that fails
// half-way, a standalone run on a real rclone, the dry run's unsaved values,
// the name dialog and a job whose list names a deleted row.
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/tab_config.h"
#include "controller/sync_runner.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/analytics/usage_data_collector.h"
#include "util/rich_text_alert_dlg.h"
#include "view/components/dialog_host.h"
#include "view/jobs/sync_run_actions.h"
#include "view/components/custom_filled_button.h"
#include "view/mount_and_sync/sync_job_actions.h"
#include "view/mount_and_sync/scheduling_widget.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/mount_and_sync/sync_job_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {

// Seconds default to 0, so at(2026, 6, 10, 15, 30) is stored by a save as "2026-06-10 15:30:00".
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Reads the child list a parent row keeps as JSON text, such as "[2,3]", in its stored order. A
// missing value or text that is no JSON array gives an empty list.
QList<qint64> idsOf(const std::optional<QString>& listText) {
    QList<qint64> ids;
    for (const QJsonValue& v : QJsonDocument::fromJson(listText.value_or(QString()).toUtf8()).array())
        ids << v.toInteger();
    return ids;
}

// Collects the text of every label below the dialog. A null dialog gives an empty list, so a test
// whose alert did not appear fails on its comparison and does not crash.
QStringList dialogTexts(QWidget* dialog) {
    QStringList texts;
    if (!dialog)
        return texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// Drives the job editor's actions and checks what reaches the job and history tables. Before each
// test init sets an empty database folder, a fresh window for DialogHost, a fixed clock and an
// empty event log, and cleanup takes them down. Tests usually build an editor with editor(), write
// values straight into its state and call the action; those that need the editor among
// DialogHost's dialogs open it with SyncJobDlg::show. Results are read back from the tables, the
// top dialog, m_events and m_refreshes.
class TestSyncJobActions : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window DialogHost is attached to; cleanup destroys it before the database is closed.
    std::unique_ptr<QWidget> m_window;
    // The editors' clock. They read it through a lambda, so a test can move the time between two
    // saves and tell their timestamps apart.
    QDateTime m_now;
    // Handed to the editors by address in place of the shared TabConfig::instance(); init does not
    // reset it.
    TabConfig m_tabs;
    // Usage events in the order they were sent, name first and then the properties, filled by the
    // tap that init sets.
    QList<std::pair<QString, nlohmann::ordered_json>> m_events;
    // Counts calls of the refreshJobs callback given to the editors.
    int m_refreshes = 0;

    // The program's actions; no folder is ever picked here.
    static SyncJobDlgActions editorActions() {
        return syncJobActions::actions([](QString, QString) -> QCoro::Task<FileItemPtr> { co_return FileItemPtr(); });
    }

    // Opens an editor with the test's clock and tabs. It captures this and points at m_tabs, so it
    // must not outlive the test object. Pass a job for the edit type; the other types are used
    // without one.
    std::unique_ptr<SyncJobDlg> editor(SyncJobDlgType type, std::optional<Job> job = std::nullopt) {
        SyncJobDlgArgs args{.dlgType = type, .job = std::move(job), .refreshJobs = [this] { ++m_refreshes; }, .tabIndex = 0};
        auto dlg = std::make_unique<SyncJobDlg>(editorActions(), args, [this] { return m_now; }, &m_tabs);
        // Named through QWidget because SyncJobDlg has a show of its own, which takes other
        // arguments and hides this one.
        dlg->QWidget::show();
        return dlg;
    }

    // A new job from source "src:/docs" to "dst:backup" and the further destinations given.
    qint64 addJob(const QString& name, const QList<JobDestination>& further) {
        // Goes through the editor's real save, so the rows have the form the program writes. The
        // parent is then found by its title among the rows that are not children, which is why a
        // test should not use one name twice. The result is -1 if no such row exists, for example
        // after a refused save.
        auto dlg = editor(SyncJobDlgType::add);
        SyncJobState& s = dlg->state();
        s.jobName = name;
        s.sourceRemote = QStringLiteral("src");
        s.sourcePath = QStringLiteral("docs");
        s.destinationRemote = QStringLiteral("dst");
        s.destinationPath = QStringLiteral("backup");
        s.additionalDestinations = further;
        syncJobActions::saveJob(*dlg);
        const DbResult<QList<Job>> all = Job::getAll();
        for (const Job& j : all.value())
            if (j.title() == name && j.isChildJob() == QStringLiteral("false"))
                return *j.id();
        return -1;
    }

    // Counts parents and children alike: a job with two further destinations makes three rows.
    int jobRowCount() { return int(Job::getAll().value().size()); }

private slots:
    // Runs before each test and each data row. The folder is set before anything touches the
    // database, so the row counts in the tests start from zero.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        // DialogHost is a singleton that outlives the test, so answers kept from an earlier one
        // are dropped here.
        DialogHost::instance().clearAnswers();
        m_now = at(2026, 6, 10, 15, 30);
        m_events.clear();
        m_refreshes = 0;
        // The tap captures this and stays in a singleton until cleanup replaces it with an empty
        // one.
        UsageDataCollector::instance().setEventTap(
            [this](const QString& name, const nlohmann::ordered_json& p) { m_events.append({name, p}); });
    }
    // The order matters: dialogs go before their window, and the database is closed before its
    // folder is removed, since some systems do not delete a file that is still open.
    void cleanup() {
        uitest::closeAllDialogs();
        UsageDataCollector::instance().setEventTap({});
        m_window.reset();
        DatabaseProvider::close();
        m_dir.reset();
    }

    // One save writes a parent row for the first destination and a child row for each further one.
    // The parent lists the ids of its children, and each child names its parent.
    void addingWritesParentAndChildren() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}},
                                                             {QStringLiteral("c2"), QStringLiteral("two"), {}}});
        QVERIFY(id > 0);
        QCOMPARE(jobRowCount(), 3);
        const Job main = Job::get(id).value();
        const QList<qint64> children = idsOf(main.anotherAddTargetList());
        QCOMPARE(children.size(), 2);
        QCOMPARE(main.isChildJob(), QStringLiteral("false"));
        QCOMPARE(main.type(), 7);
        QCOMPARE(main.created(), QStringLiteral("2026-06-10 15:30:00"));
        QCOMPARE(main.lastUpdated(), QStringLiteral("2026-06-10 15:30:00"));
        QCOMPARE(main.parentId(), std::nullopt);
        // Collected in the order of the parent's list, so this also checks that the list keeps the
        // order in which the destinations were given.
        QStringList destinations;
        for (const qint64 c : children) {
            const Job child = Job::get(c).value();
            QCOMPARE(child.isChildJob(), QStringLiteral("true"));
            // The parent's id is kept as text in the child, hence the conversion.
            QCOMPARE(child.parentId(), QString::number(id));
            QCOMPARE(child.configJson(), main.configJson());
            QCOMPARE(child.srcRemote(), QStringLiteral("src"));
            destinations << *child.dstRemote() + QLatin1Char(':') + *child.dstPath();
        }
        QCOMPARE(destinations, (QStringList{"c1:one", "c2:two"}));
        // The whole save of three rows makes one refresh and one event, not one per row.
        QCOMPARE(m_refreshes, 1);
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events[0].first, QStringLiteral("on_sync_job_dlg_save_job"));
        QCOMPARE(m_events[0].second["job_type"].get<std::string>(), std::string("SyncJobDlgType.add"));
        QCOMPARE(m_events[0].second["1_to_n"].get<bool>(), true);

        // Without further destinations: an empty list, and "1_to_n" false.
        const qint64 alone = addJob(QStringLiteral("Alone"), {});
        // The list is stored as "[]" and not left null, which a reader of the column can rely on.
        QCOMPARE(Job::get(alone).value().anotherAddTargetList(), QStringLiteral("[]"));
        QCOMPARE(m_events.last().second["1_to_n"].get<bool>(), false);
    }

    // An edit does not update child rows: it deletes them and inserts new ones under new ids.
    // History refers to a job by id, so the rows of a kept destination have to be moved to its new
    // id, or its past runs would be lost from view.
    void editingReplacesChildrenAndMovesTheirHistory() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}},
                                                             {QStringLiteral("c2"), QStringLiteral("two"), {}}});
        const QList<qint64> before = idsOf(Job::get(id).value().anotherAddTargetList());
        // A job with just its id and one value set updates that value alone; the name is still
        // "Nightly" when the editor loads the row below.
        Job ran;
        ran.setId(id);
        ran.setLastExecution(QStringLiteral("2026-06-10 16:00:00"));
        QVERIFY(Job::update(ran).ok());
        // One history row per child, so the counts at the end show whose row moved and whose
        // stayed.
        for (const qint64 child : before) {
            History h;
            h.setJobId(child);
            h.setStatus(QStringLiteral("success"));
            QVERIFY(History::insert(h) > 0);
        }

        // Moved on so that the timestamps of this save differ from those of the first.
        m_now = at(2026, 7, 1, 9, 5);
        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        SyncJobState& s = dlg->state();
        QCOMPARE(s.jobName, QStringLiteral("Nightly"));
        QCOMPARE(s.additionalDestinations.size(), 2);
        // A loaded destination remembers the row it came from; that id links the old child to the
        // new one when the history is moved.
        QCOMPARE(s.additionalDestinations[1].jobId, before[1]);
        // Drops "c1:one", leaving "c2:two" as the single further destination.
        s.removeDestination(0);
        syncJobActions::saveJob(*dlg);

        QCOMPARE(jobRowCount(), 2);
        const Job main = Job::get(id).value();
        const QList<qint64> after = idsOf(main.anotherAddTargetList());
        QCOMPARE(after.size(), 1);
        // The kept destination has a new id as well, even though nothing about it was changed.
        QVERIFY(!before.contains(after[0]));
        QCOMPARE(Job::get(after[0]).value().dstRemote(), QStringLiteral("c2"));
        QCOMPARE(Job::get(after[0]).value().parentId(), QString::number(id));
        // The save keeps the last execution of the parent, which is no value of the editor, but
        // writes the creation time anew.
        QCOMPARE(main.lastExecution(), QStringLiteral("2026-06-10 16:00:00"));
        QCOMPARE(main.created(), QStringLiteral("2026-07-01 09:05:00"));
        // The kept destination's history follows it; the removed one's stays.
        QCOMPARE(History::getHistoryOfJob(after[0]).value().size(), 1);
        QCOMPARE(History::getHistoryOfJob(before[1]).value().size(), 0);
        QCOMPARE(History::getHistoryOfJob(before[0]).value().size(), 1);
        QCOMPARE(m_events.last().second["job_type"].get<std::string>(), std::string("SyncJobDlgType.edit"));
    }

    // A save deletes, inserts and updates several rows. It has to be one unit, or a failure in the
    // middle would leave a parent without its children.
    void aSaveThatFailsHalfWayChangesNothing() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}}});
        const QList<Job> rowsBefore = Job::getAll().value();
        // Any new child row fails, after the old ones were deleted.
        QSqlQuery q(DatabaseProvider::database().value());
        // RAISE(ABORT) undoes just the failing INSERT and leaves earlier statements in force, so
        // the deleted children come back only if the save rolls back as a whole. The WHEN clause
        // lets the parent row be written.
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER no_children BEFORE INSERT ON job WHEN NEW.isChildJob = 'true' "
                                       "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")),
                 qPrintable(q.lastError().text()));

        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        dlg->state().jobName = QStringLiteral("Renamed");
        const int eventsBefore = int(m_events.size());
        syncJobActions::saveJob(*dlg);

        const QList<Job> rowsAfter = Job::getAll().value();
        QCOMPARE(rowsAfter.size(), rowsBefore.size());
        // Compared row by row in the order read, so a parent already renamed to "Renamed" would
        // show here too.
        for (int i = 0; i < rowsBefore.size(); ++i)
            QCOMPARE(rowsAfter[i].toString(), rowsBefore[i].toString());
        // A failed save leaves the editor open for another attempt and sends no usage event.
        QVERIFY(dlg->isVisible());
        QCOMPARE(m_events.size(), eventsBefore);
        const QString shown = dialogTexts(DialogHost::instance().topDialog()).join(QLatin1Char('\n'));
        QVERIFY2(shown.contains(QStringLiteral("injected failure")), qPrintable(shown));
        QVERIFY(shown.contains(AppLocalizations::current().error()));
    }

    void anEmptyNameIsRefused() {
        auto dlg = editor(SyncJobDlgType::add);
        dlg->state().jobName.clear();
        syncJobActions::saveJob(*dlg);
        QCOMPARE(jobRowCount(), 0);
        // The list has to hold a label with exactly this text; a longer text that merely includes
        // it would not do.
        QVERIFY(dialogTexts(DialogHost::instance().topDialog()).contains(AppLocalizations::current().jobNameCannotBeEmpty()));
        QVERIFY(dlg->isVisible());
    }

    // A number outside its range (999 file transfers) or not a number is
    // refused on Save with the reason; nothing is stored and the field keeps it.
    void numbersOutsideTheirRangeAreRefusedOnSave_data() {
        QTest::addColumn<QString>("transfers");
        QTest::addColumn<QString>("reason");
        QTest::newRow("999") << "999" << "The number of file transfers must be from 1 to 64, not 999.";
        QTest::newRow("letters") << "many" << "Every number of the advanced settings must be a whole number.";
    }
    // The state keeps the number as typed text, so even "many" can be held until Save checks it.
    // 999 is above the limit of 64 and gets the reason that names the field and the range; "many"
    // cannot be compared with a range and gets the general one.
    void numbersOutsideTheirRangeAreRefusedOnSave() {
        QFETCH(QString, transfers);
        QFETCH(QString, reason);
        auto dlg = editor(SyncJobDlgType::add);
        dlg->state().fields.transfers = transfers;
        syncJobActions::saveJob(*dlg);
        QCOMPARE(jobRowCount(), 0);
        QVERIFY(DialogHost::instance().topDialog());
        const QStringList shown = dialogTexts(DialogHost::instance().topDialog());
        QVERIFY2(shown.contains(reason), qPrintable(shown.join(" | ")));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->state().fields.transfers, transfers);
    }

    // A name the rule does not admit is refused with the reason, and nothing
    // is stored; the editor stays open with the name as typed.
    void refusedNamesSayWhy_data() {
        // The expected reasons come from the localizations in force, so the rows hold in whichever
        // language the test runs.
        const AppLocalizations& l = AppLocalizations::current();
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("only spaces") << "   " << l.jobNameOnlySpaces();
        QTest::newRow("full stop") << "Daily.backup" << l.jobNameHasCharacters("\".\"");
        // The slash occurs twice in the name but is named once, and the characters are listed in
        // the order they first occur.
        QTest::newRow("slash and colon") << "a/b:c/d" << l.jobNameHasCharacters("\"/\", \":\"");
        // U+202E reverses the direction of the text after it and has no shape of its own, so the
        // reason gives its code point; the full stop is quoted as usual.
        QTest::newRow("direction mark") << QString("abc") + QChar(0x202E) + "fdp.exe"
                                        << l.jobNameHasCharacters("U+202E, \".\"");
        // 81 characters, one more than the limit of 80.
        QTest::newRow("too long") << QString(81, u'a') << l.jobNameTooLong(80);
    }
    void refusedNamesSayWhy() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        auto dlg = editor(SyncJobDlgType::add);
        dlg->state().jobName = name;
        syncJobActions::saveJob(*dlg);
        QCOMPARE(jobRowCount(), 0);
        const QStringList shown = dialogTexts(DialogHost::instance().topDialog());
        QVERIFY2(shown.contains(reason), qPrintable(shown.join(" | ")));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->state().jobName, name);
    }

    // What is saved is what was typed, spaces around it included; a stored
    // job whose title the rule would not admit (made before it, or imported)
    // is saved again under that title when the user leaves it as it is.
    void namesAreStoredAsTyped() {
        // Spaces at either end and round brackets are admitted, and the title is not trimmed.
        const qint64 id = addJob(QStringLiteral(" Night (2) "), {});
        QVERIFY(id > 0);
        QCOMPARE(Job::get(id).value().title(), QStringLiteral(" Night (2) "));

        // Written to the row directly, past the editor's check: the full stop in "v1.2 backup"
        // would be refused for a new job, as in "Daily.backup".
        Job old = Job::get(id).value();
        old.setTitle(QStringLiteral("v1.2 backup"));
        QVERIFY(Job::update(old).ok());
        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        QCOMPARE(dlg->state().jobName, QStringLiteral("v1.2 backup"));
        // A second change proves that the save went through; the title alone would look the same
        // if it had been refused.
        dlg->state().destinationPath = QStringLiteral("elsewhere");
        syncJobActions::saveJob(*dlg);
        QCOMPARE(Job::get(id).value().title(), QStringLiteral("v1.2 backup"));
        QCOMPARE(Job::get(id).value().dstPath(), QStringLiteral("elsewhere"));
    }

    // Run in standalone mode starts the main job and the extra destination as
    // the job manager's Run does (no explorer needed for the local folders),
    // closes the editor once rclone has taken them, and stores no row.
    void aStandaloneRunStartsBothAndStoresNothing() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        rctest::selectServer(server, true);
        // This is the program's shared TabConfig, not m_tabs. It is emptied so that the run cannot
        // lean on disks an explorer left there.
        TabConfig::instance().clearLocalDisks();
        const QString data = server.dataDir();
        QVERIFY(rctest::writeFile(data + QStringLiteral("/src/a.txt"), "hello"));
        QStringList started;
        // Notes title and destination of each job and then passes them to the real runner, so the
        // test sees both what was handed over and what rclone did with it.
        const syncJobActions::RunStarter starter = [&started](QWidget* context, Job main, QList<Job> children) {
            for (const Job& job : QList<Job>{main} + children)
                started << job.title().value_or(QString()) + QLatin1Char('>') + job.dstPath().value_or(QString());
            return runSyncAndShowSnackBar(context, &JobStateLogNotifier::instance(), main, children);
        };
        // The 512 milliseconds show how the two default titles differ: the main job's ends in
        // "T15:30:00.512000", the extra destination's in " 15:30:00".
        m_now = QDateTime(QDate(2026, 6, 10), QTime(15, 30, 0, 512));
        auto dlg = editor(SyncJobDlgType::standalone);
        SyncJobState& s = dlg->state();
        s.sourceRemote = QStringLiteral("/");
        s.sourcePath = data + QStringLiteral("/src");
        s.destinationRemote = QStringLiteral("/");
        s.destinationPath = data + QStringLiteral("/main");
        s.additionalDestinations = {{QStringLiteral("/"), data + QStringLiteral("/extra"), {}}};
        syncJobActions::runJob(*dlg, starter);

        // The starter has been called by the time runJob returns; closing the editor and copying
        // the files come later and are waited for.
        QCOMPARE(started, (QStringList{"Job_2026-06-10T15:30:00.512000>" + data + "/main",
                                       "Job_2026-06-10 15:30:00>" + data + "/extra"}));
        QTRY_VERIFY(!dlg->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rctest::exists(data + QStringLiteral("/main/a.txt")), 30000);
        // The second file proves that the extra destination really ran and was not just handed
        // over.
        QTRY_VERIFY_WITH_TIMEOUT(rctest::exists(data + QStringLiteral("/extra/a.txt")), 30000);
        QVERIFY(!rctest::exists(data + QStringLiteral("/:")));
        QCOMPARE(jobRowCount(), 0);
        // The server goes out of scope at the end of the test, so the status notifier has to be
        // done with it first.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    // rclone refuses to start the run (an exclude pattern it cannot read): the
    // user reads rclone's reason, as from the job manager's Run, and the editor
    // stays open with its values; nothing is copied or stored.
    void aRefusedStandaloneRunIsToldAndTheEditorStays() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        rctest::selectServer(server, true);
        installAlertPresenter();
        const QString data = server.dataDir();
        QVERIFY(rctest::writeFile(data + QStringLiteral("/src/a.txt"), "hello"));
        // Opened through the program's own show, so it is one of DialogHost's dialogs. A QPointer
        // turns null if the editor is deleted, which is what the check after the refusal looks
        // for.
        const QPointer<SyncJobDlg> dlg =
            SyncJobDlg::show(nullptr, editorActions(), {.dlgType = SyncJobDlgType::standalone, .tabIndex = 0});
        QVERIFY(dlg);
        SyncJobState& s = dlg->state();
        s.sourceRemote = QStringLiteral("/");
        s.sourcePath = data + QStringLiteral("/src");
        s.destinationRemote = QStringLiteral("/");
        s.destinationPath = data + QStringLiteral("/dst");
        // The bracket is never closed, so rclone cannot read the pattern.
        s.othersInput = QStringLiteral("[abc");
        QVERIFY(s.addOthersFilter());
        // A newly added filter is the last child and starts unticked; without the toggle it would
        // not be part of the run.
        s.toggleFilterNode(*s.othersGroup->children.last());
        QVERIFY(s.othersGroup->children.last()->isChecked);
        // Next up to the last step, where Run is.
        QWidget* run = nullptr;
        // actionButton gives null while the current step has no Run, and the loop then presses
        // Next. The limit of 10 ends the test with a failure, not an endless loop, if Run never
        // appears. Events are processed after each click so that the step can change.
        for (int i = 0; i < 10 && !(run = dlg->actionButton(QStringLiteral("run"))); ++i) {
            QWidget* next = dlg->actionButton(QStringLiteral("next"));
            QVERIFY(next);
            QTest::mouseClick(next, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        QVERIFY(run);
        QTRY_VERIFY(run->isVisible());
        QTest::mouseClick(run, Qt::LeftButton);
        // Lists the open dialogs by object name for the failure message below, to show what was on
        // screen in place of the expected one.
        const auto openNames = [] {
            QStringList names;
            for (QWidget* d : DialogHost::instance().openDialogs())
                names << d->objectName();
            return names.join(u',');
        };
        // The refusal comes back from rclone some time after the click, so the alert is waited
        // for, up to 30 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(DialogHost::instance().topDialog() &&
                                      DialogHost::instance().topDialog()->objectName() == QLatin1String("richTextDialog"),
                                  qPrintable(openNames() + QStringLiteral(" run enabled: ") +
                                             QString::number(run && run->isEnabled())),
                                  30000);
        const QString text = DialogHost::instance().topDialog()->findChild<QTextEdit*>(QStringLiteral("richText"))->toPlainText();
        // The alert has to carry both the program's own heading and rclone's words about the
        // pattern.
        QVERIFY2(text.contains(QStringLiteral("Failed to start the job")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("mismatched '[' and ']' in glob")), qPrintable(text));
        // The editor is still open, with the values the user gave.
        QVERIFY(dlg);
        const QList<QWidget*> open = DialogHost::instance().openDialogs();
        // The host may list the editor itself or a dialog that contains it; either counts as open.
        QVERIFY(std::any_of(open.begin(), open.end(), [&dlg](QWidget* d) { return d == dlg || d->isAncestorOf(dlg); }));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->state().destinationPath, data + QStringLiteral("/dst"));
        // The destination folder does not even exist, so the run did not begin to copy.
        QVERIFY(!rctest::exists(data + QStringLiteral("/dst")));
        QCOMPARE(jobRowCount(), 0);
    }

    void aDryRunUsesTheValuesOnScreen() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}}});
        QList<Job> handed;
        // Keeps the jobs and starts nothing, so this test needs no rclone server.
        const syncJobActions::DryRunStarter starter = [&handed](QWidget*, Job job, QList<Job> children) {
            handed = QList<Job>{job} + children;
        };
        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        // Changed in the state but not saved, so the values on screen now differ from the stored
        // row.
        dlg->state().destinationPath = QStringLiteral("elsewhere");
        dlg->state().jobName = QStringLiteral("Unsaved name");
        syncJobActions::performDryRun(*dlg, starter);

        // The main job comes first, followed by its one further destination.
        QCOMPARE(handed.size(), 2);
        QCOMPARE(handed[0].dstPath(), QStringLiteral("elsewhere"));
        QCOMPARE(handed[0].title(), QStringLiteral("Unsaved name"));
        QCOMPARE(handed[0].isChildJob(), QStringLiteral("false"));
        // The editor was opened on a stored job, yet the job handed over has no id and so cannot
        // be taken for that row.
        QCOMPARE(handed[0].id(), std::nullopt);
        QCOMPARE(handed[1].dstRemote(), QStringLiteral("c1"));
        QCOMPARE(handed[1].isChildJob(), QStringLiteral("true"));
        // The configuration text is built from the screen as well; if it came from the row it
        // would still name "backup".
        QVERIFY(handed[0].configJson()->contains(QStringLiteral("\"targetPath\":\"elsewhere\"")));
        QVERIFY(dlg->isVisible());
        // Neither the row nor the editor is touched by a dry run: the stored path is still the old
        // one.
        QCOMPARE(Job::get(id).value().dstPath(), QStringLiteral("backup"));
    }

    // The default name comes from the test's clock: 2026-06-10 15:30:00 gives
    // "Job_20260610_153000".
    void saveToJobsWithTheDefaultName() {
        auto dlg = editor(SyncJobDlgType::standalone);
        dlg->state().sourceRemote = QStringLiteral("src");
        dlg->state().destinationRemote = QStringLiteral("dst");
        syncJobActions::showSaveToJobDialog(*dlg);
        QWidget* nameDialog = DialogHost::instance().topDialog();
        QVERIFY(nameDialog);
        auto* save = nameDialog->findChild<QAbstractButton*>(QStringLiteral("saveToJobsSave"));
        QVERIFY(save);
        // click() calls its handlers before it returns, so the row can be counted straight away.
        save->click();

        QCOMPARE(jobRowCount(), 1);
        const Job job = Job::getAll().value().first();
        QCOMPARE(job.title(), QStringLiteral("Job_20260610_153000"));
        QCOMPARE(job.isChildJob(), QStringLiteral("false"));
        // The event names the type of the editor, not the kind of row it wrote.
        QCOMPARE(m_events.last().second["job_type"].get<std::string>(), std::string("SyncJobDlgType.standalone"));
        QVERIFY(!dlg->isVisible());
    }

    // The job name dialog opens with the keys in its field; Save is the
    // button Return presses there, outlined 3:1 against the dialog, and
    // Return saves the job once, under the name typed.
    void saveToJobsByReturnInTheName() {
        uitest::dressLikeRoot(m_window.get());
        // Qt gives keyboard focus to a widget of the active window only, so the activation has to
        // be complete before the dialogs open.
        m_window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        QPointer<SyncJobDlg> dlg =
            SyncJobDlg::show(nullptr, editorActions(), {.dlgType = SyncJobDlgType::standalone});
        QVERIFY(dlg);
        dlg->state().sourceRemote = QStringLiteral("src");
        dlg->state().destinationRemote = QStringLiteral("dst");
        // Remembered so that the wait below can tell the name dialog from the editor beneath it,
        // which is the top dialog until then.
        QWidget* const editorDialog = DialogHost::instance().topDialog();
        syncJobActions::showSaveToJobDialog(*dlg);
        QPointer<QWidget> nameDialog;
        QTRY_VERIFY((nameDialog = DialogHost::instance().topDialog()) && nameDialog != editorDialog &&
                    nameDialog->isVisible());
        QLineEdit* field = nullptr;
        // The assignment is part of the condition, so each retry looks at the focus again; if
        // another kind of widget has it, the cast gives null and the wait goes on.
        QTRY_VERIFY((field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) &&
                    nameDialog->isAncestorOf(field));
        auto* save = nameDialog->findChild<QAbstractButton*>(QStringLiteral("saveToJobsSave"));
        QVERIFY(save);
        QVERIFY(DialogHost::returnPresses(save));
        // A strip 8 wide and 12 high at the middle of the left edge, where the outline runs: for a
        // button 40 high it covers y from 14 up to 26.
        const QRect edge(0, save->height() / 2 - 6, 8, 12);
        double marked = 0;
        // Measured in the window's picture, because the outline has to stand out from the dialog
        // around the button. Retried because the dialog may still be painting.
        QTRY_VERIFY2((marked = uitest::markContrast(m_window.get(), save, edge, 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));
        QVERIFY(uitest::saveGrab(m_window.get(), "save-to-jobs-default-button"));
        // Selects the default name, so that typing replaces it and does not add to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Typed name"));
        QTest::keyClick(field, Qt::Key_Return);
        // The QPointer turns null once the dialog has been deleted, not merely hidden.
        QTRY_VERIFY(!nameDialog);
        QTRY_COMPARE(jobRowCount(), 1);
        QCOMPARE(Job::getAll().value().first().title(), QStringLiteral("Typed name"));
        uitest::closeAllDialogs();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // Counted again after the dialogs are closed, since a second save from the same Return
        // could arrive late.
        QCOMPARE(jobRowCount(), 1);
    }

    // Loading follows the parent's list and ends at the first id without a row. With c1, c2 and c3
    // listed and c2 deleted, c1 alone is loaded, although c3 still exists. The parent's own values
    // are read all the same.
    void aListNamingADeletedRowStopsThere() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}},
                                                             {QStringLiteral("c2"), QStringLiteral("two"), {}},
                                                             {QStringLiteral("c3"), QStringLiteral("three"), {}}});
        const QList<qint64> children = idsOf(Job::get(id).value().anotherAddTargetList());
        // Removes the row directly, which leaves its id in the parent's list.
        QVERIFY(Job::remove(children[1]).ok());
        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        const QList<JobDestination>& loaded = dlg->state().additionalDestinations;
        QCOMPARE(loaded.size(), 1);
        // The loaded destination carries its row's id, which an edit needs to move the history.
        QCOMPARE(loaded[0], (JobDestination{QStringLiteral("c1"), QStringLiteral("one"), children[0]}));
        QCOMPARE(dlg->state().sourceRemote, QStringLiteral("src"));
        QCOMPARE(dlg->state().destinationPath, QStringLiteral("backup"));
    }

    // A stored record that stops part-way (a number stored as text): the
    // editor shows the stored source and destination, says why the job could
    // not be read, and nothing it does writes over the stored rows.
    void aJobReadPartWayIsNeverSavedOver_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("a number as text") << QStringLiteral("\"transfers\":4") << QStringLiteral("\"transfers\":\"4\"");
        QTest::newRow("a list of numbers") << QStringLiteral("\"excludeRules\":[]") << QStringLiteral("\"excludeRules\":[1]");
        // The replacement applies to every "{" in the record, so the text is broken from its first
        // character on.
        QTest::newRow("not JSON") << QStringLiteral("{") << QStringLiteral("{{");
    }
    void aJobReadPartWayIsNeverSavedOver() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}}});
        QVERIFY(id > 0);
        {
            // Checks first that the record holds the text to be replaced; otherwise the
            // replacement would do nothing and the test would run on a sound record.
            Job stored = Job::get(id).value();
            QString config = *stored.configJson();
            QVERIFY2(config.contains(from), qPrintable(config));
            config.replace(from, to);
            // Plain SQL puts the broken text into the parent row exactly as it is; the child keeps
            // its sound record.
            QSqlQuery q(DatabaseProvider::database().value());
            q.prepare(QStringLiteral("UPDATE job SET configJson = ? WHERE id = ?"));
            q.addBindValue(config);
            q.addBindValue(id);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Dumps each row as JSON, so one comparison covers the values of the parent and of the
        // child.
        const auto rows = [] {
            QStringList out;
            for (const Job& j : Job::getAll().value())
                out << QString::fromStdString(j.toJson().dump());
            return out;
        };
        const QStringList before = rows();
        // An hour later, so that even a save with unchanged values would give itself away by its
        // timestamps.
        m_now = m_now.addSecs(3600);
        auto dlg = editor(SyncJobDlgType::edit, Job::get(id).value());
        const SyncJobState& s = dlg->state();
        QVERIFY(!s.loadError.isEmpty());
        // These values must show even when the record is no JSON at all, so they cannot depend on
        // it.
        QCOMPARE(s.sourceRemote, QStringLiteral("src"));
        QCOMPARE(s.sourcePath, QStringLiteral("docs"));
        QCOMPARE(s.destinationRemote, QStringLiteral("dst"));
        QCOMPARE(s.destinationPath, QStringLiteral("backup"));
        auto* notice = dlg->findChild<QLabel*>(QStringLiteral("jobLoadError"));
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), AppLocalizations::current().jobSettingsUnreadable(s.loadError));
        // Through the steps to the last: Save is there and off.
        while (dlg->actionButton(QStringLiteral("next")))
            QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        // The loop above ends where there is no Next any more, which is the last step.
        QVERIFY(dlg->actionButton(QStringLiteral("save")));
        QVERIFY(!dlg->actionButton(QStringLiteral("save"))->isEnabled());
        // A disabled button ignores the click; the comparison of the rows below would show a save
        // that got through.
        QTest::mouseClick(dlg->actionButton(QStringLiteral("save")), Qt::LeftButton);
        // A save reached some other way is refused with the reason.
        syncJobActions::saveJob(*dlg);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QVERIFY(dialogTexts(DialogHost::instance().topDialog()).join(u' ').contains(s.loadError));
        QCOMPARE(rows(), before);
        QVERIFY(dlg->isVisible());
    }

    // Pictures of the save-to-jobs dialog and of the refused save (grabs/), and
    // what a user would notice in them.
    void screenshots_data() { uitest::addThemeLanguageRows(); }
    // Runs once for each row of theme and language. Both dialogs are opened over the same editor,
    // one after the other, so the first has to be gone before the second is awaited.
    void screenshots() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get());
        m_window->setAutoFillBackground(true);
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, editorActions(), {.dlgType = SyncJobDlgType::standalone});
        QVERIFY(dlg);
        // A local variable that hides the editor() function of the class; the waits below compare
        // the top dialog with it.
        QWidget* const editor = DialogHost::instance().topDialog();
        syncJobActions::showSaveToJobDialog(*dlg);
        QTRY_VERIFY(DialogHost::instance().topDialog() != editor && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(uitest::saveGrab(m_window.get(), "save-to-jobs"));
        VERIFY_READABLE(m_window.get());
        DialogHost::instance().closeTop();
        // The editor is on top again, so a different top dialog after the next step can only be
        // the alert.
        QTRY_COMPARE(DialogHost::instance().topDialog(), editor);
        dlg->state().jobName.clear();
        syncJobActions::saveJob(*dlg);
        QTRY_VERIFY(DialogHost::instance().topDialog() != editor && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(uitest::saveGrab(m_window.get(), "save-error"));
        VERIFY_READABLE(m_window.get());
        uitest::closeAllDialogs();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // A saved job with its schedule on and every setting away from its
    // default: the editor shows each value on its step, and Save without a
    // change writes the record back as it was, into the job and its child.
    void aScheduledJobIsShownWholeAndSavedBackUnchanged() {
        const qint64 id = addJob(QStringLiteral("Nightly"), {{QStringLiteral("c1"), QStringLiteral("one"), {}}});
        QVERIFY(id > 0);
        JobConfig c;
        // Starts from the record the save wrote, so settings not named below keep their saved
        // values.
        QCOMPARE(c.loadJsonText(*Job::get(id).value().configJson()), JobConfig::LoadResult::Loaded);
        c.createEmptyDir = false;
        c.transfers = 7;
        c.multiThreadStreams = 2;
        c.numEqualityCheckers = 16;
        c.retries = 5;
        c.checkSumEnabled = true;
        c.maxSize = QStringLiteral("100");
        c.maxSizeEnabled = true;
        c.maxAge = QStringLiteral("7d");
        c.maxAgeEnabled = true;
        c.maxDepth = QStringLiteral("3");
        c.maxDepthEnabled = true;
        c.excludeRules = QStringList{QStringLiteral("*.bak")};
        c.excludeRulesEnabled = QStringList{QStringLiteral("*.bak")};
        c.enableScheduling = true;
        c.minutes = QStringLiteral("0,30");
        c.hours = QStringLiteral("9-17");
        c.daysOfWeek = QStringLiteral("1-5");
        c.daysOfMonth = QStringLiteral("1-15");
        c.months = QStringLiteral("3,6,9,12");
        // The later comparisons are made on this text, so the save has to write the same keys,
        // values and order and not just an equal meaning.
        const QString record = c.toJsonText();
        const QList<qint64> children = idsOf(Job::get(id).value().anotherAddTargetList());
        QCOMPARE(children.size(), 1);
        // Parent and child get the same record, as a save leaves them. Each update sets the id and
        // the record alone, so the other columns stay as they were.
        for (const qint64 row : {id, children[0]}) {
            Job scheduled;
            scheduled.setId(row);
            scheduled.setConfigJson(record);
            QVERIFY(Job::update(scheduled).ok());
        }
        const Job before = Job::get(id).value();

        // A day later, so that lastUpdated is sure to change and can tell when the save is done.
        m_now = m_now.addDays(1);
        auto dlg = editor(SyncJobDlgType::edit, before);
        QVERIFY(dlg->state().loadError.isEmpty());
        const auto box = [&dlg](const char* name) {
            auto* b = dlg->findChild<QCheckBox*>(QString::fromLatin1(name));
            return b && b->isChecked();
        };
        // A missing field reads "(none)", so the failure message can tell it from an empty one.
        const auto text = [&dlg](const QString& name) {
            auto* f = dlg->findChild<QLineEdit*>(name);
            return f ? f->text() : QStringLiteral("(none)");
        };
        // Storage.
        QCOMPARE(text(QStringLiteral("jobNameField")), QStringLiteral("Nightly"));
        QVERIFY(!box("createEmptyDirBox"));
        // Advanced settings.
        QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 2);
        // Transfers, streams, equality checkers and retries in this order; the four values differ,
        // so two fields in each other's place would be noticed.
        QCOMPARE((QStringList{text("numberField0"), text("numberField1"), text("numberField2"), text("numberField3")}),
                 (QStringList{"7", "2", "16", "5"}));
        QVERIFY(box("checksumBox"));
        // Filters.
        QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 3);
        QVERIFY(box("maxSizeBox") && box("maxAgeBox") && box("maxDepthBox"));
        QCOMPARE((QStringList{text("maxSizeField"), text("maxAgeField"), text("maxDepthField")}),
                 (QStringList{"100", "7d", "3"}));
        // Scheduling.
        QTest::mouseClick(dlg->actionButton(QStringLiteral("next")), Qt::LeftButton);
        QCOMPARE(dlg->state().currentStep, 4);
        SchedulingWidget* scheduling = dlg->schedulingWidget();
        QVERIFY(scheduling);
        QVERIFY(scheduling->scheduleSwitch()->isChecked());
        QStringList shown;
        // The order is minutes, hours, days of the week, days of the month, months.
        for (const QLineEdit* f : scheduling->fields())
            shown << f->text();
        QCOMPARE(shown, (QStringList{"0,30", "9-17", "1-5", "1-15", "3,6,9,12"}));

        QTest::mouseClick(dlg->actionButton(QStringLiteral("save")), Qt::LeftButton);
        // Nothing else marks the end of the save here; the changed timestamp means the row has
        // been written.
        QTRY_VERIFY(Job::get(id).value().lastUpdated() != before.lastUpdated());
        const Job after = Job::get(id).value();
        QCOMPARE(after.configJson(), record);
        QCOMPARE(after.title(), before.title());
        QCOMPARE(after.type(), before.type());
        QCOMPARE(after.srcRemote(), before.srcRemote());
        QCOMPARE(after.srcPath(), before.srcPath());
        QCOMPARE(after.dstRemote(), before.dstRemote());
        QCOMPARE(after.dstPath(), before.dstPath());
        QCOMPARE(after.connectionName(), before.connectionName());
        const QList<qint64> savedChildren = idsOf(after.anotherAddTargetList());
        // The child is looked up through the new list and checked by its contents, since the save
        // replaces the child row and its id.
        QCOMPARE(savedChildren.size(), 1);
        const Job child = Job::get(savedChildren[0]).value();
        QCOMPARE(child.configJson(), record);
        QCOMPARE(child.dstRemote(), QStringLiteral("c1"));
        QCOMPARE(child.dstPath(), QStringLiteral("one"));
    }

    // "[1, 2]" is valid JSON but a list where an object is needed, so loading fails and leaves a
    // reason. An edit state without a job has nothing to load and gives false as well.
    void aRecordThatCannotBeReadIsNotLoaded() {
        Job job;
        job.setId(7);
        job.setTitle(QStringLiteral("Broken"));
        job.setConfigJson(QStringLiteral("[1, 2]"));
        SyncJobState state(SyncJobDlgType::edit, job);
        QVERIFY(!syncJobStore::loadJobData(state));
        QVERIFY(!state.loadError.isEmpty());
        SyncJobState none(SyncJobDlgType::edit);
        QVERIFY(!syncJobStore::loadJobData(none));
    }
};

QTEST_MAIN(TestSyncJobActions)
#include "tst_sync_job_actions.moc"
