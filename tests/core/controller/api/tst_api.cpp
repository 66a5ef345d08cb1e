// The remote-control transport against a real rclone and a loopback stub.
#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "model/file_item.h"
#include "model/global.h"
#include "support/rc_test_helpers.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "util/log.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
ConnectionInfoPtr connectionTo(const QString& address, const QString& user, const QString& pass,
                               bool useAccount = true, bool disableSsl = false) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    f.useAccount = useAccount;
    f.disableSSLVerification = disableSsl;
    return ConnectionInfo::create(f);
}

void select(const ConnectionInfoPtr& c) { ConnectionController::instance().replaceSelectionForTests(c); }

using rctest::logMentions;

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// More requests than the toolkit opens connections to one server (six for
// HTTP/1.1): the rest wait their turn.
constexpr int kConnectionsPerServer = 6;
constexpr int kHeldRequests = kConnectionsPerServer + 2;

// A request to the stub at `path`, with a limit and kind, cancelled by `token`.
API::Request silentRequest(const HttpStub& stub, const QString& path, int timeoutMs, bool probe,
                           QPointer<API::CancelToken> token = {}) {
    API::Request r;
    r.url = QUrl(stub.address() + path);
    r.headers = {{"Content-Type", "application/json"}};
    r.body = QByteArray("{}");
    r.disableSSLVerification = false;
    r.timeoutMs = timeoutMs;
    r.probe = probe;
    r.cancel = token;
    return r;
}

// A request on its way: its answer once it is in, and when it came.
class PendingSend {
public:
    static PendingSend start(API::Request request) {
        PendingSend p;
        p.m_state = std::make_shared<State>();
        p.m_state->since.start();
        [](API::Request r, std::shared_ptr<State> state) -> QCoro::Task<void> {
            API::HttpResponse answer = co_await API::send(std::move(r));
            state->elapsedMs = state->since.elapsed();
            state->response = std::move(answer);
        }(std::move(request), p.m_state);
        return p;
    }
    bool done() const { return m_state->response.has_value(); }
    const API::HttpResponse& response() const { return *m_state->response; }
    qint64 elapsedMs() const { return m_state->elapsedMs; }

private:
    struct State {
        QElapsedTimer since;
        qint64 elapsedMs = -1;
        std::optional<API::HttpResponse> response;
    };
    std::shared_ptr<State> m_state;
};

// Tokens that cancel the requests a test leaves waiting.
class CancelAll {
public:
    QPointer<API::CancelToken> add() {
        m_tokens.push_back(std::make_unique<API::CancelToken>());
        return m_tokens.back().get();
    }
    void cancel() {
        for (auto& t : m_tokens)
            t->cancel();
    }

private:
    std::vector<std::unique_ptr<API::CancelToken>> m_tokens;
};

// kHeldRequests requests to the stub that wait with no time limit (until
// `tokens` cancel them), the first kConnectionsPerServer holding every
// ordinary connection the toolkit opens to it.
std::vector<PendingSend> holdConnections(const HttpStub& stub, CancelAll& tokens) {
    std::vector<PendingSend> held;
    for (int i = 0; i < kHeldRequests; ++i)
        held.push_back(PendingSend::start(silentRequest(stub, QStringLiteral("/held/%1").arg(i), API::kNoTimeLimit,
                                                        false, tokens.add())));
    return held;
}

// Cancels `tokens` and checks that the queued request and every held one end cancelled.
void expectAllCancelled(CancelAll& tokens, PendingSend& queued, std::vector<PendingSend>& held) {
    tokens.cancel();
    QTRY_VERIFY_WITH_TIMEOUT(queued.done(), 20000);
    QCOMPARE(queued.response().error, API::ErrorKind::cancelled);
    for (PendingSend& p : held) {
        QTRY_VERIFY_WITH_TIMEOUT(p.done(), 20000);
        QCOMPARE(p.response().error, API::ErrorKind::cancelled);
    }
}

// A loopback port whose connections are never accepted: a listening socket
// with no room in its queue of connections, filled by one that nobody takes.
// The system drops every further connection attempt unanswered (as a host
// behind a firewall does), and the client retries for about two minutes.
class NeverAccepted {
public:
    NeverAccepted() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // Connections nobody accepts, until the system says the queue is full.
        for (int i = 0; i < 4 && !queueFull(); ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            if (filler < 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
                if (filler >= 0) ::close(filler);
                return;
            }
            m_fillers.push_back(filler);
        }
        m_ready = queueFull();
    }
    ~NeverAccepted() {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    NeverAccepted(const NeverAccepted&) = delete;
    NeverAccepted& operator=(const NeverAccepted&) = delete;

    bool ready() const { return m_ready; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    // For a listening socket the system reports the connections waiting to be
    // accepted and the room for them.
    bool queueFull() const {
        tcp_info info{};
        socklen_t len = sizeof(info);
        if (::getsockopt(m_listener, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
    bool m_ready = false;
};
} // namespace

class TestApi : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init() {
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        JobStateLogNotifier::instance().clear();
        Global::logger().clear();
    }

    void headersFollowTheSelectedConnection() {
        select(connectionTo(QStringLiteral("http://h:1"), QStringLiteral("ü"), QStringLiteral("p:w")));
        QCOMPARE(API::serverURL(), QStringLiteral("http://h:1"));
        QCOMPARE(API::getCredential(), QString::fromLatin1(QStringLiteral("ü:p:w").toUtf8().toBase64()));
        const auto h = API::httpHeader();
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].first, QByteArray("Authorization"));
        QCOMPARE(h[1], API::Header("Content-Type", "application/json"));
        select({});
        QCOMPARE(API::serverURL(), QString());
        QVERIFY(!API::disableSSLVerification());
    }

    // The key a run's history row names its rclone by: the address without
    // its trailing slash and never with a user or password written into it;
    // the program's own rclone is one key whatever its port.
    void rcloneKeyNamesTheServerWithoutItsCredentials_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "http://127.0.0.1:5572" << false << "http://127.0.0.1:5572";
        QTest::newRow("trailing slash") << "http://127.0.0.1:5572/" << false << "http://127.0.0.1:5572";
        QTest::newRow("spaces around") << "  https://rc.example:443/ " << false << "https://rc.example:443";
        QTest::newRow("user and password") << "http://alice:s3cret@127.0.0.1:5572" << false
                                           << "http://127.0.0.1:5572";
        QTest::newRow("user and password, trailing slash")
            << "https://alice:s3cret@rc.example:8443/" << false << "https://rc.example:8443";
        QTest::newRow("user only") << "http://alice@127.0.0.1:5572/" << false << "http://127.0.0.1:5572";
        QTest::newRow("user and password, a path") << "http://alice:s3cret@127.0.0.1:5572/rc/" << false
                                                   << "http://127.0.0.1:5572/rc";
        QTest::newRow("embedded") << "http://127.0.0.1:40123" << true << QString::fromLatin1(API::kEmbeddedRclone);
        QTest::newRow("embedded with credentials") << "http://alice:s3cret@127.0.0.1:40123/" << true
                                                   << QString::fromLatin1(API::kEmbeddedRclone);
    }
    void rcloneKeyNamesTheServerWithoutItsCredentials() {
        QFETCH(QString, address);
        QFETCH(bool, internal);
        QFETCH(QString, key);
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = address;
        f.userName = QStringLiteral("alice");
        f.password = QStringLiteral("s3cret");
        f.useAccount = true;
        f.isInternal = internal;
        const ConnectionInfoPtr c = ConnectionInfo::create(f);
        QCOMPARE(API::rcloneKeyOf(c), key);
        QVERIFY(!API::rcloneKeyOf(c).contains(QStringLiteral("s3cret")));
        QVERIFY(!API::rcloneKeyOf(c).contains(QStringLiteral("alice")));
        select(c);
        const auto back = qScopeGuard([] { select({}); });
        QCOMPARE(API::selectedRcloneKey(), key);
        QCOMPARE(API::rcloneKeyOf({}), QString());
    }

    void versionProbe_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<int>("status");
        QTest::newRow("right account") << "test" << "secret" << true << 200;
        QTest::newRow("wrong password") << "test" << "nope" << true << 401;
        QTest::newRow("no account") << "test" << "secret" << false << 401;
    }
    void versionProbe() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(bool, useAccount);
        QFETCH(int, status);
        auto c = connectionTo(m_server->address(), user, pass, useAccount);
        const auto r = QCoro::waitFor(API::getVersion(c, &JobStateLogNotifier::instance()));
        QVERIFY(r.success);
        QCOMPARE(r.statusCode, status);
        const auto& log = JobStateLogNotifier::instance().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].jobType, QStringLiteral("getVersion"));
        if (status == 200) {
            QVERIFY(!r.message);
            QCOMPARE(c->os(), QStringLiteral("linux"));
            QVERIFY(c->rcloneVersion.startsWith(QStringLiteral("v1.")));
            QCOMPARE(log[0].status, OperationStatus::success);
        } else {
            // The user's words for a refused account, never rclone's raw answer.
            QCOMPARE(*r.message, useAccount ? QStringLiteral("This rclone server did not accept the user name and "
                                                             "password of this connection.")
                                            : QStringLiteral("This rclone server requires a user name and password. "
                                                             "Turn on \"This connection uses an account\" and enter them."));
            QCOMPARE(c->os(), QStringLiteral("N/A"));
            QCOMPARE(c->rcloneVersion, QStringLiteral("N/A"));
            QCOMPARE(log[0].status, OperationStatus::failed);
            QCOMPARE(log[0].message, QStringLiteral("Status Code: 401"));
        }
        // Neither the password nor the encoded credential reaches the log.
        QVERIFY(!logMentions(pass));
        QVERIFY(!logMentions(QString::fromLatin1((user + QLatin1Char(':') + pass).toUtf8().toBase64())));
    }

    void versionProbeReadsTheDialogFields() {
        // The dialog's fields hold typed but unsaved values; the probe uses those.
        auto c = connectionTo(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("x"), QStringLiteral("y"));
        c->remoteAddressController.text = m_server->address();
        c->userNameController.text = m_server->user();
        c->passwordController.text = m_server->pass();
        const auto r = QCoro::waitFor(API::getVersion(c));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(JobStateLogNotifier::instance().state().size(), 0); // no reference, no row
    }

    void noAccountSendsExactlyBasic() {
        HttpStub stub;
        QVERIFY(stub.listen());
        select(connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"), false));
        const auto r = QCoro::waitFor(API::post(QStringLiteral("rc/noop")));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(stub.received().size(), 1);
        const auto& req = stub.received()[0];
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QByteArray("/rc/noop"));
        QCOMPARE(req.header("Authorization"), QByteArray("Basic "));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(req.body, QByteArray("{}"));
    }

    void darwinIsStoredAsMacos() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, R"({"os":"darwin","version":"v1.66.0","decomposed":[1,66,0]})", false});
        auto c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        const auto r = QCoro::waitFor(API::getVersion(c));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(c->os(), QStringLiteral("macos"));
        QCOMPARE(c->rcloneVersion, QStringLiteral("v1.66.0"));
        QCOMPARE(stub.received()[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // The version gate reads the same probe without asking again.
        const auto v = QCoro::waitFor(API::serverVersion(c));
        QVERIFY(v);
        QVERIFY(v->atLeast(1, 66));
        QVERIFY(!v->atLeast(1, 67));
        QCOMPARE(stub.received().size(), 1);
    }

    void refusedConnection() {
        const int port = RcloneServer::freePort(); // nothing listens there now
        auto c = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("u"), QStringLiteral("p"));
        const auto r = QCoro::waitFor(API::getVersion(c, &JobStateLogNotifier::instance()));
        QVERIFY(!r.success);
        QCOMPARE(r.statusCode, 0);
        QVERIFY(r.message && !r.message->isEmpty());
        QCOMPARE(c->os(), QStringLiteral("N/A"));
        QCOMPARE(JobStateLogNotifier::instance().state()[0].status, OperationStatus::exception);
        QVERIFY(logMentions(QStringLiteral("❌ getVersion - Error: SocketException: ")));

        select(c);
        API::JobCall call{QStringLiteral("operations/mkdir"), QJsonObject{}, QStringLiteral("New Folder"),
                          QStringLiteral("createDirectoryJob"), QStringLiteral("create directory")};
        QCOMPARE(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance())), qint64(-1));
        QCOMPARE(JobStateLogNotifier::instance().state()[0].status, OperationStatus::exception);
        QVERIFY(logMentions(QStringLiteral("createDirectoryJob - Error: ")));
    }

    // Large answers are gathered on a thread of their own: what comes back,
    // refusals and failures are the same as when sent from the caller's thread.
    void sendBesideAnswersAsSendDoes() {
        const QString dir = m_server->dataDir() + QStringLiteral("/beside");
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < 3000; ++i)
            writeFile(dir + QStringLiteral("/file-%1.txt").arg(i), QByteArray(i % 7, 'x'));
        auto c = connectionTo(m_server->address(), m_server->user(), m_server->pass());
        const auto request = [&](const QString& address, const QString& folder, const ConnectionInfo& account) {
            API::Request r;
            r.url = QUrl(address + QStringLiteral("/operations/list"));
            r.headers = API::httpHeader(account);
            r.body = QJsonDocument(QJsonObject{{"fs", "/"}, {"remote", folder}}).toJson(QJsonDocument::Compact);
            return r;
        };
        const auto here = QCoro::waitFor(API::send(request(m_server->address(), dir, *c)));
        const auto beside = QCoro::waitFor(API::sendBeside(request(m_server->address(), dir, *c)));
        QCOMPARE(beside.error, API::ErrorKind::none);
        QCOMPARE(beside.statusCode, 200);
        QVERIFY(beside.body.size() > 300000);
        QCOMPARE(beside.body.count("\"Name\""), 3000);
        QCOMPARE(beside.body.size(), here.body.size());

        // rclone's refusal comes back whole.
        const auto missing = QCoro::waitFor(API::sendBeside(request(m_server->address(), dir + "/none", *c)));
        QCOMPARE(missing.error, API::ErrorKind::none);
        QVERIFY(missing.statusCode >= 400);
        QVERIFY(missing.json() && missing.json()->contains(QStringLiteral("error")));

        // Nothing listening: a socket error, and the failure listener hears of it.
        QList<QUrl> failed;
        API::setConnectionFailureListener([&failed](const QUrl& url) { failed.append(url); });
        const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(RcloneServer::freePort());
        const auto refused = QCoro::waitFor(API::sendBeside(request(nobody, dir, *c)));
        QCOMPARE(refused.error, API::ErrorKind::socket);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().port(), QUrl(nobody).port());
        API::setConnectionFailureListener({});

        // The protected credential is withheld from a server not proven ours.
        HttpStub stub;
        QVERIFY(stub.listen());
        API::protectCredential(QStringLiteral("beside-user"), QStringLiteral("beside-secret"));
        auto guarded = connectionTo(stub.address(), QStringLiteral("beside-user"), QStringLiteral("beside-secret"));
        const auto withheld = QCoro::waitFor(API::sendBeside(request(stub.address(), dir, *guarded)));
        QCOMPARE(withheld.error, API::ErrorKind::withheld);
        QCoreApplication::processEvents();
        QVERIFY(stub.received().isEmpty());
    }

    // A server whose connection is never accepted (a host gone, or dropped by
    // a firewall): the system would keep retrying for minutes, but an
    // ordinary request gives up once the answer time has passed since its
    // connection began to be opened, and its server is reported as failing.
    void aConnectionNeverAcceptedTimesOutInTheAnswerTime() {
        NeverAccepted dropped;
        QVERIFY2(dropped.ready(), "no loopback port whose connections are never accepted");
        constexpr int kLimit = 1000;
        API::setAnswerTimeout(kLimit);
        QList<QUrl> failed;
        API::setConnectionFailureListener([&failed](const QUrl& url) { failed.append(url); });
        const auto noListener = qScopeGuard([] { API::setConnectionFailureListener({}); });
        select(connectionTo(dropped.address(), QStringLiteral("u"), QStringLiteral("p")));
        const auto unselect = qScopeGuard([] { select({}); });
        CancelAll tokens;
        const auto cancelLeft = qScopeGuard([&tokens] { tokens.cancel(); });
        auto answer = std::make_shared<std::optional<API::HttpResponse>>();
        QElapsedTimer since;
        since.start();
        [](std::shared_ptr<std::optional<API::HttpResponse>> out,
           QPointer<API::CancelToken> token) -> QCoro::Task<void> {
            const QString endpoint = QStringLiteral("job/list");
            const API::Body none;
            API::HttpResponse r = co_await API::post(endpoint, none, -2, token);
            *out = std::move(r);
        }(answer, tokens.add());
        // Far less than the system's retries (about two minutes), more than a busy machine needs.
        QTRY_VERIFY2_WITH_TIMEOUT(answer->has_value(),
                                  "a request to a connection never accepted was not given up on", 30000);
        QCOMPARE((*answer)->error, API::ErrorKind::timeout);
        QVERIFY2(since.elapsed() >= kLimit * 19 / 20, qPrintable(QString::number(since.elapsed())));
        QTRY_VERIFY(!failed.isEmpty());
        QCOMPARE(failed.first().port(), QUrl(dropped.address()).port());
    }

    void silentServerFailsAfterTheLimit() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, {}, true});
        API::setAnswerTimeout(200);
        auto c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        const auto r = QCoro::waitFor(API::getVersion(c, &JobStateLogNotifier::instance()));
        QVERIFY(!r.success);
        QCOMPARE(r.statusCode, 0);
        const auto& row = JobStateLogNotifier::instance().state()[0];
        QCOMPARE(row.jobType, QStringLiteral("getVersion timed out"));
        QCOMPARE(row.status, OperationStatus::exception);
        QVERIFY(logMentions(QStringLiteral("❌ getVersion - Error: Request timed out")));

        select(c);
        const auto p = QCoro::waitFor(API::post(QStringLiteral("job/status")));
        QCOMPARE(p.error, API::ErrorKind::timeout);
    }

    // A burst larger than the toolkit's connections per server: the requests
    // that wait their turn behind held answers have not reached the server,
    // and their answer time only runs once they are sent. Each is answered at
    // once when it arrives, so none may time out; and a request that was sent
    // and then got no answer still times out (the clock does run).
    void aQueuedRequestDoesNotTimeOutBeforeItIsSent() {
        HttpStub stub;
        QVERIFY(stub.listen());
        constexpr int kHeld = 8;   // more than the connections per server
        constexpr int kQueued = 8;
        constexpr int kLimit = 1500;
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response answer{200, "{}"};
            if (r.path.startsWith("/held"))
                answer.delayMs = 3 * kLimit;
            if (r.path.startsWith("/silent"))
                answer.silent = true;
            return answer;
        });
        API::setAnswerTimeout(kLimit);
        const auto requestTo = [&](const QString& path, int timeoutMs) {
            API::Request r;
            r.url = QUrl(stub.address() + path);
            r.headers = {{"Content-Type", "application/json"}};
            r.body = QByteArray("{}");
            r.disableSSLVerification = false;
            r.timeoutMs = timeoutMs;
            return r;
        };
        std::vector<QCoro::Task<API::HttpResponse>> held;
        for (int i = 0; i < kHeld; ++i)
            held.push_back(API::send(requestTo(QStringLiteral("/held/%1").arg(i), API::kNoTimeLimit)));
        std::vector<QCoro::Task<API::HttpResponse>> queued;
        for (int i = 0; i < kQueued; ++i)
            queued.push_back(API::send(requestTo(QStringLiteral("/queued/%1").arg(i), -2)));
        for (auto& t : queued) {
            const API::HttpResponse r = QCoro::waitFor(std::move(t));
            QVERIFY2(r.ok(), qPrintable(r.errorText));
        }
        for (auto& t : held)
            QVERIFY(QCoro::waitFor(std::move(t)).ok());
        int arrived = 0;
        for (const HttpStub::Received& r : stub.received())
            arrived += r.path.startsWith("/queued") ? 1 : 0;
        QCOMPARE(arrived, kQueued);

        const API::HttpResponse silent = QCoro::waitFor(API::send(requestTo(QStringLiteral("/silent"), 300)));
        QCOMPARE(silent.error, API::ErrorKind::timeout);
    }

    // A server that answers nothing holds every connection the toolkit opens
    // to it (six per server, the rest of a burst waits its turn). The short
    // test of whether it answers at all goes out on a connection of its own
    // at once, and gives up in its time; an ordinary request with the same
    // limit, queued behind the held ones, has not reached the server and has
    // not timed out.
    void aProbeIsNotQueuedBehindConnectionsASilentServerHolds() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{}", true});
        // The usual answer time and the probe's limit are the same value here:
        // only the kind of request may tell them apart.
        constexpr int kLimit = 1500;
        API::setAnswerTimeout(kLimit);
        QCOMPARE(API::quickTestTimeout(), kLimit);
        CancelAll tokens;
        std::vector<PendingSend> held = holdConnections(stub, tokens);
        QTRY_COMPARE_WITH_TIMEOUT(stub.received().size(), kConnectionsPerServer, 30000);
        PendingSend queued =
            PendingSend::start(silentRequest(stub, QStringLiteral("/queued"), -2, false, tokens.add()));

        PendingSend probe = PendingSend::start(silentRequest(stub, QStringLiteral("/probe"), API::quickTestTimeout(), true));
        QTRY_VERIFY2_WITH_TIMEOUT(stub.received().size() > kConnectionsPerServer,
                                  "the probe waited behind the held requests", 20000);
        QCOMPARE(stub.received().last().path, QByteArray("/probe"));
        QTRY_VERIFY2_WITH_TIMEOUT(probe.done(), "the probe to a silent server was not given up on", 20000);
        QCOMPARE(probe.response().error, API::ErrorKind::timeout);
        // In its time (a coarse timer may end up to a twentieth early).
        QVERIFY2(probe.elapsedMs() >= kLimit * 19 / 20, qPrintable(QString::number(probe.elapsedMs())));
        // The ordinary request, made before the probe, still waits its turn.
        QVERIFY(!queued.done());
        for (const HttpStub::Received& r : stub.received())
            QVERIFY(r.path != "/queued");

        expectAllCancelled(tokens, queued, held);
    }

    // A probe that cannot be sent (every connection kept for probes held by a
    // silent server) times out in its own time from when it was made: whatever
    // keeps it from the server, that server does not answer. An ordinary
    // request made at the same moment with the same limit, equally unable to
    // be sent, does not time out before it is sent.
    void aProbeThatCannotBeSentTimesOutFromWhenItWasMade() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{}", true});
        constexpr int kLimit = 1500;
        constexpr int kHeldProbeLimit = 120000; // far longer than this test waits
        API::setAnswerTimeout(kLimit);
        CancelAll tokens;
        std::vector<PendingSend> held;
        for (int i = 0; i < kHeldRequests; ++i) {
            held.push_back(PendingSend::start(silentRequest(stub, QStringLiteral("/held/%1").arg(i), API::kNoTimeLimit,
                                                            false, tokens.add())));
            held.push_back(PendingSend::start(silentRequest(stub, QStringLiteral("/heldProbe/%1").arg(i),
                                                            kHeldProbeLimit, true, tokens.add())));
        }
        QTRY_COMPARE_WITH_TIMEOUT(stub.received().size(), 2 * kConnectionsPerServer, 30000);

        PendingSend queued =
            PendingSend::start(silentRequest(stub, QStringLiteral("/queued"), kLimit, false, tokens.add()));
        PendingSend probe = PendingSend::start(silentRequest(stub, QStringLiteral("/probe"), kLimit, true));
        QTRY_VERIFY2_WITH_TIMEOUT(probe.done(), "a probe that could not be sent did not time out", 20000);
        QCOMPARE(probe.response().error, API::ErrorKind::timeout);
        // In its time (a coarse timer may end up to a twentieth early).
        QVERIFY2(probe.elapsedMs() >= kLimit * 19 / 20, qPrintable(QString::number(probe.elapsedMs())));
        QVERIFY(!queued.done());
        for (const HttpStub::Received& r : stub.received())
            QVERIFY2(r.path != "/probe" && r.path != "/queued", r.path.constData());
        QCOMPARE(stub.received().size(), 2 * kConnectionsPerServer);

        expectAllCancelled(tokens, queued, held);
    }

    // The probes the program makes: the quick connection test and probe().
    // Behind a silent server's held connections both give up in their time.
    void theQuickConnectionTestAndProbeAreProbes() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{}", true});
        constexpr int kLimit = 1500;
        API::setAnswerTimeout(kLimit);
        const ConnectionInfoPtr c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        select(c);
        CancelAll tokens;
        std::vector<PendingSend> held = holdConnections(stub, tokens);
        QTRY_COMPARE_WITH_TIMEOUT(stub.received().size(), kConnectionsPerServer, 30000);

        auto tested = std::make_shared<std::optional<API::GetVersionResult>>();
        [](ConnectionInfoPtr c, std::shared_ptr<std::optional<API::GetVersionResult>> out) -> QCoro::Task<void> {
            *out = co_await API::testConnection(c, nullptr, API::quickTestTimeout(), true);
        }(c, tested);
        auto probed = std::make_shared<std::optional<API::HttpResponse>>();
        [](std::shared_ptr<std::optional<API::HttpResponse>> out) -> QCoro::Task<void> {
            *out = co_await API::probe(QStringLiteral("core/version"), API::quickTestTimeout());
        }(probed);
        QTRY_VERIFY2_WITH_TIMEOUT(tested->has_value() && probed->has_value(),
                                  "a probe behind held connections was not given up on", 20000);
        QVERIFY(!(*tested)->success);
        QCOMPARE(c->rcloneVersion, QStringLiteral("N/A"));
        QCOMPARE((*probed)->error, API::ErrorKind::timeout);
        int versionsAsked = 0;
        for (const HttpStub::Received& r : stub.received())
            versionsAsked += r.path == "/core/version" ? 1 : 0;
        QCOMPARE(versionsAsked, 2);

        tokens.cancel();
        for (PendingSend& p : held)
            QTRY_VERIFY_WITH_TIMEOUT(p.done(), 20000);
    }

    // The quick connection test to a server whose ordinary connections are all
    // held: its version answers at once, and its account check goes out on a
    // probe's own connection too, so a server silent on that check is given up
    // on in the check's time rather than waited for behind the held calls.
    void theQuickConnectionTestsAccountCheckIsAProbe() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            if (r.path == "/core/version")
                return HttpStub::Response{200, R"({"version":"v1.60.1","os":"linux","arch":"amd64"})"};
            HttpStub::Response silent;
            silent.silent = true;
            return silent;
        });
        constexpr int kLimit = 1500;
        API::setAnswerTimeout(kLimit);
        const ConnectionInfoPtr c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        select(c);
        const auto back = qScopeGuard([] { select({}); });
        CancelAll tokens;
        const auto release = qScopeGuard([&tokens] { tokens.cancel(); });
        std::vector<PendingSend> held = holdConnections(stub, tokens);
        QTRY_COMPARE_WITH_TIMEOUT(stub.received().size(), kConnectionsPerServer, 30000);

        QElapsedTimer since;
        since.start();
        auto tested = std::make_shared<std::optional<API::GetVersionResult>>();
        auto elapsedMs = std::make_shared<qint64>(-1);
        [](ConnectionInfoPtr c, std::shared_ptr<std::optional<API::GetVersionResult>> out,
           std::shared_ptr<qint64> elapsed, QElapsedTimer since) -> QCoro::Task<void> {
            API::GetVersionResult result = co_await API::testConnection(c, nullptr, API::quickTestTimeout(), true);
            *elapsed = since.elapsed();
            *out = std::move(result);
        }(c, tested, elapsedMs, since);

        const auto asked = [&stub](const QByteArray& path) {
            int n = 0;
            for (const HttpStub::Received& r : stub.received())
                n += r.path == path ? 1 : 0;
            return n;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(asked("/rc/noopauth") == 1,
                                  "the account check waited behind the held requests", 20000);
        QCOMPARE(asked("/core/version"), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(tested->has_value(),
                                  "the account check to a silent server was not given up on", 20000);
        // The version came; the account check's silence is told, not taken for a refusal.
        QVERIFY((*tested)->success);
        QCOMPARE((*tested)->statusCode, 200);
        QVERIFY(!(*tested)->accountRefused);
        QCOMPARE(c->rcloneVersion, QStringLiteral("v1.60.1"));
        QVERIFY(logMentions(QStringLiteral("rc/noopauth of %1: Request timed out").arg(stub.address())));
        // Given up on in the check's time (a coarse timer may end up to a twentieth early).
        QVERIFY2(*elapsedMs >= kLimit * 19 / 20, qPrintable(QString::number(*elapsedMs)));
        // The held calls are still held: nothing freed a connection for the check.
        for (const PendingSend& p : held)
            QVERIFY(!p.done());

        tokens.cancel();
        for (PendingSend& p : held) {
            QTRY_VERIFY_WITH_TIMEOUT(p.done(), 20000);
            QCOMPARE(p.response().error, API::ErrorKind::cancelled);
        }
    }

    // A request written on a connection kept open from an earlier answer opens
    // no connection of its own: its answer time starts once it is written, and
    // a server that then never answers is given up on within that time.
    void aRequestOnAKeptConnectionTimesOutWhenNeverAnswered() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response answer{200, "{\"first\":true}"};
            answer.keepOpen = true;
            answer.silent = r.path.startsWith("/silent");
            return answer;
        });
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        const auto requestTo = [&](const QString& path, int timeoutMs) {
            API::Request r;
            r.url = QUrl(stub.address() + path);
            r.headers = {{"Content-Type", "application/json"}};
            r.body = QByteArray("{}");
            r.disableSSLVerification = false;
            r.timeoutMs = timeoutMs;
            return r;
        };
        const API::HttpResponse first = QCoro::waitFor(API::send(requestTo(QStringLiteral("/first"), 30000)));
        QVERIFY2(first.ok(), qPrintable(first.errorText));
        QCOMPARE(first.body, QByteArray("{\"first\":true}"));
        QCOMPARE(stub.connections(), 1);

        constexpr int kLimit = 400;
        auto outcome = std::make_shared<std::optional<API::HttpResponse>>();
        [](API::Request r, std::shared_ptr<std::optional<API::HttpResponse>> out) -> QCoro::Task<void> {
            *out = co_await API::send(std::move(r));
        }(requestTo(QStringLiteral("/silent"), kLimit), outcome);
        QTRY_COMPARE_WITH_TIMEOUT(stub.received().size(), 2, 30000);
        // The second request went on the connection the first one left open.
        QCOMPARE(stub.connections(), 1);
        QCOMPARE(stub.received().last().path, QByteArray("/silent"));
        // Far below the usual answer time (30 s), far above the request's own.
        QTRY_VERIFY2_WITH_TIMEOUT(outcome->has_value(), "the unanswered request was not given up on within 20 s",
                                  20000);
        QCOMPARE((*outcome)->error, API::ErrorKind::timeout);
        QVERIFY2((*outcome)->errorText.contains(QString::number(kLimit)), qPrintable((*outcome)->errorText));
    }

    // A request without a time limit waits for its late answer, and each
    // answer time it waits the failure listener hears of its server (whether
    // that server still answers is the listener's to find out).
    void aRequestWithoutALimitHasItsServerLookedAtWhileItWaits() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{\"late\":true}", false, 2000});
        API::setAnswerTimeout(200);
        QList<QUrl> heard;
        API::setConnectionFailureListener([&heard](const QUrl& url) { heard.append(url); });
        const auto restore = qScopeGuard([] { API::setConnectionFailureListener({}); });
        select(connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p")));
        const auto r = QCoro::waitFor(API::post(QStringLiteral("operations/list"), {}, API::kNoTimeLimit));
        QCOMPARE(r.error, API::ErrorKind::none);
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(r.body, QByteArray("{\"late\":true}"));
        QVERIFY2(heard.size() >= 2, qPrintable(QString::number(heard.size())));
        for (const QUrl& url : heard) {
            QCOMPARE(url.port(), stub.port());
            QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        }
    }

    // The server of a request that waits without a limit is looked at after a
    // few seconds, not after the usual answer time: a user learns within
    // seconds that rclone has stopped answering.
    void aRequestWithoutALimitHasItsServerLookedAtBeforeTheAnswerTime() {
        QVERIFY2(API::stillWaitingInterval() >= 1000 && API::stillWaitingInterval() <= 5000,
                 qPrintable(QString::number(API::stillWaitingInterval())));
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, "{\"late\":true}", false, 1500});
        // The usual answer time stays as it is (30 s): far longer than the wait.
        QCOMPARE(API::answerTimeout(), API::kDefaultAnswerTimeoutMs);
        API::setStillWaitingInterval(200);
        QList<QUrl> heard;
        API::setConnectionFailureListener([&heard](const QUrl& url) { heard.append(url); });
        const auto restore = qScopeGuard([] {
            API::setConnectionFailureListener({});
            API::setStillWaitingInterval(API::kDefaultStillWaitingMs);
        });
        select(connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p")));
        const auto r = QCoro::waitFor(API::post(QStringLiteral("operations/list"), {}, API::kNoTimeLimit));
        QCOMPARE(r.error, API::ErrorKind::none);
        QCOMPARE(r.body, QByteArray("{\"late\":true}"));
        QVERIFY2(heard.size() >= 2, qPrintable(QString::number(heard.size())));
    }

    // The short connection test gives up on a server that does not answer in
    // its time, however long the usual answer time is; one that answers in
    // time passes it.
    void theShortConnectionTestGivesUpOnASilentServer_data() {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("passes");
        QTest::newRow("answers at once") << 0 << true;
        QTest::newRow("answers after 5 s") << 5000 << false;
    }
    void theShortConnectionTestGivesUpOnASilentServer() {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, passes);
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, R"({"version":"v1.60.1","os":"linux"})", false, answerAfterMs});
        const ConnectionInfoPtr c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(c, nullptr, 300));
        QCOMPARE(r.success && r.statusCode == 200, passes);
        if (!passes)
            QCOMPARE(c->rcloneVersion, QStringLiteral("N/A"));
    }

    void slowBodyIsNotCutOff() {
        // Once the answer has begun, reading the body has no time limit.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&server] {
            QTcpSocket* s = server.nextPendingConnection();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"a\":");
            s->flush();
            QTimer::singleShot(400, s, [s] {
                s->write("\"slow\"}");
                s->disconnectFromHost();
            });
        });
        API::setAnswerTimeout(150);
        select(connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("u"),
                            QStringLiteral("p")));
        const auto r = QCoro::waitFor(API::post(QStringLiteral("rc/noop")));
        QCOMPARE(r.error, API::ErrorKind::none);
        QCOMPARE(r.body, QByteArray("{\"a\":\"slow\"}"));
    }

    // An answer whose body stops partway (status line and headers in, then the
    // connection closes before the stated length) is cut off: neither a whole
    // answer nor an empty success, whether sent from here or beside, and its
    // server's failure is heard of. A job call on it may have reached rclone.
    void anAnswerCutOffPartwayIsNotTakenAsWhole_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<bool>("beside");
        QTest::newRow("half a job number") << QByteArray(R"({"jobid":12345})") << 8 << false;
        QTest::newRow("headers only") << QByteArray(R"({"jobid":12345})") << 0 << false;
        QTest::newRow("gathered beside") << QByteArray(R"({"list":[{"Name":"a"},{"Name":"b"}]})") << 12 << true;
    }
    void anAnswerCutOffPartwayIsNotTakenAsWhole() {
        QFETCH(QByteArray, body);
        QFETCH(int, cutAfter);
        QFETCH(bool, beside);
        HttpStub stub;
        QVERIFY(stub.listen());
        HttpStub::Response cut{200, body};
        cut.cutAfter = cutAfter;
        stub.setResponse(cut);
        // What the listener hears of this stub's server (a row that failed
        // before may still have news of its own on the way).
        QList<QUrl> failed;
        const int port = stub.port();
        API::setConnectionFailureListener([&failed, port](const QUrl& url) {
            if (url.port() == port)
                failed.append(url);
        });
        const auto restore = qScopeGuard([] { API::setConnectionFailureListener({}); });
        auto c = connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p"));
        select(c);

        API::Request request;
        request.url = QUrl(stub.address() + QStringLiteral("/operations/list"));
        request.headers = API::httpHeader(*c);
        request.body = QByteArrayLiteral("{}");
        API::HttpResponse r;
        if (beside)
            r = QCoro::waitFor(API::sendBeside(request));
        else
            r = QCoro::waitFor(API::send(request));
        QCOMPARE(r.error, API::ErrorKind::cutOff);
        QVERIFY(!r.answered());
        QVERIFY(!r.ok());
        QCOMPARE(r.statusCode, 200);
        QVERIFY2(r.body.size() < body.size(), r.body.constData());
        QVERIFY(!r.errorText.isEmpty());
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().host(), QStringLiteral("127.0.0.1"));

        const auto p = QCoro::waitFor(API::post(QStringLiteral("sync/sync")));
        QCOMPARE(p.error, API::ErrorKind::cutOff);
        QVERIFY(!p.ok());
        QTRY_COMPARE(failed.size(), 2);

        // A job started by such a call may be running on rclone: the caller is told so.
        auto mayHaveStarted = std::make_shared<bool>(false);
        auto failure = std::make_shared<QString>();
        API::JobCall call{QStringLiteral("sync/sync"), QJsonObject{{QStringLiteral("_async"), true}},
                          QStringLiteral("Sync"), QStringLiteral("syncSyncJob"), QStringLiteral("sync")};
        QCOMPARE(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance(), failure, mayHaveStarted)),
                 qint64(-1));
        QVERIFY(*mayHaveStarted);
        QVERIFY(!failure->isEmpty());
        QCOMPARE(JobStateLogNotifier::instance().state()[0].status, OperationStatus::exception);
        QCOMPARE(stub.received().size(), 3);
        QTRY_COMPARE(failed.size(), 3);
    }

    // Whether a body counts as cut off, from the answer's headers and the
    // bytes that arrived: short of the stated length it is cut; without a
    // length to go by (none stated, none that applies) it is whole.
    void aBodyShortOfItsStatedLengthIsCutOff_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("hasLength");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<qint64>("arrived");
        QTest::addColumn<bool>("cut");
        const QByteArray none;
        QTest::newRow("one byte short") << QByteArray("POST") << 200 << none << true << QByteArray("15") << qint64(14) << true;
        QTest::newRow("headers only") << QByteArray("POST") << 200 << none << true << QByteArray("15") << qint64(0) << true;
        QTest::newRow("as stated") << QByteArray("POST") << 200 << none << true << QByteArray("15") << qint64(15) << false;
        QTest::newRow("empty as stated") << QByteArray("POST") << 200 << none << true << QByteArray("0") << qint64(0) << false;
        QTest::newRow("no length stated") << QByteArray("POST") << 200 << none << false << none << qint64(3) << false;
        QTest::newRow("nothing, no length stated") << QByteArray("POST") << 200 << none << false << none << qint64(0) << false;
        QTest::newRow("longer than stated") << QByteArray("POST") << 200 << none << true << QByteArray("15") << qint64(16) << false;
        QTest::newRow("short, error status") << QByteArray("POST") << 500 << none << true << QByteArray("40") << qint64(12) << true;
        QTest::newRow("short, length with spaces") << QByteArray("POST") << 200 << none << true << QByteArray(" 15 ") << qint64(9) << true;
        QTest::newRow("short, identity encoding") << QByteArray("POST") << 200 << QByteArray("Identity") << true << QByteArray("15") << qint64(9) << true;
        QTest::newRow("compressed") << QByteArray("POST") << 200 << QByteArray("gzip") << true << QByteArray("15") << qint64(40) << false;
        QTest::newRow("compressed, fewer bytes") << QByteArray("POST") << 200 << QByteArray("gzip") << true << QByteArray("15") << qint64(9) << false;
        QTest::newRow("HEAD") << QByteArray("HEAD") << 200 << none << true << QByteArray("15") << qint64(0) << false;
        QTest::newRow("204") << QByteArray("POST") << 204 << none << true << QByteArray("15") << qint64(0) << false;
        QTest::newRow("304") << QByteArray("GET") << 304 << none << true << QByteArray("15") << qint64(0) << false;
        QTest::newRow("length not a number") << QByteArray("POST") << 200 << none << true << QByteArray("many") << qint64(3) << false;
        QTest::newRow("length below 0") << QByteArray("POST") << 200 << none << true << QByteArray("-1") << qint64(3) << false;
    }
    void aBodyShortOfItsStatedLengthIsCutOff() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, hasLength);
        QFETCH(QByteArray, length);
        QFETCH(qint64, arrived);
        QFETCH(bool, cut);
        const std::optional<QByteArray> contentLength = hasLength ? std::optional<QByteArray>(length) : std::nullopt;
        QCOMPARE(API::bodyCutShort(arrived, API::statedBodyLength(method, status, encoding, contentLength)), cut);
    }

    // The length an answer states is read from the answer itself: from its
    // Content-Length header when it has one (whole or cut off partway), and
    // nothing without that header. With it a body cut short shows as cut.
    void theStatedLengthIsReadFromTheAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("statesLength");
        QTest::addColumn<int>("cutAfter");
        QTest::addColumn<bool>("stated");
        const QByteArray job(R"({"jobid":12345})");
        QTest::newRow("stated, whole") << job << 200 << true << -1 << true;
        QTest::newRow("stated, cut partway") << job << 200 << true << 6 << true;
        QTest::newRow("stated, error status") << job << 500 << true << -1 << true;
        QTest::newRow("stated, empty") << QByteArray() << 200 << true << -1 << true;
        QTest::newRow("not stated") << job << 200 << false << -1 << false;
        QTest::newRow("not stated, empty") << QByteArray() << 200 << false << -1 << false;
    }
    void theStatedLengthIsReadFromTheAnswer() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, statesLength);
        QFETCH(int, cutAfter);
        QFETCH(bool, stated);
        HttpStub stub;
        QVERIFY(stub.listen());
        HttpStub::Response answer{status, body};
        answer.cutAfter = cutAfter;
        answer.statesLength = statesLength;
        stub.setResponse(answer);
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(stub.address() + QStringLiteral("/core/version")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArrayLiteral("{}")));
        QTRY_VERIFY2_WITH_TIMEOUT(reply->isFinished(), "the stub's answer did not finish within 30 s", 30000);
        QCOMPARE(stub.received().size(), 1);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(reply->hasRawHeader("Content-Length"), statesLength);
        const QByteArray arrived = reply->readAll();
        const std::optional<qint64> length = API::statedLengthOf(*reply, QByteArrayLiteral("POST"));
        QCOMPARE(length.has_value(), stated);
        if (stated)
            QCOMPARE(*length, qint64(body.size()));
        else
            QCOMPARE(arrived, body);
        // What send() makes of it: cut off exactly when bytes are missing.
        QCOMPARE(API::bodyCutShort(arrived.size(), length), arrived.size() < body.size());
    }

    // The protected credential of our own rclone goes to our rclone's port
    // only: a request carrying it to any other loopback port is not sent, so
    // a server listening there never sees it. Other accounts go anywhere.
    void theProtectedCredentialGoesToOurPortOnly_data() {
        QTest::addColumn<bool>("toOurPort");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("protectedAccount");
        QTest::addColumn<bool>("sent");
        QTest::newRow("our rclone's port") << true << "127.0.0.1" << true << true;
        QTest::newRow("another loopback port") << false << "127.0.0.1" << true << false;
        QTest::newRow("another loopback port by name") << false << "localhost" << true << false;
        QTest::newRow("another account to another port") << false << "127.0.0.1" << false << true;
    }
    void theProtectedCredentialGoesToOurPortOnly() {
        QFETCH(bool, toOurPort);
        QFETCH(QString, host);
        QFETCH(bool, protectedAccount);
        QFETCH(bool, sent);
        HttpStub ours;
        HttpStub other;
        QVERIFY(ours.listen());
        QVERIFY(other.listen());
        const QString user = QStringLiteral("own-rclone");
        const QString secret = QStringLiteral("own-secret-%1").arg(QTest::currentDataTag());
        API::protectCredential(user, secret);
        API::allowProtectedCredentialOn(ours.port());
        const int ourPort = ours.port();
        const auto restore = qScopeGuard([ourPort] { API::withdrawProtectedCredentialFrom(ourPort); });
        const HttpStub& target = toOurPort ? ours : other;
        const QString address = QStringLiteral("http://%1:%2").arg(host).arg(target.port());
        auto account = connectionTo(address, user, protectedAccount ? secret : QStringLiteral("someone-else"));
        API::Request request;
        request.url = QUrl(address + QStringLiteral("/core/version"));
        request.headers = API::httpHeader(*account);
        request.body = QByteArrayLiteral("{}");
        const QByteArray authorization = request.headers.value(0).second;
        QVERIFY(authorization.startsWith("Basic "));

        const auto r = QCoro::waitFor(API::send(request));
        if (sent) {
            QCOMPARE(r.error, API::ErrorKind::none);
            QCOMPARE(r.statusCode, 200);
            QCOMPARE(target.received().size(), 1);
            QCOMPARE(target.received()[0].header("Authorization"), authorization);
        } else {
            QCOMPARE(r.error, API::ErrorKind::withheld);
            QCOMPARE(r.statusCode, 0);
            QVERIFY(!r.errorText.isEmpty());
            QVERIFY(target.received().isEmpty());
        }
        // The one that was not asked heard nothing either way.
        QVERIFY((toOurPort ? other : ours).received().isEmpty());
    }

    void selfSignedCertificate() {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        writeFile(dir.filePath(QStringLiteral("rclone.conf")), {});

        const int port = RcloneServer::freePort();
        QProcess rclone;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RCLONE_RC_USER"), QStringLiteral("u"));
        env.insert(QStringLiteral("RCLONE_RC_PASS"), QStringLiteral("p"));
        rclone.setProcessEnvironment(env);
        rclone.start(QStringLiteral("rclone"),
                     {QStringLiteral("rcd"), QStringLiteral("--rc-addr"), QStringLiteral("127.0.0.1:%1").arg(port),
                      QStringLiteral("--rc-cert"), cert, QStringLiteral("--rc-key"), key, QStringLiteral("--config"),
                      dir.filePath(QStringLiteral("rclone.conf")), QStringLiteral("--cache-dir"), dir.path()});
        QVERIFY(rclone.waitForStarted());
        const QString address = QStringLiteral("https://127.0.0.1:%1").arg(port);
        auto lenient = connectionTo(address, QStringLiteral("u"), QStringLiteral("p"), true, true);
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(API::getVersion(lenient)).statusCode == 200, 10000);
        QCOMPARE(lenient->os(), QStringLiteral("linux"));

        auto strict = connectionTo(address, QStringLiteral("u"), QStringLiteral("p"), true, false);
        const auto r = QCoro::waitFor(API::getVersion(strict));
        QVERIFY(!r.success);
        QCOMPARE(r.statusCode, 0);
        select(strict);
        QCOMPARE(QCoro::waitFor(API::post(QStringLiteral("rc/noop"))).error, API::ErrorKind::certificate);
        select(lenient);
        QCOMPARE(QCoro::waitFor(API::post(QStringLiteral("rc/noop"))).statusCode, 200);
        // After a lenient connection was pooled, a strict request still checks the certificate.
        select(strict);
        QCOMPARE(QCoro::waitFor(API::post(QStringLiteral("rc/noop"))).error, API::ErrorKind::certificate);

        rclone.terminate();
        rclone.waitForFinished(5000);
    }

    void jobCallResults_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("result");
        QTest::addColumn<int>("rowStatus");
        QTest::addColumn<QString>("rowMessage");
        QTest::newRow("job number") << QByteArray(R"({"jobid": 12})") << 200 << qint64(12) << int(OperationStatus::success) << R"({"jobid":12})";
        QTest::newRow("no job number") << QByteArray("{}") << 200 << qint64(0) << int(OperationStatus::success) << "{}";
        QTest::newRow("job number as text") << QByteArray(R"({"jobid":"12"})") << 200 << qint64(-1) << int(OperationStatus::exception) << "";
        QTest::newRow("job number real") << QByteArray(R"({"jobid":12.5})") << 200 << qint64(-1) << int(OperationStatus::exception) << "";
        QTest::newRow("not json") << QByteArray("Unauthorized") << 200 << qint64(-1) << int(OperationStatus::exception) << "";
        QTest::newRow("refused") << QByteArray(R"({"error":"x"})") << 500 << qint64(-1) << int(OperationStatus::failed) << "Status Code: 500";
    }
    void jobCallResults() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(qint64, result);
        QFETCH(int, rowStatus);
        QFETCH(QString, rowMessage);
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({status, answer, false});
        select(connectionTo(stub.address(), QStringLiteral("u"), QStringLiteral("p")));
        API::JobCall call{QStringLiteral("sync/copy"), QJsonObject{{QStringLiteral("_async"), true}},
                          QStringLiteral("Copy"), QStringLiteral("syncCopyJob"), QStringLiteral("copy")};
        QCOMPARE(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance())), result);
        const auto& log = JobStateLogNotifier::instance().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(int(log[0].status), rowStatus);
        QCOMPARE(log[0].jobType, QStringLiteral("Copy"));
        QCOMPARE(log[0].level, rowStatus == int(OperationStatus::success) ? QStringLiteral("INFO") : QStringLiteral("ERROR"));
        if (!rowMessage.isEmpty())
            QCOMPARE(log[0].message, rowMessage);
        if (status == 500)
            QVERIFY(logMentions(QStringLiteral("Failed to copy. Status Code: 500")));
    }

    void jobCallsOnRealRclone() {
        select(connectionTo(m_server->address(), m_server->user(), m_server->pass()));
        const QString dir = m_server->dataDir();
        // Synchronous: rclone does the work first and answers without a job number.
        nlohmann::ordered_json sync = {{"fs", dir.toStdString()}, {"remote", "made"}, {"_async", false}};
        API::JobCall call{QStringLiteral("operations/mkdir"), sync, QStringLiteral("New Folder"),
                          QStringLiteral("createDirectoryJob"), QStringLiteral("create directory")};
        QCOMPARE(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance())), qint64(0));
        QVERIFY(QDir(dir + QStringLiteral("/made")).exists());
        // Asynchronous: a job number.
        call.body = nlohmann::ordered_json{{"fs", dir.toStdString()}, {"remote", "made2"}, {"_async", true}};
        QVERIFY(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance())) > 0);
        // An unknown endpoint is refused.
        call.endpoint = QStringLiteral("no/such");
        QCOMPARE(QCoro::waitFor(API::jobCall(call, &JobStateLogNotifier::instance())), qint64(-1));
        QCOMPARE(JobStateLogNotifier::instance().state()[0].message, QStringLiteral("Status Code: 404"));
        QVERIFY(!logMentions(API::getCredential()));
        QVERIFY(!logMentions(m_server->pass()));
    }

    void listingReadsIntoFileItems() {
        select(connectionTo(m_server->address(), m_server->user(), m_server->pass()));
        const QString dir = m_server->dataDir() + QStringLiteral("/list");
        QDir().mkpath(dir + QStringLiteral("/sub"));
        writeFile(dir + QStringLiteral("/f1.txt"), "1234567");
        nlohmann::ordered_json body = {{"fs", dir.toStdString()}, {"remote", ""}, {"opt", {{"showOrigIDs", true}}}};
        const auto r = QCoro::waitFor(API::post(QStringLiteral("operations/list"), body));
        QCOMPARE(r.statusCode, 200);
        const QJsonArray list = r.json()->value(QStringLiteral("list")).toArray();
        QCOMPARE(list.size(), 2);
        QHash<QString, FileItemPtr> byName;
        for (const QJsonValue& v : list) {
            QString error;
            FileItemPtr item = FileItem::fromJson(v.toObject(), &error);
            QVERIFY2(item, qPrintable(error));
            byName.insert(item->Name, item);
        }
        const FileItemPtr file = byName.value(QStringLiteral("f1.txt"));
        QVERIFY(file);
        QVERIFY(!file->IsDir);
        QCOMPARE(file->Size, qint64(7));
        QCOMPARE(file->Path, QStringLiteral("f1.txt"));
        QVERIFY(file->MimeType.startsWith(QStringLiteral("text/plain")));
        QVERIFY(!file->ID); // local disks give no ID
        QVERIFY(!file->ModTime.isEmpty());
        const FileItemPtr folder = byName.value(QStringLiteral("sub"));
        QVERIFY(folder && folder->IsDir);
        QCOMPARE(folder->MimeType, QStringLiteral("inode/directory"));
        QCOMPARE(folder->Size, qint64(-1));
    }

    void serverVersionOfTheSelectedServer() {
        select(connectionTo(m_server->address(), m_server->user(), m_server->pass()));
        const auto v = QCoro::waitFor(API::serverVersion());
        QVERIFY(v);
        QVERIFY(v->atLeast(1, 60));
        QVERIFY(v->text.startsWith(QStringLiteral("v1.")));
    }

    void addressWithoutHost() {
        select(connectionTo(QStringLiteral("not a url"), QStringLiteral("u"), QStringLiteral("p")));
        const auto r = QCoro::waitFor(API::post(QStringLiteral("core/version")));
        QCOMPARE(r.error, API::ErrorKind::other);
        QCOMPARE(r.statusCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
