// The desktop ends the program (a logout sends SIGTERM, a closed terminal
// SIGHUP) while its scheduled copy runs on the program's own rclone: the
// program ends in the time a desktop gives it, and before it does, it records
// the run as quitting from the window records it (cancelled at quit, with
// what was moved), stops its rclone as the settings say, and the next start
// reads that record back.
#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "util/preferences.h"

#include "support/program_process.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
const QString kCredential = QStringLiteral("fedcba9876543210fedcba9876543210");
constexpr qint64 kSize = 16 * 1024 * 1024;

QProcessEnvironment envFor(const QTemporaryDir& dir) {
    QProcessEnvironment env = programtest::envFor(dir);
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path());
    env.insert(QStringLiteral("NUVORA_RC_CREDENTIAL"), kCredential);
    return env;
}

// The last lines of a log that tell what happened to jobs, rclone and the end.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|quit|end|record|error|warn|fail|signal|system"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(log).split(u'\n'))
        if (re.match(line).hasMatch())
            lines << line.left(300);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join(u'\n');
}
// What the program's own rclone (recorded in its preferences) has moved so
// far by its statistics; -1 when it does not answer.
qint64 movedByProgramsRclone(const QTemporaryDir& dir) {
    const Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    const QString record = prefs.getString(QStringLiteral("embeddedRclone"));
    const QString port = record.section(u':', 1, 1);
    if (port.isEmpty())
        return -1;
    QProcess rc;
    rc.start(QStringLiteral("rclone"), {QStringLiteral("rc"), QStringLiteral("--url"),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("--user"),
                                        kCredential, QStringLiteral("--pass"), kCredential, QStringLiteral("core/stats")});
    if (!rc.waitForFinished(30000) || rc.exitCode() != 0)
        return -1;
    const QJsonObject stats = QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    return stats.contains(QStringLiteral("bytes")) ? stats.value(QStringLiteral("bytes")).toInteger() : -1;
}
} // namespace

class TestTerminationRecordsRuns : public QObject {
    Q_OBJECT

private slots:
    void aRunUnderWayIsRecordedWhenTheSystemEndsTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (logout)") << int(SIGTERM);
        QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP);
    }
    void aRunUnderWayIsRecordedWhenTheSystemEndsTheProgram() {
        QFETCH(int, signal);
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));
        {
            QFile f(src + QStringLiteral("/big.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(kSize, 'x')) == kSize);
        }
        // The program's rclone moves 512 KiB a second: the copy is under way
        // for half a minute.
        {
            Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
            prefs.setString(QStringLiteral("vemto.rcloneGlobalFlags"), QStringLiteral("--bwlimit=512k"));
        }
        // A copy of the program's own connection, due at the start of the coming minute.
        const QDateTime due = [] {
            const QDateTime now = QDateTime::currentDateTime();
            const QDateTime next = now.addSecs(now.time().second() < 45 ? 60 : 120);
            return QDateTime(next.date(), QTime(next.time().hour(), next.time().minute()));
        }();
        DatabaseProvider::setDatabaseFolder(dir.path());
        JobConfig config;
        config.enableScheduling = true;
        config.minutes = QString::number(due.time().minute());
        config.hours = QString::number(due.time().hour());
        Job job;
        job.setTitle(QStringLiteral("nightly"));
        job.setType(7);
        job.setSrcRemote(QStringLiteral("/"));
        job.setSrcPath(src);
        job.setDstRemote(QStringLiteral("/"));
        job.setDstPath(dst);
        job.setConfigJson(config.toJsonText());
        job.setIsChildJob(QStringLiteral("false"));
        job.setAnotherAddTargetList(QStringLiteral("[]"));
        job.setConnectionName(ConnectionInfo::kInternalDisplayName);
        const DbResult<qint64> inserted = Job::insert(job);
        QVERIFY(inserted.ok());
        const qint64 jobId = inserted.value();
        DatabaseProvider::close();

        QProcess main;
        main.setProcessEnvironment(envFor(dir));
        main.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(main.waitForStarted());
        QByteArray log;
        const auto grab = [&] { return log += main.readAllStandardError(); };
        const auto cleanUp = qScopeGuard([&] {
            programtest::stop(main);
            programtest::endLeftovers(dir);
        });

        // The copy is under way: rclone has moved a few seconds of it (its
        // file is made whole at once, so the disk does not tell).
        const auto underWay = [&] {
            grab();
            const qint64 moved = movedByProgramsRclone(dir);
            return moved > 3 * 1024 * 1024 && moved < kSize;
        };
        const QDeadlineTimer deadline(std::max<qint64>(QDateTime::currentDateTime().msecsTo(due) + 60000, 60000));
        while (!underWay() && !deadline.hasExpired() && main.state() == QProcess::Running)
            QTest::qWait(100);
        if (!underWay())
            qWarning().noquote() << telling(grab());
        QVERIFY2(underWay(), "the scheduled copy did not get under way (the program's log is above)");
        QVERIFY(main.state() == QProcess::Running);

        // The system asks the program to end; it ends in the time a desktop gives it.
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(::kill(pid_t(main.processId()), signal), 0);
        const bool ended = main.waitForFinished(30000);
        grab();
        if (!ended)
            qWarning().noquote() << telling(log);
        QVERIFY2(ended, "the program did not end within 30 s of the signal");
        QVERIFY2(ending.elapsed() < 15000, qPrintable(QStringLiteral("ending took %1 ms").arg(ending.elapsed())));
        QCOMPARE(main.exitStatus(), QProcess::NormalExit);
        QCOMPARE(main.exitCode(), 0);
        // Its rclone was stopped with it (the settings say so by default), and
        // the copy with it.
        const QStringList left = programtest::endLeftovers(dir, 10000);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));

        // The run's history row: cancelled at quit, with what was moved.
        DatabaseProvider::setDatabaseFolder(dir.path());
        const auto cleanDb = qScopeGuard([] { DatabaseProvider::close(); });
        const AppLocalizations& t = AppLocalizations::current();
        const DbResult<QList<History>> rows = History::getHistoryOfJob(jobId);
        QVERIFY(rows.ok());
        if (rows.value().size() != 1 || rows.value()[0].status() != std::optional<QString>("error"))
            qWarning().noquote() << telling(log);
        QCOMPARE(rows.value().size(), 1);
        const History run = rows.value()[0];
        QCOMPARE(run.status(), std::optional<QString>("error"));
        QCOMPARE(run.failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
        const qint64 moved = run.numBytes().value_or(-1);
        if (!(moved > 0 && moved < kSize))
            qWarning().noquote() << telling(log);
        QVERIFY2(moved > 0 && moved < kSize, qPrintable(QString::number(moved)));

        // The next start reads the run back from its stored group: the same end.
        JobGroupManager table;
        CoreTransferredNotifier reloaded(&table, false);
        QCoro::waitFor(reloaded.initializeFromDb());
        QList<JobGroupInfoPtr> found;
        for (const JobGroupInfoPtr& g : reloaded.state())
            if (g->srcPath == src || g->srcRemote.contains(src))
                found << g;
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0]->outcome, JobOutcome::failed);
        QCOMPARE(found[0]->jobError, t.runCancelledAtQuit());
        QCOMPARE(found[0]->bytes, moved);
    }
};

QTEST_MAIN(TestTerminationRecordsRuns)
#include "tst_termination_records_runs.moc"
