/*
 * Checks the calls that read remotes and handle mounts, both for the values they return and for
 * the lines they log. Normal answers come from a real rclone process that is started once with a
 * config of three remotes; odd answers, error statuses and request details come from an HttpStub
 * created inside the test. Which of the two is asked depends on the globally selected connection,
 * so a test calls select() before the request it wants to redirect. That selection and the log
 * outlive a test, and init() resets both before the next one. Failures are expected to stay
 * distinct from empty results in most calls, and many checks are about that difference.
 */
#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/provider/job_state_log.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "util/log.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QTest>

namespace {

// Nothing listens on port 1 (a port freed by this test could be taken by another test's server).
const QString kNoServer = QStringLiteral("http://127.0.0.1:1");

// Builds a connection from the given address and login and makes it the selected one. The default
// login is the one the tests use for the real server; passing another password is how a 401 is
// provoked.
void select(const QString& address, const QString& user = QStringLiteral("test"),
            const QString& pass = QStringLiteral("secret")) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    // The controller is a single shared instance, so the choice stays in force until select() is
    // called again.
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

// Needs the same level and the complete message; a text that is just part of an entry does not
// count.
bool logged(LogLevel level, const QString& text) {
    for (const LogEntry& e : Global::logger().entries())
        if (e.level == level && e.message == text)
            return true;
    return false;
}

// Three sections in the order loc, al, mem, which listsRemotes() expects back unchanged. The alias
// points at the data folder, so details() can compare its "remote" value with a known path.
QString config(const QString& dataDir) {
    return QStringLiteral("[loc]\ntype = local\n\n[al]\ntype = alias\nremote = %1\n\n[mem]\ntype = memory\n").arg(dataDir);
}

} // namespace

class TestApiRemotes : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;

private slots:
    void initTestCase() {
        RcloneServer::Options o;
        m_server = std::make_unique<RcloneServer>(o);
        // The config path is usable before the process runs, and the file is written first so that
        // the remotes exist when rclone starts.
        QFile conf(m_server->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(config(m_server->dataDir()).toUtf8());
        // Closing flushes the buffered text to disk; otherwise rclone could read an incomplete
        // config.
        conf.close();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
    }
    // Brings back the real server after a test that selected a stub, a dead address or a wrong
    // password, and empties the log for the checks that search it.
    void init() {
        Global::logger().clear();
        select(m_server->address());
    }

    void listsRemotes() {
        const auto names = QCoro::waitFor(API::fetchRemoteItems());
        QVERIFY(names);
        QCOMPARE(*names, (QStringList{"loc", "al", "mem"}));  // the config file's order
    }

    void listRequestHasNoBodyNorContentType() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, R"({"remotes":[]})"});
        select(stub.address());
        const auto names = QCoro::waitFor(API::fetchRemoteItems());
        QVERIFY(names && names->isEmpty());
        // An empty "remotes" list is a normal answer and logs nothing. The "No remotes found" line
        // belongs to an answer without that key, as in the table of listAnswers_data().
        QVERIFY(!logged(LogLevel::Info, QStringLiteral("fetchRemoteItems - No remotes found")));
        QCOMPARE(stub.received().size(), 1);
        const auto& r = stub.received().first();
        QCOMPARE(r.path, QByteArray("/config/listremotes"));
        QVERIFY(!r.hasHeader("Content-Type"));
        QVERIFY(r.body.isEmpty());
        // The header is computed from the default login of select(), so the two must be changed
        // together.
        QCOMPARE(r.header("Authorization"), "Basic " + QByteArray("test:secret").toBase64());
    }

    void listAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // True means that no value comes back at all. The row without a "remotes" key is the one
        // with false: it counts as a successful, empty list, though a line is logged.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused") << 401 << QByteArray("{}") << true
                                 << "fetchRemoteItems - Failed to fetch remote items. Status Code: 401";
        QTest::newRow("no remotes key") << 200 << QByteArray("{}") << false << "fetchRemoteItems - No remotes found";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << true
                                  << "fetchRemoteItems - Failed to parse JSON. Response body: <html>";
        QTest::newRow("not texts") << 200 << QByteArray(R"({"remotes":[1]})") << true
                                   << "fetchRemoteItems - Failed to parse JSON. Response body: {\"remotes\":[1]}";
        QTest::newRow("error status") << 500 << QByteArray("{}") << true
                                      << "fetchRemoteItems - Failed to fetch remote items. Status Code: 500";
    }
    void listAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        QFETCH(QString, line);
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({status, body});
        select(stub.address());
        const auto names = QCoro::waitFor(API::fetchRemoteItems());
        QCOMPARE(!names.has_value(), fails);
        if (names)
            QVERIFY(names->isEmpty());
        bool found = false;
        // The level is not compared here, because the rows cover both failures and the successful
        // case without remotes.
        for (const LogEntry& e : Global::logger().entries())
            found = found || e.message == line;
        QVERIFY2(found, qPrintable(line));
    }

    void listFailsWithoutServer() {
        select(kNoServer);
        QVERIFY(!QCoro::waitFor(API::fetchRemoteItems()));
    }

    void details() {
        const API::ObjectResult answer = QCoro::waitFor(API::fetchRemoteDetails(QStringLiteral("al")));
        QVERIFY(answer.ok());
        const QJsonObject al = *answer.value;
        QCOMPARE(al.value("type").toString(), QStringLiteral("alias"));
        QCOMPARE(al.value("remote").toString(), m_server->dataDir());
        // The config section holds just type and remote; remoteName repeats the name that was
        // asked for, next to the values from the section.
        QCOMPARE(al.value("remoteName").toString(), QStringLiteral("al"));
        select(kNoServer);
        const API::ObjectResult failed = QCoro::waitFor(API::fetchRemoteDetails(QStringLiteral("al")));
        QVERIFY(!failed.ok());
        QVERIFY(!failed.error.isEmpty());
    }

    void features() {
        // A failed request turns into an empty object here, whose flags read as false, so the
        // check below fails cleanly instead of reading a missing value.
        const QJsonObject mem = QCoro::waitFor(API::getRemoteFeatures(QStringLiteral("mem"))).value.value_or(QJsonObject());
        QVERIFY(mem.value("BucketBased").toBool());
        const QJsonObject loc = QCoro::waitFor(API::getRemoteFeatures(QStringLiteral("loc"))).value.value_or(QJsonObject());
        QVERIFY(loc.value("IsLocal").toBool());
        // A failure is no answer (never an empty map of features), with its reason.
        const API::ObjectResult none = QCoro::waitFor(API::getRemoteFeatures(QStringLiteral("nosuchremote")));
        QVERIFY(!none.ok());
        QVERIFY2(none.error.startsWith(QLatin1String("status ")), qPrintable(none.error));

        HttpStub stub;
        QVERIFY(stub.listen());
        // Status 200 with an "error" key still counts as a failure. The reason is then the bare
        // text "broken", without the "status " start that a refused request gets.
        stub.setResponse({200, R"({"error":"broken"})"});
        select(stub.address());
        const API::ObjectResult broken = QCoro::waitFor(API::getRemoteFeatures(QStringLiteral("x")));
        QVERIFY(!broken.ok());
        QCOMPARE(broken.error, QStringLiteral("broken"));
        QVERIFY(logged(LogLevel::Error, QStringLiteral("Error fetching features for x: broken")));
    }

    void about() {
        const auto loc = QCoro::waitFor(API::fetchRemoteAbout(QStringLiteral("loc")));
        QVERIFY(!loc.timedOut);
        QVERIFY(loc.about.free > 0);
        // 0 is a real amount here; -1 is the mark for an unknown one, as the memory remote shows
        // below.
        QVERIFY(loc.about.used >= 0);
        const auto mem = QCoro::waitFor(API::fetchRemoteAbout(QStringLiteral("mem")));  // 500: no About
        // A refusal and a missing answer both leave the amounts at -1, so timedOut is what tells
        // them apart.
        QVERIFY(!mem.timedOut);
        QCOMPARE(mem.about.free, qint64(-1));
        QCOMPARE(mem.about.used, qint64(-1));
        QCOMPARE(mem.about.other, qint64(-1));
    }

    // A refusal is logged with the status line's words and rclone's own reason.
    void refusalsLoggedWithTheReasonPhrase_data() {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("wrongPassword");
        // The start of the expected line. When rclone gives a reason, the test appends it, since
        // that wording belongs to rclone and is not fixed here.
        QTest::addColumn<QString>("prefix");
        QTest::newRow("details, wrong password") << false << "al" << true
                                                 << "Failed to fetch details for al. Status Code: 401, Response: Unauthorized";
        QTest::newRow("about of a remote without it") << true << "mem" << false
                                                      << "Failed to fetch about for mem. Status Code: 500, Response: Internal Server Error";
    }
    void refusalsLoggedWithTheReasonPhrase() {
        QFETCH(bool, about);
        QFETCH(QString, remote);
        QFETCH(bool, wrongPassword);
        QFETCH(QString, prefix);
        // rclone's own reason, asked directly.
        QString why;
        if (!wrongPassword) {
            // Asks the same question without going through the API under test, with "mem" sent as
            // "mem:", and keeps the reason for the comparison below.
            const auto answer = m_server->call("operations/about", QJsonObject{{"fs", remote + ":"}});
            QCOMPARE(answer.status, 500);
            why = answer.body.value("error").toString();
            QVERIFY(!why.isEmpty());
        }
        if (wrongPassword)
            select(m_server->address(), m_server->user(), QStringLiteral("wrong"));
        if (about)
            QCoro::waitFor(API::fetchRemoteAbout(remote));
        else
            QVERIFY(!QCoro::waitFor(API::fetchRemoteDetails(remote)).ok());
        // For mem the line is the prefix, then ", Error: " and the reason. With the wrong password
        // why stays empty and the prefix is the whole line.
        const QString line = why.isEmpty() ? prefix : prefix + ", Error: " + why;
        QStringList errors;
        for (const LogEntry& e : Global::logger().entries())
            if (e.level == LogLevel::Error)
                errors << e.message;
        // Comparing the full list also proves that the refusal is logged as an error exactly once.
        QCOMPARE(errors, QStringList{line});
    }

    void aboutTimesOut() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // With the third field set, no answer arrives within the time limit, although a status and
        // body are given.
        stub.setResponse({200, "{}", true});
        select(stub.address());
        API::setAnswerTimeout(300);
        const auto r = QCoro::waitFor(API::fetchRemoteAbout(QStringLiteral("slow")));
        // The timeout is global. It is restored before the checks because a failing check returns
        // from the function at once and would leave 300 ms for the later tests.
        API::setAnswerTimeout(API::kDefaultAnswerTimeoutMs);
        QVERIFY(r.timedOut);
        QCOMPARE(r.error, QStringLiteral("Failed to fetch data for slow within the given time"));
        QCOMPARE(r.about.free, qint64(-1));
    }

    void aboutWithoutFree() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, R"({"used":10,"total":100})"});
        select(stub.address());
        const auto r = QCoro::waitFor(API::fetchRemoteAbout(QStringLiteral("x")));
        QCOMPARE(r.about.used, qint64(10));
        // A missing free value stays unknown: it is not worked out as 100 - 10 = 90.
        QCOMPARE(r.about.free, qint64(-1));
    }

    void diskUsageOfMissingEndpoint() {
        // rclone 1.60 has no "core/du": the answer is an error status.
        QVERIFY(!QCoro::waitFor(API::getDiskUsage(QStringLiteral("C:"))));
    }

    void mountOptions() {
        // One result brings together the "mount" and "vfs" option blocks and the list of mount
        // types, which fetchMountTypes() also gives on its own.
        const API::ObjectResult read = QCoro::waitFor(API::fetchMountOptions());
        QVERIFY2(read.ok(), qPrintable(read.error));
        const QJsonObject o = *read.value;
        QVERIFY(o.value("mount").isObject());
        QVERIFY(o.value("vfs").isObject());
        QVERIFY(o.value("mountTypes").toArray().contains(QJsonValue("mount")));
        const QJsonObject types = QCoro::waitFor(API::fetchMountTypes());
        QVERIFY(types.value("mountTypes").isArray());

        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({500, R"({"error":"no"})"});
        select(stub.address());
        const API::ObjectResult refused = QCoro::waitFor(API::fetchMountOptions());
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error, QStringLiteral("status 500: no"));
        // The same refusal looks different here: this call has no error to return and gives an
        // empty mountTypes array, so a caller cannot tell a failure from a server without types.
        QCOMPARE(QCoro::waitFor(API::fetchMountTypes()), (QJsonObject{{"mountTypes", QJsonArray()}}));
    }

    void mountListAndRefusals() {
        const auto list = QCoro::waitFor(API::fetchMountList());
        QVERIFY(list);
        QVERIFY(list->isEmpty());

        JobStateLogNotifier log;
        QVERIFY(!QCoro::waitFor(API::unmount(QStringLiteral("/no/such/mount"), &log)));
        QCOMPARE(log.state().size(), 1);
        // The latest operation is at the front of the state, so first() is read again after each
        // call below.
        QCOMPARE(log.state().first().jobType, QStringLiteral("Unmount"));
        QCOMPARE(log.state().first().status, OperationStatus::failed);
        // A failed unmount records the bare code, while mount and unmountAllActiveMounts record
        // "Status Code: 500".
        QCOMPARE(log.state().first().message, QStringLiteral("500"));

        // Nothing is mounted at this point; unmounting everything still succeeds and is recorded
        // as a success.
        QVERIFY(QCoro::waitFor(API::unmountAllActiveMounts(&log)));
        QCOMPARE(log.state().first().status, OperationStatus::success);

        // This folder is not created, so rclone refuses the mount and nothing has to be unmounted
        // afterwards.
        const QString missing = m_server->dir() + QStringLiteral("/missing-folder");
        QVERIFY(!QCoro::waitFor(API::mount(QStringLiteral("mem:"), missing, QStringLiteral("mount"),
                                           nlohmann::ordered_json::object(), nlohmann::ordered_json::object(), &log)));
        QCOMPARE(log.state().first().jobType, QStringLiteral("Mount"));
        QCOMPARE(log.state().first().message, QStringLiteral("Status Code: 500"));
        bool bodyLine = false;
        // The recorded state holds just the status code; the response body with the actual cause
        // goes to the log as an error.
        for (const LogEntry& e : Global::logger().entries())
            bodyLine = bodyLine || (e.level == LogLevel::Error && e.message.startsWith("body: ") && e.message.contains("mountpoint"));
        QVERIFY(bodyLine);

        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({500, "{}"});
        select(stub.address());
        QVERIFY(!QCoro::waitFor(API::unmountAllActiveMounts(&log)));
        QCOMPARE(log.state().first().message, QStringLiteral("Status Code: 500"));
        QVERIFY(!QCoro::waitFor(API::fetchMountList()));  // a failure, not "no mounts"
    }

    void mountListReadsEntries() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({200, R"({"mountPoints":[{"Fs":"a:","MountPoint":"/m/a","MountedOn":"t"},{"Fs":"b:x","MountPoint":"/m/b"}]})"});
        select(stub.address());
        const auto list = QCoro::waitFor(API::fetchMountList());
        QVERIFY(list);
        // MountedOn is not part of the result, and the second entry shows that it may be absent.
        QCOMPARE(*list, (QList<MountPoint>{{"a:", "/m/a"}, {"b:x", "/m/b"}}));
        // A single entry with a number for Fs makes the whole read fail; no partial list is
        // returned.
        stub.setResponse({200, R"({"mountPoints":[{"Fs":1,"MountPoint":"/m/a"}]})"});
        QVERIFY(!QCoro::waitFor(API::fetchMountList()));
    }

    void authWebServerRequest() {
        HttpStub stub;
        QVERIFY(stub.listen());
        // This address is set apart from the selected connection: the stub gets the request
        // without a call to select(), and the login is not sent to it.
        API::setAuthWebServerUrl(stub.address() + QStringLiteral("/"));
        QCoro::waitFor(API::getRequestOnAuthWebServer());
        QCOMPARE(stub.received().size(), 1);
        QCOMPARE(stub.received().first().method, QByteArray("GET"));
        QVERIFY(!stub.received().first().hasHeader("Authorization"));
        API::setAuthWebServerUrl(kNoServer + QLatin1Char('/'));
        QCoro::waitFor(API::getRequestOnAuthWebServer());
        bool line = false;
        // The call hands nothing back that is checked here, so the log is where the failure shows.
        // Just the start is compared, as the network error's wording can differ.
        for (const LogEntry& e : Global::logger().entries())
            line = line || e.message.startsWith(QStringLiteral("getRequestOnAuthWebServer - Error: "));
        QVERIFY(line);
    }
};

QTEST_GUILESS_MAIN(TestApiRemotes)
#include "tst_api_remotes.moc"
