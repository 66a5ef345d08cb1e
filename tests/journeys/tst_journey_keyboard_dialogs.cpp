// A user who works by keyboard alone in the program's multi-step dialogs, over
// a real rclone: Return after Return goes through the job editor's steps and
// Simulate without the focus ever falling to the close button; closing a
// dialog that holds typed input asks first (Escape and the cross alike), one
// that holds none closes at once; the remote wizard's option fields are
// reached by Tab and typed into, and an alias remote is made by keys only; a
// saved remote's option retyped in the wizard is kept by the same question;
// after the Connection Manager was open, a panel still lists its folder, and
// the manager keeps the keys where they were when it rebuilds its cards, and
// a button held down meanwhile keeps its click; the Remote Manager, reading
// the remote list again, keeps the keys on a card's Edit and a Space held
// there opens the wizard, also when held past the manager's next look (the
// grid then follows once it is let go); keys on the "+" tile stay on the new
// one, and Space there opens the wizard for a new remote. A screen reader hears the
// job manager's job under the keys, chosen, and hears a job open and close.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/components/custom_filled_button.h"
#include "view/jobs/job_manager.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/folder_browser.h"
#include "view/mount_and_sync/scheduling_widget.h"
#include "view/settings/connection_manager_dlg.h"
#include "view/settings/connection_new_dlg.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/remote/remote_config_dialog.h"
#include "view/remote/remote_panel.h"
#include "view/remote/remote_wizard_widgets.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() : QStringLiteral("none");
}

QStringList remoteNames() {
    QStringList names;
    for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
        names << r->currentRemoteName;
    return names;
}

// The text of a storage row of the job editor ("remote:path"), in full as its tooltip.
QString rowLocation(QWidget* row) {
    auto* where = row ? row->findChild<QLabel*>(QStringLiteral("remotePath")) : nullptr;
    return where ? where->toolTip() : QString();
}

// A saved job of the selected connection from work:src to work:dst with the
// extra destination work:`extra`; its id.
qint64 saveJobWithExtraDestination(const QString& title, const QString& extra) {
    Job parent;
    parent.setTitle(title);
    parent.setType(7);
    parent.setSrcRemote(QStringLiteral("work"));
    parent.setSrcPath(QStringLiteral("src"));
    parent.setDstRemote(QStringLiteral("work"));
    parent.setDstPath(QStringLiteral("dst"));
    parent.setConfigJson(QStringLiteral(R"({"createEmptyDir":true})"));
    parent.setConnectionName(ConnectionController::instance().selectedConnection()->displayName);
    Job child = parent;
    child.setDstPath(extra);
    child.setIsChildJob(QStringLiteral("true"));
    const DbResult<qint64> childId = Job::insert(child);
    if (!childId.ok())
        return -1;
    parent.setIsChildJob(QStringLiteral("false"));
    parent.setAnotherAddTargetList(QStringLiteral("[%1]").arg(childId.value()));
    const DbResult<qint64> id = Job::insert(parent);
    if (!id.ok() || !Job::updateParentId(childId.value(), id.value()).ok())
        return -1;
    return id.value();
}

// The open dialog's confirmation question, or null.
QWidget* question() {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == QLatin1String("confirmDialog"))
            return d;
    return nullptr;
}

// The visible control `objectName` of the remote manager's card of `remote`, or null.
QAbstractButton* cardControl(QWidget* manager, const QString& remote, const QString& objectName) {
    for (RemotePanel* card : manager->findChildren<RemotePanel*>())
        if (card->isVisible() && card->remote() && card->remote()->currentRemoteName == remote) {
            auto* b = card->findChild<QAbstractButton*>(objectName);
            if (b && b->isVisible())
                return b;
        }
    return nullptr;
}

} // namespace

class TestJourneyKeyboardDialogs : public JourneyTest {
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
    bool tabTo(QWidget* widget) {
        return tabTo([widget](QWidget* w) { return w == widget; });
    }

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    // The ribbon command with this object name, its ribbon tab chosen first,
    // pressed with Return once it has the focus.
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
            Journey::waitFor([&] { return command() || !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1)); }, 5000);
        }
        QWidget* c = command();
        c->setFocus(Qt::TabFocusReason);
        if (!Journey::waitFor([c] { return focused() == c; }))
            return false;
        j->key(Qt::Key_Return);
        return true;
    }

    // The Remote Manager opened from the ribbon by keys, once it shows the
    // remote list as read with "other"'s card; null (the step that failed
    // warned) when it does not get there.
    QWidget* openRemoteManagerWithOthersCard() {
        if (!activeWindow()) {
            qWarning("the main window did not become active");
            return nullptr;
        }
        if (!pressRibbonCommand(QStringLiteral("menuCommand_remoteManagerMenuBar"))) {
            qWarning("the ribbon's Remote Manager command was not pressed");
            return nullptr;
        }
        QPointer<QWidget> manager = j->waitForDialog(QStringLiteral("remoteManagerDialog"));
        if (!manager) {
            qWarning("the Remote Manager did not open");
            return nullptr;
        }
        if (!Journey::waitFor([] { return FetchRemoteList::instance().state() == RemoteListState::success; })) {
            qWarning("the remote list was not read");
            return nullptr;
        }
        if (!Journey::waitFor([&] { return manager && editOfOther(manager); })) {
            qWarning("the Remote Manager shows no card of \"other\" with its Edit");
            return nullptr;
        }
        return manager;
    }

    // "other"'s card's Edit in the Remote Manager, or null.
    static QAbstractButton* editOfOther(QWidget* manager) {
        return cardControl(manager, Journey::kOther, QStringLiteral("editButton"));
    }

    // The focus is inside the open dialog that holds `w`.
    static bool focusInDialogOf(QWidget* w) {
        QWidget* top = DialogHost::instance().topDialog();
        return w && top && focused() && top->isAncestorOf(w) && top->isAncestorOf(focused());
    }

    // `d` is the topmost dialog (or in it) and the focus is in it.
    static bool focusInTopDialog(QWidget* d) {
        QWidget* top = DialogHost::instance().topDialog();
        return d && top && focused() && (top == d || top->isAncestorOf(d)) && top->isAncestorOf(focused());
    }

    // The job manager's Add Job, by keys: the editor it opens (add mode).
    SyncJobDlg* openAddJobEditor() {
        if (!activeWindow() || !pressRibbonCommand(QStringLiteral("menuCommand_jobManager")))
            return nullptr;
        auto* manager = j->waitForDialogOf<JobManager>();
        if (!manager)
            return nullptr;
        auto* add = manager->findChild<QWidget*>(QStringLiteral("addButton"));
        if (!add || !tabTo(add))
            return nullptr;
        j->key(Qt::Key_Space);
        SyncJobDlg* editor = j->waitForDialogOf<SyncJobDlg>();
        if (!editor || !Journey::waitFor([editor] { return focusInDialogOf(editor); }))
            return nullptr;
        return editor;
    }

private slots:
    // Add Job: the name typed, then Next by Return three times: each step
    // change leaves the keys on the new Next, then (Next gone) on step 4's
    // first field, never on the cross; further Returns close nothing. On step
    // 4 Return on Simulate previews the schedule and keeps the keys on it.
    // Escape asks before the typed work goes; kept, it is all still there;
    // the cross by Return asks again and Discard closes without saving.
    void jobEditorStepsByReturnKeepTheWork() {
        const int jobsBefore = int(Job::getAll().value().size());
        QPointer<SyncJobDlg> editor = openAddJobEditor();
        QVERIFY(editor);
        QCOMPARE(editor->state().currentStep, 1);
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("jobNameField"));
        QVERIFY(name && tabTo(name));
        QVERIFY(Journey::typeInto(name, QStringLiteral("Keyboard job")));

        QVERIFY(tabTo(editor->actionButton(QStringLiteral("next"))));
        for (int step = 2; step <= 3; ++step) {
            j->key(Qt::Key_Return);
            QTRY_COMPARE(editor->state().currentStep, step);
            // The new Next has the keys (the old one is gone).
            QTRY_COMPARE(focused(), static_cast<QWidget*>(editor->actionButton(QStringLiteral("next"))));
        }
        j->key(Qt::Key_Return);
        QTRY_COMPARE(editor->state().currentStep, 4);
        QVERIFY(!editor->actionButton(QStringLiteral("next")));
        SchedulingWidget* scheduling = editor->schedulingWidget();
        QTRY_VERIFY2(focused() == scheduling->scheduleSwitch(), qPrintable(nameOf(focused())));
        // Return on the step's field presses nothing: the editor stays, nothing saved.
        j->key(Qt::Key_Return);
        j->key(Qt::Key_Return);
        QVERIFY(editor);
        QVERIFY(!question());
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);

        // The switch by Space, minute and hour typed, Simulate by Return.
        j->key(Qt::Key_Space);
        QTRY_VERIFY(scheduling->scheduleSwitch()->isChecked());
        QVERIFY(tabTo(scheduling->fields()[0]));
        QTest::keyClicks(focused(), QStringLiteral("0"));
        j->key(Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(scheduling->fields()[1]));
        QTest::keyClicks(focused(), QStringLiteral("12"));
        QPointer<QWidget> simulate = scheduling->simulateButton();
        QVERIFY(tabTo(simulate));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!editor->state().runTimes.isEmpty());
        QCOMPARE(editor->state().runTimes.first().time(), QTime(12, 0));
        QVERIFY(simulate);
        QCOMPARE(focused(), simulate.data());
        j->key(Qt::Key_Return); // again: still the same button, still open
        QCOMPARE(focused(), simulate.data());
        QVERIFY(editor);

        // Escape: the question; its own Escape keeps the editor as it was.
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question());
        QVERIFY(editor);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(editor);
        QCOMPARE(editor->state().jobName, QStringLiteral("Keyboard job"));
        QCOMPARE(editor->state().fields.hours, QStringLiteral("12"));
        QTRY_VERIFY(focusInDialogOf(editor));

        // The cross by Tab and Return: the question again; Discard closes.
        auto* cross = editor->window()->findChild<QAbstractButton*>(QStringLiteral("syncJobDlgClose"));
        QVERIFY(cross && tabTo(cross));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(question());
        QVERIFY(editor);
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo(discard));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QVERIFY(!question());
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);

        // Nothing typed: Escape closes the editor at once, without a question.
        editor = openAddJobEditor();
        QVERIFY(editor);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!editor);
        QVERIFY(!question());
        QCOMPARE(int(Job::getAll().value().size()), jobsBefore);
    }

    // A saved job with an extra destination, edited by keys: that destination
    // picked anew as another folder of the same remote is unsaved input.
    // Escape asks (the question's Escape keeps the editor and the choice),
    // the cross asks again, and Discard closes it: the saved job keeps its
    // extra destination as it was.
    void anotherFolderOfAnExtraDestinationIsUnsavedInput() {
        QVERIFY(j->makeFolder("work/src"));
        QVERIFY(j->makeFolder("work/dst"));
        QVERIFY(j->makeFolder("work/alpha"));
        QVERIFY(j->makeFolder("work/beta"));
        const qint64 id = saveJobWithExtraDestination(QStringLiteral("Two places"), QStringLiteral("alpha"));
        QVERIFY(id > 0);
        const QString savedBefore = Job::get(id).value().toString();
        const qint64 childId = Job::getChildJobs(Job::get(id).value()).value().value(0).id().value_or(-1);
        QVERIFY(childId > 0);

        // The job manager by keys; the arrows choose the job, Space on Edit opens it.
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_jobManager")));
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->table()->isVisible() && manager->model()->rowCount() >= 1);
        QTableView* table = manager->table();
        QVERIFY(tabTo(table));
        j->key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < JobManagerModel::ColumnCount && table->currentIndex().column() != JobManagerModel::Source; ++i)
            j->key(Qt::Key_Right);
        for (int i = 0; i < manager->model()->rowCount() &&
                        table->currentIndex().data(JobManagerModel::JobIdRole).toLongLong() != id; ++i)
            j->key(Qt::Key_Down);
        QCOMPARE(table->currentIndex().data(JobManagerModel::JobIdRole).toLongLong(), id);
        j->key(Qt::Key_Space);
        QTRY_VERIFY(manager->selectedJob() && manager->selectedJob()->id() == id);
        QVERIFY(tabTo(manager->actionButton(QStringLiteral("edit"))));
        j->key(Qt::Key_Space);
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        QTRY_VERIFY(focusInDialogOf(editor));
        const auto extraRow = [&]() -> QWidget* {
            return editor ? editor->findChild<QWidget*>(QStringLiteral("extraDestinationRow")) : nullptr;
        };
        QTRY_COMPARE(rowLocation(extraRow()), QStringLiteral("work:alpha"));

        // The extra destination's Select by Tab and Space; in the picker the
        // arrows go from "alpha" to "beta", Return takes it.
        QVERIFY(tabTo([&](QWidget* w) {
            return w->objectName() == QStringLiteral("selectButton") && extraRow() && extraRow()->isAncestorOf(w);
        }));
        j->key(Qt::Key_Space);
        QPointer<BrowseRemoteFolderDialog> picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        QVERIFY(picker);
        QTRY_VERIFY(picker->isOpened());
        QCOMPARE(picker->selectedRemoteName(), Journey::kWork);
        FolderBrowser* browser = picker->browser();
        QTRY_VERIFY(browser->model()->isListed(browser->rootItem()) && !browser->model()->anyLoading());
        QVERIFY(tabTo(browser->tree()));
        for (int i = 0; i < 10 && !(browser->currentFolder() && browser->currentFolder()->Name == QLatin1String("beta")); ++i)
            j->key(Qt::Key_Down);
        QVERIFY(browser->currentFolder());
        QCOMPARE(browser->currentFolder()->Name, QStringLiteral("beta"));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!picker);
        QVERIFY(editor);
        QTRY_COMPARE(rowLocation(extraRow()), QStringLiteral("work:beta"));
        QTRY_VERIFY(focusInDialogOf(editor));

        // Escape: the question, not a closed editor; its Escape keeps the choice.
        j->key(Qt::Key_Escape);
        QTRY_VERIFY2(question() || !editor, "neither the question nor a closed editor");
        QVERIFY2(editor, "the editor closed without asking: the other folder was lost");
        QVERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(editor);
        QCOMPARE(rowLocation(extraRow()), QStringLiteral("work:beta"));
        QTRY_VERIFY(focusInDialogOf(editor));

        // The cross by Tab and Return: the question again; Discard closes, nothing saved.
        auto* cross = editor->window()->findChild<QAbstractButton*>(QStringLiteral("syncJobDlgClose"));
        QVERIFY(cross && tabTo(cross));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(question());
        QVERIFY(editor);
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo(discard));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!editor);
        QVERIFY(!question());
        QCOMPARE(Job::get(id).value().toString(), savedBefore);
        QCOMPARE(Job::get(childId).value().dstPath(), std::optional<QString>(QStringLiteral("alpha")));
    }

    // New Remote by keys only: "alias" typed into the search, the row chosen
    // with the arrows and Return, Next by Return; the option page's first
    // field has the keys and takes the folder typed; Tab reaches "Show
    // advanced options" and comes round to the field; Next, the name typed,
    // Next: the keys are on Save (in Next's place), Return saves. rclone's
    // configuration holds the remote as typed.
    void wizardMakesAnAliasByKeysOnly() {
        QVERIFY(j->writeFile("keyed/hello.txt", "hi"));
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_newRemoteMenuBar")));
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QTRY_VERIFY(focusInDialogOf(wizard));

        auto* search = wizard->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QVERIFY(tabTo(search));
        QTest::keyClicks(search, QStringLiteral("alias"));
        QListView* list = wizard->providerList();
        QTRY_VERIFY(wizard->shownProviderNames().contains(QStringLiteral("alias")));
        QVERIFY(tabTo(list));
        j->key(Qt::Key_Home);
        for (int i = 0; i < 20 && list->currentIndex().data(Qt::DisplayRole).toString() != QLatin1String("alias"); ++i)
            j->key(Qt::Key_Down);
        QCOMPARE(list->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("alias"));
        // Return chooses the row and goes on, as Next does; it closes nothing.
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->selectedProvider().name, QStringLiteral("alias"));
        QVERIFY(wizard);
        QTRY_COMPARE(wizard->currentPage(), 2);
        LabeledField* remote = wizard->optionField(QStringLiteral("remote"));
        QVERIFY(remote && remote->isVisible());
        QTRY_VERIFY2(focused() == remote->edit(), qPrintable(nameOf(focused())));
        QTest::keyClicks(remote->edit(), j->localPath(QStringLiteral("keyed")));
        QCOMPARE(remote->edit()->text(), j->localPath(QStringLiteral("keyed")));
        // Tab goes on to "Show advanced options" and, round the dialog, back to the field.
        j->key(Qt::Key_Tab);
        QCOMPARE(focused(), wizard->findChild<QWidget*>(QStringLiteral("advancedButton")));
        QVERIFY(tabTo(remote->edit()));
        QCOMPARE(remote->edit()->text(), j->localPath(QStringLiteral("keyed")));

        QVERIFY(tabTo(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 3);
        auto* name = wizard->findChild<LabeledField*>(QStringLiteral("nameField"));
        QTRY_VERIFY2(focused() == name->edit(), qPrintable(nameOf(focused())));
        QTest::keyClicks(name->edit(), QStringLiteral("keyed"));
        QVERIFY(tabTo(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 4);
        QTRY_VERIFY2(focused() == wizard->findChild<QWidget*>(QStringLiteral("saveButton")), qPrintable(nameOf(focused())));
        QVERIFY(wizard->isReady());
        j->key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, 30000);
        QVERIFY(!question());
        QVERIFY(Journey::waitFor([] { return bool(FetchRemoteList::instance().getRemoteItem(QStringLiteral("keyed"))); }));
        QSettings conf(j->server().configPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QStringLiteral("keyed/type")).toString(), QStringLiteral("alias"));
        QCOMPARE(conf.value(QStringLiteral("keyed/remote")).toString(), j->localPath(QStringLiteral("keyed")));
        QCOMPARE(j->filesBelow(QStringLiteral("keyed")), QStringList{"hello.txt"});
    }

    // The wizard with a provider chosen and a name typed: Escape asks, the
    // question's Escape keeps it; the close button asks too and Discard closes
    // it without a remote made. Opened and closed untouched: no question.
    void wizardAsksBeforeTypedInputGoes() {
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_newRemoteMenuBar")));
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QTRY_VERIFY(focusInDialogOf(wizard));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!wizard);
        QVERIFY(!question());

        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_newRemoteMenuBar")));
        wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QTRY_VERIFY(focusInDialogOf(wizard));
        const QStringList before = remoteNames();
        auto* name = wizard->findChild<LabeledField*>(QStringLiteral("nameField"));
        wizard->goToPage(3);
        QVERIFY(tabTo(name->edit()));
        QTest::keyClicks(name->edit(), QStringLiteral("unsaved"));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(wizard);
        QCOMPARE(wizard->remoteName(), QStringLiteral("unsaved"));

        // A click beside the wizard asks as well; the question's Escape keeps the wizard.
        QWidget* top = wizard->window();
        const QPoint beside(4, top->height() / 2);
        QWidget* outside = top->childAt(beside);
        QVERIFY(outside && outside != wizard && !wizard->isAncestorOf(outside));
        QTest::mouseClick(outside, Qt::LeftButton, {}, outside->mapFrom(top, beside));
        QTRY_VERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(wizard);
        QCOMPARE(wizard->remoteName(), QStringLiteral("unsaved"));

        auto* close = wizard->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close && tabTo(close));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(question());
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo(discard));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!wizard);
        QCOMPARE(remoteNames(), before);
    }

    // Editing "other" from the remote manager by keys: its card's Edit by Tab
    // and Space; opened and closed untouched, Escape asks nothing. Opened
    // again, Next by Return, the folder field (its saved folder shown) retyped
    // by keys: Escape asks, the question's Escape keeps the wizard with the
    // retyped folder; a click beside the wizard and the cross ask too, and
    // Discard closes it. rclone's configuration still holds the saved folder.
    void wizardAsksBeforeAnEditedOptionGoes() {
        const QString saved = j->localPath(Journey::kOther);
        const QString retyped = j->localPath(QStringLiteral("elsewhere"));
        QCOMPARE(j->server().remoteSettings(Journey::kOther).value(QStringLiteral("remote")).toString(), saved);
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_remoteManagerMenuBar")));
        QWidget* manager = j->waitForDialog(QStringLiteral("remoteManagerDialog"));
        QVERIFY(manager);
        // "other"'s card's Edit (the cards are built anew as the remote list
        // and their usage arrive, so it is looked up each time).
        const auto editOfOther = [manager]() -> QWidget* {
            for (RemotePanel* card : manager->findChildren<RemotePanel*>())
                if (card->isVisible() && card->remote() && card->remote()->currentRemoteName == Journey::kOther) {
                    auto* edit = card->findChild<QAbstractButton*>(QStringLiteral("editButton"));
                    if (edit && edit->isVisible())
                        return edit;
                }
            return nullptr;
        };
        QVERIFY(Journey::waitFor([&] { return editOfOther() != nullptr; }));
        // The wizard on "other", its settings read: the folder field shows the saved folder.
        const auto openEditor = [&]() -> RemoteConfigDialog* {
            if (!tabTo([&](QWidget* w) { return w == editOfOther(); }))
                return nullptr;
            j->key(Qt::Key_Space);
            auto* wizard = j->waitForDialogOf<RemoteConfigDialog>();
            if (!wizard || !Journey::waitFor([wizard] { return focusInDialogOf(wizard); }))
                return nullptr;
            const bool loaded = Journey::waitFor([wizard, &saved] {
                LabeledField* f = wizard->optionField(QStringLiteral("remote"));
                return wizard->selectedProvider().name == QLatin1String("alias") && f && f->edit()->text() == saved;
            });
            return loaded ? wizard : nullptr;
        };

        QPointer<RemoteConfigDialog> wizard = openEditor();
        QVERIFY(wizard);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!wizard);
        QVERIFY(!question());

        wizard = openEditor();
        QVERIFY(wizard);
        QVERIFY(tabTo(wizard->findChild<QWidget*>(QStringLiteral("nextButton"))));
        j->key(Qt::Key_Return);
        QTRY_COMPARE(wizard->currentPage(), 2);
        LabeledField* folder = wizard->optionField(QStringLiteral("remote"));
        QVERIFY(folder && tabTo(folder->edit()));
        QCOMPARE(folder->edit()->text(), saved);
        QTest::keyClick(folder->edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(folder->edit(), Qt::Key_Delete);
        QTest::keyClicks(folder->edit(), retyped);
        QCOMPARE(folder->edit()->text(), retyped);

        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question() || !wizard);
        QVERIFY2(wizard, "the wizard closed without asking; the retyped folder is lost");
        QVERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(wizard);
        QCOMPARE(wizard->currentPage(), 2);
        QCOMPARE(wizard->optionField(QStringLiteral("remote"))->edit()->text(), retyped);
        QTRY_VERIFY(focusInDialogOf(wizard));

        // A click beside the wizard asks as well; the question's Escape keeps it.
        QWidget* top = wizard->window();
        const QPoint beside(4, top->height() / 2);
        QWidget* outside = top->childAt(beside);
        QVERIFY(outside && outside != wizard && !wizard->isAncestorOf(outside));
        QTest::mouseClick(outside, Qt::LeftButton, {}, outside->mapFrom(top, beside));
        QTRY_VERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(wizard);
        QCOMPARE(wizard->optionField(QStringLiteral("remote"))->edit()->text(), retyped);

        auto* close = wizard->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close && tabTo(close));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(question());
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo(discard));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!wizard);
        QCOMPARE(j->server().remoteSettings(Journey::kOther).value(QStringLiteral("remote")).toString(), saved);
    }

    // The remote list read again (as the program does after a change) while
    // the keys are on "other"'s Edit: the grid is rebuilt, the keys stay on
    // that Edit and go on from it to the card's Delete; back on Edit, Space
    // opens the wizard on "other".
    void theRemoteManagerKeepsTheKeysWhenTheListIsReadAgain() {
        QPointer<QWidget> manager = openRemoteManagerWithOthersCard();
        QVERIFY(manager);
        const auto onEdit = [&](QWidget* w) { return w && w == editOfOther(manager); };
        QVERIFY(tabTo(onEdit));
        QPointer<QWidget> grid = manager->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QVERIFY(grid);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QTRY_VERIFY(!grid); // the grid was built anew
        QVERIFY(manager->findChild<QWidget*>(QStringLiteral("remoteGridBox")));
        QVERIFY2(onEdit(focused()), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Tab);
        QCOMPARE(focused(), cardControl(manager, Journey::kOther, QStringLiteral("deleteButton")));
        j->key(Qt::Key_Backtab);
        QVERIFY2(onEdit(focused()), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Space);
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY(wizard);
        QCOMPARE(wizard->remoteName(), Journey::kOther);
    }

    // The remote list is read again while the user holds Space on "other"'s
    // Edit: the button under the key is not hidden or replaced, its release
    // opens the wizard on "other", and the grid follows the list once it is let go.
    void aRemoteCardButtonHeldWhileTheListIsReadAgainStillOpensTheWizard() {
        QPointer<QWidget> manager = openRemoteManagerWithOthersCard();
        QVERIFY(manager);
        QVERIFY(tabTo([&](QWidget* w) { return w && w == editOfOther(manager); }));
        QPointer<QAbstractButton> held = qobject_cast<QAbstractButton*>(focused());
        QVERIFY(held);
        QPointer<QWidget> grid = manager->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QVERIFY(grid);
        QWindow* window = j->page()->window()->windowHandle();
        QTest::keyPress(window, Qt::Key_Space);
        QVERIFY(held && held->isDown());
        // The whole read (its start and its end) while the key is down.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(held && held->isVisible() && held->isDown(), "the held button was hidden or replaced under the key");
        QTest::keyRelease(window, Qt::Key_Space);
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY2(wizard, "the release of Space did not open the wizard");
        QCOMPARE(wizard->remoteName(), Journey::kOther);
        QTRY_VERIFY(!grid); // rebuilt after the release
    }

    // Space held on "other"'s Edit while the list is read again, and still
    // held when the manager next looks whether it may rebuild (it looks again
    // every 30 ms while a button is down): the grid stays as it is under the
    // key; once Space is let go the wizard opens on "other" and the grid
    // follows the list.
    void aRemoteCardButtonHeldPastTheManagersLookStillLetsTheGridFollow() {
        QPointer<QWidget> manager = openRemoteManagerWithOthersCard();
        QVERIFY(manager);
        QVERIFY(tabTo([&](QWidget* w) { return w && w == editOfOther(manager); }));
        QPointer<QAbstractButton> held = qobject_cast<QAbstractButton*>(focused());
        QVERIFY(held);
        QWindow* window = j->page()->window()->windowHandle();
        QTest::keyPress(window, Qt::Key_Space);
        QVERIFY(held && held->isDown());
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QCoreApplication::sendPostedEvents();
        // The manager's next look was set for 30 ms after the read's news
        // reached it, before now: a precise timer started now and due later
        // fires after that look, which found the key still down.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        QPointer<QWidget> grid = manager->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QVERIFY(grid);
        later.start(100);
        QVERIFY(laterFired.wait(60000));
        QVERIFY2(grid, "the grid was rebuilt under the held key");
        QVERIFY2(held && held->isVisible() && held->isDown(), "the held button was hidden or replaced under the key");
        QTest::keyRelease(window, Qt::Key_Space);
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY2(wizard, "the release of Space did not open the wizard");
        QCOMPARE(wizard->remoteName(), Journey::kOther);
        QTRY_VERIFY2(!grid, "the grid did not follow the list after the key was let go");
        QVERIFY(manager->findChild<QWidget*>(QStringLiteral("remoteGridBox")));
    }

    // The keys on the "+" tile while the remote list is read again: the grid
    // is rebuilt with a new tile, the keys are on it, and Space on it opens
    // the wizard for a new remote.
    void theRemoteManagerKeepsTheKeysOnTheAddTileWhenTheListIsReadAgain() {
        QPointer<QWidget> manager = openRemoteManagerWithOthersCard();
        QVERIFY(manager);
        const auto onAddTile = [&](QWidget* w) {
            return w && w->objectName() == QLatin1String("addRemoteTile") && w->isVisible() && manager->isAncestorOf(w);
        };
        QVERIFY(tabTo(onAddTile));
        QPointer<QWidget> oldTile = focused();
        QPointer<QWidget> grid = manager->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QVERIFY(grid && grid->isAncestorOf(oldTile));
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        QTRY_VERIFY(!grid); // the grid was built anew, the old tile with it
        QVERIFY(!oldTile);
        QWidget* newGrid = manager->findChild<QWidget*>(QStringLiteral("remoteGridBox"));
        QVERIFY(newGrid);
        QVERIFY2(onAddTile(focused()) && newGrid->isAncestorOf(focused()), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Space);
        QPointer<RemoteConfigDialog> wizard = j->waitForDialogOf<RemoteConfigDialog>();
        QVERIFY2(wizard, "Space on the add tile did not open the wizard");
        QVERIFY(wizard->remoteName().isEmpty()); // a new remote, not one to edit
        QCOMPARE(wizard->currentPage(), 1);
    }

    // New Connection by keys: opened and closed untouched, Escape asks nothing.
    // Opened again, a name and an address typed: Escape asks, the question's
    // Escape keeps every typed field; the cross asks too, and Discard closes
    // it with no connection added.
    void newConnectionAsksBeforeTypedInputGoes() {
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_connectManager")));
        QPointer<ConnectionManagerDialog> manager = j->waitForDialogOf<ConnectionManagerDialog>();
        QVERIFY(manager);
        QTRY_VERIFY(focusInTopDialog(manager));
        const qsizetype before = ConnectionController::instance().connections().size();
        const auto openNew = [&]() -> NewConnectionDialog* {
            // By name: the manager rebuilds its body when the connection's state changes.
            if (!tabTo([&](QWidget* w) {
                    return w->objectName() == QLatin1String("newConnectionButton") && manager->isAncestorOf(w) && w->isVisible();
                }))
                return nullptr;
            j->key(Qt::Key_Space);
            NewConnectionDialog* d = j->waitForDialogOf<NewConnectionDialog>();
            return d && activeWindow() && Journey::waitFor([d] { return focusInTopDialog(d); }) ? d : nullptr;
        };
        QPointer<NewConnectionDialog> dialog = openNew();
        QVERIFY(dialog);
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        QVERIFY(!question());
        QVERIFY(manager);

        dialog = openNew();
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("displayNameField"));
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("remoteAddressField"));
        QVERIFY(name && address);
        QTRY_COMPARE(focused(), static_cast<QWidget*>(name));
        QTest::keyClicks(focused(), QStringLiteral("office"));
        QVERIFY(tabTo(address));
        QTest::keyClicks(address, QStringLiteral("http://127.0.0.1:5572"));
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(question());
        j->key(Qt::Key_Escape);
        QTRY_VERIFY(!question());
        QVERIFY(dialog);
        QCOMPARE(name->text(), QStringLiteral("office"));
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:5572"));
        QTRY_VERIFY(focusInTopDialog(dialog));

        auto* cross = dialog->findChild<QAbstractButton*>(QStringLiteral("closeIconButton"));
        QVERIFY(cross && tabTo(cross));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(question());
        auto* discard = question()->findChild<QAbstractButton*>(QStringLiteral("proceedButton"));
        QVERIFY(discard && tabTo(discard));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        QVERIFY(manager);
        QCOMPARE(ConnectionController::instance().connections().size(), before);
    }

    // The Connection Manager reads the connections again as it opens (the
    // program's own among them) and selects the stored one anew. Closed
    // again, the panel still shows the tab the user opened and goes on
    // working on its server: its Reload lists the folder as the disk holds
    // it, a file written meanwhile included.
    void aFolderIsListedAfterTheConnectionManagerCloses() {
        QVERIFY(j->writeFile("work/a.txt", "A"));
        const QPointer<ExplorerView> tab = j->openRemote(0, Journey::kWork);
        QVERIFY(tab);
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_connectManager")));
        QPointer<ConnectionManagerDialog> manager = j->waitForDialogOf<ConnectionManagerDialog>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->isInitialized());
        QTRY_VERIFY(focusInTopDialog(manager));
        auto* close = manager->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        QVERIFY(close && tabTo(close));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!manager);
        // The selection made anew has been tested and its remotes listed.
        QVERIFY(Journey::waitFor([] { return !ConnectionController::instance().isTestingSelection(); }));
        QVERIFY(Journey::waitFor([] { return FetchRemoteList::instance().state() != RemoteListState::loading; }));

        // The same server: the panel keeps the tab the user opened.
        QVERIFY2(tab && j->view(0) == tab, "the panel no longer shows the tab the user opened");
        QVERIFY(j->writeFile("work/b.txt", "B"));
        QVERIFY(Journey::click(tab->reloadButton()));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY2(!j->list(0)->listFailure(), qPrintable(j->list(0)->listFailure().value_or(QString())));
        QVERIFY(j->rowOf(0, QStringLiteral("b.txt")) >= 0);
    }

    // The Connection Manager rebuilds its cards whenever the connections'
    // state changes (a test answered, the list read again): the keys stay on
    // the control the user had tabbed to, and Space there still opens New Connection.
    void theManagerKeepsTheKeysWhenItsStateChanges() {
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_connectManager")));
        QPointer<ConnectionManagerDialog> manager = j->waitForDialogOf<ConnectionManagerDialog>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->isInitialized());
        QVERIFY(Journey::waitFor([] { return !ConnectionController::instance().isTestingSelection(); }));
        QTRY_VERIFY(focusInTopDialog(manager));
        const auto onNew = [&](QWidget* w) {
            return w && w->objectName() == QLatin1String("newConnectionButton") && manager && manager->isAncestorOf(w) &&
                   w->isVisible();
        };
        QVERIFY(tabTo(onNew));
        QPointer<QWidget> before = focused();
        QSignalSpy redrawn(manager.data(), &ConnectionManagerDialog::redrawn);
        emit ConnectionController::instance().connectionsChanged();
        QTRY_VERIFY(redrawn.size() >= 1);
        QVERIFY(!before || !before->isVisible()); // rebuilt, not the same control
        QTRY_VERIFY2(onNew(focused()), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Space);
        QPointer<NewConnectionDialog> dialog = j->waitForDialogOf<NewConnectionDialog>();
        QVERIFY(dialog);
    }

    // The connections' state changes while the user holds Space on New
    // Connection: the button under the key is not replaced, its release still
    // opens New Connection, and the cards follow the state once it is let go.
    void aButtonHeldWhileTheStateChangesStillOpensItsDialog() {
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_connectManager")));
        QPointer<ConnectionManagerDialog> manager = j->waitForDialogOf<ConnectionManagerDialog>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->isInitialized());
        QVERIFY(Journey::waitFor([] { return !ConnectionController::instance().isTestingSelection(); }));
        QTRY_VERIFY(focusInTopDialog(manager));
        const auto onNew = [&](QWidget* w) {
            return w && w->objectName() == QLatin1String("newConnectionButton") && manager && manager->isAncestorOf(w) &&
                   w->isVisible();
        };
        QVERIFY(tabTo(onNew));
        QPointer<QAbstractButton> held = qobject_cast<QAbstractButton*>(focused());
        QVERIFY(held);
        QWindow* window = j->page()->window()->windowHandle();
        QTest::keyPress(window, Qt::Key_Space);
        QVERIFY(held && held->isDown());
        QSignalSpy redrawn(manager.data(), &ConnectionManagerDialog::redrawn);
        emit ConnectionController::instance().connectionsChanged();
        // The rebuild the change asked for gets its turn while the key is down.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(held && held->isVisible() && held->isDown(), "the held button was replaced under the key");
        QTest::keyRelease(window, Qt::Key_Space);
        QPointer<NewConnectionDialog> dialog = j->waitForDialogOf<NewConnectionDialog>();
        QVERIFY2(dialog, "the release of Space did not open New Connection");
        QVERIFY(Journey::waitFor([&] { return !redrawn.isEmpty(); }));
    }

    // Two saved jobs, one with an extra destination. In the job manager the
    // keys go to the first job's Expand cell and Down to the next job: each
    // is heard as it gets the keys, by its name, chosen (the arrows choose).
    // Space on the Expand cell of the job with an extra destination opens
    // it and again closes it: the state change is heard each time, and the
    // job says it is open, then closed.
    void theJobManagerTableIsHeard() {
        const AppLocalizations& t = AppLocalizations::current();
        const qint64 first = saveJobWithExtraDestination(QStringLiteral("Heard first"), QStringLiteral("alpha"));
        const qint64 second = saveJobWithExtraDestination(QStringLiteral("Heard second"), QStringLiteral("beta"));
        QVERIFY(first > 0 && second > 0);
        QVERIFY(activeWindow());
        QVERIFY(pressRibbonCommand(QStringLiteral("menuCommand_jobManager")));
        QPointer<JobManager> manager = j->waitForDialogOf<JobManager>();
        QVERIFY(manager);
        QTRY_VERIFY(manager->table()->isVisible() && manager->model()->rowCount() >= 2);
        QTableView* table = manager->table();
        QVERIFY(tabTo(table));

        AccessibleEventLog heard;
        const auto cellsHeard = [&] {
            QList<AccessibleEventLog::Entry> cells;
            for (const AccessibleEventLog::Entry& e : heard.of(table, QAccessible::Focus))
                if (e.child >= 0)
                    cells << e;
            return cells;
        };
        const auto currentId = [table] { return table->currentIndex().data(JobManagerModel::JobIdRole).toLongLong(); };
        // The saved title of the job the keys are on.
        const auto currentTitle = [&] { return Job::get(currentId()).value().title().value_or(QString()); };
        j->key(Qt::Key_Right);
        j->key(Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(table->currentIndex().row(), 0);
        QCOMPARE(table->currentIndex().column(), int(JobManagerModel::Expand));
        // Down to the first saved job, then the second: each job is heard as the keys reach it, chosen.
        for (const qint64 id : {first, second}) {
            for (int i = 0; i < manager->model()->rowCount() && currentId() != id; ++i)
                j->key(Qt::Key_Down);
            QCOMPARE(currentId(), id);
            QTRY_VERIFY(!cellsHeard().isEmpty());
            const QString said = cellsHeard().last().description;
            QVERIFY2(said.contains(currentTitle()) && said.contains(t.selected()) && said.contains(t.rowCollapsed()),
                     qPrintable(said));
            QCOMPARE(manager->selectedJob()->id(), std::optional<qint64>(id));
        }
        QVERIFY(cellsHeard().size() >= 2);
        QVERIFY2(!cellsHeard().last().description.contains(QStringLiteral("Heard first")),
                 qPrintable(cellsHeard().last().description));

        // Space on the Expand cell: the job opens (its extra destination
        // below it), and again closes; the change is heard each time.
        const int row = table->currentIndex().row();
        for (const bool open : {true, false}) {
            heard.clear();
            const int rowsBefore = manager->model()->rowCount();
            j->key(Qt::Key_Space);
            QTRY_COMPARE(manager->model()->rowCount(), open ? rowsBefore + 1 : rowsBefore - 1);
            QTRY_VERIFY(!heard.of(table, QAccessible::StateChanged).isEmpty());
            const AccessibleEventLog::Entry changed = heard.of(table, QAccessible::StateChanged).last();
            QVERIFY(changed.changed.expanded && changed.changed.collapsed);
            QVERIFY2(changed.description.contains(QStringLiteral("Heard second")) &&
                         changed.description.contains(open ? t.rowExpanded() : t.rowCollapsed()),
                     qPrintable(changed.description));
            QCOMPARE(table->currentIndex().row(), row);
            QCOMPARE(table->currentIndex().column(), int(JobManagerModel::Expand));
        }
        // The saved jobs are as they were.
        QCOMPARE(Job::get(first).value().title(), std::optional<QString>(QStringLiteral("Heard first")));
        QCOMPARE(Job::get(second).value().title(), std::optional<QString>(QStringLiteral("Heard second")));
    }
};

QTEST_MAIN(TestJourneyKeyboardDialogs)
#include "tst_journey_keyboard_dialogs.moc"
