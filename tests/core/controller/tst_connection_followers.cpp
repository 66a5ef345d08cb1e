// Selecting a connection on the process's controller (followed by the program's
// services) reloads the remote list, the providers and the mount options.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/mount_controller.h"
#include "controller/providers.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

// Starts an rclone server with two configured remotes, selects it through the shared controller
// and then asks the services' own shared instances what they hold. No service is told to load
// here, so their contents come from following the selection. The order matters: the preferences
// path and the configuration file are in place before the server starts, and the server's address
// and account are known only then.
class TestConnectionFollowers : public QObject {
    Q_OBJECT
private slots:
    void selectionLoadsEverything() {
        TempPrefs prefs;
        qputenv("NUVORA_PREFS_FILE", prefs.path().toUtf8());
        RcloneServer server;
        QFile conf(server.configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[mem]\ntype = memory\n\n[biz]\ntype = dropbox\ndropbox_business = true\n");
        conf.close();
        QVERIFY2(server.start(), qPrintable(server.lastError()));

        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = server.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().setSelectedConnection(ConnectionInfo::create(f));
        QCoro::waitFor(ConnectionController::instance().waitForSelection());

        // Compared at once, without polling: waitForSelection() must not finish before the remote
        // list is loaded.
        QCOMPARE(FetchRemoteList::instance().state(), RemoteListState::success);
        QVERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("mem")));
        // Listings see the loaded remotes' options.
        QCOMPARE(FileListingService::determineFs(QStringLiteral("biz")), QStringLiteral("biz:/"));
        // mem has no dropbox_business option, so its root gets no slash, unlike that of biz.
        QCOMPARE(FileListingService::determineFs(QStringLiteral("mem")), QStringLiteral("mem:"));
        // Unlike the remote list, the providers and the mount options may arrive later, so both
        // are polled.
        QTRY_VERIFY_WITH_TIMEOUT(!Providers::instance().providers().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(MountController::instance().mountOptions().has_value(), 20000);
        QVERIFY(!Providers::instance().isFetching());
    }
};

QTEST_GUILESS_MAIN(TestConnectionFollowers)
#include "tst_connection_followers.moc"
