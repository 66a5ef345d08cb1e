// The mount dialog's form offscreen: the remote list, the defaults of a new
// mount, the loading of saved mounts per server system, the description
// helpers, and show() opening one dialog at a time.

#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/mount.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/ui_test_util.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/dlg_util.h"
#include "support/rclone_server.h"
#include "support/ui/view_checks.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/components/eliding_combo_box.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_save.h"
#include "controller/api/api.h"
#include "support/rc_proxy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include "controller/mount_controller.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QAccessible>

#include <algorithm>

// Every test drives the real form against one rclone server that initTestCase starts and the whole
// class shares. What a test sees comes mostly from singletons: the selected connection, the
// fetched remote list, the panels' tabs and local disks, the dialog host and the mount database.
// cleanup puts back only the tabs and the connection, so a test that changes the remote list, the
// local disks, the language or the theme has to restore them itself. Dialogs are either held by
// the test and never shown, or handed to DialogHost, which destroys them when they close.
class TestMountDlg : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    // Rows that tests insert stay in this temporary database until the program ends unless a test
    // removes them, so the tests compare the number of mounts before and after and never expect a
    // fixed one.
    QTemporaryDir m_dbDir;
    // The window that DialogHost shows dialogs in. Its size outlives a test: 1000x800 is the
    // normal one, and the layout tests widen it to 1280.
    QWidget m_window;

    // Makes the form believe the server runs the given system. The address is the same rclone in
    // every case; only the os field differs, so the Windows form can be tested on any machine. The
    // remote list is not fetched again here, so a caller that came from another server must do
    // that itself.
    void selectSystem(const QString& os) {
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = m_rclone->address();
        f.userName = m_rclone->user();
        f.password = m_rclone->pass();
        f.useAccount = true;
        f.os = os;
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
    }

    // The form alone: nothing saves, and no drive search or driver check runs
    // after the first frame (the tests that want the search hand it over).
    static MountDialogActions formOnly() { return {}; }

    // Builds a dialog that is never shown and gives the event loop up to five seconds to finish
    // loading. As it has no visible window, callers must ask isVisibleTo(dialog), since
    // isVisible() is false for the children of an unshown parent. The wait's result is not checked
    // here, because QVERIFY returns without a value and this function has to return one; a load
    // that never ends shows up in the caller's comparisons.
    std::unique_ptr<MountDialog> openNew(int panel) {
        auto d = std::make_unique<MountDialog>(panel, formOnly());
        QSignalSpy loaded(d.get(), &MountDialog::loaded);
        loaded.wait(5000);
        return d;
    }

private slots:
    // Qt Test runs this once before the first test. The order matters: the config is written
    // before rclone starts, a connection is selected before the remotes are fetched from it, and
    // the window is attached to the host before a test shows a dialog.
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        QFile conf(m_rclone->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Three remotes: the alias "a" is there to be left out of the dialog's list, and the
        // memory remotes "b" and "c" are the ones the tests expect in it, in that order.
        conf.write("[a]\ntype = alias\nremote = /tmp\n\n[b]\ntype = memory\n\n[c]\ntype = memory\n");
        conf.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        selectSystem("linux");
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        // Points the mount database at the temporary folder before a test reads or inserts a
        // mount, so no saved mounts of the person running the tests are touched.
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_window.resize(1000, 800);
        m_window.show();
        DialogHost::instance().attach(&m_window);
        installConfirmDialog();
    }

    // Qt Test calls this after each test function and also after each data row, so a row starts
    // with empty panels and the Linux connection whatever the row before it selected.
    void cleanup() {
        for (int i = 0; i < TabConfig::kPanelSlots; ++i)
            TabConfig::instance().setTabInfo(i, {}, {});
        selectSystem("linux");
    }

    void remotesWithoutAliasesAndDefaults_data() {
        QTest::addColumn<QString>("os");
        QTest::newRow("windows") << "windows";
        QTest::newRow("linux") << "linux";
    }
    // Runs once per system on a dialog opened from no panel, so each value seen is the form's own
    // default and none comes from a tab.
    void remotesWithoutAliasesAndDefaults() {
        QFETCH(QString, os);
        selectSystem(os);
        auto d = openNew(MountDialog::kNoPanel);
        // Three remotes are configured, yet two are offered: the alias "a" is missing from both
        // the names and the combo box.
        QCOMPARE(d->remoteNames(), (QStringList{"b", "c"}));
        QCOMPARE(d->findChild<QComboBox*>("remoteCombo")->count(), 2);
        QCOMPARE(d->selectedRemote(), std::optional<QString>("b"));
        QCOMPARE(d->remotePath(), QStringLiteral("/"));
        // The mount folder is named after the selected remote, here the first in the list.
        QCOMPARE(d->folderName(), QStringLiteral("b"));
        if (os == "windows") {
            QCOMPARE(d->selectedTarget(), std::optional<QString>("Auto:"));
            // "Auto:" and the 26 letters make 27. No letter is missing because formOnly() runs no
            // drive search that could take out those in use.
            QCOMPARE(d->driveLetters().size(), 27);
            QVERIFY(d->findChild<QWidget*>("targetCombo")->isVisibleTo(d.get()));
        } else {
            QCOMPARE(d->targetPath(), QStringLiteral("/mnt"));
            // On a server without drive letters the parent folder is shown but cannot be typed
            // into; the user chooses only the name of the folder below it.
            QVERIFY(d->findChild<QLineEdit*>("parentPathField")->isReadOnly());
        }
        // Advanced defaults; permissions only where the server is not Windows.
        d->setShowAdvancedOptions(true);
        QCOMPARE(d->options().selectedCacheMode, QStringLiteral("writes"));
        // 1073741824 bytes are 1024 x 1024 x 1024, the size that displayHelpers expects to see
        // described as 1.00 GB.
        QCOMPARE(d->findChild<QLineEdit*>("cacheMaxSizeField")->text(), QStringLiteral("1073741824"));
        QCOMPARE(d->findChild<QLineEdit*>("dirPermsField")->text(), QStringLiteral("777"));
        QCOMPARE(d->findChild<QLineEdit*>("filePermsField")->text(), QStringLiteral("666"));
        // The permission fields exist on Windows too and hold the same text, as the two checks
        // above show for both rows; there they are only hidden.
        QCOMPARE(d->findChild<QWidget*>("dirPermsField")->isVisibleTo(d.get()), os != "windows");
    }

    // A remote whose settings rclone did not give stays offered, saying so.
    void aRemoteWhoseSettingsCannotBeReadIsOfferedAndSaysWhy() {
        // The proxy sits between the app and the real rclone. It is declared before the guard
        // below, so on leaving the test the guard runs first and the list is read from the real
        // server again while the proxy still exists.
        RcProxy proxy(m_rclone->address());
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = m_rclone->user();
        f.password = m_rclone->pass();
        f.useAccount = true;
        f.os = QStringLiteral("linux");
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        // Only the settings of "c" fail. For other requests the rule returns an empty Answer,
        // which lets them through to rclone, so "b" is read as usual.
        proxy.setRule([](const RcProxy::Request& r) {
            if (r.path == "/config/get" && r.body.value("name").toString() == QLatin1String("c"))
                return RcProxy::Answer{500, R"({"error":"c unreadable","status":500})"};
            return RcProxy::Answer{};
        });
        // The fetched list lives in a singleton and would keep the unreadable "c" for later tests.
        // cleanup changes only the connection, so the list has to be reloaded here, also when a
        // check fails halfway.
        const auto restore = qScopeGuard([this] {
            selectSystem("linux");
            QCoro::waitFor(FetchRemoteList::instance().reload());
        });
        // The reload counts as a success although one remote's settings failed; a single
        // unreadable remote does not spoil the list.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        auto d = openNew(MountDialog::kNoPanel);
        QCOMPARE(d->remoteNames(), (QStringList{"b", "c"}));
        auto* combo = d->findChild<QComboBox*>("remoteCombo");
        // The entry is looked up by its data, which stays the bare name "c", because its visible
        // text carries the note in brackets.
        const int c = combo->findData(QStringLiteral("c"));
        QVERIFY(c >= 0);
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(combo->itemText(c), QStringLiteral("c (") + t.remoteSettingsUnreadable() + QLatin1Char(')'));
        // The tooltip joins the HTTP status and the "error" text of the reply: status 500 with "c
        // unreadable" gives "status 500: c unreadable".
        QCOMPARE(combo->itemData(c, Qt::ToolTipRole).toString(),
                 t.remoteSettingsUnreadableReason(QStringLiteral("c"), QStringLiteral("status 500: c unreadable")));
        QCOMPARE(combo->itemText(combo->findData(QStringLiteral("b"))), QStringLiteral("b"));
    }

    // rclone's mount options that could not be read: the dialog says so, with
    // the reason and where the values come from, and its fields stay usable;
    // once they are read again the note is gone.
    void mountOptionsThatCouldNotBeReadAreSaid() {
        // The test goes through three states in order: options read well, a read that fails, and a
        // good read again. The first one is needed so that there are earlier options to fall back
        // on when the second fails.
        RcProxy proxy(m_rclone->address());
        QVERIFY(proxy.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("test");
        f.remoteAddress = proxy.address();
        f.userName = m_rclone->user();
        f.password = m_rclone->pass();
        f.useAccount = true;
        f.os = QStringLiteral("linux");
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        // MountController is a singleton that keeps its options and its read error. Reading them
        // again from the real server stops the error from showing up in later dialogs if a check
        // fails before the recovery below.
        const auto restore = qScopeGuard([this] {
            selectSystem("linux");
            QCoro::waitFor(MountController::instance().fetchMountOptions());
        });
        MountController& options = MountController::instance();
        QVERIFY(QCoro::waitFor(options.fetchMountOptions()));
        QVERIFY(options.readError().isEmpty());
        // From here on the proxy answers /options/get with status 500. The number returned is what
        // removeFault needs later to lift just this fault.
        const int fault = proxy.failWith(500, {"/options/get"});
        QVERIFY(!QCoro::waitFor(options.fetchMountOptions()));
        QVERIFY(options.mountOptions());  // the earlier options stay
        const QString why = options.readError();
        // The reason must name the status, because the same text is what the dialog's note passes
        // on to the user.
        QVERIFY2(why.contains(QLatin1String("500")), qPrintable(why));

        auto d = openNew(MountDialog::kNoPanel);
        auto* note = d->findChild<QLabel*>("mountOptionsUnread");
        QVERIFY(note);
        QVERIFY(note->isVisibleTo(d.get()));
        QCOMPARE(note->text(), AppLocalizations::current().mountOptionsUnreadEarlier(why));
        // The fields still take input.
        auto* volume = d->findChild<QLineEdit*>("volumeNameField");
        QVERIFY(volume && volume->isEnabled());
        d->setShowAdvancedOptions(true);
        // Keys are sent straight to the field, so this works although the dialog is not shown.
        // Reading the text back through options() shows that the form took the input and the field
        // did not merely display it.
        QTest::keyClicks(volume, QStringLiteral("vol"));
        QCOMPARE(d->options().mount.volumeNameText, QStringLiteral("vol"));
        // The first dialog goes before the options recover, so that the second one is built wholly
        // from the good read.
        d.reset();

        proxy.removeFault(fault);
        QVERIFY(QCoro::waitFor(options.fetchMountOptions()));
        QVERIFY(options.readError().isEmpty());
        auto again = openNew(MountDialog::kNoPanel);
        // After a good read the label does not exist at all, as findChild returns null; it is not
        // just hidden.
        QVERIFY(!again->findChild<QLabel*>("mountOptionsUnread"));
    }

    // The tab holds the remote as "work:" and the path as "docs", and the form turns them into
    // "work" and "/docs". There is no "work" in rclone's config, so this also shows that a panel's
    // remote is offered when the fetched list lacks it.
    void defaultsFromPanel() {
        TabConfig::instance().setTabInfo(1, "work:", "docs");
        auto d = openNew(1);
        QCOMPARE(d->selectedRemote(), std::optional<QString>("work"));
        QCOMPARE(d->remotePath(), QStringLiteral("/docs"));
        QCOMPARE(d->findChild<QComboBox*>("remoteCombo")->currentText(), QStringLiteral("work"));
        // Choosing a remote resets the path.
        d->chooseRemote("c");
        // The path "/docs" belonged to "work"; after switching to "c" it must not be carried over
        // to a remote that may have no such folder.
        QCOMPARE(d->remotePath(), QStringLiteral("/"));
    }

    // Uses a second rclone that is given no config of remotes, so the fetched list becomes empty.
    void noRemoteAtAll() {
        RcloneServer empty;
        QVERIFY(empty.start());
        ConnectionInfo::Fields f;
        f.remoteAddress = empty.address();
        f.userName = empty.user();
        f.password = empty.pass();
        f.useAccount = true;
        f.os = "windows";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        // The fetch asks whichever server is selected, so it has to follow the selection above;
        // otherwise it would read the shared server's remotes again.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        auto none = openNew(MountDialog::kNoPanel);
        QVERIFY(!none->selectedRemote());
        // With no remote to take a name from, the folder name falls back to a fixed one.
        QCOMPARE(none->folderName(), QStringLiteral("NewMount"));
        // The empty list outlives the second server, so the shared server is selected and its
        // remotes are fetched again for the tests that follow.
        selectSystem("linux");
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
    }

    // Sizes divide by 1024: 104857600 / 1048576 gives "100.00 MB". Ages are nanoseconds turned
    // into minutes: 3600000000000 / 60000000000 gives "60.00", and 300000000000 gives "5.00". Text
    // that is no number counts as zero, while an empty age stays empty.
    void displayHelpers_data() {
        QTest::addColumn<QString>("cacheMaxSize");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("ageText");
        QTest::newRow("defaults") << "1073741824" << "1.00 GB" << "3600000000000" << "60.00";
        QTest::newRow("no limit") << "-1" << "" << "300000000000" << "5.00";
        QTest::newRow("100 MiB") << "104857600" << "100.00 MB" << "" << "";
        QTest::newRow("not a number") << "lots" << "0.00 MB" << "soon" << "0.00";
    }
    // Checks each value twice, first through the helper functions and then through the description
    // under the field, so that both the conversion and its wiring to the typed text are covered.
    void displayHelpers() {
        QFETCH(QString, cacheMaxSize);
        QFETCH(QString, sizeText);
        QFETCH(QString, age);
        QFETCH(QString, ageText);
        if (cacheMaxSize != "-1")
            QCOMPARE(formatBytesToMegabytes(cacheMaxSize), sizeText);
        QCOMPARE(formatNanosecondsToMinutes(age), ageText);
        auto d = openNew(MountDialog::kNoPanel);
        d->setShowAdvancedOptions(true);
        QLineEdit* field = d->findChild<QLineEdit*>("cacheMaxSizeField");
        // The default is selected and deleted and the new value typed key by key, as a user would
        // do it. QLineEdit reports such edits with textEdited, which setText() does not emit.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, cacheMaxSize);
        const QString desc = d->findChild<QLabel*>("cacheMaxSizeFieldDescription")->text();
        QVERIFY(desc.startsWith("*The unit for Cache Max Size is bytes."));
        // "-1" stands for no limit, so the description ends without a size in brackets, and the
        // helper above is not asked about it either.
        if (cacheMaxSize == "-1")
            QVERIFY(!desc.contains('('));
        else
            QVERIFY2(desc.endsWith("(" + sizeText + ")"), qPrintable(desc));
        QLineEdit* ageField = d->findChild<QLineEdit*>("cacheMaxAgeField");
        ageField->selectAll();
        QTest::keyClick(ageField, Qt::Key_Delete);
        QTest::keyClicks(ageField, age);
        QCOMPARE(d->findChild<QLabel*>("cacheMaxAgeFieldDescription")->text(),
                 "*The time unit is in nanoseconds. (" + ageText + " minutes)");
        // The options keep the text exactly as typed, "soon" included; the conversion to minutes
        // serves the description alone.
        QCOMPARE(d->options().vfs.cacheMaxAgeText, age);
    }

    // A bare letter such as "Z:" is a drive target, with no folder fields filled. A path on a
    // drive is cut into root, parent and name: "D:/Media/Cloud" gives "D:/", "Media" and "Cloud",
    // and "D:/Cloud" has an empty parent. Backslashes and a small drive letter must give the same
    // result. Without drive letters "/photos" has the parent "/".
    void editLoadsStoredPoint_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("Z:") << "windows" << "Z:" << false << "Z:" << "" << "";
        QTest::newRow("D:/Media/Cloud") << "windows" << "D:/Media/Cloud" << true << "D:/" << "Media" << "Cloud";
        QTest::newRow("D:/Cloud") << "windows" << "D:/Cloud" << true << "D:/" << "" << "Cloud";
        QTest::newRow("d:\\Media\\Cloud") << "windows" << "d:\\Media\\Cloud" << true << "D:/" << "Media" << "Cloud";
        QTest::newRow("/mnt/photos") << "linux" << "/mnt/photos" << false << "" << "/mnt" << "photos";
        QTest::newRow("/photos") << "macos" << "/photos" << false << "" << "/" << "photos";
    }
    void editLoadsStoredPoint() {
        QFETCH(QString, os);
        QFETCH(QString, point);
        QFETCH(bool, local);
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(QString, name);
        selectSystem(os);
        // The local disks are set to a known pair, since cleanup does not reset them and an
        // earlier test may have left others.
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("C:/");
        TabConfig::instance().addLocalDisk("D:/");
        Mount m;
        m.setRcloneInfo("test");
        m.setRemoteName("b");
        m.setRemotePath("/photos");
        m.setMountPoint(point);
        m.setVfsCacheMode("full");
        // The cache mode, size limit, read-only and auto-mount set here differ from what a new
        // mount offers or are switched on, so the checks below can tell the stored values from
        // defaults that were never replaced.
        m.setVfsCacheMaxSize("-1");
        m.setReadOnly(1);
        m.setAutoMount(1);
        // The id given by the insert is what the dialog loads by. The row is not removed
        // afterwards, one reason why other tests count mounts relative to a starting number.
        const qint64 id = Mount::insert(m);
        QVERIFY(id > 0);
        MountDialog d(MountDialog::kManagerEdit, formOnly(), id);
        QSignalSpy loaded(&d, &MountDialog::loaded);
        // The spy can be attached only once the constructor has returned, so this also requires
        // that loading finishes later, in the event loop.
        QVERIFY(loaded.wait(5000));
        QVERIFY(d.isEditMode());
        // In edit mode the button for saving and mounting in one step is not created, so there is
        // nothing to find, not even hidden.
        QVERIFY(!d.findChild<QWidget*>("saveAndMountButton"));
        QCOMPARE(d.selectedRemote(), std::optional<QString>("b"));
        QCOMPARE(d.remotePath(), QStringLiteral("/photos"));
        // True only for the rows with a folder on a drive. It is false for the bare letter "Z:"
        // and also for Linux and macOS paths, which have no drive to choose.
        QCOMPARE(d.mountToLocalPath(), local);
        // The selected target is compared for Windows alone; the other rows leave that column
        // empty because their form works from the parent path.
        if (os == "windows")
            QCOMPARE(d.selectedTarget(), std::optional<QString>(target));
        QCOMPARE(d.targetPath(), path);
        QCOMPARE(d.folderName(), name);
        QCOMPARE(d.options().selectedCacheMode, QStringLiteral("full"));
        QCOMPARE(d.options().vfs.cacheMaxSizeText, QStringLiteral("-1"));
        QVERIFY(d.options().vfs.readOnly);
        QVERIFY(d.autoMountEnabled());
        TabConfig::instance().clearLocalDisks();
    }

    // Editing a saved mount whose row is gone: the editor closes and an
    // alert says that the mount could not be loaded; nothing is written.
    void editOfMissingRowAlerts() {
        // Counted beforehand because rows of earlier tests may still be in the database; the same
        // number at the end shows that the failed edit wrote nothing.
        const qsizetype mountsBefore = Mount::getAll().value().size();
        MountDialog* d = new MountDialog(MountDialog::kManagerEdit, formOnly(), 987654);
        // The host owns the dialog once it is shown. The QPointer turns null when the host
        // destroys it, which is how the test learns that the editor has closed.
        QPointer<MountDialog> guard(d);
        DialogHost::instance().show(d);
        QTRY_VERIFY(!guard);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        // Read only after the editor is gone; while it was open, the top dialog could have been
        // the editor itself and not the alert.
        QWidget* alert = DialogHost::instance().topDialog();
        QCOMPARE(alert->objectName(), QStringLiteral("alertDialog"));
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(dialogprobe::dialogText(alert), t.failedToLoadMountConfig());
        auto* title = qobject_cast<QLabel*>(qobject_cast<CustomDialog*>(alert)->titleWidget());
        QVERIFY(title);
        QCOMPARE(title->text(), t.error());
        auto* button = alert->findChild<QAbstractButton*>(QStringLiteral("alertButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), t.ok());
        QCOMPARE(Mount::getAll().value().size(), mountsBefore);
        // The alert belongs to the shared host and would otherwise lie over the dialogs of the
        // next test.
        DialogHost::instance().closeTop();
    }

    // Ticking "Mount to local path" before any panel showed a local disk
    // offers the first local drive.
    void mountToLocalPathWithoutLastLocalTab() {
        // cleanup has emptied the panels, so no tab names a local disk, and the only drive known
        // is the "C:/" added below. That is the one the form has to fall back on.
        selectSystem("windows");
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("C:/");
        auto d = openNew(MountDialog::kNoPanel);
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(true);
        QVERIFY(d->mountToLocalPath());
        QCOMPARE(d->selectedTarget(), std::optional<QString>("C:/"));
        // No folder was chosen yet, so the target path is the root of the drive.
        QCOMPARE(d->targetPath(), QStringLiteral("/"));
        QVERIFY(d->findChild<QWidget*>("folderNameField")->isVisibleTo(d.get()));
        // Unticking goes back to a drive-letter target, and since the user had picked none, that
        // is "Auto:" again.
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(false);
        QCOMPARE(d->selectedTarget(), std::optional<QString>("Auto:"));
        // Drives are compared without regard to case or a trailing slash, so "C:" and "c:/" are
        // one drive. Without this a drive named in two ways could appear twice in the list.
        QVERIFY(MountDialog::sameDrive("C:", "c:/"));
        QVERIFY(!MountDialog::sameDrive("C:", "D:/"));
        TabConfig::instance().clearLocalDisks();
    }

    // A server that reports Windows, with the drives C: and D:: the drive
    // search offers them as roots ("C:/"), Browse lists a drive's root (not
    // its current folder, which "C:" would name), and a stored "D:/…" target
    // shows its drive once, however the drives were named before the search.
    void windowsServerDrivesAreRoots_data() {
        // The drives can reach the form from the panels or from the search alone; the expected
        // result is the same for both rows.
        QTest::addColumn<QStringList>("tabDisks"); // the local disks the panels knew before
        QTest::newRow("panels knew the drives") << QStringList{"C:/", "D:/"};
        QTest::newRow("panels knew no drive") << QStringList{};
    }
    void windowsServerDrivesAreRoots() {
        QFETCH(QStringList, tabDisks);
        // The stub answers the three calls that would betray the real system and passes the rest
        // to rclone, so the remotes still come from the shared server.
        RcProxy stub(m_rclone->address());
        stub.setRule([](const RcProxy::Request& r) -> RcProxy::Answer {
            if (r.path == "/core/version")
                return {200, R"({"os":"windows","arch":"amd64","version":"v1.60.0","decomposed":[1,60,0]})"};
            if (r.path == "/core/du") {
                const QString dir = r.body.value("dir").toString();
                // The search asks for the disk usage of each letter. C: and D: give an answer and
                // so count as drives in use; an error for any other letter leaves it free.
                if (dir == "C:" || dir == "D:")
                    return {200, QStringLiteral(R"({"dir":"%1","info":{"Free":1000,"Total":2000}})").arg(dir).toUtf8()};
                return {500, R"({"error":"no such drive"})"};
            }
            if (r.path == "/operations/list") {
                // The folder listed reveals how it was asked for: "C:/" contains "Users", while
                // another name such as "C:" gives an entry "current-folder-of-C:".
                const QString fs = r.body.value("fs").toString();
                const QByteArray name = fs == "C:/" ? "Users" : "current-folder-of-" + fs.toUtf8();
                return {200, R"({"list":[{"Path":")" + name + R"(","Name":")" + name +
                                 R"(","Size":-1,"MimeType":"inode/directory","ModTime":"2024-01-01T00:00:00Z","IsDir":true}]})"};
            }
            return {};
        });
        QVERIFY(stub.listen());
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("win");
        f.remoteAddress = stub.address();
        f.userName = m_rclone->user();
        f.password = m_rclone->pass();
        f.useAccount = true;
        // No system is set on this connection. It stays unknown until getVersion below stores what
        // the stub reports, so that call must come before the connection is selected.
        ConnectionInfoPtr windows = ConnectionInfo::create(f);
        QVERIFY(QCoro::waitFor(API::getVersion(windows)).success);
        QCOMPARE(windows->os(), QStringLiteral("windows")); // as the server reported
        ConnectionController::instance().replaceSelectionForTests(windows);
        TabConfig::instance().clearLocalDisks();
        for (const QString& d : tabDisks)
            TabConfig::instance().addLocalDisk(d);
        // The dialogs below run the drive search after their first frame.
        const MountDialogActions searching{.afterFirstFrame = [](MountDialog* d) {
            // The search runs on in the event loop after this function has returned. The test does
            // not hold on to it and therefore waits below for its effects.
            [[maybe_unused]] auto search = mountDialogAfterFirstFrame(d);
        }};
        const auto unhook = qScopeGuard([] { TabConfig::instance().clearLocalDisks(); });
        const QStringList roots{"C:/", "D:/"};
        // Reads the entries as the user sees them, in order, so a drive listed twice or under two
        // spellings would fail the comparison.
        const auto comboItems = [](MountDialog* d) {
            auto* combo = d->findChild<QComboBox*>("targetCombo");
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            return items;
        };

        // A new mount: the drives in use leave the letters; the folder target
        // offers the roots and Browse lists the root of C:.
        auto* d = new MountDialog(MountDialog::kNoPanel, searching);
        QPointer<MountDialog> guard(d);
        // The dialog must really be shown here, as the search is tied to its first frame.
        DialogHost::instance().show(d);
        // The search ends with the letters in use taken out.
        QTRY_VERIFY(!d->driveLetters().contains("C:") && !d->driveLetters().contains("D:"));
        QCOMPARE(d->localDrives(), roots);
        // Letters that failed the disk usage call remain on offer, and so does "Auto:"; only the
        // two drives in use were removed.
        QVERIFY(d->driveLetters().contains("Auto:") && d->driveLetters().contains("E:"));
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->click();
        QVERIFY(d->mountToLocalPath());
        QCOMPARE(comboItems(d), roots);
        QCOMPARE(d->selectedTarget(), std::optional<QString>("C:/"));
        QTest::mouseClick(d->findChild<QAbstractButton*>("browseTargetButton"), Qt::LeftButton);
        // Collects the "fs" of each folder listing the stub has received so far. It is evaluated
        // afresh on each call, so it can be polled until the first request arrives.
        const auto listedFs = [&stub] {
            QStringList fs;
            for (const RcProxy::Request& r : stub.received())
                if (r.path == "/operations/list")
                    fs << r.body.value("fs").toString();
            return fs;
        };
        QTRY_VERIFY(!listedFs().isEmpty());
        QCOMPARE(listedFs().first(), QStringLiteral("C:/"));
        // The first request naming "C:/" is not enough: no listing at all may have used the bare
        // "C:".
        QVERIFY2(!listedFs().contains("C:"), qPrintable(listedFs().join(", ")));
        uitest::closeAllDialogs();
        QTRY_VERIFY(!guard);

        // Editing a stored folder target on D:.
        Mount m;
        // The stored mount carries the same name as the connection selected above, "win".
        m.setRcloneInfo("win");
        m.setRemoteName("b");
        m.setRemotePath("/photos");
        m.setMountPoint("D:/Media/Cloud");
        const qint64 id = Mount::insert(m);
        QVERIFY(id > 0);
        auto* e = new MountDialog(MountDialog::kManagerEdit, searching, id);
        QPointer<MountDialog> editGuard(e);
        DialogHost::instance().show(e);
        // Every drive letter asked about (the search has ended).
        QTRY_VERIFY(std::count_if(stub.received().begin(), stub.received().end(),
                                  [](const RcProxy::Request& r) { return r.body.value("dir").toString() == "Z:"; }) == 2);
        // The wait above expects two questions about "Z:" because the stub's record covers both
        // dialogs, one search each. Checking before the second search ended could pass on the
        // drives known earlier and miss a change that the search makes.
        QTRY_COMPARE(e->localDrives(), roots);
        QTRY_VERIFY(e->mountToLocalPath());
        QCOMPARE(e->selectedTarget(), std::optional<QString>("D:/"));
        // The stored "D:/" matches the D: that the search found, so the list holds two entries and
        // not a third for the same drive.
        QCOMPARE(comboItems(e), roots);
        QCOMPARE(e->targetPath(), QStringLiteral("Media"));
        QCOMPARE(e->folderName(), QStringLiteral("Cloud"));
        uitest::closeAllDialogs();
        QTRY_VERIFY(!editGuard);
        QVERIFY(Mount::remove(id));
    }

    // Counts the usage event as well as the dialogs, so a second show() that opens nothing but
    // still reports an opening would fail too.
    void showTwiceOpensOne() {
        int events = 0;
        UsageDataCollector::instance().setEventTap([&](const QString& name, const nlohmann::ordered_json&) {
            if (name == "show_mount_dialog")
                ++events;
        });
        // The host may hold other dialogs already, so the test looks for one more than before.
        const int before = DialogHost::instance().openDialogs().size();
        MountDialog::show(0, formOnly());
        MountDialog::show(0, formOnly());
        QCOMPARE(DialogHost::instance().openDialogs().size(), before + 1);
        QCOMPARE(events, 1);
        QVERIFY(MountDialog::isShowing());
        DialogHost::instance().closeTop();
        // Closing finishes in the event loop, so the state is polled. Calling show() again before
        // that could be ignored as a second opening.
        QTRY_VERIFY(!MountDialog::isShowing());
        // Once the first dialog is gone, show() opens and reports a new one: the rule is one at a
        // time, not one per run.
        MountDialog::show(0, formOnly());
        QCOMPARE(events, 2);
        DialogHost::instance().closeTop();
        UsageDataCollector::instance().setEventTap({});
    }

    // By keys, as the mount manager opens it (a click outside does not close
    // it), a new mount and an edit on a Linux server: Tab goes round the
    // controls without stopping on the parent folder, which is shown and not
    // chosen; the mount folder's name takes typing; Escape closes the dialog
    // and nothing is saved.
    void byKeysNameTheFolderAndEscape_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("mount") << false;
        QTest::newRow("edit mount") << true;
    }
    // Both rows take the same path through the keys. In the edit row the stored "/mnt/photos"
    // gives the same parent, "/mnt", as a new mount's default, so the checks hold for both.
    void byKeysNameTheFolderAndEscape() {
        QFETCH(bool, edit);
        std::optional<qint64> id;
        if (edit) {
            Mount m;
            m.setRcloneInfo(ConnectionController::instance().selectedConnectionInfo());
            m.setRemoteName("b");
            m.setRemotePath("/");
            m.setMountPoint("/mnt/photos");
            id = Mount::insert(m);
            QVERIFY(*id > 0);
        }
        // Taken after the insert above, so the row being edited is in the count both before and
        // after.
        const QList<Mount> before = Mount::getAll().value();
        auto* d = edit ? new MountDialog(MountDialog::kManagerEdit, formOnly(), *id)
                       : new MountDialog(MountDialog::kNoPanel, formOnly());
        QPointer<MountDialog> guard(d);
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogOptions options;
        options.dismissOnOutsideClick = false;
        DialogHost::instance().show(d, options);
        // The signal may already have come while show() ran. wait() reacts only to further signals
        // and would then run into its timeout, so the count is looked at first.
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        QTRY_VERIFY(QApplication::focusWidget() && d->isAncestorOf(QApplication::focusWidget()));
        auto* parent = d->findChild<QLineEdit*>("parentPathField");
        auto* name = d->findChild<QLineEdit*>("otherFolderNameField");
        // This dialog is really shown by the host, so isVisible() can be used here, unlike for the
        // dialogs from openNew().
        QVERIFY(parent->isVisible() && name->isVisible());
        QCOMPARE(parent->text(), QStringLiteral("/mnt"));
        QStringList stops;
        // Tab is pressed at most 40 times, so a focus that never reaches the field ends in a
        // failure and not in an endless loop. The stops are noted for the message of that failure.
        for (int i = 0; i < 40 && QApplication::focusWidget() != name; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f != parent);
            stops << f->objectName();
            QTest::keyClick(f, Qt::Key_Tab);
        }
        QVERIFY2(QApplication::focusWidget() == name, qPrintable(stops.join(", ")));
        // Selects the name that is already in the field, so that typing replaces it and does not
        // append to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "Holiday");
        QCOMPARE(d->folderName(), QStringLiteral("Holiday"));
        QCOMPARE(d->targetPath(), QStringLiteral("/mnt"));
        // The typed name is the user's work: Escape asks first, the question's
        // Escape keeps it, and Discard closes the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(dialogprobe::openDialog("confirmDialog"));
        // The key goes to whatever has the focus, which is now in the question. Both the dialog
        // and the typed name must survive this Escape.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialogprobe::openDialog("confirmDialog"));
        QVERIFY(guard);
        QCOMPARE(d->folderName(), QStringLiteral("Holiday"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(dialogprobe::openDialog("confirmDialog"));
        QVERIFY(dialogprobe::press(dialogprobe::openDialog("confirmDialog"), "proceedButton"));
        // Discarding destroys the dialog; from here on the test must not use d any more.
        QTRY_VERIFY(!guard);
        QCOMPARE(Mount::getAll().value().size(), before.size());
        if (id) {
            // An equal count would not notice a changed row, so the edit is also checked on the
            // stored mount point: it is still "/mnt/photos" and not "/mnt/Holiday".
            QCOMPARE(Mount::getMount(*id).value()->mountPoint(), std::optional<QString>("/mnt/photos"));
            Mount::remove(*id);
        }
    }

    // The auto-mount help is a Tab stop: Space shows its text, which a screen
    // reader has as the button's name.
    void autoMountHelpByKeys() {
        auto* d = new MountDialog(MountDialog::kNoPanel, formOnly());
        QPointer<MountDialog> guard(d);
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        // Closes the dialog on each way out, a failed check included. The guard is copied into the
        // lambda and is null if the dialog has already gone, in which case nothing is closed.
        const auto close = qScopeGuard([guard] {
            if (guard)
                DialogHost::instance().close(guard);
        });
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        // Qt reports a focus widget only for an active window, and the Tab presses below are sent
        // to that widget.
        m_window.activateWindow();
        QTRY_VERIFY(QApplication::focusWidget() && d->isAncestorOf(QApplication::focusWidget()));
        auto* help = d->findChild<QAbstractButton*>("autoMountInfo");
        QVERIFY(help);
        for (int i = 0; i < 40 && QApplication::focusWidget() != help; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(help));
        const QString text = AppLocalizations::current().autoMountDescriptionTooltipMsg();
        QCOMPARE(QAccessible::queryAccessibleInterface(help)->text(QAccessible::Name), text);
        QTest::keyClick(help, Qt::Key_Space);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), text);
        QToolTip::hideText();
        // Space must show the help without closing the dialog.
        QVERIFY(guard);
    }

    // Windows, mounted to a local folder: "This field is required" under the
    // empty folder name is that field's description for a screen reader, and
    // goes once a name is typed.
    void requiredNoteDescribesItsField() {
        // Only the Windows form has the folder name field used here. The disk added below gives
        // the tick box a drive to select.
        selectSystem("windows");
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("C:/");
        const auto disks = qScopeGuard([] { TabConfig::instance().clearLocalDisks(); });
        auto d = openNew(MountDialog::kNoPanel);
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(true);
        auto* name = d->findChild<QLineEdit*>("folderNameField");
        auto* note = d->findChild<QLabel*>("folderNameError");
        QVERIFY(name && note);
        name->clear();
        // isHidden() tells whether the note itself was hidden and does not depend on its parents,
        // so it works in a dialog that is never shown.
        QVERIFY(!note->isHidden());
        const QString required = AppLocalizations::current().thisFieldIsRequired();
        QCOMPARE(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Description), required);
        QTest::keyClicks(name, "Photos");
        QVERIFY(note->isHidden());
        // Hiding the label is not enough: a screen reader would go on reading the old description
        // from the field if it were not replaced as well.
        QVERIFY(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Description) != required);
    }

    // A remote with a long name, mounted from the explorer's tab: the list
    // stays its width and cuts the name at its end with an ellipsis (the whole
    // name in the tooltip, in the list's entry too), the path field and Browse
    // keep their room beside it, the list that opens stays as wide as the box,
    // and the dialog fits a 1280x800 window.
    void aLongRemoteNameIsCutAtItsEnd_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("listed");
        QTest::newRow("windows-light-en") << "windows" << false << "en_US" << true;
        QTest::newRow("linux-dark-de") << "linux" << true << "de_DE" << true;
        // The panel's remote is not in the dialog's list yet: it joins as an extra entry.
        QTest::newRow("linux-light-en-not-listed") << "linux" << false << "en_US" << false;
    }
    // Follows one long name through the closed box, its picture, its neighbours and the opened
    // list. The three guards run in reverse order at the end: the dialog closes first, then the
    // remote is deleted, then language and theme go back.
    void aLongRemoteNameIsCutAtItsEnd() {
        QFETCH(QString, os);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QFETCH(bool, listed);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        uitest::useTheme(&m_window, dark);
        m_window.setAutoFillBackground(true);
        // Language and theme are global to the program and cleanup does not touch them.
        const auto lightEnglish = qScopeGuard([] {
            AppLanguage::instance().setApplicationLocale(QLocale("en_US"));
            ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
        });
        const QString name = QStringLiteral("family-photos-and-videos-from-the-old-nas-backup-2019-to-2024-whole-collection");
        selectSystem(os);
        // Brings the list up to date before the remote is created. In the row that is not listed
        // there is no further reload, so rclone knows the remote while the dialog's list does not.
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        auto reply = m_rclone->call(QStringLiteral("config/create"),
                                    {{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("memory")},
                                     {QStringLiteral("parameters"), QJsonObject()}});
        QCOMPARE(reply.status, 200);
        const auto restore = qScopeGuard([&] {
            m_rclone->call(QStringLiteral("config/delete"), {{QStringLiteral("name"), name}});
            QCoro::waitFor(FetchRemoteList::instance().reload());
            m_window.resize(1000, 800);
        });
        if (listed)
            QVERIFY(QCoro::waitFor(FetchRemoteList::instance().reload()));
        const auto& known = FetchRemoteList::instance().remoteItems();
        // Makes sure the row tests what it says: a list that already held the name would turn the
        // "not listed" row into the ordinary case.
        QCOMPARE(std::any_of(known.begin(), known.end(), [&](const RemoteItemPtr& r) { return r->currentRemoteName == name; }),
                 listed);
        m_window.resize(1280, 800);
        TabConfig::instance().setTabInfo(0, name, "albums");
        auto* d = new MountDialog(0, formOnly());
        QPointer<MountDialog> guard(d);
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        const auto close = qScopeGuard([&] {
            if (guard)
                DialogHost::instance().close(guard);
        });
        QCOMPARE(d->selectedRemote(), std::optional<QString>(name));
        auto* combo = d->findChild<ElidingComboBox*>("remoteCombo");
        QVERIFY(combo);
        QTRY_VERIFY(combo->isVisible());
        QCOMPARE(combo->currentText(), name);
        // The elided box shows only part of the name, so the tooltip has to hold all of it; it is
        // set on the box and, below, on the list entry.
        QTRY_VERIFY2(combo->toolTip().contains(name), qPrintable(combo->toolTip()));
        QCOMPARE(combo->itemData(combo->findData(name), Qt::ToolTipRole).toString(), name);
        // Cut at the end with an ellipsis, within the room the box has for its text.
        QStyleOptionComboBox option;
        // The box's own initStyleOption() is protected, so the option is filled by hand with what
        // the style needs to place the text area.
        option.initFrom(combo);
        option.editable = false;
        option.iconSize = combo->iconSize();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const QString shown = combo->shownText();
        // Without its last character, the ellipsis, the text must be a true beginning of the name.
        // More than 10 characters are required, so that a box showing almost nothing but the
        // ellipsis fails.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 10 && name.startsWith(shown.chopped(1)), qPrintable(shown));
        const int textLeft = field.left() + combo->iconSize().width() + 6;  // the icon and the style's gap
        const int textRight = textLeft + combo->fontMetrics().horizontalAdvance(shown);
        // QRect::right() is the last column inside the rectangle, so the real edge lies one
        // further; hence the + 1.
        QVERIFY2(textRight <= field.right() + 1, qPrintable(QStringLiteral("%1 > %2").arg(textRight).arg(field.right())));
        // The picture ends the name in the ellipsis: over the ellipsis's width at
        // the end of the text, nothing stands above the dots on the line (the
        // letters of a name cut off by the box's edge would).
        const QImage picture = combo->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Positions are counted in logical pixels but the picture is in device pixels. At a ratio
        // of 2, x = 30 is read at column 60, so each coordinate is multiplied before use.
        const qreal dpr = picture.devicePixelRatio();
        const QFontMetrics fm = combo->fontMetrics();
        // The text is centred in its field: with a field 24 high and a font 16 high, its top is 4
        // below the field's top, and the baseline lies the font's ascent further down.
        const int baseline = field.top() + (field.height() - fm.height()) / 2 + fm.ascent();
        // The colour behind the text, sampled in the gap between the icon and the first letter,
        // where nothing is drawn.
        const QColor fill = picture.pixelColor(int((textLeft - 3) * dpr), int((field.top() + 1) * dpr));
        const int dotsFrom = textRight - fm.horizontalAdvance(QChar(0x2026)) + 1;
        // Counts pixels that stand out from the background above the ellipsis. The rows stop 3
        // pixels above the baseline to leave out the dots themselves, so even one pixel found
        // means a letter was drawn there.
        int inked = 0;
        for (int x = int(dotsFrom * dpr); x < int(textRight * dpr); ++x)
            for (int y = int((field.top() + 1) * dpr); y < int((baseline - 3) * dpr); ++y)
                inked += uitest::contrastRatio(picture.pixelColor(x, y), fill) > 1.5 ? 1 : 0;
        QCOMPARE(inked, 0);
        // Left of the ellipsis the name's first letters are drawn.
        int letters = 0;
        for (int x = int(textLeft * dpr); x < int(dotsFrom * dpr); ++x)
            for (int y = int((field.top() + 1) * dpr); y < int((baseline - 3) * dpr); ++y)
                letters += uitest::contrastRatio(picture.pixelColor(x, y), fill) > 3 ? 1 : 0;
        // Guards the zero above: a picture with no text at all would also have no ink over the
        // ellipsis. The letters must therefore be there, with a stronger contrast than the first
        // count asked for.
        QVERIFY(letters > 100);
        // Its neighbours keep their room, inside the dialog's form, which does not scroll sideways.
        auto* scroll = combo->parentWidget();
        // The form lies somewhere inside a scroll area, so the parents are climbed until one is
        // found; reaching the top without one gives null and fails the check below.
        while (scroll && !qobject_cast<QScrollArea*>(scroll))
            scroll = scroll->parentWidget();
        QVERIFY(scroll);
        QWidget* viewport = static_cast<QScrollArea*>(scroll)->viewport();
        QVERIFY(!static_cast<QScrollArea*>(scroll)->horizontalScrollBar()->isVisible());
        QStringList fields{"remoteCombo", "remotePathField", "browseRemoteButton"};
        fields << (os == "windows" ? QStringList{"targetCombo", "mountToLocalPathCheck"}
                                   : QStringList{"parentPathField", "otherFolderNameField"});
        for (const QString& n : fields) {
            auto* w = d->findChild<QWidget*>(n);
            QVERIFY2(w && w->isVisible(), qPrintable(n));
            // Each field is mapped into the viewport, as being visible is not enough: a widget
            // pushed beyond the edge of a scroll area still counts as visible.
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            QVERIFY2(viewport->rect().contains(r), qPrintable(n));
        }
        QVERIFY(d->findChild<QWidget*>("remotePathField")->width() >= 200);
        QVERIFY(combo->width() <= 250);
        // The dialog inside the window.
        QVERIFY(QRect(QPoint(0, 0), m_window.size()).contains(QRect(d->mapTo(&m_window, QPoint(0, 0)), d->size())));
        // The list that opens is as wide as the box, not spread across the window.
        combo->showPopup();
        // The view sits in a window of its own while the list is open, and it is that window's
        // width that matters.
        QWidget* popup = combo->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY2(popup->width() <= combo->width(), qPrintable(QStringLiteral("%1 > %2").arg(popup->width()).arg(combo->width())));
        // The open list cuts the name too; its entry tells the whole name on hover.
        const QModelIndex entry = combo->view()->model()->index(combo->currentIndex(), combo->modelColumn());
        // The model keeps the whole name; the cut is made in painting only, so lookups by name go
        // on working.
        QCOMPARE(entry.data(Qt::DisplayRole).toString(), name);
        QCOMPARE(entry.data(Qt::ToolTipRole).toString(), name);
        combo->hidePopup();
        QTRY_VERIFY(!popup->isVisible());
        VERIFY_READABLE(&m_window);
        // A folder on a local drive: the narrow list of drives shows the chosen root whole.
        if (os == "windows") {
            TabConfig::instance().clearLocalDisks();
            TabConfig::instance().addLocalDisk("C:/");
            // formOnly() runs no search, so the drives it would have found are handed over
            // directly.
            d->setLocalDrives({"C:/", "D:/"});
            d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(true);
            auto* target = d->findChild<ElidingComboBox*>("targetCombo");
            QTRY_VERIFY(target->isVisible());
            QCOMPARE(target->currentText(), QStringLiteral("C:/"));
            // The box may be narrow, at most 60 pixels, but a root such as "C:/" must fit uncut,
            // so the text shown equals the full one.
            QCOMPARE(target->shownText(), QStringLiteral("C:/"));
            QVERIFY2(target->width() <= 60, qPrintable(QString::number(target->width())));
            VERIFY_READABLE(&m_window);
            TabConfig::instance().clearLocalDisks();
        }
    }

    // Pictures of the dialog with its advanced options, for a server with
    // drive letters and for one without (grabs/ in the working folder).
    void grabs_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("windows-light-en") << "windows" << false << "en_US";
        QTest::newRow("linux-dark-de") << "linux" << true << "de_DE";
    }
    // Besides saving a picture for people to look at, this checks the readability of the text and
    // the contrast of the tick boxes in both themes.
    void grabs() {
        QFETCH(QString, os);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        uitest::useTheme(&m_window, dark);
        m_window.resize(1280, 800);
        m_window.setAutoFillBackground(true);
        selectSystem(os);
        TabConfig::instance().setTabInfo(0, "b", "photos/2024");
        auto* d = new MountDialog(0, formOnly());
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        QVERIFY(loaded.wait(5000));
        d->setShowAdvancedOptions(true);
        // Gives the newly opened advanced options time to be laid out and painted before the
        // picture is taken.
        QTest::qWait(100);
        const QString dir = QDir::currentPath() + "/grabs";
        QDir().mkpath(dir);
        // The data tag is part of the file name, for example mount-linux-dark-de.png, so the rows
        // do not overwrite each other, while a new run replaces the old pictures.
        QVERIFY(m_window.grab().save(dir + "/mount-" + QTest::currentDataTag() + ".png"));
        VERIFY_READABLE(&m_window);
        // Each check box shows its box before it is ticked: the box's edge stands
        // out from the dialog (3:1, as for any control a user must see).
        for (const char* name : {"autoMountCheck", "networkDriveCheck", "readOnlyCheck", "allowOtherCheck"}) {
            auto* box = d->findChild<QCheckBox*>(QLatin1String(name));
            // Which boxes appear depends on the system, so one that is absent or not visible is
            // passed over and does not fail the test.
            if (!box || !box->isVisible())
                continue;
            const bool wasChecked = box->isChecked();
            // The box is measured unticked, as a tick mark or its fill could supply contrast that
            // the bare edge lacks. Its earlier state is put back afterwards.
            box->setChecked(false);
            QStyleOptionButton option;
            // As with the combo box, the option is filled by hand to ask the style where the
            // indicator lies within the check box.
            option.initFrom(box);
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            QVERIFY2(uitest::drawnContrast(&m_window, box, indicator) >= 3.0, name);
            box->setChecked(wasChecked);
        }
        DialogHost::instance().closeTop();
        AppLanguage::instance().setApplicationLocale(QLocale("en_US"));
        ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The class is
// declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestMountDlg)
#include "tst_mount_dlg.moc"
