// What a screen reader hears of the program's questions and of a few moves
// by keys, over a real rclone, heard where the reader listens: on the accessibility bus
// (support/atspi_listener.h). A question is heard whole: its message is the
// dialog's description, told as it opens, not only its title and the button
// the keys land on.
//  - The quit question while a copy of many items is under way says how many
//    are done and how many will not be copied, and says it anew as more are
//    done while it is open.
//  - The delete question of a file chosen by keys (its menu's Delete) names
//    what it deletes; the file stays when it is turned down.
//  - The comparison's summary says its counts.
//  - Next in the job editor, the keys left on Next: the reader is told which
//    step now shows, once.
//  - A rename by keys (the row's menu, Rename, the new name, Return): after
//    Return the reader hears the list once and ends on the renamed row; the
//    keys never go to a "Loading..." mark meanwhile.
#include "controller/provider/items_progress.h"
#include "l10n/app_localizations.h"
#include "support/atspi_listener.h"
#include "support/ui/journey.h"
#include "support/ui/quit_test_helpers.h"
#include "util/dlg_util.h"
#include "util/preferences.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/components/custom_filled_button.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "db/job.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

} // namespace

class TestJourneyQuestionsHeard : public JourneyTest {
    Q_OBJECT

    AtspiListener bus;

    // Waits until the reader has been told that `dialog` says `message` (its
    // description, heard from the dialog itself).
    bool heardSaying(QWidget* dialog, const QString& message) {
        const QString path = AtspiListener::pathOf(dialog);
        return bus.waitFor([&](const BusEvent& e) {
            return e.path == path && e.role == QStringLiteral("dialog") &&
                   e.is(QStringLiteral("object:property-change:accessible-description")) && e.description == message;
        });
    }
    QString heardOf(QWidget* dialog) {
        return bus.dump(bus.from(dialog, {}, false));
    }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // The ribbon's command of that object name, shown (its tab chosen) and given the keys.
    bool ribbonCommandWithKeys(const QString& objectName) {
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
            Journey::waitFor(
                [&] { return command() || !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1)); },
                5000);
        }
        QWidget* w = command();
        w->setFocus(Qt::TabFocusReason);
        return Journey::waitFor([w] { return focused() == w; });
    }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        QVERIFY2(bus.start(), qPrintable(bus.lastError()));
    }

    // A copy of 900 items to "other:into", 496 of them done and 500 sent,
    // when the user quits: the question says so; 4 more done and 10 more sent
    // while it is open, it says that. Turned down, nothing quits.
    void theQuitQuestionIsHeardWithItsCountsAsTheyAre() {
        const AppLocalizations& t = AppLocalizations::current();
        ItemsProgress& progress = ItemsProgress::instance();
        const QString place = QStringLiteral("other:into");
        const int action = progress.begin(JobGroupType::copy, 900, place);
        const auto endAction = qScopeGuard([&progress, action] {
            progress.stop(action);
            progress.dismissEnded();
        });
        for (int i = 0; i < 500; ++i)
            progress.itemSent(action);
        for (int i = 0; i < 496; ++i)
            progress.itemEnded(action, false);

        Preferences& prefs = Preferences::instance();
        prefs.setBool(QStringLiteral("vemto.killRcloneWithApp"), false);
        bool ended = false;
        quittest::quitWithoutOtherWindows(&prefs, [&ended](bool) -> QCoro::Task<void> {
            ended = true;
            co_return;
        });
        const auto noQuit = qScopeGuard([] { quitDependencies() = {}; });
        QVERIFY(bus.sync());
        bus.clear();
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing");
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        const QString before = t.confirmCloseAppWhenJobsRunning() + QStringLiteral("\n\n") +
                               t.itemsCopyWaitingAtQuit(place, QStringLiteral("496"), QStringLiteral("900"),
                                                        QStringLiteral("400"));
        // What the question shows is what is heard.
        auto* shown = question->findChild<QLabel*>(QStringLiteral("dialogText"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), before);
        QVERIFY2(heardSaying(question, before), qPrintable(heardOf(question)));
        // The keys are on its first button, whose words come after the question's.
        QTRY_VERIFY(focused() && question->isAncestorOf(focused()));

        // Meanwhile more items are done and sent: heard anew, once.
        bus.clear();
        for (int i = 0; i < 10; ++i)
            progress.itemSent(action);
        for (int i = 0; i < 4; ++i)
            progress.itemEnded(action, false);
        const QString after = t.confirmCloseAppWhenJobsRunning() + QStringLiteral("\n\n") +
                              t.itemsCopyWaitingAtQuit(place, QStringLiteral("500"), QStringLiteral("900"),
                                                       QStringLiteral("390"));
        QVERIFY2(heardSaying(question, after), qPrintable(heardOf(question)));
        QCOMPARE(shown->text(), after);
        // Told once per change, not again while nothing changes.
        QTest::qWait(3 * kConfirmMessageRefreshMs);
        QVERIFY(bus.sync());
        QCOMPARE(bus.from(question, QStringLiteral("object:property-change:accessible-description"), false).size(), 1);

        // Turned down (Escape): the program does not end.
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question);
        QTRY_VERIFY(quit.done());
        QVERIFY(!ended);
    }

    // Delete on a file chosen by keys: the question names it.
    void theDeleteQuestionIsHeardWithWhatItDeletes() {
        const AppLocalizations& t = AppLocalizations::current();
        const QString name = QStringLiteral("Überweisung März.txt");
        QVERIFY(j->writeFile(QStringLiteral("work/") + name, "paid"));
        QVERIFY(j->writeFile(QStringLiteral("work/other.txt"), "kept"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, QString()));
        QVERIFY(j->clickRow(0, name));
        QTableView* table = j->list(0)->table();
        QTRY_VERIFY(table->hasFocus());
        QVERIFY(bus.sync());
        bus.clear();
        // Delete from the row's menu, opened by its key.
        QVERIFY(j->chooseMenuEntry(t.delete_(), [this] { j->key(Qt::Key_Menu); }));
        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("deleteDialog"));
        QVERIFY(question);
        QVERIFY2(heardSaying(question, t.confirmDeleteItems(1) + QStringLiteral("\n") + name),
                 qPrintable(heardOf(question)));
        QTRY_VERIFY(focused() && question->isAncestorOf(focused()));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question);
        QVERIFY(j->settle());
        QCOMPARE(j->readBytes(QStringLiteral("work/") + name), QByteArray("paid"));
        QCOMPARE(j->readBytes(QStringLiteral("work/other.txt")), QByteArray("kept"));
    }

    // The comparison's summary: its four counts, one a line.
    void theComparisonSummaryIsHeardWithItsCounts() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(bus.sync());
        bus.clear();
        CompareSummary counts;
        counts.leftOnly = 3;
        counts.rightOnly = 1;
        counts.different = 0;
        counts.identical = 12;
        showComparisonSummary(counts);
        QPointer<QWidget> summary = j->waitForDialog(QStringLiteral("comparisonSummaryDialog"));
        QVERIFY(summary);
        const QString said = QStringList{t.leftOnlyFiles(3), t.rightOnlyFiles(1), t.differentFiles(0),
                                         t.identicalFiles(12)}
                                 .join(QLatin1Char('\n'));
        QVERIFY2(heardSaying(summary, said), qPrintable(heardOf(summary)));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!summary);
    }

    // The job editor opened by keys; Return on Next shows step 2 and the keys
    // stay on Next: the reader hears "Step 2 of N: <its title>", once; Return
    // on Previous, "Step 1 of N: ...". Closed unsaved.
    void theJobEditorsStepChangeIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile(QStringLiteral("work/a.txt"), "A"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, QString()));
        const int jobsBefore = int(Job::getAll().value().size());
        QVERIFY(activeWindow());
        QVERIFY(ribbonCommandWithKeys(QStringLiteral("menuCommand_sync")));
        j->key(Qt::Key_Return);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        const int steps = int(editor->findChildren<StepIndicator*>().size());
        QVERIFY(steps >= 3);
        QAbstractButton* next = editor->actionButton(QStringLiteral("next"));
        QVERIFY(next);
        next->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), next);
        const auto heardStep = [&](const QString& words) {
            return bus.waitFor([&](const BusEvent& e) {
                return e.isState(QStringLiteral("showing")) && e.role == QLatin1String("notification") &&
                       e.name == words;
            });
        };
        QVERIFY(bus.sync());
        bus.clear();
        j->key(Qt::Key_Return);
        QTRY_COMPARE(editor->stepIndicator(2)->look(), StepIndicator::Look::current);
        const QString second = t.stepOfSteps(2, steps, t.advancedSettings());
        QVERIFY2(heardStep(second), qPrintable(bus.dump()));
        QCOMPARE(focused(), static_cast<QWidget*>(editor->actionButton(QStringLiteral("next"))));
        QVERIFY(bus.sync());
        QCOMPARE(bus.matching([&](const BusEvent& e) {
                        return e.isState(QStringLiteral("showing")) && e.role == QLatin1String("notification");
                    }).size(),
                 1);

        QAbstractButton* previous = editor->actionButton(QStringLiteral("previous"));
        QVERIFY(previous && previous->isEnabled());
        previous->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), previous);
        QVERIFY(bus.sync());
        bus.clear();
        j->key(Qt::Key_Return);
        QTRY_COMPARE(editor->stepIndicator(1)->look(), StepIndicator::Look::current);
        QVERIFY2(heardStep(t.stepOfSteps(1, steps, t.configureStorage())), qPrintable(bus.dump()));

        editor->dismiss();
        QTRY_VERIFY(!editor);
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);
    }

    void aRenameByKeysIsHeardWithoutStrayFocus() {
        const QString before = QStringLiteral("Bericht.txt");
        const QString after = QStringLiteral("Rapport final.txt");
        QVERIFY(j->writeFile(QStringLiteral("work/ren/") + before, "report"));
        QVERIFY(j->writeFile(QStringLiteral("work/ren/Anhang.txt"), "kept"));
        QVERIFY(j->openFolder(0, Journey::kWork, QStringLiteral("ren")));
        QVERIFY(activeWindow());
        QVERIFY(j->clickRow(0, before));
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        QTRY_COMPARE(table->currentIndex().row(), j->rowOf(0, before));
        QVERIFY(j->settle());
        QVERIFY(bus.sync());
        bus.clear();
        QVERIFY(j->chooseMenuEntry(AppLocalizations::current().rename(), [this] { j->key(Qt::Key_Menu); }));
        // Here the keys reach the program a moment later, by way of the bus:
        // the name is waited for before Return.
        QWidget* nameDialog = j->waitForDialog(QStringLiteral("nameDialog"));
        QVERIFY(nameDialog);
        auto* field = nameDialog->findChild<QLineEdit*>();
        QVERIFY(field);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(field));
        field->selectAll();
        QTest::keyClicks(field, after);
        QTRY_COMPARE(field->text(), after);
        // What Return brings is heard from here on.
        QVERIFY(bus.waitFor([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.role == QLatin1String("text");
        }));
        QVERIFY(bus.sync());
        bus.clear();
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(j->waitForFile(QStringLiteral("work/ren/") + after));
        QTRY_VERIFY(j->rowOf(0, after) >= 0 && table->currentIndex().row() == j->rowOf(0, after));
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        QVERIFY(j->settle());
        QVERIFY(bus.sync());
        const QList<BusEvent> moved = bus.ofType(QStringLiteral("focus:"));
        // The keys back in the list (the list, the cell they were on), then
        // on the renamed row: three at most; never a "Loading..." mark nor
        // the list a second time.
        QVERIFY2(!moved.isEmpty() && moved.size() <= 3, qPrintable(bus.dump(moved)));
        QCOMPARE(bus.matching([&](const BusEvent& e) {
                        return e.is(QStringLiteral("focus:")) && e.path == AtspiListener::pathOf(table);
                    }).size(),
                 qsizetype(1));
        for (const BusEvent& e : moved)
            QVERIFY2(e.role != QLatin1String("progress bar"), qPrintable(bus.dump(moved)));
        QVERIFY2(moved.last().parentPath == AtspiListener::pathOf(table) && moved.last().name == after,
                 qPrintable(bus.dump(moved)));
        QCOMPARE(j->listFolder(QStringLiteral("work/ren")), (QStringList{QStringLiteral("Anhang.txt"), after}));
        QCOMPARE(j->readBytes(QStringLiteral("work/ren/") + after), QByteArray("report"));
    }
};

QTEST_MAIN(TestJourneyQuestionsHeard)
#include "tst_journey_questions_heard_atspi.moc"
