/*
 * Runs the usage event collector and the start-up record sender against a local HTTP stub and
 * checks what arrives there and what stays queued. Each test gets fresh preferences and a fresh
 * stub, and config() ties a collector to both. Events go from logEvent into a queue, sendData
 * posts them as one gzip-packed JSON batch, and only an accepted batch leaves the queue. The
 * start-up sender instead posts a single plain JSON record with its hash inside. Both take the
 * installation id from the same preferences.
 */
#include "model/global.h"
#include "support/http_stub.h"
#include "support/temp_prefs.h"
#include "util/analytics/startup_record.h"
#include "util/analytics/usage_data_collector.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTest>
#include <zlib.h>

namespace {
// Unpacks one whole gzip stream. Damaged or cut-off data gives an empty array, so callers can tell
// failure by isEmpty().
QByteArray gunzip(const QByteArray& data) {
    z_stream zs{};
    // 15 is the largest window size, and adding 16 makes zlib expect a gzip header instead of its
    // own, so any other wrapping fails.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return {};
    QByteArray out;
    char buf[4096];
    // The cast is needed because zlib's input pointer is not const by default; inflate only reads
    // from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    // Each pass yields up to 4096 bytes: 10000 bytes of output come as 4096, 4096 and 1808. Input
    // that ends early makes inflate return an error code once it can get no further, which ends
    // the loop.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    // Only a stream that reached its end marker counts; partial output is thrown away.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Lists keys in the order they were written. That works because ordered_json keeps insertion
// order, where the plain json type would sort them.
std::vector<std::string> keysOf(const nlohmann::ordered_json& o) {
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// An address where nothing listens.
QString deadAddress() {
    // Port 0 lets the system choose a free port; closing the server then leaves that number with
    // no listener, so connecting to it should fail.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}
} // namespace

// Collectors hold a bare pointer to the preferences, so they are made as locals in the tests and
// are gone before cleanup() frees what they point to.
class TestUsageDataCollector : public QObject {
    Q_OBJECT
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<HttpStub> m_stub;

    UsageDataCollector::Config config(const QString& base) {
        UsageDataCollector::Config c;
        c.serverBase = base;
        c.prefs = &m_prefs->prefs();
        // Small values keep the tests quick: waits between attempts count in units of 20 ms, and
        // one attempt may last 2 seconds. Tests about time limits override them.
        c.retryDelayUnitMs = 20;
        c.attemptTimeoutMs = 2000;
        return c;
    }

private slots:
    void init() {
        m_prefs = std::make_unique<TempPrefs>();
        m_stub = std::make_unique<HttpStub>();
        QVERIFY(m_stub->listen());
    }
    void cleanup() {
        m_stub.reset();
        m_prefs.reset();
    }

    // Uses the shared instances, which take their settings from the build, and so holds only for a
    // build with no server address.
    void defaultBuildCollectsAndSendsNothing() {
        QCOMPARE(analyticsServerBase(), QString());
        QVERIFY(analyticsSigningKey().isEmpty());
        UsageDataCollector& c = UsageDataCollector::instance();
        QVERIFY(!c.isEnabled());
        QVERIFY(!c.timerActive());
        c.logEvent(QStringLiteral("click_about"));
        // A disabled collector drops the event at once instead of queueing it for later.
        QCOMPARE(c.queuedCount(), 0);
        QCoro::waitFor(c.sendData());
        QCoro::waitFor(c.sendDataOnClose());
        QVERIFY(!StartupRecordSender::instance().isEnabled());
        // Zero means no request was made; otherwise the HTTP status comes back, as startupRecord()
        // shows with 500.
        QCOMPARE(QCoro::waitFor(StartupRecordSender::instance().sendStartupEvent({QStringLiteral("drive")})),
                 0);
        StartupRecordSender::instance().start([] { return QStringList(); });
        QVERIFY(!StartupRecordSender::instance().isScheduled());
        // An explicitly empty address behaves the same.
        UsageDataCollector empty(config(QString()));
        empty.logEvent(QStringLiteral("click_about"));
        QCOMPARE(empty.queuedCount(), 0);
        QCOMPARE(m_stub->received().size(), 0);
    }

    void uploadIsGzipOfOrderedJson() {
        UsageDataCollector c(config(m_stub->address()));
        QVERIFY(c.isEnabled());
        QVERIFY(c.timerActive());
        QCOMPARE(c.serverUrl().path(), QStringLiteral("/analytics"));
        c.logEvent(QStringLiteral("click_about"));
        // An empty object is not the same as no parameters: this event keeps an empty "parameters"
        // key, while the one before has no such key.
        c.logEvent(QStringLiteral("show_dry_run_details_dlg"), nlohmann::ordered_json::object());
        c.logEvent(QStringLiteral("on_run_sync"), {{"src", "gdrive"}, {"dst", "local"}, {"1_to_n", false}});
        QCoro::waitFor(c.sendData());

        QCOMPARE(m_stub->received().size(), 1);
        const HttpStub::Received& r = m_stub->received().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/analytics"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Content-Encoding"), QByteArray("gzip"));
        // The hash covers the compressed bytes as sent, not the JSON inside, and is written as
        // lower-case hex. Without a signing key it is plain SHA-256.
        QCOMPARE(r.header("X-Security-Hash"),
                 QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex());
        QVERIFY(r.body.startsWith("\x1f\x8b\x08")); // gzip header, deflate

        const QByteArray json = gunzip(r.body);
        QVERIFY(!json.isEmpty());
        const nlohmann::ordered_json batch = nlohmann::ordered_json::parse(json.toStdString());
        QVERIFY(batch.is_array());
        QCOMPARE(int(batch.size()), 3);
        const std::vector<std::string> plain{"uniqueId", "sessionId", "timestamp", "event"};
        const std::vector<std::string> withParams{"uniqueId", "sessionId", "timestamp", "event",
                                                  "parameters"};
        QVERIFY(keysOf(batch[0]) == plain);
        QVERIFY(keysOf(batch[1]) == withParams);
        QVERIFY(batch[1]["parameters"].is_object() && batch[1]["parameters"].empty());
        // Comparing the dumped text also checks that the parameters keep the order in which the
        // caller gave them.
        QCOMPARE(batch[2]["parameters"].dump(),
                 std::string(R"({"src":"gdrive","dst":"local","1_to_n":false})"));
        QCOMPARE(batch[0]["event"].get<std::string>(), std::string("click_about"));
        QCOMPARE(QString::fromStdString(batch[0]["sessionId"].get<std::string>()), Global::sessionId());
        const QString stamp = QString::fromStdString(batch[0]["timestamp"].get<std::string>());
        // UTC time with exactly three digits of milliseconds, such as 2024-01-02T03:04:05.678Z.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                     .match(stamp)
                     .hasMatch(),
                 qPrintable(stamp));

        // Accepted: the uploaded events are gone, and nothing is sent again.
        QCOMPARE(c.queuedCount(), 0);
        QCoro::waitFor(c.sendData());
        QCOMPARE(m_stub->received().size(), 1);
    }

    void textThatIsNotUtf8DoesNotBlockUploads() {
        UsageDataCollector c(config(m_stub->address()));
        // The byte 0xff can never occur in UTF-8, and the JSON library's dump() throws on it by
        // default. One such event must not hold up the queue, so the batch still has to go out and
        // be removed.
        c.logEvent(QStringLiteral("on_new_remote"), {{"remote", std::string("bad\xff")}});
        QCoro::waitFor(c.sendData());
        QCOMPARE(m_stub->received().size(), 1);
        QCOMPARE(c.queuedCount(), 0);
    }

    void installationIdIsMadeOnceAndKept() {
        UsageDataCollector c(config(m_stub->address()));
        // Building a collector does not create the id; the first logged event does, and stores it
        // in the preferences.
        QVERIFY(!m_prefs->prefs().contains(QStringLiteral("installation_id")));
        c.logEvent(QStringLiteral("a"));
        const QString id = m_prefs->prefs().getString(QStringLiteral("installation_id"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(id).hasMatch());
        c.logEvent(QStringLiteral("b"));
        // A second collector on the same preferences stands for a later start of the program and
        // must pick up the stored id.
        UsageDataCollector later(config(m_stub->address()));
        later.logEvent(QStringLiteral("c"));
        QCOMPARE(QString::fromStdString(c.queuedEvents()[1]["uniqueId"].get<std::string>()), id);
        QCOMPARE(QString::fromStdString(later.queuedEvents()[0]["uniqueId"].get<std::string>()), id);
    }

    void rejectedUploadKeepsTheEvents_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        // Only 200 counts as accepted: 201 and 204 are treated like the 500, although HTTP classes
        // them as success.
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void rejectedUploadKeepsTheEvents() {
        QFETCH(int, status);
        m_stub->setResponse({status, "{}", false});
        UsageDataCollector c(config(m_stub->address()));
        c.logEvent(QStringLiteral("a"));
        c.logEvent(QStringLiteral("b"));
        QCoro::waitFor(c.sendData());
        // One sendData() call makes three attempts before giving up, and both events then remain
        // for a later upload.
        QCOMPARE(m_stub->received().size(), 3);
        QCOMPARE(c.queuedCount(), 2);
        QVERIFY(!c.isUploading());
    }

    void unreachableServerKeepsTheEvents() {
        UsageDataCollector c(config(deadAddress()));
        c.logEvent(QStringLiteral("a"));
        QCoro::waitFor(c.sendData());
        // A failed connection is handled like a refusal: the event stays and the uploading state
        // is cleared, so a later call can try again.
        QCOMPARE(c.queuedCount(), 1);
        QVERIFY(!c.isUploading());
    }

    void acceptedOnRetryRemovesOnlyWhatWasSent() {
        UsageDataCollector c(config(m_stub->address()));
        // The first attempt is refused; an event is recorded while the upload
        // waits to try again.
        m_stub->setResponder([this, &c](const HttpStub::Received&) {
            // The stub has already listed the current request when it asks for a response, so a
            // size of 1 means the first attempt.
            if (m_stub->received().size() == 1) {
                c.logEvent(QStringLiteral("during the wait"));
                return HttpStub::Response{500, "{}", false};
            }
            return HttpStub::Response{200, "{}", false};
        });
        c.logEvent(QStringLiteral("first"));
        // The task starts running at the call, not when awaited, so isUploading() is already true
        // on the next line. It is kept so that it can be awaited further down.
        QCoro::Task<void> upload = c.sendData();
        QVERIFY(c.isUploading());
        // A second upload does not start while one runs.
        QCoro::waitFor(c.sendData());
        QCoro::waitFor(std::move(upload));
        // Two requests are the refused attempt and its retry; the overlapping sendData() added
        // none.
        QCOMPARE(m_stub->received().size(), 2);
        // Only the events in the sent batch are removed. The queue held "first" and "during the
        // wait" when the 200 came, and just "first" was dropped, so clearing the whole queue would
        // lose an event.
        QCOMPARE(c.queuedCount(), 1);
        QCOMPARE(c.queuedEvents()[0]["event"].get<std::string>(), std::string("during the wait"));
        // The next upload carries only the remaining event.
        QCoro::waitFor(c.sendData());
        QCOMPARE(m_stub->received().size(), 3);
        const nlohmann::ordered_json last =
            nlohmann::ordered_json::parse(gunzip(m_stub->received().last().body).toStdString());
        QCOMPARE(int(last.size()), 1);
        QCOMPARE(c.queuedCount(), 0);
    }

    void queueIsBounded() {
        UsageDataCollector::Config cfg = config(m_stub->address());
        cfg.maxQueuedEvents = 5;
        UsageDataCollector c(cfg);
        for (int i = 0; i < 8; ++i)
            c.logEvent(QStringLiteral("e%1").arg(i));
        // When full, the queue drops its oldest event: of e0 to e7 with a limit of 5, e0, e1 and
        // e2 go and e3 to e7 stay.
        QCOMPARE(c.queuedCount(), 5);
        QCOMPARE(c.queuedEvents().first()["event"].get<std::string>(), std::string("e3"));
        QCOMPARE(c.queuedEvents().last()["event"].get<std::string>(), std::string("e7"));
    }

    void silentServerIsGivenUp() {
        // With true as the last field the stub takes the request but leaves it without an answer,
        // so only a time limit can end the attempt.
        m_stub->setResponse({200, "{}", true});
        UsageDataCollector::Config cfg = config(m_stub->address());
        cfg.attemptTimeoutMs = 150;
        UsageDataCollector c(cfg);
        c.logEvent(QStringLiteral("a"));
        QCoro::waitFor(c.sendData());
        QCOMPARE(m_stub->received().size(), 3); // each attempt ended by the time limit, then tried again
        QCOMPARE(c.queuedCount(), 1);
    }

    void quitFlushIsBoundedAndStopsTheTimer() {
        m_stub->setResponse({200, "{}", true});
        UsageDataCollector::Config cfg = config(m_stub->address());
        // One attempt could last 60 seconds, far beyond the 400 ms budget for the whole flush, so
        // only the budget can end it in time.
        cfg.attemptTimeoutMs = 60000;
        cfg.closeBudgetMs = 400;
        UsageDataCollector c(cfg);
        c.logEvent(QStringLiteral("on_process_main_app_quit"));
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(c.sendDataOnClose());
        // The bound is loose enough for a slow machine, yet well under the 60 seconds an attempt
        // would take without the budget.
        QVERIFY2(t.elapsed() < 20000, "the quit flush ignored its budget");
        QVERIFY(!c.timerActive());
        // Running out of budget does not discard the event, and the request seen below shows that
        // an upload was really tried.
        QCOMPARE(c.queuedCount(), 1);
        QVERIFY(m_stub->received().size() >= 1);
    }

    void quitFlushSendsTheQueue() {
        UsageDataCollector c(config(m_stub->address()));
        c.logEvent(QStringLiteral("click_about"));
        // Logged before the flush, so the quit event travels in the same batch as what was already
        // queued, at index 1.
        c.logEvent(QStringLiteral("on_process_main_app_quit"));
        QCoro::waitFor(c.sendDataOnClose());
        QVERIFY(!c.timerActive());
        QCOMPARE(m_stub->received().size(), 1);
        const nlohmann::ordered_json batch =
            nlohmann::ordered_json::parse(gunzip(m_stub->received().first().body).toStdString());
        QCOMPARE(batch[1]["event"].get<std::string>(), std::string("on_process_main_app_quit"));
        QCOMPARE(c.queuedCount(), 0);
    }

    void signingKeyIsUsedWhenConfigured() {
        UsageDataCollector::Config cfg = config(m_stub->address());
        cfg.signingKey = "build-key";
        UsageDataCollector c(cfg);
        c.logEvent(QStringLiteral("a"));
        QCoro::waitFor(c.sendData());
        const HttpStub::Received& r = m_stub->received().first();
        // With a key set, the same header carries an HMAC-SHA-256 of the compressed body instead
        // of the plain hash.
        QCOMPARE(r.header("X-Security-Hash"),
                 QMessageAuthenticationCode::hash(r.body, "build-key", QCryptographicHash::Sha256).toHex());
    }

    // ---- start-up record ----

    void startupRecord_data() {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("remotes");
        QTest::newRow("none") << QStringList() << QString();
        // The remote types are joined by commas without spaces, and a type used twice is listed
        // twice.
        QTest::newRow("repeats kept")
            << QStringList{"drive", "drive", "local"} << QStringLiteral("drive,drive,local");
    }
    void startupRecord() {
        QFETCH(QStringList, types);
        QFETCH(QString, remotes);
        // A failing status shows two things at once: it is handed back to the caller, and it does
        // not lead to the retries that event uploads make.
        m_stub->setResponse({500, "{}", false});
        StartupRecordSender::Config cfg;
        cfg.serverBase = m_stub->address();
        cfg.prefs = &m_prefs->prefs();
        StartupRecordSender s(cfg);
        QCOMPARE(QCoro::waitFor(s.sendStartupEvent(types)), 500);
        QCOMPARE(m_stub->received().size(), 1); // no retry
        const HttpStub::Received& r = m_stub->received().first();
        QCOMPARE(r.path, QByteArray("/telemetry"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // Parsed straight from the body, since this record is sent uncompressed, unlike the event
        // batches.
        const nlohmann::ordered_json rec = nlohmann::ordered_json::parse(r.body.toStdString());
        // The order matters: the hash has to be the last key, or cutting the text at it below
        // would lose other fields.
        QVERIFY(keysOf(rec) == (std::vector<std::string>{"event", "uniqueId", "version", "os", "remotes",
                                                         "security_request_hash"}));
        QCOMPARE(rec["event"].get<std::string>(), std::string("startup"));
        QCOMPARE(QString::fromStdString(rec["remotes"].get<std::string>()), remotes);
        QCOMPARE(QString::fromStdString(rec["version"].get<std::string>()), Global::appVersion());
        // No event was logged in this test, so the sender must have created and stored the
        // installation id itself.
        QCOMPARE(QString::fromStdString(rec["uniqueId"].get<std::string>()),
                 m_prefs->prefs().getString(QStringLiteral("installation_id")));
        // The hash covers the record as sent, up to the hash itself: without a
        // signing key, the plain SHA-256 of that text.
        const qsizetype hashAt = r.body.indexOf(",\"security_request_hash\":");
        QVERIFY(hashAt > 0);
        // The cut removes the comma and the hash, and the brace closes the object again:
        // {"a":1,"security_request_hash":"x"} becomes {"a":1}.
        const QByteArray covered = r.body.left(hashAt) + '}';
        QCOMPARE(QByteArray::fromStdString(rec["security_request_hash"].get<std::string>()),
                 QCryptographicHash::hash(covered, QCryptographicHash::Sha256).toHex());
    }

    // Published test values: SHA-256 of "abc" (FIPS 180-2) without a key,
    // HMAC-SHA-256 with the key "Jefe" (RFC 4231, test case 2) with one.
    void integrityValuesOfKnownTexts() {
        QCOMPARE(requestIntegrityValue("abc", {}),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(requestIntegrityValue("what do ya want for nothing?", "Jefe"),
                 QStringLiteral("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    }

    void startupRecordRepeatsWithFreshRemotes() {
        StartupRecordSender::Config cfg;
        cfg.serverBase = m_stub->address();
        cfg.prefs = &m_prefs->prefs();
        cfg.intervalMs = 100;
        StartupRecordSender s(cfg);
        int calls = 0;
        // The list grows with each call, so the records differ: the first call gives "s3", the
        // second "s3,s3". A sender that kept its first list would send "s3" again.
        s.start([&calls] {
            ++calls;
            QStringList types;
            for (int i = 0; i < calls; ++i)
                types << QStringLiteral("s3");
            return types;
        });
        QVERIFY(s.isScheduled());
        // At least two, because a third record may arrive before the check runs; index 1 is the
        // second record either way.
        QTRY_VERIFY(m_stub->received().size() >= 2);
        const nlohmann::ordered_json second =
            nlohmann::ordered_json::parse(m_stub->received()[1].body.toStdString());
        QCOMPARE(second["remotes"].get<std::string>(), std::string("s3,s3"));
    }
};

QTEST_GUILESS_MAIN(TestUsageDataCollector)
#include "tst_usage_data_collector.moc"
