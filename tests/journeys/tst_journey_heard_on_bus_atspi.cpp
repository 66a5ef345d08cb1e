// A user who works by keys with a screen reader, over a real rclone, heard
// where the screen reader listens: on the accessibility bus
// (support/atspi_listener.h), not on the program's own hook.
//  - Return on a Completed run's Expand cell opens the run: the reader hears
//    the cell say it is open, and again closed.
//  - A job chosen in the job manager: the cell under the keys says it is
//    selected.
//  - Save refused in the remote wizard (no name) says again what is missing.
//  - A paste of a few hundred files into the folder on screen, the keys in
//    the other panel: the destination list lists again and again, and no
//    focus event comes from it; the first failure and the end are each
//    announced once, with what failed, and the keys stay where they were.
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/connection_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/atspi_listener.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/busy_indicator.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/jobs/job_manager.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTest>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

constexpr int kFiles = 300;
constexpr int kFileSize = 32 * 1024;

QString fileName(int i) { return QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')); }

// A job of the journey's remotes, saved as the job manager saves one.
qint64 saveJob(const QString& title) {
    Job job;
    job.setTitle(title);
    job.setType(7);
    job.setSrcRemote(QStringLiteral("work"));
    job.setSrcPath(QStringLiteral("src"));
    job.setDstRemote(QStringLiteral("other"));
    job.setDstPath(QStringLiteral("dst"));
    job.setConfigJson(QStringLiteral(R"({"createEmptyDir":true})"));
    job.setConnectionName(ConnectionController::instance().selectedConnection()->displayName);
    job.setIsChildJob(QStringLiteral("false"));
    const DbResult<qint64> id = Job::insert(job);
    return id.ok() ? id.value() : -1;
}

} // namespace

class TestJourneyHeardOnBus : public JourneyTest {
    Q_OBJECT

    AtspiListener bus;

    JobsTabBarView* area() const { return j->page()->jobsArea()->findChild<JobsTabBarView*>(); }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    bool showTab(JobsTabView::Kind kind) {
        const int position = int(area()->shownTabs().indexOf(kind));
        QWidget* item = area()->findChild<QWidget*>(QStringLiteral("jobsTabItem%1").arg(position));
        if (!item)
            return false;
        Journey::click(item);
        return Journey::waitFor([&] { return area()->selectedIndex() == position; });
    }

    bool pressRibbonCommand(const QString& objectName) {
        QWidget* bar = j->page()->menuBar();
        const auto command = [&]() -> QWidget* {
            for (QWidget* w : bar->findChildren<QWidget*>(objectName))
                if (w->isVisible())
                    return w;
            return nullptr;
        };
        for (int tab = 0; !command(); ++tab) {
            QWidget* header = bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab));
            if (!header)
                return false;
            Journey::click(header);
            Journey::waitFor([&] { return command() || !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1)); },
                             5000);
        }
        QWidget* w = command();
        w->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([w] { return focused() == w; }))
            return false;
        j->key(Qt::Key_Space);
        return true;
    }

    // The pointer over the panel's list: on this X server the real pointer
    // too, which the program asks where it is.
    bool pointAt(int panel) {
        ExplorerListView* list = j->list(panel);
        QWidget* rows = list->table()->viewport();
        QCursor::setPos(rows->mapToGlobal(rows->rect().center()));
        j->hoverList(panel);
        return Journey::waitFor([list, other = j->list(1 - panel)] { return list->isHovered() && !other->isHovered(); });
    }

    bool tabTo(QWidget* target, int limit = 80) {
        for (int i = 0; i < limit && focused() != target; ++i)
            j->key(Qt::Key_Tab);
        return focused() == target;
    }

    // An event of a cell of `table` that tells a reader the cell's words: the
    // keys reaching it, or its new description.
    static bool cellWords(const BusEvent& e, QTableView* table) {
        return e.parentPath == AtspiListener::pathOf(table) &&
               (e.is(QStringLiteral("focus:")) || e.is(QStringLiteral("object:property-change:accessible-description")));
    }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        QVERIFY2(bus.start(), qPrintable(bus.lastError()));
    }

    // Two files copied; Return on the Completed run's Expand cell opens it,
    // and again closes it: each time the reader hears the cell, which says so.
    void returnOnACompletedRunsExpandIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QVERIFY(j->writeFile("work/src/one.txt", "1"));
        QVERIFY(j->writeFile("work/src/two.txt", "22"));
        QVERIFY(j->makeFolder("other/dst"));
        QVERIFY(j->openFolder(0, Journey::kWork, "src") && j->openFolder(1, Journey::kOther, "dst"));
        // Both files by Space on "..".
        ExplorerListTable* from = j->list(0)->table();
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(pointAt(0));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(from->currentIndex().row(), 0);
        j->key(Qt::Key_Space);
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 2);
        j->key(Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(copyCutPasteStateProvider().state().isCopyWaiting);
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        QVERIFY(pointAt(1));
        j->key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(j->waitForFile("other/dst/one.txt") && j->waitForFile("other/dst/two.txt"));
        QVERIFY(j->waitForJobsIdle());

        QVERIFY(showTab(JobsTabView::Completed));
        QTRY_VERIFY(area()->page(JobsTabView::Completed)->showsTable());
        QTableView* done = area()->page(JobsTabView::Completed)->table();
        CompletedModel* completed = area()->page(JobsTabView::Completed)->completedModel();
        QTRY_VERIFY(completed->rowCount() > 0 && !completed->rowAt(0).isChild && !completed->rowAt(0).isRunning());
        QVERIFY(activeWindow());
        done->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(done));
        j->key(Qt::Key_Right);
        j->key(Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(done->currentIndex(), completed->index(0, CompletedModel::Expand));
        const bool wasOpen = completed->rowAt(0).isExpanded;

        for (const bool open : {!wasOpen, wasOpen}) {
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Return);
            QTRY_COMPARE(completed->rowAt(0).isExpanded, open);
            const QString state = open ? t.rowExpanded() : t.rowCollapsed();
            const QString other = open ? t.rowCollapsed() : t.rowExpanded();
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                         return cellWords(e, done) && e.description.contains(state) && !e.description.contains(other);
                     }),
                     qPrintable(bus.dump()));
            QCOMPARE(done->currentIndex(), completed->index(0, CompletedModel::Expand));
        }
    }

    // Two saved jobs in the job manager, the keys in its table: the job chosen
    // is heard selected (the cell under the keys tells its new words: the bus
    // carries no selected state of the toolkit's), and nothing says the one
    // chosen before still is.
    void aChosenJobIsHeardSelected() {
        const AppLocalizations& t = AppLocalizations::current();
        const qint64 first = saveJob(QStringLiteral("Heard first"));
        const qint64 second = saveJob(QStringLiteral("Heard second"));
        QVERIFY(first > 0 && second > 0);
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_jobManager")));
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->table()->isVisible() && manager->model()->rowCount() >= 2);
        QTableView* table = manager->table();
        // The keys to its table (as a click on the table's header would put them).
        QVERIFY(activeWindow());
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        const auto rowOfJob = [table](qint64 id) {
            for (int r = 0; r < table->model()->rowCount(); ++r)
                if (table->model()->index(r, 0).data(JobManagerModel::JobIdRole).toLongLong() == id)
                    return r;
            return -1;
        };
        const auto choose = [&](qint64 id) {
            const QModelIndex cell = table->model()->index(rowOfJob(id), JobManagerModel::Source);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
            return Journey::waitFor([&] { return manager->selectedJob() && manager->selectedJob()->id() == id; });
        };
        QVERIFY(choose(first));
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));

        // The other job chosen: heard so.
        QVERIFY(bus.sync());
        bus.clear();
        QVERIFY(choose(second));
        // The cell under the keys tells its new words: the job, and that it is chosen.
        QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                     return e.is(QStringLiteral("object:property-change:accessible-description")) &&
                            e.parentPath == AtspiListener::pathOf(table) &&
                            e.description.contains(QStringLiteral("Heard second")) && e.description.contains(t.selected());
                 }),
                 qPrintable(bus.dump()));
        QVERIFY(bus.sync());
        // Never the job chosen before: nothing says it is still chosen.
        QVERIFY2(bus.matching([&](const BusEvent& e) {
                         return e.description.contains(QStringLiteral("Heard first")) && e.description.contains(t.selected());
                     }).isEmpty(),
                 qPrintable(bus.dump()));
    }

    // New Remote, "memory", no name: Return goes to the Save page, which
    // shows what is missing (heard as it shows); Return on Save is refused and
    // the reader hears what is missing again. Nothing is saved.
    void aRefusedSaveIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        const QStringList remotesBefore = QSettings(j->server().configPath(), QSettings::IniFormat).childGroups();
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_newRemoteMenuBar")));
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QListView* list = wizard->providerList();
        QTRY_VERIFY(wizard->shownProviderNames().contains(QStringLiteral("memory")));
        const QModelIndex memory =
            list->model()->index(int(wizard->shownProviderNames().indexOf(QStringLiteral("memory"))), 0);
        list->scrollTo(memory);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(memory).center());
        QTRY_COMPARE(wizard->selectedProvider().name, QStringLiteral("memory"));
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused() == list);
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 2);
        QTRY_VERIFY(focused() == wizard->findChild<QWidget*>(QStringLiteral("nextButton")));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 3);
        auto* name = wizard->findChild<LabeledField*>(QStringLiteral("nameField"));
        QTRY_VERIFY(focused() == name->edit());

        QVERIFY(bus.sync());
        bus.clear();
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 4);
        QTRY_VERIFY(focused() == wizard->findChild<QWidget*>(QStringLiteral("saveButton")));
        QWidget* missing = wizard->findChild<QWidget*>(QStringLiteral("missingList"));
        QVERIFY(missing && missing->isVisible());
        const auto toldMissing = [&](const BusEvent& e) {
            return e.isState(QStringLiteral("showing")) && e.path == AtspiListener::pathOf(missing) &&
                   e.role == QLatin1String("alert") && e.name.contains(t.remoteName()) &&
                   e.name.contains(t.thisFieldIsRequired());
        };
        QVERIFY2(bus.waitFor(toldMissing), qPrintable(bus.dump()));
        QVERIFY(bus.sync());
        bus.clear();
        j->key(Qt::Key_Return);
        QVERIFY2(bus.waitFor(toldMissing), qPrintable(bus.dump()));
        QVERIFY(bus.sync());
        QCOMPARE(bus.matching(toldMissing).size(), 1);
        QVERIFY(wizard);
        QCOMPARE(wizard->currentPage(), 4);
        QCOMPARE(QSettings(j->server().configPath(), QSettings::IniFormat).childGroups(), remotesBefore);
    }

    // A paste of a few hundred files (held slow) into the folder the right
    // panel shows, the keys then in the left panel: the right list lists
    // again as files arrive, and no focus event comes from it (nor from its
    // "Loading..."); the first failure (a file gone before it was copied) and
    // the end are announced once each, with what failed; the keys stay.
    void aBigPasteIntoTheShownFolderIsQuietAndTold() {
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(false);
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + fileName(i), QByteArray(kFileSize, char('a' + i % 26))));
        QVERIFY(j->makeFolder("other/into"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kOther, "into"));
        QVERIFY(activeWindow());

        // Every file taken by Space on ".." and Ctrl+C; one goes from the disk behind the program's back.
        ExplorerListTable* from = j->list(0)->table();
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(pointAt(0));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(from->currentIndex().row(), 0);
        j->key(Qt::Key_Space);
        QTRY_COMPARE(j->list(0)->selectedItems().size(), kFiles);
        j->key(Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(copyCutPasteStateProvider().state().isCopyWaiting);
        const QString gone = fileName(5);
        QVERIFY(QFile::remove(j->localPath(QStringLiteral("work/many/") + gone)));
        QVERIFY(j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "512k"}}).status == 200);

        // Ctrl+V in the right list; then the keys go back to the left one.
        // The right list lists again as files arrive.
        int listings = 0;
        QMetaObject::Connection counted =
            connect(j->list(1), &ExplorerListView::loadFinished, this, [&listings] { ++listings; });
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        QVERIFY(pointAt(1));
        j->key(Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(!ItemsProgress::instance().actions().isEmpty());
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(bus.sync());
        bus.clear();

        QVERIFY(Journey::waitFor(
            [] {
                const auto& actions = ItemsProgress::instance().actions();
                return !actions.isEmpty() && actions.last().ended();
            },
            600000));
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, 600000));
        QVERIFY(j->waitForListing(1, "into"));
        disconnect(counted);
        QVERIFY(bus.sync());
        QVERIFY2(listings >= 2, qPrintable(QString::number(listings)));
        QCOMPARE(j->listFolder("other/into").size(), kFiles - 1);
        QCOMPARE(focused(), static_cast<QWidget*>(from));

        // Nothing of the right list took a reader's focus.
        const QString table = AtspiListener::pathOf(into);
        const QString loading = AtspiListener::pathOf(j->list(1)->findChild<BusyIndicator*>());
        const QList<BusEvent> babble = bus.matching([&](const BusEvent& e) {
            return (e.is(QStringLiteral("focus:")) || e.isState(QStringLiteral("focused"))) &&
                   (e.path == table || e.parentPath == table || e.path == loading);
        });
        QVERIFY2(babble.isEmpty(), qPrintable(bus.dump(babble)));

        // The first failure, then the end, each once, each with what failed.
        const QString end = t.itemsCopyProgress(kFiles, kFiles);
        const QList<BusEvent> told = bus.matching([](const BusEvent& e) {
            return e.isState(QStringLiteral("showing")) && e.role == QLatin1String("notification");
        });
        QVERIFY2(told.size() == 2, qPrintable(bus.dump(told)));
        QVERIFY2(!told.at(0).name.contains(end) && told.at(0).name.contains(t.itemsFailedCount(1)) &&
                     told.at(0).name.contains(gone),
                 qPrintable(told.at(0).name));
        QVERIFY2(told.at(1).name.contains(end) && told.at(1).name.contains(t.itemsFailedCount(1)) &&
                     told.at(1).name.contains(gone),
                 qPrintable(told.at(1).name));
        j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        ItemsProgress::instance().dismissEnded();
    }

    // The same paste with the keys left in the right list: as it lists again
    // and again the keys stay in it and never go to its "Loading..."; a reader
    // hears the keys land on the first pasted file at most once or twice, not
    // once per listing.
    void aBigPasteWithTheKeysInTheShownFolderKeepsThem() {
        constexpr int kFew = 120;
        SettingsController::instance().updateConfirmDragAndDrop(false);
        for (int i = 0; i < kFew; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/") + fileName(i), QByteArray(kFileSize, 'k')));
        QVERIFY(j->makeFolder("other/into"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(j->openFolder(1, Journey::kOther, "into"));
        QVERIFY(activeWindow());
        ExplorerListTable* from = j->list(0)->table();
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(pointAt(0));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(from->currentIndex().row(), 0);
        j->key(Qt::Key_Space);
        QTRY_COMPARE(j->list(0)->selectedItems().size(), kFew);
        j->key(Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(copyCutPasteStateProvider().state().isCopyWaiting);
        QVERIFY(j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).status == 200);

        int listings = 0;
        QMetaObject::Connection counted =
            connect(j->list(1), &ExplorerListView::loadFinished, this, [&listings] { ++listings; });
        ExplorerListTable* into = j->list(1)->table();
        into->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(into->hasFocus());
        QVERIFY(pointAt(1));
        QVERIFY(bus.sync());
        bus.clear();
        j->key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(Journey::waitFor(
            [] {
                const auto& actions = ItemsProgress::instance().actions();
                return !actions.isEmpty() && actions.last().ended();
            },
            600000));
        QVERIFY(Journey::waitFor([] { return JobStatusNotifier::instance().idle(); }, 600000));
        QVERIFY(j->waitForListing(1, "into"));
        disconnect(counted);
        QVERIFY(bus.sync());
        QCOMPARE(j->listFolder("other/into").size(), kFew);
        QVERIFY2(listings >= 3, qPrintable(QString::number(listings)));
        QCOMPARE(focused(), static_cast<QWidget*>(into));

        const QString table = AtspiListener::pathOf(into);
        const QString loading = AtspiListener::pathOf(j->list(1)->findChild<BusyIndicator*>());
        QVERIFY2(bus.matching([&](const BusEvent& e) { return e.path == loading; }).isEmpty(), qPrintable(bus.dump()));
        const QList<BusEvent> cells = bus.matching([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && (e.path == table || e.parentPath == table);
        });
        QVERIFY2(cells.size() <= 2, qPrintable(QStringLiteral("%1 listings\n").arg(listings) + bus.dump(cells)));
        j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        ItemsProgress::instance().dismissEnded();
    }
};

QTEST_MAIN(TestJourneyHeardOnBus)
#include "tst_journey_heard_on_bus_atspi.moc"
