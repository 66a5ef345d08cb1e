// The jobs area by keyboard alone, over a real rclone whose transfers are held
// slow: Tab and Shift+Tab leave each of its tables; on a running copy's row
// Space collapses it, the menu key offers its commands, and Return on its
// Cancel cell asks and stops it (the file never arrives whole); on the
// completed group's row the menu's Details show what the run saved, and Return
// on its Delete cell removes the row. A screen reader hears each cell the
// keys go to in the Completed table, with its run and state, and hears a run
// open and close by Return.
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "util/ui_texts.h"
#include "support/accessible_events.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_list_view.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

QWidget* openDialogNamed(const QString& name) {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == name || d->findChild<QWidget*>(name))
            return d->objectName() == name ? d : d->findChild<QWidget*>(name);
    return nullptr;
}

} // namespace

class TestJourneyKeyboardJobs : public JourneyTest {
    Q_OBJECT

    // Above rclone's 4 MiB burst, so that the limit holds the copy for a while.
    static constexpr int kFileSize = 24 * 1024 * 1024;

    JobsTabBarView* area() const { return j->page()->jobsArea()->findChild<JobsTabBarView*>(); }
    QTableView* table(JobsTabView::Kind kind) const { return area()->page(kind)->table(); }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // Shows the tab of `kind` (as a click on its tab item does).
    bool showTab(JobsTabView::Kind kind) {
        const int position = int(area()->shownTabs().indexOf(kind));
        QWidget* item = area()->findChild<QWidget*>(QStringLiteral("jobsTabItem%1").arg(position));
        if (!item)
            return false;
        Journey::click(item);
        return Journey::waitFor([&] { return area()->selectedIndex() == position; });
    }

    // The keyboard on `t`, on the first cell of row `row`.
    bool focusRow(QTableView* t, int row, int column) {
        if (!activeWindow())
            return false;
        t->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([t] { return focused() == t; }))
            return false;
        j->key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < row; ++i)
            j->key(Qt::Key_Down);
        j->key(Qt::Key_Home);
        for (int i = 0; i < column; ++i)
            j->key(Qt::Key_Right);
        return t->currentIndex().row() == row && t->currentIndex().column() == column;
    }

    // Tab and Shift+Tab from inside the table each leave it, to a control of the window.
    bool tabLeaves(QTableView* t, QString* where) {
        for (const Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
            if (!activeWindow())
                return false;
            t->setFocus(Qt::TabFocusReason);
            if (!Journey::waitFor([t] { return focused() == t; }, 10000)) {
                *where += QStringLiteral("the table takes no focus (shown %1, focus on %2) ")
                              .arg(t->isVisible())
                              .arg(nameOf(focused()));
                return false;
            }
            j->key(k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = focused();
            *where += nameOf(now) + u' ';
            if (!now || now == t || t->isAncestorOf(now) || now->window() != t->window())
                return false;
        }
        return true;
    }

    // A copy of work/src/big.bin into other/dst by Ctrl+C and Ctrl+V, held slow.
    bool startSlowCopy() {
        if (!j->writeFile("work/src/big.bin", QByteArray(kFileSize, 'b')) || !j->makeFolder("other/dst"))
            return false;
        if (!j->openFolder(0, Journey::kWork, "src") || !j->openFolder(1, Journey::kOther, "dst"))
            return false;
        if (j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "256k"}}).status != 200)
            return false;
        if (!j->clickRow(0, "big.bin"))
            return false;
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        if (SettingsController::instance().state().confirmDragAndDrop &&
            !j->answerDialog("confirmDropDialog", AppLocalizations::current().ok()))
            return false;
        return Journey::waitFor([this] {
            return area()->page(JobsTabView::Transferring)->showsTable() &&
                   area()->page(JobsTabView::Transferring)->transferringModel()->rowCount() > 0;
        });
    }

private slots:
    void cleanup() {
        j->server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        JourneyTest::cleanup();
    }

    // A running copy, by keys: Tab leaves the Transferring table both ways;
    // Space on the Expand cell folds the row; the menu key offers Expand and
    // Cancel; Return on Cancel asks, and Proceed stops the copy: the row
    // goes and the file never arrives whole. The Completed and Log tables let
    // Tab go too; on the group's Completed row the menu's Details show the
    // saved run; Return on Delete removes the row.
    void rowCommandsByKeys() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        QVERIFY(startSlowCopy());
        QVERIFY(showTab(JobsTabView::Transferring));
        QTableView* running = table(JobsTabView::Transferring);
        TransferringModel* model = area()->page(JobsTabView::Transferring)->transferringModel();
        QString where;
        QVERIFY2(tabLeaves(running, &where), qPrintable(where));

        // Space on the Expand cell folds the job's file rows away.
        QVERIFY(focusRow(running, 0, TransferringModel::Expand));
        const bool expanded = model->rowAt(0).isExpanded;
        j->key(Qt::Key_Space);
        QTRY_COMPARE(model->rowAt(0).isExpanded, !expanded);
        QVERIFY(!model->rowAt(0).isChild);

        // The menu key: the row's commands.
        QVERIFY(focusRow(running, 0, TransferringModel::Source));
        j->key(Qt::Key_Menu);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        const QStringList entries = Journey::menuEntries();
        QVERIFY2(entries.contains(t.cancel()) && (entries.contains(t.expand()) || entries.contains(t.collapse())),
                 qPrintable(entries.join(u'|')));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_COMPARE(focused(), static_cast<QWidget*>(running));

        // Return on the Cancel cell: the question; Proceed by keys stops the copy.
        QVERIFY(focusRow(running, 0, TransferringModel::Cancel));
        j->key(Qt::Key_Return);
        QWidget* ask = nullptr;
        QTRY_VERIFY((ask = openDialogNamed(QStringLiteral("cancelJobDialog"))));
        auto* proceed = ask->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(proceed);
        for (int i = 0; i < 10 && focused() != proceed; ++i)
            j->key(Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(proceed));
        j->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(CoreStatsNotifier::instance().state().isEmpty(), 60000);
        QVERIFY(j->waitForJobsIdle());
        const QFileInfo copied(j->localPath("other/dst/big.bin"));
        QVERIFY2(!copied.exists() || copied.size() < kFileSize, qPrintable(QString::number(copied.size())));
        QCOMPARE(QFileInfo(j->localPath("work/src/big.bin")).size(), qint64(kFileSize));

        // Completed: Tab leaves; the menu's Details show the saved run.
        QVERIFY(showTab(JobsTabView::Completed));
        QTableView* done = table(JobsTabView::Completed);
        QTRY_VERIFY(area()->page(JobsTabView::Completed)->showsTable());
        where.clear();
        QVERIFY2(tabLeaves(done, &where), qPrintable(where));
        CompletedModel* completed = area()->page(JobsTabView::Completed)->completedModel();
        const int rowsBefore = completed->rowCount();
        QVERIFY(rowsBefore > 0);
        const QString groupId = QString::number(completed->rowAt(0).jobId);
        QVERIFY(focusRow(done, 0, CompletedModel::Source));
        j->key(Qt::Key_Menu);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QVERIFY(j->chooseMenuEntry(t.details()));
        QWidget* details = nullptr;
        QTRY_VERIFY((details = openDialogNamed(QStringLiteral("jobGroupInfoDialog"))));
        auto* idValue = details->findChild<QLabel*>(QStringLiteral("infoValue_jobGroupID"));
        QVERIFY2(idValue && idValue->text().endsWith(groupId), qPrintable(idValue ? idValue->text() : QString()));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!openDialogNamed(QStringLiteral("jobGroupInfoDialog")));
        QTRY_COMPARE(focused(), static_cast<QWidget*>(done));

        // Return on the Delete cell removes the row (and nothing on disk).
        QVERIFY(focusRow(done, 0, CompletedModel::Delete));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(completed->rowCount() < rowsBefore || !area()->page(JobsTabView::Completed)->showsTable());
        QCOMPARE(QFileInfo(j->localPath("work/src/big.bin")).size(), qint64(kFileSize));

        // The Log table lets Tab go as well.
        QVERIFY(showTab(JobsTabView::Log));
        QTRY_VERIFY(area()->page(JobsTabView::Log)->showsTable());
        where.clear();
        QVERIFY2(tabLeaves(table(JobsTabView::Log), &where), qPrintable(where));
    }

    // Two files copied by keys; in the Completed table the keys go to the
    // run's first cell (Ctrl+Home), along it (Right, Home) and down into its
    // files: each cell is heard as it gets the keys, said to be of that run
    // (its kind, places and result, open or closed) or of that file. Return
    // on the Expand cell opens the run and again closes it: each time the
    // state change is heard, and the run says it is open, then closed.
    void theCompletedTableIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QVERIFY(j->writeFile("work/src/one.txt", "1"));
        QVERIFY(j->writeFile("work/src/two.txt", "22"));
        QVERIFY(j->makeFolder("other/dst"));
        QVERIFY(j->openFolder(0, Journey::kWork, "src") && j->openFolder(1, Journey::kOther, "dst"));
        QVERIFY(j->clickRow(0, "one.txt") && j->clickRow(0, "two.txt", Qt::ControlModifier));
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 2);
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(j->waitForFile("other/dst/one.txt") && j->waitForFile("other/dst/two.txt"));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->readBytes("other/dst/two.txt"), QByteArray("22"));

        QVERIFY(showTab(JobsTabView::Completed));
        QTRY_VERIFY(area()->page(JobsTabView::Completed)->showsTable());
        QTableView* done = table(JobsTabView::Completed);
        CompletedModel* completed = area()->page(JobsTabView::Completed)->completedModel();
        QTRY_VERIFY(completed->rowCount() > 0 && !completed->rowAt(0).isChild && !completed->rowAt(0).isRunning());
        const TransferredJobContent run = completed->rowAt(0);
        QVERIFY(activeWindow());
        done->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(done));

        AccessibleEventLog heard;
        // The last cell heard: it is the one the keys are on, said with its row.
        const auto lastHeard = [&]() -> AccessibleEventLog::Entry {
            QList<AccessibleEventLog::Entry> cells;
            for (const AccessibleEventLog::Entry& e : heard.of(done, QAccessible::Focus))
                if (e.child >= 0)
                    cells << e;
            return cells.isEmpty() ? AccessibleEventLog::Entry{} : cells.last();
        };
        const auto heardCurrentCell = [&] {
            const AccessibleEventLog::Entry e = lastHeard();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(done);
            QAccessibleInterface* cell = iface ? iface->child(e.child) : nullptr;
            return cell && cell->tableCellInterface() &&
                   cell->tableCellInterface()->rowIndex() == done->currentIndex().row() &&
                   cell->tableCellInterface()->columnIndex() == done->currentIndex().column();
        };
        const QString kind = uiText::jobType(run.jobType);
        const auto saysTheRun = [&](const QString& description, bool open) {
            return description.contains(kind) && description.contains(QStringLiteral("work:src")) &&
                   description.contains(QStringLiteral("other:dst")) && description.contains(t.success()) &&
                   description.contains(open ? t.rowExpanded() : t.rowCollapsed()) &&
                   !description.contains(open ? t.rowCollapsed() : t.rowExpanded());
        };

        j->key(Qt::Key_Right);
        j->key(Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(done->currentIndex(), completed->index(0, CompletedModel::Expand));
        QTRY_VERIFY(lastHeard().child >= 0);
        QVERIFY(heardCurrentCell());
        QVERIFY2(saysTheRun(lastHeard().description, run.isExpanded), qPrintable(lastHeard().description));

        j->key(Qt::Key_Right);
        j->key(Qt::Key_Right);
        QCOMPARE(done->currentIndex().column(), int(CompletedModel::Source));
        QTRY_VERIFY(heardCurrentCell());
        QCOMPARE(lastHeard().name, run.getSrcRemotePath());
        j->key(Qt::Key_Home);
        QCOMPARE(done->currentIndex().column(), int(CompletedModel::Expand));
        QTRY_VERIFY(heardCurrentCell());
        QCOMPARE(heard.of(done, QAccessible::StateChanged).size(), 0);

        // Return on Expand: the run opens (or closes) and says so.
        for (const bool open : {!run.isExpanded, run.isExpanded}) {
            heard.clear();
            j->key(Qt::Key_Return);
            QTRY_COMPARE(completed->rowAt(0).isExpanded, open);
            QTRY_COMPARE(heard.of(done, QAccessible::StateChanged).size(), 1);
            const AccessibleEventLog::Entry changed = heard.of(done, QAccessible::StateChanged).first();
            QVERIFY(changed.changed.expanded && changed.changed.collapsed);
            QVERIFY2(saysTheRun(changed.description, open), qPrintable(changed.description));
            QCOMPARE(done->currentIndex(), completed->index(0, CompletedModel::Expand));
        }

        // Open, then Down: a file row, heard with its file's name.
        if (!completed->rowAt(0).isExpanded) {
            j->key(Qt::Key_Return);
            QTRY_VERIFY(completed->rowAt(0).isExpanded);
        }
        QTRY_VERIFY(completed->rowCount() >= 3);
        heard.clear();
        j->key(Qt::Key_Down);
        QTRY_VERIFY(heardCurrentCell());
        QVERIFY(completed->rowAt(1).isChild);
        const QString file = completed->rowAt(1).fileName;
        QVERIFY2(file.endsWith(QLatin1String("one.txt")) || file.endsWith(QLatin1String("two.txt")), qPrintable(file));
        QVERIFY2(lastHeard().description.startsWith(file), qPrintable(lastHeard().description));
    }
};

QTEST_MAIN(TestJourneyKeyboardJobs)
#include "tst_journey_keyboard_jobs.moc"
