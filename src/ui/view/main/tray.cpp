/*
 * Puts an icon with a menu into the system tray and carries out what is chosen there. setupTray
 * has to come first: it shows the icon, fills the fixed entries and starts setTrayContextMenu,
 * which reads the saved mounts, lets buildTrayMenu make a list of entries and passes it to the
 * facility. SystemTrayFacility turns that list into a QMenu whose actions carry string keys. A
 * chosen key travels through the itemClicked signals of facility and Tray, and onTrayMenuItemClick
 * picks the handler by the key's text.
 */
#include "view/main/tray.h"

#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/provider/job_state_log.h"
#include "controller/tab_config.h"
#include "db/mount.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/app_quit.h"
#include "util/log.h"
#include "controller/mount_util.h"
#include "util/url_launcher.h"
#include "util/window.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/window_frame.h"
#include "view/remote/remote_icon.h"

#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {
// Both prefixes leave out the dash that follows them in a key; the handlers skip it with size() +
// 1. They must match the keys that buildTrayMenu writes.
const QString kOpenRemotePrefix = QStringLiteral("open-remote");
const QString kMountRemotePrefix = QStringLiteral("mount-remote");

QIcon mountItemIcon() {
    return QIcon(QPixmap::fromImage(localIconImage(16, 2.0)));
}
} // namespace

// --- SystemTrayFacility -------------------------------------------------------

SystemTrayFacility::SystemTrayFacility(QObject* parent) : TrayFacility(parent) {}

// Defined here because the unique_ptr to QMenu needs the complete type to delete it.
SystemTrayFacility::~SystemTrayFacility() = default;

bool SystemTrayFacility::showIcon(const QIcon& icon) {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // Made once; a later call changes the picture of the same icon, so the activated handler is
    // not connected twice.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("trayIcon"));
        m_icon->setToolTip(QStringLiteral("Nuvora"));
        // The context menu opens on a right press by itself; a left press
        // opens the same menu where the pointer is, without raising a window.
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_menu)
                m_menu->popup(QCursor::pos());
        });
    }
    m_icon->setIcon(icon);
    m_icon->show();
    return true;
}

// Calls itself for submenus with the same onClick, so entries at every depth report through one
// callback.
void fillTrayMenu(QMenu* menu, const QList<TrayMenuItem>& items, const std::function<void(const QString&)>& onClick) {
    using Type = TrayMenuItem::Type;
    for (const TrayMenuItem& item : items) {
        if (item.type == Type::separator) {
            menu->addSeparator();
            continue;
        }
        if (item.type == Type::submenu) {
            QMenu* sub = menu->addMenu(trayMenuText(item.label));
            sub->setObjectName(QStringLiteral("trayMenu_") + item.key);
            fillTrayMenu(sub, item.submenu, onClick);
            continue;
        }
        QAction* action = menu->addAction(trayMenuText(item.label));
        action->setObjectName(item.key);
        action->setData(item.key);
        action->setEnabled(!item.disabled);
        // A mount entry shows the local-disk icon beside its check mark.
        if (!item.icon.isEmpty())
            action->setIcon(mountItemIcon());
        if (item.type == Type::checkbox) {
            action->setCheckable(true);
            // Qt flips the mark by itself on a click, before triggered is sent; the next rebuild
            // sets it from the model again.
            action->setChecked(item.checked);
        }
        // The lambda needs its own copy of the key, since the list that item belongs to may be
        // gone when the click comes.
        const QString key = item.key;
        QObject::connect(action, &QAction::triggered, menu, [onClick, key] { onClick(key); });
    }
}

void themeTrayMenu(QMenu* menu) {
    QWidget* root = rootWindow();
    if (!root)
        return;
    // Popups take nothing from the window: each menu gets its colours and font.
    menu->setPalette(root->palette());
    menu->setFont(root->font());
    // findChildren goes down the whole tree, so a deeply nested menu is themed more than once,
    // each time with the same values.
    for (QMenu* sub : menu->findChildren<QMenu*>())
        themeTrayMenu(sub);
}

QString SystemTrayFacility::setMenu(const QList<TrayMenuItem>& items) {
    if (!m_icon)
        return QStringLiteral("the tray icon is not shown");
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("trayMenu"));
    fillTrayMenu(menu.get(), items, [this](const QString& key) { emit itemClicked(key); });
    themeTrayMenu(menu.get());
    // The icon does not take ownership of the menu, so m_menu has to keep it alive for as long as
    // the icon uses it.
    m_icon->setContextMenu(menu.get());
    // The old menu goes only after the icon holds the new one.
    m_menu = std::move(menu);
    return {};
}

// --- Tray ---------------------------------------------------------------------

Tray& Tray::instance() {
    static Tray* tray = new Tray();
    return *tray;
}

Tray::Tray(QObject* parent) : QObject(parent) {}

// The old facility is disconnected but not deleted. Clearing m_fixed makes isSetUp false, so
// setupTray must run again before the new facility gets a menu.
void Tray::setFacility(TrayFacility* facility) {
    if (m_facility)
        disconnect(m_facility, nullptr, this, nullptr);
    m_facility = facility;
    m_fixed.clear();
    m_menu.clear();
    if (facility)
        connect(facility, &TrayFacility::itemClicked, this, &Tray::itemClicked);
}

TrayFacility* Tray::facility() {
    // A QPointer turns null when its object is destroyed, so this also makes a system facility
    // after an earlier one has gone.
    if (!m_facility)
        setFacility(new SystemTrayFacility(this));
    return m_facility;
}

bool Tray::setupTray() {
    const AppLocalizations& t = AppLocalizations::current();
    using Type = TrayMenuItem::Type;
    if (!facility()->showIcon(QIcon(windowIconPixmap(64)))) {
        appLogInfo(QStringLiteral("setupTray - this system shows no tray icons"));
        return false;
    }
    m_fixed.insert(QStringLiteral("show-window"),
                   {QStringLiteral("show-window"), t.showWindow(), Type::normal, {}, false, false, {}});
    m_fixed.insert(QStringLiteral("exit-app"), {QStringLiteral("exit-app"), t.exit(), Type::normal, {}, false, false, {}});
    m_fixed.insert(QStringLiteral("unmountAll"),
                   {QStringLiteral("mount-remote-unmount-all"), t.unmountAll(), Type::normal, {}, false, false, {}});
    m_fixed.insert(QStringLiteral("newMount"),
                   {QStringLiteral("mount-remote-new-mount"), t.newMount(), Type::normal, {}, false, false, {}});
    // Dropping the task does not cancel the coroutine; setupTray may return true before the menu
    // has been built, and a refused menu does not change that answer.
    [[maybe_unused]] auto rebuild = setTrayContextMenu();
    return true;
}

QCoro::Task<void> Tray::setTrayContextMenu() {
    if (!isSetUp())
        co_return;
    QStringList remoteNames;
    for (const RemoteItemPtr& item : FetchRemoteList::instance().remoteItems())
        remoteNames << item->currentRemoteName;
    // While the read is awaited, this Tray may be destroyed or its facility replaced. The check
    // after it tests self first, because reading a member of a destroyed object would be invalid.
    QPointer<Tray> self(this);
    QString notStored;  // lives in this frame until the read ends
    const DbResult<QList<Mount>> mounts = co_await configuredMounts(&notStored);
    if (!self || !isSetUp() || !m_facility)
        co_return;
    // Unreadable mounts, or a status the database did not take, are said in the menu.
    const QString mountsError =
        mounts.ok() ? notStored : AppLocalizations::current().savedMountsUnreadable(mounts.error());
    // The four fixed labels keep the language in which setupTray ran, while the open and mount
    // labels are looked up anew at each rebuild.
    const TrayFixedLabels labels{m_fixed.value(QStringLiteral("show-window")).label,
                                 m_fixed.value(QStringLiteral("exit-app")).label,
                                 m_fixed.value(QStringLiteral("unmountAll")).label,
                                 m_fixed.value(QStringLiteral("newMount")).label,
                                 AppLocalizations::current().open(),
                                 AppLocalizations::current().mount()};
    QList<TrayMenuItem> menu = buildTrayMenu(labels, remoteNames, mounts.value(), mountsError);
    const QString error = m_facility->setMenu(menu);
    if (!error.isEmpty()) {
        appLogError(QStringLiteral("Error setting tray menu: ") + error);
        co_return;
    }
    // Stored after the facility has accepted the list, so that currentMenu does not return a
    // refused one.
    m_menu = std::move(menu);
    emit menuChanged();
}

void Tray::followMountChanges() {
    // The flag is shared by all Tray objects, so the first one to call this is the one that
    // follows the changes.
    static bool following = false;
    if (following)
        return;
    following = true;
    connect(&MountController::instance(), &MountController::trayRefreshRequested, this,
            [this] { [[maybe_unused]] auto rebuild = setTrayContextMenu(); });
}

// Exact keys are tried before prefixes. A key that fits neither, such as "mounts-unreadable", does
// nothing.
QCoro::Task<void> Tray::onTrayMenuItemClick(QString key) {
    appLogDebug(QStringLiteral("onTrayMenuItemClick: ") + key);
    if (key == QLatin1String("show-window"))
        showAllWindow();
    else if (key == QLatin1String("exit-app"))
        co_await processMainAppQuit();
    else if (key.startsWith(kOpenRemotePrefix))
        co_await handleOpenRemote(key);
    else if (key.startsWith(kMountRemotePrefix))
        co_await handleMountRemote(key);
}

QCoro::Task<void> Tray::handleOpenRemote(QString key) {
    // The prefix has 11 characters, so for "open-remote-backup" mid(12) drops the dash as well and
    // leaves "backup".
    const QString name = key.mid(kOpenRemotePrefix.size() + 1);
    const TabConfig& tabs = TabConfig::instance();
    // A remote found in the tab configuration is selected in its own panel, otherwise it goes to
    // the last one. If that panel has no current state, no tab is touched, yet the window still
    // comes forward.
    if (const auto found = tabs.lookupRemoteName(name)) {
        if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(found->first))
            panel->selectOrAddTabUsingRemoteName(name);
    } else if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(tabs.panelCount - 1)) {
        panel->addTab(name);
    }
    showMainWindow();
    co_return;
}

QCoro::Task<void> Tray::handleMountRemote(QString key) {
    const QString rest = key.mid(kMountRemotePrefix.size() + 1);
    if (rest.isEmpty())
        co_return;
    JobStateLogNotifier* ref = &JobStateLogNotifier::instance();
    const AppLocalizations& t = AppLocalizations::current();
    if (rest == QLatin1String("unmount-all")) {
        // Read from the database rather than from m_menu, whose check marks may be older than the
        // stored status.
        const DbResult<QList<Mount>> rows = Mount::getAll();
        if (!rows) {
            AlertNotifier::instance().showAlert(t.savedMountsUnreadable(rows.error()));
            co_return;
        }
        for (const Mount& m : rows.value()) {
            if (m.status() != Mount::kMounted)
                continue;
            // Mounts are taken one after another, each awaited; its outcome is told and the loop
            // goes on whatever it was.
            const SavedMountOutcome outcome = co_await unmountSaved(m, ref);
            tellSavedMountOutcome(m, false, outcome);
        }
        co_return;
    }
    if (rest == QLatin1String("new-mount")) {
        showMainWindow();
        if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(0))
            panel->showMountDialog();
        co_return;
    }
    bool isNumber = false;
    // What is left must be a row id: "mount-remote-7" gives 7, while a rest such as "7a" is
    // ignored.
    const qint64 id = rest.toLongLong(&isNumber);
    if (!isNumber)
        co_return;
    const DbResult<std::optional<Mount>> row = Mount::getMount(id);
    if (!row) {
        AlertNotifier::instance().showAlert(t.savedMountsUnreadable(row.error()));
        co_return;
    }
    const std::optional<Mount> mount = row.value();
    // The row may have been deleted since the menu was built.
    if (!mount)
        co_return;
    // The stored status decides the direction, not the mark the user saw: an entry drawn unchecked
    // is unmounted if its row has become mounted since.
    if (mount->status() == Mount::kMounted) {
        const SavedMountOutcome outcome = co_await unmountSaved(*mount, ref);
        tellSavedMountOutcome(*mount, false, outcome);
        co_return;
    }
    const SavedMountOutcome outcome = co_await mountSaved(*mount, ref);
    tellSavedMountOutcome(*mount, true, outcome);
    // Asked after the mount has ended, so the connection selected at that moment decides whether
    // the folder opens.
    const ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
    if (outcome.done && selected && selected->isInternal)
        openMountedFolder(mount->mountPoint().value_or(QString()));
}

bool Tray::openMountedFolder(const QString& path) { return openLocalFolder(path); }
