#pragma once
// Set-ups shared by the tests that run the real program over its own database:
// its environment, a scheduled copy waiting in the database, the running
// program with its log, and the history row it leaves.

#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "util/preferences.h"

#include "support/program_process.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

namespace programtest {

// The last `keep` lines of a log that match `re` (each cut to 300 characters).
inline QString tellingLines(const QByteArray& log, const QRegularExpression& re, qsizetype keep = 60) {
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(log).split(u'\n'))
        if (re.match(line).hasMatch())
            lines << line.left(300);
    return lines.mid(std::max<qsizetype>(0, lines.size() - keep)).join(u'\n');
}

// envFor(dir) with the database in the folder and the program's rclone on
// `credential`.
inline QProcessEnvironment envWithDatabase(const QTemporaryDir& dir, const QString& credential) {
    QProcessEnvironment env = envFor(dir);
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path());
    env.insert(QStringLiteral("NUVORA_RC_CREDENTIAL"), credential);
    return env;
}

// A saved copy job of the program's own connection from `src` to `dst`.
inline Job ownConnectionCopy(const QString& title, const QString& src, const QString& dst, const JobConfig& config) {
    Job job;
    job.setTitle(title);
    job.setType(7);
    job.setSrcRemote(QStringLiteral("/"));
    job.setSrcPath(src);
    job.setDstRemote(QStringLiteral("/"));
    job.setDstPath(dst);
    job.setConfigJson(config.toJsonText());
    job.setIsChildJob(QStringLiteral("false"));
    job.setAnotherAddTargetList(QStringLiteral("[]"));
    job.setConnectionName(ConnectionInfo::kInternalDisplayName);
    return job;
}

// The start of the coming minute (of the one after, in its last 15 seconds).
inline QDateTime startOfComingMinute() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime next = now.addSecs(now.time().second() < 45 ? 60 : 120);
    return QDateTime(next.date(), QTime(next.time().hour(), next.time().minute()));
}

// A scheduled copy of one big file that the program's rclone moves slowly.
struct SlowScheduledCopy {
    QString src;
    QString dst;
    QDateTime due;
    qint64 jobId = -1;
};

// Writes a file of `size` bytes into dir/src, limits the program's rclone to
// 512 KiB a second (the copy is under way for half a minute at 16 MiB) and
// saves a copy of the program's own connection from it, due at the start of
// the coming minute. The caller returns when QTest::currentTestFailed().
inline void prepareSlowScheduledCopy(const QTemporaryDir& dir, qint64 size, SlowScheduledCopy& out) {
    out.src = dir.filePath(QStringLiteral("src"));
    out.dst = dir.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(out.src));
    {
        QFile f(out.src + QStringLiteral("/big.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(size, 'x')) == size);
    }
    {
        Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
        prefs.setString(QStringLiteral("vemto.rcloneGlobalFlags"), QStringLiteral("--bwlimit=512k"));
    }
    out.due = startOfComingMinute();
    DatabaseProvider::setDatabaseFolder(dir.path());
    JobConfig config;
    config.enableScheduling = true;
    config.minutes = QString::number(out.due.time().minute());
    config.hours = QString::number(out.due.time().hour());
    const DbResult<qint64> inserted = Job::insert(ownConnectionCopy(QStringLiteral("nightly"), out.src, out.dst, config));
    QVERIFY(inserted.ok());
    out.jobId = inserted.value();
    DatabaseProvider::close();
}

// What the program's own rclone (recorded in its preferences) has moved so
// far by its statistics; -1 when it does not answer. With `onEventLoop` the
// answer is awaited on the event loop (whatever the test serves meanwhile
// keeps answering).
inline qint64 movedByProgramsRclone(const QTemporaryDir& dir, const QString& credential, bool onEventLoop) {
    const Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    const QString record = prefs.getString(QStringLiteral("embeddedRclone"));
    const QString port = record.section(u':', 1, 1);
    if (port.isEmpty())
        return -1;
    QProcess rc;
    rc.start(QStringLiteral("rclone"), {QStringLiteral("rc"), QStringLiteral("--url"),
                                        QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("--user"),
                                        credential, QStringLiteral("--pass"), credential, QStringLiteral("core/stats")});
    if (onEventLoop) {
        if (!QTest::qWaitFor([&] { return rc.state() == QProcess::NotRunning; }, 30000) || rc.exitCode() != 0) {
            rc.kill();
            rc.waitForFinished(2000);
            return -1;
        }
    } else if (!rc.waitForFinished(30000) || rc.exitCode() != 0) {
        return -1;
    }
    const QJsonObject stats = QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    return stats.contains(QStringLiteral("bytes")) ? stats.value(QStringLiteral("bytes")).toInteger() : -1;
}

// The program started on `env`, its log gathered from stderr; stopped, with
// whatever it left running, when this goes.
struct ProgramRun {
    const QTemporaryDir& dir;
    QProcess main;
    QByteArray log;

    explicit ProgramRun(const QTemporaryDir& d) : dir(d) {}
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        stop(main);
        endLeftovers(dir);
    }
    // The caller checks main.waitForStarted().
    void start(const QProcessEnvironment& env) {
        main.setProcessEnvironment(env);
        main.start(qEnvironmentVariable("NUVORA_BIN"), {});
    }
    const QByteArray& grab() { return log += main.readAllStandardError(); }
};

// Waits until the program's rclone has moved a few seconds of the copy (its
// file is made whole at once, so the disk does not tell), at most a minute
// past `due`; fails with the program's log when it does not.
inline void awaitCopyUnderWay(ProgramRun& run, const std::function<qint64()>& moved, qint64 size,
                              const QDateTime& due, const std::function<QString(const QByteArray&)>& telling) {
    const auto underWay = [&] {
        run.grab();
        const qint64 now = moved();
        return now > 3 * 1024 * 1024 && now < size;
    };
    const QDeadlineTimer deadline(std::max<qint64>(QDateTime::currentDateTime().msecsTo(due) + 60000, 60000));
    while (!underWay() && !deadline.hasExpired() && run.main.state() == QProcess::Running)
        QTest::qWait(100);
    if (!underWay())
        qWarning().noquote() << telling(run.grab());
    QVERIFY2(underWay(), "the scheduled copy did not get under way (the program's log is above)");
    QVERIFY(run.main.state() == QProcess::Running);
}

// Checks the job's one history row: cancelled at quit, with some but not all
// of `size` moved (into `moved`). `account` follows the log when the row is
// not as it should be.
inline void checkRunCancelledAtQuit(const QTemporaryDir& dir, qint64 jobId, qint64 size, const QString& log,
                                    const std::optional<QString>& account, qint64& moved) {
    DatabaseProvider::setDatabaseFolder(dir.path());
    const auto cleanDb = qScopeGuard([] { DatabaseProvider::close(); });
    const AppLocalizations& t = AppLocalizations::current();
    const DbResult<QList<History>> rows = History::getHistoryOfJob(jobId);
    QVERIFY(rows.ok());
    if (rows.value().size() != 1 || rows.value()[0].status() != std::optional<QString>("error")) {
        if (account)
            qWarning().noquote() << log << *account;
        else
            qWarning().noquote() << log;
    }
    QCOMPARE(rows.value().size(), 1);
    const History run = rows.value()[0];
    QCOMPARE(run.status(), std::optional<QString>("error"));
    QCOMPARE(run.failureDetails(), std::optional<QString>(t.runCancelledAtQuit()));
    moved = run.numBytes().value_or(-1);
    if (!(moved > 0 && moved < size))
        qWarning().noquote() << log;
    QVERIFY2(moved > 0 && moved < size, qPrintable(QString::number(moved)));
}

} // namespace programtest
