// The window over the program's own rclone, started as the program starts it:
// it connects, shows the remotes of its configuration file, works on them,
// goes on working when that rclone ends under it and is started again, and
// says so when that rclone stops answering while a folder is listed.
#include "controller/api/api.h"
#include "controller/embedded_rclone_manager.h"
#include "l10n/app_localizations.h"
#include "platform/process.h"
#include "support/accessible_events.h"
#include "support/ui/journey.h"
#include "util/preferences.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_page.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/types.h>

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

    // Every thread of the process has stopped. kill() returns once the stop is
    // asked for; the process stops only when its threads next run, and until
    // then a thread already running may still answer a request.
    static bool allThreadsStopped(qint64 pid) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (ids.isEmpty())
            return false;
        for (const QString& id : ids) {
            QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            // The state follows the command name, which is in parentheses.
            const QByteArray line = stat.read(512);
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'T')
                return false;
        }
        return true;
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

    // rclone stops answering (frozen: its port still takes the request) while
    // the user reloads a folder. A listing may take as long as a big folder
    // takes, yet past the usual answer time the window finds that rclone does
    // not answer and says so; the listing waits on, and once rclone runs again
    // the notice goes and the list shows the folder as the disk holds it.
    void aFrozenRcloneIsSeenWhileAListingWaits() {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/before.txt", "B"));
        ExplorerView* view = j->openRemote(0, Journey::kWork);
        QVERIFY(view && j->waitForListing(0, ""));
        QVERIFY2(connectedToOurs(), qPrintable(j->page()->statusConnectionText()));

        // The usual answer time made far longer than this test may wait: only
        // the short look at rclone a few seconds into the listing's wait can
        // bring the notice in time.
        QVERIFY2(API::stillWaitingInterval() <= 5000, qPrintable(QString::number(API::stillWaitingInterval())));
        API::setAnswerTimeout(10 * 60 * 1000);
        const qint64 pid = manager().processId();
        const auto resume = qScopeGuard([pid] {
            ::kill(pid_t(pid), SIGCONT);
            API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        });
        AccessibleEventLog heard;
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QVERIFY(Journey::waitFor([pid] { return allThreadsStopped(pid); }));
        QVERIFY(j->writeFile("work/during.txt", "D"));
        QTest::mouseClick(view->reloadButton(), Qt::LeftButton);
        QVERIFY(j->list(0)->isLoading());

        QVERIFY2(Journey::waitFor([&] { return j->page()->notAnsweringNotice()->isVisible(); }),
                 qPrintable(j->page()->statusConnectionText()));
        QCOMPARE(j->page()->statusConnectionText(), t.rcloneNotAnswering());
        QCOMPARE(j->page()->notAnsweringNotice()->text(), t.rcloneNotAnsweringNotice());
        // A screen reader hears the notice as it appears.
        QCOMPARE(AccessibleEventLog::roleOf(j->page()->notAnsweringNotice()), QAccessible::AlertMessage);
        QCOMPARE(heard.names(j->page()->notAnsweringNotice(), QAccessible::Alert), QStringList{t.rcloneNotAnswering()});
        QVERIFY(!j->page()->showsNoConnectionView());
        // The listing still waits for its answer: nothing was given up.
        QVERIFY2(j->list(0)->isLoading(), qPrintable(j->list(0)->listFailure().value_or(QStringLiteral("no failure"))));
        QVERIFY(!j->list(0)->listFailure());
        QCOMPARE(manager().processId(), pid);

        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        QVERIFY2(Journey::waitFor([&] { return connectedToOurs(); }), qPrintable(j->page()->statusConnectionText()));
        QVERIFY(!j->page()->notAnsweringNotice()->isVisible());
        QVERIFY(j->waitForListing(0, ""));
        QVERIFY(j->rowOf(0, "during.txt") >= 0);
        QVERIFY(!j->list(0)->listFailure());
        QCOMPARE(manager().processId(), pid);
    }
};

QTEST_MAIN(TestJourneyOwnRclone)
#include "tst_journey_own_rclone.moc"
