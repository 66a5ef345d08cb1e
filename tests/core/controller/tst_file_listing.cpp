/*
 * Runs the listing service against a real rclone over a small local tree, and against an HTTP stub
 * or a holding proxy where an answer must fail, change or come late. Before each test, init
 * installs an injected clock, waiter and timer starter, so back-off and cache expiry pass without
 * real time: waits are collected in m_waits, expiry callbacks in m_timers, and the clock moves
 * when a test moves m_now. The server a listing goes to is the one selected in
 * ConnectionController. Tests that replace the selection or the waiter leave it so, and rely on
 * init to set both again.
 */
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rclone_server.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {
// The name and password given here come out as a Basic Authorization header, which
// retriesUntilTheServerAnswers compares byte for byte.
ConnectionInfoPtr connectionTo(const QString& address, const QString& user, const QString& pass) {
    ConnectionInfo::Fields f;
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    f.useAccount = true;
    f.os = QStringLiteral("linux");
    return ConnectionInfo::create(f);
}

// A nullopt remote makes a folder that cannot be listed, as noRequestWithoutWork needs. Name,
// Parent and ID stay at their defaults.
FileItemPtr folderItem(std::optional<QString> remote, QString path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Size = -1;
    f->Remote = remote;
    f->Path = path;
    return f;
}

// Matches the start of the message only, so a prefix cut before its changing part counts several
// variants. init clears the logger, so the count covers the running test.
int countLog(const QString& prefix) {
    int n = 0;
    for (const auto& e : Global::logger().entries())
        n += e.message.startsWith(prefix) ? 1 : 0;
    return n;
}

// A failed QVERIFY here returns from this helper, not from the caller; Qt Test still marks the
// test as failed. The file is closed when f goes out of scope, so the bytes are written out by the
// time the caller goes on.
void touch(const QString& path, const QByteArray& data = "x") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class TestFileListing : public QObject {
    Q_OBJECT
    RcloneServer m_rclone;
    QString m_root;  // the listed folder as a path below "/"
    // The waits asked for between attempts, in microseconds: 1000000 is one second.
    QList<qint64> m_waits;
    QDateTime m_now;
    // Expiry callbacks in the order the cache started them. Nothing fires them but the test, by
    // index.
    QList<std::function<void()>> m_timers;

    void selectRclone() {
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(m_rclone.address(), m_rclone.user(), m_rclone.pass()));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_rclone.start(), qPrintable(m_rclone.lastError()));
        const QString dir = m_rclone.dataDir() + QStringLiteral("/tree");
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
        touch(dir + QStringLiteral("/plain.txt"), "hello");
        touch(dir + QStringLiteral("/10:30 notes.txt"));
        touch(dir + QStringLiteral("/brace}name{.txt"));
        touch(dir + QStringLiteral("/sub/inner.txt"));
        // Drops the leading slash, since the path is relative to the remote "/": a tree at
        // "/tmp/d/tree" is listed as "tmp/d/tree".
        m_root = dir.mid(1);
    }

    void init() {
        Global::logger().clear();
        // The cache belongs to the service, not to this object, so entries of an earlier test
        // would otherwise still be there to answer a listing.
        FileListingService::clearCache();
        m_waits.clear();
        m_timers.clear();
        m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        FileListingService::setClock([this] { return m_now; });
        // Returns at once after noting the wait, so a test with three failing attempts does not
        // spend the three seconds of back-off.
        FileListingService::setWaiter([this](qint64 us) -> QCoro::Task<void> {
            m_waits.append(us);
            co_return;
        });
        FileListingService::setTimerStarter([this](qint64 us, std::function<void()> fire) {
            // On a mismatch QCOMPARE returns from this lambda, so the callback is not stored and
            // the later checks on m_timers fail too.
            QCOMPARE(us, FileListingService::kCacheLifetimeUs);
            m_timers.append(std::move(fire));
        });
        selectRclone();
    }

    // The injected lambdas capture this object, so the service must drop them before the object is
    // destroyed.
    void cleanupTestCase() { FileListingService::resetTiming(); }

    // A remote gets one colon, whether or not its name brings one, while a root that ends in a
    // slash stays as it is. The "/" after the colon needs both the type "dropbox" and the business
    // option "true"; either alone gives the plain form.
    void fsText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("fs");
        QTest::newRow("unix root") << "/" << "" << "" << "/";
        QTest::newRow("drive root") << "C:/" << "" << "" << "C:/";
        QTest::newRow("remote") << "gdrive" << "drive" << "" << "gdrive:";
        QTest::newRow("has colon") << "gdrive:" << "drive" << "" << "gdrive:";
        QTest::newRow("dropbox business") << "db" << "dropbox" << "true" << "db:/";
        QTest::newRow("dropbox personal") << "db" << "dropbox" << "false" << "db:";
        QTest::newRow("not a dropbox") << "x" << "drive" << "true" << "x:";
        QTest::newRow("unknown remote") << "nobody" << "" << "" << "nobody:";
    }
    void fsText() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, business);
        QFETCH(QString, fs);
        // Stays null for the rows without a type, so roots and unknown remotes are worked out from
        // the name alone.
        RemoteItemPtr remote;
        if (!type.isEmpty()) {
            QJsonObject options{{"type", type}};
            // With an empty column the option is left out altogether, not set to an empty string.
            if (!business.isEmpty())
                options.insert("dropbox_business", business);
            remote = RemoteItemPtr::create(name, type, false, options);
        }
        QCOMPARE(FileListingService::determineFs(name, remote), fs);
    }

    void requestParts() {
        // The key is remote, path, folders-only and files-only joined by colons. The two flags are
        // part of it because they change the answer: a folders-only listing must not serve a full
        // one. A missing remote leaves its place empty.
        QCOMPARE(FileListingService::cacheKey(QString("work"), "", true, false), QStringLiteral("work::true:false"));
        QCOMPARE(FileListingService::cacheKey(std::nullopt, "a/b", false, true), QStringLiteral(":a/b:false:true"));
        // A flag that is off is left out of the options rather than sent as false.
        QCOMPARE(QJsonDocument(FileListingService::buildOptions(false, false)).toJson(QJsonDocument::Compact),
                 QByteArray("{\"showOrigIDs\":true}"));
        const QJsonObject both = FileListingService::buildOptions(true, true);
        QCOMPARE(both.value("dirsOnly"), QJsonValue(true));
        QCOMPARE(both.value("filesOnly"), QJsonValue(true));
        // There is one wait fewer than attempts, since none follows the last. Waits double from
        // one second and stop at five: for five attempts 1, 2, 4 and then 5 seconds, where
        // doubling would give 8.
        QCOMPARE(FileListingService::retryWaits(3), (QList<qint64>{1000000, 2000000}));
        QCOMPARE(FileListingService::retryWaits(5), (QList<qint64>{1000000, 2000000, 4000000, 5000000}));
        QVERIFY(FileListingService::retryWaits(1).isEmpty());
    }

    void listsARealFolder() {
        const FileItemPtr dir = folderItem(QString("/"), m_root);
        const FileListing listing = QCoro::waitFor(fetchChildFileItemsResult(dir, false));
        QVERIFY(listing.ok());
        QStringList names;
        for (const auto& item : listing.items) {
            names.append(item->Name);
            // Remote and Parent are taken over from the folder that was listed; Parent is the same
            // record, not an equal one.
            QCOMPARE(item->Remote, std::optional<QString>("/"));
            QCOMPARE(item->Parent, dir);
            QCOMPARE(item->ID, std::optional<QString>(item->Path));  // local disks send no ID
            QCOMPARE(item->Path, m_root + QLatin1Char('/') + item->Name);
        }
        // Sorted first, so the test does not depend on the order in which rclone returns the
        // entries.
        names.sort();
        QCOMPARE(names, (QStringList{"10:30 notes.txt", "brace}name{.txt", "plain.txt", "sub"}));

        // The tree holds one folder and three files, so the two filtered listings must split the
        // four entries 1 to 3.
        const auto dirs = QCoro::waitFor(fetchChildFileItems(dir, true));
        QCOMPARE(dirs.size(), 1);
        QVERIFY(dirs.first()->IsDir);
        const auto files = QCoro::waitFor(fetchChildFileItems(dir, false, true));
        QCOMPARE(files.size(), 3);
    }

    void cacheServesForThreeSeconds() {
        const QString dir = m_rclone.dataDir() + QStringLiteral("/cached");
        QVERIFY(QDir().mkpath(dir));
        touch(dir + QStringLiteral("/a"));
        const FileItemPtr folder = folderItem(QString("/"), dir.mid(1));
        // The last argument switches the cache on, and the 3 before it is the number of attempts.
        // This first call stores the entry and starts one expiry timer.
        const auto first = QCoro::waitFor(fetchChildFileItems(folder, false, false, 3, true));
        QCOMPARE(first.size(), 1);
        const QString key = FileListingService::cacheKey(QString("/"), dir.mid(1), false, false);
        QVERIFY(FileListingService::cacheContains(key));
        QCOMPARE(m_timers.size(), 1);

        touch(dir + QStringLiteral("/b"));
        // Exactly 3000 ms after the entry was stored it still counts. File "b" is on disk by now,
        // so a size of 1 can only come from the cache.
        m_now = m_now.addMSecs(3000);
        const auto cached = QCoro::waitFor(fetchChildFileItems(folder, false, false, 3, true));
        QCOMPARE(cached.size(), 1);
        QCOMPARE(cached.first(), first.first());  // the very same record

        // Without the cache switch the cache is neither read nor written.
        QCOMPARE(QCoro::waitFor(fetchChildFileItems(folder, false)).size(), 2);
        QCOMPARE(m_timers.size(), 1);

        // At 3001 ms the entry is too old: the folder is asked again, both files appear, and the
        // new entry starts a timer of its own.
        m_now = m_now.addMSecs(1);
        const auto fresh = QCoro::waitFor(fetchChildFileItems(folder, false, false, 3, true));
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(m_timers.size(), 2);

        // The first timer finds a newer entry and leaves it; the second removes it.
        m_timers.at(0)();
        QVERIFY(FileListingService::cacheContains(key));
        m_timers.at(1)();
        QVERIFY(!FileListingService::cacheContains(key));
    }

    void retriesUntilTheServerAnswers() {
        HttpStub stub;
        QVERIFY(stub.listen());
        ConnectionController::instance().replaceSelectionForTests(connectionTo(stub.address(), "u", "p"));
        stub.setResponse({500, R"({"error":"boom"})"});
        // The stub turns good during the second wait. Attempts one and two therefore get a 500 and
        // the third succeeds, which makes three requests but two waits.
        FileListingService::setWaiter([this, &stub](qint64 us) -> QCoro::Task<void> {
            m_waits.append(us);
            if (m_waits.size() == 2)
                stub.setResponse({200, R"({"list":[{"IsDir":false,"MimeType":"text/plain","ModTime":"2026-01-01T00:00:00Z","Name":"f","Path":"d/f","Size":3,"ID":"id-1"}]})"});
            co_return;
        });
        const FileListing listing = QCoro::waitFor(fetchChildFileItemsResult(folderItem(QString("gdrive"), "d"), false));
        QVERIFY(listing.ok());
        QCOMPARE(listing.items.size(), 1);
        QCOMPARE(listing.items.first()->ID, std::optional<QString>("id-1"));
        QCOMPARE(m_waits, (QList<qint64>{1000000, 2000000}));
        QCOMPARE(stub.received().size(), 3);
        const auto& req = stub.received().first();
        QCOMPARE(req.path, QByteArray("/operations/list"));
        // Compared as bytes, so the order of the fields counts as well. The remote "gdrive" is
        // sent with its colon.
        QCOMPARE(req.body, QByteArray(R"({"fs":"gdrive:","remote":"d","opt":{"showOrigIDs":true}})"));
        QCOMPARE(req.header("Authorization"), QByteArray("Basic ") + QByteArray("u:p").toBase64());
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(countLog("responseString: "), 2);
        QCOMPARE(countLog("fetchChildFileItems - An error occurred: Failed to load file items: 500, d"), 2);
    }

    void failureIsNotAnEmptyFolder() {
        HttpStub stub;
        QVERIFY(stub.listen());
        ConnectionController::instance().replaceSelectionForTests(connectionTo(stub.address(), "u", "p"));
        stub.setResponse({500, R"({"error":"boom"})"});
        const FileListing listing = QCoro::waitFor(fetchChildFileItemsResult(folderItem(QString("gdrive"), "d"), false));
        QVERIFY(!listing.ok());
        QVERIFY(listing.items.isEmpty());
        // rclone's reason comes with it.
        QCOMPARE(*listing.error, QStringLiteral("Failed to load file items: 500, d: boom"));
        // All three attempts were used, with no wait after the last one, as the two entries in
        // m_waits show.
        QCOMPARE(stub.received().size(), 3);
        QCOMPARE(m_waits, (QList<qint64>{1000000, 2000000}));
        QCOMPARE(countLog("responseString: "), 3);
        QCOMPARE(countLog("fetchChildFileItems - An error occurred: "), 3);
        // The plain form gives the empty list.
        QVERIFY(QCoro::waitFor(fetchChildFileItems(folderItem(QString("gdrive"), "d"), false, false, 1)).isEmpty());

        // An answer without a "list" array is a failed attempt too.
        stub.setResponse({200, R"({"nolist":1})"});
        const FileListing noList = QCoro::waitFor(fetchChildFileItemsResult(folderItem(QString("x"), ""), false, false, 2));
        QVERIFY(!noList.ok());
        // Three requests from the first listing, one from the plain form with a single attempt,
        // and two from the listing without a "list" array.
        QCOMPARE(stub.received().size(), 3 + 1 + 2);
    }

    // A listing whose answer is still on its way when its token is cancelled
    // fails as cancelled: never an empty folder, and never asked again.
    void cancelledWhileAnsweringIsAFailure() {
        RcProxy proxy(m_rclone.address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(proxy.address().chopped(1), m_rclone.user(), m_rclone.pass()));
        proxy.setHolding(true, {"/operations/list"});
        API::CancelToken token;
        const FileItemPtr dir = folderItem(QString("/"), m_root);
        bool done = false;
        FileListing listing;
        // The lambda captures by reference, so it and the locals it names must live until the task
        // has ended; the wait for done below sees to that.
        auto run = [&]() -> QCoro::Task<void> {
            listing = co_await fetchChildFileItemsResult(dir, false, false, 3, false, &token);
            done = true;
        };
        QCoro::Task<void> task = run();
        QTRY_COMPARE(proxy.waitingCount(), 1); // rclone answered; the proxy holds it
        QVERIFY(!done);
        // By now the request is known to be in flight, so the cancel can only hit the time between
        // rclone's answer and its arrival here.
        token.cancel();
        QTRY_VERIFY(done);
        QVERIFY(!listing.ok());
        QVERIFY(listing.items.isEmpty());
        QCOMPARE(*listing.error, QStringLiteral("Listing cancelled"));
        QVERIFY(m_waits.isEmpty()); // no wait for another attempt
        proxy.release();
        // A later listing through the same proxy is the next request it sees:
        // nothing from the cancelled one came in between.
        proxy.setHolding(false);
        QVERIFY(QCoro::waitFor(fetchChildFileItemsResult(dir, false)).ok());
        QCOMPARE(proxy.receivedCount("/operations/list"), 2);
        QCOMPARE(proxy.received().size(), 2);
    }

    // A listing cancelled in the wait after a failed attempt fails as
    // cancelled, with the attempt it made, and makes no other.
    void cancelledBeforeTheNextAttemptIsAFailure() {
        RcProxy proxy(m_rclone.address());
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            connectionTo(proxy.address().chopped(1), m_rclone.user(), m_rclone.pass()));
        proxy.failWith(502, {"/operations/list"});
        API::CancelToken token;
        // Cancels from inside the first wait, which puts the cancel exactly between attempt one
        // and attempt two.
        FileListingService::setWaiter([this, &token](qint64 us) -> QCoro::Task<void> {
            m_waits.append(us);
            token.cancel();
            co_return;
        });
        const FileItemPtr dir = folderItem(QString("/"), m_root);
        const FileListing listing =
            QCoro::waitFor(fetchChildFileItemsResult(dir, false, false, 3, false, &token));
        QVERIFY(!listing.ok());
        QVERIFY(listing.items.isEmpty());
        QCOMPARE(*listing.error, QStringLiteral("Listing cancelled"));
        QCOMPARE(m_waits, (QList<qint64>{1000000}));
        QCOMPARE(proxy.receivedCount("/operations/list"), 1);
        QCOMPARE(countLog("fetchChildFileItems - Listing cancelled: "), 1);
    }

    // Zero attempts, a folder without a remote and a missing selection all end before any request.
    // The last two are reported as errors, so a caller can tell them from an empty folder.
    void noRequestWithoutWork() {
        HttpStub stub;
        QVERIFY(stub.listen());
        ConnectionController::instance().replaceSelectionForTests(connectionTo(stub.address(), "u", "p"));
        QVERIFY(QCoro::waitFor(fetchChildFileItems(folderItem(QString("gdrive"), ""), false, false, 0)).isEmpty());
        QVERIFY(QCoro::waitFor(fetchChildFileItems(folderItem(std::nullopt, "x"), false)).isEmpty());
        QVERIFY(!QCoro::waitFor(fetchChildFileItemsResult(folderItem(std::nullopt, "x"), false)).ok());
        QCOMPARE(stub.received().size(), 0);

        ConnectionController::instance().replaceSelectionForTests({});
        const FileListing none = QCoro::waitFor(fetchChildFileItemsResult(folderItem(QString("gdrive"), ""), false));
        QVERIFY(!none.ok());
        QVERIFY(!QCoro::waitFor(checkFolderExists("gdrive", "")));
    }

    void folderTest() {
        const FileItemPtr folder = QCoro::waitFor(checkFolderExists("/", m_root + QStringLiteral("/sub")));
        QVERIFY(folder);
        QVERIFY(folder->IsDir);
        QCOMPARE(folder->Remote, std::optional<QString>("/"));
        // Unlike the children of a listing, a folder found by this check has no Parent.
        QVERIFY(!folder->Parent);
        QVERIFY(folder->ID.has_value());
        QVERIFY(!QCoro::waitFor(checkFolderExists("/", m_root + QStringLiteral("/plain.txt"))));
        QVERIFY(!QCoro::waitFor(checkFolderExists("/", m_root + QStringLiteral("/missing"))));
        QVERIFY(!QCoro::waitFor(checkFolderExists("nosuchremote", "x")));  // rclone answers an error
        // The outcome told apart: nothing there, or a question that failed.
        const FolderCheck missing = QCoro::waitFor(checkFolder("/", m_root + QStringLiteral("/missing")));
        // Neither field set means the question was answered and there is no such folder. A file at
        // that path gives the same result; only a failed question sets error.
        QVERIFY(!missing.folder && !missing.error);
        const FolderCheck file = QCoro::waitFor(checkFolder("/", m_root + QStringLiteral("/plain.txt")));
        QVERIFY(!file.folder && !file.error);
        const FolderCheck failed = QCoro::waitFor(checkFolder("nosuchremote", "x"));
        QVERIFY(!failed.folder && failed.error);
    }
};

// Runs the tests under a QCoreApplication, whose event loop the awaited requests need, without a
// display. The moc include below is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestFileListing)
#include "tst_file_listing.moc"
