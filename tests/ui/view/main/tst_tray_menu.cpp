// The tray menu as a plain model: the menu's layout over the remote list and
// the saved mounts.
#include "view/main/tray_menu.h"

#include <QTest>

namespace {
using Type = TrayMenuItem::Type;

// Builds a mount in memory with just the fields the menu tests need; nothing is saved to a
// database.
Mount mount(qint64 id, const QString& remote, const QString& path, const QString& point, const QString& status) {
    Mount m;
    m.setId(id);
    m.setRemoteName(remote);
    m.setRemotePath(path);
    // A null point leaves the field unset, which is how the "row without mount point" case gets
    // its mount.
    if (!point.isNull())
        m.setMountPoint(point);
    m.setStatus(status);
    return m;
}

// The values are matched by position, so their order has to follow the fields of TrayFixedLabels.
// Each text is distinct, which lets the tests notice two labels that were swapped.
const TrayFixedLabels kLabels{QStringLiteral("Show Window"), QStringLiteral("Exit"), QStringLiteral("Unmount all"),
                              QStringLiteral("New mount"), QStringLiteral("Open"), QStringLiteral("Mount")};

// Writes each separator as "---", so one list comparison checks the entries, their order and the
// places of the separators. It covers one level; submenus are passed in separately.
QStringList keys(const QList<TrayMenuItem>& items) {
    QStringList k;
    for (const TrayMenuItem& i : items)
        k << (i.type == Type::separator ? QStringLiteral("---") : i.key);
    return k;
}
} // namespace

// Lets a list of mounts be a test data column that QFETCH can read back.
Q_DECLARE_METATYPE(QList<Mount>)

class TestTrayMenu : public QObject {
    Q_OBJECT
private slots:
    void layout_data() {
        QTest::addColumn<QStringList>("remotes");
        QTest::addColumn<QList<Mount>>("mounts");
        QTest::addColumn<QStringList>("openKeys");
        QTest::addColumn<QStringList>("mountKeys");
        // With no mounts, the Mount submenu holds just the entry for a new one, with neither a
        // separator nor "unmount all".
        QTest::newRow("no mounts") << QStringList{"a", "b"} << QList<Mount>{} << QStringList{"open-remote-a", "open-remote-b"}
                                   << QStringList{"mount-remote-new-mount"};
        // The entry's key ends in the mount's id, here 4. "Unmount all" appears although this
        // mount is not mounted: having a usable row is enough.
        QTest::newRow("one mount") << QStringList{} << QList<Mount>{mount(4, "a", "/x", "X:", Mount::kUnmounted)}
                                   << QStringList{}
                                   << QStringList{"mount-remote-4", "---", "mount-remote-unmount-all", "mount-remote-new-mount"};
        // A row lacking its mount point, or in the next case its remote, gets no entry. As it is
        // the only row, the submenu looks the same as with no mounts at all.
        QTest::newRow("row without mount point")
            << QStringList{} << QList<Mount>{mount(5, "a", "/x", QString(), Mount::kConfigured)} << QStringList{}
            << QStringList{"mount-remote-new-mount"};
        QTest::newRow("row without remote")
            << QStringList{} << QList<Mount>{mount(6, "", "/x", "/mnt/x", Mount::kConfigured)} << QStringList{}
            << QStringList{"mount-remote-new-mount"};
    }
    void layout() {
        QFETCH(QStringList, remotes);
        QFETCH(QList<Mount>, mounts);
        QFETCH(QStringList, openKeys);
        QFETCH(QStringList, mountKeys);
        const QList<TrayMenuItem> menu = buildTrayMenu(kLabels, remotes, mounts);
        // The parentheses keep the macro from splitting the braced list at its commas. A mismatch
        // ends the test here, so the fixed indexes used below are in range.
        QCOMPARE(keys(menu), (QStringList{"show-window", "---", "open", "mount", "---", "exit-app"}));
        QCOMPARE(menu[2].label, QStringLiteral("Open"));
        QCOMPARE(menu[3].label, QStringLiteral("Mount"));
        QCOMPARE(keys(menu[2].submenu), openKeys);
        QCOMPARE(keys(menu[3].submenu), mountKeys);
        QCOMPARE(menu[0].label, QStringLiteral("Show Window"));
        QCOMPARE(menu[5].label, QStringLiteral("Exit"));
    }

    void checkedFollowsTheStatus() {
        // One mounted and one failed mount: only the mounted status gives a check mark. The second
        // has an empty path, which leaves nothing between the colon and the space in "b:
        // (/mnt/b)".
        const QList<TrayMenuItem> menu =
            buildTrayMenu(kLabels, {}, {mount(1, "a", "/p", "X:", Mount::kMounted), mount(2, "b", "", "/mnt/b", Mount::kError)});
        const TrayMenuItem& first = menu[3].submenu[0];
        QCOMPARE(first.type, Type::checkbox);
        QVERIFY(first.checked);
        QCOMPARE(first.label, QStringLiteral("a:/p (X:)"));
        QCOMPARE(first.icon, QStringLiteral("local"));
        QVERIFY(!menu[3].submenu[1].checked);
        QCOMPARE(menu[3].submenu[1].label, QStringLiteral("b: (/mnt/b)"));
    }

    void ampersandsStayLiteral() {
        // Labels and keys in the model keep the plain ampersand, and only trayMenuText doubles it
        // for display. The mount has one in its remote, its path and its mount point, so all three
        // parts of the label are covered.
        const QList<TrayMenuItem> menu =
            buildTrayMenu(kLabels, {"R&D"}, {mount(3, "R&D", "/a&b", "/mnt/r&d", Mount::kUnmounted)});
        QCOMPARE(menu[2].submenu[0].label, QStringLiteral("R&D"));
        QCOMPARE(menu[2].submenu[0].key, QStringLiteral("open-remote-R&D"));
        QCOMPARE(trayMenuText(menu[2].submenu[0].label), QStringLiteral("R&&D"));
        QCOMPARE(trayMenuText(menu[3].submenu[0].label), QStringLiteral("R&&D:/a&&b (/mnt/r&&d)"));
    }
};

QTEST_MAIN(TestTrayMenu)
#include "tst_tray_menu.moc"
