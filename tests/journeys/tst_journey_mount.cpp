// A user mounts a folder of a local disk remote through the mount manager's
// New mount (typing the folder's absolute path and the mount folder's name),
// lists the mount point, and unmounts it from the mount manager's row: the
// mount folder the program made goes with the mount.
#include "controller/fetch_remote_list.h"
#include "db/mount.h"
#include "l10n/app_localizations.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/browse_remote_folder_dialog.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_manager_dlg.h"

#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

namespace {

// The folder is a mount point now (the system's table of mounts lists it).
bool isMounted(const QString& point) {
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && QString::fromUtf8(fields.at(1)) == point)
            return true;
    }
    return false;
}

// Why FUSE mounts cannot be made here, or "".
QString whyNoFuse(const QString& parent) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("no /dev/fuse on this machine");
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        return QStringLiteral("no fusermount on this machine");
    if (!QFileInfo(QStringLiteral("/dev/fuse")).isReadable() || !QFileInfo(parent).isWritable())
        return QStringLiteral("no permission to use /dev/fuse or to make a folder in ") + parent;
    return {};
}

} // namespace

class TestJourneyMount : public JourneyTest {
    Q_OBJECT
    QString m_point;

    // The disks and remotes the remote and folder picker offers, as the job
    // editor opens it (closed again without a choice).
    QStringList pickerOffers() {
        auto task = BrowseRemoteFolderDialog::browse(QString(), QString());
        auto* picker = j->waitForDialogOf<BrowseRemoteFolderDialog>();
        if (!picker)
            return {QStringLiteral("no picker came")};
        QStringList offered = picker->remoteNames();
        if (picker->remoteList()->count() != offered.size())
            offered << QStringLiteral("the list shows %1 rows").arg(picker->remoteList()->count());
        DialogHost::instance().closeTop();
        if (QCoro::waitFor(std::move(task)))
            offered << QStringLiteral("closing it chose something");
        return offered;
    }

private slots:
    void cleanupTestCase() {
        // Nothing stays mounted, whatever happened.
        if (j && !m_point.isEmpty()) {
            if (isMounted(m_point))
                j->server().call(QStringLiteral("mount/unmountall"));
            QTRY_VERIFY(!isMounted(m_point));
            QDir().rmdir(m_point);
        }
        JourneyTest::cleanupTestCase();
    }

    void mountListAndUnmount() {
        // The mount dialog makes the mount folder below /mnt on Linux.
        const QString parent = QStringLiteral("/mnt");
        if (const QString why = whyNoFuse(parent); !why.isEmpty())
            QSKIP(qPrintable(why));
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(j->writeFile("work/shared/hello.txt", "hi"));
        QVERIFY(j->writeFile("work/shared/sub/deep.txt", "deep"));
        const QString folder = j->localPath("work/shared");

        // A local disk remote (the mount dialog offers no alias remotes).
        QCOMPARE(j->server()
                     .call(QStringLiteral("config/create"),
                           {{QStringLiteral("name"), QStringLiteral("disk")},
                            {QStringLiteral("type"), QStringLiteral("local")},
                            {QStringLiteral("parameters"), QJsonObject()}})
                     .status,
                 200);
        QCoro::waitFor(FetchRemoteList::instance().reload());
        QTRY_VERIFY(FetchRemoteList::instance().getRemoteItem(QStringLiteral("disk")));

        // Mount Manager in the ribbon, then New mount.
        QVERIFY(j->clickRibbonCommand(t.mountManagerMenuBar()));
        QPointer<MountManagerDlg> manager = j->waitForDialogOf<MountManagerDlg>();
        QVERIFY(manager);
        QVERIFY(Journey::click(manager->findChild<QWidget*>(QStringLiteral("newMountButton"))));
        QPointer<MountDialog> dialog = j->waitForDialogOf<MountDialog>();
        QVERIFY(dialog);
        auto* remote = dialog->findChild<QComboBox*>(QStringLiteral("remoteCombo"));
        auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("remotePathField"));
        // Only the local remote is offered; it is chosen, at its root: for a
        // local-type remote an empty path (a "/" would be the whole disk).
        QTRY_COMPARE(remote->currentText(), QStringLiteral("disk"));
        QCOMPARE(remote->count(), 1);
        QCOMPARE(path->text(), QString());
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("parentPathField"))->text(), parent);

        // The folder's absolute path, a mount folder name of its own.
        QVERIFY(Journey::typeInto(path, folder));
        const QString name = QStringLiteral("nuvora-journey-%1").arg(QCoreApplication::applicationPid());
        m_point = parent + QLatin1Char('/') + name;
        QVERIFY(!QFileInfo::exists(m_point));
        QVERIFY(Journey::typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("otherFolderNameField")), name));
        QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("saveAndMountButton"))));
        QTRY_VERIFY(!dialog);

        // The mount point shows that folder (not one below rclone's working folder).
        QTRY_VERIFY(isMounted(m_point));
        QTRY_COMPARE(QDir(m_point).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                     (QStringList{"hello.txt", "sub"}));
        QFile hello(m_point + QStringLiteral("/hello.txt"));
        QVERIFY(hello.open(QIODevice::ReadOnly));
        QCOMPARE(hello.readAll(), QByteArray("hi"));
        hello.close();
        QCOMPARE(QDir(m_point + QStringLiteral("/sub")).entryList(QDir::Files), QStringList{"deep.txt"});
        // The picker offers the mount point as a place of this computer.
        QVERIFY2(pickerOffers().contains(m_point + QLatin1Char('/')), qPrintable(pickerOffers().join(", ")));

        // The saved row.
        const QList<Mount> rows = Mount::getAll().value();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().remoteName(), std::optional<QString>("disk"));
        QCOMPARE(rows.first().remotePath(), std::optional<QString>(folder));
        QCOMPARE(rows.first().mountPoint(), std::optional<QString>(m_point));

        // Unmount from the mount manager's row once it shows the mount as mounted.
        j->settle();
        QVERIFY(j->clickRibbonCommand(t.mountManagerMenuBar()));
        manager = j->waitForDialogOf<MountManagerDlg>();
        QVERIFY(manager);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QTRY_COMPARE(manager->model()->index(0).data(MountListModel::StatusRole).toString(), Mount::kMounted);
        QListView* list = manager->list();
        const QRect row = list->visualRect(manager->model()->index(0));
        const MountRowDelegate::Button first = MountRowDelegate::buttons(manager->model()->rows().first(), row).first();
        QCOMPARE(first.action, MountRowAction::unmount);
        // The row's Unmount button lies over the drawn row: the click lands on it.
        QWidget* unmount = list->viewport()->childAt(first.rect.center());
        QVERIFY(unmount);
        QCOMPARE(unmount->objectName(), QStringLiteral("mountRowButton_stop"));
        QTest::mouseClick(unmount, Qt::LeftButton);
        QTRY_VERIFY(!isMounted(m_point));
        QCOMPARE(QDir(m_point).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QTRY_COMPARE(Mount::getAll().value().first().status(), std::optional<QString>(Mount::kUnmounted));
        // The mount folder the program made for the mount is not left behind.
        QTRY_VERIFY(!QFileInfo::exists(m_point));
        QVERIFY(QFileInfo(parent).isDir());
        // The picker no longer offers the mount point that has gone.
        const QStringList offered = pickerOffers();
        QVERIFY2(!offered.contains(m_point + QLatin1Char('/')), qPrintable(offered.join(", ")));
        QVERIFY2(offered.contains(QStringLiteral("/")) && offered.contains(QStringLiteral("disk")),
                 qPrintable(offered.join(", ")));
        // The folder that was shown is untouched.
        QCOMPARE(j->filesBelow("work/shared"), (QStringList{"hello.txt", "sub/deep.txt"}));
    }
};

QTEST_MAIN(TestJourneyMount)
#include "tst_journey_mount.moc"
