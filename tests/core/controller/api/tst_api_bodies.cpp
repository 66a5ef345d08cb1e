/*
 * Checks the pure functions that turn sync, bisync and dedupe options into JSON request bodies or
 * rclone argument lists, and the one that reads the outcome of a command from its streamed output.
 * No server is involved: a test calls a builder and compares the whole text or list, so key order
 * and argument order are part of what is fixed here. The table-driven tests take their rows from
 * the slot of the same name ending in "_data", which QTest runs first. The same options go through
 * both the body and the argument builders, which spell the limits differently but refuse a bad
 * depth alike.
 */
#include "controller/api/api_bodies.h"

#include <QTest>

namespace {
// Real "core/command" streams of rclone 1.60 (shortened).
const char* const kStreamSuccess =
    "{\"level\":\"warning\",\"msg\":\"Skipped copy as --dry-run is set\"}\n"
    "{\"level\":\"warning\",\"msg\":\"x\",\"stats\":{\"bytes\":3}}\n{}\n";
// The closing object spans several lines, follows a plain text log line and holds braces both in a
// nested object and inside the string "{x}". Reading only the last line would see a lone "}", and
// counting braces without regard to strings is put to the test as well.
const char* const kStreamFailure =
    "{\"level\":\"error\",\"msg\":\"directory not found\"}\n"
    "2026/12/14 13:49:55 Failed to sync: directory not found\n"
    "{\n\t\"error\": \"exit status 3\",\n\t\"input\": {\"arg\": [\"{x}\"]},\n"
    "\t\"path\": \"core/command\",\n\t\"status\": 500\n}\n";
// There is no "error" field here, so the message has to be built from the status: "Status Code:
// 500".
const char* const kStreamStatusOnly = "{\"status\": 500}";
// A log entry of level "error" alone is not a failure. What counts is an object with "error" or
// "status", and this one has neither.
const char* const kStreamNoClosing = "{\"level\":\"error\",\"msg\":\"m\"}";
// An ordered_json keeps its keys in insertion order, so comparing dumps also checks the order of
// the fields.
QString dump(const nlohmann::ordered_json& j) { return QString::fromStdString(j.dump()); }
} // namespace

class TestApiBodies : public QObject {
    Q_OBJECT
private slots:
    void syncWithoutLimits() {
        API::SyncOptions o;
        const auto b = API::syncSyncBody(QStringLiteral("/a"), QStringLiteral("r:b"), o);
        QVERIFY(b.ok());
        // Limits that are not set leave no key at all, while "ExcludeRule" is sent even when
        // empty, as []. The numbers are the defaults of SyncOptions.
        QCOMPARE(dump(b.body),
                 QStringLiteral(R"({"srcFs":"/a","dstFs":"r:b","createEmptySrcDirs":false,"_async":true,)"
                                R"("_config":{"Transfers":4,"Checkers":8,"MultiThreadStreams":0,"Retries":3,)"
                                R"("CheckSum":false},"_filter":{"ExcludeRule":[]}})"));
    }

    void syncWithEveryLimit() {
        API::SyncOptions o;
        o.checksum = true;
        o.checkers = 2;
        o.transfers = 1;
        o.retries = 5;
        o.multiThreadStreams = 3;
        o.createEmptySrcDirs = true;
        o.maxAge = QStringLiteral("7d");
        o.maxDepth = QStringLiteral("2");
        // A bare number gets the unit M: "100" is sent as "100M" in the body below, and as
        // --max-size=100M on the command line.
        o.maxSize = QStringLiteral("100");
        o.excludeRules = {QStringLiteral("*.iso"), QStringLiteral("/.git/")};
        const auto b = API::syncSyncBody(QStringLiteral("/a"), QStringLiteral("/b"), o);
        QVERIFY(b.ok());
        // The depth is an integer: rclone refuses it as text.
        QCOMPARE(dump(b.body),
                 QStringLiteral(R"({"srcFs":"/a","dstFs":"/b","createEmptySrcDirs":true,"_async":true,)"
                                R"("_config":{"Transfers":1,"Checkers":2,"MultiThreadStreams":3,"Retries":5,)"
                                R"("CheckSum":true,"MaxDepth":2},"_filter":{"MaxAge":"7d","MaxSize":"100M",)"
                                R"("ExcludeRule":["*.iso","/.git/"]}})"));
    }

    void depthThatIsNotANumberIsRefused() {
        API::SyncOptions o;
        o.maxDepth = QStringLiteral("two");
        const auto b = API::syncSyncBody(QStringLiteral("/a"), QStringLiteral("/b"), o);
        QVERIFY(!b.ok());
        QVERIFY(b.error.contains(QStringLiteral("two")));
        // The argument builder must refuse the same depth, or a command could start without the
        // limit the user asked for.
        const auto args = API::syncCommandArgs(QStringLiteral("/a"), QStringLiteral("/b"), {}, false, true, false,
                                               false, o, std::nullopt, {});
        QVERIFY(!args.ok());
    }

    void bisyncBodyCarriesCheckSync() {
        API::SyncOptions o;
        const auto b = API::syncBisyncBody(QStringLiteral("/p1"), QStringLiteral("/p2"), true, false, o);
        QVERIFY(b.ok());
        // "checkSync" is the text "true", not a JSON boolean, unlike "resync" and "force" beside
        // it.
        QCOMPARE(dump(b.body),
                 QStringLiteral(R"({"path1":"/p1","path2":"/p2","resync":true,"createEmptySrcDirs":false,)"
                                R"("force":false,"checkSync":"true","_async":true,"_config":{"Transfers":4,)"
                                R"("Checkers":8,"MultiThreadStreams":0,"Retries":3,"CheckSum":false},)"
                                R"("_filter":{"ExcludeRule":[]}})"));
    }

    void maxAge_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("sent");
        QTest::newRow("one unit") << "30d" << "30d";
        QTest::newRow("trimmed") << " 2y " << "2y";
        // Several units are added up in seconds, with a year of 365 days and a month of 30:
        // 63072000 + 2592000 + 43200 + 1800 + 45 gives "65709045s". A value with a single unit, as
        // in the rows above, is passed on in its own unit.
        QTest::newRow("mixed units") << "2y30d12h30m45s" << QString::number(2 * 365 * 86400 + 30 * 86400 + 12 * 3600 + 30 * 60 + 45) + "s";
        QTest::newRow("hours and minutes") << "1h30m" << "5400s";
        // Case matters: M is a month of 2592000 seconds and m a minute of 60, so the sum is
        // "2592060s".
        QTest::newRow("month and minute differ") << "1M1m" << QString::number(30 * 86400 + 60) + "s";
        // Milliseconds turn the sum into a fraction with three decimals: 60 + 0.5 is written
        // "60.500s".
        QTest::newRow("fraction") << "1m500ms" << "60.500s";
        // Text that does not parse as a duration goes out unchanged, so it is left to rclone to
        // accept or refuse it.
        QTest::newRow("unknown text kept") << "yesterday" << "yesterday";
        QTest::newRow("date kept") << "2024-01-01" << "2024-01-01";
    }
    void maxAge() {
        QFETCH(QString, given);
        QFETCH(QString, sent);
        QCOMPARE(API::normalizeMaxAge(given), sent);
    }

    void commandLine_data() {
        QTest::addColumn<bool>("bisync");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QStringList>("tail");
        // These six flags open the list in each row, straight after the two paths. The rows append
        // only what their own case adds.
        const QStringList head{"--transfers=4", "--multi-thread-streams=0", "--checkers=8", "--retries=3",
                               "--use-json-log=true", "--log-level=NOTICE"};
        // Resync and force are passed as true for this row too, yet neither flag may appear,
        // because they belong to bisync.
        QTest::newRow("sync ignores resync and force")
            << false << false << "" << 60
            << (head + QStringList{"--checksum", "--create-empty-src-dirs", "--max-age=7d", "--max-depth=3",
                                   "--max-size=100M", "--exclude=*.iso", "--exclude=a b"});
        QTest::newRow("dry run right after config")
            << false << true << "/c/rclone.conf" << 60
            << (head + QStringList{"--config=/c/rclone.conf", "--dry-run", "--checksum", "--create-empty-src-dirs",
                                   "--max-age=7d", "--max-depth=3", "--max-size=100M", "--exclude=*.iso",
                                   "--exclude=a b"});
        // The options ask for empty folders, but --create-empty-src-dirs is left out for bisync at
        // minor version 60. The plain sync rows above keep it at the same version, so the limit
        // applies to bisync alone.
        QTest::newRow("bisync on 1.60 leaves out empty dirs")
            << true << true << "" << 60
            << (head + QStringList{"--dry-run", "--resync", "--checksum", "--force", "--max-age=7d",
                                   "--max-depth=3", "--max-size=100M", "--exclude=*.iso", "--exclude=a b"});
        // With minor version 64 the flag comes back, placed between --force and --max-age.
        QTest::newRow("bisync on 1.64 takes empty dirs")
            << true << false << "" << 64
            << (head + QStringList{"--resync", "--checksum", "--force", "--create-empty-src-dirs", "--max-age=7d",
                                   "--max-depth=3", "--max-size=100M", "--exclude=*.iso", "--exclude=a b"});
    }
    void commandLine() {
        QFETCH(bool, bisync);
        QFETCH(bool, dryRun);
        QFETCH(QString, config);
        QFETCH(int, minor);
        QFETCH(QStringList, tail);
        API::SyncOptions o;
        o.checksum = true;
        o.createEmptySrcDirs = true;
        o.maxAge = QStringLiteral("7d");
        o.maxDepth = QStringLiteral("3");
        o.maxSize = QStringLiteral("100");
        // The two literal true values are resync and force. The exclude rules come from the
        // separate list here, not from the options, and "a b" must stay one argument with its
        // space and no quotes.
        const auto r = API::syncCommandArgs(QStringLiteral("src:"), QStringLiteral("/dst"), config, bisync, dryRun,
                                            true, true, o, QStringList{"*.iso", "a b"},
                                            API::CommandLineFeatures::forVersion(1, minor, 0));
        QVERIFY(r.ok());
        QCOMPARE(r.args, QStringList({"src:", "/dst"}) + tail);
    }

    void noExcludeListSendsNoExcludes() {
        const auto r = API::syncCommandArgs(QStringLiteral("a"), QStringLiteral("b"), {}, false, false, false, false,
                                            API::SyncOptions{}, std::nullopt, {});
        // Two paths and the six fixed flags make 8, so a missing exclude list adds nothing.
        QCOMPARE(r.args.size(), 8);
        QCOMPARE(dump(API::coreCommandBody(QStringLiteral("sync"), r.args)).left(60),
                 QString::fromLatin1("{\"command\":\"sync\",\"arg\":[\"a\",\"b\",\"--transfers=4\",\"--multi-th"));
        // An empty argument list still yields "arg":[], and the command is sent as a synchronous
        // call that returns its output as a stream.
        QVERIFY(dump(API::coreCommandBody(QStringLiteral("sync"), {}))
                    .endsWith(QString::fromLatin1("\"arg\":[],\"_async\":false,\"returnType\":\"STREAM\"}")));
    }

    void dedupeArgumentsNameTheConfigurationFile() {
        const QStringList base{"gd:a/b", "--dedupe-mode=rename", "--use-json-log=true", "--log-level=DEBUG"};
        QCOMPARE(API::dedupeCommandArgs(QStringLiteral("gd:a/b"), {}), base);
        // The configuration flag comes last and its path keeps the space unquoted, since arguments
        // travel as a list and no shell splits them.
        QCOMPARE(API::dedupeCommandArgs(QStringLiteral("gd:a/b"), QStringLiteral("/etc/my rclone.conf")),
                 base + QStringList{"--config=/etc/my rclone.conf"});
    }

    void streamOutcome_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << QByteArray(kStreamSuccess) << false << QString();
        QTest::newRow("failure") << QByteArray(kStreamFailure) << true << QStringLiteral("exit status 3");
        QTest::newRow("status only") << QByteArray(kStreamStatusOnly) << true << QStringLiteral("Status Code: 500");
        QTest::newRow("no closing object") << QByteArray(kStreamNoClosing) << false << QString();
        // An empty body has no closing object either, so it counts as no failure and gives no
        // error text.
        QTest::newRow("empty") << QByteArray() << false << QString();
    }
    void streamOutcome() {
        QFETCH(QByteArray, body);
        QFETCH(bool, failed);
        QFETCH(QString, error);
        const auto r = API::commandStreamOutcome(body);
        QCOMPARE(r.failed, failed);
        QCOMPARE(r.error, error);
    }
};

QTEST_GUILESS_MAIN(TestApiBodies)
#include "tst_api_bodies.moc"
