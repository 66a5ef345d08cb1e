/*
 * Puts a tree of filter nodes behind a Qt item model and a tree view that draws its own remove
 * button. An index stores its parent node rather than its own, with null for the top level, so
 * node() looks the row up among that parent's children and parent() has to search the tree. A tap
 * runs through setData to the toggle rule and a removal through removeNode; both end in
 * nodesChanged. Nodes changed from elsewhere need refresh, which resets the model and opens the
 * same rows again.
 */
#include "view/components/filter_tree_view.h"

#include "view/components/accessible_names.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "util/ui_texts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

FilterTreeModel::FilterTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FilterTreeModel::setRoots(QList<FilterTreeNodePtr> roots) {
    beginResetModel();
    m_roots = std::move(roots);
    endResetModel();
}

void FilterTreeModel::refresh() {
    beginResetModel();
    endResetModel();
}

FilterTreeNodePtr FilterTreeModel::node(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    const auto* parentNode = static_cast<const FilterTreeNode*>(index.internalPointer());
    const QList<FilterTreeNodePtr>& siblings = parentNode ? parentNode->children : m_roots;
    // A row past the end, as from an index older than a removal, gives a null node instead of a
    // read outside the list.
    return index.row() < siblings.size() ? siblings.at(index.row()) : FilterTreeNodePtr();
}

// Searches depth first from the top level. Null means either a top-level node or one that is not
// in the tree; indexOf tells the two apart by looking through the top level next.
const FilterTreeNode* FilterTreeModel::parentOf(const FilterTreeNode* target) const {
    std::function<const FilterTreeNode*(const FilterTreeNode*)> find = [&](const FilterTreeNode* n) -> const FilterTreeNode* {
        for (const FilterTreeNodePtr& c : n->children) {
            if (c.get() == target)
                return n;
            if (const FilterTreeNode* f = find(c.get()))
                return f;
        }
        return nullptr;
    };
    for (const FilterTreeNodePtr& r : m_roots)
        if (const FilterTreeNode* f = find(r.get()))
            return f;
    return nullptr;
}

QModelIndex FilterTreeModel::indexOf(const FilterTreeNode* target) const {
    if (!target)
        return {};
    const FilterTreeNode* p = parentOf(target);
    const QList<FilterTreeNodePtr>& siblings = p ? p->children : m_roots;
    for (int i = 0; i < siblings.size(); ++i)
        if (siblings.at(i).get() == target)
            return createIndex(i, 0, const_cast<FilterTreeNode*>(p));
    return {};
}

QModelIndex FilterTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    const FilterTreeNodePtr p = node(parent);
    // node() gives null for the invisible root and for an outdated parent alike; without this
    // check the latter would be handed the top-level rows.
    if (parent.isValid() && !p)
        return {};
    const QList<FilterTreeNodePtr>& children = p ? p->children : m_roots;
    if (row >= children.size())
        return {};
    return createIndex(row, 0, p.get());
}

QModelIndex FilterTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    // The stored pointer is already the parent node, so its own index is the answer; null gives
    // the invalid index that stands for the top level.
    return indexOf(static_cast<const FilterTreeNode*>(child.internalPointer()));
}

int FilterTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(m_roots.size());
    const FilterTreeNodePtr p = node(parent);
    return p ? int(p->children.size()) : 0;
}

int FilterTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FilterTreeModel::data(const QModelIndex& index, int role) const {
    const FilterTreeNodePtr n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        // The built-in groups in the language in force; patterns as they are.
        return uiText::filterGroupName(n->name);
    case Qt::CheckStateRole:
        // The mixed state is asked first, so it wins over isChecked when both flags are set.
        return n->indeterminate ? Qt::PartiallyChecked : (n->isChecked ? Qt::Checked : Qt::Unchecked);
    default: return {};
    }
}

bool FilterTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
    const FilterTreeNodePtr n = node(index);
    if (!n || role != Qt::CheckStateRole)
        return false;
    // The tree's own tap rule, not Qt's automatic tri-state.
    toggleFilterNode(*n, m_roots);
    emit dataChanged(QModelIndex(), QModelIndex());
    emit layoutChanged();
    emit nodesChanged();
    return true;
}

Qt::ItemFlags FilterTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

FilterTreeView::FilterTreeView(QWidget* parent) : QTreeView(parent), m_model(new FilterTreeModel(this)) {
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(22);
    setMouseTracking(true);
    connect(m_model, &FilterTreeModel::nodesChanged, this, &FilterTreeView::nodesChanged);
}

void FilterTreeView::setRoots(QList<FilterTreeNodePtr> roots) {
    m_model->setRoots(std::move(roots));
    collapseAll();
}

void FilterTreeView::refresh() {
    // Keep what was open.
    QList<const FilterTreeNode*> open;
    // What is open is noted by node and not by index, because the model reset drops the view's
    // indexes; new ones are looked up from the nodes afterwards.
    for (const FilterTreeNodePtr& n : breadthFirst(m_model->roots()))
        if (isExpanded(m_model->indexOf(n.get())))
            open.append(n.get());
    m_model->refresh();
    for (const FilterTreeNode* n : open)
        expand(m_model->indexOf(n));
}

void FilterTreeView::expandNode(const FilterTreeNodePtr& node) { expand(m_model->indexOf(node.get())); }

void FilterTreeView::removeNode(const FilterTreeNodePtr& node) {
    for (const FilterTreeNodePtr& candidate : breadthFirst(m_model->roots())) {
        // Removal goes through the parent, so a top-level node cannot be removed here. If no node
        // has this child, nothing is refreshed or emitted.
        if (candidate->removeChild(node.get())) {
            // The group boxes are recomputed before the refresh, so listeners of nodesChanged find
            // them settled.
            updateIndeterminateState(m_model->roots());
            refresh();
            emit nodesChanged();
            return;
        }
    }
}

QRect FilterTreeView::removeButtonRect(const QModelIndex& index) const {
    const QRect r = visualRect(index);
    const int side = std::min(r.height(), 20);
    // Painting and both hit tests share this box. A row 28 high in a viewport 300 wide gives a
    // square of 20 at x 274, 4 pixels below the row's top, however deep the row is indented.
    return QRect(viewport()->width() - side - 6, r.top() + (r.height() - side) / 2, side, side);
}

void FilterTreeView::mouseReleaseEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    const FilterTreeNodePtr n = m_model->node(index);
    if (n && n->removable && removeButtonRect(index).contains(e->position().toPoint())) {
        removeNode(n);
        // The base class does not get this release: the row it would act on has just been removed.
        return;
    }
    QTreeView::mouseReleaseEvent(e);
}

void FilterTreeView::keyPressEvent(QKeyEvent* e) {
    const FilterTreeNodePtr n = m_model->node(currentIndex());
    if (n && n->removable && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        removeNode(n);
        return;
    }
    // Persistent, so that it follows the row if the key changes the model. The state is compared
    // rather than the key, which covers whatever key flips the box.
    const QPersistentModelIndex at(currentIndex());
    const QVariant before = at.data(Qt::CheckStateRole);
    QTreeView::keyPressEvent(e);
    // Space flipped the row's box: a reader hears the new state.
    if (at.isValid() && at.data(Qt::CheckStateRole) != before) {
        // These bits name the states that changed, not their new values; a box can go between
        // mixed and checked, so both are named.
        QAccessible::State changed;
        changed.checked = true;
        changed.checkStateMixed = true;
        components::sendItemStateChanged(this, at, changed);
    }
}

void FilterTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    const FilterTreeNodePtr n = m_model->node(index);
    if (!n || !n->removable)
        return;
    // A small "×" at the row's right end removes the user's pattern.
    const QRect r = removeButtonRect(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(AppTheme::current().error, 1.6);
    painter->setPen(pen);
    const QRect x = r.adjusted(5, 5, -5, -5);
    painter->drawLine(x.topLeft(), x.bottomRight());
    painter->drawLine(x.topRight(), x.bottomLeft());
    painter->restore();
}
