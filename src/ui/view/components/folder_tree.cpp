/*
 * Shows folders as a tree whose levels are listed on demand. The model files listings by key in
 * m_children and builds its nodes from them; one folder may have several nodes, which m_nodesByKey
 * finds together. The widget does not list anything itself: it emits loadRequested, and
 * loadChildren then fetches, files the result and replaces the rows of the nodes concerned.
 * Loading counts drive the expander's spinner. The delegate paints the expander and name in the
 * same boxes that the widget's mouse handling tests.
 */
#include "view/components/folder_tree.h"

#include "controller/api/api.h"

#include "view/components/accessible_names.h"
#include "view/components/component_util.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "view/components/ui_icons.h"
#include "view/explorer/explorer_common.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// These sizes are shared by the delegate and by expanderRect and nameRect; a change in one place
// alone would part the painted row from its click areas.
constexpr int kExpanderSize = 24;
constexpr int kIconSize = 20;
constexpr int kIconGap = 6;
constexpr int kNamePadding = 4;

QString shownName(const FileItemPtr& item) {
    return item->DisplayName.has_value() && !item->DisplayName->isEmpty() ? *item->DisplayName : item->Name;
}
} // namespace

// ---------------------------------------------------------------------------
// FolderTreeModel

FolderTreeModel::FolderTreeModel(QList<FileItemPtr> roots, KeyMode mode, QObject* parent)
    : QAbstractItemModel(parent), m_mode(mode) {
    // The default way to list a folder, used until setLister replaces it. Building the roots lists
    // nothing, so they start out unlisted.
    m_lister = [](FileItemPtr folder, QPointer<API::CancelToken> cancel) {
        return fetchChildFileItemsResult(std::move(folder), true, false, 3, false, std::move(cancel));
    };
    m_rootItems = roots;
    for (int i = 0; i < roots.size(); ++i)
        m_roots.push_back(makeNode(roots[i], nullptr, i));
}

FolderTreeModel::~FolderTreeModel() = default;

void FolderTreeModel::setLister(Lister lister) { m_lister = std::move(lister); }

void FolderTreeModel::resetRoots(QList<FileItemPtr> roots) {
    beginResetModel();
    // Listings still under way compare this number when they return and drop their result, so rows
    // of the former roots cannot turn up under the new ones.
    ++m_generation;
    m_roots.clear();
    m_children.clear();
    // The dropped listings return before taking their loading mark back, so the counts have to be
    // cleared here.
    m_loading.clear();
    // The lookup tables hold plain pointers to nodes that were destroyed with m_roots; they must
    // be emptied before makeNode files the new ones.
    m_nodesByKey.clear();
    m_nodeByItem.clear();
    m_rootItems = roots;
    for (int i = 0; i < roots.size(); ++i)
        m_roots.push_back(makeNode(roots[i], nullptr, i));
    endResetModel();
    emit loadingChanged();
}

// The key decides which folders count as the same one. With Remote "nas:" and Path "docs/a" it is
// "nas:docs/a", or just "docs/a" in pathOnly mode; a missing Remote counts as empty.
QString FolderTreeModel::keyOf(const FileItemPtr& folder) const {
    if (m_mode == KeyMode::pathOnly)
        return folder->Path;
    return folder->Remote.value_or(QString()) + folder->Path;
}

// No value means the folder has not been listed, while an empty list means it was listed and has
// no children.
std::optional<QList<FileItemPtr>> FolderTreeModel::listedChildren(const FileItemPtr& folder) const {
    const auto it = m_children.constFind(keyOf(folder));
    if (it == m_children.constEnd())
        return std::nullopt;
    return *it;
}

bool FolderTreeModel::isListed(const FileItemPtr& folder) const { return m_children.contains(keyOf(folder)); }

bool FolderTreeModel::isLoading(const FileItemPtr& folder) const { return m_loading.contains(keyOf(folder)); }

// Loading is tested first, so a folder that is being listed again shows as loading although its
// earlier children are still filed.
FolderTreeModel::NodeState FolderTreeModel::nodeState(const FileItemPtr& folder) const {
    if (isLoading(folder))
        return NodeState::loading;
    const auto it = m_children.constFind(keyOf(folder));
    if (it == m_children.constEnd())
        return NodeState::unlisted;
    return it->isEmpty() ? NodeState::empty : NodeState::hasChildren;
}

void FolderTreeModel::setLoading(const QString& key, bool on) {
    // A count and not a flag, since listings of one folder can overlap: two starts give 2, the
    // first end leaves 1 and the folder still loading, the second removes the entry. The removal
    // matters because isLoading asks only whether the key is there.
    int& n = m_loading[key];
    n += on ? 1 : -1;
    if (n <= 0)
        m_loading.remove(key);
    const auto nodes = m_nodesByKey.values(key);
    for (Node* node : nodes) {
        const QModelIndex i = indexOfNode(node);
        emit dataChanged(i, i, {StateRole});
    }
    emit loadingChanged();
}

// Folder and token are taken by value, because the caller's own may be gone when the coroutine
// resumes. A folder already listed returns the default outcome unless force is set.
QCoro::Task<FolderTreeModel::Outcome> FolderTreeModel::loadChildren(FileItemPtr folder, bool force, bool markLoading,
                                                                    QPointer<API::CancelToken> cancel) {
    Outcome outcome;
    if (!folder || (isListed(folder) && !force))
        co_return outcome;
    const QString key = keyOf(folder);
    const int generation = m_generation;
    if (markLoading)
        setLoading(key, true);
    // The model can be destroyed during the wait, and this pointer is how the resumed code finds
    // out before it touches a member.
    QPointer<FolderTreeModel> self(this);
    // A token that is gone by the end was dropped with its listing too.
    const bool cancellable = !cancel.isNull();
    const FileListing listing = co_await m_lister(folder, cancel);
    // The order counts: m_generation may be read only once the model is known to be alive.
    if (!self || generation != m_generation)
        co_return outcome;  // the tree was closed or shows other roots now
    // Taken back before the result is looked at, so a superseded or failed listing leaves no
    // spinner behind.
    if (markLoading)
        setLoading(key, false);
    // A call made without a token also has a null pointer here; the flag noted before the wait
    // keeps it from passing for a superseded one.
    if (cancellable && (!cancel || cancel->isCancelled())) {
        outcome.superseded = true;
        co_return outcome;
    }
    // A failure leaves m_children as it was: an unlisted folder can be tried again, and one listed
    // before keeps its rows.
    if (!listing.ok()) {
        outcome.error = listing.error;
        emit listingFailed(folder, *listing.error);
        co_return outcome;
    }
    if (!force && m_children.contains(key)) {
        // Another listing of this folder ended first: keep its rows (and
        // whatever was opened below them) rather than replacing them.
        outcome.listed = true;
        co_return outcome;
    }

    // A folder listed again: the entries of children that are gone go too,
    // with everything filed below them.
    QStringList dropped;
    const auto old = m_children.constFind(key);
    if (old != m_children.constEnd()) {
        QSet<QString> stillThere;
        for (const FileItemPtr& child : listing.items)
            stillThere.insert(child->Path);
        for (const FileItemPtr& child : *old) {
            if (stillThere.contains(child->Path))
                continue;
            const QString prefix = keyOf(child);
            // The keys are gathered first and removed afterwards, since removing them here would
            // disturb the iteration. The folder's own key is spared because its entry is replaced
            // below.
            for (auto it = m_children.keyBegin(); it != m_children.keyEnd(); ++it)
                if (it->startsWith(prefix) && *it != key)
                    dropped.append(*it);
        }
    }
    for (const QString& k : std::as_const(dropped))
        m_children.remove(k);
    // Must come before replaceKids, which reads the new children back from m_children.
    m_children.insert(key, listing.items);

    // The values are a copy, so nodes may be filed and removed meanwhile. Nodes with the same key
    // are not nested in each other, as kidsFor sees to that, so replacing the rows of one cannot
    // destroy the next in the list.
    for (Node* node : m_nodesByKey.values(key))
        replaceKids(node);
    // A dropped folder may still have nodes elsewhere in the tree, and these lose their rows as
    // well. The nodes are looked up afresh for each key, because an earlier replacement may have
    // destroyed some of them.
    for (const QString& k : std::as_const(dropped))
        for (Node* node : m_nodesByKey.values(k))
            replaceKids(node);
    outcome.listed = true;
    co_return outcome;
}

// Creates a node with the whole subtree already known from m_children, by way of buildKids, which
// calls back here. The parent must be set before kidsFor runs, as that walks up the ancestors. The
// row number can stay fixed because siblings are replaced together, not one by one.
std::unique_ptr<FolderTreeModel::Node> FolderTreeModel::makeNode(FileItemPtr item, Node* parent, int row) {
    auto node = std::make_unique<Node>();
    node->item = std::move(item);
    node->parent = parent;
    node->row = row;
    node->key = keyOf(node->item);
    // The plain pointer stays good when the unique_ptr is moved into its parent's list, since the
    // node itself does not move.
    m_nodesByKey.insert(node->key, node.get());
    // If one item object is shown by two nodes, the one filed last takes this entry.
    m_nodeByItem.insert(node->item.data(), node.get());
    buildKids(node.get(), kidsFor(node.get()));
    return node;
}

QList<FileItemPtr> FolderTreeModel::kidsFor(const Node* node) const {
    const auto it = m_children.constFind(node->key);
    if (it == m_children.constEnd())
        return {};
    // A folder filed under its own or an ancestor's key would nest forever.
    QList<FileItemPtr> kids;
    kids.reserve(it->size());
    for (const FileItemPtr& kid : *it) {
        const QString key = keyOf(kid);
        bool loop = false;
        // The walk starts at the node itself. If "a" lists "a/b" and that lists "a" again, the
        // walk from "a/b" meets "a" and the inner one is left out.
        for (const Node* a = node; a && !loop; a = a->parent)
            loop = a->key == key;
        if (!loop)
            kids.append(kid);
    }
    return kids;
}

// Emits no row signals. When the node is already visible to views, the caller has to announce the
// insertion around this call, as replaceKids does.
void FolderTreeModel::buildKids(Node* node, const QList<FileItemPtr>& kids) {
    node->kids.reserve(size_t(kids.size()));
    for (int i = 0; i < kids.size(); ++i)
        node->kids.push_back(makeNode(kids[i], node, i));
}

// Has to run before a node is destroyed, or the lookup tables would keep pointers to freed nodes.
// It goes through the whole subtree, since the descendants are destroyed along with it.
void FolderTreeModel::unregister(Node* node) {
    for (auto& kid : node->kids)
        unregister(kid.get());
    // Takes out this one pair; other nodes filed under the same key stay.
    m_nodesByKey.remove(node->key, node);
    const auto it = m_nodeByItem.find(node->item.data());
    // The entry may belong to another node showing the same item, and is then left alone.
    if (it != m_nodeByItem.end() && *it == node)
        m_nodeByItem.erase(it);
}

// Swaps the rows below a node as one removal and one insertion, so views drop their indexes before
// the old nodes are destroyed. The node's own index stays usable throughout, as its row does not
// change.
void FolderTreeModel::replaceKids(Node* node) {
    const QModelIndex parentIndex = indexOfNode(node);
    // An empty range must not be announced, as its last row would be -1; three kids give rows 0 to
    // 2.
    if (!node->kids.empty()) {
        beginRemoveRows(parentIndex, 0, int(node->kids.size()) - 1);
        for (auto& kid : node->kids)
            unregister(kid.get());
        node->kids.clear();
        endRemoveRows();
    }
    const QList<FileItemPtr> kids = kidsFor(node);
    if (!kids.isEmpty()) {
        beginInsertRows(parentIndex, 0, int(kids.size()) - 1);
        buildKids(node, kids);
        endInsertRows();
    }
    // Sent even when no row came or went: a folder found to be empty changes from unlisted to
    // empty, and its expander has to disappear.
    emit dataChanged(parentIndex, parentIndex, {StateRole});
}

QModelIndex FolderTreeModel::indexOfNode(Node* node) const {
    // The index carries the row's own node, so parent() and nodeOf() need no search. Null gives
    // the invalid index.
    return node ? createIndex(node->row, 0, node) : QModelIndex();
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// Finds the row by the item object, not by its path: another object describing the same folder
// gives an invalid index.
QModelIndex FolderTreeModel::indexForItem(const FileItemPtr& item) const {
    if (!item)
        return {};
    return indexOfNode(m_nodeByItem.value(item.data(), nullptr));
}

FileItemPtr FolderTreeModel::itemAt(const QModelIndex& index) const {
    const Node* node = nodeOf(index);
    return node ? node->item : FileItemPtr();
}

void FolderTreeModel::refreshItem(const FileItemPtr& item) {
    const QModelIndex i = indexForItem(item);
    if (i.isValid())
        emit dataChanged(i, i);
}

void FolderTreeModel::refreshAll() {
    // Rows are painted from the items; a repaint of the views is enough.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_roots.size()) ? createIndex(row, 0, m_roots[size_t(row)].get()) : QModelIndex();
    const Node* p = nodeOf(parent);
    return row < int(p->kids.size()) ? createIndex(row, 0, p->kids[size_t(row)].get()) : QModelIndex();
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const Node* node = nodeOf(child);
    return node && node->parent ? indexOfNode(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->kids.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return !m_roots.empty();
    const Node* node = nodeOf(parent);
    // Unlisted folders may hold subfolders: they can be opened.
    return !node->kids.empty() || !m_children.contains(node->key);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownName(node->item);
    // The tip prefers the plain Name, which tells the user more where a different DisplayName is
    // painted.
    case Qt::ToolTipRole:
        return node->item->Name.isEmpty() ? shownName(node->item) : node->item->Name;
    case Qt::AccessibleDescriptionRole: {
        // What a reader hears of the expander: open or closed, or listing.
        const AppLocalizations& t = AppLocalizations::current();
        switch (nodeState(node->item)) {
        case NodeState::loading:
            return t.loading();
        case NodeState::unlisted:
            return t.rowCollapsed();
        case NodeState::hasChildren:
            // The model cannot know what a view has open, so it asks the function the widget sets;
            // without one the row counts as collapsed.
            return m_isExpanded && m_isExpanded(index) ? t.rowExpanded() : t.rowCollapsed();
        case NodeState::empty:
            return QString();
        }
        return QString();
    }
    case ItemRole:
        return QVariant::fromValue(node->item);
    case StateRole:
        return int(nodeState(node->item));
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------
// FolderTreeWidget

class FolderTreeDelegate : public QStyledItemDelegate {
public:
    explicit FolderTreeDelegate(FolderTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_tree->style().rowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const FileItemPtr item = m_tree->folderModel()->itemAt(index);
        if (!item)
            return;
        // The mark is cleared at once, so further repaints before the timer fires do not report
        // the row again. The signal waits for the event loop because a listener that changes the
        // model must not do so in the middle of painting.
        if (item->Dirty.value_or(false)) {
            item->Dirty = false;
            QPointer<FolderTreeWidget> tree(m_tree);
            QTimer::singleShot(0, m_tree, [tree, item] {
                if (tree)
                    emit tree->dirtyRowDrawn(item);
            });
        }
        const AppTheme& theme = AppTheme::current();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // The same box as in expanderRect, which decides what a click on the expander is.
        const QRect exp(r.left(), r.top() + (r.height() - kExpanderSize) / 2, kExpanderSize, kExpanderSize);
        const auto state = FolderTreeModel::NodeState(index.data(FolderTreeModel::StateRole).toInt());
        switch (state) {
        case FolderTreeModel::NodeState::loading: {
            QPen pen(theme.primary, 2);
            pen.setCapStyle(Qt::RoundCap);
            p->setPen(pen);
            const QRectF arc = QRectF(exp).adjusted(5, 5, -5, -5);
            // Angles are in sixteenths of a degree and grow counterclockwise, so the minus sign
            // makes the arc turn clockwise: a spinner angle of 30 starts at -480, and the arc
            // spans 4320, three quarters of a circle.
            p->drawArc(arc, int(-m_tree->spinnerAngle() * 16), 270 * 16);
            break;
        }
        case FolderTreeModel::NodeState::empty:
            break;
        case FolderTreeModel::NodeState::unlisted:
        case FolderTreeModel::NodeState::hasChildren: {
            const bool open = state == FolderTreeModel::NodeState::hasChildren && m_tree->isExpanded(index);
            const QIcon icon = uiIcon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                      theme.onSecondary);
            icon.paint(p, exp.adjusted(3, 3, -3, -3));
            break;
        }
        }

        const QRect name = m_tree->nameRect(item);
        if (name.isValid()) {
            const bool highlighted = m_tree->isHighlighted(item);
            if (highlighted) {
                p->setPen(Qt::NoPen);
                p->setBrush(theme.secondary);
                p->drawRoundedRect(name, 4, 4);
            }
            if (m_tree->style().hoverBorder && m_tree->hoveredItem() == item) {
                p->setPen(QPen(theme.secondary, 1));
                p->setBrush(Qt::NoBrush);
                // The half pixel puts the one pixel line on pixel centres, which keeps it sharp
                // under antialiasing.
                p->drawRoundedRect(QRectF(name).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
            // The keyboard's row, while the tree has the focus.
            if (m_tree->hasFocus() && index == m_tree->currentIndex())
                components::paintFocusRing(*p, QRectF(name), 4, components::focusRingColor());
            const QRect iconRect(name.left() + kNamePadding, r.top() + (r.height() - kIconSize) / 2, kIconSize,
                                 kIconSize);
            getDisplayIcon(item->Name, true).paint(p, iconRect);
            // Gives back the text width that nameRect allowed for. A name box from x 26 with width
            // 134 has its icon at 30 to 49, and the text starts at 56 with 159 - 49 - 6 - 4 = 100
            // pixels.
            const QRect textRect(iconRect.right() + 1 + kIconGap, r.top(),
                                 name.right() - iconRect.right() - kIconGap - kNamePadding, r.height());
            p->setPen(theme.onSecondary);
            p->setFont(option.font);
            const QString text = option.fontMetrics.elidedText(shownName(item), Qt::ElideRight, textRect.width());
            p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        }
        p->restore();
    }

private:
    FolderTreeWidget* m_tree;
};

FolderTreeWidget::FolderTreeWidget(FolderTreeModel* model, Style style, QWidget* parent)
    : QTreeView(parent), m_model(model), m_style(style) {
    setModel(model);
    setItemDelegate(new FolderTreeDelegate(this));
    setHeaderHidden(true);
    // The delegate paints the expander inside the row, so the view must not reserve room for one
    // of its own.
    setRootIsDecorated(false);
    setIndentation(style.indentation);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(true);
    // What is marked as chosen comes from the function given to setHighlight, not from Qt's
    // selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Otherwise making a half visible row current on a press would scroll it under the pointer,
    // and the release could land on another row.
    setAutoScroll(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTreeView { background: transparent; }"));
    setFont(AppTheme::current().font());
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        setFont(AppTheme::current().font());
        viewport()->update();
    });
    m_spinnerTimer.setInterval(60);
    connect(&m_spinnerTimer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 60 ms make a turn in about 0.7 seconds; 330 + 30 wraps to
        // 0.
        m_spinnerAngle = std::fmod(m_spinnerAngle + 30, 360);
        viewport()->update();
    });
    connect(model, &FolderTreeModel::loadingChanged, this, &FolderTreeWidget::updateSpinner);
    model->setExpansion([this](const QModelIndex& index) { return isExpanded(index); });
    connect(this, &QTreeView::expanded, this, &FolderTreeWidget::tellExpansion);
    connect(this, &QTreeView::collapsed, this, &FolderTreeWidget::tellExpansion);
    // The hovered item may not be among the new roots, so it is let go and listeners are told.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { setHovered({}); });
}

// The function is asked again at each painting of a row. A change in its answers is not noticed
// here and needs a repaint of its own.
void FolderTreeWidget::setHighlight(std::function<bool(const FileItemPtr&)> isHighlighted) {
    m_isHighlighted = std::move(isHighlighted);
    viewport()->update();
}

bool FolderTreeWidget::isItemExpanded(const FileItemPtr& item) const {
    const QModelIndex i = m_model->indexForItem(item);
    return i.isValid() && isExpanded(i);
}

void FolderTreeWidget::expandItem(const FileItemPtr& item) {
    const QModelIndex i = m_model->indexForItem(item);
    if (i.isValid())
        expand(i);
}

void FolderTreeWidget::collapseItem(const FileItemPtr& item) {
    const QModelIndex i = m_model->indexForItem(item);
    if (i.isValid())
        collapse(i);
}

QRect FolderTreeWidget::expanderRect(const FileItemPtr& item) const {
    const QRect r = visualRect(m_model->indexForItem(item));
    if (!r.isValid())
        return {};
    return QRect(r.left(), r.top() + (r.height() - kExpanderSize) / 2, kExpanderSize, kExpanderSize);
}

// The box for painting, hover, clicks and menus. A text advance of 98 gives 98 + 2 + 34 = 134; a
// nameMaxWidth of 80 caps that at 114, and zero or less means no cap. It is then cut to the room
// left in the viewport, but not below 28, which keeps the icon whole in deep or narrow trees.
QRect FolderTreeWidget::nameRect(const FileItemPtr& item) const {
    const QRect r = visualRect(m_model->indexForItem(item));
    if (!r.isValid())
        return {};
    const int left = r.left() + kExpanderSize + 2;
    int textWidth = fontMetrics().horizontalAdvance(shownName(item)) + 2;
    int width = kNamePadding + kIconSize + kIconGap + textWidth + kNamePadding;
    if (m_style.nameMaxWidth > 0)
        width = std::min(width, m_style.nameMaxWidth + kNamePadding * 2 + kIconSize + kIconGap);
    width = std::min(width, std::max(viewport()->width() - left, kNamePadding * 2 + kIconSize));
    return QRect(left, r.top() + 2, width, r.height() - 4);
}

void FolderTreeWidget::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // The expander is part of the row itself.
}

// Needs a valid index, since nodeState reads the item. An unlisted folder is merely asked for;
// opening it once its children are there is left to whoever answers loadRequested.
void FolderTreeWidget::pressExpander(const QModelIndex& index) {
    const FileItemPtr item = m_model->itemAt(index);
    switch (m_model->nodeState(item)) {
    case FolderTreeModel::NodeState::loading:
    case FolderTreeModel::NodeState::empty:
        break;
    case FolderTreeModel::NodeState::unlisted:
        emit loadRequested(item);
        break;
    case FolderTreeModel::NodeState::hasChildren:
        setExpanded(index, !isExpanded(index));
        break;
    }
}

void FolderTreeWidget::tellExpansion(const QModelIndex& index) {
    // Heard where the keys are: the row's state, and its words, which say it
    // (the toolkit's bridge to the accessibility bus passes on no change of
    // the expanded state).
    if (!hasFocus())
        return;
    // The bits name what changed, and opening or closing a row flips both.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    components::sendItemStateChanged(this, index, changed);
    components::sendItemEvent(this, index, QAccessible::DescriptionChanged);
}

// The base class is left out on purpose of this handling, so focus and current row are set here.
// The expander and the menu act on the press, while a click on the name waits for the release.
void FolderTreeWidget::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid()) {
        e->accept();
        return;
    }
    const FileItemPtr item = m_model->itemAt(index);
    setCurrentIndex(index);
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && expanderRect(item).contains(pos)) {
        pressExpander(index);
    } else if (nameRect(item).contains(pos)) {
        if (e->button() == Qt::RightButton)
            emit folderMenuRequested(e->globalPosition().toPoint(), item);
    }
    e->accept();
}

void FolderTreeWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    // The press made its row current, so a press on one row released over another is no click.
    if (e->button() == Qt::LeftButton && index.isValid() && index == currentIndex()) {
        const FileItemPtr item = m_model->itemAt(index);
        if (nameRect(item).contains(e->position().toPoint()))
            emit folderClicked(item);
    }
    e->accept();
}

void FolderTreeWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    // A second click counts as a click of its own; it does not open the folder.
    mousePressEvent(e);
}

void FolderTreeWidget::mouseMoveEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    const FileItemPtr item = m_model->itemAt(index);
    setHovered(item && nameRect(item).contains(e->position().toPoint()) ? item : FileItemPtr());
    QTreeView::mouseMoveEvent(e);
}

void FolderTreeWidget::leaveEvent(QEvent* e) {
    setHovered({});
    QTreeView::leaveEvent(e);
}

// Mouse moves within one name end here, without a repaint or a signal.
void FolderTreeWidget::setHovered(const FileItemPtr& item) {
    if (m_hovered == item)
        return;
    m_hovered = item;
    viewport()->update();
    emit hoveredItemChanged(item);
}

void FolderTreeWidget::keyPressEvent(QKeyEvent* e) {
    const QModelIndex index = currentIndex();
    const FileItemPtr item = m_model->itemAt(index);
    if (item) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit folderClicked(item);
            emit folderActivated(item);
            return;
        case Qt::Key_Space:
            emit folderClicked(item);
            return;
        case Qt::Key_Right:
            // An unlisted folder has no rows the base class could open, so the key asks for its
            // listing instead.
            if (m_model->nodeState(item) == FolderTreeModel::NodeState::unlisted) {
                emit loadRequested(item);
                return;
            }
            // Being listed: it opens once listed, the keys stay on it.
            if (m_model->nodeState(item) == FolderTreeModel::NodeState::loading)
                return;
            break;
        case Qt::Key_Menu: {
            // Opened from the keyboard, the menu belongs at the row's name and not at the mouse
            // pointer.
            const QRect r = nameRect(item);
            emit folderMenuRequested(viewport()->mapToGlobal(r.center()), item);
            return;
        }
        default:
            break;
        }
        if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) {
            emit folderMenuRequested(viewport()->mapToGlobal(nameRect(item).center()), item);
            return;
        }
    }
    // Persistent, so that rows shifting while the key is handled do not look like a move to
    // another folder.
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(e);
    if (currentIndex() != before) {
        // The view follows the keyboard's row (it does not scroll by itself:
        // a folder chosen elsewhere must not move the view).
        scrollTo(currentIndex());
        // Sent for moves by key alone; a mouse press changes the current row without it.
        if (const FileItemPtr moved = m_model->itemAt(currentIndex()))
            emit currentFolderMovedByKey(moved);
    }
}

void FolderTreeWidget::updateSpinner() {
    const bool loading = m_model->anyLoading();
    // A running timer is left alone, so a second folder starting to load does not restart its
    // interval. It stops once no folder in the model is loading.
    if (loading && !m_spinnerTimer.isActive())
        m_spinnerTimer.start();
    else if (!loading)
        m_spinnerTimer.stop();
    viewport()->update();
}
