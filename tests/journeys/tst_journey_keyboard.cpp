// A user who works by keyboard and mouse over a real rclone: the job editor's
// folder picker by arrows and Return (what is highlighted is what is taken,
// and the keys stay with the editor after it closes); Settings that stays open
// on a click inside it; a double click on ".." that goes up once; the row a
// menu acts on shown, and a delete confirmation that names what goes; a file
// copied and pasted by keys alone, the paste's question answered by Return
// (copied) or Escape (nothing copied); a name typed into New Folder or Rename
// is thrown away only once the user says so, and goes to the disk by Return;
// a dialog closed by its own buttons hands the keys straight back to the list,
// so a screen reader hears none of its buttons on the way; Settings closed
// after what was changed in it drew its ribbon command anew hands them to the
// new command, again without a word from the closing dialog.
#include "controller/provider/settings_controller.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTest>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

// The text of a storage row of the job editor ("remote:path"), in full as its tooltip.
QString rowLocation(SyncJobDlg* editor, const char* rowName) {
    QWidget* row = editor ? editor->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
    auto* where = row ? row->findChild<QLabel*>(QStringLiteral("remotePath")) : nullptr;
    return where ? where->toolTip() : QString();
}

// The open dialog's confirmation question, or null.
QWidget* question() {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == QLatin1String("confirmDialog"))
            return d;
    return nullptr;
}

} // namespace

class TestJourneyKeyboard : public JourneyTest {
    Q_OBJECT

    // Tab (as typed) until the focus is on `target`; false when it never gets there.
    bool tabTo(const std::function<bool(QWidget*)>& target, int limit = 80) {
        for (int i = 0; i < limit; ++i) {
            if (focused() && target(focused()))
                return true;
            j->key(Qt::Key_Tab);
        }
        return focused() && target(focused());
    }

    // The ribbon command with this object name, its ribbon tab chosen first; clicked.
    bool openRibbonCommand(const QString& objectName) { return Journey::click(ribbonCommand(objectName)); }

    // The ribbon command with this object name, shown (its ribbon tab chosen first); null when there is none.
    QWidget* ribbonCommand(const QString& objectName) {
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
                return nullptr;
            Journey::click(header);
            Journey::waitFor([&] { return command() || !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1)); }, 5000);
        }
        return command();
    }


    // The window is the active one (the keys and the focus go to it).
    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

private slots:
    // The job editor's Select button opens the folder picker; the arrows
    // choose the remote and the folder, Return takes the highlighted folder
    // into the editor's source row, and the keys stay in the editor; opened
    // again, Escape closes the picker and the keys are the editor's: Escape
    // closes it (nothing saved) and a further Escape reaches the window, which
    // has the focus back on the command that opened the editor.
    void browseDialogByArrowsAndReturn() {
        QVERIFY(j->writeFile("work/alpha/a.txt", "A"));
        QVERIFY(j->writeFile("work/beta/b.txt", "B"));
        QVERIFY(j->writeFile("other/o.txt", "O"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        const int jobsBefore = int(Job::getAll().value().size());

        QVERIFY(activeWindow());
        QWidget* sync = j->page()->menuBar()->findChild<QWidget*>(QStringLiteral("menuCommand_sync"));
        QVERIFY(sync);
        sync->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), sync);
        j->key(Qt::Key_Return);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        QTRY_VERIFY(focused() && editor->window() == focused()->window() &&
                    DialogHost::instance().topDialog()->isAncestorOf(focused()));

        // The source row's Select button, by Tab; Space opens the picker.
        QWidget* sourceRow = editor->findChild<QWidget*>(QStringLiteral("sourceRow"));
        QVERIFY(sourceRow);
        QVERIFY2(tabTo([&](QWidget* w) { return w->objectName() == QStringLiteral("selectButton") && sourceRow->isAncestorOf(w); }),
                 qPrintable(nameOf(focused())));
        j->key(Qt::Key_Space);
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());

        // The remote list: Home, then Down until "work" is the keyboard's
        // row; Space chooses it (the folder pane shows its tree).
        QListWidget* remotes = picker->remoteList();
        QVERIFY(tabTo([&](QWidget* w) { return w == remotes; }));
        j->key(Qt::Key_Home);
        for (int i = 0; i < remotes->count() && !(remotes->currentItem() && remotes->currentItem()->text() == Journey::kWork); ++i)
            j->key(Qt::Key_Down);
        QCOMPARE(remotes->currentItem()->text(), Journey::kWork);
        j->key(Qt::Key_Space);
        QCOMPARE(picker->selectedRemoteName(), Journey::kWork);
        QCOMPARE(picker->browser()->remoteName(), Journey::kWork);

        // The folder tree: its root is listed; Down to "beta".
        FolderBrowser* browser = picker->browser();
        QTRY_VERIFY(browser->model()->isListed(browser->rootItem()) && !browser->model()->anyLoading());
        QVERIFY(tabTo([&](QWidget* w) { return w == browser->tree(); }));
        for (int i = 0; i < 10 && browser->currentFolder()->Name != QLatin1String("beta"); ++i)
            j->key(Qt::Key_Down);
        QCOMPARE(browser->currentFolder()->Name, QStringLiteral("beta"));
        QCOMPARE(picker->result()->Path, QStringLiteral("beta"));

        // Return takes it: the picker closes and the editor's source row shows it.
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!picker);
        QVERIFY(editor);
        QTRY_COMPARE(rowLocation(editor, "sourceRow"), QStringLiteral("work:beta"));
        // The keys are still the editor's: the focus is on the row's new Select button.
        QTRY_VERIFY2(focused() && focused()->objectName() == QStringLiteral("selectButton") &&
                         editor->findChild<QWidget*>(QStringLiteral("sourceRow"))->isAncestorOf(focused()),
                     qPrintable(nameOf(focused())));

        // Space opens the picker again; Escape closes it (the source stays as
        // chosen) and gives the keys back to the editor, on the row's button.
        j->key(Qt::Key_Space);
        picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        QTRY_VERIFY(focused() && picker->isAncestorOf(focused()));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!picker);
        QVERIFY(editor);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 1);
        QTRY_VERIFY2(focused() && focused()->objectName() == QStringLiteral("selectButton") &&
                         editor->findChild<QWidget*>(QStringLiteral("sourceRow"))->isAncestorOf(focused()),
                     qPrintable(nameOf(focused())));
        QCOMPARE(rowLocation(editor, "sourceRow"), QStringLiteral("work:beta"));

        // Escape: the editor holds a chosen source, so it asks first; Discard
        // (by Tab and Return) closes it, nothing saved, and the focus is back
        // on the command.
        j->key(Qt::Key_Escape);
        QWidget* ask = nullptr;
        QTRY_VERIFY((ask = DialogHost::instance().topDialog()) && ask->objectName() == QStringLiteral("confirmDialog"));
        QVERIFY(editor);
        auto* discard = ask->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo([&](QWidget* w) { return w == discard; }));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 0);
        QTRY_COMPARE(nameOf(focused()), QStringLiteral("CustomMainMenuButton#menuCommand_sync"));
        // A second Escape reaches the window: nothing opens, the panel stays where it was.
        j->key(Qt::Key_Escape);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 0);
        QCOMPARE(nameOf(focused()), QStringLiteral("CustomMainMenuButton#menuCommand_sync"));
        QVERIFY(j->listingShows(0, ""));
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);
        QCOMPARE(j->filesBelow("work"), (QStringList{"alpha/a.txt", "beta/b.txt"}));
    }

    // The picker opened on the editor's source ("work"): the keys start on the
    // folder tree, whose row is the one assistive technology names; the
    // arrows walk the tree (it scrolls to keep the row in view) and never
    // touch the remote. In the remote list the arrows only move the
    // keyboard's row: the chosen remote and its tree stay until Space.
    void browseDialogKeysStartWhereAnnounced() {
        for (int i = 0; i < 40; ++i)
            QVERIFY(j->makeFolder(QStringLiteral("work/d%1").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        QWidget* sync = j->page()->menuBar()->findChild<QWidget*>(QStringLiteral("menuCommand_sync"));
        QVERIFY(sync);
        sync->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), sync);
        j->key(Qt::Key_Return);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        QWidget* sourceRow = editor->findChild<QWidget*>(QStringLiteral("sourceRow"));
        QVERIFY(sourceRow);
        const QString source = rowLocation(editor, "sourceRow");
        QVERIFY2(source.startsWith(Journey::kWork), qPrintable(source));
        QVERIFY(tabTo([&](QWidget* w) { return w->objectName() == QStringLiteral("selectButton") && sourceRow->isAncestorOf(w); }));
        j->key(Qt::Key_Space);
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        FolderBrowser* browser = picker->browser();
        FolderTreeWidget* tree = browser->tree();
        QCOMPARE(picker->selectedRemoteName(), Journey::kWork);

        // The keys are on the tree, on the chosen folder's row, and the
        // accessible focus names that row.
        QTRY_VERIFY2(focused() == tree, qPrintable(nameOf(focused())));
        QCOMPARE(browser->model()->itemAt(tree->currentIndex()), browser->currentFolder());
        QAccessibleInterface* treeFace = QAccessible::queryAccessibleInterface(tree);
        QVERIFY(treeFace && treeFace->focusChild());
        QCOMPARE(treeFace->focusChild()->text(QAccessible::Name),
                 tree->currentIndex().data(Qt::DisplayRole).toString());

        // Right lists the root; Down walks far down: the tree scrolls along,
        // the remote stays.
        j->key(Qt::Key_Right);
        QTRY_VERIFY(browser->model()->isListed(browser->rootItem()) && !browser->model()->anyLoading());
        for (int i = 0; i < 35; ++i)
            j->key(Qt::Key_Down);
        QTRY_COMPARE(browser->currentFolder()->Name, QStringLiteral("d34"));
        QVERIFY(tree->verticalScrollBar()->value() > 0);
        QVERIFY2(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).center()),
                 qPrintable(QStringLiteral("row at %1, view %2 high").arg(tree->visualRect(tree->currentIndex()).y()).arg(tree->viewport()->height())));
        QCOMPARE(picker->selectedRemoteName(), Journey::kWork);

        // Shift+Tab to the remote list: an arrow moves its row and changes nothing else.
        QListWidget* remotes = picker->remoteList();
        QVERIFY(tabTo([&](QWidget* w) { return w == remotes; }));
        const int chosenRow = remotes->currentRow();
        j->key(remotes->currentRow() + 1 < remotes->count() ? Qt::Key_Down : Qt::Key_Up);
        QTRY_VERIFY(remotes->currentRow() != chosenRow);
        // The highlighted remote is still the chosen one, not the keyboard's row.
        const auto highlighted = [remotes] {
            QStringList texts;
            for (const QListWidgetItem* item : remotes->selectedItems())
                texts << item->text();
            return texts;
        };
        QCOMPARE(highlighted(), QStringList{Journey::kWork});
        QCOMPARE(picker->selectedRemoteName(), Journey::kWork);
        QCOMPARE(browser->remoteName(), Journey::kWork);
        QCOMPARE(browser->currentFolder()->Name, QStringLiteral("d34"));
        QCOMPARE(picker->result()->Path, QStringLiteral("d34"));
        // Space chooses the row it is on.
        const QString other = remotes->currentItem()->text();
        j->key(Qt::Key_Space);
        QTRY_COMPARE(picker->selectedRemoteName(), other);
        QCOMPARE(browser->remoteName(), other);
        QCOMPARE(highlighted(), QStringList{other});

        // Escape: the picker closes, the editor's source is unchanged.
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!picker);
        QCOMPARE(rowLocation(editor, "sourceRow"), source);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!editor);
    }

    // A click on a blank spot inside Settings (its title, the space between its
    // parts) keeps it open; a click beside it closes it.
    void settingsStaysOpenOnAClickInside() {
        QVERIFY(openRibbonCommand(QStringLiteral("menuCommand_generalSettings")));
        QTRY_VERIFY(DialogHost::instance().topDialog());
        QPointer<QWidget> layerDialog = DialogHost::instance().topDialog();
        QPointer<SettingsDialog> settings = layerDialog->findChild<SettingsDialog*>();
        QVERIFY(settings);
        QTRY_VERIFY(settings->isVisible() && settings->width() > 100);
        auto* title = settings->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(title && title->isVisible());
        QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
        QCOMPARE(DialogHost::instance().topDialog(), layerDialog.data());
        // A spot of the dialog that no control covers: a plain panel of it.
        QWidget* panel = nullptr;
        QPoint blank;
        for (int y = 4; y < settings->height() && !panel; y += 6) {
            for (int x = 4; x < settings->width() && !panel; x += 6) {
                QWidget* w = settings->childAt(x, y);
                if (!w || QByteArray(w->metaObject()->className()) != "QWidget")
                    continue;
                bool inControl = false;
                for (QWidget* p = w; p && p != settings; p = p->parentWidget())
                    inControl = inControl || qobject_cast<QAbstractButton*>(p) || qobject_cast<QAbstractScrollArea*>(p);
                if (!inControl) {
                    panel = w;
                    blank = w->mapFrom(settings, QPoint(x, y));
                }
            }
        }
        QVERIFY(panel);
        QTest::mouseClick(panel, Qt::LeftButton, {}, blank);
        QCOMPARE(DialogHost::instance().topDialog(), layerDialog.data());
        QVERIFY(settings && settings->isVisible());
        // Beside it: closed.
        const QRect shown(settings->mapTo(layerDialog, QPoint(0, 0)), settings->size());
        QPoint beside = shown.left() > 10 ? QPoint(shown.left() / 2, shown.center().y())
                                          : QPoint((shown.right() + layerDialog->width()) / 2, shown.center().y());
        QVERIFY(!shown.contains(beside));
        QTest::mouseClick(layerDialog, Qt::LeftButton, {}, beside);
        QTRY_VERIFY(!settings);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 0);
    }

    // A double click on ".." goes up one folder, as a single click does.
    void doubleClickOnDotDotGoesUpOnce() {
        QVERIFY(j->writeFile("work/a/b/c/f.txt", "F"));
        QVERIFY(j->writeFile("work/a/top.txt", "T"));
        QVERIFY(j->openFolder(0, Journey::kWork, "a/b/c"));
        QVERIFY(j->waitForListing(0, "a/b/c"));
        QVERIFY(j->doubleClickRow(0, ".."));
        QVERIFY(Journey::waitFor([&] {
            ExplorerListView* l = j->list(0);
            return l && !l->isLoading() && l->currentFolder() && l->currentFolder()->Path != QLatin1String("a/b/c");
        }));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(Journey::waitFor([&] { return j->list(0) && !j->list(0)->isLoading(); }));
        QCOMPARE(j->list(0)->currentFolder()->Path, QStringLiteral("a/b"));
        QVERIFY(j->waitForListing(0, "a/b"));
        QVERIFY(j->rowOf(0, "c") >= 0);
    }

    // The row a menu acts on is shown as the current row while its menu is
    // open; the delete confirmation names the one item (and counts several);
    // Cancel keeps it, Delete removes exactly it.
    void menuRowShownAndDeleteNamesTheItem() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/one.txt", "1"));
        QVERIFY(j->writeFile("work/two.txt", "2"));
        QVERIFY(j->writeFile("work/three.txt", "3"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        QVERIFY(j->rightClickRow(0, "two.txt"));
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(table->shownCurrentRow(), j->rowOf(0, "two.txt"));
        QCOMPARE(table->currentIndex().row(), j->rowOf(0, "two.txt"));
        QVERIFY(j->chooseMenuEntry(t.delete_()));
        QWidget* confirm = j->waitForDialog(QStringLiteral("deleteDialog"));
        QVERIFY(confirm);
        const QString text = dialogprobe::dialogText(confirm);
        QVERIFY2(text.startsWith(t.confirmDeleteItems(1)) && text.endsWith(QLatin1String("\ntwo.txt")), qPrintable(text));
        QVERIFY(j->answerDialog(QStringLiteral("deleteDialog"), t.cancel()));
        QTRY_VERIFY(!dialogprobe::openDialog(QStringLiteral("deleteDialog")));
        QVERIFY(j->exists("work/two.txt"));

        // Two rows chosen with Ctrl: the confirmation counts them and names none.
        QVERIFY(j->clickRow(0, "one.txt", Qt::ControlModifier));
        QVERIFY(j->clickRow(0, "three.txt", Qt::ControlModifier));
        QVERIFY(j->rightClickRow(0, "three.txt"));
        QVERIFY(j->chooseMenuEntry(t.deleteMultipleItems(2)));
        confirm = j->waitForDialog(QStringLiteral("deleteDialog"));
        QVERIFY(confirm);
        const QString many = dialogprobe::dialogText(confirm);
        QVERIFY2(many == t.confirmDeleteItems(2), qPrintable(many));
        QVERIFY(j->answerDialog(QStringLiteral("deleteDialog"), t.delete_()));
        QVERIFY(j->waitForNoFile("work/one.txt"));
        QVERIFY(j->waitForNoFile("work/three.txt"));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->filesBelow("work"), QStringList{"two.txt"});
    }

    // Keys alone: Space selects a file, Ctrl+C takes it, Return opens a
    // folder, Ctrl+V asks before copying. The question answers Return with
    // OK (the file arrives with its bytes, the question's own box stays
    // ticked) and Escape with Cancel (nothing arrives).
    void pasteQuestionAnsweredByKeys_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("copied");
        QTest::newRow("Return confirms") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    }
    void pasteQuestionAnsweredByKeys() {
        QFETCH(int, answer);
        QFETCH(bool, copied);
        const QByteArray bytes("report body \x01\x02 with its own bytes\n");
        QVERIFY(j->writeFile("work/report.txt", bytes));
        QVERIFY(j->makeFolder("work/Documents"));
        SettingsController::instance().updateConfirmDragAndDrop(true);
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListView* list = j->list(0);
        ExplorerListTable* table = list->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        // The pointer rests over the list, where the clipboard keys act.
        j->hoverList(0);
        // The arrows walk to the row that shows `name`.
        const auto goTo = [&](const QString& name) {
            const int row = j->rowOf(0, name);
            for (int i = 0; i < 20 && row >= 0 && table->currentIndex().row() != row; ++i)
                j->key(table->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
            return row >= 0 && table->currentIndex().row() == row;
        };
        list->setSelectedItems({}); // nothing chosen yet
        const auto where = [&] {
            return QStringLiteral("keys on %1, row %2, rows report.txt %3 Documents %4")
                .arg(nameOf(focused()))
                .arg(table->currentIndex().row())
                .arg(j->rowOf(0, QStringLiteral("report.txt")))
                .arg(j->rowOf(0, QStringLiteral("Documents")));
        };
        QVERIFY2(goTo(QStringLiteral("report.txt")), qPrintable(where()));
        j->key(Qt::Key_Space);
        QTRY_VERIFY2(list->selectedItems().size() == 1, qPrintable(where()));
        QCOMPARE(list->selectedItems().first()->Name, QStringLiteral("report.txt"));
        j->key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY2(goTo(QStringLiteral("Documents")), qPrintable(where()));
        j->key(Qt::Key_Return);
        QVERIFY(j->waitForListing(0, "Documents"));
        QTRY_VERIFY2(focused() == j->list(0)->table(), qPrintable(nameOf(focused())));
        j->hoverList(0);
        j->key(Qt::Key_V, Qt::ControlModifier);

        QPointer<QWidget> question = j->waitForDialog(QStringLiteral("confirmDropDialog"));
        QVERIFY(question);
        QTRY_VERIFY2(focused() && question->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        auto* box = question->findChild<QCheckBox*>(QStringLiteral("confirmDragAndDropBox"));
        QVERIFY(box && box->isChecked());
        j->key(Qt::Key(answer));
        QTRY_VERIFY(!question);
        if (copied) {
            QVERIFY(j->waitForFile("work/Documents/report.txt"));
            QVERIFY(j->waitForJobsIdle());
            QCOMPARE(j->readBytes("work/Documents/report.txt"), bytes);
        } else {
            QVERIFY(j->waitForJobsIdle());
            QCOMPARE(j->listFolder("work/Documents"), QStringList());
        }
        QCOMPARE(j->readBytes("work/report.txt"), bytes);
        QCOMPARE(j->filesBelow("work"),
                 copied ? (QStringList{"Documents/report.txt", "report.txt"}) : QStringList{"report.txt"});
        // Neither key touched the question's own setting.
        QVERIFY(SettingsController::instance().state().confirmDragAndDrop);
    }

    // The menu key in a list without a current row opens the shown folder's menu.
    void menuKeyWithoutACurrentRow() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/one.txt", "1"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(QModelIndex());
        QTRY_VERIFY(table->hasFocus());
        j->key(Qt::Key_Menu);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        const QStringList entries = Journey::menuEntries();
        QVERIFY2(!entries.contains(t.delete_()) && !entries.isEmpty(), qPrintable(entries.join(QLatin1Char('|'))));
        QApplication::activePopupWidget()->close();
    }

    // New Folder and Rename from the list's menu key: opened and closed
    // untouched, Escape asks nothing. Opened again and a name typed: Escape
    // asks, the question's Escape keeps the dialog with the name and the keys
    // in its field; Escape again and Discard close it with nothing made or
    // renamed on the disk. A name typed and Return goes to the disk.
    void aTypedNameAsksBeforeItGoes_data() {
        QTest::addColumn<bool>("rename");
        QTest::newRow("new folder") << false;
        QTest::newRow("rename") << true;
    }
    void aTypedNameAsksBeforeItGoes() {
        QFETCH(bool, rename);
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        const auto nameDialog = []() -> QWidget* {
            for (QWidget* d : DialogHost::instance().openDialogs())
                if (d->objectName() == QLatin1String("nameDialog"))
                    return d;
            return nullptr;
        };
        // The menu key on a.txt (Rename) or, with no row the keys are on, on
        // the shown folder (New Folder); the dialog once its field has the keys.
        const auto openDialog = [&]() -> QLineEdit* {
            if (!Journey::waitFor([table] { return focused() == table; })) {
                qWarning("keys on %s, not on the list", qPrintable(nameOf(focused())));
                return nullptr;
            }
            if (rename) {
                const int row = j->rowOf(0, QStringLiteral("a.txt"));
                for (int i = 0; i < 20 && row >= 0 && table->currentIndex().row() != row; ++i)
                    j->key(table->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
                if (row < 0 || table->currentIndex().row() != row)
                    return nullptr;
            } else {
                table->setCurrentIndex(QModelIndex());
            }
            if (!j->chooseMenuEntry(rename ? t.rename() : t.newFolder(), [this] { j->key(Qt::Key_Menu); })) {
                qWarning("no such menu entry; keys on %s", qPrintable(nameOf(focused())));
                return nullptr;
            }
            QWidget* d = j->waitForDialog(QStringLiteral("nameDialog"));
            auto* field = d ? d->findChild<QLineEdit*>(QStringLiteral("nameField")) : nullptr;
            // (The offscreen platform may leave no window active once a menu
            // opened late, from a timer, has closed; a user's window stays active.)
            if (!activeWindow())
                return nullptr;
            if (!field || !Journey::waitFor([field] { return focused() == field; })) {
                qWarning("name dialog %s, keys on %s, active %s popup %s", d ? "open" : "not open", qPrintable(nameOf(focused())),
                         qPrintable(nameOf(QApplication::activeWindow())), qPrintable(nameOf(QApplication::activePopupWidget())));
                return nullptr;
            }
            return field;
        };
        const QStringList before{QStringLiteral("a.txt")};

        QPointer<QLineEdit> field = openDialog();
        QVERIFY(field);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!nameDialog());
        QVERIFY(!question());

        field = openDialog();
        QVERIFY(field);
        QTest::keyClicks(focused(), QStringLiteral("fresh"));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question());
        QCOMPARE(DialogHost::instance().topDialog(), question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(field && nameDialog());
        QCOMPARE(field->text(), QStringLiteral("fresh"));
        QTRY_COMPARE(focused(), static_cast<QWidget*>(field.data()));

        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question());
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo([discard](QWidget* w) { return w == discard; }));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!nameDialog());
        QVERIFY(!question());
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, ""));
        QCOMPARE(j->listFolder("work"), before);

        field = openDialog();
        QVERIFY(field);
        QTest::keyClicks(focused(), QStringLiteral("fresh"));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!nameDialog());
        QVERIFY(!question());
        QVERIFY(j->waitForFile("work/fresh"));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->listFolder("work"), rename ? QStringList{QStringLiteral("fresh")}
                                               : (QStringList{QStringLiteral("a.txt"), QStringLiteral("fresh/")}));
        if (rename)
            QCOMPARE(j->readBytes("work/fresh"), QByteArray("A"));
    }

    // A question (Delete), New Folder by its OK button and the name clash's
    // Keep both, each answered by keys: the keys go from the pressed button
    // straight back to the list (the first control to take them, none of the
    // closing dialog's controls on the way, which a screen reader would read
    // out), and the disk shows the answer.
    void aClosedDialogHandsTheKeysStraightBack_data() {
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("folder");     // where the answer shows
        QTest::addColumn<QStringList>("after");  // that folder's entries once the dialog has done its work
        QTest::newRow("question") << QStringLiteral("deleteDialog") << QStringLiteral("work")
                                  << QStringList{QStringLiteral("b.txt"), QStringLiteral("sub/")};
        QTest::newRow("new folder by OK") << QStringLiteral("nameDialog") << QStringLiteral("work")
                                          << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                         QStringLiteral("fresh/"), QStringLiteral("sub/")};
        QTest::newRow("keep both") << QStringLiteral("nameClashDialog") << QStringLiteral("work/sub")
                                   << QStringList{QStringLiteral("a (1).txt"), QStringLiteral("a.txt")};
    }
    void aClosedDialogHandsTheKeysStraightBack() {
        QFETCH(QString, dialogName);
        QFETCH(QString, folder);
        QFETCH(QStringList, after);
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->writeFile("work/b.txt", "B"));
        QVERIFY(j->writeFile("work/sub/a.txt", "old"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        table->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(table->hasFocus());
        j->hoverList(0);
        const auto goTo = [&](const QString& name) {
            const int row = j->rowOf(0, name);
            for (int i = 0; i < 20 && row >= 0 && table->currentIndex().row() != row; ++i)
                j->key(table->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
            return row >= 0 && table->currentIndex().row() == row;
        };

        QString answerName;  // the object name of the button that answers
        if (dialogName == QLatin1String("deleteDialog")) {
            QVERIFY(goTo(QStringLiteral("a.txt")));
            QVERIFY(j->chooseMenuEntry(t.delete_(), [this] { j->key(Qt::Key_Menu); }));
        } else if (dialogName == QLatin1String("nameDialog")) {
            table->setCurrentIndex(QModelIndex());
            QVERIFY(j->chooseMenuEntry(t.newFolder(), [this] { j->key(Qt::Key_Menu); }));
            answerName = QStringLiteral("confirmButton");
        } else {
            // a.txt taken by Space and Ctrl+C, "sub" opened by Return, Ctrl+V there.
            QVERIFY(goTo(QStringLiteral("a.txt")));
            j->key(Qt::Key_Space);
            QTRY_COMPARE(j->list(0)->selectedItems().size(), 1);
            j->key(Qt::Key_C, Qt::ControlModifier);
            QVERIFY(goTo(QStringLiteral("sub")));
            j->key(Qt::Key_Return);
            QVERIFY(j->waitForListing(0, "sub"));
            table = j->list(0)->table();
            QTRY_VERIFY2(focused() == table, qPrintable(nameOf(focused())));
            j->hoverList(0);
            j->key(Qt::Key_V, Qt::ControlModifier);
            answerName = QStringLiteral("keepBothButton");
        }
        QPointer<QWidget> dialog = j->waitForDialog(dialogName);
        QVERIFY(dialog);
        QVERIFY(activeWindow());
        QTRY_VERIFY2(focused() && dialog->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        if (dialogName == QLatin1String("nameDialog"))
            QTest::keyClicks(focused(), QStringLiteral("fresh"));
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (answerName.isEmpty() ? b->text() == t.delete_() : b->objectName() == answerName)
                answer = b;
        QVERIFY2(answer, qPrintable(answerName));
        QVERIFY(tabTo([answer](QWidget* w) { return w == answer; }));
        // Every control of the dialog and what it stands on, by identity (they are gone once it closes).
        QSet<const QObject*> ofTheDialog{dialog.data()};
        for (QObject* o : dialog->findChildren<QObject*>())
            ofTheDialog.insert(o);
        for (QWidget* w = dialog->parentWidget(); w && !w->isAncestorOf(table); w = w->parentWidget())
            ofTheDialog.insert(w);

        AccessibleEventLog heard;
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QTRY_VERIFY2(focused() == table, qPrintable(nameOf(focused())));
        const QList<const QObject*> focusedAfter = heard.focused();
        QVERIFY(!focusedAfter.isEmpty());
        // (Compared by identity: the first may be gone.)
        QVERIFY2(focusedAfter.first() == static_cast<const QObject*>(table),
                 "the keys went elsewhere before they came back to the list");
        for (const QObject* o : focusedAfter)
            QVERIFY2(!ofTheDialog.contains(o), "a control of the closed dialog took the keys after it closed");

        QVERIFY(j->waitForJobsIdle());
        QTRY_COMPARE(j->listFolder(folder), after);
        if (after.contains(QStringLiteral("a (1).txt")))
            QCOMPARE(j->readBytes("work/sub/a (1).txt"), QByteArray("A"));
        QCOMPARE(j->readBytes("work/sub/a.txt"), QByteArray("old"));
    }

    // Settings opened by keys from its ribbon command: what is changed in it
    // (the language, a plain option) draws the ribbon anew, so the command it
    // was opened from is gone by the time Escape closes it. The keys then go
    // to the new command of that name, and on the way no control of the
    // closing dialog takes them (a screen reader would read one out).
    void aDialogWhoseOpenerIsGoneHandsTheKeysToItsSuccessor_data() {
        QTest::addColumn<QString>("control");  // the object name of what is changed in Settings
        QTest::addColumn<int>("change");       // the key that changes it
        QTest::newRow("language") << QStringLiteral("languageDropdown") << int(Qt::Key_Down);
        QTest::newRow("option") << QStringLiteral("confirmDragAndDropCheckBox") << int(Qt::Key_Space);
    }
    void aDialogWhoseOpenerIsGoneHandsTheKeysToItsSuccessor() {
        QFETCH(QString, control);
        QFETCH(int, change);
        SettingsController& settings = SettingsController::instance();
        const SettingsState was = settings.state();
        const auto restore = qScopeGuard([&settings, was] {
            settings.updateUILanguage(was.uiLanguage);
            settings.updateConfirmDragAndDrop(was.confirmDragAndDrop);
        });
        QVERIFY(activeWindow());
        const QString commandName = QStringLiteral("menuCommand_generalSettings");
        QPointer<QWidget> opener = ribbonCommand(commandName);
        QVERIFY(opener);
        opener->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), opener.data());
        j->key(Qt::Key_Return);
        QPointer<SettingsDialog> dialog = j->waitForDialogOf<SettingsDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY2(focused() && dialog->window() == focused()->window() &&
                         DialogHost::instance().topDialog()->isAncestorOf(focused()),
                     qPrintable(nameOf(focused())));
        // The layer the dialog is shown on: its outermost widget below the window.
        QWidget* bar = j->page()->menuBar();
        QPointer<QWidget> layer = dialog.data();
        while (layer->parentWidget() && !layer->parentWidget()->isAncestorOf(bar))
            layer = layer->parentWidget();
        QVERIFY(!layer->isWindow() && !layer->isAncestorOf(bar));

        QVERIFY2(tabTo([&control](QWidget* w) { return w->objectName() == control; }), qPrintable(control));
        j->key(Qt::Key(change));
        QTRY_VERIFY(settings.state().uiLanguage != was.uiLanguage ||
                    settings.state().confirmDragAndDrop != was.confirmDragAndDrop);
        // The ribbon is drawn anew: the command Settings was opened from is gone.
        QTRY_VERIFY(!opener);
        // The dialog, retranslated where the language changed, still has the keys.
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"));
        QVERIFY(title);
        QTRY_COMPARE(title->text(), AppLocalizations::current().settings());
        QTRY_VERIFY2(focused() && focused()->objectName() == control && layer->isAncestorOf(focused()),
                     qPrintable(nameOf(focused())));
        QVERIFY(dialog->isVisible());
        // Every control of the closing dialog and what it stands on, by identity (they are gone once it closes).
        QSet<const QObject*> ofTheDialog{layer.data()};
        for (QObject* o : layer->findChildren<QObject*>())
            ofTheDialog.insert(o);

        AccessibleEventLog heard;
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        // What took the keys once the dialog closed, with the names a screen reader heard.
        const auto heardFocus = [&heard] {
            QStringList out;
            for (const AccessibleEventLog::Entry& e : heard.entries())
                if (e.type == QAccessible::Focus && e.child < 0)
                    out << QStringLiteral("\"%1\"").arg(e.name);
            return out.join(QStringLiteral(", "));
        };
        const auto onTheNewCommand = [&commandName] {
            QWidget* f = focused();
            return f && f->objectName() == commandName && f->isVisible() && f->isEnabled();
        };
        QTRY_VERIFY2(onTheNewCommand(), qPrintable(nameOf(focused()) + QStringLiteral("; heard: ") + heardFocus()));
        QVERIFY(focused()->window() == j->page()->window());
        const QList<const QObject*> focusedAfter = heard.focused();
        for (const QObject* o : focusedAfter)
            QVERIFY2(!ofTheDialog.contains(o),
                     qPrintable(QStringLiteral("a control of the closing dialog took the keys; heard: ") + heardFocus()));
        QVERIFY2(!focusedAfter.isEmpty() && focusedAfter.first() == static_cast<const QObject*>(focused()),
                 qPrintable(QStringLiteral("the keys went elsewhere first; heard: ") + heardFocus()));
    }
};

QTEST_MAIN(TestJourneyKeyboard)
#include "tst_journey_keyboard.moc"
