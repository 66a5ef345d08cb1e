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
