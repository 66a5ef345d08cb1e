// The inter-window server and client inside one process, with raw sockets
// where the wire itself is under test.
#include "model/global.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/log.h"

#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

namespace {
// Raw peers put this key into their auth_key line by hand, while initTestCase stores it in Global
// for the tests as a whole.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

using rctest::logMentions;

// A raw peer that writes what it is told and collects the lines it receives.
class RawPeer {
public:
    // Blocks for up to five seconds until the connection stands; a failure only shows in the
    // connected flag. The read handler captures this, so a peer has to stay where it was created.
    explicit RawPeer(int port) {
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        connected = socket.waitForConnected(5000);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            buffer += socket.readAll();
            qsizetype nl;
            // One read can bring half a line or several lines. Each complete line is cut out of
            // the buffer, and an unfinished rest waits there for the next read.
            while ((nl = buffer.indexOf('\n')) >= 0) {
                lines << QString::fromLatin1(buffer.left(nl));
                buffer.remove(0, nl + 1);
            }
        });
    }
    void send(const QByteArray& data) {
        socket.write(data);
        // Hands the data to the system now instead of at the next turn of the event loop, so
        // separate sends have a chance to arrive as separate pieces.
        socket.flush();
    }
    QTcpSocket socket;
    QByteArray buffer;
    QStringList lines;
    bool connected = false;
};

// Runs a request in the background and keeps its answer.
struct Background {
    bool done = false;
    comm::Response response;
};

// Lets the test go on while the request is pending, which it needs to do whenever it plays the
// other end and has to send the answer itself. The callback is tied to the context object.
void runInBackground(QCoro::Task<comm::Response> task, QObject* context, std::shared_ptr<Background> out) {
    QCoro::connect(std::move(task), context, [out](comm::Response r) {
        out->response = r;
        // Set after the response, so whoever sees done also finds the answer in place.
        out->done = true;
    });
}
} // namespace

class TestComm : public QObject {
    Q_OBJECT

    TempPrefs m_prefs;
    // Made anew for each test by init. Because start may move to a later port, the tests ask it
    // for port() and do not rely on the number passed in.
    std::unique_ptr<CommServer> m_server;

    // An authenticated raw peer; returns its client id.
    int authenticate(RawPeer& peer, int windowId = 4) {
        // The spy has to exist before the line is sent, or the signal could be missed. Its first
        // argument is the client id and its second the window id.
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        peer.send(QStringLiteral("auth_key:%1:%2\n").arg(windowId).arg(kKey).toLatin1());
        // No signal in time gives -1, which tests that check for an id above 0 report as a
        // failure.
        if (!auth.wait(5000))
            return -1;
        return auth.first().at(0).toInt();
    }

private slots:
    void initTestCase() { Global::setCommClientAuthKey(kKey); }

    void init() {
        // The log is shared by the whole process. Without this, logMentions could find a line that
        // an earlier test left behind.
        Global::logger().clear();
        m_server = std::make_unique<CommServer>(RcloneServer::freePort());
        QVERIFY(m_server->start(&m_prefs.prefs()));
    }
    // Closes the server and its connections before the next init looks for a free port.
    void cleanup() { m_server.reset(); }

    void listensOnLoopbackAndStoresPort() {
        QVERIFY(m_server->isListening());
        QCOMPARE(m_prefs.prefs().getInt(QStringLiteral("serverPort")), m_server->port());
        QVERIFY(logMentions(QStringLiteral("Main window started on port %1").arg(m_server->port())));
    }

    void movesToTheNextPortWhenTaken() {
        QTcpServer taken;
        // Port 0 lets the system choose, so the test knows a port that is certainly in use.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        CommServer server(taken.serverPort());
        TempPrefs prefs;
        QVERIFY(server.start(&prefs.prefs()));
        QVERIFY(server.port() > taken.serverPort());
        QVERIFY(server.port() <= taken.serverPort() + comm::kMaxRetries);
        // The preference holds the port that was really bound, not the one asked for; other
        // windows could not find the server otherwise.
        QCOMPARE(prefs.prefs().getInt(QStringLiteral("serverPort")), server.port());
    }

    void failsWhenElevenPortsAreTaken() {
        const int first = RcloneServer::freePort();
        // Ports end at 65535. Near that limit the range below would run past it, and the cast to
        // quint16 would wrap around to low numbers.
        if (first > 65535 - 20)
            QSKIP("no room above the free port");
        std::vector<std::unique_ptr<QTcpServer>> held;
        // The upper bound is included: the first try and kMaxRetries further ones make kMaxRetries
        // + 1 ports to block.
        for (int p = first; p <= first + comm::kMaxRetries; ++p) {
            auto s = std::make_unique<QTcpServer>();
            s->listen(QHostAddress::LocalHost, quint16(p)); // taken by us or by someone else
            held.push_back(std::move(s));
        }
        CommServer server(first);
        TempPrefs prefs;
        QVERIFY(!server.start(&prefs.prefs()));
        QVERIFY(!server.isListening());
        QVERIFY(logMentions(QStringLiteral("Failed to find a free port after multiple attempts.")));
        // A failed start leaves the preference untouched, so no port is announced on which nobody
        // listens.
        QVERIFY(!prefs.prefs().contains(QStringLiteral("serverPort")));
    }

    void framedMessages_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        const QByteArray auth = "auth_key:4:" + kKey.toLatin1() + "\n";
        // TCP carries a stream without message borders, so the server has to split by line ends
        // alone. The rows cover several messages in one piece, one message in several pieces, and
        // padding around them.
        QTest::newRow("two messages in one write") << QList<QByteArray>{auth + "visible_window_count\n"};
        QTest::newRow("messages in parts")
            << QList<QByteArray>{auth.left(5), auth.mid(5) + "visible_", "window_count", "\n"};
        // chopped(1) takes off the line end so that a blank and \r\n can follow the key. The key
        // only matches if the server trims the line, and the empty line must produce no reply.
        QTest::newRow("line ends and blanks") << QList<QByteArray>{"\r\n  " + auth.chopped(1) + " \r\n\n visible_window_count\r\n"};
    }
    void framedMessages() {
        QFETCH(QList<QByteArray>, chunks);
        RawPeer peer(m_server->port());
        QVERIFY(peer.connected);
        for (const QByteArray& c : chunks) {
            peer.send(c);
            // Runs the event loop briefly so that the server can read this piece before the next
            // one is written.
            QTest::qWait(1);
        }
        // Every row has to lead to the same single reply. The count is 1 for the one authenticated
        // peer; with no query set, the main window adds nothing.
        QTRY_COMPARE_WITH_TIMEOUT(peer.lines, QStringList{QStringLiteral("visible_window_count:1")}, 5000);
        QCOMPARE(m_server->getClients().size(), 1);
        QCOMPARE(m_server->windowIdOf(m_server->getClients().first()), std::optional<int>(4));
    }

    void countsVisibleWindows() {
        bool mainVisible = true;
        // The query captures a local variable by reference and is asked again for each request.
        // That is why changing mainVisible below is enough to change the next answer.
        m_server->setMainWindowVisibleQuery([&] { return mainVisible; });
        RawPeer a(m_server->port()), b(m_server->port());
        QVERIFY(authenticate(a, 1) > 0);
        QVERIFY(authenticate(b, 2) > 0);
        a.send("visible_window_count\n");
        // Two authenticated peers and the visible main window make 3; with the main window hidden
        // it is 2.
        QTRY_COMPARE_WITH_TIMEOUT(a.lines, QStringList{QStringLiteral("visible_window_count:3")}, 5000);
        mainVisible = false;
        a.send("visible_window_count\n");
        QTRY_COMPARE_WITH_TIMEOUT(a.lines.size(), 2, 5000);
        QCOMPARE(a.lines.last(), QStringLiteral("visible_window_count:2"));
    }

    void onlyActivateAppBeforeAuthentication() {
        QSignalSpy shown(m_server.get(), &CommServer::showMainWindowRequested);
        RawPeer stranger(m_server->port()), member(m_server->port());
        QVERIFY(authenticate(member) > 0);
        stranger.send("visible_window_count\nshow_main_window\nhas_jobs_running:yes\nchild_closing:3\n");
        // Sent last on the same connection. The stream keeps its order, so once this line has
        // taken effect the four before it have been read too.
        stranger.send("activate_app\n");
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(member.lines, QStringList{QStringLiteral("show_window")}, 5000);
        // The absence of a reply cannot be waited for, so a wrong one gets a moment to arrive
        // before the checks.
        QTest::qWait(20);
        QVERIFY(stranger.lines.isEmpty());
        QVERIFY(!logMentions(QStringLiteral("is closing")));
        // Messages sent too early are ignored and the connection stays open, unlike a failed
        // authentication, which closes it.
        QCOMPARE(stranger.socket.state(), QAbstractSocket::ConnectedState);
        // getClients lists only authenticated connections, so the stranger is not among them.
        QCOMPARE(m_server->getClients().size(), 1);
    }

    void failedAuthenticationClosesTheConnection_data() {
        QTest::addColumn<QByteArray>("message");
        // Same length as the right key and different only in the last character, so a comparison
        // that stops early or looks at the length alone would be caught.
        QTest::newRow("wrong key") << QByteArray("auth_key:4:0123456789abcdef0123456789abcdee\n");
        QTest::newRow("short key") << QByteArray("auth_key:4:0123\n");
        QTest::newRow("empty key") << QByteArray("auth_key:4:\n");
        QTest::newRow("id not a number") << ("auth_key:x:" + kKey.toLatin1() + "\n");
        // The number can be parsed and the key is right, yet a negative window id is refused.
        QTest::newRow("negative id") << ("auth_key:-1:" + kKey.toLatin1() + "\n");
    }
    void failedAuthenticationClosesTheConnection() {
        QFETCH(QByteArray, message);
        RawPeer peer(m_server->port());
        peer.send(message);
        // The peer has to be told before it is cut off, so auth_failed must still arrive ahead of
        // the disconnection.
        QTRY_COMPARE_WITH_TIMEOUT(peer.lines, QStringList{QStringLiteral("auth_failed")}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(peer.socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(m_server->getClients().isEmpty());
        QVERIFY(logMentions(QStringLiteral("failed authentication")));
        // The window id reads null in the log because a connection that failed authentication was
        // given none.
        QVERIFY(logMentions(QStringLiteral("Child window null has been disconnected and removed.")));
    }

    void authKeyWithTwoPartsIsIgnored() {
        RawPeer peer(m_server->port());
        // With the key part missing, the line counts as neither success nor failure. The peer
        // stays unauthenticated: its count request gets no reply, while activate_app still works.
        peer.send("auth_key:4\nvisible_window_count\nactivate_app\n");
        QSignalSpy shown(m_server.get(), &CommServer::showMainWindowRequested);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        QVERIFY(peer.lines.isEmpty());
        QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
    }

    void overlongLineDropsThePeer() {
        RawPeer peer(m_server->port());
        // There is no line end in this data, so the limit has to apply to the unfinished line in
        // the buffer. Otherwise a peer could make that buffer grow without bound.
        peer.send(QByteArray(comm::kMaxLineLength + 10, 'a'));
        QTRY_COMPARE_WITH_TIMEOUT(peer.socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void requestAnsweredWithItsReply() {
        RawPeer peer(m_server->port());
        const int id = authenticate(peer);
        auto bg = std::make_shared<Background>();
        // Run in the background because this test also has to play the peer and write the reply.
        runInBackground(m_server->sendMessageAndReceiveResponse(id), this, bg);
        QTRY_COMPARE_WITH_TIMEOUT(peer.lines, QStringList{QStringLiteral("has_jobs_running")}, 5000);
        // Another message first: not taken for the answer.
        peer.send("show_main_window\nhas_jobs_running:yes\n");
        QTRY_VERIFY_WITH_TIMEOUT(bg->done, 5000);
        QVERIFY(bg->response.ok());
        // The answer is what follows the colon, without the name of the request.
        QCOMPARE(bg->response.answer, QStringLiteral("yes"));
    }

    void requestErrors() {
        RawPeer peer(m_server->port()), stranger(m_server->port());
        const int id = authenticate(peer);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->getClients().size(), 1, 5000);
        // An unknown client is reported at once without any reply, so the test can simply wait for
        // the result here.
        const comm::Response none = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(99));
        QCOMPARE(none.error, QStringLiteral("Client 99 not found"));
        // The next id after the authenticated peer's. Whether it belongs to the stranger or to
        // nobody, the error is the same: an unauthenticated connection cannot be asked anything.
        const int strangerId = id + 1;
        const comm::Response unauth = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(strangerId));
        QCOMPARE(unauth.error, QStringLiteral("Client %1 not found").arg(strangerId));
        auto bg = std::make_shared<Background>();
        runInBackground(m_server->sendMessageAndReceiveResponse(id), this, bg);
        // Only one request per client may be open. The second fails at once and must not disturb
        // the first, which still gets its "no" below.
        const comm::Response twice = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(id));
        QCOMPARE(twice.error, QStringLiteral("A pending response already exists for client %1").arg(id));
        peer.send("has_jobs_running:no\n");
        QTRY_VERIFY_WITH_TIMEOUT(bg->done, 5000);
        QCOMPARE(bg->response.answer, QStringLiteral("no"));
    }

    void requestEndsWhenTheClientGoes() {
        m_server->setResponseTimeout(10 * 60 * 1000); // only the disconnection can end it
        RawPeer peer(m_server->port());
        const int id = authenticate(peer);
        auto bg = std::make_shared<Background>();
        runInBackground(m_server->sendMessageAndReceiveResponse(id), this, bg);
        QTRY_COMPARE_WITH_TIMEOUT(peer.lines.size(), 1, 5000);
        // Drops the connection at once, as a crashed window would, while the request is still
        // open.
        peer.socket.abort();
        QTRY_VERIFY_WITH_TIMEOUT(bg->done, 5000);
        // A client that goes away is not an error: the request ends normally with the answer
        // "unknown", so the caller is not left waiting.
        QVERIFY(bg->response.ok());
        QCOMPARE(bg->response.answer, QStringLiteral("unknown"));
        QVERIFY(m_server->getClients().isEmpty());
    }

    void requestEndsAfterTheTimeLimit() {
        m_server->setResponseTimeout(30);
        RawPeer peer(m_server->port());
        const int id = authenticate(peer);
        // The peer stays silent, so the 30 ms limit is what ends this wait. As with a lost
        // connection, the answer is "unknown".
        const comm::Response r = QCoro::waitFor(m_server->sendMessageAndReceiveResponse(id));
        QCOMPARE(r.answer, QStringLiteral("unknown"));
        // A late answer is dropped and a new request can go out.
        peer.send("has_jobs_running:yes\n");
        auto bg = std::make_shared<Background>();
        m_server->setResponseTimeout(5000);
        // The late "yes" must be read while no request is open. A reply carries nothing that ties
        // it to one request, so it would otherwise be taken as the answer to the next one.
        QTest::qWait(20);
        runInBackground(m_server->sendMessageAndReceiveResponse(id), this, bg);
        // Two lines because each of the two requests sent its own has_jobs_running.
        QTRY_COMPARE_WITH_TIMEOUT(peer.lines.size(), 2, 5000);
        peer.send("has_jobs_running:no\n");
        QTRY_VERIFY_WITH_TIMEOUT(bg->done, 5000);
        QCOMPARE(bg->response.answer, QStringLiteral("no"));
    }

    void brokenPeerIsDroppedFromBroadcast() {
        RawPeer a(m_server->port()), b(m_server->port());
        authenticate(a, 1);
        authenticate(b, 2);
        QSignalSpy gone(m_server.get(), &CommServer::clientDisconnected);
        b.socket.abort();
        // The broadcast has to wait until the server has noticed the loss, otherwise it would
        // still count b as a member.
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
        m_server->broadcastMessage(QStringLiteral("show_window"));
        QTRY_COMPARE_WITH_TIMEOUT(a.lines, QStringList{QStringLiteral("show_window")}, 5000);
        QCOMPARE(m_server->getClients().size(), 1);
    }

    // A real client end against the server.
    void crossingRequestsKeepTheirAnswers() {
        m_server->setMainWindowVisibleQuery([] { return true; });
        // The client announces this global id when it authenticates, and the server passes it on
        // as the second signal argument. It is set back to 0 at the end for the tests that follow.
        Global::setWindowId(7);
        CommClient client(QStringLiteral("localhost"), m_server->port());
        client.setJobsRunningQuery([] { return std::optional<bool>(true); });
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        // A true result only says that the connection stands. Even a wrong key gets that far, so
        // acceptance is judged by the server's signal.
        QVERIFY(QCoro::waitFor(client.connect(kKey)));
        QVERIFY(auth.wait(5000));
        QCOMPARE(auth.first().at(1).toInt(), 7);
        const int id = auth.first().at(0).toInt();

        auto fromServer = std::make_shared<Background>();
        auto fromClient = std::make_shared<Background>();
        // Both ends now have a request open on the same connection. Each must answer the other's
        // request while waiting, and must not take that request for its own reply.
        runInBackground(m_server->sendMessageAndReceiveResponse(id), this, fromServer);
        runInBackground(client.sendMessageAndReceiveResponse(), this, fromClient);
        QTRY_VERIFY_WITH_TIMEOUT(fromServer->done && fromClient->done, 5000);
        QCOMPARE(fromServer->response.answer, QStringLiteral("yes"));
        // The visible main window and this one client.
        QCOMPARE(fromClient->response.answer, QStringLiteral("2"));
        Global::setWindowId(0);
    }

    void clientAnswersUnknownWithoutItsState() {
        // No jobs query is set here, so the client cannot know its state. It answers "unknown"
        // instead of staying silent and making the server wait for its time limit.
        CommClient client(QStringLiteral("localhost"), m_server->port());
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        QVERIFY(QCoro::waitFor(client.connect(kKey)));
        QVERIFY(auth.wait(5000));
        const comm::Response r =
            QCoro::waitFor(m_server->sendMessageAndReceiveResponse(auth.first().at(0).toInt()));
        QCOMPARE(r.answer, QStringLiteral("unknown"));
        QVERIFY(r.ok());
    }

    void clientEndsOnTerminateAndOnFailedAuthentication() {
        QList<int> exits;
        CommClient good(QStringLiteral("localhost"), m_server->port());
        // Receives the exit code, so the test can record how the client would end. The exits list
        // is declared before the clients and therefore outlives the handlers that refer to it.
        good.setExitHandler([&](int code) { exits << code; });
        QSignalSpy shown(&good, &CommClient::showWindowRequested);
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        QVERIFY(QCoro::waitFor(good.connect(kKey)));
        QVERIFY(auth.wait(5000));
        m_server->broadcastMessage(QStringLiteral("show_window"));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
        m_server->broadcastMessage(QStringLiteral("terminate"));
        // Being told to terminate is a regular end with code 0; the rejected client below adds
        // code 1 to the same list.
        QTRY_COMPARE_WITH_TIMEOUT(exits, QList<int>{0}, 5000);
        QVERIFY(!good.isConnected());

        CommClient bad(QStringLiteral("localhost"), m_server->port());
        bad.setExitHandler([&](int code) { exits << code; });
        QVERIFY(QCoro::waitFor(bad.connect(QStringLiteral("wrong"))));
        QTRY_COMPARE_WITH_TIMEOUT(exits, (QList<int>{0, 1}), 5000);
        QVERIFY(logMentions(QStringLiteral("Authentication failed")));
    }

    void clientRequestEndsWhenTheServerGoes() {
        CommClient client(QStringLiteral("localhost"), m_server->port());
        // Keeps the client from looking for the server again after it is gone, so the last request
        // really finds it offline.
        client.setRetryEnabled(false);
        client.setResponseTimeout(10 * 60 * 1000);
        QVERIFY(QCoro::waitFor(client.connect())); // unauthenticated: never answered
        auto bg = std::make_shared<Background>();
        runInBackground(client.sendMessageAndReceiveResponse(), this, bg);
        const comm::Response twice = QCoro::waitFor(client.sendMessageAndReceiveResponse());
        QCOMPARE(twice.error, QStringLiteral("A pending response already exists"));
        m_server.reset();
        QTRY_VERIFY_WITH_TIMEOUT(bg->done, 5000);
        QCOMPARE(bg->response.answer, QStringLiteral("unknown"));
        const comm::Response offline = QCoro::waitFor(client.sendMessageAndReceiveResponse());
        // Without a connection a new request fails with an error, whereas the one that was already
        // open when the server went ended with "unknown".
        QVERIFY(!offline.ok());
    }

    void clientGivesUpAfterTenRetries() {
        const int closedPort = RcloneServer::freePort();
        CommClient client(QStringLiteral("localhost"), closedPort);
        client.setRetryInterval(1);
        QSignalSpy gaveUp(&client, &CommClient::gaveUp);
        QVERIFY(!QCoro::waitFor(client.connect(kKey)));
        QTRY_COMPARE_WITH_TIMEOUT(gaveUp.size(), 1, 10000);
        // The first attempt and ten retries. The retry counter is back at 0 after giving up, so
        // attempts() is what shows the total.
        QCOMPARE(client.attempts(), 11);
        QCOMPARE(client.retryCount(), 0);
        // The interval of 1 is far below a second, so the message shows 0 seconds.
        QVERIFY(logMentions(QStringLiteral("Retrying connection to main window in 0 seconds... (Attempt 10/10)")));
        QVERIFY(logMentions(QStringLiteral("Failed to connect to server after 10 attempts. Exiting...")));
        // Leaves room for many more intervals; the counts after it must not have moved.
        QTest::qWait(30);
        QCOMPARE(client.attempts(), 11);
        QCOMPARE(gaveUp.size(), 1);
    }

    void clientReconnectsAfterTheServerReturns() {
        // Remembered now because the server object is destroyed before the port is needed again.
        const int port = m_server->port();
        CommClient client(QStringLiteral("localhost"), port);
        client.setRetryInterval(20);
        QSignalSpy connected(&client, &CommClient::connected);
        QVERIFY(QCoro::waitFor(client.connect(kKey)));
        m_server.reset();
        // Waits until the client has noticed the loss and begun to retry, so the second connection
        // is really a reconnection.
        QTRY_VERIFY_WITH_TIMEOUT(client.retryCount() >= 1, 5000);
        m_server = std::make_unique<CommServer>(port);
        QVERIFY(m_server->start());
        // A server that moved to a later port would not be found, since the client goes on trying
        // the old one.
        QCOMPARE(m_server->port(), port);
        QSignalSpy auth(m_server.get(), &CommServer::clientAuthenticated);
        // This spy was there before the first connect, so it has seen two connections. The one on
        // the new server has seen one authentication, which means the client sent its key again by
        // itself.
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(auth.size(), 1, 5000);
    }

    void keyComparison_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << kKey << kKey << true;
        QTest::newRow("last differs") << kKey << (kKey.chopped(1) + "0") << false;
        QTest::newRow("prefix") << kKey << kKey.left(8) << false;
        QTest::newRow("longer") << kKey << (kKey + "0") << false;
        // Two empty keys count as different, so a key that was not set matches nothing, not even
        // another unset one.
        QTest::newRow("both empty") << QString() << QString() << false;
    }
    void keyComparison() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(comm::keysEqual(a, b), equal);
    }
};

QTEST_GUILESS_MAIN(TestComm)
#include "tst_comm.moc"
