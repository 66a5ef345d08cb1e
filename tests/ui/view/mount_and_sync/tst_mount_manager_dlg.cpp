// Saving and mounting from the mount dialog, the mount driver check, and the
// mount manager, against a real rclone; the mounts are real FUSE mounts
// (those tests skip with the reason where FUSE cannot work).
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/mount_util.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "platform/build_settings.h"
#include "platform/mount_driver.h"
#include "util/url_launcher.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/mount_save.h"

#include "support/accessible_events.h"
#include "support/mount_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/refusing_db.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/view_checks.h"
#include "support/ui/ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using mounttest::statusOf;

// Drives the mount dialog's save step, its driver check and the mount manager, and checks the
// outcome in the stored rows, the alerts, the model, the file system and rclone's own mount list.
// One rclone server and one temporary database, set up in initTestCase, serve the whole run, so
// rows, alerts and mounts can outlive the function that made them. Tests that store rows therefore
// start with clearRows, and takeAlerts empties the dialog layer before the next result is
// compared. The usual path is to select a connection, open a dialog, fill it, wait for a
// coroutine, then read the alerts and the table. Where the test needs to see, delay or fail
// requests, a proxy stands between the program and the server.
class TestMountManagerDlg : public QObject {
    Q_OBJECT
    QTemporaryDir m_dbDir;
    // Made in initTestCase and started only after its configuration has been written. The clean-up
    // functions test it for null before they call it.
    std::unique_ptr<RcloneServer> m_server;
    QWidget m_window;
    // Folders that tests mount on. They are noted before the mount is tried, so cleanupTestCase
    // can release them even when a check fails halfway through a function.
    QStringList m_points;
    // Filled by the launcher that initTestCase installs, so no file manager or browser really
    // opens. cleanup empties it, so a test can compare the whole list with just what it launched
    // itself.
    QList<QUrl> m_launched;

    // `address`: where the server is reached (a proxy in front of it, say); its own by default.
    void select(const QString& os, bool internal = true, const QString& address = {}) {
        // Address and login lead to the same real rclone whatever `os` and `internal` say. Those
        // two only change how the program treats the server: select("macos", false) is still the
        // test's server, seen as a Mac elsewhere.
        ConnectionInfo::Fields f;
        f.displayName = internal ? ConnectionInfo::kInternalDisplayName : QStringLiteral("test");
        f.remoteAddress = address.isEmpty() ? m_server->address() : address;
        f.userName = m_server->user();
        f.password = m_server->pass();
        f.useAccount = true;
        f.isInternal = internal;
        f.os = os;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
    }

    // This is the text a row keeps in its rcloneInfo. The manager lists only rows whose text
    // matches the selection, so a test that stores a row by hand passes this value, read after its
    // own select().
    QString info() const { return ConnectionController::instance().selectedConnectionInfo(); }

    // Every text of the open alerts, then closes them.
    QStringList takeAlerts() {
        // Each alert gives its title and then its text, so a save that raises two alerts gives
        // four strings: title, text, title, text. The comparisons in the tests rely on that order.
        QStringList texts;
        for (QWidget* d : DialogHost::instance().openDialogs()) {
            if (d->objectName() != QLatin1String("alertDialog"))
                continue;
            for (const QString& name : {QStringLiteral("dialogTitle"), QStringLiteral("dialogText")})
                if (auto* l = d->findChild<QLabel*>(name))
                    texts << l->text();
        }
        // Closing starts only when all texts have been read. Dialogs with another object name are
        // passed over, so a mount dialog that must stay open after a refusal is still there to be
        // checked.
        for (QWidget* d : DialogHost::instance().openDialogs())
            if (d->objectName() == QLatin1String("alertDialog"))
                DialogHost::instance().close(d);
        return texts;
    }

    // The texts of the open alerts, left open.
    QStringList takeAlertsKeeping() {
        // Gives the texts without the titles and changes nothing, which lets QTRY_VERIFY call it
        // over and over until an alert appears. The alert is then still open for takeAlerts.
        QStringList texts;
        for (QWidget* d : DialogHost::instance().openDialogs())
            if (d->objectName() == QLatin1String("alertDialog"))
                if (auto* l = d->findChild<QLabel*>(QStringLiteral("dialogText")))
                    texts << l->text();
        return texts;
    }

    // A new-mount dialog on the dialog layer, its defaults in place.
    MountDialog* openNew() {
        // The dialog fills its defaults after it is shown and then emits loaded. The spy is made
        // before show(), so the signal is caught however early it comes, and the tests write into
        // the form after the defaults are in.
        auto* d = new MountDialog(MountDialog::kNoPanel, mountDialogActions());
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        loaded.wait(10000);
        return d;
    }

    // Fills the target of an other server and the source.
    void fill(MountDialog* d, const QString& remote, const QString& path, const QString& parent, const QString& name) {
        // setText puts the values in directly, which also works for the parent field that takes no
        // typing. Use type() where real key strokes matter.
        d->chooseRemote(remote);
        d->findChild<QLineEdit*>(QStringLiteral("remotePathField"))->setText(path);
        d->findChild<QLineEdit*>(QStringLiteral("parentPathField"))->setText(parent);
        d->findChild<QLineEdit*>(QStringLiteral("otherFolderNameField"))->setText(name);
    }

    // Sends real key events, so a field's validator or input mask has its say, unlike with fill().
    // The advanced options are opened first because the permission fields belong to them. Select
    // all and Delete clear the default; without them the new text would be added to it.
    void type(MountDialog* d, const QString& field, const QString& text) {
        d->setShowAdvancedOptions(true);
        auto* f = d->findChild<QLineEdit*>(field);
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Delete);
        QTest::keyClicks(f, text);
    }

    // mkpath also succeeds when the folder exists and makes missing levels, so a name such as
    // "refusing/dot" works. Test functions use different names, so what one leaves on the disk
    // does not turn up in another's checks.
    QString parentFolder(const QString& name) {
        const QString p = m_server->dir() + QStringLiteral("/") + name;
        QDir().mkpath(p);
        return p;
    }

    // Takes the rows of all connections, not just those of the selected one. The row that
    // managerRowsDeleteAndEmpty stores for another server would otherwise spoil the next test that
    // expects an empty table or a single row.
    void clearRows() {
        for (const Mount& m : Mount::getAll().value())
            Mount::remove(*m.id());
    }

    // Returns once the manager has read its rows and compared them with rclone's mount list, or
    // null after 20 s, which is why callers check the result. The spy is made after show(), so
    // this relies on loaded coming from a later turn of the event loop. The QPointer turns null
    // should the dialog be destroyed during the wait.
    MountManagerDlg* openManager() {
        QPointer<MountManagerDlg> dlg = MountManagerDlg::show(mountDialogActions());
        QSignalSpy loaded(dlg.data(), &MountManagerDlg::loaded);
        if (!loaded.wait(20000))
            return nullptr;
        return dlg;
    }

private slots:
    void initTestCase() {
        // Comes before the first use of the database, so all rows of the run go to the temporary
        // folder.
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        RcloneServer::Options o;
        o.runInDataDir = true;  // "loc:docs" is the data folder's "docs"
        m_server = std::make_unique<RcloneServer>(o);
        // The two texts are read back through the mounts later on: finding "alpha" at the mount
        // point shows that the remote's folder is mounted there, and "beta" that its subfolders
        // come along.
        QVERIFY(rctest::writeFile(m_server->dataDir() + QStringLiteral("/docs/a.txt"), "alpha"));
        QVERIFY(rctest::writeFile(m_server->dataDir() + QStringLiteral("/docs/sub/b.txt"), "beta"));
        // Written before start(), so rclone knows both remotes from the beginning. "loc" serves
        // real files from the disk; "mem" keeps its content in memory and starts empty, which is
        // enough where a test needs only a row or a bare mount.
        QFile conf(m_server->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[loc]\ntype = local\n\n[mem]\ntype = memory\n");
        conf.close();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        // The connection has to be selected before the two fetches below, as they are given no
        // address of their own. The dialogs use what they bring: the remotes to choose from and
        // the mount options.
        select(QStringLiteral("linux"));
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        QVERIFY(QCoro::waitFor(MountController::instance().fetchMountOptions()));
        MountController::instance().setTrayRefreshDelay(20);
        // Returning true tells the program that the address was opened.
        // readOnlyDatabaseGivesAnError puts a launcher that returns false in its place for a
        // while.
        setUrlLauncher([this](const QUrl& url) {
            m_launched << url;
            return true;
        });
        // The dialog layer needs a window to live in. All tests but grabs() use this one; grabs()
        // attaches the layer to its own root and gives it back at the end.
        m_window.resize(1100, 900);
        m_window.show();
        DialogHost::instance().attach(&m_window);
    }

    void cleanupTestCase() {
        // rclone is asked to unmount while it still runs; stop() comes only after that.
        if (m_server)
            m_server->call(QStringLiteral("mount/unmountall"));
        // Catches what rclone did not release: -u unmounts and -z detaches the folder even when it
        // is busy. For a folder that is no longer mounted the command merely fails, and its exit
        // code is not looked at.
        for (const QString& p : std::as_const(m_points))
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-uz"), p});
        // The installed launcher captures this test object, so it is taken out before the object
        // goes.
        setUrlLauncher({});
        if (m_server)
            m_server->stop();
        DatabaseProvider::close();
        DatabaseProvider::setDatabaseFolder(QString());
    }

    // Runs after each test function and also after each of its data rows, so a row starts with no
    // open dialog and with the embedded Linux connection selected.
    void cleanup() {
        uitest::closeAllDialogs();
        // An answer set with setNextAnswer that no dialog has used would otherwise be given to the
        // first confirmation of a later test.
        DialogHost::instance().clearAnswers();
        // driverCheck installs a probe that reports a driver for Linux alone; the empty function
        // takes it out again.
        platform::setMountDriverProbe({});
        select(QStringLiteral("linux"));
        m_launched.clear();
        // A function that failed halfway may leave a mount behind: the next
        // ones start without it, so that each failure is its own.
        if (QTest::currentTestFailed() && m_server)
            m_server->call(QStringLiteral("mount/unmountall"));
    }

    // Checks a plain function, without server or dialog. The folder rows pin down the slashes:
    // "D:/", "/Media/Photos" and "Cloud" join to "D:/Media/Photos/Cloud", and "C:/" with the path
    // "/" gives "C:/Cloud", with no doubled or trailing slash left over.
    void windowsPoint_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<QString>("point");
        const QStringList freeToZ{"Auto:", "E:", "Z:"};
        QTest::newRow("auto, Z free") << "Auto:" << false << "" << "" << freeToZ << "Z:";
        // "Auto:" is replaced by the last letter on the list, here "Y:" because "Z:" is not
        // offered. With nothing but "Auto:" on the list there is no letter to take and "Auto:"
        // itself comes back.
        QTest::newRow("auto, Z used") << "Auto:" << false << "" << "" << QStringList{"Auto:", "E:", "Y:"} << "Y:";
        QTest::newRow("auto only") << "Auto:" << false << "" << "" << QStringList{"Auto:"} << "Auto:";
        QTest::newRow("letter") << "X:" << false << "" << "" << freeToZ << "X:";
        QTest::newRow("folder") << "D:/" << true << "/Media/Photos" << "Cloud" << freeToZ << "D:/Media/Photos/Cloud";
        QTest::newRow("folder, root") << "C:/" << true << "/" << "Cloud" << freeToZ << "C:/Cloud";
        QTest::newRow("folder, outer slashes") << "D:" << true << "/Media/" << "Cloud" << freeToZ << "D:/Media/Cloud";
    }
    void windowsPoint() {
        QFETCH(QString, target);
        QFETCH(bool, folder);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QStringList, letters);
        QFETCH(QString, point);
        QCOMPARE(windowsMountPoint(target, folder, path, name, letters), point);
    }

    // A slash is put in only between two non-empty parts and only if the parent does not already
    // end with one: "/mnt/" and "a" give "/mnt/a". An empty parent gives "a" and not "/a", which
    // would be a folder in the root.
    void unixFolder_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("default") << "/mnt" << "NewMount" << "/mnt/NewMount";
        QTest::newRow("parent ends with /") << "/mnt/" << "a" << "/mnt/a";
        QTest::newRow("no name") << "/mnt" << "" << "/mnt";
        QTest::newRow("no parent") << "" << "a" << "a";
    }
    void unixFolder() {
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(joinMountFolder(parent, name), joined);
    }

    // A folder of a local-type remote mounted under a folder of a temporary
    // parent; reconciled, then unmounted from the manager. A folder that was
    // missing is the program's: made for each mount, removed after each
    // unmount. An empty folder the user already had is theirs: it stays.
    void saveAndMountAFolder_data() {
        QTest::addColumn<QString>("name");
        // Decides what is expected of the mount folder after each unmount below: with false it
        // must be gone, with true it must still be a folder.
        QTest::addColumn<bool>("usersOwn");
        QTest::newRow("missing folder") << QStringLiteral("Docs") << false;
        QTest::newRow("user's empty folder") << QStringLiteral("Mine") << true;
    }
    void saveAndMountAFolder() {
        QFETCH(QString, name);
        QFETCH(bool, usersOwn);
        // Holds the reason why FUSE cannot work here and is empty when it can. The test is then
        // skipped with that reason instead of failing on a machine that cannot mount.
        const QString problem = mounttest::fuseProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE mount test skipped: ") + problem));
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const QString parent = parentFolder(QStringLiteral("mnts"));
        const QString point = parent + u'/' + name;
        m_points << point;
        // Makes sure of the starting state, since the whole test turns on it: a folder left over
        // from elsewhere would count as the user's own, and the checks for its removal would then
        // mean nothing.
        if (usersOwn) {
            QVERIFY(QDir().mkpath(point));
            QVERIFY(QDir(point).isEmpty());
        } else {
            QVERIFY(!QFileInfo::exists(point));
        }
        MountDialog* d = openNew();
        // The folder's absolute path: a local remote's "/docs" would be the disk's /docs.
        const QString docs = QDir(m_server->dataDir()).absolutePath() + QStringLiteral("/docs");
        fill(d, QStringLiteral("loc"), docs, parent, name);
        type(d, QStringLiteral("dirPermsField"), QStringLiteral("750"));
        type(d, QStringLiteral("filePermsField"), QStringLiteral("640"));
        // The second argument asks for the mount as well as the save; the tests that only store a
        // row pass false. The coroutine gives true on success, and the test then closes the dialog
        // itself.
        QVERIFY(QCoro::waitFor(handleMountDialogSave(d, true)));
        DialogHost::instance().close(d, true);

        const QList<Mount> rows = Mount::getAll().value();
        QCOMPARE(rows.size(), 1);
        const Mount row = rows.first();
        QCOMPARE(row.mountPoint(), std::optional<QString>(point));
        QCOMPARE(row.remotePath(), std::optional<QString>(docs));
        QCOMPARE(row.vfsDirPerms(), std::optional<QString>(QStringLiteral("750")));
        // No field for this option is touched above, so the 1 is what a new mount is given without
        // the user's doing.
        QCOMPARE(row.allowNonEmpty(), std::optional<qint64>(1));
        QCOMPARE(row.rcloneInfo(), std::optional<QString>(info()));
        // After "Save and mount" the alert's title carries the mount point in brackets, while a
        // mount started from the manager has the bare title, as managerMountAndUnmountAll expects.
        QCOMPARE(takeAlerts(), (QStringList{t.mount() + QStringLiteral(" (") + point + u')', t.mountSuccess()}));
        // The chosen folder's content, with the typed permissions (within the umask).
        QCOMPARE(rctest::readFile(point + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCOMPARE(rctest::readFile(point + QStringLiteral("/sub/b.txt")), QByteArray("beta"));
        const QFile::Permissions file = QFileInfo(point + QStringLiteral("/a.txt")).permissions();
        // 640 is read and write for the owner, read for the group and nothing for others. Only
        // bits that must be missing are checked, because the umask can take further bits away but
        // cannot add any.
        QVERIFY(!(file & QFile::ExeOwner) && !(file & QFile::WriteGroup) && !(file & QFile::ReadOther));
        const QFile::Permissions dir = QFileInfo(point + QStringLiteral("/sub")).permissions();
        // 750 gives the group 5, which is read and enter, and others nothing. A usual umask such
        // as 022 leaves the group's enter bit alone, so it can be required here.
        QVERIFY((dir & QFile::ExeGroup) && !(dir & QFile::ReadOther));
        // The mounted folder is a local disk of the explorer now.
        QVERIFY(TabConfig::instance().localDisks().contains(point + u'/'));
        // Local disks are kept with a slash at the end, so the lookup has to add one to the mount
        // point. The list and the single lookup are both asked and must agree.
        QVERIFY(TabConfig::instance().hasLocalDisk(point + u'/'));

        // Reconciled as mounted, although rclone lists the path resolved.
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->model()->rowCount(), 1);
        // The stored status and the model's are checked apart from each other: the first is read
        // from the table again, the second is what the list shows.
        QCOMPARE(statusOf(*row.id()), Mount::kMounted);
        const QModelIndex index = manager->model()->index(0);
        QCOMPARE(index.data(MountListModel::StatusRole).toString(), Mount::kMounted);
        QCOMPARE(index.data(MountListModel::TitleRole).toString(), QStringLiteral("loc:") + docs + QStringLiteral(" -> ") + point);
        // Open shows the mount point in the file manager.
        manager->openRow(manager->model()->rows().first());
        QCOMPARE(m_launched, QList<QUrl>{QUrl::fromLocalFile(point)});

        // Unmount from the manager.
        QSignalSpy loaded(manager, &MountManagerDlg::loaded);
        // The row is taken from the model afresh at each step from here on, because the reload
        // after the step before has put new rows, with new statuses, in the place of the old ones.
        QCoro::waitFor(manager->unmountRow(manager->model()->rows().first()));
        QCOMPARE(statusOf(*row.id()), Mount::kUnmounted);
        QCOMPARE(takeAlerts(), (QStringList{t.unmount(), t.unmountSuccess()}));
        // Read straight after the coroutine has ended, without waiting. So unmountRow has to
        // reload the rows before it finishes, not some time later.
        QCOMPARE(manager->model()->rows().first().status(), std::optional<QString>(Mount::kUnmounted));
        QVERIFY(!QFile::exists(point + QStringLiteral("/a.txt")));
        // The mount folder the program made is gone with the mount; mounted
        // again, it is made again, and it goes again at the next unmount.
        // The user's own folder stays, empty as it was.
        QCOMPARE(QFileInfo(point).isDir(), usersOwn);
        // Only the mount folder itself may be removed. Its parent was there before the mount and
        // has to stay, even when nothing is left in it.
        QVERIFY(QFileInfo(parent).isDir());
        QCoro::waitFor(manager->mountRow(manager->model()->rows().first()));
        QCOMPARE(statusOf(*row.id()), Mount::kMounted);
        // Empties the dialog layer without looking at the texts, so that the next comparison sees
        // only the alerts of its own step.
        takeAlerts();
        QCOMPARE(rctest::readFile(point + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCoro::waitFor(manager->unmountRow(manager->model()->rows().first()));
        QCOMPARE(statusOf(*row.id()), Mount::kUnmounted);
        takeAlerts();
        QCOMPARE(QFileInfo(point).isDir(), usersOwn);
        // The same after Unmount all.
        QCoro::waitFor(manager->mountRow(manager->model()->rows().first()));
        QCOMPARE(statusOf(*row.id()), Mount::kMounted);
        takeAlerts();
        QCOMPARE(rctest::readFile(point + QStringLiteral("/a.txt")), QByteArray("alpha"));
        // Takes another way through the program than unmountRow, so the removal of the program's
        // folder and the keeping of the user's are checked once more.
        QCoro::waitFor(manager->unmountAll());
        QCOMPARE(takeAlerts(), (QStringList{t.unmountAll(), t.unmountAllSuccess()}));
        QCOMPARE(statusOf(*row.id()), Mount::kUnmounted);
        QVERIFY(!QFile::exists(point + QStringLiteral("/a.txt")));
        QCOMPARE(QFileInfo(point).isDir(), usersOwn);
        if (usersOwn)
            QVERIFY(QDir(point).isEmpty());
        DialogHost::instance().close(manager);
    }

    // A mount folder the program made is made again before the next mount
    // of the row: the mount is sent only once rclone has made the folder,
    // also when rclone is slow to make it (a busy disk), so the mount finds
    // its folder and the row is mounted, never marked as failed.
    void aRemountWaitsForItsMountFolder() {
        const QString problem = mounttest::fuseProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE mount test skipped: ") + problem));
        clearRows();
        const QString parent = parentFolder(QStringLiteral("remade"));
        const QString point = parent + QStringLiteral("/Later");
        m_points << point;
        QVERIFY(!QFileInfo::exists(point));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        // The connection still counts as the embedded server, but its requests now pass through
        // the proxy, where they can be counted, held back and put in order.
        select(QStringLiteral("linux"), true, proxy.address().chopped(1));

        // Saved and mounted: the folder is the program's.
        MountDialog* d = openNew();
        const QString docs = QDir(m_server->dataDir()).absolutePath() + QStringLiteral("/docs");
        fill(d, QStringLiteral("loc"), docs, parent, QStringLiteral("Later"));
        // This first mount and the unmount below set the scene: the row now belongs to a folder
        // that the program made and removed again, so the next mount has to make it anew.
        QVERIFY(QCoro::waitFor(handleMountDialogSave(d, true)));
        DialogHost::instance().close(d, true);
        takeAlerts();
        const QList<Mount> rows = Mount::getAll().value();
        QCOMPARE(rows.size(), 1);
        // Only the id is kept, since this copy of the row does not follow the status changes;
        // statusOf(id) reads the table each time.
        const qint64 id = *rows.first().id();
        QCOMPARE(rctest::readFile(point + QStringLiteral("/a.txt")), QByteArray("alpha"));
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->model()->rowCount(), 1);
        QCOMPARE(statusOf(id), Mount::kMounted);
        QCoro::waitFor(manager->unmountRow(manager->model()->rows().first()));
        takeAlerts();
        QCOMPARE(statusOf(id), Mount::kUnmounted);
        QVERIFY(!QFileInfo::exists(point));

        // rclone makes the folder 1.5 s late; the mount must come after it.
        proxy.delayRequests(1500, {"/operations/mkdir"});
        // Saving may already have sent a request to make the folder, so the checks count from
        // here. With 1 before, both counters have to stand at 2 when the mount request arrives.
        const int mkdirsBefore = proxy.receivedCount("/operations/mkdir");
        // -1 stands for "no mount request seen yet". It also limits the recording to the first
        // mount request, so a later one cannot overwrite the numbers.
        int mkdirsWhenMountCame = -1;
        int mkdirsMade = -1;
        // The proxy asks this rule about each request, which makes it the place to read the
        // counters at the very moment the mount arrives. A mkdir that is received but not yet
        // passed on means that the mount has overtaken it. The default Answer lets the request go
        // through to rclone.
        proxy.setRule([&](const RcProxy::Request& r) {
            if (r.path == "/mount/mount" && mkdirsWhenMountCame < 0) {
                mkdirsWhenMountCame = proxy.receivedCount("/operations/mkdir");
                mkdirsMade = proxy.passedCount("/operations/mkdir");
            }
            return RcProxy::Answer{};
        });
        // The rule holds references to the local counters. The guard is declared after them and so
        // runs before they go, also when a failed check returns early; the proxy can then no
        // longer write into variables that are gone.
        const auto noRule = qScopeGuard([&proxy] { proxy.setRule({}); });
        QCoro::waitFor(manager->mountRow(manager->model()->rows().first()));
        const QStringList alerts = takeAlerts();
        // Fails as well when no mount was sent at all, since the value is then still -1. Exactly
        // one more mkdir also rules out that the folder was asked for twice.
        QCOMPARE(mkdirsWhenMountCame, mkdirsBefore + 1);
        QVERIFY2(mkdirsMade == mkdirsBefore + 1, "the mount was sent before rclone had made its folder");
        QCOMPARE(alerts, (QStringList{AppLocalizations::current().mount(), AppLocalizations::current().mountSuccess()}));
        QCOMPARE(statusOf(id), Mount::kMounted);
        QCOMPARE(rctest::readFile(point + QStringLiteral("/a.txt")), QByteArray("alpha"));

        // Takes the delay away, so that the unmount and the removal of the folder run at normal
        // speed.
        proxy.clearFaults();
        QCoro::waitFor(manager->unmountRow(manager->model()->rows().first()));
        takeAlerts();
        QCOMPARE(statusOf(id), Mount::kUnmounted);
        QVERIFY(!QFileInfo::exists(point));
        DialogHost::instance().close(manager);
    }

    void nonEmptyFolderRefused() {
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const QString parent = parentFolder(QStringLiteral("full-parent"));
        // Also brings the folder "Full" into being, which nothing else here does. One file is
        // enough to make it a folder that may not be mounted over.
        QVERIFY(rctest::writeFile(parent + QStringLiteral("/Full/kept.txt"), "x"));
        MountDialog* d = openNew();
        fill(d, QStringLiteral("mem"), QStringLiteral("/"), parent, QStringLiteral("Full"));
        QVERIFY(!QCoro::waitFor(handleMountDialogSave(d, true)));
        // Two alerts for one refusal: the folder check says why, then the save says that it has no
        // mount point to go on with. The mount point comes out empty in this case, which is also
        // what the log line below reports.
        QCOMPARE(takeAlerts(), (QStringList{t.error(), t.mountFolderExistsAndNotEmpty(), t.error(),
                                            t.failedToDetermineMountPoint()}));
        QVERIFY(Mount::getAll().value().isEmpty());
        QVERIFY(DialogHost::instance().openDialogs().contains(d));  // the dialog stays open
        QVERIFY(rctest::logMentions(QStringLiteral("Mount point is null or empty.")));
    }

    // On a server other than the embedded one the mount folder is looked at
    // through rclone. When that look fails, the folder is not taken for
    // empty: the user is told, nothing is saved, no folder made, nothing
    // mounted over the files already there.
    void aFolderThatCannotBeListedIsNotTakenForEmpty_data() {
        // `failing` is the end of the path of the rclone call that the proxy answers with an
        // error, and `reason` is what the alert has to quote of it. Both calls are used to look at
        // the folder, so each is made to fail on its own.
        QTest::addColumn<QByteArray>("failing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("listing fails") << QByteArray("/operations/list") << QStringLiteral("operations/list");
        QTest::newRow("stat fails") << QByteArray("/operations/stat") << QStringLiteral("operations/stat: status 502");
    }
    void aFolderThatCannotBeListedIsNotTakenForEmpty() {
        QFETCH(QByteArray, failing);
        QFETCH(QString, reason);
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        // The row's name becomes part of the folder, with its spaces replaced: "listing fails"
        // gives "unlisted-listing-fails". Each row thus has a folder of its own.
        const QString parent = parentFolder(QStringLiteral("unlisted-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(rctest::writeFile(parent + QStringLiteral("/Full/kept.txt"), "kept"));
        RcProxy proxy(m_server->address());
        QVERIFY(proxy.listen());
        // The matching call gets a 502 from the proxy and does not reach rclone; other calls pass.
        // The name is captured by value, so the rule does not depend on the fetched variable.
        proxy.setRule([failing](const RcProxy::Request& r) {
            if (r.path.endsWith(failing))
                return RcProxy::Answer{502, QByteArray("Bad Gateway")};
            return RcProxy::Answer{};
        });
        // Filled in by hand, without isInternal: the program then does not treat the server as its
        // own and looks at the folder through rclone, which is the path to be tested.
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("other");
        f.remoteAddress = proxy.address();
        f.userName = m_server->user();
        f.password = m_server->pass();
        f.useAccount = true;
        f.os = QStringLiteral("linux");
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        MountDialog* d = openNew();
        fill(d, QStringLiteral("mem"), QStringLiteral("/"), parent, QStringLiteral("Full"));
        QVERIFY(!QCoro::waitFor(handleMountDialogSave(d, true)));
        const QStringList alerts = takeAlerts();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0], t.error());
        // With an empty reason the message is just its fixed opening words. The alert has to begin
        // with them, in whatever language is set, and then bring the reason.
        QVERIFY2(alerts[1].startsWith(t.mountFolderNotChecked(QString())), qPrintable(alerts[1]));
        QVERIFY2(alerts[1].contains(reason), qPrintable(alerts[1]));
        // Proves that the failing call was really made, so the refusal comes from it. The two
        // zeros that follow show that the save stopped before it made a folder or mounted
        // anything.
        QVERIFY(proxy.receivedCount(failing) >= 1);
        QCOMPARE(proxy.receivedCount("/mount/mount"), 0);
        QCOMPARE(proxy.receivedCount("/operations/mkdir"), 0);
        QVERIFY(Mount::getAll().value().isEmpty());
        QVERIFY(DialogHost::instance().openDialogs().contains(d)); // the dialog stays open
        QCOMPARE(rctest::readFile(parent + QStringLiteral("/Full/kept.txt")), QByteArray("kept"));
        // Asked of rclone directly and not through the proxy, so neither the rule nor the
        // program's own records can colour the answer.
        const auto listed = m_server->call(QStringLiteral("mount/listmounts"));
        QVERIFY(listed.body.value(QStringLiteral("mountPoints")).toArray().isEmpty());
        QVERIFY(rctest::logMentions(QStringLiteral("could not be checked")));

        // Once the server answers, the folder is seen for what it is.
        proxy.setRule({});
        // The same open dialog is saved again, this time without mounting. The refusal of a filled
        // folder therefore holds for a plain save too, and the alerts are the same as on the
        // embedded server.
        QVERIFY(!QCoro::waitFor(handleMountDialogSave(d, false)));
        QCOMPARE(takeAlerts(), (QStringList{t.error(), t.mountFolderExistsAndNotEmpty(), t.error(),
                                            t.failedToDetermineMountPoint()}));
        QVERIFY(Mount::getAll().value().isEmpty());
    }

    // Mount folder names that are not one folder, and targets that are files,
    // are refused by "Save and mount" with the reason: no row, no folder made
    // under the parent, no mount, the file left as it was.
    void refusedMountTargets_data() {
        // The names would lead out of the parent or name no single folder. From "refusing/<row>",
        // both "../up" and "n1/../../up" come out at "refusing/up", beside the parent, and this is
        // the folder looked for at the end of the test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("reason");
        const AppLocalizations& t = AppLocalizations::current();
        QTest::newRow("slash") << "a/b" << true << t.mountFolderNameInvalid();
        QTest::newRow("up and down") << "../up" << true << t.mountFolderNameInvalid();
        QTest::newRow("dot dot") << ".." << true << t.mountFolderNameInvalid();
        QTest::newRow("dot") << "." << true << t.mountFolderNameInvalid();
        QTest::newRow("backslash") << "a\\b" << true << t.mountFolderNameInvalid();
        QTest::newRow("slash, other server") << "n1/../../up" << false << t.mountFolderNameInvalid();
        QTest::newRow("a file") << "file.txt" << true << t.mountPointIsFile();
        QTest::newRow("a file, other server") << "file.txt" << false << t.mountPointIsFile();
    }
    void refusedMountTargets() {
        QFETCH(QString, name);
        QFETCH(bool, embedded);
        QFETCH(QString, reason);
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const QString parent = parentFolder(QStringLiteral("refusing/") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(rctest::writeFile(parent + QStringLiteral("/file.txt"), "plain"));
        // Listed before the dialog is used and compared afterwards, from the level above the
        // parent, so that a file put beside the parent would show up as well.
        const QStringList before = rctest::filesBelow(m_server->dir() + QStringLiteral("/refusing"));
        select(QStringLiteral("linux"), embedded);
        MountDialog* d = openNew();
        d->chooseRemote(QStringLiteral("mem"));
        auto* parentField = d->findChild<QLineEdit*>(QStringLiteral("parentPathField"));
        auto* nameField = d->findChild<QLineEdit*>(QStringLiteral("otherFolderNameField"));
        parentField->setText(parent); // read-only: filled by the folder picker
        // The name is typed with keys, as a user would do it, so the test also shows that the
        // field lets such names in and that it is the save that refuses them.
        nameField->selectAll();
        QTest::keyClick(nameField, Qt::Key_Delete);
        QTest::keyClicks(nameField, name);
        auto* button = d->findChild<QAbstractButton*>(QStringLiteral("saveAndMountButton"));
        // The button has to be enabled: the refusal with its reason comes from pressing it, not
        // from a button that cannot be pressed.
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        // The click only starts the save, which then runs on in the event loop, so the alert is
        // waited for. The helper that leaves alerts open is used because takeAlerts would close
        // the alert while polling and lose its text.
        QTRY_VERIFY(!takeAlertsKeeping().isEmpty());
        QCOMPARE(takeAlerts(), (QStringList{t.validationError(), reason}));
        QVERIFY(Mount::getAll().value().isEmpty());
        QVERIFY(DialogHost::instance().openDialogs().contains(d)); // the dialog stays open
        QCOMPARE(rctest::filesBelow(m_server->dir() + QStringLiteral("/refusing")), before);
        // Folders are asked for separately, since one made by mistake and left empty has no file
        // in it to be noticed by.
        QVERIFY(QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!QDir(m_server->dir() + QStringLiteral("/refusing/up")).exists());
        QCOMPARE(rctest::readFile(parent + QStringLiteral("/file.txt")), QByteArray("plain"));
        const auto listed = m_server->call(QStringLiteral("mount/listmounts"));
        QVERIFY(listed.body.value(QStringLiteral("mountPoints")).toArray().isEmpty());
    }

    // Saving a new mount like a saved one writes the form's options into that
    // row; its id and status stay.
    void duplicateNewMountUpdatesTheSavedRow() {
        clearRows();
        const QString parent = parentFolder(QStringLiteral("dup"));
        MountDialog* first = openNew();
        fill(first, QStringLiteral("mem"), QStringLiteral("/"), parent, QStringLiteral("M"));
        QVERIFY(QCoro::waitFor(handleMountDialogSave(first, false)));
        DialogHost::instance().close(first, true);
        const Mount saved = Mount::getAll().value().value(0);
        QVERIFY(saved.id());
        // Gives the row a status and an error text that a newly added row would not have. If the
        // second save replaced the row instead of updating it, both would be lost and the checks
        // below would notice.
        QVERIFY(Mount::updateStatus(*saved.id(), Mount::kError, QStringLiteral("earlier failure")));

        MountDialog* second = openNew();
        fill(second, QStringLiteral("mem"), QStringLiteral("/"), parent, QStringLiteral("M"));
        // The one thing that differs from the first save. Remote, path and mount point are the
        // same, which is what makes the new mount count as the saved one.
        type(second, QStringLiteral("filePermsField"), QStringLiteral("600"));
        QVERIFY(QCoro::waitFor(handleMountDialogSave(second, false)));
        DialogHost::instance().close(second, true);
        const QList<Mount> rows = Mount::getAll().value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].id(), saved.id());
        QCOMPARE(rows[0].vfsFilePerms(), std::optional<QString>(QStringLiteral("600")));
        QCOMPARE(rows[0].status(), std::optional<QString>(Mount::kError));
        QCOMPARE(rows[0].lastError(), std::optional<QString>(QStringLiteral("earlier failure")));
    }

    void editKeepsIdentity() {
        clearRows();
        // Stored straight through the helper, without the dialog, and with info() as its
        // connection, so that the row belongs to the selected server.
        const Mount row = mounttest::saveRow(info(), QStringLiteral("mem"), QStringLiteral("/a"),
                                             parentFolder(QStringLiteral("edit")) + QStringLiteral("/E"),
                                             Mount::kUnmounted);
        // Opened for an existing row, which the dialog reads before it emits loaded. The path is
        // changed only after that, on the filled form, so the other values are those of the row.
        auto* d = new MountDialog(MountDialog::kManagerEdit, mountDialogActions(), *row.id());
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        QVERIFY(loaded.wait(10000));
        d->findChild<QLineEdit*>(QStringLiteral("remotePathField"))->setText(QStringLiteral("/b"));
        QVERIFY(QCoro::waitFor(handleMountDialogSave(d, false)));
        DialogHost::instance().close(d, true);
        // value() is the outcome of the read, and the star opens the optional row within it, which
        // would be empty if the id were gone.
        const Mount stored = *Mount::getMount(*row.id()).value();
        QCOMPARE(stored.remotePath(), std::optional<QString>(QStringLiteral("/b")));
        QCOMPARE(stored.status(), std::optional<QString>(Mount::kUnmounted));
        QCOMPARE(Mount::getAll().value().size(), 1);
    }

    void managerRowsDeleteAndEmpty() {
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        // Without a remote path the title shows the bare remote, "mem -> /mnt/m"; with one, a
        // colon and the path follow the name.
        const Mount mine = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/m"));
        mounttest::saveRow(QStringLiteral("http://elsewhere:5572_(linux)"), QStringLiteral("mem"), QString(),
                           QStringLiteral("/mnt/other"));
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->model()->rowCount(), 1);  // other connections' rows never appear
        QCOMPARE(manager->model()->index(0).data(MountListModel::TitleRole).toString(), QStringLiteral("mem -> /mnt/m"));
        // Cancel, or a click beside the confirmation, keeps the row.
        DialogHost::instance().setNextAnswer(false);
        // deleteRow waits for the answer to its confirmation. Nobody clicks in this test, so the
        // answer has to be set before each call.
        QCoro::waitFor(manager->deleteRow(mine));
        DialogHost::instance().setNextAnswer(QVariant());
        QCoro::waitFor(manager->deleteRow(mine));
        QVERIFY(Mount::getMount(*mine.id()).value());
        // Delete removes it and reloads.
        DialogHost::instance().setNextAnswer(true);
        QCoro::waitFor(manager->deleteRow(mine));
        // The read itself succeeds and gives an empty optional: the row is gone, which is not the
        // same as a table that cannot be read.
        QVERIFY(!Mount::getMount(*mine.id()).value());
        QCOMPARE(takeAlerts(), (QStringList{t.delete_(), t.mountConfigDeleted()}));
        // Waited for, because the reload after the deletion may still be running when deleteRow
        // returns.
        QTRY_COMPARE(manager->model()->rowCount(), 0);
        QVERIFY(manager->findChild<QLabel*>(QStringLiteral("noSavedMounts"))->isVisible());
        DialogHost::instance().close(manager);
    }

    // A row's action buttons are real buttons: Tab reaches them after the
    // list, each is named, and Return or Space presses the focused one for its
    // own row (Return does not reach the list's Return, which mounts).
    void managerRowButtonsByKeys() {
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const Mount first = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/k1"));
        const Mount second = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/k2"));
        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->model()->rowCount(), 2);
        // Qt gives the keyboard focus only to widgets of the active window. Without this,
        // focusWidget() could be null and the keys below would go nowhere.
        m_window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &m_window);
        manager->list()->setFocus(Qt::TabFocusReason);
        manager->list()->setCurrentIndex(manager->model()->index(0));
        QTRY_VERIFY(manager->list()->hasFocus());
        // Tab reaches the first row's Mount, Edit, (Open is off while unmounted)
        // Delete, then the second row's, in a row, without leaving the dialog.
        QStringList stops;
        // Collects the row buttons in the order Tab reaches them and stops at the first other
        // widget after them, so a gap between the rows would cut the list short. The limit of 30
        // ends the loop if no row button is ever reached.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f && manager->isAncestorOf(f));
            if (f->objectName().startsWith(QLatin1String("mountRowButton_")))
                stops << f->objectName() + u'=' + f->accessibleName();
            else if (!stops.isEmpty())
                break;
        }
        QCOMPARE(stops, (QStringList{"mountRowButton_play_arrow=" + t.mount(), "mountRowButton_edit=" + t.edit(),
                                     "mountRowButton_delete=" + t.delete_(), "mountRowButton_play_arrow=" + t.mount(),
                                     "mountRowButton_edit=" + t.edit(), "mountRowButton_delete=" + t.delete_()}));
        // The second row's Delete by Shift+Tab: Return asks to delete that row (answered no).
        for (int i = 0; i < 10 && !(QApplication::focusWidget() && QApplication::focusWidget()->objectName() ==
                                                                        QLatin1String("mountRowButton_delete"));
             ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // The first loop stopped one widget past the last row button, so going backwards meets the
        // second row's Delete first. Both rows use the same object names; the description with the
        // row's title tells which one has the focus.
        QWidget* del = QApplication::focusWidget();
        QCOMPARE(del->objectName(), QStringLiteral("mountRowButton_delete"));
        QCOMPARE(del->accessibleDescription(), QStringLiteral("mem -> /mnt/k2"));
        QSignalSpy asked(&DialogHost::instance(), &DialogHost::dialogOpened);
        DialogHost::instance().setNextAnswer(false);
        QTest::keyClick(del, Qt::Key_Return);
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(Mount::getMount(*first.id()).value());
        QVERIFY(Mount::getMount(*second.id()).value());
        // The list's current row is the first one, and Return on the list would mount it. An
        // unchanged status shows that the button kept the key to itself.
        QCOMPARE(Mount::getMount(*first.id()).value()->status().value_or(QString()), first.status().value_or(QString()));
        // Space on it (the rows may have been read again): the same question; this time yes, and only that row goes.
        QTRY_VERIFY(manager->list()->indexWidget(manager->model()->index(1)));
        // Looked up again through the row's index and not reused, because a reload may have
        // replaced the button widgets and the old pointer would then lead to a deleted one.
        del = manager->list()->indexWidget(manager->model()->index(1))->findChild<QWidget*>(QStringLiteral("mountRowButton_delete"));
        QVERIFY(del);
        DialogHost::instance().setNextAnswer(true);
        QTest::keyClick(del, Qt::Key_Space);
        // The key press only starts the deletion, so its effect on the table is waited for.
        QTRY_VERIFY(!Mount::getMount(*second.id()).value());
        QVERIFY(Mount::getMount(*first.id()).value());
        takeAlerts();
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        if (manager)
            DialogHost::instance().close(manager);
    }

    // The table cannot be written: the manager says so instead of its success
    // alert, and a point the file manager cannot open says so too, each whole
    // in the user's language.
    void readOnlyDatabaseGivesAnError_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en_US");
        QTest::newRow("de") << QStringLiteral("de_DE");
    }
    void readOnlyDatabaseGivesAnError() {
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        // Back to English for the later tests, also when a check below fails and the function
        // returns early.
        const auto english = qScopeGuard([] { AppLanguage::instance().setApplicationLocale(QLocale("en_US")); });
        // Taken after the language has been set, so that the expected texts come from the same
        // catalog as the alerts.
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const Mount row = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/ro"));
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        // Switched on only now, because storing the row needs a table that can be written, and
        // switched off right after the deletion, so that the clean-up of later tests works.
        DatabaseProvider::setReadOnlyForTesting(true);
        DialogHost::instance().setNextAnswer(true);
        QCoro::waitFor(manager->deleteRow(row));
        DatabaseProvider::setReadOnlyForTesting(false);
        QVERIFY(Mount::getMount(*row.id()).value());
        // The whole text is compared and not just its beginning, so an untranslated reason after
        // the colon would fail the German row.
        QCOMPARE(takeAlerts(),
                 (QStringList{t.error(), t.failedToDeleteMountConfig() + QStringLiteral(": ") + t.databaseRefusedChange()}));
        // No file manager takes the point.
        setUrlLauncher([](const QUrl&) { return false; });
        // Brings the recording launcher back in any case; driverCheck and the mount tests depend
        // on its list.
        const auto launcher = qScopeGuard([this] {
            setUrlLauncher([this](const QUrl& url) {
                m_launched << url;
                return true;
            });
        });
        manager->openRow(row);
        QCOMPARE(takeAlerts(), (QStringList{t.error(), t.failedToOpenMountPath() + QStringLiteral(": ") +
                                                           t.couldNotLaunch(QStringLiteral("/mnt/ro"))}));
        if (language.startsWith(QLatin1String("de"))) {
            // The German catalog says these in German (a literal English text would pass the English row).
            QVERIFY(t.databaseRefusedChange() != AppLocalizations::lookup(QLocale("en_US")).databaseRefusedChange());
        }
        DialogHost::instance().close(manager);
    }

    // A new mount the database refuses to add: the alert names the
    // database's reason, and no row is added.
    void aNewMountTheDatabaseRefusesSaysWhy() {
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        // From here the database turns down new rows in this table with the given words, and the
        // guard below lifts that again. Finding those very words in the alert shows that the
        // reason comes from the database and is not a general text.
        QVERIFY(jobtest::refuseWrites(QStringLiteral("mounts"), QStringLiteral("INSERT"),
                                      QStringLiteral("no room for new mounts")));
        const auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("mounts"), QStringLiteral("INSERT")); });
        MountDialog* d = openNew();
        fill(d, QStringLiteral("mem"), QStringLiteral("/"), parentFolder(QStringLiteral("refused")), QStringLiteral("R"));
        QVERIFY(!QCoro::waitFor(handleMountDialogSave(d, false)));
        const QStringList alerts = takeAlerts();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0], t.error());
        QVERIFY2(alerts[1].startsWith(t.failedToSaveMountConfig() + QStringLiteral(": ")), qPrintable(alerts[1]));
        QVERIFY2(alerts[1].contains(QLatin1String("no room for new mounts")), qPrintable(alerts[1]));
        QVERIFY(Mount::getAll().value().isEmpty());
        DialogHost::instance().close(d, true);
    }

    // A change to a saved mount that the database refuses, in the editor or by
    // saving a new mount like a saved one: the alert names the database's
    // reason, as for a new mount, and the row stays as it was.
    void anUpdateTheDatabaseRefusesSaysWhy_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("edit") << true;
        QTest::newRow("new like a saved one") << false;
    }
    void anUpdateTheDatabaseRefusesSaysWhy() {
        QFETCH(bool, edit);
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const QString parent = parentFolder(QStringLiteral("frozen"));
        // Same remote, path and mount point as the form filled in below, so in the second data row
        // the new mount counts as this one and leads to an UPDATE, too.
        const Mount row = mounttest::saveRow(info(), QStringLiteral("mem"), QStringLiteral("/"),
                                             parent + QStringLiteral("/F"), Mount::kUnmounted);
        // Set up only after the row has been stored, so that the refusal meets the dialog's change
        // and not the preparation.
        QVERIFY(jobtest::refuseWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE"),
                                      QStringLiteral("saved mounts are frozen")));
        const auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE")); });
        MountDialog* d = nullptr;
        if (edit) {
            d = new MountDialog(MountDialog::kManagerEdit, mountDialogActions(), *row.id());
            QSignalSpy loaded(d, &MountDialog::loaded);
            DialogHost::instance().show(d);
            QVERIFY(loaded.wait(10000));
        } else {
            d = openNew();
            fill(d, QStringLiteral("mem"), QStringLiteral("/"), parent, QStringLiteral("F"));
        }
        type(d, QStringLiteral("filePermsField"), QStringLiteral("600"));
        QVERIFY(!QCoro::waitFor(handleMountDialogSave(d, false)));
        const QStringList alerts = takeAlerts();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0], t.error());
        // Both ways end in the same refused UPDATE, but the opening words follow what the user
        // did: changing a saved mount or saving a new one.
        const QString failure = edit ? t.failedToUpdateMountConfig() : t.failedToSaveMountConfig();
        QVERIFY2(alerts[1].startsWith(failure + QStringLiteral(": ")), qPrintable(alerts[1]));
        QVERIFY2(alerts[1].contains(QLatin1String("saved mounts are frozen")), qPrintable(alerts[1]));
        const QList<Mount> rows = Mount::getAll().value();
        QCOMPARE(rows.size(), 1);
        // Asks only that the typed 600 did not get in; what the row held before does not matter
        // here.
        QVERIFY(rows[0].vfsFilePerms() != std::optional<QString>(QStringLiteral("600")));
        DialogHost::instance().close(d, true);
        clearRows();
    }

    // A status rclone's mount list changes but the database refuses to store:
    // the row shows it as rclone lists it, and the manager says that it was
    // not stored, with the database's reason; the stored status is untouched.
    void aStatusTheDatabaseRefusesIsSaid() {
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        // The row claims to be mounted while rclone has no such mount. When the manager loads, it
        // wants to correct the status to unmounted, and that is the write that gets refused.
        const Mount stale = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/stale"),
                                               Mount::kMounted);
        QVERIFY(jobtest::refuseWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE"),
                                      QStringLiteral("statuses are frozen")));
        const auto allow = qScopeGuard([] { jobtest::allowWrites(QStringLiteral("mounts"), QStringLiteral("UPDATE")); });
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->model()->rowCount(), 1);
        // The two places now differ on purpose: the list shows what rclone says, and the table
        // keeps the old status because the change could not be stored.
        QCOMPARE(manager->model()->rows().first().status(), std::optional<QString>(Mount::kUnmounted));
        QCOMPARE(statusOf(*stale.id()), Mount::kMounted);
        const QStringList alerts = takeAlerts();
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0], t.error());
        // A character that does not occur in the message takes the place of the reason. section()
        // then gives the words before it, so the check holds wherever a language puts the reason
        // in its sentence.
        const QString marker(QChar(0x1));
        const QString words = t.mountStatusNotStored(QStringLiteral("mem: \u2192 /mnt/stale"), marker);
        QVERIFY2(alerts[1].startsWith(words.section(marker, 0, 0)), qPrintable(alerts[1]));
        QVERIFY2(alerts[1].contains(QLatin1String("statuses are frozen")), qPrintable(alerts[1]));
        DialogHost::instance().close(manager);
        clearRows();
    }

    // Saved mounts that the database does not give are said where the list
    // would be, never shown as "no saved mounts"; the next read shows them.
    void savedMountsThatCannotBeReadAreSaid() {
        clearRows();
        mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/unread"));
        QVERIFY(jobtest::makeTableUnreadable(QStringLiteral("mounts")));
        // Not const, since it is dismissed further down. Until then it brings the rows back if a
        // check fails, so that the table can be read again by the later tests.
        auto restore = qScopeGuard([] { jobtest::restoreRows(QStringLiteral("mounts")); });
        // Made before the manager opens, because the announcement is sent as the page appears and
        // would otherwise be missed.
        AccessibleEventLog heard;
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        auto* stack = manager->findChild<QStackedWidget*>(QStringLiteral("mountListStack"));
        QVERIFY(stack);
        auto* unreadable = manager->findChild<QLabel*>(QStringLiteral("savedMountsUnreadable"));
        QVERIFY(unreadable);
        // The manager has finished loading here, so a failed read also ends in loaded, with this
        // page in front in place of the list.
        QCOMPARE(stack->currentWidget(), unreadable);
        const QString prefix = AppLocalizations::current().savedMountsUnreadable(QString());
        // A text longer than the fixed words means that a reason follows them, and the next check
        // wants the name of the table in that reason.
        QVERIFY2(unreadable->text().startsWith(prefix) && unreadable->text().size() > prefix.size(),
                 qPrintable(unreadable->text()));
        QVERIFY2(unreadable->text().contains(QLatin1String("mounts")), qPrintable(unreadable->text()));
        QVERIFY(!manager->findChild<QLabel*>(QStringLiteral("noSavedMounts"))->isVisible());
        // A screen reader hears it as the page appears: an alert with that text.
        QTRY_VERIFY(unreadable->isVisible());
        QCOMPARE(AccessibleEventLog::roleOf(unreadable), QAccessible::AlertMessage);
        QTRY_COMPARE(heard.names(unreadable, QAccessible::Alert).value(0), unreadable->text());
        DialogHost::instance().close(manager);

        // The rows are now restored by hand so that the result can be checked; the guard is
        // dismissed first, or it would restore them a second time at the end.
        restore.dismiss();
        QVERIFY(jobtest::restoreRows(QStringLiteral("mounts")));
        // Opens a new manager and thereby reads the table again; the list is back without anything
        // else being reset.
        manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->findChild<QStackedWidget*>(QStringLiteral("mountListStack"))->currentWidget(), manager->findChild<QListView*>(QStringLiteral("mountList")));
        DialogHost::instance().close(manager);
        clearRows();
    }

    // Mount from the manager (stored status), a refused mount ("error"), then
    // Unmount all and the reconciliation that follows.
    void managerMountAndUnmountAll() {
        const QString problem = mounttest::fuseProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE mount test skipped: ") + problem));
        const AppLocalizations& t = AppLocalizations::current();
        clearRows();
        const QString a = parentFolder(QStringLiteral("all-a"));
        const QString b = parentFolder(QStringLiteral("all-b"));
        // Only these two folders are noted, since the third row's mount is meant to fail.
        m_points << a << b;
        const Mount first = mounttest::saveRow(info(), QStringLiteral("mem"), QString(), a);
        const Mount second = mounttest::saveRow(info(), QStringLiteral("loc"), QStringLiteral("/docs"), b);
        // Neither "missing" nor "point" exists below the server's folder, and mountRow does not
        // make them for this row, so rclone refuses the mount.
        const Mount broken = mounttest::saveRow(info(), QStringLiteral("mem"), QString(),
                                                m_server->dir() + QStringLiteral("/missing/point"));
        MountManagerDlg* manager = openManager();
        QVERIFY(manager);
        QCoro::waitFor(manager->mountRow(first));
        QCOMPARE(statusOf(*first.id()), Mount::kMounted);
        QCOMPARE(takeAlerts(), (QStringList{t.mount(), t.mountSuccess()}));
        QCoro::waitFor(manager->mountRow(second));
        takeAlerts();
        QCoro::waitFor(manager->mountRow(broken));
        QCOMPARE(statusOf(*broken.id()), Mount::kError);
        // The row keeps a fixed English text, while the alert below shows the translated message.
        // The two are therefore compared with different values.
        QCOMPARE(Mount::getMount(*broken.id()).value()->lastError(), std::optional<QString>(QStringLiteral("Mount command failed")));
        QCOMPARE(takeAlerts(), (QStringList{t.mount(), t.failedMount()}));

        QCoro::waitFor(manager->unmountAll());
        QCOMPARE(takeAlerts(), (QStringList{t.unmountAll(), t.unmountAllSuccess()}));
        QCOMPARE(statusOf(*first.id()), Mount::kUnmounted);
        QCOMPARE(statusOf(*second.id()), Mount::kUnmounted);
        // Unmount all and the reconciliation after it change the rows that were mounted. The
        // failed row keeps its status, so the user still sees that it went wrong.
        QCOMPARE(statusOf(*broken.id()), Mount::kError);
        // Folders the user had are theirs: they stay.
        QVERIFY(QFileInfo(a).isDir());
        QVERIFY(QFileInfo(b).isDir());
        DialogHost::instance().close(manager);
    }

    // The driver matters only on the computer that does the mounting. The program can look for it
    // there only when the server is its own, so a Mac elsewhere gives no alert although the probe
    // below would answer "missing" for it.
    void driverCheck_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("alert");
        QTest::newRow("linux, embedded") << "linux" << true << false;
        QTest::newRow("macOS elsewhere") << "macos" << false << false;
        QTest::newRow("macOS, embedded, missing") << "macos" << true << true;
    }
    void driverCheck() {
        QFETCH(QString, os);
        QFETCH(bool, internal);
        QFETCH(bool, alert);
        const AppLocalizations& t = AppLocalizations::current();
        // This computer runs Linux: the other systems' probes answer "missing".
        platform::setMountDriverProbe([](const QString& system) { return system == QLatin1String("linux"); });
        select(os, internal);
        // Made before the dialog is opened, so it counts the mount dialog as well. Two openings
        // thus mean the dialog and a single alert.
        QSignalSpy opened(&DialogHost::instance(), &DialogHost::dialogOpened);
        MountDialog* d = openNew();
        // In the rows without an alert there is nothing to wait for, so a fixed pause gives a
        // wrong alert the time to appear before the top dialog is looked at.
        QTest::qWait(100);
        QWidget* top = DialogHost::instance().topDialog();
        QCOMPARE(top != d, alert);
        if (!alert)
            return;
        QCOMPARE(opened.size(), 2);  // once
        QCOMPARE(top->findChild<QLabel*>(QStringLiteral("dialogText"))->text(), t.macFUSENotInstalled());
        auto* download = top->findChild<QAbstractButton*>(QStringLiteral("downloadDriverButton"));
        QVERIFY(download);
        download->click();
        QCOMPARE(m_launched, QList<QUrl>{QUrl(QStringLiteral(NUVORA_FUSE_T_HOME_URL))});
        QCOMPARE(DialogHost::instance().topDialog(), top);  // the alert stays
    }

    // The manager with a mounted, an unmounted and a failed row.
    void grabs_data() { addGrabRows(); }
    void grabs() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        clearRows();
        TempPrefs prefs;
        ThemedRoot themed(prefs.prefs(), dark, UILanguage(language));
        // A 1280 x 800 screen.
        themed.root.resize(1280, 800);
        themed.root.show();
        // Moves the dialog layer to the themed root, so that the manager is drawn with the row's
        // theme and language and at the screen size set above.
        DialogHost::instance().attach(&themed.root);
        QList<Mount> rows;
        // The four rows have four different statuses, so one picture shows how each is drawn. They
        // are stored for the selected connection because the manager reads them when it opens.
        rows << mounttest::saveRow(info(), QStringLiteral("mem"), QStringLiteral("/photos"), QStringLiteral("/mnt/photos"), Mount::kMounted);
        rows << mounttest::saveRow(info(), QStringLiteral("loc"), QString(), QStringLiteral("/home/ada/Local"), Mount::kUnmounted);
        rows << mounttest::saveRow(info(), QStringLiteral("gdrive"), QStringLiteral("/Work/Reports"), QStringLiteral("/mnt/work"), Mount::kError);
        rows << mounttest::saveRow(info(), QStringLiteral("mem"), QString(), QStringLiteral("/mnt/new"), Mount::kConfigured);
        QPointer<MountManagerDlg> manager = MountManagerDlg::show(mountDialogActions());
        QSignalSpy loaded(manager.data(), &MountManagerDlg::loaded);
        QVERIFY(loaded.wait(20000));
        // What the server does not list is not mounted: show the stored states.
        manager->model()->setRows(rows);
        QTest::qWait(50);
        QVERIFY(themed.root.grab().save(grabPath(QStringLiteral("mount-manager"))));
        VERIFY_READABLE(&themed.root);
        // Each enabled action icon of a row stands out 3:1, and each status reads 4.5:1.
        QListView* list = manager->list();
        for (int r = 0; r < rows.size(); ++r) {
            // The icons are painted by the delegate, so their places are asked of the same
            // function that lays them out, with the row's rectangle as the base.
            const QRect row = list->visualRect(manager->model()->index(r, 0));
            for (const MountRowDelegate::Button& b : MountRowDelegate::buttons(rows[r], row)) {
                if (!b.enabled)
                    continue;
                // Takes 4 pixels off each side, so that the icon and the ground right around it
                // are measured and not the button's border.
                const double c = uitest::drawnContrast(&themed.root, list->viewport(), b.rect.adjusted(4, 4, -4, -4));
                QVERIFY2(c >= 3.0, qPrintable(QStringLiteral("row %1 action %2: %3:1").arg(r).arg(int(b.action)).arg(c)));
            }
            // The status line: under the title, between the icon and the buttons.
            const QRect status(row.left() + 56, row.center().y() + 2, 120, row.height() / 2 - 8);
            const double c = uitest::drawnContrast(&themed.root, list->viewport(), status);
            QVERIFY2(c >= 4.5, qPrintable(QStringLiteral("row %1 status: %2:1").arg(r).arg(c)));
        }
        // Its buttons are in view whole, without scrolling.
        for (const char* name : {"newMountButton", "unmountAllButton", "closeButton"}) {
            auto* button = manager->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(button && button->isVisible(), name);
            // The visible part must be as large as the button itself, or something such as a
            // scroll area cuts it off. The next check maps it to the root and makes sure that it
            // lies within the 1280 x 800 window.
            QCOMPARE(button->visibleRegion().boundingRect(), button->rect());
            QVERIFY(themed.root.rect().contains(QRect(button->mapTo(&themed.root, QPoint(0, 0)), button->size())));
        }
        DialogHost::instance().close(manager);
        // themed is a local variable and goes at the end of this function. The layer is handed
        // back to the lasting window before that, so the next test finds a window to open its
        // dialogs in.
        DialogHost::instance().attach(&m_window);
    }
};

// Starts a QApplication and runs the private slots. As the class with Q_OBJECT is defined in this
// source and not in a header, its generated moc code has to be included at the end.
QTEST_MAIN(TestMountManagerDlg)
#include "tst_mount_manager_dlg.moc"
