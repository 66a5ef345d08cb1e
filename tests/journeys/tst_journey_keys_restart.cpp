// Where the keys are after rclone is restarted by keys, over the program's own
// rclone: the settings' Restart rclone, Proceed, the waiting and the outcome's
// OK, each by Tab and Return. Every control the keys are on meanwhile has a
// name a reader reads, and they end back on the Restart rclone they pressed.
// On the main window's remote cards, the keys go from the control before the
// cards straight to the first card's Open, passing nothing unnamed, and stay
// on it when the cards are made anew.
#include "controller/embedded_rclone_manager.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "support/accessible_events.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/main/main_menu_bar.h"
#include "view/main/main_page.h"
#include "view/settings/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QPointer>
#include <QTest>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

QString nameOf(QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + u'#' + w->objectName() + u'"' +
                   AccessibleEventLog::nameOf(w) + u'"'
             : QStringLiteral("none");
}

// What a reader hears the control called: empty for a filler.
bool named(QWidget* w) {
    return w && !AccessibleEventLog::nameOf(w).trimmed().isEmpty();
}

QWidget* visibleNamed(QWidget* in, const QString& objectName) {
    for (QWidget* w : in->findChildren<QWidget*>(objectName))
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

class TestJourneyKeysRestart : public JourneyTest {
    Q_OBJECT

    bool activeWindow() {
        QWidget* top = j->page()->window();
        top->activateWindow();
        return Journey::waitFor([top] { return QApplication::activeWindow() == top; });
    }

    bool tabTo(const std::function<bool(QWidget*)>& found, int limit = 200) {
        for (int i = 0; i < limit && !(focused() && found(focused())); ++i)
            j->key(Qt::Key_Tab);
        return focused() && found(focused());
    }

    // The ribbon's command of that object name, shown (its tab chosen) and given the keys.
    QWidget* ribbonCommand(const QString& objectName) {
        QWidget* bar = j->page()->menuBar();
        for (int tab = 0; !visibleNamed(bar, objectName); ++tab) {
            QWidget* header = bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab));
            if (!header)
                return nullptr;
            Journey::click(header);
            Journey::waitFor(
                [&] {
                    return visibleNamed(bar, objectName) ||
                           !bar->findChild<QWidget*>(QStringLiteral("menuTab%1").arg(tab + 1));
                },
                5000);
        }
        QWidget* command = visibleNamed(bar, objectName);
        command->setFocus(Qt::TabFocusReason);
        return Journey::waitFor([command] { return focused() == command; }) ? command : nullptr;
    }

    // The remote list read again, as the program does after a restart; true once it is read.
    bool readRemotesAgain() {
        bool done = false;
        bool read = false;
        QCoro::connect(FetchRemoteList::instance().fetchAllRemoteDetails(), qApp, [&](bool ok) {
            done = true;
            read = ok;
        });
        return Journey::waitFor([&] { return done; }) && read &&
               FetchRemoteList::instance().state() == RemoteListState::success;
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    // Settings by keys; Tab to Restart rclone, Return; Tab to Proceed,
    // Return; rclone is restarted (another process on another port) and the
    // outcome's OK takes the keys, Return closes it. The keys are on a named
    // control all the way, and end on the Restart rclone pressed.
    void aRestartByKeysLeavesThemOnItsButton() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(activeWindow());
        QVERIFY(ribbonCommand(QStringLiteral("menuCommand_generalSettings")));
        j->key(Qt::Key_Return);
        QPointer<SettingsDialog> settings = j->waitForDialogOf<SettingsDialog>();
        QVERIFY(settings);
        QTRY_VERIFY(focused() && settings->isAncestorOf(focused()));
        QVERIFY2(tabTo([](QWidget* w) { return w->objectName() == QLatin1String("restartRcloneButton"); }),
                 qPrintable(nameOf(focused())));
        QPointer<QWidget> restart = focused();

        QStringList unnamed;
        const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&unnamed](QWidget*, QWidget* now) {
            if (now && !named(now))
                unnamed << nameOf(now);
        });
        const qint64 before = EmbeddedRcloneManager::instance().processId();
        j->key(Qt::Key_Return);
        QPointer<QWidget> confirm = j->waitForDialog(QStringLiteral("confirmRestartRcloneDialog"));
        QVERIFY(confirm);
        QVERIFY2(tabTo([](QWidget* w) { return w->objectName() == QLatin1String("proceedButton"); }, 10),
                 qPrintable(nameOf(focused())));
        j->key(Qt::Key_Return);
        QPointer<QWidget> alert;
        QVERIFY(Journey::waitFor(
            [&] {
                alert = dialogprobe::openDialog(QStringLiteral("alertDialog"));
                return alert != nullptr;
            },
            120000));
        QCOMPARE(dialogprobe::dialogText(alert), t.rcloneRestarted());
        QVERIFY(EmbeddedRcloneManager::instance().processId() != before);
        QVERIFY(activeWindow());
        QTRY_VERIFY2(focused() && focused()->objectName() == QLatin1String("alertButton"), qPrintable(nameOf(focused())));
        j->key(Qt::Key_Return);
        QTRY_VERIFY(!alert);
        QVERIFY(settings);
        QTRY_VERIFY2(focused() && focused() == restart, qPrintable(nameOf(focused())));
        QObject::disconnect(watch);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
        // What the restart brought meanwhile (the remotes listed again) does not move them.
        QVERIFY(j->waitForJobsIdle());
        QWidget* now = focused();
        QVERIFY2(now == restart && now->isVisible() && named(now), qPrintable(nameOf(now)));
        dialogprobe::closeAll();
    }

    // The right panel shows the remotes' cards: Shift+Tab from the first
    // card's Open goes to a named control outside the cards, and Tab from
    // there straight back to Open.
    void theKeysGoStraightToACardsOpen() {
        QVERIFY(readRemotesAgain());
        QVERIFY(activeWindow());
        QWidget* panel = j->page()->panelSlot(1);
        QTRY_VERIFY(visibleNamed(panel, QStringLiteral("openButton")));
        QWidget* open = visibleNamed(panel, QStringLiteral("openButton"));
        QWidget* cards = panel->findChild<QWidget*>(QStringLiteral("remoteCards"));
        QVERIFY(cards && cards->isAncestorOf(open));
        open->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), open);
        j->key(Qt::Key_Backtab);
        QWidget* previous = focused();
        QVERIFY2(previous && previous != open && previous->isVisible() && named(previous), qPrintable(nameOf(previous)));
        QVERIFY2(!previous->isAncestorOf(open), qPrintable(nameOf(previous)));
        j->key(Qt::Key_Tab);
        QVERIFY2(focused() == open, qPrintable(nameOf(focused()) + QStringLiteral(" after ") + nameOf(previous)));

        // The remotes read again (as after a restart): the cards are made
        // anew, and the keys go to the new card's Open, passing nothing unnamed.
        QStringList unnamed;
        const auto watch = QObject::connect(qApp, &QApplication::focusChanged, [&unnamed](QWidget*, QWidget* now) {
            if (now && !named(now))
                unnamed << nameOf(now);
        });
        QPointer<QWidget> old = open;
        QVERIFY(readRemotesAgain());
        QTRY_VERIFY(!old);
        QTRY_VERIFY(visibleNamed(panel, QStringLiteral("openButton")));
        QWidget* again = visibleNamed(panel, QStringLiteral("openButton"));
        QTRY_VERIFY2(focused() == again, qPrintable(nameOf(focused())));
        QVERIFY(again->isVisible() && named(again));
        QObject::disconnect(watch);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
    }
};

QTEST_MAIN(TestJourneyKeysRestart)
#include "tst_journey_keys_restart.moc"
