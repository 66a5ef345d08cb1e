// The connection test against servers that require an account (rclone 1.74 and
// later, played by a loopback stub) and against the real rclone 1.60.
#include "controller/api/api_connection.h"
#include "controller/provider/job_state_log.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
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
