// A user who works by keys with a screen reader running, over a real rclone:
// what the reader is told is what the keys did.
//  - The remote wizard: its required fields are described as required; Space
//    on a provider is announced as a check; a provider without options goes
//    on with the same Returns as one with them; Save refused says why.
//  - The file list: after a rename, a paste and a delete by keys the keys stay
//    on the renamed or pasted item, or on the row where the deleted one was
//    (in view), also when it was the last row; Home and End go to the first
//    and last row, on its name.
//  - Return's button is outlined in New Folder, Rename, Create as Alias, the
//    Mount dialog and the job editor; the Mount dialog says why its remote list
//    is empty when every remote is an alias (the journey's two are).
//  - Every focus stop of the Remote Manager, the Mount dialog, Settings, the
//    wizard and the job editor has a name.
#include "controller/fetch_remote_list.h"
#include "controller/remote_controller.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/ui/journey.h"
#include "support/ui/view_checks.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/explorer/alias_remote.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "support/rclone_server.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/jobs/job_manager.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_manager_dialog.h"
#include "view/remote/remote_wizard_widgets.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTreeView>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

// What a screen reader reads as the widget's name.
QString readName(QWidget* w) { return AccessibleEventLog::nameOf(w); }

} // namespace

class TestJourneyKeyboardReader : public JourneyTest {
    Q_OBJECT

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // Tab (as typed) until the focus is on `target`; false when it never gets there.
    bool tabTo(QWidget* target, int limit = 80) {
        for (int i = 0; i < limit && focused() != target; ++i)
            j->key(Qt::Key_Tab);
        return focused() == target;
    }

    // The ribbon command (by object name) pressed by keys.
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
        QWidget* c = command();
        c->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([c] { return focused() == c; }))
            return false;
        j->key(Qt::Key_Return);
        return true;
    }

    // Once round the top dialog by Tab: each stop that has no name a reader
    // can read ("class#object"), and how many stops there were.
    QStringList unnamedStops(QWidget* dialog, int* stops = nullptr) {
        QStringList unnamed;
        QList<QWidget*> seen;
        QWidget* top = DialogHost::instance().topDialog();
        if (!top || !Journey::waitFor([top] { return focused() && top->isAncestorOf(focused()); })) {
            unnamed << QStringLiteral("keys not in the dialog: ") + nameOf(focused());
            return unnamed;
        }
        for (int i = 0; i < 120; ++i) {
            QWidget* f = focused();
            if (!f || !dialog->window()->isAncestorOf(f) || seen.contains(f))
                break;
            seen << f;
            if (readName(f).trimmed().isEmpty())
                unnamed << nameOf(f);
            j->key(Qt::Key_Tab);
        }
        if (stops)
            *stops = int(seen.size());
        return unnamed;
    }

    // The list of panel 0 with the keys in it, on the row that shows `name`.
    bool keysOnRow(const QString& name) {
        ExplorerListTable* table = j->list(0)->table();
        if (!activeWindow())
            return false;
        if (!Journey::waitFor([table] {
                table->setFocus(Qt::TabFocusReason);
                return focused() == table;
            }))
            return false;
        const int row = j->rowOf(0, name);
        for (int i = 0; i < 80 && row >= 0 && table->currentIndex().row() != row; ++i)
            j->key(table->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        return row >= 0 && table->currentIndex().row() == row;
    }

    // The keys' row of panel 0 shows `name`, on its name cell, in view.
    // (Where the focus goes as a dialog closes is the dialog layer's.)
    bool keysStayOn(const QString& name, QString* why) {
        ExplorerListTable* table = j->list(0)->table();
        const bool ok = Journey::waitFor([&] {
            const QModelIndex current = table->currentIndex();
            return current.isValid() && current.row() == j->rowOf(0, name) &&
                   current.column() == ExplorerListModel::nameColumn &&
                   table->viewport()->rect().contains(table->visualRect(current));
        });
        const QModelIndex current = table->currentIndex();
        *why = QStringLiteral("keys on %1, row %2 column %3 (\"%4\"), %5 at row %6, in view: %7")
                   .arg(nameOf(focused()))
                   .arg(current.row())
                   .arg(current.column())
                   .arg(current.siblingAtColumn(0).data().toString(), name)
                   .arg(j->rowOf(0, name))
                   .arg(table->viewport()->rect().contains(table->visualRect(current)));
        return ok;
    }

private slots:
    // New Remote by keys, as a reader hears it. "alias" chosen by Space (a
    // state change of its row), Return goes on to its option, which is
    // described as required until typed into. Back, "memory" (no options) by
    // Space, Return: the keys are on Next, not on "Show advanced options", so
    // the next Return goes on to the name as it did for "alias". The empty
    // name is described as required; Return goes to the Save page, which tells
    // what is missing, and Save refused tells it again; nothing is saved.
    // The name typed, Save by Return makes the remote.
    void wizardTellsTheReaderWhatTheKeysDid() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_newRemoteMenuBar")));
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        AccessibleEventLog log;
        QListView* list = wizard->providerList();
        QTRY_VERIFY(wizard->shownProviderNames().contains(QStringLiteral("memory")));
        const auto keysOnProvider = [&](const QString& name) {
            if (!tabTo(list))
                return false;
            const int row = int(wizard->shownProviderNames().indexOf(name));
            j->key(Qt::Key_Home);
            for (int i = 0; i < 200 && list->currentIndex().row() != row; ++i)
                j->key(Qt::Key_Down);
            return list->currentIndex().row() == row;
        };
        const auto checkedRowNames = [&] { return log.names(list, QAccessible::StateChanged); };

        QVERIFY(keysOnProvider(QStringLiteral("alias")));
        log.clear();
        j->key(Qt::Key_Space);
        QCOMPARE(wizard->selectedProvider().name, QStringLiteral("alias"));
        QVERIFY2(checkedRowNames().contains(QStringLiteral("alias")), qPrintable(checkedRowNames().join(u'|')));
        QCOMPARE(wizard->currentPage(), 1);
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 2);
        LabeledField* remote = wizard->optionField(QStringLiteral("remote"));
        QVERIFY(remote);
        QTRY_VERIFY2(focused() == remote->edit(), qPrintable(nameOf(focused())));
        QCOMPARE(remote->edit()->accessibleDescription(), t.thisFieldIsRequired());
        log.clear();
        QTest::keyClicks(remote->edit(), j->localPath(QStringLiteral("work")));
        QCOMPARE(remote->edit()->accessibleDescription(), QString());
        QVERIFY(log.count(remote->edit(), QAccessible::DescriptionChanged) >= 1);

        // Back to the providers by keys; "memory" has no option to fill in.
        QVERIFY(tabTo(wizard->findChild<QWidget*>(QStringLiteral("backButton"))));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 1);
        QVERIFY(keysOnProvider(QStringLiteral("memory")));
        log.clear();
        j->key(Qt::Key_Space);
        QCOMPARE(wizard->selectedProvider().name, QStringLiteral("memory"));
        QVERIFY2(checkedRowNames().contains(QStringLiteral("memory")), qPrintable(checkedRowNames().join(u'|')));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 2);
        QTRY_VERIFY2(focused() == wizard->findChild<QWidget*>(QStringLiteral("nextButton")), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 3);
        QVERIFY(!wizard->advancedShown());
        auto* name = wizard->findChild<LabeledField*>(QStringLiteral("nameField"));
        QTRY_VERIFY2(focused() == name->edit(), qPrintable(nameOf(focused())));
        QCOMPARE(name->edit()->accessibleDescription(), t.thisFieldIsRequired());

        // Return with no name: the Save page tells what is missing, and so does a refused Save.
        log.clear();
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 4);
        QTRY_VERIFY2(focused() == wizard->findChild<QWidget*>(QStringLiteral("saveButton")), qPrintable(nameOf(focused())));
        QWidget* missing = wizard->findChild<QWidget*>(QStringLiteral("missingList"));
        QVERIFY(missing && missing->isVisible());
        QCOMPARE(AccessibleEventLog::roleOf(missing), QAccessible::AlertMessage);
        QVERIFY2(readName(missing).contains(t.remoteName()) && readName(missing).contains(t.thisFieldIsRequired()),
                 qPrintable(readName(missing)));
        QTRY_VERIFY(log.count(missing, QAccessible::Alert) >= 1);
        const int told = log.count(missing, QAccessible::Alert);
        j->key(Qt::Key_Return);
        QTRY_COMPARE(log.count(missing, QAccessible::Alert), told + 1);
        QVERIFY(wizard);
        QCOMPARE(wizard->currentPage(), 4);
        QVERIFY(!wizard->isLoading());

        // The name typed: Save by Return makes the remote.
        QVERIFY(tabTo(wizard->findChild<QWidget*>(QStringLiteral("backButton"))));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 3);
        QTRY_VERIFY2(focused() == name->edit(), qPrintable(nameOf(focused())));
        QTest::keyClicks(name->edit(), QStringLiteral("keyedmem"));
        QCOMPARE(name->edit()->accessibleDescription(), QString());
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 4);
        QTRY_VERIFY(wizard->isReady());
        j->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 30000);
        QVERIFY(Journey::waitFor([] { return bool(FetchRemoteList::instance().getRemoteItem(QStringLiteral("keyedmem"))); }));
        QSettings conf(j->server().configPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QStringLiteral("keyedmem/type")).toString(), QStringLiteral("memory"));
        // The journey's remotes are aliases only again (the Mount dialog's test needs that).
        bool deleted = false;
        QCoro::connect(RemoteController::instance().deleteRemote(QStringLiteral("keyedmem")), this,
                       [&deleted](bool ok) { deleted = ok; });
        QTRY_VERIFY(deleted);
        QVERIFY(Journey::waitFor([] { return !FetchRemoteList::instance().getRemoteItem(QStringLiteral("keyedmem")); }));
    }

    // The file list by keys over many rows: End and Home go to the last and
    // first row on its name; a rename keeps the keys on the renamed item (in
    // view), a paste moves them to the pasted item, a delete leaves them on
    // the row where the deleted item was. Each step checked on the disk.
    void fileListKeepsTheKeysRow() {
        const AppLocalizations& t = AppLocalizations::current();
        for (int i = 0; i < 60; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->writeFile("work/sub/pasted.txt", "pasted bytes"));
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        QString why;

        // End and Home: the last and first row, on the name.
        QVERIFY(keysOnRow(QStringLiteral("f05.txt")));
        j->key(Qt::Key_Right);
        j->key(Qt::Key_End);
        QCOMPARE(table->currentIndex().row(), table->model()->rowCount() - 1);
        QCOMPARE(table->currentIndex().column(), int(ExplorerListModel::nameColumn));
        QVERIFY(table->viewport()->rect().contains(table->visualRect(table->currentIndex())));
        j->key(Qt::Key_Right);
        j->key(Qt::Key_Home);
        QCOMPARE(table->currentIndex().row(), 0);
        QCOMPARE(table->currentIndex().column(), int(ExplorerListModel::nameColumn));

        // Rename f50.txt (far down) by the menu key: the keys stay on it.
        QVERIFY(keysOnRow(QStringLiteral("f50.txt")));
        QVERIFY(j->chooseMenuEntry(t.rename(), [this] { j->key(Qt::Key_Menu); }));
        QVERIFY(j->typeIntoDialog(QStringLiteral("nameDialog"), QStringLiteral("f50-renamed.txt"), Qt::Key_Return));
        QVERIFY(j->waitForFile("work/f50-renamed.txt"));
        QVERIFY(j->waitForNoFile("work/f50.txt"));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY2(keysStayOn(QStringLiteral("f50-renamed.txt"), &why), qPrintable(why));

        // Copy sub/pasted.txt by keys, paste it here: the keys go to it.
        QVERIFY(keysOnRow(QStringLiteral("sub")));
        j->key(Qt::Key_Return);
        QVERIFY(j->waitForListing(0, "sub"));
        QVERIFY(keysOnRow(QStringLiteral("pasted.txt")));
        j->key(Qt::Key_Space);
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 1);
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        QVERIFY(keysOnRow(QStringLiteral("..")));
        j->key(Qt::Key_Return);
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(keysOnRow(QStringLiteral("f10.txt")));
        j->hoverList(0);
        j->key(Qt::Key_V, Qt::ControlModifier);
        QVERIFY(j->waitForFile("work/pasted.txt"));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->readBytes("work/pasted.txt"), QByteArray("pasted bytes"));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY2(keysStayOn(QStringLiteral("pasted.txt"), &why), qPrintable(why));

        // Delete f30.txt: the keys stay on its row, now f31.txt.
        QVERIFY(keysOnRow(QStringLiteral("f30.txt")));
        const int row = table->currentIndex().row();
        QVERIFY(j->chooseMenuEntry(t.delete_(), [this] { j->key(Qt::Key_Menu); }));
        QVERIFY(j->answerDialog(QStringLiteral("deleteDialog"), t.delete_()));
        QVERIFY(j->waitForNoFile("work/f30.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, ""));
        QCOMPARE(j->rowOf(0, QStringLiteral("f31.txt")), row);
        QVERIFY2(keysStayOn(QStringLiteral("f31.txt"), &why), qPrintable(why));

        // Nothing else changed on the disk.
        QVERIFY(j->exists("work/f31.txt") && j->exists("work/f29.txt") && j->exists("work/sub/pasted.txt"));
        QCOMPARE(j->listFolder("work").size(), 60 - 1 + 1 + 1); // the 60 files (one renamed) less the deleted, pasted.txt, sub/
    }

    // Delete the item of the last row by keys: the keys stay on the row where
    // it was, now the last row (on its name, in view), not past the end; Down
    // stays there, Up goes to the row above it.
    void fileListKeepsTheKeysRowAfterDeletingTheLastRow() {
        const AppLocalizations& t = AppLocalizations::current();
        for (int i = 1; i <= 8; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/n%1.txt").arg(i), "x"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        ExplorerListTable* table = j->list(0)->table();
        QString why;

        QVERIFY(keysOnRow(QStringLiteral("n1.txt")));
        j->key(Qt::Key_End);
        const int lastRow = table->model()->rowCount() - 1;
        QCOMPARE(table->currentIndex().row(), lastRow);
        QCOMPARE(j->rowOf(0, QStringLiteral("n8.txt")), lastRow);
        QCOMPARE(j->rowOf(0, QStringLiteral("n7.txt")), lastRow - 1);

        QVERIFY(j->chooseMenuEntry(t.delete_(), [this] { j->key(Qt::Key_Menu); }));
        QVERIFY(j->answerDialog(QStringLiteral("deleteDialog"), t.delete_()));
        QVERIFY(j->waitForNoFile("work/n8.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(0, ""));
        QTRY_COMPARE(table->model()->rowCount(), lastRow);
        QCOMPARE(j->rowOf(0, QStringLiteral("n7.txt")), lastRow - 1);
        QVERIFY2(keysStayOn(QStringLiteral("n7.txt"), &why), qPrintable(why));
        // The keys back in the list (where the focus goes as the dialog closes
        // is the dialog layer's); giving it the focus keeps its row.
        QVERIFY(activeWindow());
        QVERIFY(Journey::waitFor([table] {
            table->setFocus(Qt::TabFocusReason);
            return focused() == table;
        }));
        QVERIFY2(keysStayOn(QStringLiteral("n7.txt"), &why), qPrintable(why));

        // Down from the last row stays on it; Up goes to n6.txt, Down back.
        j->key(Qt::Key_Down);
        QVERIFY2(keysStayOn(QStringLiteral("n7.txt"), &why), qPrintable(why));
        j->key(Qt::Key_Up);
        QVERIFY2(keysStayOn(QStringLiteral("n6.txt"), &why), qPrintable(why));
        j->key(Qt::Key_Down);
        QVERIFY2(keysStayOn(QStringLiteral("n7.txt"), &why), qPrintable(why));

        // Only n8.txt went from the disk.
        QCOMPARE(j->listFolder("work"), (QStringList{"n1.txt", "n2.txt", "n3.txt", "n4.txt", "n5.txt", "n6.txt", "n7.txt"}));
    }

    // New Folder and Rename (by the list's menu key): the
    // keys in the name field, Return's button outlined 3:1 against the dialog.
    void returnsButtonIsOutlinedInNameDialogs_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        QTest::newRow("new folder") << "newFolder" << "nameDialog" << "confirmButton";
        QTest::newRow("rename") << "rename" << "nameDialog" << "confirmButton";
        // (Create as Alias has no such button: Return in its name field creates nothing,
        // which tst_path_suggestions checks.)
    }
    void returnsButtonIsOutlinedInNameDialogs() {
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(QString, button);
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->makeFolder("work/folder"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(activeWindow());
        const QString entry = command == QLatin1String("newFolder") ? t.newFolder()
                              : command == QLatin1String("rename") ? t.rename()
                                                                    : t.createAsAlias();
        if (command == QLatin1String("createAsAlias")) {
            // (Its star button is off on an alias remote's tab, as both of the journey's are.)
            CreateAliasDialog::show(0, j->list(0)->currentFolder(), QStringLiteral("shortcut"));
        } else {
            QVERIFY(keysOnRow(QStringLiteral("a.txt")));
            if (command == QLatin1String("newFolder"))
                j->list(0)->table()->setCurrentIndex(QModelIndex());
            QVERIFY(j->chooseMenuEntry(entry, [this] { j->key(Qt::Key_Menu); }));
        }
        QPointer<QWidget> d = j->waitForDialog(dialog);
        QVERIFY(d);
        // (The offscreen platform may leave no window active once a menu has closed.)
        QVERIFY(activeWindow());
        QTRY_VERIFY2(qobject_cast<QLineEdit*>(focused()) && d->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        auto* b = d->findChild<QAbstractButton*>(button);
        QVERIFY(b);
        QVERIFY(DialogHost::returnPresses(b));
        const QRect edge(0, b->height() / 2 - 6, 8, 12);
        double marked = 0;
        QTRY_VERIFY2((marked = uitest::markContrast(j->page()->window(), b, edge, 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!d);
        QCOMPARE(j->listFolder("work"), (QStringList{"a.txt", "folder/"}));
    }

    // The Mount dialog over alias remotes only: its list is empty and says
    // why, in words read with the list; Save is Return's button, outlined.
    void mountDialogSaysWhyItsListIsEmpty() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_mountManagerMenuBar")));
        QPointer<MountManagerDlg> manager = j->waitForDialogOf<MountManagerDlg>();
        QVERIFY(manager);
        QVERIFY(tabTo(manager->findChild<QWidget*>(QStringLiteral("newMountButton"))));
        j->key(Qt::Key_Return);
        QPointer<MountDialog> mount = j->waitForDialogOf<MountDialog>();
        QVERIFY(mount);
        auto* combo = mount->findChild<QComboBox*>(QStringLiteral("remoteCombo"));
        QVERIFY(combo);
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        QVERIFY2(entries.isEmpty(), qPrintable(entries.join(u'|')));
        auto* note = mount->findChild<QLabel*>(QStringLiteral("onlyAliasRemotesNote"));
        QVERIFY(note);
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->text(), t.mountOnlyAliasRemotes());
        QCOMPARE(combo->accessibleDescription(), t.mountOnlyAliasRemotes());
        auto* save = mount->findChild<QAbstractButton*>(QStringLiteral("saveButton"));
        QVERIFY(save);
        auto* path = mount->findChild<QLineEdit*>(QStringLiteral("remotePathField"));
        QVERIFY(path && tabTo(path));
        QVERIFY(DialogHost::returnPresses(save));
        const QRect edge(0, save->height() / 2 - 6, 8, 12);
        double marked = 0;
        QTRY_VERIFY2((marked = uitest::markContrast(j->page()->window(), save, edge, 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));
        // For looking at by eye (build/tests/grabs).
        QDir().mkpath(QStringLiteral("grabs"));
        QVERIFY(j->page()->window()->grab().save(QStringLiteral("grabs/mount-only-aliases.png")));
    }

    // The job editor: Next is Return's button while the keys are in a field,
    // outlined; Return in the pattern field adds the pattern and stays on
    // the step. Its filter tree is named, and Space on a row is announced.
    void jobEditorReturnAndFilterTree() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_jobManager")));
        auto* manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QVERIFY(tabTo(manager->findChild<QWidget*>(QStringLiteral("addButton"))));
        j->key(Qt::Key_Space);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        auto* nameField = editor->findChild<QLineEdit*>(QStringLiteral("jobNameField"));
        if (!nameField)
            nameField = editor->stepContent(1)->findChild<QLineEdit*>();
        QVERIFY(nameField && tabTo(nameField));
        CustomFilledButton* next = editor->actionButton(QStringLiteral("next"));
        QVERIFY(next);
        QVERIFY(DialogHost::returnPresses(next));
        const QRect edge(0, next->height() / 2 - 6, 8, 12);
        double marked = 0;
        QTRY_VERIFY2((marked = uitest::markContrast(j->page()->window(), next, edge, 0)) >= 3.0,
                     qPrintable(QStringLiteral("Return's button: %1:1").arg(marked, 0, 'f', 2)));

        // The filter step: the tree named; Space on a row is a state change.
        editor->state().selectStep(3);
        editor->refresh();
        auto* tree = editor->findChild<QTreeView*>(QStringLiteral("filterTree"));
        QVERIFY(tree);
        QTRY_VERIFY(tree->isVisible());
        QCOMPARE(readName(tree), t.filter());
        QVERIFY(tabTo(tree));
        if (!tree->currentIndex().isValid())
            j->key(Qt::Key_Down);
        QVERIFY(tree->currentIndex().isValid());
        const QPersistentModelIndex row = tree->currentIndex();
        const QVariant before = row.data(Qt::CheckStateRole);
        AccessibleEventLog log;
        j->key(Qt::Key_Space);
        QVERIFY(row.data(Qt::CheckStateRole) != before);
        QCOMPARE(log.count(tree, QAccessible::StateChanged), 1);
        QCOMPARE(log.names(tree, QAccessible::StateChanged).value(0), row.data(Qt::DisplayRole).toString());

        // Return in the pattern field adds it and stays on the step.
        auto* pattern = editor->findChild<QLineEdit*>(QStringLiteral("othersField"));
        QVERIFY(pattern && tabTo(pattern));
        QTest::keyClicks(pattern, QStringLiteral("*.iso"));
        const int step = editor->state().currentStep;
        j->key(Qt::Key_Return);
        QTRY_VERIFY(editor->state().othersGroup->childNames().contains(QStringLiteral("*.iso")));
        QCOMPARE(editor->state().currentStep, step);
        QVERIFY(editor);
    }

    // Once round each dialog by Tab: every stop has a name a reader reads.
    void everyFocusStopIsNamed_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("remote manager") << "remoteManagerMenuBar";
        QTest::newRow("mount dialog") << "mountManagerMenuBar";
        QTest::newRow("settings") << "generalSettings";
        QTest::newRow("remote wizard") << "newRemoteMenuBar";
        QTest::newRow("job editor") << "jobManager";
    }
    void everyFocusStopIsNamed() {
        QFETCH(QString, command);
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_") + command));
        QWidget* dialog = nullptr;
        QStringList unnamed;
        int stops = 0;
        if (command == QLatin1String("mountManagerMenuBar")) {
            auto* manager = j->waitForDialogOf<MountManagerDlg>();
            QVERIFY(manager && tabTo(manager->findChild<QWidget*>(QStringLiteral("newMountButton"))));
            j->key(Qt::Key_Return);
            dialog = j->waitForDialogOf<MountDialog>();
            QVERIFY(dialog);
            unnamed = unnamedStops(dialog, &stops);
        } else if (command == QLatin1String("jobManager")) {
            auto* manager = j->waitForDialogOf<JobManager>();
            QVERIFY(manager && tabTo(manager->findChild<QWidget*>(QStringLiteral("addButton"))));
            j->key(Qt::Key_Space);
            auto* editor = j->waitForDialogOf<SyncJobDlg>();
            QVERIFY(editor);
            for (int step = 1; step <= 4; ++step) {
                editor->state().selectStep(step);
                editor->refresh();
                int n = 0;
                for (const QString& u : unnamedStops(editor, &n))
                    unnamed << QStringLiteral("step %1: ").arg(step) + u;
                stops += n;
            }
        } else if (command == QLatin1String("newRemoteMenuBar")) {
            auto* wizard = j->waitForDialogOf<RemoteConfigDialog>();
            QVERIFY(wizard);
            QTRY_VERIFY(wizard->shownProviderNames().contains(QStringLiteral("alias")));
            wizard->onSelectedProvider(int(wizard->shownProviderNames().indexOf(QStringLiteral("alias"))));
            for (int page = 1; page <= 4; ++page) {
                wizard->goToPage(page);
                int n = 0;
                for (const QString& u : unnamedStops(wizard, &n))
                    unnamed << QStringLiteral("page %1: ").arg(page) + u;
                stops += n;
            }
        } else {
            if (command == QLatin1String("remoteManagerMenuBar"))
                dialog = j->waitForDialogOf<RemoteManagerDialog>();
            else
                dialog = j->waitForDialogOf<SettingsDialog>();
            QVERIFY(dialog);
            unnamed = unnamedStops(dialog, &stops);
        }
        QVERIFY2(stops >= 2, qPrintable(QStringLiteral("%1 stops").arg(stops)));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestJourneyKeyboardReader)
#include "tst_journey_keyboard_reader.moc"
