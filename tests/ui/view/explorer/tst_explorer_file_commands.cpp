// The explorer's file commands with their dialogs, offscreen, against a real
// rclone (a local tree reached as the alias remote "work"); a loopback stub
// answers slowly for the public link.
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "l10n/app_localizations.h"
#include "model/copy_paste.h"
#include "model/global.h"
#include "support/file_op_test_helpers.h"
#include "support/http_stub.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "support/ui/dialog_probe.h"
#include "util/analytics/usage_data_collector.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_file_commands.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/name_clash_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
// Gives an empty string when the dialog is null, is not a CustomDialog or has no label as its
// title, so a missing dialog fails the caller's text comparison instead of crashing.
QString titleOf(QWidget* dialog) {
    auto* d = qobject_cast<CustomDialog*>(dialog);
    auto* label = d ? qobject_cast<QLabel*>(d->titleWidget()) : nullptr;
    return label ? label->text() : QString();
}

// New folder and rename share the object name "nameDialog", so this serves both. The result is
// null when no such dialog is open; check it before typing.
QLineEdit* nameField() {
    QWidget* d = dialogprobe::openDialog(QStringLiteral("nameDialog"));
    return d ? d->findChild<QLineEdit*>(QStringLiteral("nameField")) : nullptr;
}

// A press on the scrim, outside the topmost dialog.
void clickOutside() {
    // The point is in the parent's coordinates, so it hits the scrim only while the dialog leaves
    // the top left corner free. A failed QVERIFY returns from this helper alone; the calling test
    // carries on, already marked as failed.
    QWidget* top = DialogHost::instance().topDialog();
    QVERIFY(top && top->parentWidget());
    QTest::mouseClick(top->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
}

// Empty when no snack bar is current, so it can be polled with QTRY_COMPARE before the message has
// appeared.
QString snackText() {
    return SnackBar::current() ? SnackBar::current()->text() : QString();
}
} // namespace

// The tests share one server, one window and one event list. initTestCase sets up what lasts for
// the whole run, init resets what a single test leaves behind, and cleanup closes dialogs and
// waits for jobs before the next test starts. A test that attaches the DialogHost to a window of
// its own must attach m_window again before that window goes.
class TestExplorerFileCommands : public QObject {
    Q_OBJECT
    WorkServer m_work;
    TempPrefs m_prefs;
    QWidget m_window;
    // Names of the usage events since init, in order of arrival. Tests compare the whole list, so
    // an extra or repeated event fails them too.
    QStringList m_events;

    // The path on disk of what the remote "work" shows; without an argument, the root of that
    // tree. Tests prepare and check files here directly, while the commands go through the remote.
    QString work(const QString& rel = {}) const { return m_work.work(rel); }

private slots:
    void initTestCase() {
        // When this fails, Qt Test runs none of the test functions, so they need not check for the
        // server themselves.
        QVERIFY(m_work.start());
        m_window.resize(1000, 700);
        DialogHost::instance().attach(&m_window);
        installConfirmDialog();
        m_window.show();
        // The tap captures this object, and the collector is reached through a global instance, so
        // cleanupTestCase has to remove it before the object is destroyed. The event's payload is
        // ignored.
        UsageDataCollector::instance().setEventTap(
            [this](const QString& name, const nlohmann::ordered_json&) { m_events << name; });
    }
    void cleanupTestCase() {
        UsageDataCollector::instance().setEventTap({});
        // Jobs may still be asking the server about their progress, so the notifier must be idle
        // before the server stops. The host is detached while m_window still exists.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        DialogHost::instance().attach(nullptr);
        m_work.stop();
    }
    void init() {
        // Tests count on an empty tree: several compare everything below work() with an exact
        // list, so a leftover file would fail them.
        QVERIFY(m_work.startTest());
        m_events.clear();
        // Checks such as !logMentions("movefile") hold for one test only if the entries of earlier
        // tests are gone.
        Global::logger().clear();
    }
    void cleanup() {
        // Runs after a failed test as well, when a dialog may still be open; the next test would
        // otherwise find that one by its name. Waiting for the jobs keeps a late one from changing
        // the next test's tree.
        dialogprobe::closeAll();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    // The name is used exactly as typed; Enter confirms like the Create button.
    void newFolderByEnter() {
        QVERIFY(QDir().mkpath(work("p")));
        explorer_commands::createDirectory(folder("work", "p"));
        QLineEdit* field = nameField();
        QVERIFY(field);
        QCOMPARE(titleOf(dialogprobe::openDialog("nameDialog")),
                 AppLocalizations::current().createDirectoryUnder("p"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Directory Name"));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "made (2)");
        QTest::keyClick(field, Qt::Key_Return);
        // The server makes the folder after the dialog has been confirmed, so the disk is polled.
        // The blank and the brackets must arrive unchanged.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("p/made (2)")).isDir(), 20000);
        QCOMPARE(m_events, QStringList{"on_create_directory"});
    }

    // Blanks (refused in the dialog, which stays until cancelled), Cancel,
    // Escape and a click outside create nothing, typed name or not. Untouched,
    // the dialog closes at once; with a name typed it asks first: the
    // question's Escape keeps the dialog and the name, Discard closes it.
    void newFolderNotConfirmed_data() {
        // "typed" goes into the field first, and "how" is the way out. "enter" first tries to
        // confirm, is refused, and then leaves by the Cancel button.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::newRow("blanks + Enter") << "   "
                                        << "enter";
        QTest::newRow("Cancel") << "x"
                                << "cancel";
        QTest::newRow("Escape") << "x"
                                << "escape";
        QTest::newRow("outside") << "x"
                                 << "outside";
        QTest::newRow("untouched, Cancel") << ""
                                           << "cancel";
        QTest::newRow("untouched, Escape") << ""
                                           << "escape";
        QTest::newRow("untouched, outside") << ""
                                            << "outside";
    }
    void newFolderNotConfirmed() {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        // Keyboard focus needs an active window, and another test's window may have been the
        // active one before.
        m_window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &m_window);
        explorer_commands::createDirectory(folder("work", ""));
        // The dialog may be destroyed on leaving, and the field with it. The QPointer then turns
        // null, which the check after the first question relies on.
        QPointer<QLineEdit> field = nameField();
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        // Used twice in rows with a typed name, so it looks the dialog up anew on each call. A
        // QVERIFY in here leaves only the lambda.
        const auto leave = [&] {
            if (how == "cancel" || how == "enter")
                QVERIFY(dialogprobe::press(dialogprobe::openDialog("nameDialog"), "cancelButton"));
            else if (how == "escape")
                QTest::keyClick(field, Qt::Key_Escape);
            else
                clickOutside();
        };
        // Three blanks count as an empty name: the reason shown is nameEmpty, not the one for
        // outer spaces that " made" gets in outerBlanksAreRefused.
        if (how == "enter") {
            QTest::keyClick(field, Qt::Key_Return);
            QWidget* dialog = dialogprobe::openDialog("nameDialog");
            QVERIFY(dialog);
            auto* reason = dialog->findChild<QLabel*>("nameRefusal");
            QVERIFY(reason && reason->isVisible());
            QCOMPARE(reason->text(), AppLocalizations::current().nameEmpty());
        }
        leave();
        // Blanks count as typed here, since "   " is not an empty string. Such rows go leave,
        // question, keep, leave, question, discard; with "" the first leave() must already close
        // the dialog.
        if (!typed.isEmpty()) {
            // Kept: the dialog with what was typed, the keys back in it.
            QVERIFY(dialogprobe::answerQuestionByKeys(false));
            QVERIFY(field && dialogprobe::openDialog("nameDialog"));
            QCOMPARE(field->text(), typed);
            QTRY_VERIFY(field->hasFocus());
            leave();
            QVERIFY(dialogprobe::answerQuestionByKeys(true));
        }
        QTRY_VERIFY(!dialogprobe::openDialog("nameDialog"));
        QVERIFY(!dialogprobe::openDialog("confirmDialog"));
        // That something does not happen cannot be polled for, so the event loop gets a moment in
        // which a late request would still reach the log.
        QTest::qWait(50);
        QVERIFY(!logMentions(">>> API"));
        QCOMPARE(filesBelow(work()), QStringList());
        // Looks for folders separately, since a folder is what this command would have made.
        QVERIFY(QDir(work()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void renameByTheDialog() {
        QVERIFY(writeFile(work("a.txt"), "A"));
        explorer_commands::rename(nullptr, child(folder("work", ""), "a.txt"));
        QCOMPARE(titleOf(dialogprobe::openDialog("nameDialog")), QStringLiteral("Rename \"a.txt\""));
        QLineEdit* field = nameField();
        QVERIFY(field);
        QCOMPARE(field->text(), QString()); // the old name is not shown
        QTest::keyClicks(field, "c d.txt");
        QVERIFY(dialogprobe::press(dialogprobe::openDialog("nameDialog"), "confirmButton"));
        // The exact list proves both halves of the rename: the new name is there and "a.txt" is
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work()), QStringList{"c d.txt"}, 20000);
        QCOMPARE(m_events, QStringList{"on_rename"});
    }

    // Blanks around a new folder's name or a new name are refused in the
    // dialog with the reason, never dropped: nothing is made or renamed until
    // the user types the name without them, which is then used as typed.
    void outerBlanksAreRefused_data() {
        // "rename" picks the command, so both ways into the name dialog are held to the same rule.
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("typed");
        QTest::newRow("new folder, leading") << false << " made";
        QTest::newRow("new folder, trailing") << false << "made ";
        // Each part of a path is checked, not only its two ends: here the blank stands before the
        // slash, at the end of "a".
        QTest::newRow("new folder path, inner part") << false << "a /made";
        QTest::newRow("rename, leading") << true << " made";
        // A no-break space counts as a blank too, though it is not the ordinary space character.
        QTest::newRow("rename, trailing") << true << "made\u00a0";
    }
    void outerBlanksAreRefused() {
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        // Needed as the source in the rename rows; in the others it is a bystander that must
        // survive.
        QVERIFY(writeFile(work("a.txt"), "A"));
        if (rename)
            explorer_commands::rename(nullptr, child(folder("work", ""), "a.txt"));
        else
            explorer_commands::createDirectory(folder("work", ""));
        QLineEdit* field = nameField();
        QVERIFY(field);
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed);
        QTest::keyClick(field, Qt::Key_Return);
        QWidget* dialog = dialogprobe::openDialog("nameDialog");
        QVERIFY(dialog);
        auto* reason = dialog->findChild<QLabel*>("nameRefusal");
        QVERIFY(reason);
        QTRY_VERIFY(reason->isVisible());
        QCOMPARE(reason->text(), AppLocalizations::current().nameHasOuterSpaces());
        QCOMPARE(field->text(), typed);  // what was typed stays, to be mended
        QVERIFY(!logMentions(">>> API"));
        QCOMPARE(filesBelow(work()), QStringList{"a.txt"});
        QVERIFY(QDir(work()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // Typing adds to what is there: without clearing, " made" would become " mademade" and
        // still be refused.
        field->clear();
        QTest::keyClicks(field, "made");
        QTest::keyClick(field, Qt::Key_Return);
        if (rename)
            QTRY_COMPARE_WITH_TIMEOUT(filesBelow(work()), QStringList{"made"}, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work("made")).isDir(), 20000);
        // A rename leaves one entry, "made" in place of "a.txt"; a new folder makes two, "a.txt"
        // and "made". A folder from the refused attempt would raise the count.
        QCOMPARE(QDir(work()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), rename ? 1 : 2);
    }

    // Refused renames say why, and nothing changes on the disk.
    void renameRefusalIsShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("exists") << "b.txt" << AppLocalizations::current().renameNameExists("b.txt");
        QTest::newRow("slash") << "sub/b.txt" << AppLocalizations::current().renameNameHasSlash();
    }
    void renameRefusalIsShown() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QVERIFY(writeFile(work("a.txt"), "A"));
        QVERIFY(writeFile(work("b.txt"), "B"));
        explorer_commands::rename(nullptr, child(folder("work", ""), "a.txt"));
        QLineEdit* field = nameField();
        QVERIFY(field);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Unlike outer blanks, which the dialog refuses itself, these refusals are reported in the
        // snack bar, so the text is polled there.
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), message, 10000);
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QCOMPARE(filesBelow(work()), (QStringList{"a.txt", "b.txt"}));
        // The names alone would not show that a.txt had been copied over b.txt; the content does.
        QCOMPARE(readFile(work("b.txt")), QByteArray("B"));
        QVERIFY(!logMentions("movefile"));
    }

    // One item gets the same texts as many; only Delete deletes.
    void deleteConfirmation_data() {
        // "how" is the object name of the button to press; an empty one stands for a click outside
        // the dialog.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Delete") << "deleteButton" << true;
        QTest::newRow("Cancel") << "cancelButton" << false;
        QTest::newRow("outside") << "" << false;
    }
    void deleteConfirmation() {
        QFETCH(QString, how);
        QFETCH(bool, deleted);
        QVERIFY(writeFile(work("d/x.txt"), "x"));
        explorer_commands::deleteItems({child(folder("work", "d"), "x.txt")});
        QWidget* dialog = dialogprobe::openDialog("deleteDialog");
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), QStringLiteral("Delete 1 item."));
        // The catalog's question, then the one item's name.
        QCOMPARE(dialogprobe::dialogText(dialog),
                 QStringLiteral("Are you sure you want to delete 1 item?\nx.txt"));
        if (how.isEmpty())
            clickOutside();
        else
            QVERIFY(dialogprobe::press(dialog, how));
        QTRY_VERIFY(!dialogprobe::openDialog("deleteDialog"));
        if (deleted) {
            QTRY_VERIFY_WITH_TIMEOUT(!exists(work("d/x.txt")), 20000);
            QVERIFY(logMentions("onDelete: value=Delete"));
        } else {
            // Leaves time for a delete that was wrongly started to show up on the disk or in the
            // log.
            QTest::qWait(50);
            QVERIFY(exists(work("d/x.txt")));
            QVERIFY(!logMentions("deleteFileJob"));
        }
        // Expected in the cancelled rows as well: the event counts the request to delete, not a
        // completed deletion.
        QCOMPARE(m_events, QStringList{"on_delete"});
    }

    // The local backend has no public links: the loading dialog closes and the message says so.
    void publicLinkUnavailable() {
        QVERIFY(writeFile(work("x.txt"), "x"));
        explorer_commands::getPublicLink(child(folder("work", ""), "x.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(), AppLocalizations::current().noPublicLinkAvailable(), 10000);
        // Checked without a retry: by the time the message can be read, the loading dialog must
        // already be gone.
        QVERIFY(!dialogprobe::openDialog("publicLinkLoading"));
        QVERIFY(!dialogprobe::openDialog("publicLinkDialog"));
        QCOMPARE(m_events, QStringList{"on_get_public_link"});
    }

    // A slow answer: the loading dialog ignores clicks outside and still closes
    // when the tab that asked has gone meanwhile; the link can then be copied.
    void publicLinkAfterTheTabWentAway() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // Only the public link request is delayed. The 600 ms keep the loading dialog open long
        // enough to click outside it and delete the tab before the answer arrives.
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response a;
            if (r.path == "/operations/publiclink") {
                a.body = R"({"url":"https://share.example/s/abc"})";
                a.delayMs = 600;
            }
            return a;
        });
        selectAddress(stub.address());
        // Deleted by hand further down, while the request is pending. Until then m_window is its
        // parent and would free it if a check returned early.
        auto* tab = new ExplorerView(ExplorerViewLayout::horizontal, {RemoteItemPtr::create("work", "alias")},
                                     0, 0, {}, {}, &m_window);
        // The view must have filled in its commands by the end of its constructor; they are tested
        // for being set before one is called.
        QVERIFY(tab->commands().onGetPublicLink);
        QVERIFY(tab->commands().onCreateDirectory && tab->commands().onRename && tab->commands().onDelete &&
                tab->commands().onPaste && tab->commands().onDownload && tab->commands().onUpload);
        tab->commands().onGetPublicLink(child(folder("work", ""), "x.txt"));
        QVERIFY(dialogprobe::openDialog("publicLinkLoading"));
        clickOutside(); // does not close it
        QVERIFY(dialogprobe::openDialog("publicLinkLoading"));
        // From here on the pending command must manage without the view. Its dialogs live in
        // m_window through the DialogHost, so the link can still be shown there.
        delete tab;
        QTRY_VERIFY_WITH_TIMEOUT(dialogprobe::openDialog("publicLinkDialog"), 10000);
        QVERIFY(!dialogprobe::openDialog("publicLinkLoading"));
        QWidget* linkDialog = dialogprobe::openDialog("publicLinkDialog");
        QCOMPARE(linkDialog->findChild<QLabel*>("publicLinkText")->text(),
                 QStringLiteral("https://share.example/s/abc"));
        QVERIFY(dialogprobe::press(linkDialog, "copyToClipboardButton"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://share.example/s/abc"));
        QTRY_VERIFY(!dialogprobe::openDialog("publicLinkDialog"));
        QCOMPARE(snackText(), AppLocalizations::current().copiedToClipboard());
    }

    // Paste moves a cut clipboard and copies a copied one; the clipboard keeps its items.
    void paste_data() {
        QTest::addColumn<bool>("cut");
        QTest::newRow("cut") << true;
        QTest::newRow("copied") << false;
    }
    void paste() {
        QFETCH(bool, cut);
        QVERIFY(writeFile(work("from/f.txt"), "f"));
        QVERIFY(QDir().mkpath(work("to")));
        const FileItemPtr item = child(folder("work", "from"), "f.txt");
        // The clipboard is global state, not part of a tab, which is why it is cleared at the end
        // of the test.
        CutCopyPaste::setItems({item}, cut);
        ExplorerCommands commands;
        // Filled without a view, so the test exercises the paste command by itself.
        explorer_commands::fillCommands(commands, {}, {});
        commands.onPaste(folder("work", "to"));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(work("to/f.txt")), QByteArray("f"), 20000);
        // The source should exist exactly when it was not cut: false for "cut", true for "copied".
        // It is polled because a move may remove the source only after the target is readable.
        QTRY_COMPARE_WITH_TIMEOUT(exists(work("from/f.txt")), !cut, 20000);
        QCOMPARE(CutCopyPaste::items().size(), 1);
        QCOMPARE(CutCopyPaste::isCut(), cut);
        QVERIFY(m_events.isEmpty());
        CutCopyPaste::clearItems();
    }

    // The question before a copy replaces files, in both themes and two
    // languages at 1280x800: it fits the window, every text is readable, the
    // keyboard starts on Keep both and Tab reaches each button, Escape copies
    // nothing. A picture of it goes to build/tests/grabs.
    void nameClashDialog_data() { addGrabRows(); }
    void nameClashDialog() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_prefs.prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        root.resize(1280, 800);
        root.show();
        // The focus checks below need a window that is shown and active; without that,
        // focusWidget() and the Tab round prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        root.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &root);
        DialogHost::instance().attach(&root);
        // Runs on an early return from a failed check too. Being declared after themed, it is
        // destroyed first, so the host leaves root while root still exists.
        const auto detach = qScopeGuard([this] { DialogHost::instance().attach(&m_window); });
        // Long names and a long folder path put the layout under strain: 11 of 14 files clash,
        // more than the dialog lists by name.
        ClashQuestion q;
        q.folder = QStringLiteral("work:Documents/Reports 2026/Quarterly figures and the drafts of every department");
        for (int i = 1; i <= 11; ++i)
            q.clashing << QStringLiteral("Quarterly report %1 with the long name it was given.xlsx").arg(i);
        q.numberedExample = QStringLiteral("Quarterly report 1 with the long name it was given (1).xlsx");
        q.total = 14;
        // The outer optional tells whether the question has been answered, the inner one holds the
        // choice and is empty on cancel. It is shared because the coroutine may still be waiting
        // when a failed check ends the test.
        auto answer = std::make_shared<std::optional<std::optional<ClashChoice>>>();
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine's frame. Captures would belong to the temporary lambda, gone while the
        // dialog is still waiting.
        [](ClashQuestion question, std::shared_ptr<std::optional<std::optional<ClashChoice>>> out) -> QCoro::Task<void> {
            const std::optional<ClashChoice> choice = co_await nameClashDialog::ask(question);
            *out = choice;
        }(q, answer);
        QWidget* dialog = dialogprobe::openDialog("nameClashDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // The dialog's rectangle in root's coordinates, so that one contains() covers all four
        // edges. A failure prints position and size.
        const QRect inWindow(dialog->mapTo(&root, QPoint(0, 0)), dialog->size());
        QVERIFY2(QRect(QPoint(0, 0), root.size()).contains(inWindow), qPrintable(QStringLiteral("%1,%2 %3x%4")
                     .arg(inWindow.x()).arg(inWindow.y()).arg(inWindow.width()).arg(inWindow.height())));
        const QStringList buttons{"cancelButton", "skipButton", "keepBothButton", "replaceButton"};
        for (const QString& name : buttons) {
            auto* b = dialog->findChild<QAbstractButton*>(name);
            QVERIFY2(b && b->isVisible() && !b->accessibleName().isEmpty(), qPrintable(name));
            QVERIFY(QRect(QPoint(0, 0), dialog->size()).contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size())));
        }
        // The explanation shows all its lines, the body does not scroll them.
        auto* question = dialog->findChild<QLabel*>("clashQuestion");
        QVERIFY(question);
        // heightForWidth() is the height the wrapped text needs at the label's present width; a
        // smaller label would cut lines off. Polled, since the layout may take several passes to
        // settle.
        QTRY_VERIFY2(question->height() >= question->heightForWidth(question->width()),
                     qPrintable(QStringLiteral("%1 of %2 px").arg(question->height()).arg(question->heightForWidth(question->width()))));
        auto* body = dialog->findChild<QScrollArea*>("dialogBody");
        QVERIFY(body);
        // A maximum of 0 means that there is nothing to scroll.
        QCOMPARE(body->verticalScrollBar()->maximum(), 0);
        auto* names = dialog->findChild<QLabel*>("clashingNames");
        QVERIFY(names);
        // Of the 11 clashing names 8 are listed, and the last line stands for the other 11 - 8 =
        // 3.
        QVERIFY(names->text().endsWith(AppLocalizations::current().nameClashMore(3)));
        auto* keepBoth = dialog->findChild<QAbstractButton*>("keepBothButton");
        QTRY_COMPARE(root.focusWidget(), keepBoth);
        QSet<QString> reached;
        // Up to 8 Tab presses for 4 buttons leave room for other widgets in the focus chain. The
        // set ignores a button met twice, and the bound ends the loop if one cannot be reached.
        for (int i = 0; i < 8 && reached.size() < buttons.size(); ++i) {
            QWidget* f = root.focusWidget();
            QVERIFY(f);
            if (buttons.contains(f->objectName()))
                reached.insert(f->objectName());
            QTest::keyClick(f, Qt::Key_Tab);
        }
        QCOMPARE(reached.size(), int(buttons.size()));
        QVERIFY(root.grab().save(grabPath(QStringLiteral("name-clash"))));
        VERIFY_READABLE(&root);
        QVERIFY(root.focusWidget());
        QTest::keyClick(root.focusWidget(), Qt::Key_Escape);
        // Escape must finish the question rather than leave the coroutine waiting: the outer
        // optional gets set, with no choice inside.
        QTRY_VERIFY(answer->has_value());
        QVERIFY(!answer->value().has_value());
    }

    void transfersRefusedWhenTheServerRunsElsewhere() {
        // An address from a range reserved for documentation, so it is neither this machine nor a
        // real server.
        selectAddress(QStringLiteral("http://192.0.2.10:5572"));
        // waitFor() runs the event loop until the command has finished, so the message can be read
        // without polling.
        QCoro::waitFor(explorer_commands::downloadFiles({child(folder("work", ""), "x.txt")}, {}));
        QCOMPARE(snackText(), AppLocalizations::current().localServerNeeded());
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        // Refused even with an empty list of files: the place of the server is what decides.
        QCoro::waitFor(explorer_commands::uploadFiles(folder("work", ""), {}));
        QCOMPARE(snackText(), AppLocalizations::current().localServerNeeded());
        QVERIFY(!logMentions(">>> API"));
    }

    // Pictures of the three dialogs and what a user would notice in them, in build/tests/grabs.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        ThemedRoot themed(m_prefs.prefs(), dark, UILanguage(language));
        Nuvora& root = themed.root;
        root.resize(1000, 700);
        root.show();
        DialogHost::instance().attach(&root);
        // Neither this folder nor the items in it are created on the disk. The dialogs need only
        // the names, and none of them is confirmed.
        const FileItemPtr docs = folder("work", "Documents");
        explorer_commands::createDirectory(docs);
        QTest::keyClicks(nameField(), "Reports 2026");
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("new-folder"))));
        VERIFY_READABLE(&root);
        // closeTop() closes the dialog even though a name has been typed, without the question
        // that Cancel or Escape would raise. The host must be empty before the next dialog opens,
        // or topDialog() could still be the old one.
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        explorer_commands::rename(nullptr, child(docs, "budget.xlsx"));
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("rename"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        explorer_commands::deleteItems({child(docs, "a.txt"), child(docs, "b.txt"), child(docs, "c", true)});
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(root.grab().save(grabPath(QStringLiteral("delete"))));
        VERIFY_READABLE(&root);
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        // Back to the window that outlives this test, before root is destroyed on return.
        DialogHost::instance().attach(&m_window);
    }
};

// Creates the QApplication before the test object, which is needed because m_window is a QWidget
// held by value. The moc file is included since the class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(TestExplorerFileCommands)
#include "tst_explorer_file_commands.moc"
