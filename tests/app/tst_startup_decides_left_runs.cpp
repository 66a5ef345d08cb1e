// A run an earlier start of the program left "running" on its own rclone,
// and that rclone is gone (the machine was restarted, say): the next start
// runs a new rclone, which cannot know the run. Right at that start, without
// the user selecting anything, the run's history row says how the run ended
// is not known, because the rclone was replaced.
#include "controller/api/api.h"
#include "db/database_provider.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/connection_info.h"
#include "model/job_config.h"

#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kCredential = QStringLiteral("0123456789abcdef0123456789abcdef");

QProcessEnvironment envFor(const QTemporaryDir& dir) {
    QProcessEnvironment env = programtest::envFor(dir);
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path());
    env.insert(QStringLiteral("NUVORA_RC_CREDENTIAL"), kCredential);
    return env;
}

// The last lines of a log that tell about runs, rclone and the history.
QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("job|rclone|run|history|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(log).split(u'\n'))
        if (re.match(line).hasMatch())
            lines << line.left(300);
    return lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join(u'\n');
}

// The row as the database holds it now (read on a connection of its own,
// closed again, so the program's writes are not held up).
std::optional<History> rowNow(const QString& folder, qint64 id) {
    DatabaseProvider::setDatabaseFolder(folder);
    const auto closing = qScopeGuard([] { DatabaseProvider::close(); });
    const auto row = History::getHistory(id);
    if (!row.ok() || !row.value())
        return std::nullopt;
    return *row.value();
}
} // namespace

class TestStartupDecidesLeftRuns : public QObject {
    Q_OBJECT

private slots:
    void aRunLeftOnTheReplacedOwnRcloneIsNotKnownAfterTheStart() {
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString src = dir.filePath(QStringLiteral("src"));
        const QString dst = dir.filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(src));

        // A saved copy of the program's own connection, and the "running" row
        // an earlier start wrote for its run on the rclone it had then.
        DatabaseProvider::setDatabaseFolder(dir.path());
        Job job;
        job.setTitle(QStringLiteral("left"));
        job.setType(7);
        job.setSrcRemote(QStringLiteral("/"));
        job.setSrcPath(src);
        job.setDstRemote(QStringLiteral("/"));
        job.setDstPath(dst);
        job.setConfigJson(JobConfig().toJsonText());
        job.setIsChildJob(QStringLiteral("false"));
        job.setAnotherAddTargetList(QStringLiteral("[]"));
        job.setConnectionName(ConnectionInfo::kInternalDisplayName);
        const DbResult<qint64> inserted = Job::insert(job);
        QVERIFY(inserted.ok());
        History left;
        left.setJobId(inserted.value());
        left.setStartTime(History::isoText(QDateTime::currentDateTime().addSecs(-600)));
        left.setStatus(QStringLiteral("running"));
        left.setExecutionType(0);
        left.setRcloneGroup(API::newRunGroup());
        left.setRcloneServer(QString::fromLatin1(API::kEmbeddedRclone));
        const qint64 rowId = History::insert(left);
        DatabaseProvider::close();
        QVERIFY(rowId > 0);
        QCOMPARE(rowNow(dir.path(), rowId).value_or(History()).status(), std::optional<QString>("running"));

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

        // The program starts its rclone and decides the row, by itself.
        const auto decided = [&] {
            grab();
            const std::optional<History> row = rowNow(dir.path(), rowId);
            return row && row->status() != std::optional<QString>("running");
        };
        const QDeadlineTimer deadline(90000);
        while (!decided() && !deadline.hasExpired() && main.state() == QProcess::Running)
            QTest::qWait(200);
        const std::optional<History> row = rowNow(dir.path(), rowId);
        if (!row || row->status() != std::optional<QString>("unknown"))
            qWarning().noquote() << telling(grab());
        QVERIFY2(main.state() == QProcess::Running, "the program ended on its own (its log is above)");
        QVERIFY(row);
        QVERIFY2(row->status() == std::optional<QString>("unknown"),
                 qPrintable(QStringLiteral("the row left running is still \"%1\" 90 s after the start (the "
                                           "program's log is above)")
                                .arg(row->status().value_or(QString()))));
        QCOMPARE(row->failureDetails(), std::optional<QString>(AppLocalizations::current().runRcloneReplaced()));
    }
};

QTEST_GUILESS_MAIN(TestStartupDecidesLeftRuns)
#include "tst_startup_decides_left_runs.moc"
