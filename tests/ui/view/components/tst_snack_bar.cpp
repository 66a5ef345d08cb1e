/*
 * Runs the snack bar, the short message at the foot of a window, against a real window and reads
 * back what is shown. Before each test a fresh 900 by 600 window is attached to DialogHost. The
 * tests then call showSnackBar and ask SnackBar::current() for the bar, so the window must be
 * attached first. Between them they cover place, lifetime, replacement, screen reader alerts,
 * contrast and stacking over dialogs. A last test watches the timer of BusyIndicator and needs no
 * host window.
 */
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "view/components/busy_indicator.h"
#include "view/components/dialog_host.h"
#include "view/components/snack_bar.h"
#include "support/accessible_events.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

class TestSnackBar : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    // Deleting the window deletes its child widgets too, so no bar is carried into the next test.
    // After a test that already reset the pointer this does nothing.
    void cleanup() { m_window.reset(); }

    void showsAtTheBottomAndGoesAway() {
        showSnackBar(QStringLiteral("Failed to load data: gone"), SnackBarKind::failure, 300);
        // The QPointer turns null when the bar is deleted, so the wait below proves deletion and
        // not merely hiding.
        QPointer<SnackBar> bar = SnackBar::current();
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Failed to load data: gone"));
        QCOMPARE(bar->background(), QColor(0xC6, 0x28, 0x28));
        QVERIFY(bar->isVisible());
        QVERIFY(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(bar->geometry().bottom() < m_window->height());
        // In a window 600 high the bar's top must lie below 300, while its bottom edge stays above
        // 600.
        QVERIFY(bar->geometry().top() > m_window->height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(!bar, 5000);
        QVERIFY(!SnackBar::current());
    }

    // A screen reader hears each message as it appears: the bar is an alert
    // named by its text, and an alert event goes out when it shows.
    void isReadOutAsItAppears_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("plain") << int(SnackBarKind::plain);
        QTest::newRow("failure") << int(SnackBarKind::failure);
        QTest::newRow("repaired") << int(SnackBarKind::repaired);
    }
    void isReadOutAsItAppears() {
        QFETCH(int, kind);
        // Must exist before the bar is shown, or the alert would be missed. The checks don't wait,
        // so the alert has to go out within the showSnackBar call.
        AccessibleEventLog heard;
        showSnackBar(QStringLiteral("first"), SnackBarKind(kind));
        QPointer<SnackBar> first = SnackBar::current();
        QVERIFY(first && first->isVisible());
        QCOMPARE(AccessibleEventLog::roleOf(first), QAccessible::AlertMessage);
        QCOMPARE(AccessibleEventLog::nameOf(first), QStringLiteral("first"));
        QCOMPARE(heard.names(first, QAccessible::Alert), QStringList{"first"});
        // The next message is heard too.
        showSnackBar(QStringLiteral("Failed to load data: gone"), SnackBarKind(kind));
        QCOMPARE(heard.names(SnackBar::current(), QAccessible::Alert), QStringList{"Failed to load data: gone"});
    }

    void aNewerMessageReplacesTheShownOne() {
        showSnackBar(QStringLiteral("first"));
        QPointer<SnackBar> first = SnackBar::current();
        showSnackBar(QStringLiteral("Rename duplicates action executed"), SnackBarKind::repaired);
        QCOMPARE(SnackBar::current()->text(), QStringLiteral("Rename duplicates action executed"));
        QCOMPARE(SnackBar::current()->background(), QColor(0xFF, 0x98, 0x00));
        // The new bar is current at once, but the old one may be deleted only on a later turn of
        // the event loop, hence the wait.
        QTRY_VERIFY(!first);
        QCOMPARE(SnackBar::current()->durationMs(), kSnackBarDefaultMs);
    }

    // Each kind of message is readable on its bar, in both themes: its text
    // measured against the bar's colour as drawn.
    void textReadableOnItsBar_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dark");
        // Two themes by three kinds give six rows, such as "failure, dark".
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("plain, %s", theme) << int(SnackBarKind::plain) << dark;
            QTest::addRow("failure, %s", theme) << int(SnackBarKind::failure) << dark;
            QTest::addRow("repaired, %s", theme) << int(SnackBarKind::repaired) << dark;
        }
    }
    void textReadableOnItsBar() {
        QFETCH(int, kind);
        QFETCH(bool, dark);
        ThemeNotifier::instance().setTheme(AppTheme::create(0, dark ? Brightness::Dark : Brightness::Light, QLocale()));
        showSnackBar(QStringLiteral("Failed to load data: the folder is gone"), SnackBarKind(kind), 5000);
        QPointer<SnackBar> bar = SnackBar::current();
        QVERIFY(bar);
        auto* text = bar->findChild<QWidget*>(QStringLiteral("snackBarText"));
        QVERIFY(text);
        QTRY_VERIFY(bar->isVisible() && text->isVisible());
        const double ratio = uitest::drawnContrast(m_window.get(), text);
        // The theme is shared by the whole process. It goes back to light before the ratio is
        // checked, because a failing QVERIFY2 returns at once and would leave later tests dark.
        ThemeNotifier::instance().setTheme(AppTheme::create(0, Brightness::Light, QLocale()));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("text on the bar at %1:1").arg(ratio)));
    }

    void staysAboveDialogsOpenedLater() {
        showSnackBar(QStringLiteral("kept in view"));
        auto* dialog = new QWidget;
        dialog->resize(200, 100);
        DialogHost::instance().show(dialog);
        QWidget* bar = SnackBar::current();
        // Qt keeps sibling widgets in stacking order, so the last child is the one drawn on top.
        QTRY_COMPARE(m_window->children().last(), static_cast<QObject*>(bar));
        DialogHost::instance().closeTop();
    }

    void withoutAWindowNothingIsShown() {
        m_window.reset();
        showSnackBar(QStringLiteral("nowhere"));
        QVERIFY(!SnackBar::current());
    }

    void busyIndicatorTurnsOnlyWhileShown() {
        BusyIndicator b;
        QCOMPARE(b.size(), QSize(36, 36));
        b.show();
        // show() and hide() deliver their events before returning, so the timer's state can be
        // checked without waiting.
        QVERIFY(b.findChild<QTimer*>()->isActive());
        b.hide();
        QVERIFY(!b.findChild<QTimer*>()->isActive());
    }

private:
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
