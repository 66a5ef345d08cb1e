#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/providers.h"
#include "controller/remote_controller.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "support/http_stub.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <unistd.h>

namespace {

// Nothing listens on port 1 (a port freed by this test could be taken by another test's server).
const QString kNoServer = QStringLiteral("http://127.0.0.1:1");

void select(const QString& address) {
    ConnectionInfo::Fields f;
    f.displayName = QStringLiteral("test");
    f.remoteAddress = address;
    f.userName = QStringLiteral("test");
    f.password = QStringLiteral("secret");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
}

// A password made only of base64 characters, 40 long: rclone would take it for
// an already obscured value if it were sent without "obscure".
const QString kPassword = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3");

// A folder in which no file can be created, for as long as this lives: read
// only for a normal user, immutable for root (whom permissions do not stop).
class FolderLock {
public:
    explicit FolderLock(const QString& dir) : m_dir(dir) {
        if (::geteuid() == 0)
            m_ok = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_dir}) == 0;
        else
            m_ok = QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~FolderLock() {
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_dir});
        else
            QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_dir;
    bool m_ok = false;
};

// Whether the file holds a section of exactly that name.
bool fileHasSection(const QString& path, const QString& name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).contains(u'[' + name + u']');
}

} // namespace

class TestRemoteController : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_server;

    // Asked of the server: rclone replaces its file while it saves.
    QString stored(const QString& remote, const QString& key) {
        return m_server->remoteSettings(remote).value(key).toString();
    }
    // Whether rclone's file holds a section of exactly that name.
    bool hasSection(const QString& name) {
        QFile f(m_server->configPath());
        if (!f.open(QIODevice::ReadOnly))
            return false;
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).contains(u'[' + name + u']');
    }
    // The clear text of an obscured value; what rclone said when it could not.
    QString reveal(const QString& obscured) {
        QString problem;
        const QString clear = m_server->reveal(obscured, &problem);
        if (!problem.isEmpty())
            qWarning().noquote() << problem;
        return clear;
    }
    ProviderItem sftp() {
        const ProviderItem* p = Providers::instance().provider(QStringLiteral("sftp"));
        return p ? ProviderItem::copy(*p) : ProviderItem();
    }
    void set(ProviderItem& p, const QString& name, const QString& value) {
        Option* o = p.option(name);
        QVERIFY2(o, qPrintable(name));
        o->text = value;
        o->changed = true;
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<RcloneServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        select(m_server->address());
        QCoro::waitFor(Providers::instance().init());
        QVERIFY(Providers::instance().provider(QStringLiteral("sftp")));
    }

    void createUpdateDelete() {
        ProviderItem p = sftp();
        set(p, QStringLiteral("host"), QStringLiteral("sftp.example.invalid"));
        set(p, QStringLiteral("user"), QStringLiteral("bob"));
        set(p, QStringLiteral("pass"), kPassword);
        QString error;
        QVERIFY(QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("box1"), p, &error)));
        QVERIFY(error.isEmpty());
        // The list was reloaded before the call returned.
        const RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(QStringLiteral("box1"));
        QVERIFY(item);
        QCOMPARE(item->type, QStringLiteral("sftp"));
        QCOMPARE(item->getOption("host").toString(), QStringLiteral("sftp.example.invalid"));
        // Stored obscured, and revealed back to what was typed.
        const QString storedPass = stored(QStringLiteral("box1"), QStringLiteral("pass"));
        QVERIFY(!storedPass.isEmpty());
        QVERIFY(storedPass != kPassword);
        QCOMPARE(reveal(storedPass), kPassword);
        // Unchanged options are not written.
        QVERIFY(stored(QStringLiteral("box1"), QStringLiteral("port")).isEmpty());

        // Update: only the changed password and port.
        ProviderItem edit = sftp();
        set(edit, QStringLiteral("pass"), QStringLiteral("short"));
        set(edit, QStringLiteral("port"), QStringLiteral("2222"));
        Global::logger().clear();
        QVERIFY(QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("box1"), edit, &error)));
        QCOMPARE(reveal(stored(QStringLiteral("box1"), QStringLiteral("pass"))), QStringLiteral("short"));
        QCOMPARE(stored(QStringLiteral("box1"), QStringLiteral("port")), QStringLiteral("2222"));
        QCOMPARE(stored(QStringLiteral("box1"), QStringLiteral("host")), QStringLiteral("sftp.example.invalid"));
        for (const LogEntry& e : Global::logger().entries())
            QVERIFY2(!e.message.contains(QLatin1String("short")), qPrintable(e.message));  // masked in the body line
        bool bodyLine = false;
        for (const LogEntry& e : Global::logger().entries())
            bodyLine = bodyLine || (e.message.startsWith("updateRemote body = ") && e.message.contains("*****"));
        QVERIFY(bodyLine);
        QCOMPARE(FetchRemoteList::instance().getRemoteItem(QStringLiteral("box1"))->getOption("port").toString(),
                 QStringLiteral("2222"));

        QVERIFY(QCoro::waitFor(RemoteController::instance().deleteRemote(QStringLiteral("box1"))));
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(QStringLiteral("box1")));
        QVERIFY(stored(QStringLiteral("box1"), QStringLiteral("type")).isEmpty());
    }

    // A load of the list that started before the delete would still name the
    // remote: the list is loaded once more after it.
    void deleteWhileTheListLoads() {
        ProviderItem p = sftp();
        set(p, QStringLiteral("host"), QStringLiteral("gone.invalid"));
        QVERIFY(QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("gone"), p)));
        auto loading = FetchRemoteList::instance().fetchAllRemoteDetails();
        QCOMPARE(FetchRemoteList::instance().state(), RemoteListState::loading);
        QVERIFY(QCoro::waitFor(RemoteController::instance().deleteRemote(QStringLiteral("gone"))));
        QVERIFY(!FetchRemoteList::instance().getRemoteItem(QStringLiteral("gone")));
        QCoro::waitFor(std::move(loading));
    }

    void createRefusesExistingName() {
        ProviderItem p = sftp();
        set(p, QStringLiteral("host"), QStringLiteral("one.invalid"));
        QVERIFY(QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("dup"), p)));
        ProviderItem other = sftp();
        set(other, QStringLiteral("host"), QStringLiteral("two.invalid"));
        QString error;
        QVERIFY(!QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("dup"), other, &error)));
        QCOMPARE(error, AppLocalizations::current().createAsAliasFailedAlreadyExists());
        QCOMPARE(stored(QStringLiteral("dup"), QStringLiteral("host")), QStringLiteral("one.invalid"));
        QVERIFY(QCoro::waitFor(RemoteController::instance().deleteRemote(QStringLiteral("dup"))));
    }

    // A name rclone would change when it reads its file back is refused before
    // any request: nothing is written, and the reason is in the buffer.
    void createRefusesNamesRcloneWouldChange() {
        for (const QString& name : {QStringLiteral(" edge "), QStringLiteral("-edge"), QStringLiteral("a/b")}) {
            QString error;
            QVERIFY(!QCoro::waitFor(RemoteController::instance().createRemote(name, sftp(), &error)));
            QCOMPARE(error, RemoteController::remoteNameProblem(name));
            QVERIFY(!error.isEmpty());
            QVERIFY(!hasSection(name.trimmed()));
            QVERIFY(!hasSection(name));
        }
        QVERIFY(RemoteController::remoteNameProblem(QStringLiteral("Ünïcode 2 + me@x.y_z-")).isEmpty());
    }

    // rclone answers a create or an update with success even when it cannot
    // write its configuration file (it keeps the remote in memory until it
    // restarts): the remote is read back from the file, and what the file
    // does not hold as saved is a failure that says so.
    void aRemoteRcloneCouldNotSaveIsAFailure() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        rctest::selectServer(server, true);
        // The embedded rclone's file, as the program started it.
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), server.configPath());
        const AppLocalizations& t = AppLocalizations::current();

        // Written: the read back finds what was saved.
        ProviderItem p = sftp();
        set(p, QStringLiteral("host"), QStringLiteral("kept.invalid"));
        set(p, QStringLiteral("pass"), kPassword);
        QString error;
        QVERIFY2(QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("kept"), p, &error)),
                 qPrintable(error));
        QVERIFY(fileHasSection(server.configPath(), QStringLiteral("kept")));

        {
            FolderLock lock(server.dir());
            QVERIFY(lock.ok());
            // A new remote rclone could not write.
            ProviderItem lost = sftp();
            set(lost, QStringLiteral("host"), QStringLiteral("lost.invalid"));
            error.clear();
            QVERIFY(!QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("lost"), lost, &error)));
            QCOMPARE(error, t.remoteNotSaved(QStringLiteral("lost")));
            QVERIFY(!fileHasSection(server.configPath(), QStringLiteral("lost")));

            // A change rclone could not write.
            ProviderItem edit = sftp();
            set(edit, QStringLiteral("port"), QStringLiteral("2222"));
            error.clear();
            QVERIFY(!QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("kept"), edit, &error)));
            QCOMPARE(error, t.remoteChangesNotSaved(QStringLiteral("kept"), QStringLiteral("port")));
        }

        // Writable again: the same change is saved and passes.
        ProviderItem edit = sftp();
        set(edit, QStringLiteral("port"), QStringLiteral("2222"));
        error.clear();
        QVERIFY2(QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("kept"), edit, &error)),
                 qPrintable(error));
        QCOMPARE(server.remoteSettings(QStringLiteral("kept")).value("port").toString(), QStringLiteral("2222"));
        select(m_server->address());
    }

    // When the read back that checks a save fails itself (rclone's remote or
    // its file could not be read), the remote was still taken by rclone: the
    // save succeeds, and the notice says that it could not be checked, with
    // the reason; an error line is logged. A server that cannot name its file
    // (an external rclone 1.60) is checked by "config/get" alone, silently.
    void aSaveWhoseCheckFailsIsTakenAndSaysSo_data() {
        QTest::addColumn<QString>("fault");   // the endpoint the proxy spoils
        QTest::addColumn<int>("how");         // 0: 500 with rclone's error, 1: no answer, 2: a failed command
        QTest::addColumn<bool>("internal");   // the embedded rclone (whose file is known)
        QTest::addColumn<QString>("reason");  // a part of the reason told; "" for no notice
        QTest::newRow("config/get refused") << "/config/get" << 0 << true << "config/get: status 500: bad gateway";
        QTest::newRow("config/get unanswered") << "/config/get" << 1 << false << "config/get";
        QTest::newRow("config/paths refused") << "/config/paths" << 0 << true << "config/paths: status 500";
        QTest::newRow("config dump refused") << "/core/command" << 0 << true << "config dump: status 500";
        QTest::newRow("config dump unanswered") << "/core/command" << 1 << true << "config dump";
        QTest::newRow("config dump failed") << "/core/command" << 2 << true << "Could not decrypt the configuration";
        QTest::newRow("file not known") << "" << 0 << false << "";
        QTest::newRow("checked") << "" << 0 << true << "";
    }
    void aSaveWhoseCheckFailsIsTakenAndSaysSo() {
        QFETCH(QString, fault);
        QFETCH(int, how);
        QFETCH(bool, internal);
        QFETCH(QString, reason);
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        Preferences::instance().setString(QStringLiteral("vemto.rcloneConfigLocation"), server.configPath());
        RcProxy proxy(server.address() + QLatin1Char('/'));
        QVERIFY(proxy.listen());
        ConnectionController::instance().replaceSelectionForTests(
            rctest::connectionTo(server, internal, proxy.address().chopped(1)));
        // Only once the remote is created: the create itself goes through.
        bool created = false;
        proxy.setRule([&](const RcProxy::Request& r) {
            RcProxy::Answer a;
            if (r.path == "/config/create")
                created = true;
            if (!created || fault.isEmpty() || r.path != fault.toUtf8())
                return a;
            if (how == 0) {
                a.status = 500;
                a.body = R"({"error":"bad gateway: a proxy fault"})";
            } else if (how == 1) {
                a.status = RcProxy::kCloseConnection;
            } else {
                a.status = 200;
                a.body = R"({"error":true,"result":"Could not decrypt the configuration"})";
            }
            return a;
        });
        ProviderItem p = sftp();
        set(p, QStringLiteral("host"), QStringLiteral("sent.invalid"));
        QString error;
        QString notice = QStringLiteral("from before");
        Global::logger().clear();
        QVERIFY2(QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("sent"), p, &error, &notice)),
                 qPrintable(error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // rclone did save it: the check, not the save, is what failed.
        QCOMPARE(server.remoteSettings(QStringLiteral("sent")).value("host").toString(), QStringLiteral("sent.invalid"));
        bool errorLine = false;
        for (const LogEntry& e : Global::logger().entries())
            errorLine = errorLine || (e.level == LogLevel::Error && e.message.contains(QLatin1String("could not be checked")));
        if (reason.isEmpty()) {
            QCOMPARE(notice, QString());
            QVERIFY(!errorLine);
        } else {
            // The catalog's words for the remote, then the reason.
            const QString marker(QChar(0x1));
            const QString words = AppLocalizations::current().remoteSaveNotChecked(QStringLiteral("sent"), marker);
            QVERIFY2(notice.startsWith(words.section(marker, 0, 0)), qPrintable(notice));
            QVERIFY2(notice.contains(reason), qPrintable(notice));
            QVERIFY(errorLine);
        }
        // An update is told the same way.
        ProviderItem edit = sftp();
        set(edit, QStringLiteral("port"), QStringLiteral("2200"));
        notice = QStringLiteral("from before");
        QVERIFY2(QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("sent"), edit, &error, &notice)),
                 qPrintable(error));
        QCOMPARE(server.remoteSettings(QStringLiteral("sent")).value("port").toString(), QStringLiteral("2200"));
        if (reason.isEmpty())
            QCOMPARE(notice, QString());
        else
            QVERIFY2(notice.contains(reason), qPrintable(notice));
        select(m_server->address());
    }

    // rclone 1.60 and older take only ASCII letters and digits, "_", "-", "."
    // and spaces; newer ones also "+", "@" and any letter. A name is held to
    // the rule of the rclone that stores it, with a reason that says which
    // character and which rclone; an unknown version is held to the newer rule.
    void namesByTheConnectedRclonesRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minor");    // rclone 1.minor; -1: not known
        QTest::addColumn<QString>("refused"); // the character named, "" for a name taken
        QTest::newRow("1.60 plus") << "a+b" << 60 << "+";
        QTest::newRow("1.60 at") << "me@home" << 60 << "@";
        QTest::newRow("1.60 umlaut") << "Über" << 60 << "Ü";
        QTest::newRow("1.60 dot, space, dash, underscore") << "a.b c_d-e 9" << 60 << "";
        QTest::newRow("1.59 plus") << "a+b" << 59 << "+";
        QTest::newRow("1.61 plus") << "a+b" << 61 << "";
        QTest::newRow("1.65 umlaut and at") << "Über@x" << 65 << "";
        QTest::newRow("unknown version") << "a+b" << -1 << "";
    }
    void namesByTheConnectedRclonesRule() {
        QFETCH(QString, name);
        QFETCH(int, minor);
        QFETCH(QString, refused);
        std::optional<API::ServerVersion> server;
        if (minor >= 0)
            server = API::ServerVersion{1, minor, 2, QStringLiteral("v1.%1.2").arg(minor)};
        const QString reason = RemoteController::remoteNameProblem(name, server);
        if (refused.isEmpty())
            QCOMPARE(reason, QString());
        else
            QCOMPARE(reason, AppLocalizations::current().remoteNameInvalidCharacterForVersion(
                                 refused, QStringLiteral("v1.%1.2").arg(minor)));
        // Faults that every rclone refuses keep their own reasons.
        QCOMPARE(RemoteController::remoteNameProblem(QStringLiteral("-x"), server),
                 AppLocalizations::current().remoteNameStartsWithDash());
        QCOMPARE(RemoteController::remoteNameProblem(QStringLiteral("a/b"), server),
                 AppLocalizations::current().remoteNameInvalidCharacter(QStringLiteral("/")));
    }

    // The rclone of these tests (1.60) refuses "+": creating such a remote is
    // refused before any request, with the reason, and nothing is written.
    void createRefusesNamesThisRcloneRefuses() {
        const std::optional<API::ServerVersion> server = QCoro::waitFor(API::serverVersion());
        QVERIFY(server);
        if (server->atLeast(1, 61))
            QSKIP("this rclone takes \"+\" in remote names");
        QString error;
        QVERIFY(!QCoro::waitFor(RemoteController::instance().createRemote(QStringLiteral("bad+name"), sftp(), &error)));
        QCOMPARE(error, AppLocalizations::current().remoteNameInvalidCharacterForVersion(QStringLiteral("+"), server->text));
        QVERIFY(!hasSection(QStringLiteral("bad+name")));
    }

    void refusalReasonReachesBuffer() {
        QString error;
        QVERIFY(!QCoro::waitFor(RemoteController::instance().createRemote(QString(), sftp(), &error)));  // empty name: 500
        QVERIFY(!error.isEmpty());

        HttpStub stub;
        QVERIFY(stub.listen());
        select(stub.address());
        stub.setResponse({500, R"({"error":"reason here"})"});
        error.clear();
        ProviderItem p = sftp();
        QVERIFY(!QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("x"), p, &error)));
        QCOMPARE(error, QStringLiteral("reason here"));
        stub.setResponse({500, "not json"});
        error.clear();
        QVERIFY(!QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("x"), p, &error)));
        QVERIFY(error.isEmpty());
        QVERIFY(!QCoro::waitFor(RemoteController::instance().deleteRemote(QStringLiteral("x"))));

        select(kNoServer);
        QVERIFY(!QCoro::waitFor(RemoteController::instance().updateRemote(QStringLiteral("x"), p, &error)));
        QVERIFY(!error.isEmpty());  // the transport error
        select(m_server->address());
    }
};

QTEST_GUILESS_MAIN(TestRemoteController)
#include "tst_remote_controller.moc"
