// The mount dialog's form offscreen: the remote list, the defaults of a new
// mount, the loading of saved mounts per server system, the description
// helpers, and show() opening one dialog at a time.

#include "controller/connection_controller.h"
#include "controller/connection_hooks.h"
#include "controller/fetch_remote_list.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/mount.h"
#include "l10n/app_language.h"
#include "support/ui/ui_test_util.h"
#include "theme/app_theme.h"
#include "support/rclone_server.h"
#include "support/ui/view_checks.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/mount_dlg.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

class TestMountDlg : public QObject {
    Q_OBJECT
    std::unique_ptr<RcloneServer> m_rclone;
    QTemporaryDir m_dbDir;
    QWidget m_window;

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

    std::unique_ptr<MountDialog> openNew(int panel) {
        auto d = std::make_unique<MountDialog>(panel);
        QSignalSpy loaded(d.get(), &MountDialog::loaded);
        loaded.wait(5000);
        return d;
    }

private slots:
    void initTestCase() {
        m_rclone = std::make_unique<RcloneServer>();
        QFile conf(m_rclone->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[a]\ntype = alias\nremote = /tmp\n\n[b]\ntype = memory\n\n[c]\ntype = memory\n");
        conf.close();
        QVERIFY2(m_rclone->start(), qPrintable(m_rclone->lastError()));
        selectSystem("linux");
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_window.resize(1000, 800);
        m_window.show();
        DialogHost::instance().attach(&m_window);
    }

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
    void remotesWithoutAliasesAndDefaults() {
        QFETCH(QString, os);
        selectSystem(os);
        auto d = openNew(MountDialog::kNoPanel);
        QCOMPARE(d->remoteNames(), (QStringList{"b", "c"}));
        QCOMPARE(d->findChild<QComboBox*>("remoteCombo")->count(), 2);
        QCOMPARE(d->selectedRemote(), std::optional<QString>("b"));
        QCOMPARE(d->remotePath(), QStringLiteral("/"));
        QCOMPARE(d->folderName(), QStringLiteral("b"));
        if (os == "windows") {
            QCOMPARE(d->selectedTarget(), std::optional<QString>("Auto:"));
            QCOMPARE(d->driveLetters().size(), 27);
            QVERIFY(d->findChild<QWidget*>("targetCombo")->isVisibleTo(d.get()));
        } else {
            QCOMPARE(d->targetPath(), QStringLiteral("/mnt"));
            QVERIFY(d->findChild<QLineEdit*>("parentPathField")->isReadOnly());
        }
        // Advanced defaults; permissions only where the server is not Windows.
        d->setShowAdvancedOptions(true);
        QCOMPARE(d->options().selectedCacheMode, QStringLiteral("writes"));
        QCOMPARE(d->findChild<QLineEdit*>("cacheMaxSizeField")->text(), QStringLiteral("1073741824"));
        QCOMPARE(d->findChild<QLineEdit*>("dirPermsField")->text(), QStringLiteral("777"));
        QCOMPARE(d->findChild<QLineEdit*>("filePermsField")->text(), QStringLiteral("666"));
        QCOMPARE(d->findChild<QWidget*>("dirPermsField")->isVisibleTo(d.get()), os != "windows");
    }

    void defaultsFromPanel() {
        TabConfig::instance().setTabInfo(1, "work:", "docs");
        auto d = openNew(1);
        QCOMPARE(d->selectedRemote(), std::optional<QString>("work"));
        QCOMPARE(d->remotePath(), QStringLiteral("/docs"));
        QCOMPARE(d->findChild<QComboBox*>("remoteCombo")->currentText(), QStringLiteral("work"));
        // Choosing a remote resets the path.
        d->chooseRemote("c");
        QCOMPARE(d->remotePath(), QStringLiteral("/"));
    }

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
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        auto none = openNew(MountDialog::kNoPanel);
        QVERIFY(!none->selectedRemote());
        QCOMPARE(none->folderName(), QStringLiteral("NewMount"));
        selectSystem("linux");
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
    }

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
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, cacheMaxSize);
        const QString desc = d->findChild<QLabel*>("cacheMaxSizeFieldDescription")->text();
        QVERIFY(desc.startsWith("*The unit for Cache Max Size is bytes."));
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
        QCOMPARE(d->options().vfs.cacheMaxAgeText, age);
    }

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
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("C:/");
        TabConfig::instance().addLocalDisk("D:/");
        Mount m;
        m.setRcloneInfo("test");
        m.setRemoteName("b");
        m.setRemotePath("/photos");
        m.setMountPoint(point);
        m.setVfsCacheMode("full");
        m.setVfsCacheMaxSize("-1");
        m.setReadOnly(1);
        m.setAutoMount(1);
        const qint64 id = Mount::insert(m);
        QVERIFY(id > 0);
        MountDialog d(MountDialog::kManagerEdit, id);
        QSignalSpy loaded(&d, &MountDialog::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(d.isEditMode());
        QVERIFY(!d.findChild<QWidget*>("saveAndMountButton"));
        QCOMPARE(d.selectedRemote(), std::optional<QString>("b"));
        QCOMPARE(d.remotePath(), QStringLiteral("/photos"));
        QCOMPARE(d.mountToLocalPath(), local);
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

    void editOfMissingRowAlerts() {
        MountDialog* d = new MountDialog(MountDialog::kManagerEdit, 987654);
        QPointer<MountDialog> guard(d);
        DialogHost::instance().show(d);
        QTRY_VERIFY(!guard);
        QTRY_VERIFY(DialogHost::instance().topDialog());
        DialogHost::instance().closeTop();
    }

    // Ticking "Mount to local path" before any panel showed a local disk
    // offers the first local drive.
    void mountToLocalPathWithoutLastLocalTab() {
        selectSystem("windows");
        TabConfig::instance().clearLocalDisks();
        TabConfig::instance().addLocalDisk("C:/");
        auto d = openNew(MountDialog::kNoPanel);
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(true);
        QVERIFY(d->mountToLocalPath());
        QCOMPARE(d->selectedTarget(), std::optional<QString>("C:/"));
        QCOMPARE(d->targetPath(), QStringLiteral("/"));
        QVERIFY(d->findChild<QWidget*>("folderNameField")->isVisibleTo(d.get()));
        d->findChild<QCheckBox*>("mountToLocalPathCheck")->setChecked(false);
        QCOMPARE(d->selectedTarget(), std::optional<QString>("Auto:"));
        QVERIFY(MountDialog::sameDrive("C:", "c:/"));
        QVERIFY(!MountDialog::sameDrive("C:", "D:/"));
        TabConfig::instance().clearLocalDisks();
    }

    void showTwiceOpensOne() {
        int events = 0;
        ConnectionHooks::setUsageEventRecorder([&](QString name, QVariantMap) {
            if (name == "show_mount_dialog")
                ++events;
        });
        const int before = DialogHost::instance().openDialogs().size();
        MountDialog::show(0);
        MountDialog::show(0);
        QCOMPARE(DialogHost::instance().openDialogs().size(), before + 1);
        QCOMPARE(events, 1);
        QVERIFY(MountDialog::isShowing());
        DialogHost::instance().closeTop();
        QTRY_VERIFY(!MountDialog::isShowing());
        MountDialog::show(0);
        QCOMPARE(events, 2);
        DialogHost::instance().closeTop();
        ConnectionHooks::setUsageEventRecorder({});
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
        auto* d = new MountDialog(0);
        QSignalSpy loaded(d, &MountDialog::loaded);
        DialogHost::instance().show(d);
        QVERIFY(loaded.wait(5000));
        d->setShowAdvancedOptions(true);
        QTest::qWait(100);
        const QString dir = QDir::currentPath() + "/grabs";
        QDir().mkpath(dir);
        QVERIFY(m_window.grab().save(dir + "/mount-" + QTest::currentDataTag() + ".png"));
        VERIFY_READABLE(&m_window);
        // Each check box shows its box before it is ticked: the box's edge stands
        // out from the dialog (3:1, as for any control a user must see).
        for (const char* name : {"autoMountCheck", "networkDriveCheck", "readOnlyCheck", "allowOtherCheck"}) {
            auto* box = d->findChild<QCheckBox*>(QLatin1String(name));
            if (!box || !box->isVisible())
                continue;
            const bool wasChecked = box->isChecked();
            box->setChecked(false);
            QStyleOptionButton option;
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

QTEST_MAIN(TestMountDlg)
#include "tst_mount_dlg.moc"
