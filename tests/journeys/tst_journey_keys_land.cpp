// Where the keys land after the user made or pasted something, by every path,
// over a real rclone, each step checked on the disk:
//  - a paste through a row's menu into the folder on screen, also when a name
//    clashes and the user keeps both: the keys on the pasted item (under the
//    name the clash gave it), not on the row the menu was opened on;
//  - New Folder from the menu key: the keys on the new folder;
//  - the remote wizard's Save by keys: every control the keys pass is
//    named, and they end on the command that opened the wizard;
//  - Space on ".." ticks every row, and the reader is told: the ".." cell's
//    check box changed (here through the program's own hook;
//    tst_journey_keys_heard_atspi hears it on the accessibility bus).
#include "controller/fetch_remote_list.h"
#include "controller/provider/settings_controller.h"
#include "controller/remote_controller.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/table_announcer.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/remote/remote_config_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSettings>
#include <QTest>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName()
             : QStringLiteral("none");
}

} // namespace

class TestJourneyKeysLand : public JourneyTest {
    Q_OBJECT

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // The list of panel 0 with the keys in it, on the row that shows `name`.
    bool keysOnRow(const QString& name) {
        ExplorerListTable* table = j->list(0)->table();
        if (!activeWindow()) return false;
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

    // The keys are in panel 0's list, on the name of the row that shows `name`, in view.
    bool keysLandOn(const QString& name, QString* why) {
        const bool ok = Journey::waitFor([&] {
            ExplorerListTable* table = j->list(0)->table();
            const QModelIndex current = table->currentIndex();
            // (The window's own focus: offscreen, no window may be active once a dialog has closed.)
            return j->page()->window()->focusWidget() == table && current.isValid() &&
                   current.row() == j->rowOf(0, name) && current.column() == ExplorerListModel::nameColumn &&
                   table->viewport()->rect().contains(table->visualRect(current));
        });
        ExplorerListTable* table = j->list(0)->table();
        const QModelIndex current = table->currentIndex();
        *why = QStringLiteral("keys on %1, row %2 column %3 (\"%4\"); \"%5\" at row %6")
                   .arg(nameOf(j->page()->window()->focusWidget()))
                   .arg(current.row())
                   .arg(current.column())
                   .arg(current.siblingAtColumn(0).data().toString(), name)
                   .arg(j->rowOf(0, name));
        return ok;
    }

private slots:
    // New Remote by keys: after the name, Return goes to the Save page and
    // Return saves. Every control the keys are on meanwhile has a name a
    // reader reads (no unnamed box of the page that goes, the waiting layer
    // says it is loading), and once the wizard has closed they are back on
    // the command that opened it. rclone's configuration holds the remote.
    void theWizardsSaveLeavesTheKeysOnNamedControls() {
        QVERIFY(activeWindow());
        QWidget* bar = j->page()->menuBar();
        const auto shown = [bar]() -> QWidget* {
            for (QWidget* w : bar->findChildren<QWidget*>(QStringLiteral("menuCommand_newRemoteMenuBar")))
                if (w->isVisible()) return w;
            return nullptr;
        };
        for (int tab = 0; !shown(); ++tab) {
            QWidget* header = bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab));
            if (!header) break;
            Journey::click(header);
            Journey::waitFor(
                [&] {
                    return shown() || !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1));
                },
                5000);
        }
        QWidget* command = shown();
        QVERIFY(command);
        command->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused() == command);
        j->key(Qt::Key_Return);
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QListView* list = wizard->providerList();
        QTRY_VERIFY(wizard->shownProviderNames().contains(QStringLiteral("memory")));
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused() == list);
        list->setCurrentIndex(
            list->model()->index(int(wizard->shownProviderNames().indexOf(QStringLiteral("memory"))), 0));
        j->key(Qt::Key_Space);
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 2);
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 3);
        QTRY_VERIFY(qobject_cast<QLineEdit*>(focused()));
        QTest::keyClicks(focused(), QStringLiteral("landedmem"));

        QStringList unnamed;
        const auto watch =
            QObject::connect(qApp, &QApplication::focusChanged, [&unnamed](QWidget*, QWidget* now) {
                if (now && AccessibleEventLog::nameOf(now).trimmed().isEmpty()) unnamed << nameOf(now);
            });
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 4);
        QTRY_VERIFY(wizard->isReady());
        j->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 30000);
        QVERIFY(Journey::waitFor(
            [] { return bool(FetchRemoteList::instance().getRemoteItem(QStringLiteral("landedmem"))); }));
        QTRY_VERIFY2(j->page()->window()->focusWidget() == command,
                     qPrintable(nameOf(j->page()->window()->focusWidget())));
        QObject::disconnect(watch);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
        QSettings conf(j->server().configPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QStringLiteral("landedmem/type")).toString(), QStringLiteral("memory"));
        // The journey's remotes are the two aliases again.
        bool deleted = false;
        QCoro::connect(RemoteController::instance().deleteRemote(QStringLiteral("landedmem")), this,
                       [&deleted](bool ok) { deleted = ok; });
        QTRY_VERIFY(deleted);
    }

    // m.txt copied by its row's menu, pasted by the menu of another row of a
    // folder of 30 files: the keys go to the pasted file once it is listed.
    // When the folder holds an m.txt already, "Keep both" pastes it as
    // "m (1).txt" and the keys go to that one, not to the old m.txt.
    void aMenuPasteLeavesTheKeysOnThePastedItem_data() {
        QTest::addColumn<bool>("clash");
        QTest::newRow("paste") << false;
        QTest::newRow("keep both") << true;
    }
    void aMenuPasteLeavesTheKeysOnThePastedItem() {
        QFETCH(bool, clash);
        const AppLocalizations& t = AppLocalizations::current();
        SettingsController::instance().updateConfirmDragAndDrop(false);
        for (int i = 0; i < 30; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/dst/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->writeFile("work/src/m.txt", "pasted bytes"));
        if (clash) QVERIFY(j->writeFile("work/dst/m.txt", "old bytes"));
        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(activeWindow());
        QVERIFY(j->rightClickRow(0, "m.txt"));
        QVERIFY(j->chooseMenuEntry(t.copy()));
        QVERIFY(j->doubleClickRow(0, ".."));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(j->doubleClickRow(0, "dst"));
        QVERIFY(j->waitForListing(0, "dst"));
        QVERIFY(keysOnRow(QStringLiteral("f05.txt")));

        // The menu of another row: its Paste goes into the folder shown.
        QVERIFY(j->rightClickRow(0, "f20.txt"));
        QVERIFY(j->chooseMenuEntry(t.pasteMultipleItems(1)));
        const QString pasted = clash ? QStringLiteral("m (1).txt") : QStringLiteral("m.txt");
        if (clash) {
            // The question opens with the keys on Keep both: Return presses it.
            QPointer<QWidget> question = j->waitForDialog(QStringLiteral("nameClashDialog"));
            QVERIFY(question);
            QVERIFY(activeWindow());
            auto* keepBoth = question->findChild<QAbstractButton*>(QStringLiteral("keepBothButton"));
            QVERIFY(keepBoth);
            QTRY_VERIFY2(focused() == keepBoth, qPrintable(nameOf(focused())));
            j->key(Qt::Key_Return);
            QTRY_VERIFY(!question || !question->isVisible());
        }
        QVERIFY(j->waitForFile(QStringLiteral("work/dst/") + pasted));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(activeWindow());
        QVERIFY(j->waitForListing(0, "dst"));
        QString why;
        QVERIFY2(keysLandOn(pasted, &why), qPrintable(why));

        // On the disk: the pasted bytes under that name, the old file as it was, the source kept.
        QCOMPARE(j->readBytes(QStringLiteral("work/dst/") + pasted), QByteArray("pasted bytes"));
        if (clash) QCOMPARE(j->readBytes("work/dst/m.txt"), QByteArray("old bytes"));
        QCOMPARE(j->listFolder("work/dst").size(), 30 + 1 + (clash ? 1 : 0));
        QCOMPARE(j->listFolder("work/src"), QStringList{"m.txt"});
        QCOMPARE(j->readBytes("work/src/m.txt"), QByteArray("pasted bytes"));
    }

    // New Folder from the menu key on a row far down: once the folder is
    // made and listed, the keys are on it (folders come first), not on the
    // row they were on. A path "Fresh/inner" makes both; the keys go to Fresh.
    void newFolderTakesTheKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("folder") << QStringLiteral("Fresh");
        QTest::newRow("path") << QStringLiteral("Fresh/inner");
    }
    void newFolderTakesTheKeys() {
        QFETCH(QString, typed);
        const AppLocalizations& t = AppLocalizations::current();
        for (int i = 0; i < 30; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->makeFolder("work/Apples"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(keysOnRow(QStringLiteral("f25.txt")));
        QVERIFY(j->chooseMenuEntry(t.newFolder(), [this] { j->key(Qt::Key_Menu); }));
        QVERIFY(j->typeIntoDialog(QStringLiteral("nameDialog"), typed, Qt::Key_Return));
        QVERIFY(j->waitForFile(QStringLiteral("work/") + typed));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(activeWindow());
        QVERIFY(j->waitForListing(0, ""));
        QString why;
        QVERIFY2(keysLandOn(QStringLiteral("Fresh"), &why), qPrintable(why));
        QVERIFY(QFileInfo(j->localPath(QStringLiteral("work/") + typed)).isDir());
        QCOMPARE(j->listFolder("work").size(), 30 + 2);
        QCOMPARE(j->listFolder("work/Apples"), QStringList());
    }

    // Space on ".." ticks all 40 files, Space again clears them: each time the
    // ".." cell is told to have changed its check box, which says checked, then not.
    void spaceOnDotDotIsTold() {
        for (int i = 0; i < 40; ++i)
            QVERIFY(j->writeFile(QStringLiteral("work/many/s%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x"));
        QVERIFY(j->openFolder(0, Journey::kWork, "many"));
        QVERIFY(keysOnRow(QStringLiteral("..")));
        ExplorerListTable* table = j->list(0)->table();
        const int dotDot =
            components::accessibleCellIndex(table, table->model()->index(0, ExplorerListModel::nameColumn));
        QVERIFY(dotDot >= 0);
        const auto toldChecked = [&](const AccessibleEventLog& log) {
            QList<bool> out;
            for (const AccessibleEventLog::Entry& e : log.of(table, QAccessible::StateChanged))
                if (e.child == dotDot && e.changed.checked)
                    out << QAccessible::queryAccessibleInterface(table)->child(dotDot)->state().checked;
            return out;
        };
        for (const bool ticked : {true, false}) {
            AccessibleEventLog log;
            j->key(Qt::Key_Space);
            QTRY_COMPARE(j->list(0)->selectedItems().size(), ticked ? 40 : 0);
            QTRY_COMPARE(toldChecked(log), QList<bool>{ticked});
        }
        QCOMPARE(j->listFolder("work/many").size(), 40);
    }
};

QTEST_MAIN(TestJourneyKeysLand)
#include "tst_journey_keys_land.moc"
