/*
 * Checks how FetchRemoteList loads, sorts and keeps the list of remotes, and what it says when
 * rclone refuses, does not answer or answers with something else. The static helpers are tested on
 * plain values; the loads run against a real rclone started by the test, in several tests with
 * RcProxy in between to count requests and inject faults. A load takes no address: it goes to the
 * selection held by the ConnectionController singleton, so a test must set that before it loads.
 * The remotes and their settings are there when a load has answered, while features are filled
 * into the same items later, so those checks have to wait.
 */
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Nothing listens on port 1 (a port freed by this test could be taken by another test's server).
const QString kNoServer = QStringLiteral("http://127.0.0.1:1");

// The selection is shared by the whole process and outlives the test that made it, so a test that
// loads has to make its own first.
void select(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = QStringLiteral("secret");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

// Keeps the order of the items, so a comparison with a list of names checks the sorting as well as
// which remotes are there.
QStringList names(const QList<RemoteItemPtr>& items) {
    QStringList n;
    for (const auto& i : items)
        n << i->currentRemoteName;
    return n;
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which QTest then runs once
// for each row.
class TestFetchRemoteList : public QObject {
    Q_OBJECT
private slots:
    void sorting_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QStringList>("sorted");
        // The type outranks the name: c is an alias and goes first although its name is last, then
        // the two others follow by name.
        QTest::newRow("alias first") << QStringList{"b", "A", "c"} << QStringList{"drive", "drive", "alias"}
                                     << QStringList{"c", "A", "b"};
        // The alias type is recognised whatever its case, so z of type "Alias" still goes before
        // a.
        QTest::newRow("capital Alias type") << QStringList{"a", "z"} << QStringList{"s3", "Alias"} << QStringList{"z", "a"};
        // With equal types the names alone decide, compared by character code: B (66), C (67), a
        // (97), b (98). A comparison without case would put a first.
        QTest::newRow("upper case first") << QStringList{"b", "C", "a", "B"} << QStringList{"x", "x", "x", "x"}
                                          << QStringList{"B", "C", "a", "b"};
    }
    void sorting() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, types);
        QFETCH(QStringList, sorted);
        QList<RemoteItemPtr> items;
        // The two columns are parallel: types[i] belongs to names[i], so a row needs at least as
        // many types as names.
        for (int i = 0; i < names.size(); ++i)
            items << RemoteItemPtr::create(names[i], types[i]);
        FetchRemoteList::sortItems(items);
        // The leading :: is needed because the fetched column called names hides the helper
        // function here.
        QCOMPARE(::names(items), sorted);
    }

    void itemFromDetails() {
        QVERIFY(!FetchRemoteList::itemFromDetails(QJsonObject()));  // a failed "config/get"
        // A type that is present but not a string gives no item, while a missing type, as in the
        // next case, gives an item of type "unknown".
        QVERIFY(!FetchRemoteList::itemFromDetails(QJsonObject{{"remoteName", "x"}, {"type", 3}}));
        const auto item = FetchRemoteList::itemFromDetails(QJsonObject{{"remoteName", "x"}});
        QCOMPARE(item->type, QStringLiteral("unknown"));
        // The optional holds an empty string; it is not an empty optional, and the two would not
        // compare equal.
        QCOMPARE(item->provider, std::optional<QString>(QString()));
        const auto s3 = FetchRemoteList::itemFromDetails(
            QJsonObject{{"remoteName", "w"}, {"type", "s3"}, {"provider", "Wasabi"}, {"access_key_id", "k"}});
        QCOMPARE(s3->provider, std::optional<QString>(QStringLiteral("Wasabi")));
        QCOMPARE(s3->getOption("access_key_id").toString(), QStringLiteral("k"));
        // The icon follows the provider when there is one, not the type s3. Just the end of the
        // path is checked.
        QVERIFY(s3->getIconPath().endsWith(QLatin1String("/Wasabi.svg")));
    }

    void stateText() {
        QCOMPARE(remoteListStateToString(RemoteListState::loading), QStringLiteral("RemoteListState.loading"));
    }

    void loadsFromRclone() {
        RcloneServer server;
        // The configuration is written and closed before the server starts, so rclone finds the
        // whole file when it reads it.
        QFile conf(server.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[loc]\ntype = local\n\n[Mem]\ntype = memory\n\n[al]\ntype = alias\nremote = %1\n")
                       .arg(server.dataDir())
                       .toUtf8());
        conf.close();
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        select(server.address());

        FetchRemoteList list;
        QSignalSpy spy(&list, &FetchRemoteList::changed);
        QCOMPARE(list.state(), RemoteListState::initial);
        // A QCoro task runs at once up to its first suspension, so the state is already loading
        // when the call returns. The task is kept to be waited for after the second call has been
        // refused.
        auto first = list.fetchAllRemoteDetails();
        QCOMPARE(list.state(), RemoteListState::loading);
        // A second load while the first runs is refused and changes nothing.
        QVERIFY(!QCoro::waitFor(list.fetchAllRemoteDetails()));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QCOMPARE(list.state(), RemoteListState::success);
        // Two signals for two calls: the refused load emitted none.
        QCOMPARE(spy.count(), 2);  // loading, success
        // The alias leads, then capital M (77) sorts before small l (108).
        QCOMPARE(names(list.remoteItems()), (QStringList{"al", "Mem", "loc"}));

        const RemoteItemPtr al = list.getRemoteItem(QStringLiteral("al"));
        QVERIFY(al);
        QCOMPARE(al->type, QStringLiteral("alias"));
        QCOMPARE(al->getOption(QStringLiteral("remote")).toString(), server.dataDir());
        QVERIFY(!list.getRemoteItem(QStringLiteral("mem")));  // case counts
        // Without a provider the icon is named after the type.
        QCOMPARE(list.getRemoteItem(QStringLiteral("loc"))->getIconPath(),
                 QStringLiteral("assets/images/remote_icons/local.svg"));

        // Features arrive later, on the items themselves.
        const RemoteItemPtr mem = list.getRemoteItem(QStringLiteral("Mem"));
        QTRY_VERIFY(mem->features.has_value());
        QVERIFY(mem->features->value("BucketBased").toBool());
        // False is an answer here: the features were read and do not offer public links. An empty
        // optional would mean not known.
        QCOMPARE(mem->getFeature(), std::optional<bool>(false));
        QTRY_VERIFY(list.getRemoteItem(QStringLiteral("loc"))->features.has_value());
        // The features of all three items are awaited before the spy is cleared, so no features
        // request of the first load is still open while the next signals are counted.
        QTRY_VERIFY(al->features.has_value());

        // A reload asked for while a load runs waits for it and then loads again.
        spy.clear();
        auto running = list.fetchAllRemoteDetails();
        // It has to be called while the load above still runs. Where a second
        // fetchAllRemoteDetails would answer false, reload ends true after a load of its own.
        auto again = list.reload();
        QVERIFY(QCoro::waitFor(std::move(running)));
        QVERIFY(QCoro::waitFor(std::move(again)));
        QCOMPARE(spy.count(), 4);  // loading, success, loading, success
        QCOMPARE(list.state(), RemoteListState::success);

        // An unreachable server: error, the list stays.
        select(kNoServer);
        QVERIFY(!QCoro::waitFor(list.fetchAllRemoteDetails()));
        QCOMPARE(list.state(), RemoteListState::error);
        QCOMPARE(list.remoteItems().size(), 3);
    }

    // A refused "config/listremotes" (401 after a password change, 500) is a
    // failed load with its reason, not "no remotes": the list stays; the next
    // load that rclone answers replaces it.
    void aRefusedListIsAFailureAndTheListStays_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        const AppLocalizations& t = AppLocalizations::current();
        // The expected texts come from the current localisation, so the rows hold in any language.
        // 401 and 403 share one text about the account; 500 has another.
        QTest::newRow("account refused") << 401 << t.remoteListAccountRefused(401);
        QTest::newRow("forbidden") << 403 << t.remoteListAccountRefused(403);
        QTest::newRow("server error") << 500 << t.remoteListRefused(500);
    }
    void aRefusedListIsAFailureAndTheListStays() {
        QFETCH(int, status);
        QFETCH(QString, reason);
        RcloneServer server;
        QFile conf(server.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[one]\ntype = memory\n\n[two]\ntype = memory\n");
        conf.close();
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        // Built by hand instead of with select(), because the proxy's address has to go with the
        // user and password of the server behind it.
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        FetchRemoteList list;
        // No rule is set yet, so this load passes through the proxy and gives the list that the
        // refused load must keep.
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        QCOMPARE(names(list.remoteItems()), (QStringList{"one", "two"}));
        QVERIFY(list.lastError().isEmpty());

        // The rule captures this by reference, so flipping it later lets requests through without
        // setting a new rule.
        bool refusing = true;
        proxy.setRule([&refusing, status](const RcProxy::Request& r) {
            if (refusing && r.path == "/config/listremotes")
                return RcProxy::Answer{status, QByteArray(R"({"error":"refused","status":)") +
                                                   QByteArray::number(status) + "}"};
            return RcProxy::Answer{};
        });
        QSignalSpy spy(&list, &FetchRemoteList::changed);
        QVERIFY(!QCoro::waitFor(list.fetchAllRemoteDetails()));
        // One request from the first load and one from the refused one: a refusal is not tried
        // again within the load.
        QCOMPARE(proxy.receivedCount("/config/listremotes"), 2);
        QCOMPARE(list.state(), RemoteListState::error);
        QCOMPARE(spy.count(), 2);  // loading, error
        QCOMPARE(list.lastError(), reason);
        QCOMPARE(names(list.remoteItems()), (QStringList{"one", "two"}));
        QVERIFY(list.getRemoteItem(QStringLiteral("one")));

        refusing = false;
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        QCOMPARE(list.state(), RemoteListState::success);
        // A load that succeeds also clears the reason left by the failed one.
        QVERIFY(list.lastError().isEmpty());
    }

    void featuresFetchedOnce() {
        select(kNoServer);
        FetchRemoteList list;
        auto item = RemoteItemPtr::create(QStringLiteral("x"), QStringLiteral("drive"));
        // fetchFeatures reports through the item: it fills in features, or leaves them unset and
        // gives featuresError.
        QCoro::waitFor(list.fetchFeatures(item));
        QVERIFY(!item->features);  // failed: unknown, not "none"
        QVERIFY(!item->featuresError.isEmpty());
        // PublicLink is the entry that getFeature reads.
        item->features = QJsonObject{{"PublicLink", true}};
        QCoro::waitFor(list.fetchFeatures(item));  // known: not asked again
        QCOMPARE(item->getFeature(), std::optional<bool>(true));
    }

    // One remote whose settings rclone does not give (refused, no answer, an
    // answer that is not rclone's) stays in a list that loaded: with what the
    // last load knew of it, or with its name only, and says why.
    void aRemoteWhoseSettingsCannotBeReadStaysListed_data() {
        QTest::addColumn<int>("fault");  // 0: refused with 500, 1: no answer, 2: not rclone's answer
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << 0 << QStringLiteral("status 500: settings broken");
        // The empty reason means that the text is not compared; the test then asks just for some
        // detailsError.
        QTest::newRow("no answer") << 1 << QString();
        QTest::newRow("not rclone") << 2 << QStringLiteral("not a JSON object");
    }
    void aRemoteWhoseSettingsCannotBeReadStaysListed() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        RcloneServer server;
        QFile conf(server.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The failing remote is the alias, so its place tells whether its type is known: first
        // when it is, sorted by name among the others when it is not.
        conf.write(QStringLiteral("[one]\ntype = memory\n\n[two]\ntype = alias\nremote = %1\n\n[three]\ntype = memory\n")
                       .arg(server.dataDir())
                       .toUtf8());
        conf.close();
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

        FetchRemoteList list;
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        QCOMPARE(names(list.remoteItems()), (QStringList{"two", "one", "three"}));
        QVERIFY(list.getRemoteItem(QStringLiteral("two"))->detailsError.isEmpty());

        bool failing = true;
        proxy.setRule([&failing, fault](const RcProxy::Request& r) {
            // Settings are asked for one remote at a time, with its name in the body, so the fault
            // can hit "two" alone.
            if (!failing || r.path != "/config/get" || r.body.value("name").toString() != QLatin1String("two"))
                return RcProxy::Answer{};
            if (fault == 0)
                return RcProxy::Answer{500, R"({"error":"settings broken","status":500})"};
            if (fault == 1)
                return RcProxy::Answer{RcProxy::kCloseConnection};
            // The status is 200, so the load has to judge the body as well to see that this is not
            // rclone's answer.
            return RcProxy::Answer{200, "<html>portal</html>", "text/html"};
        });
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        // Unlike a refused list of remotes, one remote's unreadable settings do not make the load
        // fail.
        QCOMPARE(list.state(), RemoteListState::success);
        QCOMPARE(names(list.remoteItems()), (QStringList{"two", "one", "three"}));
        const RemoteItemPtr kept = list.getRemoteItem(QStringLiteral("two"));
        QVERIFY(!kept->detailsError.isEmpty());
        if (!reason.isEmpty())
            QVERIFY2(kept->detailsError.contains(reason), qPrintable(kept->detailsError));
        // The last load's knowledge of it stays: type, settings.
        QCOMPARE(kept->type, QStringLiteral("alias"));
        QCOMPARE(kept->getOption(QStringLiteral("remote")).toString(), server.dataDir());
        QVERIFY(list.getRemoteItem(QStringLiteral("one"))->detailsError.isEmpty());

        // Never read before (another window's first load): its name only.
        FetchRemoteList fresh;
        QVERIFY(QCoro::waitFor(fresh.fetchAllRemoteDetails()));
        // Here "two" has no known type, so it loses the alias's first place and sorts by name:
        // one, three, two.
        QCOMPARE(names(fresh.remoteItems()), (QStringList{"one", "three", "two"}));
        const RemoteItemPtr bare = fresh.getRemoteItem(QStringLiteral("two"));
        QCOMPARE(bare->type, QStringLiteral("unknown"));
        QVERIFY(!bare->options);
        // The reason depends on the fault, not on what was known of the remote before.
        QCOMPARE(bare->detailsError, kept->detailsError);

        // rclone answers again: the next load reads it whole.
        failing = false;
        QVERIFY(QCoro::waitFor(fresh.fetchAllRemoteDetails()));
        QCOMPARE(fresh.getRemoteItem(QStringLiteral("two"))->type, QStringLiteral("alias"));
        QVERIFY(fresh.getRemoteItem(QStringLiteral("two"))->detailsError.isEmpty());
    }

    // Capabilities that rclone did not give stay unknown: public links are
    // still offered (rclone answers that request itself), and they are asked
    // again until known.
    void featuresThatCannotBeReadStayUnknown() {
        RcloneServer server;
        QFile conf(server.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[mem]\ntype = memory\n");
        conf.close();
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        RcProxy proxy(server.address());
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        // Set before the first load, because a load asks for the features by itself. The number
        // returned is the handle for removing this fault later.
        const int refusing = proxy.failWith(500, {"/operations/fsinfo"});

        FetchRemoteList list;
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        const RemoteItemPtr mem = list.getRemoteItem(QStringLiteral("mem"));
        // The load has answered before the features request ends, so the error has to be waited
        // for.
        QTRY_VERIFY(!mem->featuresError.isEmpty());
        QVERIFY(!mem->features);
        QCOMPARE(mem->getFeature(), std::optional<bool>());
        QVERIFY(mem->offersPublicLink());
        QVERIFY(mem->featuresError.contains(QLatin1String("status 500")));

        proxy.removeFault(refusing);
        // The same item is filled in, so the pointer taken before the fault was removed shows the
        // new features.
        QCoro::waitFor(list.fetchFeatures(mem));
        QVERIFY(mem->features);
        QVERIFY(mem->featuresError.isEmpty());
        QCOMPARE(mem->getFeature(), std::optional<bool>(false));  // the memory backend makes none
        QVERIFY(!mem->offersPublicLink());
        // One request refused during the load and one answered after it; nothing asked in between.
        QCOMPARE(proxy.receivedCount("/operations/fsinfo"), 2);
    }

    // No configuration is written here. A server without remotes must end in success with an empty
    // list, which is different from a load that failed.
    void emptyConfigGivesEmptySuccess() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        select(server.address());
        FetchRemoteList list;
        QVERIFY(QCoro::waitFor(list.fetchAllRemoteDetails()));
        QCOMPARE(list.state(), RemoteListState::success);
        QVERIFY(list.remoteItems().isEmpty());
    }
};

// The tests need an event loop for the network and the coroutines but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFetchRemoteList)
#include "tst_fetch_remote_list.moc"
