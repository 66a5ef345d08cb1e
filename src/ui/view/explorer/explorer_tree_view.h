#pragma once
// The folder tree of one explorer tab: the tab's roots and, below them, folders
// only, listed one level at a time. A click selects a folder for the whole tab;
// a right click opens the folder menu; when the tab's folder changes elsewhere
// the tree opens down to it and scrolls it into view. Folders marked dirty (a
// finished job, a Reload) are listed again when their row is next drawn; the
// listings that jobs ask for of one folder are made together (ListingPacer),
// and a newer listing of a folder cancels the one under way.

#include "model/file_item.h"
#include "model/menu_action.h"
#include "model/remote_item.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_commands.h"
#include "view/explorer/explorer_tree_behaviour.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ListingPacer;
class QMenu;
class QPropertyAnimation;

class ExplorerTreeView : public QWidget {
    Q_OBJECT
public:
    // The wait before scrolling to a folder opened from elsewhere, and the
    // scroll animation's length.
    static constexpr int kScrollDelayMs = 500;
    static constexpr int kScrollAnimationMs = 500;
    static constexpr int kIndentation = 22;
    static constexpr int kRowHeight = 28;

    // `rootItems`: the tab's roots (the first decides the menu); `rootFolders`:
    // one folder record per root; `selectedFolder`: the folder the tab shows;
    // `behaviour`: the keyboard clipboard and drag and drop.
    ExplorerTreeView(QList<RemoteItemPtr> rootItems, QList<FileItemPtr> rootFolders, FileItemPtr selectedFolder,
                     int panelIndex, ExplorerCommands commands, ExplorerTreeBehaviour behaviour,
                     std::function<void(FileItemPtr)> onFolderSelectedByTreeView, QWidget* parent = nullptr);
    ~ExplorerTreeView() override;

    // The tab's selected folder changed (highlight only).
    void setSelectedFolder(FileItemPtr folder);
    FileItemPtr selectedFolder() const { return m_selectedFolder; }
    int panelIndex() const { return m_panelIndex; }
    const ExplorerCommands& commands() const { return m_commands; }
    const QList<RemoteItemPtr>& rootItems() const { return m_rootItems; }
    const QList<FileItemPtr>& rootFolders() const { return m_rootFolders; }

    // The list or the path field opened a folder: after the current frame the
    // tree opens down to it and then scrolls it into view.
    void folderSelected(FileItemPtr folder);

    // Marks the first listed folder (breadth first from the roots, in listing
    // order) whose path equals `path` — and whose remote equals `remote` when
    // given — for listing again when its row is next drawn. False when no
    // listed folder matches.
    bool reloadRequired(const QString& path, std::optional<QString> remote = std::nullopt);
    // A job changed the subfolders of that folder (found as reloadRequired
    // finds it): it is marked as reloadRequired marks it, at once or, while a
    // listing of it is under way or one began less than a second (or twice
    // that listing's time) ago, once that is over; the asks that came
    // meanwhile are served together. Nothing for a folder that is not listed
    // (its first listing shows what the job made). False when no folder
    // matches or it is not listed.
    bool reloadAfterJob(const QString& path, std::optional<QString> remote = std::nullopt);
    // Whether a listing of that folder that reloadAfterJob asked for waits
    // for its time or for its row to be drawn, or a listing of it that
    // replaces its rows is under way.
    bool isJobReloadPending(const FileItemPtr& folder) const;

    // Lists a folder's subfolders (see the callers of each switch in the .cpp).
    // A failure shows "Failed to load data: " and the reason for 5 seconds and
    // keeps what was listed before.
    QCoro::Task<void> loadTreeChildren(FileItemPtr node, bool expand = true, bool force = false,
                                       bool updateState = true);
    // Opens the tree down to `target` and, 500 ms later, scrolls so that it is
    // the second row from the top (a root: the top row). True when the scroll
    // was started.
    QCoro::Task<bool> expandToFolder(FileItemPtr target);
    // Visible rows from the parent's first child down to the target; nothing
    // when a folder on the way could not be listed.
    QCoro::Task<std::optional<int>> indexOf(FileItemPtr parent, FileItemPtr target);
    // 1 for the folder and, when it is open and listed, the same for each child.
    int numberOfExpandedNodes(const FileItemPtr& node) const;
    // The listed children of a folder (empty when not listed).
    QList<FileItemPtr> childrenProvider(const FileItemPtr& node) const;

    // The folder menu: which entries a folder gets, and showing it.
    struct MenuContext {
        bool isRoot = false;            // the folder's path is empty
        bool isAliasRemote = false;     // the first root is an alias remote
        bool isLocalTab = false;        // the first root is a local disk
        int clipboardCount = 0;         // items on the explorer clipboard
        bool publicLinkFeature = false; // the first root can make public links
    };
    static QList<MenuAction> menuActions(const MenuContext& context);
    MenuContext menuContextFor(const FileItemPtr& node) const;
    // The menu for `node`, built but not shown (tests); the caller owns it.
    QMenu* buildFolderMenu(const FileItemPtr& node);
    void showFolderMenu(QPoint globalPos, FileItemPtr node);
    // Carries out a menu entry for `node`.
    void runMenuAction(MenuAction action, const FileItemPtr& node);

    FolderTreeWidget* tree() const { return m_tree; }
    FolderTreeModel* model() const { return m_model; }

    // The pointer is inside the tree area (keyboard clipboard).
    bool isHovered() const { return m_hovered; }
    // A key copy or cut waits for its paste (green frame while hovered).
    void setCopyWaiting(bool waiting);
    // A drag is over a row of this tree / that row takes it (frame colours).
    void setDragState(bool isDragOver, bool canAcceptDrop);
    // The frame's colour now (transparent when none).
    QColor frameColor() const;

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFolderClicked(const FileItemPtr& node);
    // The first listed folder (see reloadRequired), or null.
    FileItemPtr findFolder(const QString& path, const std::optional<QString>& remote) const;
    void markDirty(const FileItemPtr& node);
    // The listings of the folder filed under `key` (made on first use).
    ListingPacer* listingsOf(const FileItemPtr& node);
    void onClipboardStateChanged();
    void setHovered(bool hovered);
    FileItemPtr rowAt(const QPoint& viewportPos) const;

    QList<RemoteItemPtr> m_rootItems;
    QList<FileItemPtr> m_rootFolders;
    FileItemPtr m_selectedFolder;
    int m_panelIndex;
    ExplorerCommands m_commands;
    ExplorerTreeBehaviour m_behaviour;
    std::function<void(FileItemPtr)> m_onFolderSelected;
    FolderTreeModel* m_model;
    FolderTreeWidget* m_tree;
    QPropertyAnimation* m_scroll = nullptr;
    qreal m_rowHeight = 0;
    bool m_hovered = false;
    bool m_copyWaiting = false;
    bool m_dragOver = false;
    bool m_canAcceptDrop = false;
    QPoint m_pressPos;
    FileItemPtr m_pressed;
    QHash<QString, ListingPacer*> m_listings;  // by the model's key of the folder
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
