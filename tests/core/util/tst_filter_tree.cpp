/*
 * Checks the two-level tree of file-type groups and their patterns: the built-in defaults, the
 * copies handed to an editor, the way a toggle spreads between a group and its leaves, and the
 * rules read out of the result. Tests that change anything work on a list from clonedFilters() or
 * on nodes they create, while defaultFilters() is just read here. toggleFilterNode() takes the
 * list of roots next to the node, and a group's state after the call shows up in isChecked and
 * indeterminate.
 */
#include "util/filter_tree.h"

#include <QTest>

namespace {
// Looks at the roots alone, not at their children, and gives a null pointer when no name matches.
// editorsDoNotShareTheirTrees() uses that null to prove a group is absent; the other callers
// dereference the result at once, so they must ask for a group that exists.
FilterTreeNodePtr group(const QList<FilterTreeNodePtr>& roots, const QString& name) {
    for (const FilterTreeNodePtr& g : roots) {
        if (g->name == name)
            return g;
    }
    return {};
}
} // namespace

class TestFilterTree : public QObject {
    Q_OBJECT
private slots:
    void defaultGroups() {
        const QList<FilterTreeNodePtr>& d = defaultFilters();
        QStringList names;
        QList<int> sizes;
        int leaves = 0;
        for (const FilterTreeNodePtr& g : d) {
            names << g->name;
            sizes << int(g->children.size());
            leaves += int(g->children.size());
            QVERIFY(!g->removable);
            QVERIFY(!g->indeterminate);
            for (const FilterTreeNodePtr& leaf : g->children) {
                // A group and its leaves start with the same check, which is why no default group
                // begins as indeterminate.
                QCOMPARE(leaf->isChecked, g->isChecked);
                QVERIFY(leaf->name.startsWith(QStringLiteral("*.")));
                QVERIFY(leaf->children.isEmpty());
                QVERIFY(!leaf->removable && !leaf->indeterminate);
            }
        }
        QCOMPARE(names, QStringList({"Music", "Video", "Image", "Document", "Google Docs", "Box Docs"}));
        // Sizes stand in the same order as the names above: 33 + 52 + 72 + 20 + 8 + 2 = 187
        // leaves.
        QCOMPARE(sizes, QList<int>({33, 52, 72, 20, 8, 2}));
        QCOMPARE(leaves, 187);
        // The walk returns the groups as well as the leaves: 187 + 6 = 193.
        QCOMPARE(breadthFirst(d).size(), 193);
        // Positions are spot-checked because a reordered group would still pass the size checks.
        QCOMPARE(d[0]->children.first()->name, QStringLiteral("*.aac"));
        QCOMPARE(d[1]->children[12]->name, QStringLiteral("*.dvr-ms"));
        QCOMPARE(d[2]->children.last()->name, QStringLiteral("*.xwd"));
        QCOMPARE(d[5]->childNames(), QStringList({"*.boxnote", "*.webdoc"}));
    }

    void freshCopyChecksOnlyTheDocGroups() {
        const QList<FilterTreeNodePtr> t = clonedFilters();
        for (const FilterTreeNodePtr& n : breadthFirst(t))
            QVERIFY(!n->indeterminate);
        // Eight Google patterns and then two Box patterns, in tree order; the names of the checked
        // groups are not among the rules.
        QCOMPARE(enabledFilterRules(t),
                 QStringList({"*.gdoc", "*.gdraw", "*.gjam", "*.gform", "*.gscript", "*.gsheet", "*.gslides",
                              "*.gtable", "*.boxnote", "*.webdoc"}));
    }

    void uncheckingLeavesMakesGroupIndeterminateThenUnchecked() {
        const QList<FilterTreeNodePtr> t = clonedFilters();
        FilterTreeNodePtr box = group(t, QStringLiteral("Box Docs"));
        // Both leaves start checked. After this toggle one of two is left, so the group is
        // unchecked but indeterminate; after the second none is left and both flags are off.
        toggleFilterNode(*box->children[0], t);
        QVERIFY(!box->isChecked);
        QVERIFY(box->indeterminate);
        toggleFilterNode(*box->children[1], t);
        QVERIFY(!box->isChecked);
        QVERIFY(!box->indeterminate);
    }

    void tappingIndeterminateGroupChecksAll() {
        const QList<FilterTreeNodePtr> t = clonedFilters();
        FilterTreeNodePtr music = group(t, QStringLiteral("Music"));
        // Music starts unchecked, so this checks a single leaf and leaves the group partial.
        toggleFilterNode(*music->children[3], t);
        QVERIFY(music->indeterminate);
        // A partial group goes to fully checked first; it takes a second toggle, from the checked
        // state, to clear the leaves.
        toggleFilterNode(*music, t);
        QVERIFY(music->isChecked);
        QVERIFY(!music->indeterminate);
        for (const FilterTreeNodePtr& leaf : music->children)
            QVERIFY(leaf->isChecked);
        toggleFilterNode(*music, t);
        for (const FilterTreeNodePtr& leaf : music->children)
            QVERIFY(!leaf->isChecked);
    }

    // With no children to derive a state from, a toggle has to flip the group's own flag.
    void childlessGroupKeepsItsOwnBox() {
        QList<FilterTreeNodePtr> t = clonedFilters();
        FilterTreeNodePtr others = FilterTreeNode::create(QStringLiteral("Others"));
        t.append(others);
        toggleFilterNode(*others, t);
        QVERIFY(others->isChecked);
        // A checked group without patterns excludes nothing (not a file named "Others").
        QCOMPARE(enabledFilterRules(t), enabledFilterRules(clonedFilters()));
        // Appended straight to the list, without a toggle. The group is the last root, so its
        // pattern comes out as the last rule.
        others->children.append(FilterTreeNode::create(QStringLiteral("*.tmp"), true, true));
        QCOMPARE(enabledFilterRules(t).last(), QStringLiteral("*.tmp"));
        // Emptying the list leaves the group's flag checked, so the next toggle turns it off.
        others->children.clear();
        toggleFilterNode(*others, t);
        QVERIFY(!others->isChecked);
    }

    // Both leaves have the same name, so only a comparison by pointer can take out b and keep a; a
    // search by name would hit a first. Removing b again returns false.
    void removeByIdentity() {
        FilterTreeNodePtr others = FilterTreeNode::create(QStringLiteral("Others"));
        FilterTreeNodePtr a = FilterTreeNode::create(QStringLiteral("*.tmp"), true, true);
        FilterTreeNodePtr b = FilterTreeNode::create(QStringLiteral("*.tmp"), false, true);
        others->children = {a, b};
        QVERIFY(others->removeChild(b.data()));
        QCOMPARE(others->children.size(), 1);
        QCOMPARE(others->children.first(), a);
        QVERIFY(!others->removeChild(b.data()));
    }

    void deepCopySharesNothingAndDropsIndeterminate() {
        const QList<FilterTreeNodePtr> t = clonedFilters();
        FilterTreeNodePtr video = group(t, QStringLiteral("Video"));
        toggleFilterNode(*video->children[0], t);
        QVERIFY(video->indeterminate);
        FilterTreeNodePtr copy = video->deepCopy();
        QVERIFY(!copy->indeterminate);
        QCOMPARE(copy->childNames(), video->childNames());
        QVERIFY(copy->children[0]->isChecked);
        copy->children[0]->isChecked = false;
        QVERIFY(video->children[0]->isChecked);
        QVERIFY(copy->children[0] != video->children[0]);
        // The copy's one checked leaf was cleared above, so working its state out again finds
        // nothing checked and the group stays determinate.
        updateIndeterminateState({copy});
        QVERIFY(!copy->indeterminate);
    }

    void editorsDoNotShareTheirTrees() {
        QList<FilterTreeNodePtr> first = clonedFilters();
        // Box Docs starts checked, so this unchecks it in the first tree; the second tree and the
        // defaults must still have it checked.
        toggleFilterNode(*group(first, QStringLiteral("Box Docs")), first);
        FilterTreeNodePtr others = FilterTreeNode::create(QStringLiteral("Others"));
        others->children.append(FilterTreeNode::create(QStringLiteral("*.bak"), true, true));
        first.append(others);

        const QList<FilterTreeNodePtr> second = clonedFilters();
        QVERIFY(group(second, QStringLiteral("Box Docs"))->isChecked);
        QVERIFY(!group(second, QStringLiteral("Others")));
        QVERIFY(group(defaultFilters(), QStringLiteral("Box Docs"))->isChecked);
        QCOMPARE(defaultFilters().size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestFilterTree)
#include "tst_filter_tree.moc"
