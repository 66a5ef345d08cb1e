// The window over the program's own rclone, started as the program starts it:
// it connects, shows the remotes of its configuration file, works on them,
// and goes on working when that rclone ends under it and is started again.
#include "controller/embedded_rclone_manager.h"
#include "l10n/app_localizations.h"
#include "platform/process.h"
#include "support/ui/journey.h"
#include "util/preferences.h"
#include "view/main/main_page.h"

#include <QSignalSpy>
#include <QTest>

class TestJourneyOwnRclone : public JourneyTest {
    Q_OBJECT

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

    // The status line names our rclone on its current port, and the window
    // shows its panels (not the "no connection" page).
    bool connectedToOurs() const {
        const QString text = j->page()->statusConnectionText();
        return manager().port() > 0 && !j->page()->showsNoConnectionView() &&
               text.startsWith(AppLocalizations::current().connectedTo()) &&
               text.contains(QStringLiteral("http://127.0.0.1:%1,").arg(manager().port()));
    }

    // The record the next start reuses names the server that runs.
    static bool recordNamesTheRunningServer() {
        const QString record = Preferences::instance().getString(EmbeddedRcloneManager::kRecordKey);
        return record == QStringLiteral("%1:%2").arg(manager().processId()).arg(manager().port()) &&
               EmbeddedRcloneManager::isOurRcloneProcess(manager().processId(), manager().port());
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    // Connected to the rclone it started, with the remotes of its
    // configuration file; a folder made and a file renamed land on the disk.
    void itConnectsAndWorksOnItsRemotes() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(manager().launchedServerInUse());
        QVERIFY2(connectedToOurs(), qPrintable(j->page()->statusConnectionText()));
        QVERIFY(recordNamesTheRunningServer());

        QVERIFY(j->writeFile("work/a.txt", "A"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->rightClickListBackground(0));
        QVERIFY(j->chooseMenuEntry(t.newFolder()));
        QVERIFY(j->typeIntoDialog("nameDialog", "made", Qt::Key_Return));
        QVERIFY(j->waitForFile("work/made"));
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(j->rightClickRow(0, "a.txt"));
        QVERIFY(j->chooseMenuEntry(t.rename()));
        QVERIFY(j->typeIntoDialog("nameDialog", "b.txt"));
        QVERIFY(j->waitForFile("work/b.txt"));
        QVERIFY(j->waitForListing(0, ""));
        QCOMPARE(j->listFolder("work"), (QStringList{"b.txt", "made/"}));
        QCOMPARE(j->readBytes("work/b.txt"), QByteArray("A"));
    }

    // rclone ends under the window: the program starts another, the window
    // says so on its status line, and the user's next rename goes through it.
    void afterItsRcloneEndsItWorksOnTheNextOne() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/before.txt", "B"));
        QVERIFY(j->openRemote(0, Journey::kWork));
        QVERIFY(j->waitForListing(0, ""));

        const qint64 first = manager().processId();
        QSignalSpy recovered(&manager(), &EmbeddedRcloneManager::serverRecovered);
        QVERIFY(platform::forceEndProcess(first));
        QVERIFY(Journey::waitFor([&] { return !recovered.isEmpty(); }));
        QVERIFY(manager().processId() != first);
        QVERIFY(Journey::waitFor([&] { return !platform::processAlive(first); }));
        QVERIFY2(Journey::waitFor([&] { return connectedToOurs(); }), qPrintable(j->page()->statusConnectionText()));
        QVERIFY(recordNamesTheRunningServer());

        QVERIFY(j->rightClickRow(0, "before.txt"));
        QVERIFY(j->chooseMenuEntry(t.rename()));
        QVERIFY(j->typeIntoDialog("nameDialog", "after.txt"));
        QVERIFY(j->waitForFile("work/after.txt"));
        QVERIFY(j->waitForNoFile("work/before.txt"));
        QVERIFY(j->waitForListing(0, ""));
        QCOMPARE(j->readBytes("work/after.txt"), QByteArray("B"));

        // The remotes are known to the window again: the other one opens
        // from the right panel's "+" menu and shows what its folder holds.
        QVERIFY(j->writeFile("other/o.txt", "O"));
        QVERIFY(j->openRemote(1, Journey::kOther));
        QVERIFY(j->waitForListing(1, ""));
        QVERIFY(j->rowOf(1, "o.txt") >= 0);
        QCOMPARE(j->filesBelow("work"), QStringList{"after.txt"});
    }
};

QTEST_MAIN(TestJourneyOwnRclone)
#include "tst_journey_own_rclone.moc"
