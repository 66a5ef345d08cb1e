/*
 * Tests the path field of an explorer tab, the list of folders it suggests and the star that makes
 * an alias, with real widgets and running rclone servers. One server's data folder holds the
 * files; a second server reaches them through an alias remote called "work". The suggestion code's
 * timers are replaced by a queue, m_waits, so a delay ends when a test calls takeWait or runWaits
 * and not when time passes. A test first opens a tab with openWork or openLocal, which rebuilds
 * the panel and empties the queue, then focuses the field, changes its text and runs the waits.
 * Listings still take real time, so their results are polled for.
 */
#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/providers.h"
#include "controller/remote_controller.h"
#include "controller/tab_config.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "l10n/app_language.h"
#include "util/analytics/usage_data_collector.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "view/explorer/alias_remote.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/explorer/explorer_view.h"
#include "view/explorer/path_suggestions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace rctest;

namespace {
// Sorted by character code, so capitals come before small letters: "April", "Projects", "misc".
// Expected lists must be written in that order, and the order the list itself shows is not checked
// through this.
QStringList names(const QList<FileItemPtr>& items) {
    QStringList out;
    for (const FileItemPtr& f : items)
        out << f->Name;
    out.sort();
    return out;
}
} // namespace

class TestPathSuggestions : public QObject {
    Q_OBJECT
private slots:
    // Runs once; the servers, the proxy and the files are then shared by the whole class, so a
    // test that changes them must put them back.
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        m_data = m_server->dataDir();
        // "docs" holds three folders and one file. The suggestions expected further down name the
        // three folders without readme.txt, which shows that files are left out. Each of the three
        // holds exactly one file, which enterWithAHighlightGoesToThatEntry counts on.
        for (const char* f : {"work/docs/Projects/p.txt", "work/docs/April/a.txt", "work/docs/misc/m.txt",
                              "work/docs/readme.txt", "work/top/t.txt",
                              "work/deep/one/x.txt"})
            QVERIFY(writeFile(m_data + u'/' + QLatin1String(f), "x"));
        RcloneServer::Options o;
        // The path "docs" in "work" is the same folder on disk as m_data + "/work/docs", which the
        // tests with a local tab open by its absolute path.
        o.configText = QStringLiteral("[work]\ntype = alias\nremote = %1/work\n").arg(m_data);
        m_remote = std::make_unique<RcloneServer>(o);
        QVERIFY2(m_remote->start(), qPrintable(m_remote->lastError()));
        m_proxy = std::make_unique<RcProxy>(m_remote->address());
        QVERIFY(m_proxy->listen());
        selectServer(*m_remote);
        // Waited for here so that the tests start with the providers and the remotes already
        // loaded.
        QCoro::waitFor(Providers::instance().fetchProviders());
        QVERIFY(Providers::instance().provider(QStringLiteral("alias")));
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        // Records the names of usage events, by which the tests tell how far an action went. The
        // function writes to m_events through this object, so cleanupTestCase takes it out again.
        UsageDataCollector::instance().setEventTap(
            [this](const QString& name, const nlohmann::ordered_json&) { m_events << name; });
    }
    // Taken down in reverse: the proxy before the server it stands in front of, and that server
    // before the one whose data folder its alias points to.
    void cleanupTestCase() {
        UsageDataCollector::instance().setEventTap({});
        m_proxy.reset();
        m_remote.reset();
        m_server.reset();
    }
    // Selects the server directly each time, because aListingAskedForWhileOneRunsIsDropped leaves
    // the connection that goes through the proxy selected.
    void init() {
        selectServer(*m_remote);
        m_waits.clear();
        m_events.clear();
        // Panel 1 is the one openTab builds; without this, tabs saved by an earlier test could
        // come back in it.
        Preferences::instance().remove(TabConfig::tabsKey(1));
        // Keeps the delay and the callback instead of starting a timer. Nothing runs until a test
        // takes the wait, so both the delay and the moment it ends are under the test's control.
        PathSuggestions::setScheduler([this](int ms, std::function<void()> fire) { m_waits.append({ms, std::move(fire)}); });
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Also runs after a check has failed halfway, so it lets go of answers the proxy may still
    // hold. The keys are detached before the panel is destroyed, and the panel goes before its
    // parent window, which would otherwise delete it while m_panel still owned it.
    void cleanup() {
        m_proxy->setHolding(false);
        DialogHost::instance().clearAnswers();
        explorerPanelKeys().attach(1, nullptr);
        m_panel.reset();
        m_window.reset();
        PathSuggestions::setScheduler({});
    }

    void typedPathRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QString>("afterChoosingB");
        // The text is split at its last slash: "a/x" gives the parent "a" and the partial name
        // "x". Choosing "b" puts it in place of the partial name and adds a slash, giving "a/b/",
        // ready for the next level.
        QTest::newRow("a/x") << "a/x" << "a" << "x" << "a/b/";
        QTest::newRow("a/") << "a/" << "a" << "" << "a/b/";
        QTest::newRow("x") << "x" << "" << "x" << "b/";
        // A leading slash does not count as part of the parent, so this is a partial name at the
        // root. The text after choosing loses that slash here ("b/"), whereas "/" and "/docs/pr"
        // keep theirs.
        QTest::newRow("/x") << "/x" << "" << "x" << "b/";
        QTest::newRow("/") << "/" << "" << "" << "/b/";
        QTest::newRow("/docs/pr") << "/docs/pr" << "docs" << "pr" << "/docs/b/";
    }
    void typedPathRules() {
        QFETCH(QString, text);
        QFETCH(QString, parent);
        QFETCH(QString, partial);
        QFETCH(QString, afterChoosingB);
        const PathSuggestions::TypedPath typed = PathSuggestions::splitTypedPath(text);
        QCOMPARE(typed.parent, parent);
        QCOMPARE(typed.partial, partial);
        QCOMPARE(PathSuggestions::textAfterChoosing(text, QStringLiteral("b")), afterChoosingB);
    }

    // What each typed text offers, listed once the debounce wait has run.
    void suggestionsForTypedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("expected");
        // Without a slash no wait is even begun, so there is nothing to run and no list.
        QTest::newRow("no slash") << "docs" << false << QStringList();
        QTest::newRow("folder/") << "docs/" << true << QStringList({"April", "Projects", "misc"});
        // The partial name may stand anywhere in the folder's name: "pr" is found inside "April"
        // as well as at the start of "Projects", but not in "misc".
        QTest::newRow("partial, any case") << "docs/pr" << true << QStringList({"April", "Projects"});
        QTest::newRow("root") << "/" << true << QStringList({"deep", "docs", "top"});
        QTest::newRow("leading slash") << "/docs/" << true << QStringList({"April", "Projects", "misc"});
        // A listing without a match still opens the overlay, with no entries in it.
        QTest::newRow("nothing matches") << "docs/zzz" << true << QStringList();
    }
    void suggestionsForTypedText() {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QFETCH(QStringList, expected);
        // The focus is given before the text is set, because focusField drops the focus check from
        // the queue. The one wait left afterwards is then the debounce begun by the text.
        PathSuggestions* s = openWork();
        focusField();
        field()->setText(text);
        if (!shown) {
            QVERIFY(m_waits.isEmpty());
            QVERIFY(!s->overlayShown());
            return;
        }
        QCOMPARE(m_waits.size(), 1);
        QCOMPARE(m_waits.first().ms, 200);
        // Ending the wait starts a real listing, whose answer comes later; hence the polling in
        // the next line.
        runWaits();
        QTRY_VERIFY_WITH_TIMEOUT(s->overlayShown(), 20000);
        QCOMPARE(names(s->suggestions()), expected);
        QVERIFY(s->overlay()->isVisible());
        QCOMPARE(s->overlay()->width(), 300);
        // In the window's coordinates: level with the field's left edge and 40 pixels below its
        // top.
        QCOMPARE(s->overlay()->pos(), field()->mapTo(m_window.get(), QPoint(0, 40)));
        QVERIFY(field()->hasFocus());  // the list never takes it
    }

    // A click in the empty field at a root: the 200 ms focus check, then the
    // 200 ms wait, then "/" and the root's folders.
    void focusingTheEmptyFieldListsTheRoot() {
        PathSuggestions* s = openWork();
        QCOMPARE(field()->text(), QString());
        focusField(false, Qt::MouseFocusReason);
        // Running the focus check queues the debounce, which the second takeWait then finds. Had
        // the check queued nothing, that call would return -1 and the comparison would fail.
        QCOMPARE(takeWait(), 200);  // the focus check
        QCOMPARE(field()->text(), QString());
        QCOMPARE(takeWait(), 200);  // the debounce
        // The slash is written when the debounce ends, not at the click: the field was still empty
        // after the focus check.
        QCOMPARE(field()->text(), QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(s->overlayShown(), 20000);
        QCOMPARE(names(s->suggestions()), QStringList({"deep", "docs", "top"}));
    }

    // Focus that the user did not give by clicking in the field (Tab, the
    // window coming back, the program) opens no list and writes nothing.
    void focusWithoutAClickOpensNothing_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("tab") << int(Qt::TabFocusReason);
        QTest::newRow("window activated") << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("program") << int(Qt::OtherFocusReason);
    }
    void focusWithoutAClickOpensNothing() {
        QFETCH(int, reason);
        PathSuggestions* s = openWork();
        QCOMPARE(field()->text(), QString());
        focusField(false, Qt::FocusReason(reason));
        QCOMPARE(takeWait(), 200);  // the focus check
        // Runs whatever the focus check may have queued, so that a list opened by mistake would
        // show in the checks below.
        runWaits();
        QCOMPARE(field()->text(), QString());
        QVERIFY(!s->fetchInProgress());
        QVERIFY(!s->overlayShown());
        // Typing still asks.
        QTest::keyClicks(field(), QStringLiteral("docs/"));
        // Of the five typed characters the last brings the slash, and a text without a slash
        // begins no wait.
        runWaits();
        QTRY_VERIFY_WITH_TIMEOUT(s->overlayShown(), 20000);
    }

    // The keys are sent to the field, which keeps the focus, but they move the highlight in the
    // list. With three entries the index runs from 0 to 2, and -1 means that none is highlighted:
    // Down goes from 2 to 0, while Up goes from 0 to -1 and stays there.
    void keyTable() {
        PathSuggestions* s = showFor(QStringLiteral("docs/"));
        QCOMPARE(s->suggestions().size(), 3);
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(s->highlightedIndex(), -1);  // no wrap upwards
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(s->highlightedIndex(), 0);
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(s->highlightedIndex(), 2);
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(s->highlightedIndex(), 0);  // wraps to the first
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(s->highlightedIndex(), -1);
        QCOMPARE(field()->text(), QStringLiteral("docs/"));  // the keys never reached the field
        QTest::keyClick(field(), Qt::Key_Escape);
        QVERIFY(!s->overlayShown());
        QVERIFY(field()->hasFocus());
        // The same key does two things: the first Escape hid the list and left the focus, this one
        // leaves the field. The path put back is the root's, which is the empty text.
        QTest::keyClick(field(), Qt::Key_Escape);  // hidden: leave the field, put the path back
        QVERIFY(!field()->hasFocus());
        QCOMPARE(field()->text(), QString());
    }

    void enterWithAHighlightGoesToThatEntry() {
        PathSuggestions* s = showFor(QStringLiteral("docs/x"));
        // "x" matches nothing: an empty list still takes the keys; Down does nothing.
        QVERIFY(s->suggestions().isEmpty());
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(s->highlightedIndex(), -1);
        field()->setText(QStringLiteral("docs/"));
        runWaits();
        QTRY_VERIFY_WITH_TIMEOUT(s->overlayShown() && s->suggestions().size() == 3, 20000);
        QTest::keyClick(field(), Qt::Key_Down);
        // Read before Enter, which closes the list. The name is taken from the list and not
        // written out, so the test does not depend on how the entries are ordered.
        const QString first = s->suggestions().first()->Name;
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->selectedFolder()->Path, QStringLiteral("docs/") + first, 20000);
        QCOMPARE(field()->text(), QStringLiteral("docs/") + first);
        QVERIFY(!s->overlayShown());
        // The path now in the field contains a slash and, had it been typed, would have begun a
        // wait and opened the list again.
        QVERIFY(m_waits.isEmpty());  // the new text opens nothing
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->list()->isLoading(), 20000);
        QCOMPARE(m_view->list()->children().size(), 2);  // "." and the one file
    }

    void enterWithoutAHighlightGoesToTheTypedText() {
        openWork();
        focusField();
        field()->setText(QStringLiteral("docs/"));
        // Enter comes before the debounce has run, so there is no list and no highlight, and the
        // typed text itself is used.
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->selectedFolder()->Path, QStringLiteral("docs"), 20000);
        // The slash at the end is dropped: "docs/" leads to the path "docs", and the field shows
        // it in that form.
        QCOMPARE(field()->text(), QStringLiteral("docs"));
        // The path shown now sends nothing.
        const FileItemPtr selected = m_view->selectedFolder();
        auto again = pathSuggestions()->handlePathChange(QStringLiteral("docs"));
        // Ready at once means that nothing was waited for; the selected folder also stays the very
        // same object and is not replaced by an equal one.
        QVERIFY(again.isReady());
        QCOMPARE(m_view->selectedFolder(), selected);
        // "/" goes back to the root.
        QCoro::waitFor(pathSuggestions()->handlePathChange(QStringLiteral("/")));
        QCOMPARE(m_view->selectedFolder()->Path, QString());
        // The root is shown as an empty field, not as the "/" that was asked for.
        QCOMPARE(field()->text(), QString());
        runWaits();  // the wait left from typing "docs/" opens nothing now
        // Lets the event loop turn for a moment, so that a list opened late would be noticed.
        QTest::qWait(100);
        QVERIFY(!pathSuggestions()->overlayShown());
        QVERIFY(!pathSuggestions()->fetchInProgress());
    }

    // The wait begun for the root's empty field ends after the list went into
    // a folder (a double click while the field kept the focus): it writes
    // nothing over that folder's path and opens no list.
    void aWaitForAnOlderTextWritesNothing() {
        PathSuggestions* s = openWork();
        // The root must be listed before its rows can be searched for "docs".
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->list()->isLoading(), 20000);
        focusField(false, Qt::MouseFocusReason);
        QCOMPARE(takeWait(), 200);  // the focus check begins the wait for ""
        // What remains is the debounce begun for the empty text. It is left in the queue on
        // purpose while the folder changes.
        QCOMPARE(m_waits.size(), 1);
        FileItemPtr docs;
        for (const FileItemPtr& row : m_view->list()->children())
            if (row->Name == QLatin1String("docs"))
                docs = row;
        QVERIFY(docs);
        // Called directly in place of a double click with the mouse, so the field keeps the focus,
        // which is the case under test.
        m_view->list()->onDataRowDoubleTap(docs);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->selectedFolder()->Path, QStringLiteral("docs"), 20000);
        QCOMPARE(field()->text(), QStringLiteral("docs"));
        // The old wait ends now. Had it acted on the field as at the root, "/" would stand where
        // "docs" does.
        runWaits();
        QCOMPARE(field()->text(), QStringLiteral("docs"));
        QVERIFY(!s->overlayShown());
        QVERIFY(!s->fetchInProgress());
    }

    // A failed lookup leaves the tab where it was: the selected folder is still the same object
    // and the field returns to the root's empty text. The debounce begun by the typed text is not
    // run, so no suggestion list takes part.
    void aMissingFolderIsReportedAndThePathPutBack() {
        openWork();
        focusField();
        const FileItemPtr before = m_view->selectedFolder();
        field()->setText(QStringLiteral("nope/deeper"));
        QTest::keyClick(field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(), 20000);
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Folder not found"));
        QCOMPARE(SnackBar::current()->kind(), SnackBarKind::failure);
        QCOMPARE(SnackBar::current()->durationMs(), 2000);
        QTRY_COMPARE(field()->text(), QString());
        QCOMPARE(m_view->selectedFolder(), before);
    }

    void aListingAskedForWhileOneRunsIsDropped() {
        // The tab talks to rclone through the proxy, which holds the listings'
        // answers: the first listing still runs when the second is asked for,
        // however quickly rclone answers (a loopback answer can arrive before
        // the listing even waits for it).
        ConnectionController::instance().replaceSelectionForTests(connectionTo(*m_remote, false, m_proxy->address()));
        // Opened after the switch to the proxy, so that the tab's requests go through it.
        PathSuggestions* s = openWork();
        focusField();
        // The wait this begins is not run; the test starts both listings itself through
        // showFolderPopup.
        field()->setText(QStringLiteral("deep/"));
        // No cached answer, which would end the listing at once: the folder
        // tree may have listed "deep" meanwhile to know whether it has subfolders.
        FileListingService::clearCache();
        m_proxy->setHolding(true, {QByteArrayLiteral("/operations/list")});
        // Requests before this point, such as the tab's own listing, are not counted.
        const qsizetype from = m_proxy->received().size();
        auto first = s->showFolderPopup();
        QVERIFY(s->fetchInProgress());
        auto second = s->showFolderPopup();
        QVERIFY(second.isReady());  // it did not wait for a listing of its own
        QVERIFY(!first.isReady());
        // The first listing reached rclone; its answer waits.
        const auto deepAsked = [&] {
            // The folder asked for is compared as well as the path of the request, because other
            // listings may pass through the proxy meanwhile.
            for (qsizetype i = from; i < m_proxy->received().size(); ++i)
                if (m_proxy->received().at(i).path == "/operations/list" &&
                    m_proxy->received().at(i).body.value(QStringLiteral("remote")).toString() == QLatin1String("deep"))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(deepAsked(), 20000);
        QVERIFY(!first.isReady());
        QVERIFY(s->fetchInProgress());
        // Releases the held answer, which lets the first listing finish and show its one folder,
        // "one".
        m_proxy->setHolding(false);
        QCoro::waitFor(std::move(first));
        QVERIFY(!s->fetchInProgress());
        QVERIFY(s->overlayShown());
        QCOMPARE(names(s->suggestions()), QStringList({"one"}));
    }

    // --- The alias star -------------------------------------------------------

    void defaultAliasNames_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("target");
        // On a remote the name is made of the remote, an underscore and the folder's own name
        // without blanks; the parent "a" is not used. The target keeps the blank, since it must be
        // the real path.
        QTest::newRow("folder with a blank") << "work" << "Projects 2024" << "a/Projects 2024" << false
                                             << "work_Projects2024" << "work:a/Projects 2024";
        // The root's name "/" adds nothing after the underscore, and the target is the bare remote
        // with its colon.
        QTest::newRow("remote root") << "work" << "/" << "" << false << "work_" << "work:";
        // For a local item the remote does not go in front. The colon and the slash are dropped
        // from "C:/", which leaves "C", while the target stays a plain local path.
        QTest::newRow("drive root") << "C:/" << "C:/" << "" << true << "C" << "C:/";
        // The target joins the drive and the path: "C:/" and "Users/My Files". The name takes the
        // last folder alone.
        QTest::newRow("local folder") << "C:/" << "My Files" << "Users/My Files" << true << "MyFiles"
                                      << "C:/Users/My Files";
        QTest::newRow("linux root folder") << "/" << "home" << "home" << true << "home" << "/home";
    }
    void defaultAliasNames() {
        QFETCH(QString, remote);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(bool, local);
        QFETCH(QString, expected);
        QFETCH(QString, target);
        auto f = FileItemPtr::create();
        f->IsDir = true;
        f->Remote = remote;
        f->Name = name;
        f->Path = path;
        QCOMPARE(defaultAliasName(f, local), expected);
        QCOMPARE(aliasTarget(f), target);
    }

    void theNameFieldTakesOnlyAllowedCharacters() {
        CreateAliasDialog dialog(1, FileItemPtr::create(), QStringLiteral("a b"));
        QLineEdit* name = dialog.nameField();
        // The name offered when the dialog opens is filtered too, not just what is typed.
        QCOMPARE(name->text(), QStringLiteral("ab"));
        name->clear();
        QTest::keyClicks(name, QStringLiteral("my alias!.v2-x_y"));
        // The blank and the "!" are dropped; the dot, the hyphen and the underscore stay.
        QCOMPARE(name->text(), QStringLiteral("myalias.v2-x_y"));
        name->setText(QString(80, u'a'));
        name->setCursorPosition(80);
        QTest::keyClick(name, Qt::Key_B);
        QCOMPARE(name->text().size(), 80);  // the 81st is refused
        name->selectAll();
        // The inserted text replaces the selected 80 characters, so the length limit does not get
        // in its way.
        name->insert(QStringLiteral("pa ste/d"));  // pasting drops what is not allowed
        QCOMPARE(name->text(), QStringLiteral("pasted"));
    }

    void theStarByTabKind() {
        openWork();
        QAbstractButton* star = m_view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"));
        QVERIFY(star);
        QVERIFY(!star->isEnabled());  // "work" is itself an alias
        QVERIFY(star->toolTip().isEmpty());
        openLocal(m_data + QStringLiteral("/work/docs"));
        // Has to be looked up again: openLocal destroyed the panel the first star belonged to.
        star = m_view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"));
        QVERIFY(star->isEnabled());
        QCOMPARE(star->toolTip(), QStringLiteral("Create as Alias"));
    }

    void anExistingNameIsRefusedBeforeAnyRequest() {
        CreateAliasDialog dialog(1, FileItemPtr::create(), QStringLiteral("work"));
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        QVERIFY(!QCoro::waitFor(dialog.createAlias()));
        // The dialog under test was created but not opened through the host, so the one counted
        // here is the message about the name.
        QCOMPARE(opened.count(), 1);
        auto* shown = opened.first().first().value<QWidget*>();
        QVERIFY(labelTexts(shown).contains(
            QStringLiteral("A remote with the same name already exists. Please enter a different remote name.")));
        QVERIFY(!m_events.contains(QStringLiteral("explorer_view_create_alias")));  // nothing was sent
        // createAlias has already returned while its message is still open; left there, it would
        // remain in the host.
        DialogHost::instance().closeTop();
    }

    // The alias dialog closed with the name it offered (untouched, or changed
    // and changed back) closes at once; a changed name asks first, whether
    // Escape, the cross or a click outside closes it: the question's Escape
    // keeps the dialog, the name and the keys in it, Discard closes it, and
    // no alias is made.
    void aChangedAliasNameAsksBeforeItGoes_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("edit");
        // Three ways to close times three edits make nine rows.
        for (const char* how : {"Escape", "cross", "outside"})
            for (const char* edit : {"untouched", "changed", "changed back"})
                QTest::addRow("%s, %s", how, edit) << QString::fromLatin1(how) << QString::fromLatin1(edit);
    }
    void aChangedAliasNameAsksBeforeItGoes() {
        QFETCH(QString, how);
        QFETCH(QString, edit);
        installConfirmDialog();
        openLocal(m_data + QStringLiteral("/work/docs"));
        m_window->activateWindow();
        // The field can have the keyboard focus only in an active window.
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        m_view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"))->click();
        QTRY_COMPARE(opened.count(), 1);
        // A guarded pointer, because closing destroys the dialog: it turning null is how the test
        // sees that the dialog is gone.
        QPointer<CreateAliasDialog> dialog = qobject_cast<CreateAliasDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(dialog);
        QLineEdit* name = dialog->nameField();
        QCOMPARE(name->text(), QStringLiteral("docs"));
        QTRY_VERIFY(name->hasFocus());
        // Puts the cursor at the end without a selection, so that typing adds to "docs" instead of
        // replacing it.
        QTest::keyClick(name, Qt::Key_End);
        if (edit != QLatin1String("untouched"))
            QTest::keyClicks(name, QStringLiteral("_mine"));
        // Five Backspaces take away the five characters of "_mine".
        if (edit == QLatin1String("changed back"))
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(name, Qt::Key_Backspace);
        // A copy, because the field goes with the dialog and the text is needed for the last
        // checks.
        const QString typed = name->text();
        QCOMPARE(typed, edit == QLatin1String("changed") ? QStringLiteral("docs_mine") : QStringLiteral("docs"));
        // The click outside lands near the corner of the dialog's parent, away from the dialog
        // itself.
        const auto leave = [&] {
            if (how == QLatin1String("Escape"))
                QTest::keyClick(name, Qt::Key_Escape);
            else if (how == QLatin1String("cross"))
                QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("closeIconButton")), Qt::LeftButton);
            else
                QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        };
        leave();
        // Closes twice: the first question is turned down, which must leave the dialog, its text
        // and the focus as they were; the second is accepted.
        if (edit == QLatin1String("changed")) {
            QVERIFY(dialogprobe::answerQuestionByKeys(false));
            QVERIFY(dialog);
            QCOMPARE(name->text(), typed);
            QTRY_VERIFY(name->hasFocus());
            leave();
            QVERIFY(dialogprobe::answerQuestionByKeys(true));
        }
        QTRY_VERIFY(!dialog);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
        QVERIFY(!m_events.contains(QStringLiteral("click_create_alias")));
        // Looks both in the program's own list of remotes and in the server's settings, so an
        // alias made in either place would be found.
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(typed));
        QVERIFY(m_remote->remoteSettings(typed).isEmpty());
    }

    // The star on a local folder: the dialog offers the folder's name, Enter
    // creates nothing, Create makes the alias and opens it in a new tab.
    void aCreatedAliasOpensInANewTab() {
        openLocal(m_data + QStringLiteral("/work/docs"));
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        m_view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"))->click();
        QCOMPARE(opened.count(), 1);
        auto* dialog = qobject_cast<CreateAliasDialog*>(opened.first().first().value<QWidget*>());
        QVERIFY(dialog);
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("docs"));
        QVERIFY(m_events.contains(QStringLiteral("click_show_create_alias")));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QVERIFY(!m_events.contains(QStringLiteral("click_create_alias")));
        // A name other than the offered one, so that the checks below can tell that the text in
        // the field was used.
        dialog->nameField()->setText(QStringLiteral("docs_alias"));
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_panel->tabCount(), 2, 20000);
        QVERIFY(m_events.contains(QStringLiteral("click_create_alias")));
        QVERIFY(m_events.contains(QStringLiteral("explorer_view_create_alias")));
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("docs_alias")));
        QCOMPARE(m_panel->selectedTabIndex(), 1);
        ExplorerView* created = m_panel->tabView(1);
        QCOMPARE(created->rootItems().first()->currentRemoteName, QStringLiteral("docs_alias"));
        // The four are April, Projects, misc and readme.txt: unlike the suggestions, the list also
        // shows files.
        QTRY_VERIFY_WITH_TIMEOUT(!created->list()->isLoading() && created->list()->children().size() == 5, 20000);  // "." and the four entries
        // The server outlives this test, so the alias must not stay in its settings.
        QVERIFY(QCoro::waitFor(RemoteController::instance().deleteRemote(QStringLiteral("docs_alias"))));
    }


    // Pictures of the open suggestion list and of the alias dialog, in both
    // themes and in English and German (grabs/), and what a user would notice in them.
    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-en") << false << "en";
        QTest::newRow("dark-de") << true << "de";
    }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get());
        PathSuggestions* s = showFor(QStringLiteral("docs/"));
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(s->highlightedIndex(), 0);
        // The mouse rests on the third row while the first is highlighted by key, so the picture
        // shows both at once.
        QTest::mouseMove(s->suggestionList()->viewport(), s->suggestionList()->visualRect(s->suggestionList()->model()->index(2, 0)).center());
        QTRY_VERIFY(s->overlayShown() && s->suggestionList()->isVisible());
        QVERIFY(uitest::saveGrab(m_window.get(), "path-suggestions"));
        VERIFY_READABLE(m_window.get());
        // Builds a new panel, so the suggestion list is gone from the second picture.
        openLocal(m_data + QStringLiteral("/work/docs"));
        m_view->aliasButtonSlot()->findChild<QAbstractButton*>(QStringLiteral("aliasButton"))->click();
        QTRY_VERIFY(DialogHost::instance().topDialog() && DialogHost::instance().topDialog()->isVisible());
        QVERIFY(uitest::saveGrab(m_window.get(), "alias-dialog"));
        VERIFY_READABLE(m_window.get());
        DialogHost::instance().closeTop();
        QTRY_VERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

private:
    // One delay asked for by the suggestion code, with the callback to run when it ends.
    struct Wait {
        int ms;
        std::function<void()> fire;
    };

    PathSuggestions* openWork() { return openTab(RemoteItemPtr::create("work", "alias")); }
    // Needs a path that begins with a slash. The slash becomes the remote and the rest its path:
    // "/tmp/x" gives the remote "/" and the path "tmp/x".
    PathSuggestions* openLocal(const QString& absolutePath) {
        auto root = RemoteItemPtr::create("/", "local", true);
        root->path = absolutePath.mid(1);
        return openTab(root);
    }
    // Pointers to the view, the field or the suggestions from an earlier call are invalid after
    // this, because the old panel is destroyed first. The queue is emptied at the end, so a test
    // sees only the waits it causes itself, and none belonging to the old panel can run.
    PathSuggestions* openTab(RemoteItemPtr root) {
        m_panel.reset();
        m_panel = std::make_unique<ExplorerPanelView>(1, false, ExplorerServices{}, m_window.get());
        m_panel->resize(1000, 700);
        m_panel->show();
        explorerPanelKeys().attach(1, m_panel.get());
        m_panel->addTabWithRootItems({root});
        m_view = m_panel->tabView(0);
        m_waits.clear();
        return pathSuggestions();
    }
    PathSuggestions* pathSuggestions() const { return m_view->findChild<PathSuggestions*>(); }
    QLineEdit* field() const { return m_view->pathField(); }
    // Gives the field the focus; the focus check that this schedules is
    // dropped when `dropFocusCheck`.
    void focusField(bool dropFocusCheck = true, Qt::FocusReason reason = Qt::OtherFocusReason) {
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        field()->setFocus(reason);
        // A failure here leaves this helper but not the test, which is marked as failed and goes
        // on.
        QTRY_VERIFY(field()->hasFocus());
        if (dropFocusCheck)
            m_waits.clear();
    }
    // Runs the first pending wait; its delay.
    int takeWait() {
        // No delay can be -1, so a test that compares the result with 200 fails when nothing was
        // queued.
        if (m_waits.isEmpty())
            return -1;
        // Taken out of the queue before it runs, because the callback may add a new wait to the
        // same list.
        const Wait w = m_waits.takeFirst();
        w.fire();
        return w.ms;
    }
    void runWaits() {
        // Also runs waits that the callbacks add, such as the debounce after a focus check. The
        // limit of ten ends the loop if each wait begins another.
        for (int guard = 0; !m_waits.isEmpty() && guard < 10; ++guard)
            takeWait();
    }
    PathSuggestions* showFor(const QString& text) {
        PathSuggestions* s = openWork();
        focusField();
        field()->setText(text);
        runWaits();
        // The macro returns without a value when it fails, which does not compile in a function
        // that returns a pointer; the lambda gives it a function to return from. The pointer is
        // returned even if the list did not appear.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(s->overlayShown(), 20000); }();
        return s;
    }
    static QStringList labelTexts(QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<RcloneServer> m_remote;
    std::unique_ptr<RcProxy> m_proxy;  // in front of m_remote; used where answers are held
    QString m_data;
    std::unique_ptr<QWidget> m_window;
    // Owned here although it has a parent window, so it must be destroyed before m_window.
    std::unique_ptr<ExplorerPanelView> m_panel;
    // Belongs to m_panel and is set by openTab; a test must open a tab before it uses the view,
    // the field or the suggestions.
    ExplorerView* m_view = nullptr;
    // Waits not yet run, oldest first.
    QList<Wait> m_waits;
    // Names of the usage events since init, in the order they came.
    QStringList m_events;
};

QTEST_MAIN(TestPathSuggestions)
#include "tst_path_suggestions.moc"
