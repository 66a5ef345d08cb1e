#pragma once
// The content of one explorer tab: a path row (remote, path field, mount,
// edit-remote and reload buttons) over the folder tree and the file list, side
// by side or one above the other with a divider between them. It owns the
// tab's selected folder and keeps the tree, the list, the path field and the
// tab in step with it, and reloads what finished jobs touched.

#include "controller/provider/settings_controller.h"
#include "model/file_item.h"
#include "model/remote_item.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_services.h"

#include <QList>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>

class ExplorerListView;
class ExplorerTreeView;
class ExplorerView;
class QAbstractButton;
class QLabel;
class PathSuggestions;
class QLineEdit;
class QSplitter;

class ExplorerView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialTreeShare = 0.3;
    // The least width of the tree beside the list until the divider is moved.
    static constexpr int kMinTreeWidth = 240;
    static constexpr int kDividerSize = 10;
    // How long the pointer rests on a control of the path row before its tooltip shows.
    static constexpr int kToolTipDelayMs = 1000;
    static constexpr int kPathRowHeight = 40;

    // `services`: the other parts' windows the tab opens (the mount and edit
    // buttons, and its tree's Sync and Mount entries). The tab's own commands
    // (file commands, downloads and uploads, drops) and its tree's and list's
    // menus, keyboard clipboard and drag and drop come from the explorer's file
    // commands, menus, clipboard and drag and drop. `onSelectedItemChanged`:
    // told every folder the tab now shows.
    ExplorerView(ExplorerViewLayout layout, QList<RemoteItemPtr> rootItems, int panelIndex, int tabIndex,
                 ExplorerServices services, std::function<void(FileItemPtr)> onSelectedItemChanged,
                 QWidget* parent = nullptr);
    ~ExplorerView() override;

    const QList<RemoteItemPtr>& rootItems() const { return m_rootItems; }
    const QList<FileItemPtr>& rootFolders() const { return m_rootFolders; }
    FileItemPtr selectedFolder() const { return m_selectedFolder; }
    // The folder the list shows (after a Reload of another folder, that one).
    FileItemPtr shownFolder() const;
    int panelIndex() const { return m_panelIndex; }
    int tabIndex() const { return m_tabIndex; }
    bool isAliasTab() const;
    bool isLocalTab() const;
    ExplorerViewLayout layoutMode() const { return m_layout; }
    // The share of the width (or height) the tree is given; side by side it is
    // never narrower than kMinTreeWidth until the divider is moved.
    double treeShare() const { return m_treeShare; }
    double listShare() const { return 1.0 - m_treeShare; }
    const ExplorerCommands& commands() const { return m_commands; }

    ExplorerTreeView* tree() const { return m_tree; }
    ExplorerListView* list() const { return m_list; }
    QLineEdit* pathField() const { return m_pathField; }
    PathSuggestions* pathSuggestions() const { return m_pathSuggestions; }
    QWidget* aliasButtonSlot() const { return m_aliasSlot; }
    QAbstractButton* mountButton() const { return m_mountButton; }
    QAbstractButton* editRemoteButton() const { return m_editButton; }
    QAbstractButton* reloadButton() const { return m_reloadButton; }
    QSplitter* splitter() const { return m_splitter; }

    // The tree or the list (or the path field) opened a folder.
    void onFolderSelectedByTreeView(FileItemPtr folder);
    void onFolderSelectedByListView(FileItemPtr folder);
    // Reload: the tree marks the folder's node, the list lists it (showing it
    // when it is another folder, the path row naming it).
    void onReload(FileItemPtr folder);
    // Applies a layout (the settings changed it).
    void setLayoutMode(ExplorerViewLayout layout);
    // Moves the divider by `delta` pixels along the body's axis.
    void dragDivider(int delta);
    // The reaction to finished jobs: reloads the shown folder and marks tree
    // nodes for the job keys of this tab's remote; the others stay for their tabs.
    void handleFinishedJobs();

signals:
    // The tab shows another folder (tree, list or path field chose it).
    void selectedFolderChanged(FileItemPtr folder);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QWidget* buildPathRow();
    void applyShares();
    void selectFolder(const FileItemPtr& folder);
    void retranslate();
    void applyTheme();
    bool concernsThisTab(const QString& remote) const;

    QList<RemoteItemPtr> m_rootItems;
    QList<FileItemPtr> m_rootFolders;
    FileItemPtr m_selectedFolder;
    int m_panelIndex;
    int m_tabIndex;
    ExplorerServices m_services;
    std::function<void(FileItemPtr)> m_onSelectedItemChanged;
    ExplorerViewLayout m_layout;
    double m_treeShare = kInitialTreeShare;
    bool m_dividerMoved = false;
    bool m_reportedStart = false;
    ExplorerCommands m_commands;
    // Of each published key: how many of its publications were handled (a
    // key published again before it is removed is there once more).
    QHash<QString, int> m_handledKeys;

    QLabel* m_remoteLabel = nullptr;
    QLabel* m_chevron = nullptr;
    QLineEdit* m_pathField = nullptr;
    PathSuggestions* m_pathSuggestions = nullptr;
    QWidget* m_aliasSlot = nullptr;
    QAbstractButton* m_mountButton = nullptr;
    QAbstractButton* m_editButton = nullptr;
    QAbstractButton* m_reloadButton = nullptr;
    QSplitter* m_splitter = nullptr;
    ExplorerTreeView* m_tree = nullptr;
    ExplorerListView* m_list = nullptr;
};
