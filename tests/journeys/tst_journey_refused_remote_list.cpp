// The window over an rclone server of its own choosing (an external one,
// through a proxy) that refuses to list its remotes for a while: the right
// panel and the Remote Manager keep the cards they showed and say the
// refusal where they show the list, also when the user asks again.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_panel_view.h"
#include "view/main/main_page.h"
#include "view/remote/remote_manager_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

class TestJourneyRefusedRemoteList : public JourneyTest {
    Q_OBJECT

    std::unique_ptr<RcProxy> m_proxy;

    // The names the cards of the right panel's overview show, in order.
    QStringList rightPanelCards() const {
        QStringList names;
        ExplorerPanelView* panel = j->panel(1);
        if (!panel)
            return names;
        for (QWidget* card : panel->overviewCards())
            if (card->isVisibleTo(panel))
                names << card->accessibleName();
        return names;
    }

    QLabel* rightPanelRefusal() const {
        ExplorerPanelView* panel = j->panel(1);
        return panel ? panel->findChild<QLabel*>(QStringLiteral("remoteListRefusal")) : nullptr;
    }

    static bool idle() { return FetchRemoteList::instance().state() != RemoteListState::loading; }

private slots:
    void initTestCase() {
        JourneyTest::initTestCase();
        if (!j)
            return;
        // The window turns to an external server reached through the proxy.
        m_proxy = std::make_unique<RcProxy>(j->server().address());
        QVERIFY(m_proxy->listen());
        ConnectionController::instance().setSelectedConnection(
            rctest::connectionTo(j->server(), false, m_proxy->address()));
        QVERIFY2(Journey::waitFor([this] {
                     return idle() && FetchRemoteList::instance().state() == RemoteListState::success &&
                            rightPanelCards().size() == 2;
                 }),
                 qPrintable(rightPanelCards().join(QLatin1Char(','))));
    }

    // The first look at the list is refused: the panel's cards stay with the
    // refusal over them, the manager shows its cards and the same refusal;
    // its refresh, refused again, says so again, and one that is answered
    // takes the notice away in both places.
    void aRefusedListKeepsTheCardsAndSaysWhy() {
        const AppLocalizations& t = AppLocalizations::current();
        const QStringList cardsBefore = rightPanelCards();
        QCOMPARE(cardsBefore.size(), 2);
        const QString refused = t.failedToLoadRemoteList() + QLatin1Char('\n') + t.remoteListRefused(500);

        int fault = m_proxy->failWith(500, {QByteArrayLiteral("/config/listremotes")});
        auto removeFault = qScopeGuard([&] { m_proxy->clearFaults(); });
        QVERIFY(j->clickRibbonCommand(t.remoteManagerMenuBar()));
        auto* manager = j->waitForDialogOf<RemoteManagerDialog>();
        QVERIFY(manager);
        QVERIFY2(Journey::waitFor([&] { return idle() && manager->refusal()->isVisible(); }),
                 qPrintable(remoteListStateToString(FetchRemoteList::instance().state())));
        QCOMPARE(manager->refusal()->text(), refused);
        QCOMPARE(manager->tiles().size(), 3);  // both remotes and the "+" tile

        QVERIFY(rightPanelRefusal());
        QCOMPARE(rightPanelRefusal()->text(), refused);
        // The cards of the last list show again (a new widget shows once the event loop runs).
        QVERIFY2(Journey::waitFor([&] { return rightPanelCards() == cardsBefore; }),
                 qPrintable(rightPanelCards().join(QLatin1Char(','))));
        QVERIFY(!j->panel(1)->findChild<QLabel*>(QStringLiteral("failedToLoadRemoteList")));

        // The list is answered again: the refresh takes the notice away.
        m_proxy->removeFault(fault);
        auto* refresh = manager->findChild<QAbstractButton*>(QStringLiteral("refreshButton"));
        QVERIFY(refresh);
        QVERIFY(Journey::click(refresh));
        QVERIFY(Journey::waitFor([&] { return idle() && !manager->refusal()->isVisible(); }));
        QVERIFY(Journey::waitFor([&] { return !rightPanelRefusal() && rightPanelCards() == cardsBefore; }));

        // Refused again at the next refresh: said again, the cards stay.
        fault = m_proxy->failWith(500, {QByteArrayLiteral("/config/listremotes")});
        QVERIFY(Journey::click(refresh));
        QVERIFY(Journey::waitFor([&] { return idle() && manager->refusal()->isVisible(); }));
        QCOMPARE(manager->refusal()->text(), refused);
        QCOMPARE(manager->tiles().size(), 3);
        QVERIFY(Journey::waitFor([&] { return rightPanelRefusal() != nullptr; }));
        QVERIFY2(Journey::waitFor([&] { return rightPanelCards() == cardsBefore; }),
                 qPrintable(rightPanelCards().join(QLatin1Char(','))));

        // Pictures for the eye: the window with the manager over it, light
        // in English, then dark in German (the refusal is said again there).
        QDir().mkpath(QDir::currentPath() + QStringLiteral("/grabs"));
        j->page()->window()->grab().save(QDir::currentPath() + QStringLiteral("/grabs/refused-remote-list-light-en.png"));
        SettingsController::instance().updateThemeMode(ThemeMode::dark);
        SettingsController::instance().updateUILanguage(UILanguage::german);
        auto restoreLook = qScopeGuard([] {
            SettingsController::instance().updateThemeMode(ThemeMode::light);
            SettingsController::instance().updateUILanguage(UILanguage::english);
        });
        QVERIFY(Journey::waitFor([&] {
            auto* shown = j->waitForDialogOf<RemoteManagerDialog>();
            return shown && idle() && shown->refusal()->isVisible() && rightPanelRefusal() &&
                   rightPanelRefusal()->isVisible() && rightPanelCards() == cardsBefore &&
                   rightPanelRefusal()->text().startsWith(AppLocalizations::current().failedToLoadRemoteList());
        }));
        j->page()->window()->grab().save(QDir::currentPath() + QStringLiteral("/grabs/refused-remote-list-dark-de.png"));
    }

    void cleanupTestCase() {
        if (m_proxy)
            m_proxy->clearFaults();
        JourneyTest::cleanupTestCase();
        m_proxy.reset();
    }
};

QTEST_MAIN(TestJourneyRefusedRemoteList)
#include "tst_journey_refused_remote_list.moc"
