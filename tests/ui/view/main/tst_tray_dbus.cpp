// The real tray icon on a desktop that shows status-notifier items: under a
// private X server and a private session bus with a minimal watcher of our
// own, the icon registers and the menu it exports over D-Bus is the menu the
// tray built.
#include "controller/fetch_remote_list.h"
#include "db/database_provider.h"
#include "view/main/tray.h"

#include "support/fake_notification_server.h"
#include "support/fake_status_notifier_watcher.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QApplication>
#include <QCoroTask>
#include <QMenu>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The label the toolkit exports for a menu entry's text: its first "&" that is
// not the last character becomes dbusmenu's access-key mark "_".
QString exportedLabel(const QString& text) {
    // The input has already been through trayMenuText, which doubles each ampersand. "R&D"
    // therefore arrives as "R&&D" and leaves as "R_&D", because just the first ampersand is
    // replaced.
    QString label = text;
    const qsizetype amp = label.indexOf(u'&');
    // indexOf gives -1 when there is no ampersand, and a trailing one has no character after it to
    // mark, so both cases leave the text unchanged.
    if (amp >= 0 && amp < label.size() - 1)
        label[amp] = u'_';
    return label;
}

// Where the exported menu differs from the model; empty when it does not.
QString differences(const QList<TrayMenuItem>& model, const QList<DBusMenuNode>& exported, const QString& where) {
    // The sizes must match before the loop starts, because the loop indexes exported with
    // positions taken from model.
    if (model.size() != exported.size())
        return QStringLiteral("%1: %2 entries exported, %3 in the model").arg(where).arg(exported.size()).arg(model.size());
    for (qsizetype i = 0; i < model.size(); ++i) {
        const TrayMenuItem& item = model[i];
        const QVariantMap& p = exported[i].properties;
        // The position is appended to the caller's path, so a mismatch in the first entry of the
        // fourth menu item is reported as "menu/3/0".
        const QString at = where + u'/' + QString::number(i);
        if (item.type == TrayMenuItem::Type::separator) {
            // A separator has no label, icon or check mark to compare, so its type is the whole
            // test and the loop moves on.
            if (p.value("type").toString() != QLatin1String("separator"))
                return at + QStringLiteral(": not a separator");
            continue;
        }
        if (p.value("label").toString() != exportedLabel(trayMenuText(item.label)))
            return at + QStringLiteral(": label ") + p.value("label").toString() + QStringLiteral(" for ") + item.label;
        if (item.type == TrayMenuItem::Type::submenu) {
            if (p.value("children-display").toString() != QLatin1String("submenu"))
                return at + QStringLiteral(": not a submenu");
            // The recursion passes on its own position as the prefix and hands the first
            // difference straight up. The icon and check mark tests below are for plain entries
            // and checkboxes, so a submenu never reaches them.
            const QString inner = differences(item.submenu, exported[i].children, at);
            if (!inner.isEmpty())
                return inner;
            continue;
        }
        // An entry that names an icon (a mount) exports one; the others none.
        if (p.value("icon-data").toByteArray().isEmpty() != item.icon.isEmpty())
            return at + QStringLiteral(": icon differs for ") + item.label;
        // A missing property reads as an empty string, so an entry without a toggle type counts as
        // not checkable and must not be a checkbox in the model.
        const bool checkable = p.value("toggle-type").toString() == QLatin1String("checkmark");
        if (checkable != (item.type == TrayMenuItem::Type::checkbox))
            return at + QStringLiteral(": checkbox differs");
        // In dbusmenu a toggle state of 1 means checked; any other value, or none, is taken here
        // as unchecked.
        if (checkable && (p.value("toggle-state").toInt() == 1) != item.checked)
            return at + QStringLiteral(": checked state differs");
    }
    return {};
}

} // namespace

// Compares the menu seen from the session bus with the tray's own model. main starts the bus and
// the X server and passes in whether that worked; initTestCase skips the run if not, and otherwise
// sets up the watcher, the database folder, an rclone server with two remotes and one saved mount.
// The test then sets up the tray, finds its item through the watcher and reads the exported menu
// until differences() has nothing to report. The watcher, the remotes and the mount must all exist
// before the tray is set up.
class TestTrayDBus : public QObject {
    Q_OBJECT
    bool m_ready;
    QString m_why;
    // Removed with the test object, which main destroys after cleanupTestCase has closed the
    // database.
    QTemporaryDir m_dbDir;
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<StatusNotifierWatcherHost> m_watcher;

public:
    TestTrayDBus(bool ready, QString why) : m_ready(ready), m_why(std::move(why)) {}

private slots:
    void initTestCase() {
        // A skip here skips the test functions too, but cleanupTestCase still runs.
        if (!m_ready)
            QSKIP(qPrintable(QStringLiteral("no D-Bus tray here: ") + m_why));
        // The watcher must be there before the toolkit first asks for a tray.
        m_watcher = std::make_unique<StatusNotifierWatcherHost>();
        QVERIFY(m_watcher->isRegistered());
        // This comes before Mount::insert, so that the saved mount goes into the temporary folder.
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_server = std::make_unique<RcloneServer>();
        QFile conf(m_server->configPath());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The ampersand in the first name puts the label escaping to the test on the way over
        // D-Bus. The file is written and closed before the server starts with it.
        conf.write("[R&D]\ntype = memory\n\n[mem]\ntype = memory\n");
        conf.close();
        QVERIFY2(m_server->start(), qPrintable(m_server->lastError()));
        rctest::selectServer(*m_server);
        QVERIFY(QCoro::waitFor(FetchRemoteList::instance().fetchAllRemoteDetails()));
        // A saved mount with both a remote and a mount point gets a checkbox entry in the Mount
        // submenu, so the comparison also covers check marks and icons.
        Mount m;
        m.setRcloneInfo(ConnectionController::instance().selectedConnectionInfo());
        m.setRemoteName(QStringLiteral("mem"));
        m.setRemotePath(QString());
        m.setMountPoint(m_server->dir() + QStringLiteral("/point"));
        m.setMountCmdType(QStringLiteral("mount"));
        m.setStatus(Mount::kConfigured);
        QVERIFY(Mount::insert(m) > 0);
    }

    void cleanupTestCase() {
        // Still null when initTestCase skipped or failed before creating the server.
        if (m_server)
            m_server->stop();
        m_watcher.reset();
        DatabaseProvider::close();
        DatabaseProvider::setDatabaseFolder(QString());
    }

    void iconRegistersAndExportsTheMenu() {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        // The spy is connected before setupTray, so a signal sent during the setup is counted as
        // well.
        QSignalSpy changed(&Tray::instance(), &Tray::menuChanged);
        QVERIFY(Tray::instance().setupTray());
        QTRY_VERIFY_WITH_TIMEOUT(!m_watcher->registeredItems().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 20000);
        // A copy of the model, taken once the tray has announced a menu; every read below is
        // compared with this copy.
        const QList<TrayMenuItem> model = Tray::instance().currentMenu();
        // Shows that the model really contains the configured remote. Without this, two equally
        // bare menus would pass as equal.
        QVERIFY(findChild(model, QStringLiteral("open-remote-R&D")));

        const QString item = m_watcher->registeredItems().first();
        // The item publishes the object path of its menu as a property, so the path is read from
        // the bus and not assumed.
        const std::optional<QVariant> menuPath =
            readDBusProperty(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                             QStringLiteral("Menu"));
        QVERIFY(menuPath);
        const QString path = menuPath->value<QDBusObjectPath>().path();
        QVERIFY(!path.isEmpty());
        // Starts out non-empty so that the final check can't pass unless a menu was read and
        // matched.
        QString diff = QStringLiteral("not read");
        QDeadlineTimer deadline(20000);
        // The export may lag behind the model, so reads are repeated for up to 20 seconds. qWait
        // runs the event loop in between, which the tray needs because it lives in this same
        // process. If time runs out, the last difference becomes the failure message.
        while (!deadline.hasExpired()) {
            const std::optional<DBusMenuNode> root = readDBusMenu(item, path);
            diff = root ? differences(model, root->children, QStringLiteral("menu")) : QStringLiteral("not read");
            if (diff.isEmpty())
                break;
            QTest::qWait(100);
        }
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

private:
    // Searches depth first, an entry before its submenu, and gives null when the key is nowhere.
    // The pointer refers into the given list and is valid only as long as that list is unchanged.
    static const TrayMenuItem* findChild(const QList<TrayMenuItem>& items, const QString& key) {
        for (const TrayMenuItem& i : items) {
            if (i.key == key)
                return &i;
            if (const TrayMenuItem* inner = findChild(i.submenu, key))
                return inner;
        }
        return nullptr;
    }
};

int main(int argc, char** argv) {
    // A real display and a private session bus, both before the toolkit starts.
    QString why;
    const bool bus = FakeNotificationServer::startPrivateBus();
    // The X server is tried only when the bus is up, so the reasons below name the first thing
    // that failed.
    const bool x = bus && startPrivateXServer();
    if (!bus)
        why = QStringLiteral("no D-Bus daemon to start a private session bus");
    else if (!x)
        why = QStringLiteral("no X server (Xvfb) to start");
    if (x)
        qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        // The inner scope destroys the test object and then the application before the X server
        // and the bus they are connected to are stopped.
        QApplication app(argc, argv);
        TestTrayDBus test(bus && x, why);
        code = QTest::qExec(&test, argc, argv);
    }
    stopPrivateXServer();
    FakeNotificationServer::stopPrivateBus();
    return code;
}
#include "tst_tray_dbus.moc"
