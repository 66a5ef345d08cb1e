// The connection test against servers that require an account (rclone 1.74 and
// later, played by a loopback stub) and against the real rclone 1.60.
#include "controller/api/api_connection.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QTest>

namespace {
ConnectionInfoPtr connectionTo(const QString& address, bool useAccount, const QString& user = {},
                               const QString& pass = {}) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    f.useAccount = useAccount;
    return ConnectionInfo::create(f);
}

const QByteArray kAccount = "Basic " + QByteArray("u:p").toBase64();

const AppLocalizations& t() { return AppLocalizations::current(); }

// A current rclone started without "--rc-no-auth": "core/version" is open,
// everything else needs the account.
void actLikeACurrentRclone(HttpStub& stub) {
    stub.setResponder([](const HttpStub::Received& r) {
        HttpStub::Response a;
        if (r.path.endsWith("/core/version")) {
            a.body = R"({"version":"v1.75.0","os":"linux","decomposed":[1,75,0]})";
        } else if (r.header("Authorization") != kAccount) {
            a.status = 403;
            a.body = R"({"error":"authentication must be set up on the rc server to use rc/noopauth"})";
        }
        return a;
    });
}
} // namespace

class TestApiConnection : public QObject {
    Q_OBJECT
private slots:
    void aServerThatNeedsAnAccount_data() {
        QTest::addColumn<bool>("useAccount");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("no account") << false << QString() << 403
                                    << t().serverRequiresAccount();
        QTest::newRow("a wrong password") << true << QStringLiteral("x") << 403 << t().serverRejectsAccount();
        QTest::newRow("the right account") << true << QStringLiteral("p") << 200 << QString();
    }
    void aServerThatNeedsAnAccount() {
        QFETCH(bool, useAccount);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        HttpStub stub;
        QVERIFY(stub.listen());
        actLikeACurrentRclone(stub);
        const ConnectionInfoPtr c = connectionTo(stub.address(), useAccount, QStringLiteral("u"), password);
        JobStateLogNotifier log;
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(c, &log));
        QVERIFY(r.success);
        QCOMPARE(r.statusCode, status);
        QCOMPARE(r.accountRefused, status != 200);
        QCOMPARE(r.message.value_or(QString()), message);
        // The version answer itself was read either way.
        QCOMPARE(c->rcloneVersion, QStringLiteral("v1.75.0"));
        QStringList paths;
        for (const HttpStub::Received& rec : stub.received()) {
            paths << QString::fromLatin1(rec.path);
            // The account goes with both calls when the connection has one, never otherwise.
            QCOMPARE(rec.header("Authorization"),
                     useAccount ? "Basic " + ("u:" + password.toUtf8()).toBase64() : QByteArray("Basic "));
        }
        QCOMPARE(paths, (QStringList{"/core/version", "/rc/noopauth"}));
    }

    // Our own rclone is not asked for the account again once it has accepted
    // that very account (as it was proven ours); another account, a server
    // newly seen on the port or one that accepted nothing is asked as any
    // server is, and its refusal fails the test.
    void theAccountCallIsLeftOutOnlyForWhatOurServerAccepted_data() {
        QTest::addColumn<QString>("accepted"); // the password our server there accepted; empty: none
        QTest::addColumn<bool>("seenAnew");    // a server newly seen on the port since
        QTest::addColumn<int>("status");
        QTest::newRow("the account our server accepted") << QStringLiteral("own-secret") << false << 200;
        QTest::newRow("another account") << QStringLiteral("earlier-secret") << false << 403;
        QTest::newRow("a server newly seen on the port") << QStringLiteral("own-secret") << true << 403;
        QTest::newRow("nothing accepted") << QString() << false << 403;
    }
    void theAccountCallIsLeftOutOnlyForWhatOurServerAccepted() {
        QFETCH(QString, accepted);
        QFETCH(bool, seenAnew);
        QFETCH(int, status);
        HttpStub stub;
        QVERIFY(stub.listen());
        actLikeACurrentRclone(stub); // refuses every account but u:p
        API::protectCredential(QStringLiteral("own"), QStringLiteral("own-secret"));
        API::allowProtectedCredentialOn(stub.port());
        if (!accepted.isEmpty())
            API::protectedCredentialAcceptedOn(stub.port(), QStringLiteral("own"), accepted);
        if (seenAnew)
            API::allowProtectedCredentialOn(stub.port());
        const ConnectionInfoPtr c = connectionTo(stub.address(), true, QStringLiteral("own"), QStringLiteral("own-secret"));
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(c));
        API::withdrawProtectedCredentialFrom(stub.port());
        QVERIFY(r.success);
        QCOMPARE(r.statusCode, status);
        QCOMPARE(r.accountRefused, status != 200);
        QCOMPARE(c->rcloneVersion, QStringLiteral("v1.75.0"));
        QStringList paths;
        for (const HttpStub::Received& rec : stub.received())
            paths << QString::fromLatin1(rec.path);
        const QStringList expected = status == 200 ? QStringList{"/core/version"}
                                                   : QStringList{"/core/version", "/rc/noopauth"};
        QCOMPARE(paths, expected);
    }

    void otherAnswersOfTheAccountCallLeaveTheVersionResult() {
        // A proxy's error page or a server gone in between: the version test stands.
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response a;
            if (r.path.endsWith("/core/version"))
                a.body = R"({"version":"v1.60.1","os":"linux"})";
            else
                a.status = 502;
            return a;
        });
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(connectionTo(stub.address(), false)));
        QCOMPARE(r.statusCode, 200);
        QVERIFY(!r.accountRefused);
        QVERIFY(!r.message);
    }

    void aFailedVersionCallIsNotFollowedByTheAccountCall() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({401, R"({"error":"unauthorized"})"});
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(connectionTo(stub.address(), false)));
        QCOMPARE(r.statusCode, 401);
        QVERIFY(!r.accountRefused);
        QCOMPARE(stub.received().size(), 1);
    }

    // Something other than rclone answers 200 at the address (a captive
    // portal, a proxy's page, another service on the port), in front of a
    // real rclone: the test fails with a reason the user can act on, the
    // server's system and version read "N/A", and a log row says why.
    void anAnswerThatIsNotRclonesFailsTheTest_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a web page") << QByteArray("<html><body>Please sign in to the Wi-Fi</body></html>");
        QTest::newRow("JSON without a version") << QByteArray(R"({"status":"ok"})");
        QTest::newRow("a version that is no text") << QByteArray(R"({"version":160,"os":"linux"})");
        QTest::newRow("nothing") << QByteArray();
    }
    void anAnswerThatIsNotRclonesFailsTheTest() {
        QFETCH(QByteArray, body);
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        proxy.setRule([body](const RcProxy::Request& r) {
            if (r.path == "/core/version")
                return RcProxy::Answer{200, body};
            return RcProxy::Answer{};
        });
        const ConnectionInfoPtr c = connectionTo(proxy.address(), true, server.user(), server.pass());
        JobStateLogNotifier log;
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(c, &log));
        QVERIFY(!r.success);
        QCOMPARE(r.statusCode, 200);
        QVERIFY(r.notRclone);
        QCOMPARE(r.message.value_or(QString()), t().serverIsNotRclone());
        QCOMPARE(c->os(), QStringLiteral("N/A"));
        QCOMPARE(c->rcloneVersion, QStringLiteral("N/A"));
        QCOMPARE(log.state().size(), 1);
        QCOMPARE(log.state().first().status, OperationStatus::failed);
        // The real rclone behind the proxy passes as soon as its own answer comes through.
        proxy.setRule({});
        const API::GetVersionResult passed = QCoro::waitFor(API::testConnection(c));
        QVERIFY(passed.success);
        QCOMPARE(passed.statusCode, 200);
        QVERIFY(!passed.notRclone);
        QCOMPARE(c->rcloneVersion, QStringLiteral("v1.60.1-DEV"));
    }

    void rclone160ConnectsAsBefore_data() {
        QTest::addColumn<bool>("withAccount");
        QTest::newRow("with an account") << true;
        QTest::newRow("without an account (--rc-no-auth)") << false;
    }
    void rclone160ConnectsAsBefore() {
        QFETCH(bool, withAccount);
        RcloneServer::Options o;
        o.noAuth = !withAccount;
        RcloneServer server(o);
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        const ConnectionInfoPtr c = connectionTo(server.address(), withAccount, server.user(), server.pass());
        const API::GetVersionResult r = QCoro::waitFor(API::testConnection(c));
        QCOMPARE(r.statusCode, 200);
        QVERIFY(r.success);
        // A wrong password still fails at the version call, as before.
        if (withAccount) {
            const ConnectionInfoPtr wrong = connectionTo(server.address(), true, server.user(), QStringLiteral("x"));
            QCOMPARE(QCoro::waitFor(API::testConnection(wrong)).statusCode, 401);
        }
    }
};

QTEST_GUILESS_MAIN(TestApiConnection)
#include "tst_api_connection.moc"
