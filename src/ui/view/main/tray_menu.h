#pragma once
// The tray icon's menu as a plain model (keys, labels, types, checked flags),
// built from the remote list and the saved mounts, and turned into the menu of
// the system tray icon.

#include "db/mount.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TrayMenuItem {
    enum class Type { normal, checkbox, separator, submenu };
    QString key;
    QString label;     // plain text; "&" is doubled when it becomes a menu entry
    Type type = Type::normal;
    QString icon;
    bool checked = false;
    bool disabled = false;
    QList<TrayMenuItem> submenu;

    static TrayMenuItem separator() { return {QString(), QString(), Type::separator, QString(), false, true, {}}; }
    bool operator==(const TrayMenuItem&) const = default;
};

// The labels of the four fixed items, in the language in use at set-up.
struct TrayFixedLabels {
    QString showWindow;
    QString exit;
    QString unmountAll;
    QString newMount;
    QString open;  // the submenu of remotes
    QString mount; // the submenu of mounts
};

// Show Window; a separator; "Open" with one entry per remote; "Mount" with one
// checkbox per mount that has a remote name and a mount point (checked when
// mounted), then a separator and Unmount all when there is one, then New mount;
// a separator; Exit. `mountsError` (saved mounts that could not be read)
// stands, disabled, where the mounts would be.
QList<TrayMenuItem> buildTrayMenu(const TrayFixedLabels& labels, const QStringList& remoteNames,
                                  const QList<Mount>& mounts, const QString& mountsError = QString());
// "remote:path (mount point)".
QString trayMountLabel(const Mount& mount);
// A label as a menu entry shows it literally ("&" doubled).
QString trayMenuText(const QString& label);
