#include "view/explorer/explorer_panel_view.h"

#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/rclone_path.h"
#include "util/signal_wait.h"
#include "controller/windows_drive_probe.h"
#include "view/components/accessible_names.h"
#include "view/components/busy_indicator.h"
#include "view/components/component_util.h"
#include "view/components/custom_tab_item.h"
#include "view/components/hover_item_content.h"
#include "view/components/material_icon.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_view.h"
#include "view/remote/remote_icon.h"

#include <QApplication>
#include <QScopeGuard>
#include <QCoroSignal>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// The "+" menu's entry for a new remote carries this value, never a remote
// name: a remote named "New Remote" opens in a tab like any other.
struct NewRemoteEntry {};
} // namespace
Q_DECLARE_METATYPE(NewRemoteEntry)

namespace {
QIcon remoteIcon(const RemoteItem& item, int size) {
    return QIcon(QPixmap::fromImage(remoteIconImage(item, size)));
}

// The card that invites to add a first remote.
class AddStorageCard : public QWidget {
public:
    explicit AddStorageCard(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("addYourStorageCard"));
        setFixedSize(220, 200);
        setCursor(Qt::PointingHandCursor);
        setEnabled(bool(m_onTap));
        setAccessibleName(AppLocalizations::current().addYourStorage());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme& t = AppTheme::current();
        p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
        // The dark theme's card surface there, as on the remotes' cards.
        if (t.dark)
            p.setBrush(m_hovered ? t.brightSurface : t.surface);
        else
            p.setBrush(m_hovered ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xFA, 0xFA, 0xFA));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QImage icon = localIconImage(96);
        p.drawImage(QPoint((width() - icon.width()) / 2, 30), icon);
        QFont f = AppTheme::current().font();
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        // Dark grey reads on the light card's fill, the theme's light text on
        // the dark one, also while hovered.
        p.setPen(t.dark ? t.onSurface : QColor(0x61, 0x61, 0x61));
        p.drawText(QRect(8, 130, width() - 16, 64), Qt::AlignCenter | Qt::TextWordWrap,
                   AppLocalizations::current().addYourStorage());
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::LanguageChange) {
            setAccessibleName(AppLocalizations::current().addYourStorage());
            update();
        }
    }
    void enterEvent(QEnterEvent*) override { m_hovered = true; update(); }
    void leaveEvent(QEvent*) override { m_hovered = false; update(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

// A plain card of one remote (icon and name) for the overview, used until the
// remote cards with their usage are available; a click opens the remote.
QWidget* plainRemoteCard(const RemoteItemPtr& remote, std::function<void()> onOpen) {
    auto* card = new QToolButton;
    card->setObjectName(QStringLiteral("remoteCard"));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    card->setIcon(remoteIcon(*remote, 48));
    card->setIconSize(QSize(48, 48));
    card->setText(remote->currentRemoteName);
    if (const QString note = remoteUnreadNote(*remote); !note.isEmpty()) {
        card->setText(remote->currentRemoteName + QLatin1Char('\n') + note);
        card->setToolTip(remoteUnreadReason(*remote));
        card->setAccessibleDescription(remoteUnreadReason(*remote));
    }
    card->setMinimumSize(120, 100);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(card, &QToolButton::clicked, card, std::move(onOpen));
    return card;
}

// The page of one tab: a light frame at once, the tab's explorer view the first
// time the page shows (or is asked for). A panel restoring many stored tabs so
// builds only the one it shows.
class TabPage : public QWidget {
public:
    explicit TabPage(std::function<ExplorerView*()> make) : m_make(std::move(make)) {
        setObjectName(QStringLiteral("tabFrame"));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(1, 1, 1, 1);
        applyFrame();
    }
    ExplorerView* view() {
        build();
        return m_view;
    }
    bool isBuilt() const { return m_view != nullptr; }
    // The frame's border in the theme in force.
    void applyFrame() {
        components::setStyleSheetOnce(
            this, QStringLiteral("#tabFrame { border: 1px solid %1; }").arg(AppTheme::current().divider.name()));
    }

protected:
    void showEvent(QShowEvent* e) override {
        build();
        QWidget::showEvent(e);
    }

private:
    void build() {
        if (m_view || !m_make)
            return;
        const auto make = std::move(m_make);
        m_make = nullptr;
        m_view = make();
        layout()->addWidget(m_view);
        if (isVisible())
            m_view->show();
    }

    std::function<ExplorerView*()> m_make;
    QPointer<ExplorerView> m_view;
};
} // namespace

ExplorerPanelView::ExplorerPanelView(int panelIndex, bool hasLocalTab, ExplorerServices services, QWidget* parent)
    : QWidget(parent), m_panelIndex(panelIndex), m_hasLocalTab(hasLocalTab), m_services(std::move(services)) {
    setObjectName(QStringLiteral("explorerPanel%1").arg(panelIndex));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("tabStrip"));
    m_strip->setFixedHeight(kStripHeight);
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(0);
    column->addWidget(m_strip);
    m_plus = new QToolButton;
    m_plus->setObjectName(QStringLiteral("addTabButton"));
    const auto drawPlus = [this] {
        const AppTheme& theme = AppTheme::current();
        m_plus->setIcon(components::materialIcon(QStringLiteral("add"), theme.dark ? QColor(Qt::white) : theme.iconColor, 20));
        m_plus->setStyleSheet(components::flatIconButtonStyle());
    };
    drawPlus();
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, drawPlus);
    m_plus->setAutoRaise(true);
    m_plus->setFixedSize(kPlusWidth, kStripHeight);
    m_plus->installEventFilter(this);
    connect(m_plus, &QToolButton::clicked, this, [this] {
        if (FetchRemoteList::instance().remoteItems().isEmpty()) {
            onAddMenuChosen(QVariant::fromValue(NewRemoteEntry{}));
            return;
        }
        std::unique_ptr<QMenu> menu(buildAddMenu());
        if (QAction* chosen = menu->exec(m_plus->mapToGlobal(QPoint(0, m_plus->height()))))
            onAddMenuChosen(chosen->data());
    });
    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("tabContent"));
    column->addWidget(m_content, 1);
    m_overview = new QWidget;
    m_overview->setObjectName(QStringLiteral("remoteOverview"));
    new QVBoxLayout(m_overview);
    m_content->addWidget(m_overview);

    connect(&FetchRemoteList::instance(), &FetchRemoteList::changed, this, &ExplorerPanelView::rebuildOverview);
    if (m_hasLocalTab) {
        // A server's system is known once its test answered: a local-disk tab
        // that waited for it comes then.
        const auto localTabNow = [this] {
            if (m_localTabWaits)
                addLocalDiskTab();
        };
        connect(&ConnectionController::instance(), &ConnectionController::connectionTested, this, localTabNow);
        connect(&ConnectionController::instance(), &ConnectionController::changed, this, localTabNow);
    }
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, &ExplorerPanelView::rebuildStrip);
    // The page shown takes the theme's border at once; a hidden one when it shows.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        if (auto* page = dynamic_cast<TabPage*>(m_content->currentWidget()))
            page->applyFrame();
    });

    // Tabs never survive a panel's re-creation except through the preference.
    storage().clear();
    rebuildStrip();
    rebuildOverview();
    showSelected();
    QPointer<ExplorerPanelView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

ExplorerPanelView::~ExplorerPanelView() {
    // Hidden tabs are kept out of the window; they go with the panel.
    m_parking.reset();
}

QList<TabEntry>& ExplorerPanelView::storage() { return TabConfig::instance().getTabViewStorage(m_panelIndex); }
const QList<TabEntry>& ExplorerPanelView::tabs() const {
    return TabConfig::instance().getTabViewStorage(m_panelIndex);
}
int ExplorerPanelView::tabCount() const { return int(tabs().size()); }

ExplorerView* ExplorerPanelView::tabView(int index) const {
    if (index < 0 || index >= tabCount())
        return nullptr;
    auto* page = static_cast<TabPage*>(m_views.value(tabs().at(index).key).data());
    return page ? page->view() : nullptr;
}

QCoro::Task<void> ExplorerPanelView::start() {
    QPointer<ExplorerPanelView> self(this);
    // The local disks and the stored tabs' remotes are the connected
    // server's: at start-up they are listed once a connection is selected,
    // and no server is asked before there is one.
    while (!ConnectionController::instance().selectedConnection()) {
        co_await qCoro(&ConnectionController::instance(), &ConnectionController::selectionChanged);
        if (!self)
            co_return;
    }
    if (m_hasLocalTab) {
        // Building the tab holds the window's thread for a while: the
        // selection's test answers first (or is given a second), so the status
        // line says "connected" as soon as the server can answer.
        if (ConnectionController::instance().isTestingSelection()) {
            const std::chrono::milliseconds limit(1000);
            co_await waitForSignal(&ConnectionController::instance(), &ConnectionController::connectionTested, limit);
            if (!self)
                co_return;
        }
        co_await addLocalDiskTab();
        if (!self)
            co_return;
        co_await loadTabs();
        if (!self)
            co_return;
        // A tab the user opened while the stored ones were restored keeps the selection.
        if (m_userChoseTab)
            co_return;
        const QMap<QString, QString> at = selectTab(0);
        if (!at.value(QStringLiteral("currentRemoteName")).isEmpty() && at.contains(QStringLiteral("path")))
            TabConfig::instance().setTabInfo(0, at.value(QStringLiteral("currentRemoteName")),
                                             at.value(QStringLiteral("path")));
    } else {
        co_await loadTabs();
    }
}

bool ExplorerPanelView::isLocalDiskTab(const TabEntry& tab) const { return tab.isLocal(); }

int ExplorerPanelView::tabWidthFor(int panelWidth, int n) {
    if (n <= 0)
        return kTabWidth;
    if (panelWidth >= n * kTabWidth + kPlusWidth)
        return kTabWidth;
    return (panelWidth - kPlusWidth) / n;
}

int ExplorerPanelView::overviewColumnsFor(int panelWidth) {
    if (panelWidth < 500)
        return 2;
    if (panelWidth < 700)
        return 3;
    return 4;
}

int ExplorerPanelView::overviewColumns() const { return m_overviewColumns; }

void ExplorerPanelView::setDisplayNames(QList<RemoteItemPtr>& items) {
    const QString localDisk = AppLocalizations::current().localDisk();
    for (RemoteItemPtr& item : items)
        item->displayName = item->isLocal ? localDisk + QStringLiteral(" (") + item->currentRemoteName
                                                + QStringLiteral(")")
                                          : item->currentRemoteName;
}

void ExplorerPanelView::addTab(const QString& remoteName, const QString& remoteType, const QString& provider,
                               bool save) {
    m_userChoseTab = true;
    openRemoteTab(remoteName, remoteType, provider, true);
    if (save)
        saveTabs();
}

void ExplorerPanelView::openRemoteTab(const QString& remoteName, const QString& remoteType, const QString& provider,
                                      bool select) {
    appLogDebug(QStringLiteral("addTab: ") + remoteName);
    RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(remoteName);
    if (!item)
        item = RemoteItemPtr::create(remoteName, remoteType, false, std::nullopt, QString(),
                                     provider.isEmpty() ? std::nullopt : std::optional<QString>(provider));
    nlohmann::ordered_json params;
    params["type"] = remoteType.toStdString();
    params["provider"] = provider.toStdString();
    UsageDataCollector::instance().logEvent(QStringLiteral("open_remote_add_tab"), params);
    insertTab(tabCount(), {item}, QString(), select);
}

void ExplorerPanelView::addTabWithRootItems(QList<RemoteItemPtr> rootItems, const QString& tabLabel) {
    insertTab(tabCount(), std::move(rootItems), tabLabel, true);
}

void ExplorerPanelView::insertTab(int at, QList<RemoteItemPtr> rootItems, const QString& tabLabel, bool select) {
    if (rootItems.isEmpty())
        return;
    at = std::clamp(at, 0, tabCount());
    setDisplayNames(rootItems);
    TabEntry tab;
    tab.key = QStringLiteral("tab-%1-%2").arg(m_panelIndex).arg(m_nextKey++);
    tab.tabLabel = tabLabel.isEmpty() ? rootItems.first()->currentRemoteName : tabLabel;
    tab.panelIndex = m_panelIndex;
    tab.tabIndex = tabCount();
    tab.rootItems = rootItems;
    storage().insert(at, tab);
    // Selected before its view is made: the view tells its folder at once.
    if (tabCount() == 1)
        m_selectedTabIndex = 0;
    else if (select)
        m_selectedTabIndex = at;
    else if (at <= m_selectedTabIndex)
        ++m_selectedTabIndex; // the tab shown stays shown
    m_views.insert(tab.key, makeTabContent(tab));
    if (m_loadingTabs)
        return; // the strip and the page shown follow once all are in
    rebuildStrip();
    showSelected();
    // The panel's folder is the shown tab's: a tab opened is shown at its root.
    if (m_selectedTabIndex == at) {
        const FileItemPtr folder = m_selectedFolders.value(tab.key);
        TabConfig::instance().setTabInfo(m_panelIndex, rootItems.first()->currentRemoteName,
                                         folder ? folder->Path : rootItems.first()->path);
    }
}

int ExplorerPanelView::localDiskTabIndex() const {
    const QList<TabEntry>& list = tabs();
    for (int i = 0; i < list.size(); ++i)
        if (isLocalDiskTab(list.at(i)))
            return i;
    return -1;
}

QWidget* ExplorerPanelView::makeTabContent(const TabEntry& tab) {
    const QString key = tab.key;
    const QList<RemoteItemPtr> roots = tab.rootItems;
    const int tabIndex = tab.tabIndex;
    auto* page = new TabPage([this, key, roots, tabIndex] {
        return new ExplorerView(SettingsController::instance().state().explorerViewLayout, roots, m_panelIndex,
                                tabIndex, m_services,
                                [this, key](FileItemPtr folder) { handleSelectedItemChanged(key, folder); });
    });
    page->setParent(parking());
    return page;
}

QWidget* ExplorerPanelView::parking() {
    if (!m_parking) {
        m_parking = std::make_unique<QWidget>();
        m_parking->setObjectName(QStringLiteral("hiddenTabs"));
    }
    return m_parking.get();
}

void ExplorerPanelView::parkHiddenPages() {
    QWidget* shown = m_content->currentWidget();
    for (int i = m_content->count() - 1; i >= 0; --i) {
        QWidget* w = m_content->widget(i);
        if (w == shown || w == m_overview)
            continue;
        m_content->removeWidget(w);
        w->setParent(parking());
    }
}

void ExplorerPanelView::handleSelectedItemChanged(const QString& key, FileItemPtr folder) {
    m_selectedFolders.insert(key, folder);
    // A hidden tab that lists its folder does not make it the panel's.
    if (m_selectedTabIndex < 0 || m_selectedTabIndex >= tabCount() || tabs().at(m_selectedTabIndex).key != key)
        return;
    TabConfig::instance().setTabInfo(m_panelIndex, folder->Remote.value_or(QString()), folder->Path);
}

void ExplorerPanelView::removeTabByIndex(int index) {
    QList<TabEntry>& list = storage();
    if (!list.isEmpty() && index >= 0 && index < list.size()) {
        const TabEntry gone = list.takeAt(index);
        if (QWidget* view = m_views.take(gone.key)) {
            m_content->removeWidget(view);
            view->deleteLater();
        }
        m_selectedFolders.remove(gone.key);
        if (m_selectedTabIndex >= index)
            m_selectedTabIndex = std::max(0, m_selectedTabIndex - 1);
        if (list.isEmpty()) {
            TabConfig::instance().setTabInfo(m_panelIndex, QString(), QString());
        } else {
            const TabEntry& now = list.at(m_selectedTabIndex);
            if (const FileItemPtr folder = m_selectedFolders.value(now.key))
                TabConfig::instance().setTabInfo(m_panelIndex, now.rootItems.first()->currentRemoteName,
                                                 folder->Path);
        }
        rebuildStrip();
        showSelected();
    }
    saveTabs();
}

QMap<QString, QString> ExplorerPanelView::selectTab(int index) {
    if (index < 0 || index >= tabCount())
        return {};
    m_selectedTabIndex = index;
    rebuildStrip();
    showSelected();
    const TabEntry& tab = tabs().at(index);
    const FileItemPtr folder = m_selectedFolders.value(tab.key);
    const QString remote = tab.rootItems.first()->currentRemoteName;
    const QString path = folder ? folder->Path : tab.rootItems.first()->path;
    TabConfig::instance().setTabInfo(m_panelIndex, remote, path);
    return {{QStringLiteral("currentRemoteName"), remote}, {QStringLiteral("path"), path}};
}

void ExplorerPanelView::selectOrAddTabUsingRemoteName(const QString& remoteName) {
    m_userChoseTab = true;
    if (isLocalFs(remoteName)) {
        if (const int local = localDiskTabIndex(); local >= 0)
            selectTab(local);
        return;
    }
    const QList<TabEntry>& list = tabs();
    for (int i = 0; i < list.size(); ++i) {
        appLogDebug(QStringLiteral("tab.label = ") + list.at(i).tabLabel);
        if (list.at(i).rootItems.first()->currentRemoteName == remoteName) {
            selectTab(i);
            return;
        }
    }
    addTabWithRootItems({RemoteItemPtr::create(remoteName, QStringLiteral("remote"))});
    saveTabs();
}

void ExplorerPanelView::saveTabs() { TabConfig::instance().saveTabs(Preferences::instance(), m_panelIndex); }

void ExplorerPanelView::clearTabs() { TabConfig::clearTabs(Preferences::instance(), m_panelIndex); }

QCoro::Task<void> ExplorerPanelView::loadTabs() {
    QPointer<ExplorerPanelView> self(this);
    const QList<SavedTab> saved = TabConfig::loadSavedTabs(Preferences::instance(), m_panelIndex);
    const API::RemoteNamesResult remotes = co_await API::fetchRemoteNames();
    if (!self || saved.isEmpty())
        co_return;
    // Refused or failed: the stored tabs stay as they are for a later start.
    if (remotes.outcome != API::RemoteNamesResult::Outcome::ok)
        co_return;
    const QString localDisk = AppLocalizations::current().localDisk();
    // The strip is laid out once for all the tabs restored, not once per tab.
    m_loadingTabs = true;
    const bool selecting = !m_userChoseTab;
    const int before = tabCount();
    for (const SavedTab& tab : saved) {
        if (tab.name == localDisk)
            continue;
        if (remotes.names.contains(tab.name))
            openRemoteTab(tab.name, tab.remoteType, tab.provider, !m_userChoseTab);
        else
            appLogWarning(QStringLiteral("loadTabs: remote '") + tab.name + QStringLiteral("' not found, skipping."));
    }
    m_loadingTabs = false;
    if (tabCount() != before) {
        rebuildStrip();
        showSelected();
    }
    // A restored tab took the selection: the panel's folder is its.
    if (selecting && tabCount() != before) {
        const TabEntry& shown = tabs().at(m_selectedTabIndex);
        const FileItemPtr folder = m_selectedFolders.value(shown.key);
        TabConfig::instance().setTabInfo(m_panelIndex, shown.rootItems.first()->currentRemoteName,
                                         folder ? folder->Path : shown.rootItems.first()->path);
    }
    clearTabs();
    saveTabs();
}

void ExplorerPanelView::resetTabs() {
    QList<TabEntry>& list = storage();
    for (const TabEntry& tab : std::as_const(list))
        if (QWidget* view = m_views.take(tab.key)) {
            m_content->removeWidget(view);
            view->deleteLater();
        }
    list.clear();
    m_selectedFolders.clear();
    m_selectedTabIndex = 0;
    m_userChoseTab = false;
    m_localTabWaits = false;
    ++m_tabsGeneration;
    // The panel's folder was the previous server's: nothing is shown until
    // the new server's local disks are, and then their start folder is.
    TabConfig::instance().setTabInfo(m_panelIndex, QString(), QString());
    rebuildStrip();
    showSelected();
    if (m_hasLocalTab) {
        QPointer<ExplorerPanelView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->addLocalDiskTab();
        });
    }
    saveTabs();
}

void ExplorerPanelView::showMountDialog() {
    if (m_services.showMountDialog)
        m_services.showMountDialog(-1);
}

QCoro::Task<void> ExplorerPanelView::addLocalDiskTab() {
    QPointer<ExplorerPanelView> self(this);
    const quint64 generation = m_tabsGeneration;
    if (localDiskTabIndex() >= 0)
        co_return;
    ConnectionController& cc = ConnectionController::instance();
    const ConnectionInfoPtr connection = cc.selectedConnection();
    // Which disks a server has depends on its system, told by its version
    // answer: never guessed before it.
    m_localTabWaits = connection && (connection->os().isEmpty() || connection->os() == QLatin1String("N/A"));
    if (m_localTabWaits)
        co_return;
    const bool internal = connection && connection->isInternal;
    // The tab goes first; it is shown unless the user opened or picked one.
    const auto place = [this](QList<RemoteItemPtr> roots, const QString& label) {
        insertTab(0, std::move(roots), label, !m_userChoseTab);
        if (!m_userChoseTab)
            selectTab(0); // its start folder is the panel's folder
    };
    const QString label = AppLocalizations::current().localDisk();
    TabConfig& config = TabConfig::instance();
    if (!connection)
        appLogError(QStringLiteral(
            "No connection info. It means Nuvora has no connection to rclone (internal or remote)."));
    if (!connection || cc.isWindows()) {
        QString homeDrive, homePath;
        const QString profile = qEnvironmentVariable("UserProfile");
        if (internal && profile.size() >= 3) {
            homeDrive = profile.left(1) + QLatin1Char(':');
            homePath = profile.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/'));
            appLogDebug(QStringLiteral("userHomeDrive: ") + homeDrive);
            appLogDebug(QStringLiteral("userHomePath: ") + homePath);
        }
        config.clearLocalDisks();
        const QList<WindowsDrive> drives = co_await fetchWindowsDrives(internal);
        // Gone, reset meanwhile, or added by an earlier call: nothing to add.
        if (!self || generation != m_tabsGeneration || localDiskTabIndex() >= 0)
            co_return;
        QList<RemoteItemPtr> roots;
        for (const WindowsDrive& d : drives) {
            const QString root = d.driveLetter + QLatin1Char('/');
            const bool home = !homeDrive.isEmpty() && d.driveLetter.compare(homeDrive, Qt::CaseInsensitive) == 0;
            roots << RemoteItemPtr::create(root, QStringLiteral("local"), true, std::nullopt,
                                           home ? homePath : QString());
            config.addLocalDisk(root);
        }
        // A server that reports no drive gets no local-disk tab.
        if (!roots.isEmpty())
            place(roots, label);
        co_return;
    }
    if (cc.isMacOS() || cc.isLinux()) {
        QString path;
        if (internal) {
            path = cc.isMacOS() ? QStringLiteral("Users/") + qEnvironmentVariable("USER")
                                : qEnvironmentVariable("HOME");
            if (cc.isMacOS() && qEnvironmentVariable("USER").isEmpty())
                path.clear();
            while (path.startsWith(QLatin1Char('/')))
                path.remove(0, 1);
        }
        config.addLocalDisk(QStringLiteral("/"));
        place({RemoteItemPtr::create(QStringLiteral("/"), QStringLiteral("local"), true, std::nullopt, path)}, label);
        co_return;
    }
    if (!cc.isAndroid() && !cc.isIOS())
        appLogError(QStringLiteral("Unsupported OS"));
}

QMenu* ExplorerPanelView::buildAddMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("addTabMenu"));
    menu->setToolTipsVisible(true);  // why a remote's settings could not be read
    const QList<RemoteItemPtr> remotes = FetchRemoteList::instance().remoteItems();
    bool anyAlias = false;
    for (const RemoteItemPtr& r : remotes)
        anyAlias |= r->type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
    bool dividerDone = false;
    for (int i = 0; i < remotes.size(); ++i) {
        const RemoteItemPtr& r = remotes.at(i);
        const bool alias = r->type.compare(QLatin1String("alias"), Qt::CaseInsensitive) == 0;
        if (anyAlias && !alias && !dividerDone) {
            if (i > 0)
                menu->addSeparator();
            dividerDone = true;
        }
        QString text = r->currentRemoteName;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (const QString note = remoteUnreadNote(*r); !note.isEmpty())
            text += QStringLiteral(" (") + note + QLatin1Char(')');
        QAction* a = menu->addAction(remoteIcon(*r, 25), text);
        a->setData(r->currentRemoteName);
        a->setToolTip(remoteUnreadReason(*r));
    }
    [[maybe_unused]] auto reload = FetchRemoteList::instance().fetchAllRemoteDetails();
    menu->addSeparator();
    QAction* add = menu->addAction(AppLocalizations::current().newRemote());
    add->setObjectName(QStringLiteral("newRemoteEntry"));
    add->setData(QVariant::fromValue(NewRemoteEntry{}));
    add->setEnabled(bool(m_services.newRemote));
    return menu;
}

void ExplorerPanelView::onAddMenuChosen(const QVariant& value) {
    if (value.canConvert<NewRemoteEntry>() && value.userType() == qMetaTypeId<NewRemoteEntry>()) {
        if (m_services.newRemote)
            m_services.newRemote([] { FetchRemoteList::instance().fetchAllRemoteDetails(); });
        return;
    }
    if (value.userType() == QMetaType::QString)
        addTab(value.toString());
}

void ExplorerPanelView::rebuildStrip() {
    while (QLayoutItem* item = m_stripRow->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != m_plus)
            w->deleteLater();
        delete item;
    }
    const QList<TabEntry>& list = tabs();
    const QString localDisk = AppLocalizations::current().localDisk();
    // Each tab shows its whole title ("Lokaler Datenträger") where the panel has
    // room for every tab so (up to kMaxTabWidth each); otherwise all share the
    // room equally and a title is cut at its end, whole in its tooltip.
    QList<int> widths;
    int wanted = kPlusWidth;
    for (const TabEntry& tab : list) {
        const bool local = isLocalDiskTab(tab);
        const int whole = CustomTabItem::wholeLabelWidth(local ? localDisk : tab.tabLabel, true, !local);
        widths << std::clamp(whole, int(kTabWidth), int(kMaxTabWidth));
        wanted += widths.last();
    }
    if (wanted > this->width())
        widths.fill(tabWidthFor(this->width(), int(list.size())));
    for (int i = 0; i < list.size(); ++i) {
        const TabEntry& tab = list.at(i);
        const bool local = isLocalDiskTab(tab);
        const QString text = local ? localDisk : tab.tabLabel;
        const QString key = tab.key;
        auto* item = new CustomTabItem(
            text, i, m_selectedTabIndex, i == m_selectedTabIndex, !local,
            [this, key] {
                for (int j = 0; j < tabCount(); ++j)
                    if (tabs().at(j).key == key) {
                        m_userChoseTab = true;
                        selectTab(j);
                    }
            },
            [this, key] {
                for (int j = 0; j < tabCount(); ++j)
                    if (tabs().at(j).key == key) {
                        removeTabByIndex(j);
                        return;
                    }
            },
            widths.at(i), remoteIcon(*tab.rootItems.first(), 24));
        item->setObjectName(QStringLiteral("tab%1").arg(i));
        item->setToolTip(text);
        item->setAccessibleName(text);
        m_stripRow->addWidget(item);
    }
    // Rebuilt on every change of language: the "+" button's words too.
    m_plus->setToolTip(AppLocalizations::current().addRemote());
    components::setAccessibleNameTold(m_plus, AppLocalizations::current().addRemote());
    m_stripRow->addWidget(m_plus);
    m_stripRow->addStretch(1);
}

void ExplorerPanelView::showSelected() {
    if (tabCount() == 0) {
        m_content->setCurrentWidget(m_overview);
        parkHiddenPages();
        return;
    }
    m_selectedTabIndex = std::clamp(m_selectedTabIndex, 0, tabCount() - 1);
    // The focus inside the page that goes away follows to the new page's
    // list, not to its first control (a path field, which would offer its
    // suggestions at a remote's root).
    QWidget* leaving = m_content->currentWidget();
    QWidget* focused = QApplication::focusWidget();
    const bool focusLeaves = leaving && leaving != m_overview && focused && leaving->isAncestorOf(focused) &&
                             leaving != m_views.value(tabs().at(m_selectedTabIndex).key);
    if (QWidget* view = m_views.value(tabs().at(m_selectedTabIndex).key)) {
        // Only the page shown is in the window: a change of theme or language
        // restyles it alone, and a hidden page takes the window's look again
        // when it comes back.
        if (view->parentWidget() != m_content) {
            static_cast<TabPage*>(view)->applyFrame();
            m_content->addWidget(view);
        }
        m_content->setCurrentWidget(view);
    }
    parkHiddenPages();
    // A focus the panel holds while its tabs were loading goes on to the list.
    if (hasFocus() || focusLeaves)
        focusShownList(Qt::OtherFocusReason);
}

bool ExplorerPanelView::focusShownList(Qt::FocusReason reason) {
    ExplorerView* view = tabCount() > 0 ? tabView(m_selectedTabIndex) : nullptr;
    QWidget* list = view && view->list() ? static_cast<QWidget*>(view->list()->table()) : nullptr;
    if (!list)
        return false;
    if (!list->isVisibleTo(this)) {
        // Still listing: the list takes the focus when it shows.
        if (m_focusWhenShown != list) {
            m_focusWhenShown = list;
            list->installEventFilter(this);
        }
        return false;
    }
    list->setFocus(reason);
    return true;
}

void ExplorerPanelView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    focusShownList(e->reason());
}

namespace {
constexpr const char* kCardRemote = "nuvoraCardRemote";
} // namespace

void ExplorerPanelView::keepOverviewKeys() {
    QWidget* focus = QApplication::focusWidget();
    if (m_overviewKeys && focus && focus != m_overviewKeys->parkedOn && !m_overview->isAncestorOf(focus))
        m_overviewKeys.reset();  // the user took the keys elsewhere meanwhile
    if (!focus || !m_overview->isAncestorOf(focus))
        return;
    for (QWidget* w = focus; w && w != m_overview; w = w->parentWidget())
        if (w->property(kCardRemote).isValid()) {
            m_overviewKeys = OverviewKeys{w->property(kCardRemote).toString(), focus->objectName(), {}};
            return;
        }
}

void ExplorerPanelView::giveOverviewKeysBack() {
    if (!m_overviewKeys)
        return;
    const auto takes = [](QWidget* w) {
        return w && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->isHidden();
    };
    const auto controlOf = [&](QWidget* card) -> QWidget* {
        if (card->objectName() == m_overviewKeys->control && takes(card))
            return card;
        for (QWidget* w : card->findChildren<QWidget*>(m_overviewKeys->control))
            if (takes(w))
                return w;
        return nullptr;
    };
    QWidget* target = nullptr;
    const QList<QWidget*> cards = overviewCards();
    for (QWidget* card : cards)
        if (card->property(kCardRemote).toString() == m_overviewKeys->remote)
            target = controlOf(card);
    for (int i = 0; !target && i < cards.size(); ++i)
        target = controlOf(cards.at(i));  // that remote is gone: the first card's
    if (!target) {
        // No cards yet (the list is read again): the keys wait on "+", which
        // a reader hears by name, and go back once the cards are there.
        if (m_plus && m_plus->isVisible() && m_plus->isEnabled()) {
            m_plus->setFocus(Qt::OtherFocusReason);
            m_overviewKeys->parkedOn = m_plus;
        }
        return;
    }
    m_overviewKeys.reset();
    // The new cards show once the event loop turns: at once here, so that the
    // keys go from the old card straight to the new one, never past a filler.
    for (QWidget* w = target; w && w != m_overview; w = w->parentWidget())
        if (w->parentWidget() == m_overview)
            w->show();
    target->setFocus(Qt::OtherFocusReason);
}

void ExplorerPanelView::rebuildOverview() {
    // The card control with the keys is made anew: they go to the new one.
    keepOverviewKeys();
    const auto keysBack = qScopeGuard([this] { giveOverviewKeysBack(); });
    QLayout* box = m_overview->layout();
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        else if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
    m_overviewCards.clear();
    FetchRemoteList& list = FetchRemoteList::instance();
    const AppLocalizations& t = AppLocalizations::current();
    m_overviewColumns = overviewColumnsFor(width());
    switch (list.state()) {
    case RemoteListState::initial:
    case RemoteListState::loading: {
        auto* wrap = new QWidget;
        auto* l = new QVBoxLayout(wrap);
        l->addWidget(new BusyIndicator, 0, Qt::AlignCenter);
        box->addWidget(wrap);
        return;
    }
    case RemoteListState::error: {
        if (!list.remoteItems().isEmpty()) {
            // A refused reload is no empty list: the cards of the last one
            // stay, under what went wrong with this one.
            QLabel* refusal = components::plainLabel(
                list.lastError().isEmpty() ? t.failedToLoadRemoteList()
                                           : t.failedToLoadRemoteList() + QLatin1Char('\n') + list.lastError());
            refusal->setObjectName(QStringLiteral("remoteListRefusal"));
            refusal->setWordWrap(true);
            refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
            refusal->setContentsMargins(11, 6, 11, 0);
            components::setTextColor(refusal, AppTheme::current().error);
            box->addWidget(refusal);
            break;
        }
        QLabel* failed = components::plainLabel(t.failedToLoadRemoteList());
        failed->setObjectName(QStringLiteral("failedToLoadRemoteList"));
        failed->setAlignment(Qt::AlignCenter);
        components::setTextColor(failed, QColor(0xF4, 0x43, 0x36));
        box->addWidget(failed);
        if (!list.lastError().isEmpty()) {
            QLabel* reason = components::plainLabel(list.lastError());
            reason->setObjectName(QStringLiteral("remoteListError"));
            reason->setAlignment(Qt::AlignCenter);
            reason->setWordWrap(true);
            box->addWidget(reason);
        }
        return;
    }
    case RemoteListState::success:
        break;
    }
    const QList<RemoteItemPtr> remotes = list.remoteItems();
    if (remotes.isEmpty()) {
        auto* wrap = new QWidget;
        auto* l = new QVBoxLayout(wrap);
        const auto& wizard = m_services.newRemote;
        l->addWidget(new AddStorageCard(wizard ? std::function<void()>([wizard] {
            wizard([] { FetchRemoteList::instance().fetchAllRemoteDetails(); });
        })
                                               : std::function<void()>()),
                     0, Qt::AlignCenter);
        box->addWidget(wrap);
        return;
    }
    auto* scroll = new QScrollArea;
    // A frame round cards whose buttons take the keys, no stop of its own (a
    // reader would hear an unnamed scroll area before the first card's Open).
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("remoteCards"));
    // The panel's own background shows through (the scroll area would paint its own).
    scroll->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    auto* g = new QGridLayout(grid);
    g->setSpacing(12);
    const auto& cardHook = m_services.remoteCard;
    for (int i = 0; i < remotes.size(); ++i) {
        const RemoteItemPtr r = remotes.at(i);
        QPointer<ExplorerPanelView> self(this);
        QWidget* card = cardHook ? cardHook(r, m_panelIndex, [self] {
            if (self)
                self->rebuildOverview();
        })
                                 : plainRemoteCard(r, [self, r] {
                                       if (self)
                                           self->addTab(r->currentRemoteName, r->type, r->provider.value_or(QString()));
                                   });
        card->setProperty(kCardRemote, r->currentRemoteName);
        g->addWidget(card, i / m_overviewColumns, i % m_overviewColumns);
        m_overviewCards << card;
    }
    g->setRowStretch(int(remotes.size()) / m_overviewColumns + 1, 1);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false);  // setWidget turns it on
    box->addWidget(scroll);
    placeOverviewCards();
}

QList<QWidget*> ExplorerPanelView::overviewCards() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& card : m_overviewCards)
        if (card)
            out << card;
    return out;
}

void ExplorerPanelView::placeOverviewCards() {
    // Square cells sharing the panel's width.
    constexpr int kMargin = 11, kSpacing = 12;
    const int columns = std::max(1, m_overviewColumns);
    const int cell = std::max(60, (width() - 2 * kMargin - (columns - 1) * kSpacing - 12) / columns);
    for (QWidget* card : overviewCards())
        card->setFixedSize(cell, cell);
}

void ExplorerPanelView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    rebuildStrip();
    if (overviewColumnsFor(width()) != m_overviewColumns)
        rebuildOverview();
    else
        placeOverviewCards();
}

bool ExplorerPanelView::eventFilter(QObject* watched, QEvent* event) {
    // The pointer over "+": the remote list is loaded afresh for the menu.
    if (watched == m_plus && event->type() == QEvent::Enter)
        FetchRemoteList::instance().fetchAllRemoteDetails();
    if (watched == m_focusWhenShown && event->type() == QEvent::Show) {
        m_focusWhenShown->removeEventFilter(this);
        m_focusWhenShown = nullptr;
        if (hasFocus())
            QMetaObject::invokeMethod(this, [this] {
                if (hasFocus())
                    focusShownList(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
