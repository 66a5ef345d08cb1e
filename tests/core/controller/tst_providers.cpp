/*
 * Loads the provider list from a running rclone and from servers that fail, then checks the list,
 * the fetching flag, the last error and the changed signal. Providers is given no address: it asks
 * the connection selected in ConnectionController, so a server must be started and selected before
 * a fetch. That selection is shared by the whole process, while the servers and Providers objects
 * are local to a test. One test fails after a good load, to show that a filled list survives; the
 * other fails first, to show that a later load recovers.
 */
#include "controller/connection_controller.h"
#include "controller/providers.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "util/log.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace {

// The selection stays until it is replaced, and a Providers made earlier follows it: the first
// test moves the same object from rclone to the stub this way.
void select(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = QStringLiteral("secret");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

} // namespace

class TestProviders : public QObject {
    Q_OBJECT
private slots:
    void loadsAndAdjustsRealList() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        select(server.address());
        Providers providers;
        QSignalSpy spy(&providers, &Providers::changed);
        // A QCoro task runs at once up to its first wait, so the flag is already set on the next
        // line, before the event loop has delivered an answer.
        auto first = providers.fetchProviders();
        QVERIFY(providers.isFetching());
        // A second load while the first waits returns at once and changes nothing.
        QCoro::waitFor(providers.fetchProviders());
        QVERIFY(providers.providers().isEmpty());
        QCoro::waitFor(std::move(first));
        QVERIFY(!providers.isFetching());
        // Two calls but one signal: the call that found a load running did not announce anything.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(providers.providers().size(), 46);  // rclone 1.60.1

        const ProviderItem* s3 = providers.provider(QStringLiteral("s3"));
        QVERIFY(s3);
        QVERIFY(s3->option(QStringLiteral("provider"))->required);
        const Option* bucket = s3->option(QStringLiteral("no_check_bucket"));
        // The option counts as changed though nobody edited it. RemoteController writes only
        // changed options, so the adjusted default goes into a new remote.
        QVERIFY(bucket && !bucket->advanced && bucket->changed);
        QCOMPARE(bucket->defaultStr, QStringLiteral("true"));
        QCOMPARE(ProviderItem::copy(*s3).option(QStringLiteral("no_check_bucket"))->text, QStringLiteral("true"));

        const ProviderItem* dropbox = providers.provider(QStringLiteral("dropbox"));
        QVERIFY(dropbox);
        QCOMPARE(dropbox->options.last().name, QStringLiteral("dropbox_business"));
        QVERIFY(dropbox->option(QStringLiteral("client_id"))->advanced);
        QVERIFY(dropbox->option(QStringLiteral("client_secret"))->advanced);
        const ProviderItem* drive = providers.provider(QStringLiteral("drive"));
        QVERIFY(drive->option(QStringLiteral("client_id"))->advanced);
        for (const ProviderItem& p : providers.providers())
            for (const Option& o : p.options)
                QVERIFY2(!o.help.contains(QLatin1Char('\n')), qPrintable(p.name + "." + o.name));

        // A refusing server leaves the list as it was.
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponse({500, R"({"error":"x"})"});
        select(stub.address());
        // Emptied so that the line looked for below can only come from this load.
        Global::logger().clear();
        QCoro::waitFor(providers.fetchProviders());
        QCOMPARE(providers.providers().size(), 46);
        bool line = false;
        for (const LogEntry& e : Global::logger().entries())
            line = line || e.message == QLatin1String("Failed to fetch providers. Status Code: 500");
        QVERIFY(line);
        // So does an answer with an unreadable entry.
        stub.setResponse({200, R"({"providers":[{"Name":"x","Description":"d"},{"Name":3}]})"});
        // The first entry is readable, yet the count stays 46 instead of becoming 1: one bad entry
        // rejects the whole answer.
        QCoro::waitFor(providers.fetchProviders());
        QCOMPARE(providers.providers().size(), 46);
        // The flag must also fall after a failure, or later loads would return at once as if one
        // were running.
        QVERIFY(!providers.isFetching());
    }

    // A load that rclone refuses, does not answer or answers with something
    // else keeps the list, tells its listeners and says why; the next load
    // that succeeds clears the reason.
    void aFailedLoadSaysWhy_data() {
        QTest::addColumn<int>("fault");  // 0: refused, 1: no answer, 2: not rclone's answer
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << 0 << QStringLiteral("status 503: busy");
        QTest::newRow("no answer") << 1 << QString();
        QTest::newRow("not rclone") << 2 << QStringLiteral("no \"providers\" list");
    }
    void aFailedLoadSaysWhy() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        const QList<QByteArray> path{"/config/providers"};
        // The id is kept so that the fault can be lifted later. In row 0 the status 503 and the
        // body's "busy" come back joined as "status 503: busy".
        const int id = fault == 0   ? proxy.addFault({.kind = RcProxy::FaultKind::status, .paths = path, .status = 503,
                                                      .body = R"({"error":"busy","status":503})"})
                       : fault == 1 ? proxy.closeConnections(path)
                                    : proxy.answerNonRclone(path);

        Providers providers;
        QSignalSpy spy(&providers, &Providers::changed);
        QCoro::waitFor(providers.fetchProviders());
        // Listeners are told of a failed load too, though the list did not change.
        QCOMPARE(spy.count(), 1);
        QVERIFY(providers.providers().isEmpty());
        QVERIFY(!providers.lastError().isEmpty());
        // The row without an answer gives no text to match, so there only a non-empty error is
        // required.
        if (!reason.isEmpty())
            QVERIFY2(providers.lastError().contains(reason), qPrintable(providers.lastError()));

        // The proxy keeps its address and now passes the request on to rclone, so the selection
        // can stay.
        proxy.removeFault(id);
        QCoro::waitFor(providers.fetchProviders());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(providers.providers().size(), 46);
        QVERIFY(providers.lastError().isEmpty());
    }
};

// Supplies the event loop that the requests wait in, without a GUI.
QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
