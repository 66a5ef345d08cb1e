// A user copies a big file from one explorer panel to the other (Ctrl+C,
// Ctrl+V) on the program's own rclone and quits while it is under way, with
// "stop rclone with the program" off: the question says that the next start
// follows the transfer to its end, and the quit stores its Completed entry
// with no end yet. The program is then started again (the real program, on
// the same preferences and database, taking that rclone over):
//  - while the copy still runs, it follows it to its end as that one entry;
//  - when the copy ended while no program ran (and rclone has forgotten its
//    job), it reads the end from the copy's own statistics group.
// Either way the copy is one entry in the Completed list, a success with the
// whole file's bytes, and the file is whole on disk.
//  - when that rclone was stopped before the next start, the program starts
//    one anew, which cannot know the copy: the entry ends "not known", saying
//    why, and is not left running.
#include "controller/api/api.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "support/own_rclone.h"
#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/ui/journey.h"
#include "support/ui/quit_test_helpers.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_list_view.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace {

constexpr qint64 kSize = 4 * 1024 * 1024;

// The last lines of the program's log that tell about jobs and rclone.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|transfer|entry|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re);
}

// Every stored Completed entry.
QList<DbJobGroupInfo> storedEntries() {
    const DbResult<QList<DbJobGroupInfo>> rows = DbJobGroupInfo::getAll();
    return rows.ok() ? rows.value() : QList<DbJobGroupInfo>();
}

// The stored entries whose row is not among `before`.
QList<DbJobGroupInfo> entriesSince(const QSet<qint64>& before) {
    QList<DbJobGroupInfo> out;
    for (const DbJobGroupInfo& e : storedEntries())
        if (!before.contains(e.id().value_or(0)))
            out << e;
    return out;
}

QString describe(const QList<DbJobGroupInfo>& entries) {
    QStringList lines;
    for (const DbJobGroupInfo& e : entries)
        lines << QStringLiteral("%1 %2 %3 bytes=%4 group=%5 failure=%6")
                     .arg(e.jobGroupIdString().value_or(QString()), e.jobGroupType().value_or(QString()),
                          e.outcome().value_or(QStringLiteral("null")))
                     .arg(e.bytes() ? QString::number(*e.bytes()) : QStringLiteral("null"))
                     .arg(e.rcloneGroup().value_or(QString()), e.failure().value_or(QString()));
    return lines.join(u'\n');
}

// The statistics groups rclone holds.
QStringList rcloneGroups() {
    QStringList groups;
    for (const QJsonValue& g : rctest::ownCall(QStringLiteral("core/group-list"), QJsonObject()).value("groups").toArray())
        groups << g.toString();
    return groups;
}

} // namespace

class TestJourneyCopyOverQuit : public JourneyTest {
    Q_OBJECT

    // Copies `name` from work:src to other:dst with the keys, slowly, and
    // quits with rclone kept while it is under way. The quit's one entry of
    // it (read back from the database) in `left`, rclone's job in `jobId`.
    void copyAndQuit(const QString& name, const QByteArray& bytes, QSet<qint64>* before, DbJobGroupInfo* left,
                     qint64* jobId) {
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile(QStringLiteral("work/src/") + name, bytes));
        QVERIFY(j->makeFolder("other/dst"));
        for (const DbJobGroupInfo& e : storedEntries())
            before->insert(e.id().value_or(0));
        // rclone moves it slowly: it is still copying when the program quits.
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "64k"}}).value("rate").toString(),
                 QStringLiteral("64Ki"));

        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
        QVERIFY(j->clickRow(0, name));
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 1);
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        if (SettingsController::instance().state().confirmDragAndDrop)
            QVERIFY(j->answerDialog("confirmDropDialog", t.ok()));

        // The copy is under way: the program has seen part of it moved.
        JobGroupInfoPtr copy;
        QVERIFY(Journey::waitFor([&] {
            for (const JobGroupInfoPtr& g : JobGroupManager::instance().groupsNoWait())
                if (g->jobGroupType == JobGroupType::copy && g->outcome == JobOutcome::running && g->bytes > 0 &&
                    g->bytes < kSize)
                    copy = g;
            return bool(copy);
        }));
        const std::optional<qint64> id = JobGroupInfo::jobIdOf(copy->jobGroupIdString);
        QVERIFY(id);
        *jobId = *id;

        // Quit, with rclone kept running: the question says that the next
        // start follows the transfer, and promises nothing it does not do.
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
        const QString asked = said.join(u'\n');
        QVERIFY2(asked.contains(t.quitTransfersGoOnFollowed()), qPrintable(asked));
        QVERIFY2(!asked.contains(t.quitJobsGoOnUnfollowed()), qPrintable(asked));
        QVERIFY2(!asked.contains(t.quitRunsGoOnFollowed()), qPrintable(asked));
        QVERIFY(Journey::click(question->findChild<QAbstractButton*>(QStringLiteral("proceedButton"))));
        QVERIFY(Journey::waitFor([&] { return quit.done(); }));
        QCOMPARE(ends, QList<bool>{false});

        // What the quit stored: the transfer's entry, its end not recorded
        // yet, with the transfer's own statistics group.
        QVERIFY2(Journey::waitFor([&] { return entriesSince(*before).size() == 1; }), qPrintable(describe(storedEntries())));
        *left = entriesSince(*before)[0];
        QCOMPARE(left->jobGroupIdString(), std::optional<QString>(copy->jobGroupIdString));
        QCOMPARE(left->outcome(), std::optional<QString>("running"));
        QCOMPARE(left->failure(), std::optional<QString>(t.transferStillRunningAtQuit()));
        QVERIFY2(API::isItemGroup(left->rcloneGroup().value_or(QString())), qPrintable(describe({*left})));
        QVERIFY(left->bytes().value_or(0) < kSize);
        QVERIFY(j->readBytes(QStringLiteral("other/dst/") + name).size() < kSize);
    }

    // The program started again on the same preferences and database, with
    // the same credential for its rclone: it takes that rclone over.
    static QProcessEnvironment nextStartEnv(const QTemporaryDir& runDir) {
        QProcessEnvironment env = programtest::envFor(runDir);
        env.insert(QStringLiteral("NUVORA_PREFS_FILE"), qEnvironmentVariable("NUVORA_PREFS_FILE"));
        env.insert(QStringLiteral("NUVORA_DB_DIR"), QFileInfo(DatabaseProvider::databaseFilePath()).absolutePath());
        env.insert(kEmbeddedCredentialEnvironment, QCoro::waitFor(embeddedServerCredential()));
        return env;
    }

    // The copy's one entry after the next start: its end stored, a success
    // with the whole file's bytes, listed once as a start reads the list; the
    // file whole; its statistics group dropped from rclone once stored.
    void checkOneWholeEntry(programtest::ProgramRun& next, const QSet<qint64>& before, const DbJobGroupInfo& left,
                            const QString& name, const QByteArray& bytes) {
        const auto ended = [&] {
            for (const DbJobGroupInfo& e : entriesSince(before))
                if (e.outcome() == std::optional<QString>("success"))
                    return true;
            return false;
        };
        const bool endStored = QTest::qWaitFor([&] { next.grab(); return ended(); }, 180000);
        if (!endStored)
            qWarning().noquote() << telling(next.grab()) << '\n' << describe(entriesSince(before));
        QVERIFY2(endStored, "the copy's end was not stored (the program's log is above)");
        QCOMPARE(j->readBytes(QStringLiteral("other/dst/") + name), bytes);

        // One copy, one entry: the quit's, now with the copy's end.
        const QList<DbJobGroupInfo> entries = entriesSince(before);
        if (entries.size() != 1)
            qWarning().noquote() << telling(next.grab()) << '\n' << describe(entries);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].id(), left.id());
        QCOMPARE(entries[0].jobGroupIdString(), left.jobGroupIdString());
        QCOMPARE(entries[0].jobGroupType(), std::optional<QString>(jobGroupTypeLabel(JobGroupType::copy)));
        QCOMPARE(entries[0].outcome(), std::optional<QString>("success"));
        QCOMPARE(entries[0].bytes(), std::optional<qint64>(kSize));
        QCOMPARE(entries[0].transfers(), std::optional<qint64>(1));
        QCOMPARE(entries[0].rcloneGroup(), left.rcloneGroup());

        // The Completed list as a start reads it back: that entry, once.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        int listed = 0;
        for (const JobGroupInfoPtr& g : reloaded.state()) {
            if (g->jobGroupIdString != left.jobGroupIdString().value_or(QString()) &&
                g->jobGroupType != JobGroupType::none)
                continue;
            ++listed;
            QCOMPARE(g->outcome, JobOutcome::success);
            QCOMPARE(g->bytes, kSize);
        }
        QCOMPARE(listed, 1);

        // Its end is stored: rclone keeps its statistics no longer.
        const QString group = left.rcloneGroup().value_or(QString());
        QVERIFY2(QTest::qWaitFor([&] { next.grab(); return !rcloneGroups().contains(group); }, 30000),
                 qPrintable(rcloneGroups().join(u' ')));
    }

private slots:
    void initTestCase() {
        // rclone forgets a finished job soon, as it does after its usual minute.
        qputenv("RCLONE_RC_JOB_EXPIRE_DURATION", "15s");
        qputenv("RCLONE_RC_JOB_EXPIRE_INTERVAL", "1s");
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
    }

    // The copy still runs when the program starts again: that start follows
    // it to its end as the quit's entry.
    void aCopyStillRunningAtTheNextStartIsFollowedAsItsOneEntry() {
        const QString name = QStringLiteral("running.bin");
        QByteArray bytes(kSize, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QSet<qint64> before;
        DbJobGroupInfo left;
        qint64 jobId = 0;
        copyAndQuit(name, bytes, &before, &left, &jobId);
        if (QTest::currentTestFailed())
            return;

        QTemporaryDir runDir;
        QVERIFY(runDir.isValid());
        programtest::ProgramRun next(runDir);
        next.start(nextStartEnv(runDir));
        QVERIFY(next.main.waitForStarted());
        // It follows the copy rclone went on with; then rclone may end it.
        const QByteArray followed = QStringLiteral("rclone was already running job %1 ").arg(jobId).toUtf8();
        const bool found = QTest::qWaitFor(
            [&] { return next.grab().contains(followed) || next.main.state() != QProcess::Running; }, 120000);
        if (!found || !next.log.contains(followed))
            qWarning().noquote() << telling(next.grab());
        QVERIFY2(next.log.contains(followed), "the next start did not follow the copy (its log is above)");
        QVERIFY(j->readBytes(QStringLiteral("other/dst/") + name).size() < kSize);
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}}).value("rate").toString(),
                 QStringLiteral("off"));
        checkOneWholeEntry(next, before, left, name, bytes);
    }

    // The copy ended while no program ran, and rclone no longer lists its
    // job: the next start reads its end from the copy's statistics group.
    void aCopyThatEndedWhileTheProgramWasClosedTakesItsEndFromItsGroup() {
        const QString name = QStringLiteral("ended.bin");
        QByteArray bytes(kSize, Qt::Uninitialized);
        QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QSet<qint64> before;
        DbJobGroupInfo left;
        qint64 jobId = 0;
        copyAndQuit(name, bytes, &before, &left, &jobId);
        if (QTest::currentTestFailed())
            return;

        // No program runs: rclone ends the copy, then forgets its job.
        QCOMPARE(rctest::ownCall(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}}).value("rate").toString(),
                 QStringLiteral("off"));
        QVERIFY(Journey::waitFor([&] { return j->readBytes(QStringLiteral("other/dst/") + name) == bytes; }));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QJsonObject status =
                             rctest::ownCall(QStringLiteral("job/status"), QJsonObject{{"jobid", jobId}});
                         return status.value("error").toString().contains(QStringLiteral("job not found"));
                     },
                     120000),
                 "rclone did not forget the copy's job");
        QVERIFY(rcloneGroups().contains(left.rcloneGroup().value_or(QString())));
        QCOMPARE(entriesSince(before).size(), 1);
        QCOMPARE(entriesSince(before)[0].outcome(), std::optional<QString>("running"));

        QTemporaryDir runDir;
        QVERIFY(runDir.isValid());
        programtest::ProgramRun next(runDir);
        next.start(nextStartEnv(runDir));
        QVERIFY(next.main.waitForStarted());
        checkOneWholeEntry(next, before, left, name, bytes);
    }

    // The rclone that ran the copy is stopped before the program starts
    // again: the start runs an rclone of its own anew, which cannot know the
    // copy. Its entry says so and ends; it is never left running.
    // (Last: the journey's rclone is gone afterwards.)
    void aCopyWhoseRcloneWasStoppedEndsNotKnownAtTheNextStart() {
        const AppLocalizations& t = AppLocalizations::current();
        const QString name = QStringLiteral("stopped.bin");
        QByteArray bytes(kSize, Qt::Uninitialized);
        QRandomGenerator(13).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        QSet<qint64> before;
        DbJobGroupInfo left;
        qint64 jobId = 0;
        copyAndQuit(name, bytes, &before, &left, &jobId);
        if (QTest::currentTestFailed())
            return;

        // No program runs: rclone is stopped with the copy under way (as the
        // journey's program would stop it at a quit that ends it).
        EmbeddedRcloneManager* manager = EmbeddedRcloneManager::current();
        QVERIFY(manager);
        QCoro::waitFor(manager->kill());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         QTcpSocket probe;
                         probe.connectToHost(QHostAddress::LocalHost, quint16(QUrl(API::serverURL()).port()));
                         return !probe.waitForConnected(1000);
                     },
                     60000),
                 "the rclone that ran the copy did not stop");
        QCOMPARE(entriesSince(before).size(), 1);
        QCOMPARE(entriesSince(before)[0].outcome(), std::optional<QString>("running"));

        // The rclone the next start runs ends with it.
        Preferences::instance().setBool(QStringLiteral("vemto.killRcloneWithApp"), true);
        QTemporaryDir runDir;
        QVERIFY(runDir.isValid());
        programtest::ProgramRun next(runDir);
        next.start(nextStartEnv(runDir));
        QVERIFY(next.main.waitForStarted());
        const bool decided = QTest::qWaitFor(
            [&] {
                next.grab();
                const QList<DbJobGroupInfo> entries = entriesSince(before);
                return entries.size() == 1 && entries[0].outcome() != std::optional<QString>("running");
            },
            120000);
        if (!decided)
            qWarning().noquote() << telling(next.grab()) << '\n' << describe(entriesSince(before));
        QVERIFY2(decided, "the copy's entry was left running (the program's log is above)");
        const QList<DbJobGroupInfo> entries = entriesSince(before);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].id(), left.id());
        QCOMPARE(entries[0].outcome(), std::optional<QString>("unknown"));
        if (entries[0].failure() != std::optional<QString>(t.runRcloneReplaced()))
            qWarning().noquote() << telling(next.grab());
        QVERIFY2(entries[0].failure() == std::optional<QString>(t.runRcloneReplaced()), qPrintable(describe(entries)));
    }
};

QTEST_MAIN(TestJourneyCopyOverQuit)
#include "tst_journey_copy_over_quit.moc"
