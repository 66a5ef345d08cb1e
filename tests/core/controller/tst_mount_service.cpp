// A real FUSE mount through rclone's "mount/mount", reconciled and unmounted.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/job_state_log.h"
#include "db/database_provider.h"
#include "support/mount_test_helpers.h"
#include "support/rclone_server.h"
#include "controller/mount_util.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The password is a parameter so that the test can select the same server again with a wrong one
// and have its requests turned down.
void select(const QString& address, const QString& pass = QStringLiteral("secret")) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = pass;
    f.os = QStringLiteral("linux");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

// The selected connection's saved mounts, statuses brought in line (none, and
// a warning, when they cannot be read: the counts checked below then fail).
QList<Mount> configuredMountsNow() {
    // The lambda captures nothing and is a named local, so it outlives the coroutine that waitFor
    // runs to its end.
    const auto read = []() -> QCoro::Task<QList<Mount>> {
        const DbResult<QList<Mount>> rows = co_await configuredMounts();
        if (!rows)
            qWarning("configuredMounts: %s", qPrintable(rows.error()));
        co_return rows.value();
    };
    return QCoro::waitFor(read());
}

} // namespace

using mounttest::fuseProblem;
using mounttest::statusOf;
using mounttest::saveRow;

class TestMountService : public QObject {
    Q_OBJECT
    QTemporaryDir m_dbDir;
    // Stays null when initTestCase skips for lack of FUSE, which is why cleanupTestCase checks it
    // before each use.
    std::unique_ptr<RcloneServer> m_server;
    QStringList m_points;

    // Creates the folder, since a FUSE mount needs an existing one, and remembers it so that
    // cleanupTestCase can detach whatever is still mounted there.
    QString point(const QString& name) {
        const QString p = m_server->dir() + QStringLiteral("/mnt-") + name;
        QDir().mkpath(p);
        m_points << p;
        return p;
    }

private slots:
    void initTestCase() {
        const QString problem = fuseProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE mount test skipped: ") + problem));
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_server = std::make_unique<RcloneServer>();
        QFile conf(m_server->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Written before the server starts, so that both remotes are in its configuration. The
        // alias "al" points at the data folder that gets hello.txt below, so a file is there to be
        // seen through the mount.
        conf.write(QStringLiteral("[mem]\ntype = memory\n\n[al]\ntype = alias\nremote = %1\n").arg(m_server->dataDir()).toUtf8());
        conf.close();
        QFile hello(m_server->dataDir() + QStringLiteral("/hello.txt"));
        QVERIFY(hello.open(QIODevice::WriteOnly));
        hello.write("hello");
        hello.close();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        select(m_server->address());
        // Has to follow select(), because the remotes wanted are those of the test server.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
    }

    void cleanupTestCase() {
        // The server is asked to unmount first; fusermount3 then lazily detaches what is left, and
        // only after that is the server stopped. The exit code is ignored, as the command fails on
        // a point that is no longer mounted.
        if (m_server)
            m_server->call(QStringLiteral("mount/unmountall"));
        for (const QString& p : std::as_const(m_points)) {
            // Anything left behind by a failed run.
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-uz"), p});
        }
        if (m_server)
            m_server->stop();
        DatabaseProvider::close();
        DatabaseProvider::setDatabaseFolder(QString());
    }

    void mountReconcileUnmount() {
        const QString info = ConnectionController::instance().selectedConnectionInfo();
        // Saved mounts belong to a connection through this text, made of address and system. The
        // password is not part of it, so selecting the server with another password still finds
        // the same rows.
        QCOMPARE(info, m_server->address() + QStringLiteral("_(linux)"));
        const QString memPoint = point(QStringLiteral("mem"));
        const QString aliasPoint = point(QStringLiteral("alias"));
        Mount mem = saveRow(info, QStringLiteral("mem"), QString(), memPoint);
        Mount alias = saveRow(info, QStringLiteral("al"), QString(), aliasPoint);
        // Marked as mounted although nothing is mounted there, so reconciling has something to
        // correct. The foreign row below is marked the same way but belongs to another connection.
        Mount stale = saveRow(info, QStringLiteral("mem"), QStringLiteral("/gone"), point(QStringLiteral("stale")), Mount::kMounted);
        Mount foreign = saveRow(QStringLiteral("http://elsewhere:5572_(linux)"), QStringLiteral("mem"), QString(),
                               QStringLiteral("/elsewhere"), Mount::kMounted);

        JobStateLogNotifier log;
        QVERIFY(QCoro::waitFor(mountRemote(mem, &log)));
        QVERIFY(QCoro::waitFor(mountRemote(alias, &log)));
        // One row for each mount request; the later counts build on these two.
        QCOMPARE(log.state().size(), 2);
        QCOMPARE(log.state().first().jobType, QStringLiteral("Mount"));
        QCOMPARE(log.state().first().status, OperationStatus::success);

        // The alias mount shows the folder it points to.
        QFile seen(aliasPoint + QStringLiteral("/hello.txt"));
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(seen.readAll(), QByteArray("hello"));
        // Closed before the unmount further down, since an open file would keep the mount busy.
        seen.close();

        // VFS durations arrived in nanoseconds (1 h), not as 3600 ns.
        const auto stats = m_server->call(QStringLiteral("vfs/stats"), QJsonObject{{"fs", "mem:"}});
        QCOMPARE(stats.status, 200);
        QCOMPARE(stats.body.value("opt").toObject().value("CacheMaxAge").toDouble(), 3600e9);

        QList<Mount> mounts = configuredMountsNow();
        // The mem, alias and stale rows; the foreign one is not returned.
        QCOMPARE(mounts.size(), 3);
        QCOMPARE(statusOf(*mem.id()), Mount::kMounted);
        QCOMPARE(statusOf(*alias.id()), Mount::kMounted);  // listed under its target folder
        QCOMPARE(statusOf(*stale.id()), Mount::kUnmounted);
        QCOMPARE(statusOf(*foreign.id()), Mount::kMounted);  // another server's mount is left alone
        for (const Mount& m : mounts)
            QVERIFY(m.rcloneInfo() == info);

        // When the server's list cannot be had, nothing is demoted.
        select(m_server->address(), QStringLiteral("wrong password"));
        // The server refuses the list request now, but the rows come from the database, so there
        // are still three. An unanswered request must not be read as an empty list of mounts.
        mounts = configuredMountsNow();
        QCOMPARE(mounts.size(), 3);
        QCOMPARE(statusOf(*mem.id()), Mount::kMounted);
        QCOMPARE(statusOf(*alias.id()), Mount::kMounted);
        // The right password has to be back before the unmount requests below.
        select(m_server->address());

        QVERIFY(!QCoro::waitFor(unmountRemote(QString(), &log)));
        QCOMPARE(log.state().size(), 2);  // no request, no row
        QVERIFY(QCoro::waitFor(unmountRemote(memPoint, &log)));
        QVERIFY(QCoro::waitFor(unmountRemote(aliasPoint, &log)));
        // The newest row comes first: the two Mount rows are now behind the Unmount ones.
        QCOMPARE(log.state().first().jobType, QStringLiteral("Unmount"));
        // Called for bringing the stored statuses in line; the returned list is not needed.
        configuredMountsNow();
        QCOMPARE(statusOf(*mem.id()), Mount::kUnmounted);
        QCOMPARE(statusOf(*alias.id()), Mount::kUnmounted);
        // With the mount gone the path shows the plain folder beneath it, which is empty. This
        // checks the file system itself, not just the stored status.
        QVERIFY(!QFile::exists(aliasPoint + QStringLiteral("/hello.txt")));

        // A record without a mount type is refused without a request.
        Mount noType = mem;
        // A copy of the record that mounted successfully, so the absent type is the only thing
        // that can cause the refusal.
        noType.setMountCmdType(QString());
        QVERIFY(!QCoro::waitFor(mountRemote(noType, &log)));
        // Two mounts and two unmounts; the refused call added no row.
        QCOMPARE(log.state().size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestMountService)
#include "tst_mount_service.moc"
