// What "mount/mount" is sent (current rclone refuses unknown top-level keys) and
// how its answer's mount point is kept, against a recording loopback stub.
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "db/database_provider.h"
#include "db/mount.h"
#include "support/http_stub.h"
#include "controller/mount_util.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {
// Makes the stub the selected connection of the shared controller, so a later mountRemote call
// goes to its address. With useAccount off, no user name or password is set.
void select(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("stub");
    f.remoteAddress = address;
    f.useAccount = false;
    f.os = QStringLiteral("linux");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

// The record is inserted before the request, and the id that insert returns is kept so the test
// can read the same row back afterwards.
Mount saved(const QString& point) {
    Mount m;
    m.setRcloneInfo(QStringLiteral("stub"));
    m.setRemoteName(QStringLiteral("mem"));
    m.setRemotePath(QStringLiteral("data"));
    m.setMountPoint(point);
    m.setMountCmdType(QStringLiteral("mount"));
    m.setVolumeName(QStringLiteral("vol"));
    m.setStatus(Mount::kConfigured);
    m.setId(Mount::insert(m));
    return m;
}
} // namespace

class TestMountBody : public QObject {
    Q_OBJECT
    QTemporaryDir m_db;

private slots:
    void initTestCase() { DatabaseProvider::setDatabaseFolder(m_db.path()); }
    void cleanupTestCase() { DatabaseProvider::close(); }

    // Each row pairs an answer with the point the database must hold afterwards. Only a non-empty
    // mountPoint in the answer replaces the one asked for.
    void theBodyHoldsExactlyTheKeysRcloneUses_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("storedPoint");
        QTest::newRow("1.60 answers {}") << QByteArray("{}") << QStringLiteral("/mnt/asked");
        QTest::newRow("1.75 answers the point used")
            << QByteArray(R"({"mountPoint":"/mnt/used"})") << QStringLiteral("/mnt/used");
        QTest::newRow("an empty point is ignored") << QByteArray(R"({"mountPoint":""})") << QStringLiteral("/mnt/asked");
    }
    void theBodyHoldsExactlyTheKeysRcloneUses() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, storedPoint);
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, answer, false});
        select(stub.address());
        // The same point is asked for in each row, so a stored "/mnt/used" can only have come from
        // the answer.
        const Mount m = saved(QStringLiteral("/mnt/asked"));
        JobStateLogNotifier log;
        QVERIFY(QCoro::waitFor(mountRemote(m, &log)));
        QCOMPARE(stub.received().size(), 1);
        const HttpStub::Received& sent = stub.received().first();
        QCOMPARE(sent.path, QByteArray("/mount/mount"));
        // Parsed as ordered_json to keep the keys as they were sent; plain json would sort them,
        // and the list comparison below checks their order as well as finding extra or absent
        // keys.
        const nlohmann::ordered_json body = nlohmann::ordered_json::parse(sent.body.toStdString());
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"fs", "mountPoint", "mountType", "mountOpt", "vfsOpt"}));
        QCOMPARE(QString::fromStdString(body["mountPoint"].get<std::string>()), QStringLiteral("/mnt/asked"));
        // The record is read again from the database because m is const and still holds the point
        // it was saved with.
        const auto stored = Mount::getMount(m.id().value()).value();
        QVERIFY(stored);
        QCOMPARE(stored->mountPoint().value_or(QString()), storedPoint);
        // The data rows share one database, so the record is removed before the next row inserts
        // its own.
        QVERIFY(Mount::remove(m.id().value()));
    }
};

QTEST_GUILESS_MAIN(TestMountBody)
#include "tst_mount_body.moc"
