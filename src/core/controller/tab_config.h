#pragma once
// What the explorer panels show: how many panels there are, where each panel's
// current tab is, which names are the roots of the local-disk tab, and each
// panel's open tabs. One instance for the whole process; tests make their own.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <utility>

#include "model/remote_item.h"

class Preferences;

// One panel's current location: the remote (or local root such as "C:/" or
// "/") of the tab shown and the folder path within it; both empty when the
// panel shows no tab.
struct TabInfo {
    TabInfo() = default;
    TabInfo(QString remoteName, QString path) : remoteName(std::move(remoteName)), path(std::move(path)) {}
    QString remoteName;
    QString path;
    bool operator==(const TabInfo&) const = default;
};

// One open tab of a panel, as far as the rest of the program needs to know it.
struct TabEntry {
    QString key;                  // unique to the tab
    QString tabLabel;             // the remote's name, or the local-disk text
    int panelIndex = 0;
    int tabIndex = 0;             // tab count of the panel when it was added
    QList<RemoteItemPtr> rootItems; // one remote, or the local disks; never empty

    // Taken from the root items (the first one for type, provider and isLocal).
    QStringList remoteNames() const;
    QString remoteType() const;
    std::optional<QString> provider() const;
    bool isLocal() const;
};

// A remote tab as stored in the preference "tabs_<panel>": "label/type/provider".
struct SavedTab {
    QString name;
    QString remoteType;
    QString provider;
    bool operator==(const SavedTab&) const = default;
};

class TabConfig {
public:
    static constexpr int kPanelSlots = 3;
    static constexpr int kDefaultPanelCount = 2;

    static TabConfig& instance();
    TabConfig() = default;

    int panelCount = kDefaultPanelCount;

    const std::array<TabInfo, kPanelSlots>& tabInfos() const { return m_tabInfos; }
    const TabInfo& tabInfo(int panelIndex) const;  // std::out_of_range("Index out of range")
    const QStringList& localDisks() const { return m_localDisks; }
    const TabInfo& lastLocalTabInfo() const { return m_lastLocalTabInfo; }

    // Records a panel's location; also the last local location when the remote
    // is a local disk. std::out_of_range("Index out of range") for an index
    // outside 0..2, with nothing changed.
    void setTabInfo(int panelIndex, const QString& remoteName, const QString& path);

    // The panel's own tab list, changed in place by the panel.
    QList<TabEntry>& getTabViewStorage(int panelIndex);

    bool hasLocalDisk(const QString& name) const;
    // Adds a root name (and its local record: type "local", isLocal) once.
    void addLocalDisk(const QString& name);
    // Takes the point of a mount that has gone ("/mnt/x" or "X:", as the mount
    // added it: with a trailing "/") out of the local disks. The root "/" stays.
    void removeMountedDisk(const QString& mountPoint);
    void clearLocalDisks();
    const QList<RemoteItemPtr>& localDiskRemoteItems() const { return m_localDiskRemoteItems; }
    // The local record of that name, or null.
    RemoteItemPtr getLocalDiskRemoteItem(const QString& name) const;

    // The first tab (panels 0, 1, 2, tabs in order) with a root item of that
    // name, as (panel index, tab index in the list); all three panels are
    // searched whatever the panel count.
    std::optional<std::pair<int, int>> lookupRemoteName(const QString& remoteName) const;

    // Persistence. "panelCount" holds the panel count the window shows (1 or
    // 2; missing, 3 or anything else reads as 2); "tabs_<panel>" holds the panel's remote tabs in order, each
    // "label/type/provider" ("null" for no provider). The local-disk tab is
    // never stored.
    static int loadPanelCount(const Preferences& prefs);
    void savePanelCount(Preferences& prefs) const;
    void saveTabs(Preferences& prefs, int panelIndex) const;
    static void clearTabs(Preferences& prefs, int panelIndex);
    static QList<SavedTab> loadSavedTabs(const Preferences& prefs, int panelIndex);

    static QString encodeSavedTab(const TabEntry& tab);
    static SavedTab decodeSavedTab(const QString& text);
    static QString tabsKey(int panelIndex);

private:
    static void checkIndex(int panelIndex);

    std::array<TabInfo, kPanelSlots> m_tabInfos;
    QStringList m_localDisks;
    QList<RemoteItemPtr> m_localDiskRemoteItems;
    TabInfo m_lastLocalTabInfo;
    std::array<QList<TabEntry>, kPanelSlots> m_tabViewStorage;
};
