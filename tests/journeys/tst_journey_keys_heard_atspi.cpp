// What a screen reader hears of selections made by keys, over a real rclone,
// heard where the reader listens: on the accessibility bus
// (support/atspi_listener.h), not on the program's own hook.
//  - Space on ".." ticks every file of the folder: the reader hears the ".."
//    cell's box checked, and unchecked again by the next Space; the disk is
//    left as it was;
//  - Space in the compare list clears and chooses the row under the keys:
//    the reader hears the row's cell say it is no longer selected, then
//    selected again;
//  - Right and Left on a folder of the folder picker's tree open and close
//    it, and the reader hears its row say so each time;
//  - the keys come into the job manager's table by Tab and move down by the
//    arrows: the reader hears each cell once, and after coming in, the cell
//    last (not the table);
//  - the same in a file panel's list.
#include "controller/connection_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/atspi_listener.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/components/folder_tree.h"
#include "view/compare/compare_result_view.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/jobs/job_manager.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTableView>
#include <QTest>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

// The path on the accessibility bus of the cell of `index` in `view`.
QString cellPath(QAbstractItemView* view, const QModelIndex& index) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = face ? face->tableInterface() : nullptr;
    QAccessibleInterface* cell = table ? table->cellAt(index.row(), index.column()) : nullptr;
    return cell ? QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(cell)) : QString();
}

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

class TestJourneyKeysHeard : public JourneyTest {
    Q_OBJECT

    AtspiListener bus;

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // Here the keys reach the program by way of the accessibility bus, a moment
    // later: each key is waited for before the next.
    bool tabTo(const std::function<bool(QWidget*)>& found, int limit = 80) {
        for (int i = 0; i < limit && !(focused() && found(focused())); ++i)
            if (!tabOnce())
                return false;
        return focused() && found(focused());
    }
    bool tabOnce() {
        QWidget* before = focused();
        j->key(Qt::Key_Tab);
        return Journey::waitFor([before] { return focused() && focused() != before; });
    }

    // Tab until the keys come into `target`, the bus emptied before each Tab
    // (what is heard then is that Tab's); false when they never do.
    bool tabInto(QWidget* target) {
        for (int i = 0; i < 40; ++i) {
            if (!bus.sync())
                return false;
            bus.clear();
            if (!tabOnce())
                return false;
            if (focused() == target)
                return true;
        }
        return false;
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

    // 300 files; the keys on "..": Space ticks them all and the reader hears
    // the ".." cell checked; Space again clears them and it is heard unchecked.
    void spaceOnDotDotIsHeard() {
        constexpr int kFiles = 300;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/s%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(table->currentIndex(), table->model()->index(0, ExplorerListModel::nameColumn));
        QCOMPARE(j->rowOf(0, QStringLiteral("..")), 0);
        const QString tablePath = AtspiListener::pathOf(table);
        for (const bool ticked : {true, false}) {
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Space);
            QTRY_COMPARE(j->list(0)->selectedItems().size(), ticked ? kFiles : 0);
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                return e.parentPath == tablePath && e.isState(QStringLiteral("checked"), ticked) &&
                       e.name.contains(QStringLiteral(".."));
            }),
                     qPrintable(bus.dump()));
        }
        QCOMPARE(j->listFolder("work/many").size(), kFiles);
    }

    // Two folders compared; the keys on the first row of the result list
    // (chosen by Home): Space clears it and the reader hears its cell no
    // longer say "Selected"; Space again and it says so. Nothing is copied
    // or deleted.
    void spaceInTheCompareListIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/cmp/left-only.txt", "L"));
        QVERIFY(j->writeFile("work/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("other/cmp/same.txt", "same"));
        QVERIFY(j->writeFile("other/cmp/right-only.txt", "RR"));
        QVERIFY(j->openFolder(0, Journey::kWork, "cmp"));
        QVERIFY(j->openFolder(1, Journey::kOther, "cmp"));
        QVERIFY(j->clickRibbonCommand(t.compare()));
        auto* d = qobject_cast<SyncFolderCompareDlg*>(j->waitForDialog("syncFolderCompareDlg"));
        QVERIFY(d);
        QVERIFY(j->answerDialog("comparisonSummaryDialog", t.ok()));
        QTRY_VERIFY(!d->session().isRetrieving() && d->model().visibleItems().size() >= 3);
        QVERIFY(activeWindow());
        CompareResultView& view = d->resultView();
        view.setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(&view));
        // Home chooses the first row (as the arrows do); Space then clears it and chooses it again.
        j->key(Qt::Key_Home);
        QTRY_COMPARE(view.currentRow(), 0);
        QTRY_VERIFY(view.selection().contains(0));
        const QString viewPath = AtspiListener::pathOf(&view);
        for (const bool chosen : {false, true}) {
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Space);
            QTRY_COMPARE(view.selection().contains(0), chosen);
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                return e.parentPath == viewPath &&
                       e.is(QStringLiteral("object:property-change:accessible-description")) &&
                       e.description.contains(t.selected()) == chosen;
            }),
                     qPrintable(bus.dump()));
        }
        QCOMPARE(j->filesBelow("work/cmp"), (QStringList{"left-only.txt", "same.txt"}));
        QCOMPARE(j->filesBelow("other/cmp"), (QStringList{"right-only.txt", "same.txt"}));
    }

    // The folder picker of the job editor's source, the keys in its tree on
    // "alpha" (never listed): Right lists and opens it, Left closes it,
    // Right opens it again. Each time the reader hears alpha's row say it is
    // open or closed (its state, or its words where the toolkit's bridge
    // passes no expanded state on). Nothing is chosen or saved.
    void rightAndLeftOnAPickerFolderAreHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/alpha/inner/a.txt", "A"));
        QVERIFY(j->writeFile("work/beta/b.txt", "B"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        const int jobsBefore = int(Job::getAll().value().size());
        QVERIFY(activeWindow());
        QVERIFY(ribbonCommandWithKeys(QStringLiteral("menuCommand_sync")));
        j->key(Qt::Key_Return);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        QWidget* sourceRow = editor->findChild<QWidget*>(QStringLiteral("sourceRow"));
        QVERIFY(sourceRow);
        QVERIFY2(tabTo([&](QWidget* w) {
                     return w->objectName() == QStringLiteral("selectButton") && sourceRow->isAncestorOf(w);
                 }),
                 qPrintable(nameOf(focused())));
        j->key(Qt::Key_Space);
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        FolderBrowser* browser = picker->browser();
        FolderTreeWidget* tree = browser->tree();
        if (picker->selectedRemoteName() != Journey::kWork)
            QVERIFY(Journey::clickPickerRemote(picker, Journey::kWork));
        QVERIFY(activeWindow());
        QVERIFY2(tabTo([&](QWidget* w) { return w == tree; }), qPrintable(nameOf(focused())));
        // Home to the remote's top; Right opens it (listing it first when it never was).
        j->key(Qt::Key_Home);
        QTRY_COMPARE(browser->currentFolder(), browser->rootItem());
        QTRY_VERIFY(!browser->model()->anyLoading());
        if (!tree->isItemExpanded(browser->rootItem()))
            j->key(Qt::Key_Right);
        QTRY_VERIFY(tree->isItemExpanded(browser->rootItem()) && !browser->model()->anyLoading());
        for (int i = 0; i < 10 && browser->currentFolder()->Name != QLatin1String("alpha"); ++i) {
            const FileItemPtr from = browser->currentFolder();
            j->key(Qt::Key_Down);
            QTRY_VERIFY(browser->currentFolder() != from);
        }
        QVERIFY2(browser->currentFolder()->Name == QLatin1String("alpha"),
                 qPrintable(QStringLiteral("on %1, keys on %2, current row %3 of %4 under the top")
                                .arg(browser->currentFolder()->Name, nameOf(focused()))
                                .arg(tree->currentIndex().row())
                                .arg(tree->model()->rowCount(tree->model()->index(0, 0)))));
        const FileItemPtr alpha = browser->currentFolder();
        QCOMPARE(browser->model()->itemAt(tree->currentIndex()), alpha);
        QVERIFY(!browser->model()->isListed(alpha));

        const QString treePath = AtspiListener::pathOf(tree);
        for (const auto& [key, open] : {std::pair{Qt::Key_Right, true}, std::pair{Qt::Key_Left, false},
                                        std::pair{Qt::Key_Right, true}}) {
            QTRY_VERIFY(!browser->model()->anyLoading());
            QVERIFY(bus.sync());
            bus.clear();
            j->key(key);
            QTRY_VERIFY2(tree->isItemExpanded(alpha) == open,
                         qPrintable(QStringLiteral("%1: keys on %2, on %3, listed %4")
                                        .arg(key == Qt::Key_Right ? "Right" : "Left", nameOf(focused()),
                                             browser->currentFolder()->Name)
                                        .arg(browser->model()->isListed(alpha))));
            QCOMPARE(browser->currentFolder(), alpha);
            const QString state = open ? t.rowExpanded() : t.rowCollapsed();
            const QString other = open ? t.rowCollapsed() : t.rowExpanded();
            QVERIFY2(bus.waitFor([&](const BusEvent& e) {
                if (e.parentPath != treePath || e.name != QLatin1String("alpha"))
                    return false;
                return e.isState(QStringLiteral("expanded"), open) ||
                       (e.is(QStringLiteral("object:property-change:accessible-description")) &&
                        e.description.contains(state) && !e.description.contains(other));
            }),
                     qPrintable(bus.dump()));
        }
        QVERIFY(browser->model()->isListed(alpha));

        // Escape closes the picker; the editor goes unsaved.
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!picker);
        dialogprobe::closeAll();
        QTRY_VERIFY(!editor);
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);
        QCOMPARE(j->filesBelow("work"), (QStringList{"alpha/inner/a.txt", "beta/b.txt"}));
    }

    // Three saved jobs in the job manager. The keys come into its table by
    // Tab: the last thing the reader hears get the focus is the cell under
    // the keys, and that cell once. Each Down then: one focus event, on the
    // new cell.
    void aTableIsHeardOnceACellAndEndsOnTheCell() {
        for (const char* title : {"Cells one", "Cells two", "Cells three"})
            QVERIFY(saveJob(QString::fromLatin1(title)) > 0);
        QVERIFY(activeWindow());
        QVERIFY(ribbonCommandWithKeys(QStringLiteral("menuCommand_jobManager")));
        j->key(Qt::Key_Space);
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->table()->isVisible() && manager->model()->rowCount() >= 3);
        QTableView* table = manager->table();
        const QString tablePath = AtspiListener::pathOf(table);
        const auto focusOfTable = [&] {
            return bus.matching([&](const BusEvent& e) {
                return e.is(QStringLiteral("focus:")) && (e.path == tablePath || e.parentPath == tablePath);
            });
        };
        QVERIFY(activeWindow());
        QTRY_VERIFY2(focused() && DialogHost::instance().topDialog() &&
                         DialogHost::instance().topDialog()->isAncestorOf(focused()),
                     qPrintable(nameOf(focused())));
        // The first job chosen (by a click, as a user would), then the keys
        // leave the table by Shift+Tab.
        const QModelIndex first = table->model()->index(0, JobManagerModel::Source);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(first).center());
        QTRY_VERIFY(manager->selectedJob());
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        j->key(Qt::Key_Backtab);
        QTRY_VERIFY(focused() != table);

        // Tab until the keys come into the table.
        QVERIFY2(tabInto(table), qPrintable(nameOf(focused())));
        QTRY_VERIFY(table->currentIndex().isValid());
        QVERIFY(bus.waitFor([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.path == cellPath(table, table->currentIndex());
        }));
        QVERIFY(bus.sync());
        QList<BusEvent> heard = focusOfTable();
        QVERIFY2(!heard.isEmpty() && heard.last().path == cellPath(table, table->currentIndex()),
                 qPrintable(bus.dump(heard)));
        QVERIFY2(bus.matching([&](const BusEvent& e) {
                        return e.is(QStringLiteral("focus:")) && e.parentPath == tablePath;
                    }).size() == 1,
                 qPrintable(bus.dump(heard)));

        for (int step = 0; step < 2; ++step) {
            const int row = table->currentIndex().row();
            QVERIFY(row + 1 < table->model()->rowCount());
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Down);
            QTRY_VERIFY2(table->currentIndex().row() == row + 1,
                         qPrintable(QStringLiteral("row %1 column %2, keys on %3")
                                        .arg(table->currentIndex().row())
                                        .arg(table->currentIndex().column())
                                        .arg(nameOf(focused()))));
            QVERIFY(bus.waitFor([&](const BusEvent& e) {
                return e.is(QStringLiteral("focus:")) && e.path == cellPath(table, table->currentIndex());
            }));
            QVERIFY(bus.sync());
            heard = focusOfTable();
            QVERIFY2(heard.size() == 1 && heard.first().path == cellPath(table, table->currentIndex()),
                     qPrintable(bus.dump(heard)));
        }
        // The row's first cell (nothing to open there) is named by its job,
        // and heard with its row.
        QVERIFY(bus.sync());
        bus.clear();
        const int row = table->currentIndex().row();
        const QStringList titles{QStringLiteral("Cells one"), QStringLiteral("Cells two"), QStringLiteral("Cells three")};
        j->key(Qt::Key_Home);
        QTRY_COMPARE(table->currentIndex().column(), 0);
        QCOMPARE(table->currentIndex().row(), row);
        QVERIFY2(bus.waitFor([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.path == cellPath(table, table->currentIndex()) &&
                   titles.contains(e.name) && e.description.startsWith(e.name);
        }),
                 qPrintable(bus.dump()));
        dialogprobe::closeAll();
        QTRY_VERIFY(!manager);
    }

    // Four files in the left panel's folder, the keys on the second file.
    // They leave the list by Shift+Tab and come back by Tab: the last thing
    // the reader hears get the focus is the cell under the keys, and that
    // cell once. Each Down then: one focus event, on the new cell. Nothing
    // on disk changes.
    void aFileListIsHeardOnceACellAndEndsOnTheCell() {
        const QStringList files{"a.txt", "b.txt", "c.txt", "d.txt"};
        for (const QString& name : files)
            QVERIFY(j->writeFile(QStringLiteral("work/cells/") + name, "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "cells"));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        QTRY_COMPARE(table->model()->rowCount(), 1 + int(files.size()));
        const QString tablePath = AtspiListener::pathOf(table);
        const auto focusOfTable = [&] {
            return bus.matching([&](const BusEvent& e) {
                return e.is(QStringLiteral("focus:")) && (e.path == tablePath || e.parentPath == tablePath);
            });
        };
        table->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(table));
        j->key(Qt::Key_Home);
        QTRY_COMPARE(table->currentIndex().row(), 0);
        j->key(Qt::Key_Down);
        QTRY_COMPARE(table->currentIndex().row(), j->rowOf(0, QStringLiteral("a.txt")));
        j->key(Qt::Key_Backtab);
        QTRY_VERIFY(focused() != table);

        // Tab until the keys come into the list.
        QVERIFY2(tabInto(table), qPrintable(nameOf(focused())));
        QCOMPARE(table->currentIndex().row(), j->rowOf(0, QStringLiteral("a.txt")));
        QVERIFY(bus.waitFor([&](const BusEvent& e) {
            return e.is(QStringLiteral("focus:")) && e.path == cellPath(table, table->currentIndex());
        }));
        QVERIFY(bus.sync());
        QList<BusEvent> heard = focusOfTable();
        QVERIFY2(!heard.isEmpty() && heard.last().path == cellPath(table, table->currentIndex()),
                 qPrintable(bus.dump(heard)));
        QVERIFY2(bus.matching([&](const BusEvent& e) {
                        return e.is(QStringLiteral("focus:")) && e.parentPath == tablePath;
                    }).size() == 1,
                 qPrintable(bus.dump(heard)));

        for (const char* next : {"b.txt", "c.txt"}) {
            const int row = j->rowOf(0, QString::fromLatin1(next));
            QVERIFY(row > 0);
            QVERIFY(bus.sync());
            bus.clear();
            j->key(Qt::Key_Down);
            QTRY_COMPARE(table->currentIndex().row(), row);
            QVERIFY(bus.waitFor([&](const BusEvent& e) {
                return e.is(QStringLiteral("focus:")) && e.path == cellPath(table, table->currentIndex());
            }));
            QVERIFY(bus.sync());
            heard = focusOfTable();
            QVERIFY2(heard.size() == 1 && heard.first().path == cellPath(table, table->currentIndex()) &&
                         heard.first().name.contains(QString::fromLatin1(next)),
                     qPrintable(bus.dump(heard)));
            // Heard with its row: the file's size (one byte) comes with its name.
            QVERIFY2(heard.first().description.contains(QStringLiteral("1 B")), qPrintable(bus.dump(heard)));
        }
        QCOMPARE(j->filesBelow("work/cells"), files);
    }
};

QTEST_MAIN(TestJourneyKeysHeard)
#include "tst_journey_keys_heard_atspi.moc"
