// What following one running copy costs rclone: every call the monitor makes
// while a copy of one file runs on the program's own rclone (whose transfer
// jobs are looked at on a short cycle), counted at a proxy in front of it. The
// jobs area needs the job's status, statistics and transferred files about
// once a second; the short cycle is there to see the end at once, not to ask
// more often.
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace rctest;

namespace {
// About five seconds at the rate below.
constexpr qint64 kFileSize = 320 * 1024;
}  // namespace

class TestJobStatusCalls : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;
    QTemporaryDir m_db;
    JobStateLogNotifier m_log;

private slots:
    void initTestCase() {
        DatabaseProvider::setDatabaseFolder(m_db.path());
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() {
        DatabaseProvider::close();
        m_server.reset();
    }
    void cleanup() { m_server->call("core/bwlimit", QJsonObject{{"rate", "off"}}); }

    // A copy of one file, slowed to last a few seconds, followed with the
    // program's timings (a quick job as a paste's item is, and an ordinary
    // one): status, statistics and file list about once a second each, and
    // a few more calls around its start and end; never a call per cycle.
    void oneRunningCopyCostsRcloneAFewCallsASecond_data() {
        QTest::addColumn<bool>("quick");
        QTest::newRow("ordinary") << false;
        QTest::newRow("quick") << true;
    }
    void oneRunningCopyCostsRcloneAFewCallsASecond() {
        QFETCH(bool, quick);
        const QString name = quick ? QStringLiteral("quick") : QStringLiteral("ordinary");
        const QString src = m_server->dataDir() + "/" + name + "/src";
        const QString dst = m_server->dataDir() + "/" + name + "/dst";
        QVERIFY(writeFile(src + "/big.bin", QByteArray(kFileSize, 'x')));
        QCOMPARE(m_server->call("core/bwlimit", QJsonObject{{"rate", "64k"}}).status, 200);

        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        // The program's own rclone: its transfer jobs are looked at every few milliseconds.
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(*m_server, true, proxy.address().chopped(1)));
        JobGroupManager groups;
        CoreStatsNotifier stats(&groups);
        CoreTransferredNotifier completed(&groups, false);
        JobStatusNotifier monitor(&stats, &completed, &groups);
        JobStatusNotifier::Timings t;  // the program's own
        monitor.setTimings(t);

        const qint64 id = QCoro::waitFor(API::syncCopyJob(src, dst, JobGroupType::copy, &m_log));
        QVERIFY(id > 0);
        const qsizetype before = proxy.received().size();
        QElapsedTimer running;
        running.start();
        JobStatusFetchOptions o;
        o.quick = quick;
        QCoro::waitFor(monitor.addJobStatusFetch(id, QStringList{"/:" + dst}, dst, JobGroupType::copy, src, o));
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.isMonitored(id), 120000);
        const double seconds = running.elapsed() / 1000.0;
        QCOMPARE(QFileInfo(dst + "/big.bin").size(), kFileSize);
        QTRY_VERIFY(monitor.idle());

        QMap<QByteArray, int> byPath;
        for (qsizetype i = before; i < proxy.received().size(); ++i)
            ++byPath[proxy.received().at(i).path];
        const int calls = int(proxy.received().size() - before);
        QString told;
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
            told += QStringLiteral(" %1: %2").arg(QString::fromLatin1(it.key())).arg(it.value());
        const QString summary = QStringLiteral("%1 calls in %2 s:%3").arg(calls).arg(seconds, 0, 'f', 1).arg(told);
        qInfo("%s", qPrintable(summary));
        // The copy ran long enough for the rate to tell.
        QVERIFY2(seconds >= 3.0, qPrintable(summary));
        // Three a second, and the quick first status checks (with their
        // statistics) and the final figures and files around the start and
        // the end.
        QVERIFY2(calls <= 4 * seconds + 20, qPrintable(summary));
        QVERIFY2(byPath.value("/core/transferred") <= seconds + 3, qPrintable(summary));
    }
};

QTEST_GUILESS_MAIN(TestJobStatusCalls)
#include "tst_job_status_calls.moc"
