#pragma once
// The folders of one remote (or one local drive) as a tree listed lazily, each
// folder at most once while that remote is shown, with one selected folder:
// the tree of the folder picker for mount targets and of the remote and folder
// browse dialog. Folders are told apart by their path.

#include "model/file_item.h"
#include "view/components/folder_tree.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

// The title row of the browse dialogs: the title at the left, a close button
// (a cross) at the right.
QWidget* browseTitleRow(QLabel* title, std::function<void()> onClose);

class FolderBrowser : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int indentation = 20;
        int rowHeight = 24;
        int nameMaxWidth = 300;
    };

    FolderBrowser(const QString& remoteName, Style style, QWidget* parent = nullptr);

    // A new root for `remoteName`: the listed folders are forgotten (listings
    // still running are dropped when they end) and the root becomes the
    // current folder.
    void setRemote(const QString& remoteName);
    QString remoteName() const { return m_rootItem->Remote.value_or(QString()); }

    FileItemPtr rootItem() const { return m_rootItem; }
    FileItemPtr currentFolder() const { return m_current; }
    // Whether the current folder was chosen by a click (not by walking a path).
    bool userSelected() const { return m_userSelected; }

    // Lists a folder's subfolders once and opens it. Nothing for a folder on no
    // remote. A failed listing is not kept: the folder can be tried again.
    QCoro::Task<void> loadTreeChildren(FileItemPtr folder);
    // Walks a path ("a/b", "/a/b") from the root, listing and opening each
    // folder on the way, and selects the folder it names; stops (selection
    // unchanged) at a part that names no folder. Only a leading empty part is
    // skipped: "a/b/" stops at its trailing empty part.
    QCoro::Task<void> loadPath(QString path);
    void onFolderSelected(const FileItemPtr& folder, bool userSelected = false);

    // Rows counted from `node` down to `target` for scrolling (20 pixels each).
    int calculateOffsetForExpandedNodes(const FileItemPtr& node, const FileItemPtr& target) const;
    // Jumps to the current folder when it lies 10 counted rows or more down.
    void scrollToSelectedFolder();
    static constexpr int kOffsetRowPx = 20;
    static constexpr int kScrollFromRows = 10;

    FolderTreeWidget* tree() const { return m_tree; }
    FolderTreeModel* model() const { return m_model; }

signals:
    void folderSelected(FileItemPtr folder, bool userSelected);
    // Return or Enter on a folder of the tree (it is selected first).
    void folderActivated(FileItemPtr folder);

private:
    static FileItemPtr makeRoot(const QString& remoteName);

    FileItemPtr m_rootItem;
    FileItemPtr m_current;
    bool m_userSelected = false;
    FolderTreeModel* m_model;
    FolderTreeWidget* m_tree;
};
