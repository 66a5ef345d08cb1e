#pragma once
// The main window's tray icon: the four fixed entries made at set-up, the menu
// rebuilt from the remote list and the saved mounts, and the menu's actions
// (show the windows, open a remote in the explorer, mount and unmount, a new
// mount, quit). The icon exists only in the main window's process and, once
// set up, stays for the life of the process.

#include "view/main/tray_menu.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

// Adds the model's entries to `menu` (submenus made inside it); `onClick`
// receives the key of the entry chosen.
void fillTrayMenu(QMenu* menu, const QList<TrayMenuItem>& items, const std::function<void(const QString&)>& onClick);
// Gives the menu and its submenus the main window's colours and font.
void themeTrayMenu(QMenu* menu);

// What shows the icon and its menu: the system tray here, a fake in tests.
class TrayFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shows the icon; false when this system offers no tray.
    virtual bool showIcon(const QIcon& icon) = 0;
    // Replaces the menu; an empty answer when it was taken, otherwise the
    // reason (the previous menu then stays).
    virtual QString setMenu(const QList<TrayMenuItem>& items) = 0;

signals:
    // An entry of the menu was chosen.
    void itemClicked(const QString& key);
};

// The system's tray icon (QSystemTrayIcon): a status-notifier item where the
// desktop offers one, otherwise the X11 tray. A left or right press pops up
// the menu without raising the windows.
class SystemTrayFacility : public TrayFacility {
    Q_OBJECT
public:
    explicit SystemTrayFacility(QObject* parent = nullptr);
    ~SystemTrayFacility() override;
    bool showIcon(const QIcon& icon) override;
    QString setMenu(const QList<TrayMenuItem>& items) override;

    QSystemTrayIcon* trayIcon() const { return m_icon; }
    QMenu* menu() const { return m_menu.get(); }

private:
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
};

class Tray : public QObject {
    Q_OBJECT
public:
    // The process's tray (made on first use, with the system facility).
    static Tray& instance();
    explicit Tray(QObject* parent = nullptr);

    // Replaces the facility (tests); the tray then counts as not set up.
    void setFacility(TrayFacility* facility);
    TrayFacility* facility();

    // Makes the fixed entries in the language now in use, shows the icon and
    // starts a menu rebuild. False when no tray can be shown (the fixed
    // entries then stay empty, so nothing is built).
    bool setupTray();
    bool isSetUp() const { return !m_fixed.isEmpty(); }
    // The fixed entries by name: "show-window", "exit-app", "unmountAll", "newMount".
    const QHash<QString, TrayMenuItem>& trayMenuItems() const { return m_fixed; }

    // Rebuilds the menu from the remote list and the selected connection's
    // saved mounts; does nothing before setupTray. A refused menu is logged
    // ("Error setting tray menu: ") and the previous one stays.
    QCoro::Task<void> setTrayContextMenu();
    // Rebuilds the menu whenever the mount service asks for it (once per process).
    void followMountChanges();

    // The menu last handed to the facility.
    const QList<TrayMenuItem>& currentMenu() const { return m_menu; }

    // An entry was chosen: by its key.
    QCoro::Task<void> onTrayMenuItemClick(QString key);
    // "open-remote-<name>": that remote's tab in the panel showing it, or a new
    // tab in the last panel shown; then the main window comes forward.
    QCoro::Task<void> handleOpenRemote(QString key);
    // "mount-remote-unmount-all" / "-new-mount" / "-<row id>" (toggles the row).
    QCoro::Task<void> handleMountRemote(QString key);
    // Opens a mount point in the file manager ("X:" as "X:\"); false when it could not.
    static bool openMountedFolder(const QString& path);

signals:
    // A menu was handed to the facility.
    void menuChanged();
    // An entry was chosen (the main page answers with onTrayMenuItemClick).
    void itemClicked(const QString& key);

private:
    QPointer<TrayFacility> m_facility;
    QHash<QString, TrayMenuItem> m_fixed;
    QList<TrayMenuItem> m_menu;
};
