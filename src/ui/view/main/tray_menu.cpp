/*
 * Turns labels, remote names and saved mounts into the tray menu as plain data, without touching a
 * widget. Window, open submenu, mount submenu and exit follow in that order, and the keys written
 * here are what Tray later takes apart to act on a click.
 */
#include "view/main/tray_menu.h"

// Remote "disk", path "docs" and mount point "/mnt/d" give "disk:docs (/mnt/d)"; a missing part
// leaves its place empty.
QString trayMountLabel(const Mount& m) {
    return m.remoteName().value_or(QString()) + u':' + m.remotePath().value_or(QString()) + QStringLiteral(" (") +
           m.mountPoint().value_or(QString()) + u')';
}

// Qt menus read a single ampersand as the mark of a shortcut letter, so "R&D" becomes "R&&D" and
// is drawn as "R&D".
QString trayMenuText(const QString& label) {
    QString text = label;
    return text.replace(u'&', QStringLiteral("&&"));
}

QList<TrayMenuItem> buildTrayMenu(const TrayFixedLabels& labels, const QStringList& remoteNames,
                                  const QList<Mount>& mounts, const QString& mountsError) {
    using Type = TrayMenuItem::Type;
    QList<TrayMenuItem> menu;
    menu << TrayMenuItem{QStringLiteral("show-window"), labels.showWindow, Type::normal, {}, false, false, {}};
    menu << TrayMenuItem::separator();
    TrayMenuItem open{QStringLiteral("open"), labels.open, Type::submenu, {}, false, false, {}};
    for (const QString& name : remoteNames)
        open.submenu << TrayMenuItem{QStringLiteral("open-remote-") + name, name, Type::normal, {}, false, false, {}};
    menu << open;
    TrayMenuItem mount{QStringLiteral("mount"), labels.mount, Type::submenu, {}, false, false, {}};
    if (!mountsError.isEmpty())
        mount.submenu << TrayMenuItem{QStringLiteral("mounts-unreadable"), mountsError, Type::normal, {}, false, true, {}};
    for (const Mount& m : mounts) {
        if (m.remoteName().value_or(QString()).isEmpty() || m.mountPoint().value_or(QString()).isEmpty())
            continue;
        mount.submenu << TrayMenuItem{QStringLiteral("mount-remote-") + QString::number(m.id().value_or(0)),
                                      trayMountLabel(m), Type::checkbox, QStringLiteral("local"),
                                      m.status() == Mount::kMounted, false, {}};
    }
    // The error entry counts too, so unmount-all is also offered when the mounts could not be
    // read; with no entry at all, new-mount stands alone.
    if (!mount.submenu.isEmpty()) {
        mount.submenu << TrayMenuItem::separator();
        mount.submenu << TrayMenuItem{QStringLiteral("mount-remote-unmount-all"), labels.unmountAll, Type::normal,
                                      {}, false, false, {}};
    }
    mount.submenu << TrayMenuItem{QStringLiteral("mount-remote-new-mount"), labels.newMount, Type::normal, {}, false,
                                  false, {}};
    menu << mount;
    menu << TrayMenuItem::separator();
    menu << TrayMenuItem{QStringLiteral("exit-app"), labels.exit, Type::normal, {}, false, false, {}};
    return menu;
}
