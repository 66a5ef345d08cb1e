#include "platform/desktop.h"
#include "platform/process.h"
#include "platform/update_checker.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const char* kFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
    "  <channel>\n"
    "    <item><title>1.2.0</title><enclosure url=\"https://example.invalid/n-1.2.0.exe\" sparkle:version=\"1.2.0\"/></item>\n"
    "    <item><title>1.10.0</title><sparkle:version>1.10.0</sparkle:version>\n"
    "      <enclosure url=\"https://example.invalid/n-1.10.0.exe\"/></item>\n"
    "    <item><title>0.9</title><enclosure url=\"https://example.invalid/n-0.9.exe\" sparkle:version=\"0.9\"/></item>\n"
    "  </channel>\n"
    "</rss>\n";

// Answers every connection with one HTTP response.
class OneShotHttp : public QTcpServer {
public:
    explicit OneShotHttp(QByteArray body) : m_body(std::move(body)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = nextPendingConnection();
            ++hits;
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " +
                         QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                s->disconnectFromHost();
            });
        });
    }
    int hits = 0;

private:
    QByteArray m_body;
};
} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void launchAtLoginFollowsTheAutostartEntry() {
        platform::LaunchAtLogin l;
        l.setup(QStringLiteral("NuvoraTest"), QStringLiteral("/opt/with space/nuvora"));
        QVERIFY(l.disable());
        QVERIFY(!l.isEnabled());
        QVERIFY(l.enable());
        QVERIFY(l.isEnabled());
        QFile f(l.location());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=\"/opt/with space/nuvora\""));
        QVERIFY(l.disable());
        QVERIFY(!l.isEnabled());
    }

    void singleInstanceIsHeldByTheFirst() {
        QVERIFY(platform::isFirstInstance());
        QVERIFY(platform::isFirstInstance()); // the holder asks again: still first
    }

    // Only a lock held by a live process means another window; a folder that
    // cannot hold the lock sends it to the fallback folder, and with neither
    // usable the answer is a failure with a reason, not "another window".
    void singleInstanceFailuresAreNotAnotherWindow() {
        platform::releaseInstanceLockForTests();
        QTemporaryDir dir;
        const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
        const QString lockName = QStringLiteral("nuvora-main-%1.lock").arg(user);
        // The runtime folder's lock path is a folder (so even root cannot write it).
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime + QLatin1Char('/') + lockName));
        const QString fallback = dir.filePath(QStringLiteral("tmp"));
        platform::InstanceCheck c = platform::checkFirstInstance(runtime, fallback);
        QCOMPARE(c.result, platform::InstanceCheck::first);
        QVERIFY(QFile::exists(fallback + QLatin1Char('/') + lockName));

        // Held by a live process (this one): another window runs.
        platform::releaseInstanceLockForTests();
        QLockFile other(fallback + QLatin1Char('/') + lockName);
        QVERIFY(other.tryLock(0));
        c = platform::checkFirstInstance(runtime, fallback);
        QCOMPARE(c.result, platform::InstanceCheck::another);
        other.unlock();

        // Neither folder usable: a failure that says why.
        QFile::remove(fallback + QLatin1Char('/') + lockName); // unlock() may have removed it already
        QVERIFY(QDir().mkpath(fallback + QLatin1Char('/') + lockName));
        c = platform::checkFirstInstance(runtime, fallback);
        QCOMPARE(c.result, platform::InstanceCheck::failed);
        QVERIFY2(c.error.contains(lockName), qPrintable(c.error));
        platform::releaseInstanceLockForTests();
    }

    // Whether a process listens on a loopback port is asked before the
    // embedded rclone is sent its credential: the listening socket must be
    // found in its own process only, on every loopback form, and gone once closed.
    void aListeningSocketIsFoundInItsOwnProcess_data() {
        QTest::addColumn<QHostAddress>("address");
        QTest::newRow("127.0.0.1") << QHostAddress(QHostAddress::LocalHost);
        QTest::newRow("0.0.0.0") << QHostAddress(QHostAddress::AnyIPv4);
        QTest::newRow("::1") << QHostAddress(QHostAddress::LocalHostIPv6);
        QTest::newRow("any") << QHostAddress(QHostAddress::Any);
    }
    void aListeningSocketIsFoundInItsOwnProcess() {
        QFETCH(QHostAddress, address);
        QTcpServer server;
        if (!server.listen(address, 0))
            QSKIP("this machine cannot listen on that address");
        const int port = server.serverPort();
        const qint64 self = QCoreApplication::applicationPid();
        QCOMPARE(platform::processListensOn(self, port), platform::Answer::yes);
        // Another live process (the one that started this test) does not hold it.
        QCOMPARE(platform::processListensOn(qint64(::getppid()), port) == platform::Answer::yes, false);
        // Nor does this process listen on the port next to it.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        const int free = other.serverPort();
        other.close();
        QCOMPARE(platform::processListensOn(self, free), platform::Answer::no);
        server.close();
        QCOMPARE(platform::processListensOn(self, port), platform::Answer::no);
    }

    // A process that ended but was not yet collected by its parent is not
    // alive: the embedded rclone's start and stop wait on this.
    void anEndedProcessIsNotAliveBeforeItIsCollected() {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            ::_exit(0);
        QVERIFY(platform::processAlive(::getpid()));
        // Not collected here: it stays in the process table until waitpid.
        QTRY_VERIFY(!platform::processAlive(child));
        QVERIFY(QFile::exists(QStringLiteral("/proc/%1").arg(child)));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!platform::processAlive(child));
    }

    void appcastPicksTheHighestVersion() {
        const UpdateInfo info = UpdateChecker::parseAppcast(kFeed);
        QCOMPARE(info.version, QStringLiteral("1.10.0"));
        QCOMPARE(info.downloadUrl.toString(), QStringLiteral("https://example.invalid/n-1.10.0.exe"));
        QVERIFY(!UpdateChecker::parseAppcast("<rss><channel><item>").isValid());
    }

    void versionsCompareNumerically_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("minor 10 > 9") << "1.10.0" << "1.9.5" << 1;
        QTest::newRow("equal") << "2.0" << "2.0.0" << 0;
        QTest::newRow("older") << "0.1.0" << "0.2" << -1;
    }
    void versionsCompareNumerically() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = UpdateChecker::compareVersions(a, b);
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    void onlySecureFeedsAreTaken() {
        UpdateChecker c;
        QVERIFY(!c.setFeedURL(QUrl(QStringLiteral("http://updates.example.invalid/appcast.xml"))));
        QVERIFY(c.feedURL().isEmpty());
        QVERIFY(c.setFeedURL(QUrl(QStringLiteral("https://updates.example.invalid/appcast.xml"))));
    }

    void checkAnnouncesANewerVersion() {
        OneShotHttp http(kFeed);
        UpdateChecker c;
        c.setCurrentVersion(QStringLiteral("1.2.0"));
        QVERIFY(c.setFeedURL(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(http.serverPort()))));
        QSignalSpy spy(&c, &UpdateChecker::updateAvailable);
        const UpdateInfo info = QCoro::waitFor(c.checkForUpdates());
        QCOMPARE(info.version, QStringLiteral("1.10.0"));
        QCOMPARE(spy.count(), 1);
        c.setCurrentVersion(QStringLiteral("1.10.0"));
        QVERIFY(!QCoro::waitFor(c.checkForUpdates()).isValid());
    }

    void noFeedNoRequest() {
        OneShotHttp http(kFeed);
        UpdateChecker c;
        QVERIFY(!QCoro::waitFor(c.checkForUpdates()).isValid());
        QCOMPARE(http.hits, 0);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
