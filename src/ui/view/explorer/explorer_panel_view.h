#pragma once
// One explorer panel: a strip of tabs with a "+" button, and the selected tab's
// explorer view below it (hidden tabs stay alive with their whole state, kept
// out of the window; a tab's view is made the first time the tab shows). A
// panel without tabs shows the configured remotes as cards. Panel 0 starts
// with the local-disk tab; every panel stores its remote tabs ("tabs_<panel>")
// and restores them at start.

#include "controller/tab_config.h"
#include "model/file_item.h"
#include "model/remote_item.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/explorer/explorer_services.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <optional>
#include <QWidget>
#include <functional>
#include <memory>

class ExplorerView;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QToolButton;

class ExplorerPanelView : public QWidget, public ExplorerPanelViewState {
    Q_OBJECT
public:
    static constexpr int kTabWidth = 150;
    static constexpr int kPlusWidth = 32;
    // The widest a tab grows to show its whole title.
    static constexpr int kMaxTabWidth = 240;
    static constexpr int kStripHeight = 32;

    // `services`: the other parts' windows and cards the panel and its tabs
    // use. Without the remote wizard the "+" menu's New Remote entry and the
    // "Add your Storage" card are disabled; without remote cards the overview
    // shows plain ones.
    ExplorerPanelView(int panelIndex, bool hasLocalTab, ExplorerServices services, QWidget* parent = nullptr);
    ~ExplorerPanelView() override;

    // ExplorerPanelViewState.
    void resetTabs() override;
    void selectOrAddTabUsingRemoteName(const QString& remoteName) override;
    void addTab(const QString& remoteName, const QString& remoteType = {}, const QString& provider = {},
                bool save = true) override;
    void showMountDialog() override;
    int selectedTabIndex() const override { return m_selectedTabIndex; }

    void addTabWithRootItems(QList<RemoteItemPtr> rootItems, const QString& tabLabel = {});
    void removeTabByIndex(int index);
    // The location recorded for the panel ("currentRemoteName", "path"); empty
    // for an index that is not below the tab count.
    QMap<QString, QString> selectTab(int index);
    void saveTabs();
    // Restores the stored tabs. When rclone refuses or cannot be asked for its
    // remotes, the stored list stays as it is and no tab is added.
    QCoro::Task<void> loadTabs();
    void clearTabs();
    // Adds the local disks of the selected server as the panel's first tab, once
    // the server's system is known (until then it waits for the connection's
    // test). It takes the selection only while the user has not opened or
    // picked a tab; a panel holds one local-disk tab at most.
    QCoro::Task<void> addLocalDiskTab();
    // Whether the user opened or picked a tab since the panel started (or since
    // its tabs were last reset).
    bool userChoseTab() const { return m_userChoseTab; }

    int panelIndex() const { return m_panelIndex; }
    bool hasLocalTab() const { return m_hasLocalTab; }
    const QList<TabEntry>& tabs() const;
    int tabCount() const;
    ExplorerView* tabView(int index) const;
    // Tab width for `n` tabs in a panel `panelWidth` wide.
    static int tabWidthFor(int panelWidth, int n);
    // Overview columns for a panel `panelWidth` wide.
    static int overviewColumnsFor(int panelWidth);
    int overviewColumns() const;
    // The "+" menu, built but not shown (tests); the caller owns it.
    QMenu* buildAddMenu();
    // Carries out a choice of the "+" menu (its entry's value).
    void onAddMenuChosen(const QVariant& value);
    QWidget* overview() const { return m_overview; }
    // The cards of the remote overview, in list order.
    QList<QWidget*> overviewCards() const;
    QStackedWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The panel passes a focus it is given to the file list of the tab it shows.
    void focusInEvent(QFocusEvent* e) override;

private:
    QList<TabEntry>& storage();
    QCoro::Task<void> start();
    void rebuildStrip();
    void rebuildOverview();
    void placeOverviewCards();
    void showSelected();
    // Gives the shown tab's file list the focus; false while no list shows.
    bool focusShownList(Qt::FocusReason reason);
    void handleSelectedItemChanged(const QString& key, FileItemPtr folder);
    QWidget* makeTabContent(const TabEntry& tab);
    // Holds the pages of the tabs not shown, outside the window.
    QWidget* parking();
    // Moves every page but the one shown out of the window.
    void parkHiddenPages();
    // Inserts a tab at `at`; the selection moves to it when `select`, else it
    // stays on the tab it was on.
    void insertTab(int at, QList<RemoteItemPtr> rootItems, const QString& tabLabel, bool select);
    void openRemoteTab(const QString& remoteName, const QString& remoteType, const QString& provider, bool select);
    int localDiskTabIndex() const;
    void setDisplayNames(QList<RemoteItemPtr>& items);
    bool isLocalDiskTab(const TabEntry& tab) const;

    int m_panelIndex;
    bool m_hasLocalTab;
    ExplorerServices m_services;
    int m_selectedTabIndex = 0;
    bool m_userChoseTab = false;
    bool m_localTabWaits = false;      // the local-disk tab waits for the server's system
    quint64 m_tabsGeneration = 0;      // counts resets: a local-disk tab of an earlier one is dropped
    quint64 m_nextKey = 0;
    bool m_loadingTabs = false;        // stored tabs are being restored
    std::unique_ptr<QWidget> m_parking; // the hidden tabs' pages
    QPointer<QWidget> m_focusWhenShown; // the list that takes the panel's focus once it shows
    QHash<QString, QPointer<QWidget>> m_views;        // tab key → its framed view
    QHash<QString, FileItemPtr> m_selectedFolders;    // tab key → folder it last reported
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_stripRow = nullptr;
    QToolButton* m_plus = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_overview = nullptr;
    int m_overviewColumns = 0;
    QList<QPointer<QWidget>> m_overviewCards;
    // The keys were on a card's control when the cards were made again: its
    // remote and the control's object name, until they are back on it (or
    // the user took them elsewhere); meanwhile they wait on `parkedOn`.
    struct OverviewKeys {
        QString remote;
        QString control;
        QPointer<QWidget> parkedOn;
    };
    std::optional<OverviewKeys> m_overviewKeys;
    void keepOverviewKeys();
    void giveOverviewKeysBack();
};
