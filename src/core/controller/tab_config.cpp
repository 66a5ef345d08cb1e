/*
 * Keeps the state of the explorer panels in memory and moves part of it to and from the
 * preferences. Local roots live in two parallel collections, the names and their records, which
 * are added to, removed from and cleared together. The names decide whether a panel's new location
 * also becomes the last local one, so a root has to be registered before that location is set.
 * Saving turns a panel's remote tabs into slash-separated texts, and loading returns plain
 * descriptions without touching the open tabs.
 */
#include "controller/tab_config.h"

#include "util/preferences.h"

#include <stdexcept>

QStringList TabEntry::remoteNames() const {
    QStringList names;
    for (const RemoteItemPtr& item : rootItems)
        names.append(item->currentRemoteName);
    return names;
}

QString TabEntry::remoteType() const { return rootItems.isEmpty() ? QString() : rootItems.first()->type; }

std::optional<QString> TabEntry::provider() const {
    return rootItems.isEmpty() ? std::nullopt : rootItems.first()->provider;
}

bool TabEntry::isLocal() const { return !rootItems.isEmpty() && rootItems.first()->isLocal; }

TabConfig& TabConfig::instance() {
    static TabConfig config;
    return config;
}

// Must run before the index is cast to size_t: a negative value would turn into a huge one, and
// the array's operator[] does not check its bounds.
void TabConfig::checkIndex(int panelIndex) {
    if (panelIndex < 0 || panelIndex >= kPanelSlots)
        throw std::out_of_range("Index out of range");
}

const TabInfo& TabConfig::tabInfo(int panelIndex) const {
    checkIndex(panelIndex);
    return m_tabInfos[static_cast<size_t>(panelIndex)];
}

void TabConfig::setTabInfo(int panelIndex, const QString& remoteName, const QString& path) {
    checkIndex(panelIndex);
    m_tabInfos[static_cast<size_t>(panelIndex)] = TabInfo(remoteName, path);
    // The name must match a registered root exactly, trailing slash included; otherwise the last
    // local location keeps its earlier value.
    if (hasLocalDisk(remoteName))
        m_lastLocalTabInfo = TabInfo(remoteName, path);
}

QList<TabEntry>& TabConfig::getTabViewStorage(int panelIndex) {
    checkIndex(panelIndex);
    return m_tabViewStorage[static_cast<size_t>(panelIndex)];
}

bool TabConfig::hasLocalDisk(const QString& name) const { return m_localDisks.contains(name); }

void TabConfig::addLocalDisk(const QString& name) {
    // A repeated name stops here, so neither the names nor the records get a duplicate.
    if (m_localDisks.contains(name))
        return;
    m_localDisks.append(name);
    m_localDiskRemoteItems.append(RemoteItemPtr::create(name, QStringLiteral("local"), true));
}

void TabConfig::removeMountedDisk(const QString& mountPoint) {
    QString name = mountPoint;
    // Trailing slashes are stripped and exactly one is put back, so "X:" and "X:/" both look up
    // "X:/", while "/" shrinks to nothing and is left alone.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (name.isEmpty())
        return; // the root of this computer is no mount's
    name += QLatin1Char('/');
    const qsizetype at = m_localDisks.indexOf(name);
    if (at < 0)
        return;
    m_localDisks.removeAt(at);
    m_localDiskRemoteItems.removeIf([&name](const RemoteItemPtr& item) { return item->currentRemoteName == name; });
}

// The last local location and the panels' current locations are kept.
void TabConfig::clearLocalDisks() {
    m_localDisks.clear();
    m_localDiskRemoteItems.clear();
}

RemoteItemPtr TabConfig::getLocalDiskRemoteItem(const QString& name) const {
    for (const RemoteItemPtr& item : m_localDiskRemoteItems) {
        if (item->currentRemoteName == name)
            return item;
    }
    return {};
}

std::optional<std::pair<int, int>> TabConfig::lookupRemoteName(const QString& remoteName) const {
    for (int p = 0; p < kPanelSlots; ++p) {
        const auto& tabs = m_tabViewStorage[static_cast<size_t>(p)];
        for (int t = 0; t < tabs.size(); ++t) {
            // The second number returned is the position in the list, not the entry's stored
            // tabIndex, which dates from when the tab was added.
            if (tabs[t].remoteNames().contains(remoteName))
                return std::make_pair(p, t);
        }
    }
    return std::nullopt;
}

QString TabConfig::tabsKey(int panelIndex) { return QStringLiteral("tabs_") + QString::number(panelIndex); }

int TabConfig::loadPanelCount(const Preferences& prefs) {
    if (!prefs.hasInt(QStringLiteral("panelCount")))
        return kDefaultPanelCount;
    // The window shows one or two panels; a stored 3 (an older layout) and
    // anything the program never writes read as the default.
    const int n = prefs.getInt(QStringLiteral("panelCount"), kDefaultPanelCount);
    return (n == 1 || n == 2) ? n : kDefaultPanelCount;
}

void TabConfig::savePanelCount(Preferences& prefs) const { prefs.setInt(QStringLiteral("panelCount"), panelCount); }

// A tab labelled "work" of type "drive" without a provider becomes "work/drive/null".
QString TabConfig::encodeSavedTab(const TabEntry& tab) {
    return tab.tabLabel + QLatin1Char('/') + tab.remoteType() + QLatin1Char('/')
           + tab.provider().value_or(QStringLiteral("null"));
}

SavedTab TabConfig::decodeSavedTab(const QString& text) {
    // value() gives an empty string for a missing part, so "work" alone yields a name with empty
    // type and provider; parts after the third are ignored.
    const QStringList parts = text.split(QLatin1Char('/'));
    SavedTab t;
    t.name = parts.value(0);
    t.remoteType = parts.value(1);
    t.provider = parts.value(2);
    return t;
}

void TabConfig::saveTabs(Preferences& prefs, int panelIndex) const {
    checkIndex(panelIndex);
    QStringList out;
    for (const TabEntry& tab : m_tabViewStorage[static_cast<size_t>(panelIndex)]) {
        if (!tab.isLocal())
            out.append(encodeSavedTab(tab));
    }
    // With no remote tabs an empty list is stored, replacing the earlier one, whereas clearTabs
    // removes the key itself.
    prefs.setStringList(tabsKey(panelIndex), out);
}

void TabConfig::clearTabs(Preferences& prefs, int panelIndex) { prefs.remove(tabsKey(panelIndex)); }

QList<SavedTab> TabConfig::loadSavedTabs(const Preferences& prefs, int panelIndex) {
    QList<SavedTab> out;
    for (const QString& text : prefs.getStringList(tabsKey(panelIndex)))
        out.append(decodeSavedTab(text));
    return out;
}
