/*
 * Builds the predefined exclude patterns once from a table and hands out deep copies to work on.
 * toggleFilterNode sets a node and its direct children and then has the group boxes recomputed;
 * enabledFilterRules reads the outcome back as a flat pattern list. Both the recompute and the
 * read walk the tree through breadthFirst, which also fixes the order of the rules.
 */
#include "util/filter_tree.h"

#include <QQueue>

namespace {

struct GroupDef {
    const char* name;
    bool checked;
    const char* extensions; // separated by blanks
};

const GroupDef kGroups[] = {
    {"Music", false,
     "aac aif aifc aiff ape au cdda dff dsf eaac flac kar l16 m3u m4a m4b m4p mid midi mp1 mp2 mp3 mpc mpga ogg "
     "pcm pls ra ram snd tta wav wma"},
    {"Video", false,
     "3g2 3gp aaf amr ani asf asx avi dat dif divx dv dvr-ms f4v flv ifo m1v m2t m2ts m2v m4u m4v mkv mov movie "
     "mp4 mpe mpeg mpeg1 mpeg2 mpeg4 mpg mts mxf mxu ogm ogv qt qtx rec rm rmvb swf tp trp ts vob webm wmv wmv9 "
     "wmx xvid"},
    {"Image", false,
     "3fr ari arw bay bmp cap cgm cr2 crw dcr dcs dng drf elp erf fff gif ico ief iiq ilbm jp2 jpe jpeg jpg k25 "
     "kdc lbm mac mef mng mos mrw nef nrw obm orf pbm pct pcx pef pgm pic pict png pnm pnt pntg ppm psd ptx pxn "
     "qti qtif r3d raf ras raw rgb rw2 sr2 srf srw svg tga tif tiff ufo wbmp x3f xpm xwd"},
    {"Document", false,
     "doc docx epub htm html key mobi numbers ods odt pages pdf pps ppsx ppt pptx prc txt xls xlsx"},
    {"Google Docs", true, "gdoc gdraw gjam gform gscript gsheet gslides gtable"},
    {"Box Docs", true, "boxnote webdoc"},
};

QList<FilterTreeNodePtr> buildDefaults() {
    QList<FilterTreeNodePtr> groups;
    for (const GroupDef& def : kGroups) {
        FilterTreeNodePtr group = FilterTreeNode::create(QString::fromLatin1(def.name), def.checked);
        const QStringList exts = QString::fromLatin1(def.extensions).split(u' ', Qt::SkipEmptyParts);
        // Each leaf starts with its group's state, so no group begins partly checked and its
        // indeterminate flag can stay false.
        for (const QString& ext : exts)
            group->children.append(FilterTreeNode::create(QStringLiteral("*.") + ext, def.checked));
        groups.append(group);
    }
    return groups;
}

} // namespace

FilterTreeNodePtr FilterTreeNode::create(const QString& name, bool isChecked, bool removable) {
    auto node = FilterTreeNodePtr::create();
    node->name = name;
    node->isChecked = isChecked;
    node->removable = removable;
    return node;
}

FilterTreeNodePtr FilterTreeNode::deepCopy() const {
    // create() leaves indeterminate false, so a copy of a partly checked group needs
    // updateIndeterminateState before its box is right.
    FilterTreeNodePtr copy = create(name, isChecked, removable);
    for (const FilterTreeNodePtr& child : children)
        copy->children.append(child->deepCopy());
    return copy;
}

QStringList FilterTreeNode::childNames() const {
    QStringList names;
    for (const FilterTreeNodePtr& child : children)
        names.append(child->name);
    return names;
}

bool FilterTreeNode::removeChild(const FilterTreeNode* child) {
    for (qsizetype i = 0; i < children.size(); ++i) {
        // Compared by address, since names may repeat. The list may hold the last reference, in
        // which case the node is gone after the removal and the caller's pointer must not be used.
        if (children[i].data() == child) {
            children.removeAt(i);
            return true;
        }
    }
    return false;
}

const QList<FilterTreeNodePtr>& defaultFilters() {
    // The const covers the list, not the nodes behind its pointers: a change to one would show in
    // every later clone.
    static const QList<FilterTreeNodePtr> groups = buildDefaults();
    return groups;
}

QList<FilterTreeNodePtr> clonedFilters() {
    QList<FilterTreeNodePtr> copy;
    for (const FilterTreeNodePtr& group : defaultFilters())
        copy.append(group->deepCopy());
    return copy;
}

QList<FilterTreeNodePtr> breadthFirst(const QList<FilterTreeNodePtr>& roots) {
    QList<FilterTreeNodePtr> order;
    QQueue<FilterTreeNodePtr> queue;
    for (const FilterTreeNodePtr& root : roots)
        queue.enqueue(root);
    // No visited set is kept: a node reachable in two ways is listed twice, and a cycle would
    // never end. The roots must form a tree.
    while (!queue.isEmpty()) {
        FilterTreeNodePtr node = queue.dequeue();
        order.append(node);
        for (const FilterTreeNodePtr& child : node->children)
            queue.enqueue(child);
    }
    return order;
}

void updateIndeterminateState(const QList<FilterTreeNodePtr>& roots) {
    for (const FilterTreeNodePtr& node : breadthFirst(roots)) {
        if (node->children.isEmpty())
            continue;
        // With one of the eight Google Docs patterns off, 7 of 8 are checked: the group reads
        // unchecked and indeterminate.
        int checked = 0;
        for (const FilterTreeNodePtr& child : node->children)
            checked += child->isChecked ? 1 : 0;
        if (checked == node->children.size()) {
            node->isChecked = true;
            node->indeterminate = false;
        } else if (checked == 0) {
            node->isChecked = false;
            node->indeterminate = false;
        } else {
            node->isChecked = false;
            node->indeterminate = true;
        }
    }
}

void toggleFilterNode(FilterTreeNode& node, const QList<FilterTreeNodePtr>& roots) {
    // A partly checked group holds isChecked false, so toggling it checks all its children. For a
    // leaf the loop does nothing and the recompute adjusts its group.
    node.isChecked = !node.isChecked;
    for (const FilterTreeNodePtr& child : node.children)
        child->isChecked = node.isChecked;
    updateIndeterminateState(roots);
}

QStringList enabledFilterRules(const QList<FilterTreeNodePtr>& roots) {
    // An untouched clone gives ten rules, eight from Google Docs and two from Box Docs.
    QStringList rules;
    for (const FilterTreeNodePtr& node : breadthFirst(roots)) {
        // Groups are titles, not patterns: a checked group without patterns
        // ("Others" before the user adds one) excludes nothing.
        if (node->isChecked && node->children.isEmpty() && !roots.contains(node))
            rules.append(node->name);
    }
    return rules;
}
