// Uploads and downloads of several picked items belong to the rclone selected
// when they were asked for: picked files still to be sent go there, and their
// jobs are followed there, while another connection is selected meanwhile.
// Both rclones run on this computer with a remote "work" of their own; the
// second is reached through a proxy that counts what it is sent.
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "support/fake_secret_store.h"
#include "support/file_op_test_helpers.h"
#include "support/installed_settings.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace rctest;
using namespace fileoptest;

namespace {
constexpr int kItems = 16;
constexpr int kSize = 300 * 1024;

QString nameOf(int i) { return QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')); }

// Answers the file picker with the files queued; a download folder is set instead.
class QueuedPickers : public FilePickers {
public:
    QStringList files;
    QCoro::Task<std::optional<QStringList>> pickFiles(QString, QString) override { co_return files; }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return std::nullopt; }
};

// The statistics groups `server` holds for items of the program's actions.
QStringList itemGroupsOn(const RcloneServer& server) {
    QStringList groups;
    for (const QJsonValue& v : server.call(QStringLiteral("core/group-list")).body.value("groups").toArray())
        if (v.toString().startsWith(QLatin1String("nuvora-item/"))) groups << v.toString();
    return groups;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestPickerTransfersOwnRclone : public QObject {
    Q_OBJECT
    WorkServer m_a;
    std::unique_ptr<RcloneServer> m_b;
    std::unique_ptr<RcProxy> m_toB;
    QString m_bData;
    InstalledSettings m_settings;
    std::shared_ptr<QueuedPickers> m_pickers;
    JobStateLogNotifier m_log;
    int m_registered = 0;
    int m_copiesToBBefore = 0;
    std::shared_ptr<FakeSecretStore> m_secrets;
    ConnectionInfoPtr m_connectionA;
    ConnectionInfoPtr m_connectionB;

    // Selects the second rclone (through its proxy) once the first item of the
    // action is registered; true once the action's task has ended as started.
    template <typename StartAction>
    bool runSwitchingMidway(StartAction start) {
        m_registered = 0;
        bool ended = false;
        LocalTransferOutcome outcome = LocalTransferOutcome::cancelled;
        [](StartAction begin, bool* done, LocalTransferOutcome* out) -> QCoro::Task<void> {
            *out = co_await begin();
            *done = true;
        }(start, &ended, &outcome);
        if (!QTest::qWaitFor([this] { return m_registered >= 1; }, 60000)) return false;
        if (ended) return false; // the rest must still be to send when the selection changes
        ConnectionController::instance().replaceSelectionForTests(m_connectionB);
        return QTest::qWaitFor([&ended] { return ended; }, 120000) && outcome == LocalTransferOutcome::started &&
               QTest::qWaitFor([] { return JobStatusNotifier::instance().idle(); }, 120000);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_a.start());
        RcloneServer::Options o;
        m_b = std::make_unique<RcloneServer>(o);
        m_bData = QDir(m_b->dataDir()).absolutePath();
        QVERIFY(writeFile(m_b->configPath(),
                          QStringLiteral("[work]\ntype = alias\nremote = %1/work\n").arg(m_bData).toUtf8()));
        QVERIFY2(m_b->start(), qPrintable(m_b->lastError()));
        m_toB = std::make_unique<RcProxy>(m_b->address());
        QVERIFY(m_toB->listen());
        // Both rclones are connections of the program.
        m_secrets = installFakeSecretStore();
        ConnectionController& connections = ConnectionController::instance();
        QCoro::waitFor(connections.init(&m_settings.prefs()));
        m_connectionA = connectionTo(m_a.server(), false);
        ConnectionInfo::Fields second;
        second.displayName = QStringLiteral("Second");
        second.remoteAddress = m_toB->address().chopped(1);
        second.userName = m_b->user();
        second.password = m_b->pass();
        second.useAccount = true;
        m_connectionB = ConnectionInfo::create(second);
        QVERIFY(QCoro::waitFor(connections.addConnection(m_connectionA)));
        QVERIFY(QCoro::waitFor(connections.addConnection(m_connectionB)));
        m_pickers = std::make_shared<QueuedPickers>();
        FileOperation::setRegistrationTap([this](const FileJobRegistration&) { ++m_registered; });
    }
    void cleanupTestCase() {
        FileOperation::setRegistrationTap({});
        m_a.server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        QCoro::waitFor(ConnectionController::instance().removeConnection(m_connectionB));
        QCoro::waitFor(ConnectionController::instance().removeConnection(m_connectionA));
        m_toB.reset();
        m_b.reset();
        m_a.stop();
    }
    void init() {
        QVERIFY(m_a.startTest());
        QDir(m_bData + "/work").removeRecursively();
        QVERIFY(QDir().mkpath(m_bData + "/work/up"));
        m_copiesToBBefore = m_toB->receivedCount("/operations/copyfile");
        m_settings->updateShowUploadJobs(true);
        m_settings->updateShowDownloadJobs(true);
        // Slow enough that most items are still to send when the selection changes.
        QCOMPARE(m_a.server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "1M"}}).status, 200);
    }
    void cleanup() {
        m_a.server().call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 60000);
        m_settings->updateDefaultDownloadFolder(QString());
    }

    void anUploadStaysOnItsRcloneWhenAnotherConnectionIsSelected() {
        QTemporaryDir picked;
        QVERIFY(picked.isValid());
        m_pickers->files.clear();
        for (int i = 0; i < kItems; ++i) {
            const QString path = picked.filePath(nameOf(i));
            QVERIFY(writeFile(path, QByteArray(kSize, char('a' + i))));
            m_pickers->files << path;
        }
        QVERIFY(QDir().mkpath(m_a.work("up")));
        const FileItemPtr into = folder(QStringLiteral("work"), QStringLiteral("up"));
        const TransferAskers askers{nullptr, m_pickers};
        QVERIFY(runSwitchingMidway(
            [this, into, askers] { return FileOperation::uploadFilesLocalRclone(&m_log, into, askers); }));
        // Every picked file on the first rclone's disk; nothing sent to the second.
        QCOMPARE(m_toB->receivedCount("/operations/copyfile"), m_copiesToBBefore);
        QCOMPARE(filesIn(m_bData + "/work/up"), QStringList());
        QCOMPARE(filesIn(m_a.work("up")).size(), kItems);
        for (int i = 0; i < kItems; ++i)
            QCOMPARE(QFileInfo(m_a.work("up/" + nameOf(i))).size(), qint64(kSize));
        QCOMPARE(m_registered, kItems);
        // Each item's statistics are dropped on the rclone it ran on, once stored.
        QTRY_COMPARE(itemGroupsOn(m_a.server()), QStringList());
    }

    void aDownloadStaysOnItsRcloneWhenAnotherConnectionIsSelected() {
        QList<FileItemPtr> items;
        const FileItemPtr from = folder(QStringLiteral("work"), QStringLiteral("dl"));
        for (int i = 0; i < kItems; ++i) {
            QVERIFY(writeFile(m_a.work("dl/" + nameOf(i)), QByteArray(kSize, char('a' + i))));
            // The second rclone holds other files of the same names.
            QVERIFY(writeFile(m_bData + "/work/dl/" + nameOf(i), QByteArray(7, 'b')));
            items << child(from, nameOf(i));
        }
        QTemporaryDir into;
        QVERIFY(into.isValid());
        m_settings->updateDefaultDownloadFolder(into.path());
        const TransferAskers askers{nullptr, m_pickers};
        QVERIFY(runSwitchingMidway(
            [this, items, askers] { return FileOperation::downloadFilesLocalRclone(&m_log, items, askers); }));
        QCOMPARE(m_toB->receivedCount("/operations/copyfile"), m_copiesToBBefore);
        QCOMPARE(filesIn(into.path()).size(), kItems);
        for (int i = 0; i < kItems; ++i)
            QCOMPARE(QFileInfo(into.filePath(nameOf(i))).size(), qint64(kSize));
        QCOMPARE(m_registered, kItems);
        QTRY_COMPARE(itemGroupsOn(m_a.server()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPickerTransfersOwnRclone)
#include "tst_picker_transfers_own_rclone.moc"
