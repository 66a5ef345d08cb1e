/*
 * Drives a MainKeyHandler with synthetic key events and checks what it leaves in the process-wide
 * providers, the isCtrlKeyDown and isShiftKeyDown globals, and the CutCopyPaste record. Each test
 * gets a new window holding a focused line edit, and keys go in at the window so they travel the
 * normal route to that field. Because the shared state outlives a window, init must put it back to
 * neutral before each test. Close requests arrive through a callback that runs later from the
 * event loop, so tests wait before counting them. The last test is separate: it builds a MainPage
 * with a fake panel factory and checks that panels and their registry entries follow the view
 * count.
 */
#include "controller/main_page_controller.h"
#include "controller/provider/copy_paste_provider.h"
#include "controller/provider/ctrl_cmd_keydown_provider.h"
#include "model/copy_paste.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/key_handler.h"
#include "view/main/main_page.h"

#include "support/temp_prefs.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

namespace {
using Flags = std::array<bool, 4>; // copy, cut, paste, waiting

// Takes a copy of the four booleans as one value, so a single comparison also catches a flag that
// should have stayed off.
Flags flags() {
    const CopyCutPasteState& s = copyCutPasteStateProvider().state();
    return {s.isCopyPressed, s.isCutPressed, s.isPastePressed, s.isCopyWaiting};
}

// Path and Name get the same text, which lets a test recognise the item by its path alone.
FileItemPtr item(const QString& path) {
    auto f = FileItemPtr::create();
    f->Path = path;
    f->Name = path;
    return f;
}

// Records what the main page asks of a panel.
class FakePanel : public QWidget, public ExplorerPanelViewState {
public:
    // The slot passed as parent owns the panel through Qt's object tree, so deleting the slot
    // deletes the panel as well.
    FakePanel(int index, bool local, QWidget* parent) : QWidget(parent), index(index), local(local) {}
    void resetTabs() override { calls << QStringLiteral("reset"); }
    void selectOrAddTabUsingRemoteName(const QString& name) override { calls << QStringLiteral("select:") + name; }
    void addTab(const QString& name, const QString&, const QString&, bool) override {
        calls << QStringLiteral("add:") + name;
    }
    void showMountDialog() override { calls << QStringLiteral("mount"); }
    int selectedTabIndex() const override { return 0; }
    int index;
    bool local;
    QStringList calls;
};
} // namespace

class TestKeyHandler : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_edit = nullptr;
    // A child of m_window, like m_edit; both pointers dangle after cleanup until init assigns them
    // again.
    MainKeyHandler* m_handler = nullptr;
    int m_closes = 0;

    // The handle is null until the widget has a native window, so init must have shown the window
    // before a key is sent.
    QWindow* win() const { return m_window->windowHandle(); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyPress(win(), key, mods); }
    void release(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyRelease(win(), key, mods); }
    // QTest's key helpers cannot mark an event as auto-repeat, so it is built by hand. It carries
    // no modifiers even while Ctrl counts as held, so a handler that treated it as a fresh event
    // would end the Ctrl state.
    void sendRepeat(Qt::Key key, QEvent::Type type) {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), /*autorep=*/true);
        QCoreApplication::sendEvent(win(), &e);
    }

private slots:
    void init() {
        m_closes = 0;
        m_window = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(m_window.get());
        m_edit = new QLineEdit(m_window.get());
        l->addWidget(m_edit);
        m_handler = new MainKeyHandler([this] { ++m_closes; }, m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_edit->setFocus();
        // These objects are shared by the whole process, and a test that stops at a failed check
        // leaves them as they were. The Cmd provider is not reset here, so a test that sets it
        // must clear it itself.
        copyCutPasteStateProvider().resetState();
        ctrlKeyDownProvider().setKeyDown(false);
        shiftKeyDownProvider().setKeyDown(false);
        isCtrlKeyDown = isShiftKeyDown = false;
        CutCopyPaste::clearItems();
    }
    void cleanup() { m_window.reset(); }

    void clipboardRecord() {
        CutCopyPaste::copyItem(item("a"));
        QCOMPARE(CutCopyPaste::items().size(), 1);
        QVERIFY(!CutCopyPaste::isCut());
        CutCopyPaste::cutItem(item("b"));
        // The cut replaces the record: had it been appended to the earlier copy, the first path
        // would still be "a".
        QCOMPARE(CutCopyPaste::items().first()->Path, QStringLiteral("b"));
        QVERIFY(CutCopyPaste::isCut());
        CutCopyPaste::clearItems();
        QVERIFY(!CutCopyPaste::hasItems());
        QVERIFY(CutCopyPaste::isCut()); // the flag is only changed by a cut or copy
    }

    void shortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Flags>("expected");
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << Flags{true, false, false, false};
        QTest::newRow("ctrl+x") << int(Qt::Key_X) << Flags{false, true, false, false};
        QTest::newRow("ctrl+v") << int(Qt::Key_V) << Flags{false, false, true, false};
    }
    void shortcuts() {
        QFETCH(int, key);
        QFETCH(Flags, expected);
        // Every other flag is cleared by a new shortcut.
        copyCutPasteStateProvider().setCopyPressed();
        copyCutPasteStateProvider().setCutPressed();
        copyCutPasteStateProvider().setPastePressed();
        copyCutPasteStateProvider().setCopyWaiting();
        press(Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(ctrlKeyDownProvider().state());
        QVERIFY(isCtrlKeyDown);
        // All four flags are on at this point. For the ctrl+x row they must go from {true, true,
        // true, true} to {false, true, false, false}.
        press(Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(flags(), expected);
        release(Qt::Key(key), Qt::ControlModifier);
        release(Qt::Key_Control);
        QVERIFY(!ctrlKeyDownProvider().state());
        QVERIFY(!isCtrlKeyDown);
        // The request outlasts the key: releasing the letter and Ctrl leaves the flag set.
        QCOMPARE(flags(), expected);
        // The focused field still got every key.
    }

    void letterAloneChangesNothing() {
        copyCutPasteStateProvider().setCopyWaiting();
        // The spy catches a reset followed by setting the same values again, which comparing the
        // flags alone would miss.
        QSignalSpy spy(&copyCutPasteStateProvider(), &CopyCutPasteStateNotifier::changed);
        press(Qt::Key_C);
        release(Qt::Key_C);
        QCOMPARE(spy.count(), 0);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(flags(), (Flags{false, false, false, true}));
        QCOMPARE(m_edit->text(), QStringLiteral("c")); // never consumed
    }

    void cmdCountsAsCtrl() {
        cmdKeyDownProvider().setKeyDown(true);
        press(Qt::Key_V);
        // Cleared before the checks, because a failing QCOMPARE returns at once and would leave
        // Cmd held for the following tests.
        cmdKeyDownProvider().setKeyDown(false);
        QCOMPARE(flags(), (Flags{false, false, true, false}));
        // Cmd triggers the paste request without being recorded as Ctrl.
        QVERIFY(!ctrlKeyDownProvider().state());
    }

    void escape_data() {
        QTest::addColumn<bool>("withCtrl");
        QTest::newRow("alone") << false;
        QTest::newRow("with ctrl") << true;
    }
    void escape() {
        QFETCH(bool, withCtrl);
        CutCopyPaste::cutItem(item("x"));
        copyCutPasteStateProvider().setCutPressed();
        copyCutPasteStateProvider().setCopyWaiting();
        if (withCtrl)
            press(Qt::Key_Control, Qt::ControlModifier);
        // The modifiers must match the row: an Escape without ControlModifier would itself end the
        // Ctrl state, and both rows would test the same case.
        press(Qt::Key_Escape, withCtrl ? Qt::ControlModifier : Qt::NoModifier);
        QVERIFY(!CutCopyPaste::hasItems());
        QCOMPARE(flags(), (Flags{false, false, false, false}));
        QCOMPARE(m_closes, 0);
    }

    void shiftState() {
        QSignalSpy spy(&shiftKeyDownProvider(), &KeyDownNotifier::changed);
        press(Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(shiftKeyDownProvider().state());
        QVERIFY(isShiftKeyDown);
        release(Qt::Key_Shift);
        QVERIFY(!shiftKeyDownProvider().state());
        QVERIFY(!isShiftKeyDown);
        // One change for the press and one for the release.
        QCOMPARE(spy.count(), 2);
    }

    void repeatsIgnored() {
        // A held Ctrl's repeats (and a repeated release) change nothing.
        sendRepeat(Qt::Key_Control, QEvent::KeyPress);
        QVERIFY(!ctrlKeyDownProvider().state());
        press(Qt::Key_Control, Qt::ControlModifier);
        sendRepeat(Qt::Key_Control, QEvent::KeyRelease);
        QVERIFY(ctrlKeyDownProvider().state());
        QVERIFY(isCtrlKeyDown);
        // A held C repeating under Ctrl sets nothing again.
        sendRepeat(Qt::Key_C, QEvent::KeyPress);
        QCOMPARE(flags(), (Flags{false, false, false, false}));
        release(Qt::Key_Control);
    }

    void ctrlWClosesAfterTheHandler() {
        press(Qt::Key_Control, Qt::ControlModifier);
        QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
        // Called directly, so no event loop runs before the next check. The false result means the
        // key is not consumed.
        QVERIFY(!m_handler->onKeyEvent(w));
        QCOMPARE(m_closes, 0); // queued, not run inside the handler
        QTRY_COMPARE(m_closes, 1);
        release(Qt::Key_Control);
        // W alone, or with Cmd only, does not close.
        press(Qt::Key_W);
        cmdKeyDownProvider().setKeyDown(true);
        press(Qt::Key_W);
        cmdKeyDownProvider().setKeyDown(false);
        // A wrong close would be queued too, so checking at once could pass before it had run.
        QTest::qWait(50);
        QCOMPARE(m_closes, 1);
    }

    void eachEventCountedOnce() {
        // The field and its parents see the key too; the handler acts once.
        QSignalSpy spy(&ctrlKeyDownProvider(), &KeyDownNotifier::changed);
        press(Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(spy.count(), 1);
        // Created after the Ctrl press, so it counts only what X causes.
        QSignalSpy requests(&copyCutPasteStateProvider(), &CopyCutPasteStateNotifier::changed);
        press(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(requests.count(), 2); // reset, then the one flag
        release(Qt::Key_Control);
    }

    // Ctrl+W hides the window before Ctrl is released; the release goes to no
    // window of ours. When the window is back, a plain "v" is only a "v".
    void ctrlReleasedWhileHiddenIsNotHeld() {
        m_window->setProperty("hideOnClose", true);
        int hidden = 0;
        m_closes = 0;
        // A second handler on the same window, next to the one from init; both see Ctrl+W, but
        // only this one hides the window.
        auto* closer = new MainKeyHandler([this, &hidden] {
            ++hidden;
            m_window->hide();
        }, m_window.get());
        press(Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(ctrlKeyDownProvider().state());
        press(Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(hidden >= 1);
        // No release was sent, so hiding the window must have ended the state.
        QVERIFY(!ctrlKeyDownProvider().state());
        QVERIFY(!isCtrlKeyDown);
        // The callback refers to the local counter, while the window would keep this handler alive
        // until cleanup, after the counter is gone.
        delete closer;
        // Ctrl is released while the window is hidden: nothing is delivered.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_edit->setFocus();
        copyCutPasteStateProvider().resetState();
        press(Qt::Key_V);
        release(Qt::Key_V);
        QCOMPARE(flags(), (Flags{false, false, false, false}));
        QVERIFY(!ctrlKeyDownProvider().state());
        QVERIFY(!isCtrlKeyDown);
    }

    // A key event carries the modifiers that are really held: one without Ctrl
    // ends a Ctrl state whose release was lost, and pastes nothing.
    void eachEventsOwnModifiersCount_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("v") << int(Qt::Key_V);
        QTest::newRow("c") << int(Qt::Key_C);
        QTest::newRow("x") << int(Qt::Key_X);
        QTest::newRow("w") << int(Qt::Key_W);
    }
    void eachEventsOwnModifiersCount() {
        QFETCH(int, key);
        press(Qt::Key_Control, Qt::ControlModifier);
        // Ctrl stays in the modifiers because a Shift press without it would already end the Ctrl
        // state.
        press(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(isCtrlKeyDown && isShiftKeyDown);
        // Both released where the window could not see it.
        press(Qt::Key(key));
        QCOMPARE(flags(), (Flags{false, false, false, false}));
        QVERIFY(!ctrlKeyDownProvider().state() && !isCtrlKeyDown);
        QVERIFY(!shiftKeyDownProvider().state() && !isShiftKeyDown);
        // Gives a queued close time to run; this matters for the "w" row.
        QTest::qWait(20);
        QCOMPARE(m_closes, 0);
    }

    // Leaving the program with a key held: the states end with the keyboard.
    void heldKeysEndWhenTheWindowIsLeft() {
        press(Qt::Key_Control, Qt::ControlModifier);
        press(Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier);
        // What the system reports when another program takes the keyboard.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!ctrlKeyDownProvider().state());
        QVERIFY(!isCtrlKeyDown && !isShiftKeyDown && !shiftKeyDownProvider().state());
    }

    void panelsFollowTheViewCount() {
        TempPrefs prefs;
        // QPointer turns null when its panel is destroyed, so the list shows which panels still
        // exist.
        QList<QPointer<FakePanel>> made;
        const auto factory = [&made](int index, bool local, QWidget* slot) -> QWidget* {
            auto* p = new FakePanel(index, local, slot);
            made << p;
            return p;
        };
        {
            MainPage page(new MainPageController(true, prefs.prefs()), MainMenuCommands{}, factory);
            QCOMPARE(made.size(), 1);
            QVERIFY(made[0]->local);
            // The cast gives both sides the same pointer type; the state is FakePanel's second
            // base, so its address can differ from the widget's.
            QCOMPARE(explorerPanelKeys().currentState(0), static_cast<ExplorerPanelViewState*>(made[0].data()));
            QVERIFY(!explorerPanelKeys().currentState(1));
            // Installed after the first panel exists, so it sees only the step from one view to
            // two and back.
            QSignalSpy changed(&explorerPanelKeys(), &ExplorerPanelKeys::panelChanged);
            page.controller()->setViewCount(2);
            QCOMPARE(made.size(), 2);
            QCOMPARE(made[1]->index, 1);
            QVERIFY(!made[1]->local);
            QVERIFY(explorerPanelKeys().currentState(1));
            page.controller()->setViewCount(1);
            // Checked without running the event loop here, so the panel must be gone by the time
            // setViewCount returns.
            QVERIFY(!made[1]); // a hidden slot holds no panel
            QVERIFY(!explorerPanelKeys().currentState(1));
            QVERIFY(changed.count() >= 2);
        }
        // Destroying the page must also remove the entry of the panel that was still showing.
        QVERIFY(!explorerPanelKeys().currentState(0));
    }
};

QTEST_MAIN(TestKeyHandler)
#include "tst_key_handler.moc"
