#pragma once
// The exclude-pattern tree of the job editor and the compare filter dialog:
// groups with tri-state boxes, the user's own patterns with a remove button.
// Taps follow the tree's rules (a group gives its state to its children, then
// every group is recomputed from its leaves); the nodes are the caller's.

#include "util/filter_tree.h"

#include <QAbstractItemModel>
#include <QTreeView>

class FilterTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FilterTreeModel(QObject* parent = nullptr);

    void setRoots(QList<FilterTreeNodePtr> roots);
    const QList<FilterTreeNodePtr>& roots() const { return m_roots; }
    // Redraws after the nodes were changed from outside (rows added or removed).
    void refresh();
    FilterTreeNodePtr node(const QModelIndex& index) const;
    QModelIndex indexOf(const FilterTreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A box was tapped or a pattern removed.
    void nodesChanged();

private:
    const FilterTreeNode* parentOf(const FilterTreeNode* node) const;
    QList<FilterTreeNodePtr> m_roots;
};

class FilterTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit FilterTreeView(QWidget* parent = nullptr);

    void setRoots(QList<FilterTreeNodePtr> roots);
    const QList<FilterTreeNodePtr>& roots() const { return m_model->roots(); }
    FilterTreeModel* filterModel() const { return m_model; }
    void refresh();
    void expandNode(const FilterTreeNodePtr& node);
    // Removes a user pattern (the remove button does this).
    void removeNode(const FilterTreeNodePtr& node);

signals:
    void nodesChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QRect removeButtonRect(const QModelIndex& index) const;
    FilterTreeModel* m_model;
};
