#pragma once
// A folder tree listed lazily, one folder at a time, through the folder listing
// service: the model (FolderTreeModel) and its view (FolderTreeWidget), shared
// by the explorer's folder tree and the folder pickers.
//
// The model keeps the listed children of every folder in a map keyed by text
// (remote and path, or the path alone for trees that show one remote), so a
// folder shown again finds its children at once. Each row of the tree is one
// FileItem object; expansion belongs to the row. A folder that has never been
// listed reports children (so it can be opened); one listed empty reports none.

#include "controller/file_listing.h"
#include "model/file_item.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace API {
class CancelToken;
}

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // How listed children are filed: under remote + path joined with nothing
    // between (the explorer, whose tabs may hold several roots), or under the
    // path alone (pickers that show one remote).
    enum class KeyMode { remoteAndPath, pathOnly };
    // What a folder's expander shows.
    enum class NodeState { loading, unlisted, empty, hasChildren };
    enum Role { ItemRole = Qt::UserRole + 1, StateRole };

    // Lists a folder's subfolders; `cancel` (when given) aborts the listing.
    using Lister = std::function<QCoro::Task<FileListing>(FileItemPtr folder, QPointer<API::CancelToken> cancel)>;

    FolderTreeModel(QList<FileItemPtr> roots, KeyMode mode, QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // How folders are listed; by default fetchChildFileItemsResult with folders
    // only, three attempts and no cache.
    void setLister(Lister lister);

    // Replaces the roots and forgets every listed folder; listings still running
    // are dropped when they end.
    void resetRoots(QList<FileItemPtr> roots);
    const QList<FileItemPtr>& roots() const { return m_rootItems; }
    KeyMode keyMode() const { return m_mode; }

    QString keyOf(const FileItemPtr& folder) const;
    // The listed children of the folder (by its key), or nothing when it has
    // never been listed.
    std::optional<QList<FileItemPtr>> listedChildren(const FileItemPtr& folder) const;
    bool isListed(const FileItemPtr& folder) const;
    bool isLoading(const FileItemPtr& folder) const;
    bool anyLoading() const { return !m_loading.isEmpty(); }
    NodeState nodeState(const FileItemPtr& folder) const;
    // Every key that has a listed entry (tests, diagnostics).
    QStringList listedKeys() const { return m_children.keys(); }

    struct Outcome {
        bool listed = false;            // a listing ran and its answer was stored
        std::optional<QString> error;   // the listing failed: nothing was stored
        bool superseded = false;        // cancelled through its token: a newer listing decides
    };
    // Lists the folder's subfolders and stores them, unless it is already
    // listed and `force` is false (an unforced listing that ends after another
    // one stored the folder keeps the stored rows). While it runs, the folder shows as loading
    // when `markLoading`. A forced listing of a folder listed before drops the
    // stored entries of every old child that is gone (every key that begins
    // with its key). A failed listing keeps what was stored and is reported
    // through listingFailed. An answer that arrives after resetRoots is dropped.
    // A listing whose `cancel` token was cancelled (another listing of the
    // folder superseded it) stores nothing and reports nothing, even when its
    // answer came before.
    QCoro::Task<Outcome> loadChildren(FileItemPtr folder, bool force = false, bool markLoading = true,
                                      QPointer<API::CancelToken> cancel = {});

    // The row of that FileItem object (invalid when it is not in the tree).
    QModelIndex indexForItem(const FileItemPtr& item) const;
    FileItemPtr itemAt(const QModelIndex& index) const;

    // Whether a row shows its subfolders (its view knows): a row that opens
    // says so to assistive technology, open or closed.
    void setExpansion(std::function<bool(const QModelIndex&)> isExpanded) { m_isExpanded = std::move(isExpanded); }

    // Asks views to draw a folder's row again (its highlight changed).
    void refreshItem(const FileItemPtr& item);
    void refreshAll();

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void listingFailed(FileItemPtr folder, QString error);
    void loadingChanged();

private:
    struct Node {
        FileItemPtr item;
        Node* parent = nullptr;
        int row = 0;
        QString key;
        std::vector<std::unique_ptr<Node>> kids;
    };

    std::unique_ptr<Node> makeNode(FileItemPtr item, Node* parent, int row);
    QList<FileItemPtr> kidsFor(const Node* node) const;
    void buildKids(Node* node, const QList<FileItemPtr>& kids);
    void unregister(Node* node);
    void replaceKids(Node* node);
    QModelIndex indexOfNode(Node* node) const;
    Node* nodeOf(const QModelIndex& index) const;
    void setLoading(const QString& key, bool on);

    KeyMode m_mode;
    QList<FileItemPtr> m_rootItems;
    std::vector<std::unique_ptr<Node>> m_roots;
    QHash<QString, QList<FileItemPtr>> m_children;
    QHash<QString, int> m_loading;  // key -> listings running
    QMultiHash<QString, Node*> m_nodesByKey;
    QHash<const FileItem*, Node*> m_nodeByItem;
    Lister m_lister;
    std::function<bool(const QModelIndex&)> m_isExpanded;
    int m_generation = 0;
};

// The tree view over a FolderTreeModel: one row per visible folder with an
// expander (spinner while listing, chevron when unlisted, nothing when it has
// no subfolders, open/closed chevron otherwise), an amber folder icon and the
// name. A click on the name area reports the folder; it neither expands nor
// lists. The owner decides what pressing an unlisted folder's expander does.
class FolderTreeWidget : public QTreeView {
    Q_OBJECT
public:
    struct Style {
        int indentation = 22;       // per level below the roots
        int rowHeight = 28;
        int nameMaxWidth = 0;       // the name is cut with "…" within this width (0: the row's width)
        bool hoverBorder = false;   // a 1-pixel frame around the hovered name
    };

    FolderTreeWidget(FolderTreeModel* model, Style style, QWidget* parent = nullptr);

    FolderTreeModel* folderModel() const { return m_model; }
    const Style& style() const { return m_style; }

    // Which rows get the highlighted name background.
    void setHighlight(std::function<bool(const FileItemPtr&)> isHighlighted);
    bool isHighlighted(const FileItemPtr& item) const { return m_isHighlighted && m_isHighlighted(item); }

    bool isItemExpanded(const FileItemPtr& item) const;
    void expandItem(const FileItemPtr& item);
    void collapseItem(const FileItemPtr& item);
    FileItemPtr hoveredItem() const { return m_hovered; }

    // Geometry of a row's parts, in viewport coordinates (tests).
    QRect expanderRect(const FileItemPtr& item) const;
    QRect nameRect(const FileItemPtr& item) const;

signals:
    // The expander of a folder that has never been listed was pressed.
    void loadRequested(FileItemPtr folder);
    // A primary click (or Enter/Space) on a folder's name area.
    void folderClicked(FileItemPtr folder);
    // Return or Enter on a folder (after folderClicked): pickers take it as OK.
    void folderActivated(FileItemPtr folder);
    // The keyboard moved the current row (arrows, Home, End, pages) to a folder.
    void currentFolderMovedByKey(FileItemPtr folder);
    // A secondary press on a folder's name area, at a global position.
    void folderMenuRequested(QPoint globalPos, FileItemPtr folder);
    // A row marked dirty was drawn; the mark has been cleared.
    void dirtyRowDrawn(FileItemPtr folder);
    void hoveredItemChanged(FileItemPtr folder);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class FolderTreeDelegate;
    void pressExpander(const QModelIndex& index);
    void tellExpansion(const QModelIndex& index);
    void setHovered(const FileItemPtr& item);
    void updateSpinner();
    qreal spinnerAngle() const { return m_spinnerAngle; }

    FolderTreeModel* m_model;
    Style m_style;
    std::function<bool(const FileItemPtr&)> m_isHighlighted;
    FileItemPtr m_hovered;
    QTimer m_spinnerTimer;
    qreal m_spinnerAngle = 0;
};
