// Dialogs on a small screen: a dialog taller than its window is reduced to the
// window and scrolls its body with its title and buttons in view; one that cannot
// shrink scrolls as a whole; the readability checks of the picture tests find
// text drawn in its background's colour.
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "view/components/custom_dialog.h"
#include "view/components/custom_draggable_dlg.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A rectangle of `w` in the coordinates of `window`.
QRect inWindow(QWidget* w, QWidget* window) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// Whether `w` is drawn whole: inside the window and inside every ancestor up to it.
bool wholeInView(QWidget* w, QWidget* window) {
    const QRect r = inWindow(w, window);
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!inWindow(p, window).contains(r))
            return false;
        if (p == window)
            break;
    }
    return w->isVisible();
}
} // namespace

class TestDialogFit : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;

private slots:
    void init() {
        uitest::useTheme(false);
        m_window = uitest::makeDialogWindow({1280, 800});
        QVERIFY(m_window);
    }
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
    }

    void tallDialogScrollsItsBodyAndKeepsItsButtons_data() {
        QTest::addColumn<int>("contentHeight");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("fits") << 400 << false;
        QTest::newRow("taller than the window") << 1200 << true;
    }
    void tallDialogScrollsItsBodyAndKeepsItsButtons() {
        QFETCH(int, contentHeight);
        QFETCH(bool, scrolls);
        auto* content = new QWidget;
        auto* box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        auto* top = new QLabel(QStringLiteral("first line"));
        top->setObjectName(QStringLiteral("firstLine"));
        auto* last = new QLabel(QStringLiteral("last line"));
        last->setObjectName(QStringLiteral("lastLine"));
        box->addWidget(top);
        box->addStretch(1);
        box->addWidget(last);
        content->setFixedSize(600, contentHeight);
        auto* ok = new CustomTextButton(QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("okButton"));
        auto* dialog = new CustomDialog(QStringLiteral("Title"), content, {ok});
        DialogHost::instance().show(dialog);
        QTRY_VERIFY(dialog->isVisible());

        const QRect shown = inWindow(dialog, m_window.get());
        QVERIFY2(m_window->rect().contains(shown), "the dialog lies inside the window");
        QVERIFY(wholeInView(ok, m_window.get()));
        QVERIFY(wholeInView(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")), m_window.get()));
        QVERIFY(wholeInView(top, m_window.get()));
        auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
        QVERIFY(body);
        QCOMPARE(body->verticalScrollBar()->maximum() > 0, scrolls);
        if (!scrolls) {
            QVERIFY(wholeInView(last, m_window.get()));
            QCOMPARE(dialog->height() < 800, true);
            return;
        }
        QVERIFY(!wholeInView(last, m_window.get()) || body->viewport()->height() < contentHeight);
        // The user scrolls down: the last line comes into view, the button stays.
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        const QRect lastInViewport(last->mapTo(body->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(body->viewport()->rect().contains(lastInViewport));
        QVERIFY(wholeInView(ok, m_window.get()));
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    // A content whose lines wrap once more beside the scroll bar (narrower by
    // the bar's width) is shown whole, with no bar, in a window with room for
    // it: the dialog takes the content's height at its whole width, and the bar
    // does not keep itself once the body has that height.
    void contentThatWrapsBesideTheScrollBarIsNotScrolled() {
        // Its last line wraps at its least width (600) and at no width above
        // it; taller than a widget not yet laid out (640 × 480), so that the
        // body starts with its scroll bar.
        struct Wrapping : QWidget {
            Wrapping() {
                QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                policy.setHeightForWidth(true);
                setSizePolicy(policy);
                setMinimumWidth(600);
            }
            QSize sizeHint() const override { return {600, 500}; }
            bool hasHeightForWidth() const override { return true; }
            int heightForWidth(int width) const override { return width > 600 ? 500 : 540; }
        };
        auto* content = new Wrapping;
        auto* ok = new CustomTextButton(QStringLiteral("OK"));
        auto* dialog = new CustomDialog(QStringLiteral("Title"), content, {ok});
        DialogHost::instance().show(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
        QVERIFY(body);
        const auto scrolled = [&] {
            return QStringLiteral("content %1x%2 (needs %3) in a body of %4x%5, scroll bar %6 up to %7")
                .arg(content->width()).arg(content->height()).arg(content->heightForWidth(content->width()))
                .arg(body->width()).arg(body->height()).arg(body->verticalScrollBar()->isVisible())
                .arg(body->verticalScrollBar()->maximum());
        };
        QTRY_VERIFY2(!body->verticalScrollBar()->isVisible() && body->verticalScrollBar()->maximum() == 0 &&
                         content->height() >= content->heightForWidth(content->width()) &&
                         body->viewport()->rect().contains(QRect(content->pos(), content->size())),
                     qPrintable(scrolled()));
        QVERIFY(wholeInView(ok, m_window.get()));
    }

    // A dialog whose content grows after it was shown (a line of text made
    // longer, a control shown) grows with it while the window has room: the
    // new part is in view without scrolling.
    void dialogGrowsWithItsContentAfterShowing() {
        auto* content = new QWidget;
        auto* box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        auto* text = new QLabel(QStringLiteral("one line"));
        text->setWordWrap(true);
        box->addWidget(text);
        auto* later = new QLabel(QStringLiteral("shown later"));
        later->setObjectName(QStringLiteral("shownLater"));
        later->setMinimumHeight(120);
        later->hide();
        box->addWidget(later);
        content->setMinimumWidth(400);
        auto* ok = new CustomTextButton(QStringLiteral("OK"));
        auto* dialog = new CustomDialog(QStringLiteral("Title"), content, {ok});
        DialogHost::instance().show(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QTest::qWait(20);
        const int before = dialog->height();
        auto* body = dialog->findChild<QScrollArea*>(QStringLiteral("dialogBody"));
        QVERIFY(body);

        QStringList words;
        for (int i = 0; i < 120; ++i)
            words << QStringLiteral("word%1").arg(i);
        text->setText(words.join(u' '));
        later->show();
        const auto state = [&] {
            return QStringLiteral("dialog %1 high (was %2), body scrolls to %3, text %4 of %5 px")
                .arg(dialog->height()).arg(before).arg(body->verticalScrollBar()->maximum())
                .arg(text->height()).arg(text->heightForWidth(text->width()));
        };
        QTRY_VERIFY2(body->verticalScrollBar()->maximum() == 0 && wholeInView(later, m_window.get()) &&
                         text->height() >= text->heightForWidth(text->width()),
                     qPrintable(state()));
        QVERIFY2(dialog->height() >= before + 120, qPrintable(state()));
        QVERIFY(wholeInView(ok, m_window.get()));
        QVERIFY(m_window->rect().contains(inWindow(dialog, m_window.get())));
    }

    // A dialog of a fixed size larger than the window is still reachable in whole.
    void fixedDialogLargerThanTheWindowScrolls() {
        auto* dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("fixedDialog"));
        dialog->setFixedSize(1000, 1100);
        auto* bottom = new QLabel(QStringLiteral("bottom"), dialog);
        bottom->move(10, 1070);
        DialogHost::instance().show(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto* area = qobject_cast<QScrollArea*>(dialog->parentWidget() ? dialog->parentWidget()->parentWidget() : nullptr);
        QVERIFY2(area, "the dialog is shown in a scroll area");
        QVERIFY(m_window->rect().contains(inWindow(area, m_window.get())));
        QVERIFY(area->verticalScrollBar()->maximum() >= 1100 - 800);
        // A click on the dialog (inside the scroll area) does not count as outside.
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(DialogHost::instance().topDialog(), dialog);
    }

    // A movable dialog wider and taller than a smaller window (the program opens
    // at 1024×768) is made as small as the window, so its far edge (a table's
    // last column, its buttons) stays in view; it grows back with the window.
    void draggableDialogNeverReachesPastTheWindow() {
        m_window->resize(1024, 768);
        // Asks for more than the window holds, as the job manager does.
        struct Wide : QWidget {
            QSize sizeHint() const override { return {1300, 900}; }
        };
        auto* content = new Wide;
        content->setObjectName(QStringLiteral("wideDialog"));
        content->setMinimumSize(200, 150);
        auto* box = new QVBoxLayout(content);
        box->addStretch(1);
        auto* edge = new QLabel(QStringLiteral("edge"));
        box->addWidget(edge, 0, Qt::AlignRight);
        const QPointer<DraggableDialog> shown = showDraggableDialog(content, 1300, 900, true);
        QVERIFY(shown);
        QTRY_VERIFY(content->isVisible());
        QTRY_VERIFY(m_window->rect().contains(inWindow(content, m_window.get())));
        QVERIFY(wholeInView(edge, m_window.get()));
        m_window->resize(1280, 800);
        QTRY_COMPARE(content->width(), 1280);
        QVERIFY(m_window->rect().contains(inWindow(content, m_window.get())));
        QVERIFY(wholeInView(edge, m_window.get()));
    }

    // The readability checks see text in its background's colour and text cut off.
    void checksFindUnreadableAndClippedText() {
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        content->setPalette(pal);
        auto* box = new QVBoxLayout(content);
        auto* hidden = new QLabel(QStringLiteral("black on black"));
        hidden->setObjectName(QStringLiteral("blackOnBlack"));
        QPalette hp = hidden->palette();
        hp.setColor(QPalette::WindowText, QColor(0x22, 0x22, 0x22));
        hidden->setPalette(hp);
        box->addWidget(hidden);
        auto* cut = new QLabel(QStringLiteral("a text far longer than its label"));
        cut->setObjectName(QStringLiteral("cutLabel"));
        cut->setFixedWidth(40);
        QPalette cp = cut->palette();
        cp.setColor(QPalette::WindowText, Qt::white);
        cut->setPalette(cp);
        box->addWidget(cut);
        auto* readable = new QLabel(QStringLiteral("white on dark"));
        readable->setObjectName(QStringLiteral("readable"));
        readable->setPalette(cp);
        box->addWidget(readable);
        DialogHost::instance().show(new CustomDialog(QStringLiteral("Title"), content));
        QTRY_VERIFY(hidden->isVisible());
        const QStringList problems = uitest::readabilityProblems(m_window.get());
        const QString all = problems.join(u'\n');
        QVERIFY2(all.contains(QStringLiteral("blackOnBlack: text \"black on black\" has contrast")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("cutLabel: text \"a text far longer")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("#readable")), qPrintable(all));
        QVERIFY(uitest::contrastRatio(Qt::black, Qt::white) > 20.9);
    }
};

QTEST_MAIN(TestDialogFit)
#include "tst_dialog_fit.moc"
