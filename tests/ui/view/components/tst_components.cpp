// Shared views and the dialog layer: outside clicks, answers given ahead, the
// confirmation and alert dialogs, placement of movable dialogs, hover rules,
// posted alerts, and still pictures of each view in the light and dark theme.
#include "model/global.h"
#include "support/ui/ui_test_util.h"
#include "theme/app_theme.h"
#include "util/alert_provider.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/log_dlg.h"
#include "util/rich_text_alert_dlg.h"
#include "view/components/custom_container_in_dlg.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/custom_filled_button.h"
#include "view/components/custom_filled_icon_button.h"
#include "view/components/custom_icon_button.h"
#include "view/components/custom_icon_text_button.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/components/custom_tab_item.h"
#include "view/components/dialog_host.h"
#include "view/components/hover_item_content.h"

#include "support/ui_test_helpers.h"
#include "support/ui/view_checks.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using uitest::grabDir;
using uitest::useTheme;

namespace {

QIcon testIcon() { return qApp->style()->standardIcon(QStyle::SP_DirOpenIcon); }

// Delivers the event straight to the widget, so the hover handler has run when this returns,
// wherever the real pointer is. The tests compare colours on the very next line and rely on that.
void sendEnter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}
void sendLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Each private slot is one test, run between init() and cleanup(). A slot whose name ends in _data
// fills a table, and the slot of the same name without the suffix runs once per row, again with
// init() and cleanup() around each run. Most dialog tests open something through DialogHost, find
// it again with topDialog(), and send clicks or keys to its parent widget, the layer that takes
// everything beside the dialog.
class TestComponents : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_window;

private slots:
    // Sets the light theme anew before every run, because several tests switch to dark and return
    // without switching back. The size matters too: draggingMovesWithinTheWindow() computes its
    // expected position from 1280x800.
    void init() {
        useTheme(false);
        m_window = uitest::makeDialogWindow({1280, 800});
        QVERIFY(m_window);
        installConfirmDialog();
    }
    // Also runs after a failed check, which leaves the test function early with its dialogs still
    // open. The dialogs are closed first, while the window that shows them still exists.
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
    }

    void outsideClickClosesWithoutAValue() {
        // Starts as a valid value, so the last check fails both when the callback is not called
        // and when it is called with some value. Only a call with an invalid QVariant passes.
        QVariant result = QStringLiteral("unset");
        auto* content = new QLabel("content");
        auto* d = new CustomDialog("Title", content);
        DialogHost::instance().show(d, {}, [&result](QVariant v) { result = v; });
        QCOMPARE(DialogHost::instance().topDialog(), d);
        // Inside: stays open.
        QTest::mouseClick(content, Qt::LeftButton);
        QCOMPARE(DialogHost::instance().openDialogs().size(), 1);
        // Outside, on the scrim.
        QWidget* layer = d->parentWidget();
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
        QVERIFY(!result.isValid());
    }

    void escapeClosesADismissibleDialog() {
        auto* d = new CustomDialog("Title", new QLabel("x"));
        DialogHost::instance().show(d);
        // The key goes to the layer, not to the dialog, so closing does not depend on the dialog
        // or its content handling Escape.
        QTest::keyClick(d->parentWidget(), Qt::Key_Escape);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    void loadingDialogStaysOpenOnOutsideClick() {
        // A QPointer turns null if the dialog is deleted, so a dialog wrongly closed by the click
        // or the key shows up in the comparison below instead of leaving a dangling pointer.
        QPointer<QWidget> loading = showLoadingDialog();
        QVERIFY(loading);
        QTest::mouseClick(loading->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(loading->parentWidget(), Qt::Key_Escape);
        QCOMPARE(DialogHost::instance().topDialog(), loading.data());
        // Closing by handle is the way out for this dialog: both gestures that dismiss an ordinary
        // one have just been tried without effect.
        QVERIFY(DialogHost::instance().close(loading));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // Only the proceed button answers true. The three ways of leaving the dialog must each give a
    // definite false rather than leave the caller waiting.
    void confirm_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("expected");
        QTest::newRow("proceed") << "proceed" << true;
        QTest::newRow("close icon") << "close" << false;
        QTest::newRow("outside") << "outside" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void confirm() {
        QFETCH(QString, action);
        QFETCH(bool, expected);
        // An optional tells "no answer yet" from the answer false. With a plain bool starting at
        // false, the three rows that expect false would pass even if the callback never ran.
        std::optional<bool> answer;
        QObject scope;  // the callback ends with this function, however it returns
        // The dialog must be open as soon as this call returns, since the next line asks for it
        // without waiting. `scope` is declared after `answer` and so is destroyed before it, which
        // keeps the callback from writing to a variable that is gone.
        QCoro::connect(showConfirmDialog("Delete 3 files?"), &scope, [&answer](bool v) { answer = v; });
        QWidget* d = DialogHost::instance().topDialog();
        QVERIFY(d);
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            texts << l->text();
        // Only the message was passed in, so this title and the "Proceed" label below are the
        // defaults of showConfirmDialog().
        QVERIFY(texts.contains("Warning"));
        QVERIFY(texts.contains("Delete 3 files?"));
        auto* proceed = d->findChild<QAbstractButton*>("proceedButton");
        QCOMPARE(proceed->text(), QStringLiteral("Proceed"));
        if (action == "proceed")
            QTest::mouseClick(proceed, Qt::LeftButton);
        else if (action == "close")
            QTest::mouseClick(d->findChild<QAbstractButton*>("closeButton"), Qt::LeftButton);
        else if (action == "outside")
            QTest::mouseClick(d->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            QTest::keyClick(d->parentWidget(), Qt::Key_Escape);
        // The answer comes back through a coroutine, so the check lets the event loop run until it
        // arrives instead of expecting it right after the click.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, expected);
    }

    void confirmWithoutCloseIconAndAnsweredAhead() {
        // The answer has to be set before the dialog is asked for: waitFor() blocks until the task
        // ends, and nobody is there to click. The spy shows that a dialog answered ahead is still
        // announced as opened, once.
        DialogHost::instance().setNextAnswer(true);
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        QCOMPARE(QCoro::waitFor(showConfirmDialog("m", QString("T"), QString("Go"), false)), true);
        QCOMPARE(opened.count(), 1);
        // An invalid value stands for "closed without choosing", which the confirmation must turn
        // into false.
        DialogHost::instance().setNextAnswer(QVariant()); // like a click outside
        QCOMPARE(QCoro::waitFor(showConfirmDialog("m")), false);
        // This view is built directly and never handed to DialogHost, so the test deletes it
        // itself.
        QWidget* view = makeConfirmDialog("m", "T", "Go", false);
        QVERIFY(!view->findChild<QAbstractButton*>("closeButton"));
        delete view;
    }

    void alertDialogCallsItsCallbackOnlyFromTheButton() {
        int calls = 0;
        showAlertDialog("OK", "Copied", "Done", [&calls] { ++calls; });
        QWidget* d = DialogHost::instance().topDialog();
        QTest::mouseClick(d->findChild<QAbstractButton*>("alertButton"), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
        // The same dialog again, now left by a click on the layer. It closes, but the count stays
        // at 1 from the first round, so dismissing an alert does not run its callback.
        showAlertDialog("OK", "Copied", "Done", [&calls] { ++calls; });
        QTest::mouseClick(DialogHost::instance().topDialog()->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(calls, 1);
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // Placed a little left of and above the centre, but never outside the window.
    void draggablePlacement_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QSize>("child");
        QTest::addColumn<QPoint>("expected");
        // The position is half of what remains after the dialog size plus 140 across and 220 down.
        // Here (1280 - 800 - 140) / 2 = 170, while 800 - 650 - 220 = -70 would put the top above
        // the window, so it becomes 0.
        QTest::newRow("settings in 1280x800: top clamped") << QSize(1280, 800) << QSize(800, 650) << QSize(800, 650)
                                                           << QPoint(170, 0);
        // Nothing is clamped here: (1920 - 800 - 140) / 2 = 490 and (1080 - 610 - 220) / 2 = 125.
        QTest::newRow("room enough") << QSize(1920, 1080) << QSize(800, 610) << QSize(800, 610) << QPoint(490, 125);
        // Across, 1024 - 1140 - 140 is negative and becomes 0, so the left edge stays in view.
        // Down, (768 - 400 - 220) / 2 = 74.
        QTest::newRow("wider than the window") << QSize(1024, 768) << QSize(1140, 400) << QSize(1140, 400)
                                               << QPoint(0, 74);
        // The size asked for decides the place, not the child's smaller one: (1000 - 800 - 140) /
        // 2 = 30, where the child's width of 400 would give 230.
        QTest::newRow("child smaller than given") << QSize(1000, 700) << QSize(800, 650) << QSize(400, 300)
                                                  << QPoint(30, 0);
    }
    void draggablePlacement() {
        QFETCH(QSize, area);
        QFETCH(QSize, dialog);
        QFETCH(QSize, child);
        QFETCH(QPoint, expected);
        QCOMPARE(DraggableDialog::initialPosition(area, dialog.width(), dialog.height(), child), expected);
    }

    void draggingMovesWithinTheWindow() {
        auto* panel = new CustomContainerInDlg(new QLabel("drag me"), 400, 300);
        QPointer<DraggableDialog> d = showDraggableDialog(panel, 400, 300);
        QVERIFY(d);
        // Placement may happen after the call that shows the dialog, so the position is read only
        // once isPlaced() reports it.
        QTRY_VERIFY(d->isPlaced());
        const QPoint start = d->position();
        // The rule of draggablePlacement() with 400x300: 400 + 140 = 540 and 300 + 220 = 520,
        // which gives (370, 140).
        QCOMPARE(start, QPoint((1280 - 540) / 2, (800 - 520) / 2));
        // The grab point is (10, 10) in the panel. Moving to (60, 30) is a shift of (50, 20), so
        // the panel goes from (370, 140) to (420, 160).
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 10));
        // Built by hand so that the event carries the left button as held, which marks it as part
        // of a drag. Its global position is taken from where the panel is now, so the second move
        // below has to be built after the first one was sent.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 30), panel->mapToGlobal(QPointF(60, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        QCOMPARE(d->position(), start + QPoint(50, 20));
        // Far out to the top left: held at the window's corner.
        QMouseEvent far(QEvent::MouseMove, QPointF(-3000, -3000), panel->mapToGlobal(QPointF(-3000, -3000)),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &far);
        QCOMPARE(d->position(), QPoint(0, 0));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(10, 10));
        // A click beside the panel is a click outside.
        QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(1200, 700));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    void disabledIconButtonIgnoresHover() {
        int hovers = 0;
        // The empty first argument, the tap callback, is what makes the button disabled. It then
        // keeps its resting fill, dims its label to alpha 100 and does not report hovering.
        CustomContainerIconButton b({}, "Copy", testIcon(), [&hovers](bool) { ++hovers; }, true);
        sendEnter(&b);
        QCOMPARE(hovers, 0);
        QVERIFY(!b.isHovered());
        QCOMPARE(b.textColor(), AppTheme::withAlpha(AppTheme::current().onSurface, 100));
        QCOMPARE(b.backgroundColor(), AppTheme::current().brightSurface);
    }

    void tapRestoresRestingColours() {
        QList<bool> hovers;
        int taps = 0;
        CustomIconButton b([&taps] { ++taps; }, testIcon(), [&hovers](bool h) { hovers << h; });
        // No layout manages this button, so it is given its preferred size by hand before it is
        // clicked at its centre.
        b.resize(b.sizeHint());
        b.show();
        sendEnter(&b);
        QVERIFY(b.isHovered());
        QCOMPARE(b.backgroundColor(), AppTheme::current().primary);
        QTest::mouseClick(&b, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(!b.isHovered());
        QCOMPARE(b.backgroundColor(), AppTheme::current().brightSurface);
        sendLeave(&b);
        // The tap itself ends the hover and reports false. The leave event that follows must add
        // nothing, or the list would be true, false, false.
        QCOMPARE(hovers, (QList<bool>{true, false}));
    }

    void labelOrderFollowsIconFirst() {
        // The two buttons differ only in the last constructor argument, so a difference between
        // the pictures comes from the order of icon and label.
        CustomContainerIconButton first([] {}, "Label", testIcon(), {}, true);
        CustomContainerIconButton last([] {}, "Label", testIcon(), {}, false);
        for (auto* b : {&first, &last}) {
            b->resize(b->sizeHint());
            b->show();
        }
        QVERIFY(first.grab().toImage() != last.grab().toImage());
    }

    void tabItemRules() {
        // A width of -1 gives an item that takes no room at all.
        CustomTabItem none("x", 0, 0, true, false, {}, {}, -1);
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        QVERIFY(!none.isVisibleTo(nullptr) || none.width() == 0);
        // The second and third arguments are the tab's own index and that of the selected tab.
        // With tab 1 selected, tab 0 rounds its bottom right corner and tab 2 its bottom left one,
        // each on the side facing the selection, and neither draws a separator. Tab 3 touches no
        // selected tab, so it has a separator and square corners.
        CustomTabItem first("a", 0, 1, false, true, {}, {}, 120);
        QVERIFY(!first.hasSeparator());
        QCOMPARE(first.bottomRightRadius(), 11);
        CustomTabItem afterSelected("b", 2, 1, false, true, {}, {}, 120);
        QVERIFY(!afterSelected.hasSeparator());
        QCOMPARE(afterSelected.bottomLeftRadius(), 11);
        CustomTabItem other("c", 3, 1, false, true, {}, {}, 120);
        QVERIFY(other.hasSeparator());
        QCOMPARE(other.bottomLeftRadius(), 0);
        int closes = 0, taps = 0;
        CustomTabItem tab("d", 1, 1, true, true, [&taps] { ++taps; }, [&closes] { ++closes; }, 150);
        tab.resize(150, 30);
        tab.show();
        // The close button lies inside the tab, so this click must count as a close and not as a
        // tap as well. With the second click on the tab's body, each counter ends at exactly 1.
        QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.closeButtonRect().center());
        QTest::mouseClick(&tab, Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(closes, 1);
        QCOMPARE(taps, 1);
        QCOMPARE(tab.tabColor(), AppTheme::current().primary);
        // The tab was made under the light theme and must answer with the new colour without being
        // rebuilt, so a colour stored at construction would fail here.
        useTheme(true);
        QCOMPARE(tab.tabColor(), AppTheme::current().secondary); // the pair swaps in the dark theme
    }

    void menuButtonColours() {
        CustomMainMenuButton b(testIcon(), "Sync", [] {}, false);
        QCOMPARE(b.backgroundColor(), AppTheme::withAlpha(AppTheme::current().onSurface, 20));
        useTheme(true);
        QCOMPARE(b.backgroundColor(), AppTheme::current().brightSurface);
        // A fill passed by the caller wins over the theme's.
        CustomMainMenuButton custom(testIcon(), "Sync", [] {}, true, QColor(Qt::red));
        QCOMPARE(custom.backgroundColor(), QColor(Qt::red));
    }

    // The ribbon's looks in both themes: a tab not chosen has its label dimmed
    // where that still reads 4.5:1 on the strip, and reads 4.5:1 with the
    // pointer on it too; a command shows a highlight that a user sees while
    // the pointer is on it, its label still reading 4.5:1.
    void ribbonLooks_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Contrast is measured on the rendered picture, not computed from theme colours, so whatever
    // the widgets blend or dim while painting is included.
    void ribbonLooks() {
        QFETCH(bool, dark);
        useTheme(dark);
        const AppTheme& t = AppTheme::current();
        QWidget board;
        board.setAutoFillBackground(true);
        QPalette pal = t.palette();
        board.setPalette(pal);
        auto* col = new QVBoxLayout(&board);
        auto* strip = new QWidget;
        strip->setAutoFillBackground(true);
        QPalette stripPal = pal;
        // The tabs sit on a strip filled with the primary colour, the same pair of colours that
        // `full` is computed from below. On another background the two contrasts could not be
        // compared.
        stripPal.setColor(QPalette::Window, t.primary);
        strip->setPalette(stripPal);
        auto* tabs = new QHBoxLayout(strip);
        auto* chosen = new CustomMenuItem("Home", true, [] {}, 80);
        auto* other = new CustomMenuItem("Jobs", false, [] {}, 80);
        tabs->addWidget(chosen);
        tabs->addWidget(other);
        col->addWidget(strip);
        auto* command = new CustomMainMenuButton(testIcon(), "New Window", [] {}, false);
        col->addWidget(command, 0, Qt::AlignLeft);
        board.resize(400, 200);
        board.show();
        // The label areas below are derived from the widgets' widths, which are final only once
        // the layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // The tab not chosen, resting and with the pointer on it.
        const QRect label(8, 4, other->width() - 16, other->height() - 8);
        // The contrast of the label colour without dimming, the yardstick for the resting tab.
        const double full = AppTheme::contrast(t.onPrimary, t.primary);
        const double resting = uitest::drawnContrast(&board, other, label);
        QVERIFY2(resting >= 4.5, qPrintable(QString::number(resting)));
        // Dimming is demanded only where there is room for it. With a full contrast of 7, the
        // resting label must lie from 4.5 to below 6.5; with 5, only the lower limit applies.
        if (full >= 6.0)  // room to dim it: it is dimmed
            QVERIFY2(resting < full - 0.5, qPrintable(QStringLiteral("%1 / %2").arg(resting).arg(full)));
        sendEnter(other);
        const double hovered = uitest::drawnContrast(&board, other, label);
        QVERIFY2(hovered >= 4.5, qPrintable(QString::number(hovered)));
        sendLeave(other);
        // The command: its fill at rest and with the pointer on it.
        const auto fill = [&] { return command->grab().toImage().pixelColor(4, command->height() / 2); };
        // fill() grabs the button anew at each call and reads one pixel, 4 px from the left edge
        // at half height. It has to be called once before and once after the pointer enters.
        const QColor rest = fill();
        sendEnter(command);
        const QColor lit = fill();
        // A lower limit than for text, because the user only has to notice that the fill changed,
        // not read anything in it.
        QVERIFY2(AppTheme::contrast(rest, lit) >= 1.4, qPrintable(rest.name() + " / " + lit.name()));
        // The area starts 36 px in and ends 8 px before the right edge: for a button 150 px wide
        // it covers 36 to 142. It is measured while the pointer is still on the button, so the
        // label is judged against the highlight.
        const double text = uitest::drawnContrast(&board, command, QRect(36, 4, command->width() - 44, command->height() - 8));
        QVERIFY2(text >= 4.5, qPrintable(QString::number(text)));
        sendLeave(command);
    }

    // Without a fourth argument the padding is 25. A given padding is passed as a real number and
    // read back as a whole one.
    void dialogPadding() {
        CustomDialog a("T", new QLabel("x"));
        QCOMPARE(a.contentVerticalPadding(), 25);
        CustomDialog b("T", new QLabel("x"), {}, 10.0);
        QCOMPARE(b.contentVerticalPadding(), 10);
    }

    // Text from rclone is shown as it is: markup in it stays text.
    void richTextIsPlainText() {
        AnsiParser p(false);
        // Character 27 starts a terminal colour sequence. The parser has to consume that sequence,
        // while the angle brackets and the ampersand after it reach the view unchanged.
        p.parse(QString(QChar(27)) + "[31m<b>remote</b> & <a href='x'>y</a>");
        QTextEdit* view = makeRichTextView(p.spans());
        QCOMPARE(view->toPlainText(), QStringLiteral("<b>remote</b> & <a href='x'>y</a>"));
        delete view;
        auto* l = new CustomDialog("<i>t</i>", new QLabel);
        // A QLabel left at its default format guesses whether its text is markup and would show
        // this title as an italic t without the tags.
        QCOMPARE(static_cast<QLabel*>(l->titleWidget())->textFormat(), Qt::PlainText);
        delete l;
    }

    // Two alerts posted one after the other open two dialogs.
    void postedAlertsAreAllShown() {
        installAlertPresenter();
        // The spy is set up before the alerts are posted, so it counts both openings whenever they
        // happen.
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        AlertNotifier::instance().showAlert(QString(QChar(27)) + "[31mfirst failure");
        AlertNotifier::instance().showAlert("second failure");
        QTRY_COMPARE(opened.count(), 2);
        // The pending state has to clear as well, which shows that both alerts were taken over and
        // none is still waiting to be shown.
        QTRY_VERIFY(!AlertNotifier::instance().state().show);
        const QList<QWidget*> dialogs = DialogHost::instance().openDialogs();
        QCOMPARE(dialogs.size(), 2);
        // Dialogs are listed in the order they were opened. The first text has also lost its
        // colour sequence on the way.
        QCOMPARE(dialogs[0]->findChild<QTextEdit*>("richText")->toPlainText(), QStringLiteral("first failure"));
        QCOMPARE(dialogs[1]->findChild<QTextEdit*>("richText")->toPlainText(), QStringLiteral("second failure"));
    }

    void logViewNewestFirst() {
        appLogInfo("older entry");
        appLogError("newest entry");
        openLogView();
        auto* view = DialogHost::instance().topDialog()->findChild<LogView*>("logView");
        QVERIFY(view);
        // Only row 0 is compared, so entries logged earlier in the same run do no harm.
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("newest entry"));
        // Logged while the view is open and checked without waiting: the model has to put a live
        // entry on top at once.
        appLogWarning("live entry");
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("live entry"));
    }

    void grabs_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Puts the views on one board, saves its picture under the name of the data row, then does the
    // same for a message dialog in the window from init(). Apart from the corner pixel and the
    // readability check, the pictures are there to be looked at.
    void grabs() {
        QFETCH(bool, dark);
        useTheme(dark);
        const AppTheme& t = AppTheme::current();
        QWidget board;
        board.setAutoFillBackground(true);
        board.setPalette(t.palette());
        auto* col = new QVBoxLayout(&board);
        auto* row1 = new QHBoxLayout;
        row1->addWidget(new CustomFilledButton([] {}, "Filled"));
        row1->addWidget(new CustomContainerIconButton([] {}, "Icon first", testIcon(), {}, true));
        row1->addWidget(new CustomContainerIconButton({}, "Disabled", testIcon(), {}, false));
        row1->addWidget(new CustomIconButton([] {}, testIcon(), {}));
        auto* itb = new CustomIconTextButton(testIcon(), "Refresh", [] {});
        row1->addWidget(itb);
        auto* itbHover = new CustomIconTextButton(testIcon(), "Refresh", [] {});
        // Without animation the button takes its hovered look at once, so the grab right after
        // sendEnter() does not catch it halfway. The button before it shows the resting look.
        itbHover->setAnimated(false);
        row1->addWidget(itbHover);
        col->addLayout(row1);
        auto* row2 = new QHBoxLayout;
        row2->addWidget(new CustomMainMenuButton(testIcon(), "New Window", [] {}, false));
        row2->addWidget(new CustomMainMenuButton(testIcon(), "Layout", [] {}, true));
        row2->addWidget(new CustomMenuItem("Home", true, [] {}, 80));
        row2->addWidget(new CustomMenuItem("Jobs", false, [] {}, 80));
        row2->addWidget(new HoverableItemContent(new QLabel("•"), "gdrive"));
        col->addLayout(row2);
        auto* tabs = new QHBoxLayout;
        tabs->setSpacing(0);
        // With tab 1 selected, four tabs show every case of tabItemRules(): left of the selection,
        // selected, right of it, and one further away with its separator.
        for (int i = 0; i < 4; ++i)
            tabs->addWidget(new CustomTabItem(QStringLiteral("Tab %1").arg(i), i, 1, i == 1, true, {}, {}, 120,
                                              testIcon()));
        tabs->addStretch(1);
        col->addLayout(tabs);
        col->addWidget(new CustomContainerInDlg(new QLabel("Inside a dialog panel"), std::nullopt, 60,
                                                QMargins(12, 12, 12, 12)));
        // Placed in the layout like any other widget instead of going through DialogHost, so that
        // the frame appears on the board without a layer around it.
        auto* dlg = new CustomDialog("Dialog title", CustomDialog::contentLabel("Content of the dialog."),
                                     {new CustomTextButton("Cancel"), new CustomFilledButton([] {}, "OK")});
        col->addWidget(dlg);
        AnsiParser parser(dark, t.onSecondary.rgba());
        const QString e(QChar(27));
        // Covers red, yellow and green text, a line break, and white on blue, with a reset after
        // each so that no colour runs into the plain text that follows.
        parser.parse("2024/01/02 " + e + "[31mERROR" + e + "[0m : a.txt: " + e + "[33mnot found" + e +
                     "[0m\n" + e + "[32mcopied" + e + "[0m 3 files " + e + "[44;37m note " + e + "[0m");
        auto* rich = new CustomDialog(QStringLiteral("Notice"), makeRichTextView(parser.spans()),
                                      {new CustomTextButton("OK")});
        rich->setFrame(CustomDialog::Frame::Alert);
        col->addWidget(rich);
        board.resize(900, 760);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        sendEnter(itbHover);
        const QImage img = board.grab().toImage();
        QVERIFY(img.save(grabDir() + QStringLiteral("/components-%1.png").arg(QTest::currentDataTag())));
        // This pixel lies in the layout's margin, where nothing but the board's own fill is drawn,
        // so it must be exactly the theme's background.
        QCOMPARE(img.pixelColor(2, 2), t.background);

        // The dialog helpers on the layer.
        showMessageDialog("Message", "Something to say.");
        // The dialog layer belongs to m_window, so this picture is taken from there and not from
        // the board. A grab renders the widget itself, so the board lying over it on the screen
        // does not matter.
        QVERIFY(m_window->grab().save(grabDir() + QStringLiteral("/message-%1.png").arg(QTest::currentDataTag())));
        VERIFY_READABLE(m_window.get());
    }
};

// Supplies a main() that creates the QApplication the widgets need. The .moc include has to stay
// below the class, because a Q_OBJECT class defined in a .cpp file gets its generated code that
// way.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
