// Scheduled jobs start in the main window's process only: with a real client
// window open as well, a job scheduled for the coming minute starts once.
#include "db/database_provider.h"
#include "db/job.h"
#include "model/connection_info.h"
#include "model/global.h"
#include "model/job_config.h"
#include "util/comm_server.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/rclone_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// The rclone credential the main window hands its client windows: both
// processes have it, as when the main window opens the client itself (this
// folder has no secret store, so each would otherwise make one of its own, and
// the client, deaf to the main window's rclone, would start another).
const QString kCredential = QStringLiteral("fedcba9876543210fedcba9876543210");

// The lines of a process's log that tell what its scheduler, database and
// rclone did (the last ones, when there are many).
QString telling(const QByteArray& log) {
    static const QRegularExpression re(
        QStringLiteral("schedul|task|job|rclone|connect|database|error|warn|fail|crash"),
        QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 80);
}

QProcessEnvironment envFor(const QTemporaryDir& dir) {
    return programtest::envWithDatabase(dir, kCredential);
}

// Ends both processes and whatever they left running, also when a check
// failed half-way; the test fails when something outlived them.
struct Processes {
    const QTemporaryDir& dir;
    QProcess main;
    std::unique_ptr<QProcess> client;
    bool ended = false;

    QStringList end() {
        ended = true;
        if (client)
            programtest::stop(*client);
        programtest::stop(main);
        return programtest::endLeftovers(dir);
    }
    ~Processes() {
        if (!ended)
            end();
    }
};
} // namespace

class TestSchedulerProcesses : public QObject {
    Q_OBJECT

private slots:
    void mainWindowAloneStartsTheScheduledJob() {
        QTemporaryDir dir;
        // A job of the embedded connection, due at the start of a coming minute.
        const QDateTime due = [] {
            const QDateTime now = QDateTime::currentDateTime();
            const QDateTime next = now.addSecs(now.time().second() < 30 ? 60 : 120);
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
        job.setSrcPath(dir.path() + QStringLiteral("/src"));
        job.setDstRemote(QStringLiteral("/"));
        job.setDstPath(dir.path() + QStringLiteral("/dst"));
        job.setConfigJson(config.toJsonText());
        job.setIsChildJob(QStringLiteral("false"));
        job.setAnotherAddTargetList(QStringLiteral("[]"));
        job.setConnectionName(ConnectionInfo::kInternalDisplayName);
        QVERIFY(Job::insert(job).ok());
        DatabaseProvider::close();
        QDir().mkpath(dir.path() + QStringLiteral("/src"));

        Processes processes{dir};
        QProcess& main = processes.main;
        main.setProcessEnvironment(envFor(dir));
        main.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(main.waitForStarted());
        QByteArray mainLog;
        QTRY_VERIFY_WITH_TIMEOUT((mainLog += main.readAllStandardError()).contains("Starting scheduler..."), 60000);

        // A client window of the same program, on the same database and preferences.
        CommServer server(RcloneServer::freePort());
        QVERIFY(server.start());
        Global::setCommClientAuthKey(kKey);
        QSignalSpy auth(&server, &CommServer::clientAuthenticated);
        processes.client = programtest::startClientWindow(envFor(dir), 2, server.port(), kKey);
        QProcess& client = *processes.client;
        QVERIFY(client.waitForStarted());
        QVERIFY(auth.wait(30000));

        // What both processes said, for a failure's message.
        QByteArray clientLog;
        const auto report = [&] {
            clientLog += client.readAllStandardError();
            const QString mainState = main.state() == QProcess::Running
                                          ? QStringLiteral("running")
                                          : QStringLiteral("ended (exit code %1, %2)")
                                                .arg(main.exitCode())
                                                .arg(main.exitStatus() == QProcess::CrashExit ? "crashed" : "normal");
            return QStringLiteral("due %1, now %2; the main window is %3\n--- main window ---\n%4\n--- client window ---\n%5")
                .arg(due.toString(Qt::ISODate), QDateTime::currentDateTime().toString(Qt::ISODate), mainState,
                     telling(mainLog), telling(clientLog));
        };
        // Until 20 s past the due minute (QTRY_* would wait three times as long to fail).
        const auto started = [&] {
            return (mainLog += main.readAllStandardError()).contains("Task running for job: nightly");
        };
        const QDeadlineTimer deadline(std::max<qint64>(QDateTime::currentDateTime().msecsTo(due) + 20000, 20000));
        while (!started() && !deadline.hasExpired())
            QTest::qWait(50);
        if (!started())
            qWarning().noquote() << report(); // a failure's own message is cut at a thousand characters
        QVERIFY2(started(), "the main window did not start the job (its log is above)");
        // Past the due minute, in both processes.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > due.addSecs(10), 30000);
        mainLog += main.readAllStandardError();
        clientLog += client.readAllStandardError();
        QCOMPARE(mainLog.count("Task running for job: nightly"), 1);
        QVERIFY2(!clientLog.contains("Starting scheduler"), clientLog.constData());
        QVERIFY(!clientLog.contains("Task running for job"));
        // Both used the main window's rclone, and ending them ends it: nothing
        // of theirs outlives the test (what does is ended, and fails it).
        QVERIFY2(!clientLog.contains("a new one is started"), clientLog.constData());
        const QStringList left = processes.end();
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running after both ended: ") +
                                            left.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestSchedulerProcesses)
#include "tst_scheduler_processes.moc"
