// The user logs out of the desktop while the program's scheduled copy runs on
// its own rclone: the desktop's session manager asks the program to save
// itself before the shutdown (XSMP, on a real X server with the toolkit's xcb
// platform), and the program records the run as quitting from the window
// records it (cancelled at quit, with what was moved), stops its rclone, and
// ends in the time a desktop gives it.
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "util/preferences.h"

#include "support/fake_status_notifier_watcher.h"
#include "support/program_process.h"
#include "support/x_session_manager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <X11/SM/SM.h>

namespace {
const QString kCredential = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kSize = 16 * 1024 * 1024;

// The last lines of a log that tell what happened to jobs, rclone, the
// session and the end.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(
        QStringLiteral("job|rclone|quit|end|record|error|warn|fail|signal|system|session|logout"),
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
    // Answered on the event loop: the session manager keeps answering.
    if (!QTest::qWaitFor([&] { return rc.state() == QProcess::NotRunning; }, 30000) || rc.exitCode() != 0) {
        rc.kill();
        rc.waitForFinished(2000);
        return -1;
    }
    const QJsonObject stats = QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    return stats.contains(QStringLiteral("bytes")) ? stats.value(QStringLiteral("bytes")).toInteger() : -1;
}
} // namespace

class TestLogoutRecordsRuns : public QObject {
    Q_OBJECT

    bool m_x = false;

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        // The program runs on a private X server with the xcb platform: its
        // session management is the toolkit's xcb one (XSMP).
        m_x = startPrivateXServer();
        QVERIFY2(m_x, "no X server (Xvfb) could be started");
    }
    void cleanupTestCase() { stopPrivateXServer(); }

    void aRunUnderWayIsRecordedWhenTheDesktopLogsOut_data() {
        QTest::addColumn<int>("saveType");
        QTest::addColumn<int>("interactStyle");
        // Whether the program is asked to save its data (the toolkit's
        // commit-data request) before the logout ends it.
        QTest::addColumn<bool>("savesData");
        // Desktops save the data and the session, or the data alone, before
        // a logout: the program records its runs then, and ends. Asked to
        // save its local state only, it hears of the logout when it is told
        // to die.
        QTest::newRow("data and session saved, the user may be asked")
            << int(SmSaveBoth) << int(SmInteractStyleAny) << true;
        QTest::newRow("data saved, no questions") << int(SmSaveGlobal) << int(SmInteractStyleNone) << true;
        QTest::newRow("local state saved, then told to die") << int(SmSaveLocal) << int(SmInteractStyleNone) << false;
    }
    void aRunUnderWayIsRecordedWhenTheDesktopLogsOut() {
        QFETCH(int, saveType);
        QFETCH(int, interactStyle);
        QFETCH(bool, savesData);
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

        // The desktop's session manager, which the program finds in its
        // environment as a desktop session's programs do.
        XSessionManager session;
        QVERIFY2(session.isListening(), qPrintable(session.error()));
        QProcessEnvironment env = programtest::envFor(dir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("SESSION_MANAGER"), session.address());
        // No ICE credentials: the manager takes local connections.
        env.insert(QStringLiteral("ICEAUTHORITY"), dir.filePath(QStringLiteral("ICEauthority")));
        env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path());
        env.insert(QStringLiteral("NUVORA_RC_CREDENTIAL"), kCredential);

        QProcess main;
        main.setProcessEnvironment(env);
        main.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(main.waitForStarted());
        QByteArray log;
        const auto grab = [&] { return log += main.readAllStandardError(); };
        // Declared after the session manager: the program ends before it.
        const auto cleanUp = qScopeGuard([&] {
            programtest::stop(main);
            programtest::endLeftovers(dir);
        });

        // The program joins the session as it starts.
        QTRY_VERIFY2_WITH_TIMEOUT(session.registeredCount() == 1 || main.state() != QProcess::Running,
                                  qPrintable(session.account()), 60000);
        if (session.registeredCount() != 1)
            qWarning().noquote() << telling(grab());
        QVERIFY2(session.registeredCount() == 1,
                 qPrintable(QStringLiteral("the program did not join the session:\n") + session.account()));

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

        // The user logs out; the program ends in the time a desktop gives it.
        QElapsedTimer ending;
        ending.start();
        QCOMPARE(session.logOut(saveType, interactStyle), 1);
        const bool ended = QTest::qWaitFor([&] { return main.state() == QProcess::NotRunning; }, 30000);
        const qint64 took = ending.elapsed();
        grab();
        const QString account = QStringLiteral("\nthe session:\n") + session.account();
        if (!ended)
            qWarning().noquote() << telling(log);
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end within 30 s of the logout") + account));
        QVERIFY2(took < 15000, qPrintable(QStringLiteral("ending took %1 ms").arg(took) + account));
        QCOMPARE(main.exitStatus(), QProcess::NormalExit);
        QCOMPARE(main.exitCode(), 0);
        // It did not hold the logout back.
        const XSessionManager::Client& client = *session.clients().constFirst();
        QVERIFY2(!client.cancelledShutdown, qPrintable(account));
        if (savesData) {
            // Its runs were recorded while the data was saved: a desktop may
            // end its programs as soon as they say they are done.
            QVERIFY2(!client.toldToDie,
                     qPrintable(QStringLiteral("the program ended only when told to die") + account));
        } else {
            QVERIFY2(client.saveDone && client.toldToDie, qPrintable(account));
        }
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
            qWarning().noquote() << telling(log) << account;
        QCOMPARE(rows.value().size(), 1);
        const History run = rows.value()[0];
        QCOMPARE(run.status(), std::optional<QString>("error"));
        QCOMPARE(run.failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
        const qint64 moved = run.numBytes().value_or(-1);
        if (!(moved > 0 && moved < kSize))
            qWarning().noquote() << telling(log);
        QVERIFY2(moved > 0 && moved < kSize, qPrintable(QString::number(moved)));
    }
};

QTEST_MAIN(TestLogoutRecordsRuns)
#include "tst_logout_records_runs.moc"
