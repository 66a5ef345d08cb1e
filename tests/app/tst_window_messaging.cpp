// Messaging between real processes of the program: client windows against a
// server, and a second start activating a running main window.
#include "model/global.h"
#include "util/app_quit.h"
#include "util/comm_server.h"
#include "util/preferences.h"

#include "view/components/dialog_host.h"

#include "support/program_process.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using programtest::envFor;
using programtest::stop;

namespace {
const QString kKey = QStringLiteral("fedcba9876543210fedcba9876543210");

std::unique_ptr<QProcess> startClientWindow(const QTemporaryDir& dir, int windowId, int port, const QString& key) {
    return programtest::startClientWindow(envFor(dir), windowId, port, key);
}
} // namespace

class TestWindowMessaging : public QObject {
    Q_OBJECT

    // A process that runs (one that ended and waits to be reaped has ended).
    static bool alive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CommServer> m_server;

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariable("NUVORA_BIN").isEmpty());
        Global::setCommClientAuthKey(kKey);
    }
    void init() {
        m_server = std::make_unique<CommServer>(RcloneServer::freePort());
        QVERIFY(m_server->start());
    }
    void cleanup() { m_server.reset(); }
    // Nothing the windows started outlives them (their rclone included).
    void cleanupTestCase() {
        const QStringList left = programtest::endLeftovers(m_dir);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));
    }

    void clientWindowAuthenticatesAndEndsOnTerminate() {
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        auto client = startClientWindow(m_dir, 3, m_server->port(), kKey);
        QVERIFY(client->waitForStarted());
        QVERIFY(auth.wait(60000));
        QCOMPARE(auth.first().at(1).toInt(), 3);
        const int id = auth.first().at(0).toInt();

        const comm::Response r = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(id));
        QVERIFY(r.ok());
        // Asked whether jobs run: the window has just started and runs none.
        QCOMPARE(r.answer, QStringLiteral("no"));

        m_server->broadcastMessage(QStringLiteral("terminate"));
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 60000);
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
    }

    // A client window that finds no rclone of a main window starts its own,
    // and stops it when it ends: asked by the main window, or ended from outside.
    void clientWindowStopsTheRcloneItStarted_data() {
        QTest::addColumn<bool>("terminateMessage");
        QTest::newRow("the main window's terminate") << true;
        QTest::newRow("a termination signal") << false;
    }
    void clientWindowStopsTheRcloneItStarted() {
        QFETCH(bool, terminateMessage);
        QTemporaryDir dir;
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        auto client = startClientWindow(dir, 4, m_server->port(), kKey);
        QVERIFY(client->waitForStarted());
        // Its rclone: a process started by the window (it has the window's environment).
        const auto rclones = [&dir] {
            QList<qint64> found;
            for (const qint64 pid : programtest::processesOf(dir))
                if (programtest::describeProcess(pid).contains(QStringLiteral(" rcd ")))
                    found << pid;
            return found;
        };
        // The window has taken its rclone into use (its log says so on stderr).
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += client->readAllStandardError()).contains("Local Rclone started at port"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(rclones().size(), 1, 60000);
        const qint64 rclone = rclones().first();
        QTRY_VERIFY_WITH_TIMEOUT(auth.count() >= 1, 60000);
        QVERIFY(alive(rclone));

        if (terminateMessage)
            m_server->broadcastMessage(QStringLiteral("terminate"));
        else
            client->terminate();
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 60000);
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(rclone), 30000);
        QVERIFY(rclones().isEmpty());
    }

    // A client window that ends while the rclone it started does not answer
    // yet stops it all the same: nothing it started outlives it.
    void clientWindowEndedWhileItsRcloneStartsStopsIt() {
        QTemporaryDir dir;
        // An rclone that takes its time before it serves (a shell builtin
        // waits, so the process that starts is the one that would serve).
        const QString slow = dir.filePath(QStringLiteral("slow-rclone"));
        QFile script(slow);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/bash\n"
                     "if [ \"$1\" = rcd ]; then mkfifo \"$0.wait\"; read -t 120 <> \"$0.wait\"; fi\n"
                     "exec rclone \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        QFile prefs(dir.filePath(QStringLiteral("prefs.ini")));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write("[General]\nvemto.rcloneLocation=" + QFile::encodeName(slow) + "\n");
        prefs.close();

        auto client = startClientWindow(dir, 6, m_server->port(), kKey);
        QVERIFY(client->waitForStarted());
        qint64 starting = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const qint64 pid : programtest::processesOf(dir))
                    if (programtest::describeProcess(pid).contains(QStringLiteral("slow-rclone rcd ")))
                        starting = pid;
                return starting != 0;
            }(),
            60000);
        client->terminate();
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 60000);
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        const bool ended = QTest::qWaitFor([&] { return !alive(starting); }, 30000);
        const QStringList left = programtest::endLeftovers(dir, 0);
        QVERIFY2(ended, qPrintable(left.join(QLatin1Char('\n'))));
    }

    void clientWindowWithWrongKeyEndsWithCodeOne() {
        auto client = startClientWindow(m_dir, 1, m_server->port(), QStringLiteral("not-the-key"));
        QVERIFY(client->waitForStarted());
        // The server answers on this event loop: wait without blocking it.
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 60000);
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 1);
        QVERIFY(client->readAllStandardError().contains("Authentication failed"));
        QVERIFY(m_server->getClients().isEmpty());
    }

    void clientKilledWhileTheServerWaits() {
        m_server->setResponseTimeout(10 * 60 * 1000); // only the client's end can end the wait
        // A killed window cannot stop the rclone it may have started by then:
        // that one is ended here, in a folder of its own (a later window would
        // otherwise find it recorded and use it, and leave it running too).
        QTemporaryDir dir;
        const auto endItsRclone = qScopeGuard([&dir] { programtest::endLeftovers(dir, 0); });
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        auto client = startClientWindow(dir, 2, m_server->port(), kKey);
        QVERIFY(client->waitForStarted());
        QVERIFY(auth.wait(60000));
        const int id = auth.first().at(0).toInt();
        // Once it runs its rclone (the case that left one behind).
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            for (const qint64 pid : programtest::processesOf(dir))
                if (programtest::describeProcess(pid).contains(QStringLiteral(" rcd ")))
                    return true;
            return false;
        }(), 60000);
        ::kill(pid_t(client->processId()), SIGSTOP); // it can no longer answer

        bool done = false;
        comm::Response response;
        QObject scope;  // the callback ends with this function, however it returns
        QCoro::connect(m_server->sendMessageAndReceiveResponse(id), &scope, [&](comm::Response r) {
            response = r;
            done = true;
        });
        QTest::qWait(50);
        QVERIFY(!done);
        client->kill();
        QTRY_COMPARE_WITH_TIMEOUT(client->state(), QProcess::NotRunning, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(response.answer, QStringLiteral("unknown"));
        QVERIFY(m_server->getClients().isEmpty());
    }

    // Quit with two real client windows and no jobs anywhere: each window
    // answers from its own job statistics ("no"), nothing is asked of the
    // user, both get "terminate" and end with code 0.
    void quitWithRealClientWindows() {
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        auto a = startClientWindow(m_dir, 5, m_server->port(), kKey);
        auto b = startClientWindow(m_dir, 6, m_server->port(), kKey);
        QTRY_COMPARE_WITH_TIMEOUT(auth.count(), 2, 90000);
        const int first = auth.first().at(0).toInt();
        const comm::Response r = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(first));
        QCOMPARE(r.answer, QStringLiteral("no"));

        QList<bool> ends;
        QuitDependencies& deps = quitDependencies();
        deps.server = [this] { return m_server.get(); };
        deps.hasJobsRunning = [] { return false; };
        deps.closeApp = [&ends](bool kill) -> QCoro::Task<void> {
            ends << kill;
            co_return;
        };
        QSignalSpy dialogs(&DialogHost::instance(), &DialogHost::dialogOpened);
        QVERIFY(!QCoro::waitFor(processMainAppQuit()));
        deps = {};
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(ends.size(), 1);
        for (QProcess* p : {a.get(), b.get()}) {
            QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 60000);
            QCOMPARE(p->exitCode(), 0);
        }
    }

    // Two main-window starts: the second one shows the first and ends.
    void secondStartActivatesTheRunningMainWindow() {
        QTemporaryDir dir;
        // Take the default port (if nobody else has): the main window moves on.
        QTcpServer blocker;
        const bool blocked = blocker.listen(QHostAddress::LocalHost, quint16(comm::kDefaultPort));

        QProcess first;
        first.setProcessEnvironment(envFor(dir));
        first.start(qEnvironmentVariable("NUVORA_BIN"), {});
        const auto cleanUp = qScopeGuard([&] {
            stop(first);
            programtest::endLeftovers(dir, 0);
        });
        QVERIFY(first.waitForStarted());
        const QString prefsPath = dir.path() + QStringLiteral("/prefs.ini");
        QTRY_VERIFY_WITH_TIMEOUT(Preferences(prefsPath).hasInt(QStringLiteral("serverPort")), 60000);
        const int port = Preferences(prefsPath).getInt(QStringLiteral("serverPort"));
        // Another test's window may hold the default port and let it go meanwhile.
        if (blocked)
            QVERIFY(port > comm::kDefaultPort);
        QVERIFY(port >= comm::kDefaultPort);
        QVERIFY(port <= comm::kDefaultPort + comm::kMaxRetries);

        QProcess second;
        second.setProcessEnvironment(envFor(dir));
        second.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += first.readAllStandardError()).contains("Activate app"), 60000);

        // A client window that does not hold the main window's key is refused.
        auto stranger = startClientWindow(dir, 1, port, QStringLiteral("guess"));
        QVERIFY(stranger->waitForFinished(60000));
        QCOMPARE(stranger->exitCode(), 1);
        QCOMPARE(first.state(), QProcess::Running);

        stop(first);
        QCOMPARE(first.exitCode(), 0);
        // Ended by the system, the main window stopped its rclone (as the settings say by default).
        const QStringList left = programtest::endLeftovers(dir);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestWindowMessaging)
#include "tst_window_messaging.moc"
