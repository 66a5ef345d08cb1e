// A one-off sync (the ribbon's Sync, run without saving a job) is under way on
// the program's own rclone when the user quits with "stop rclone with the
// program" off: rclone goes on with it, and the quit records the run as going
// on (its history row and its Completed entry say so). The program is then
// started again (the real program, on the same preferences and database): it
// takes that rclone over, follows the run to its end, and the run is one
// entry in the Completed list, the quit's entry taking the run's true end,
// and its history row is completed with what rclone moved.
#include "controller/embedded_credential.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "support/own_rclone.h"
#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/ui/journey.h"
#include "util/preferences.h"
#include "support/ui/quit_test_helpers.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 kSize = 4 * 1024 * 1024;

// The last lines of the program's log that tell about runs and rclone.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|run|history|entry|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re);
}

// Clicks an action button of the editor once it is shown (the row is built
// again on every step).
bool clickAction(SyncJobDlg* editor, const QString& name) {
    QWidget* b = nullptr;
    return Journey::waitFor([&] {
        b = editor ? editor->actionButton(name) : nullptr;
        return b && b->isVisible() && b->isEnabled();
    }) && Journey::click(b);
}

// The history rows of one-off runs (they name no saved job).
QList<History> oneOffRows() {
    const DbResult<QList<History>> rows = History::getHistoryOfJob(0);
    return rows.ok() ? rows.value() : QList<History>();
}

// Every stored Completed entry.
QList<DbJobGroupInfo> storedEntries() {
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    return rows.ok() ? rows.value() : QList<DbJobGroupInfo>();
}

} // namespace

class TestJourneyOneOffRunOverQuit : public JourneyTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }

    void aOneOffRunThatWentOnOverAQuitIsOneEntryWithItsEndAfterTheNextStart() {
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        const AppLocalizations& t = AppLocalizations::current();
        QByteArray bytes(kSize, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QVERIFY(j->writeFile("work/src/big.bin", bytes));
        QVERIFY(j->makeFolder("other/dst"));
        // rclone moves it slowly: it is still copying when the program starts again.
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "64k"}}).value("rate").toString(),
                 QStringLiteral("64Ki"));

        // The source folder on the left, the destination on the right; the
        // ribbon's Sync, through the steps, and Run (nothing is saved).
        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
        QVERIFY(j->clickRibbonCommand(t.sync()));
        QPointer<SyncJobDlg> editor = j->waitForDialogOf<SyncJobDlg>();
        QVERIFY(editor);
        for (int i = 0; i < 10 && !editor->actionButton(QStringLiteral("run")); ++i)
            QVERIFY(clickAction(editor, QStringLiteral("next")));
        QVERIFY(clickAction(editor, QStringLiteral("run")));
        QTRY_VERIFY(!editor);

        // The run is under way: the program has seen part of it moved.
        JobGroupInfoPtr run;
        QVERIFY(Journey::waitFor([&] {
            for (const JobGroupInfoPtr& g : JobGroupManager::instance().groupsNoWait())
                if (g->jobGroupType == JobGroupType::sync && g->srcRemote == QLatin1String("work:src") && g->bytes > 0)
                    run = g;
            return bool(run);
        }));
        QCOMPARE(run->dstRemote, QStringLiteral("other:dst"));
        const std::optional<qint64> rcloneJob = JobGroupInfo::jobIdOf(run->jobGroupIdString);
        QVERIFY(rcloneJob);

        // Quit, with rclone kept running: the question says the run goes on.
        Preferences& prefs = Preferences::instance();
        prefs.setBool(QStringLiteral("vemto.killRcloneWithApp"), false);
        installConfirmDialog();
        QList<bool> ends;
        quittest::quitWithoutOtherWindows(&prefs, [&ends](bool kill) -> QCoro::Task<void> {
            ends << kill;
            co_return;
        });
        const auto noQuit = qScopeGuard([] { quitDependencies() = {}; });
        quittest::MainWindowQuit quit;
        QVERIFY2(quit.asked(), "quitting asked nothing");
        QWidget* question = j->waitForDialog(QStringLiteral("confirmDialog"));
        QVERIFY(question);
        QStringList said;
        for (const QLabel* l : question->findChildren<QLabel*>())
            said << l->text();
        QVERIFY2(said.join(u'\n').contains(t.quitRunsGoOnFollowed()), qPrintable(said.join(u'\n')));
        QVERIFY(Journey::click(question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"))));
        QVERIFY(Journey::waitFor([&] { return quit.done(); }));
        QCOMPARE(ends, QList<bool>{false});

        // What the quit recorded: the run goes on, in its row and its entry.
        const QList<History> left = oneOffRows();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].status(), std::optional<QString>("running"));
        QCOMPARE(left[0].failureDetails(), std::optional<QString>(t.runStillRunningAtQuit()));
        QVERIFY(Journey::waitFor([] { return storedEntries().size() == 1; }));
        QCOMPARE(storedEntries()[0].outcome(), std::optional<QString>("unknown"));
        QCOMPARE(storedEntries()[0].failure(), std::optional<QString>(t.runStillRunningAtQuit()));
        QVERIFY(j->readBytes("other/dst/big.bin").size() < kSize);

        // The program starts again, on the same preferences and database and
        // with the same credential for its rclone: it takes that rclone over.
        QTemporaryDir runDir;
        QVERIFY(runDir.isValid());
        QProcessEnvironment env = programtest::envFor(runDir);
        env.insert(QStringLiteral("NUVORA_PREFS_FILE"), qEnvironmentVariable("NUVORA_PREFS_FILE"));
        env.insert(QStringLiteral("NUVORA_DB_DIR"), QFileInfo(DatabaseProvider::databaseFilePath()).absolutePath());
        env.insert(kEmbeddedCredentialEnvironment, QCoro::waitFor(embeddedServerCredential()));
        programtest::ProgramRun next(runDir);
        next.start(env);
        QVERIFY(next.main.waitForStarted());

        // It follows the run rclone went on with; then rclone may end it.
        const QByteArray followed = QStringLiteral("rclone was already running job %1 ").arg(*rcloneJob).toUtf8();
        const bool found = QTest::qWaitFor(
            [&] { return next.grab().contains(followed) || next.main.state() != QProcess::Running; }, 120000);
        if (!found || !next.log.contains(followed))
            qWarning().noquote() << telling(next.grab());
        QVERIFY2(next.log.contains(followed), "the next start did not follow the run (its log is above)");
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}}).value("rate").toString(),
                 QStringLiteral("off"));

        // The run ends: its one entry takes its end, its row is completed.
        const auto ended = [] {
            for (const DbJobGroupInfo& e : storedEntries())
                if (e.outcome() == std::optional<QString>("success"))
                    return true;
            return false;
        };
        const bool endStored = QTest::qWaitFor([&] { next.grab(); return ended(); }, 180000);
        if (!endStored)
            qWarning().noquote() << telling(next.grab());
        QVERIFY2(endStored, "the run's end was not stored (the program's log is above)");
        const auto rowDecided = [] {
            const QList<History> rows = oneOffRows();
            return rows.size() != 1 || rows[0].status() != std::optional<QString>("running");
        };
        if (!QTest::qWaitFor(rowDecided, 60000))
            qWarning().noquote() << telling(next.grab());
        QCOMPARE(j->readBytes("other/dst/big.bin"), bytes);

        const QList<History> rows = oneOffRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].status(), std::optional<QString>("completed"));
        QCOMPARE(rows[0].numBytes(), std::optional<qint64>(kSize));
        QCOMPARE(rows[0].numFiles(), std::optional<qint64>(1));
        QCOMPARE(rows[0].failureDetails(), std::optional<QString>());
        QVERIFY(rows[0].rcloneGroup().has_value());

        // One run, one stored entry: the quit's, now with the run's end.
        const QList<DbJobGroupInfo> entries = storedEntries();
        if (entries.size() != 1)
            qWarning().noquote() << telling(next.grab());
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(entries[0].failure(), std::optional<QString>());
        QCOMPARE(entries[0].bytes(), std::optional<qint64>(kSize));
        QCOMPARE(entries[0].srcRemote(), std::optional<QString>("work:src"));
        QCOMPARE(entries[0].dstRemote(), std::optional<QString>("other:dst"));
        QCOMPARE(entries[0].rcloneGroup(), rows[0].rcloneGroup());

        // The Completed list as a start reads it back: that one entry.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QCOMPARE(reloaded.state().size(), 1);
        QCOMPARE(reloaded.state()[0]->outcome, JobOutcome::success);
        QCOMPARE(reloaded.state()[0]->jobError, QString());
        QCOMPARE(reloaded.state()[0]->bytes, kSize);
    }
};

QTEST_MAIN(TestJourneyOneOffRunOverQuit)
#include "tst_journey_one_off_run_over_quit.moc"
