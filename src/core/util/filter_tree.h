#pragma once
// The exclude-pattern tree offered by the job editor and the compare window:
// groups of file-name patterns ("Music" → "*.mp3", ...) with tri-state boxes.
// Nodes are shared by identity (two leaves may carry the same name).

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

struct FilterTreeNode;
using FilterTreeNodePtr = QSharedPointer<FilterTreeNode>;

struct FilterTreeNode {
    QString name;               // a group's title, or a leaf's pattern
    bool isChecked = false;
    bool removable = false;     // added by the user (children of "Others")
    bool indeterminate = false; // some but not all children checked; never on a leaf
    QList<FilterTreeNodePtr> children;

    static FilterTreeNodePtr create(const QString& name, bool isChecked = false, bool removable = false);

    // A new node with the same name, check state and removable flag, not
    // indeterminate, with deep copies of the children. Nothing is shared.
    FilterTreeNodePtr deepCopy() const;

    // The children's names, in order.
    QStringList childNames() const;

    // Removes that very child (by identity); false when it is not a child.
    bool removeChild(const FilterTreeNode* child);
};

// The six predefined groups (Music, Video, Image, Document, Google Docs,
// Box Docs), built on first use. Read only: take a copy with clonedFilters().
const QList<FilterTreeNodePtr>& defaultFilters();

// A fresh working copy of the predefined groups, for one editor.
QList<FilterTreeNodePtr> clonedFilters();

// Recomputes every node with children from its children's boxes, breadth
// first: all checked → checked; none → unchecked; otherwise unchecked and
// indeterminate. Childless nodes keep their own box.
void updateIndeterminateState(const QList<FilterTreeNodePtr>& roots);

// A tap on a node's box: flips it, gives its children the new state, then
// recomputes the whole tree.
void toggleFilterNode(FilterTreeNode& node, const QList<FilterTreeNodePtr>& roots);

// Every node visited breadth first: the roots in order, then their children
// group by group, and so on.
QList<FilterTreeNodePtr> breadthFirst(const QList<FilterTreeNodePtr>& roots);

// The patterns in force: the names of all checked leaves, in breadth-first
// order. Roots are groups, never patterns: a checked childless group adds nothing.
QStringList enabledFilterRules(const QList<FilterTreeNodePtr>& roots);
