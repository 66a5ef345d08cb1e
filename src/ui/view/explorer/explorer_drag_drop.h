#pragma once
// Drag and drop of explorer items between the file lists and folder trees of
// every tab and panel: the payload (the items themselves, under a private MIME
// type that names an entry of an in-process registry), the drop targets'
// answers, the floating feedback under the pointer, and the tab's drop
// command with its confirmation.

#include "model/file_item.h"

#include <memory>
#include <optional>
#include <QCoroTask>
#include <QList>
#include <QWidget>

class ClashAsker;
class QMimeData;
class QLabel;
struct ExplorerCommands;
struct ExplorerListBehaviour;
struct ExplorerTreeBehaviour;

namespace explorer_dnd {

inline constexpr char kMimeType[] = "application/x-nuvora-file-items";

// Mime data naming `items` (kept in this process until the next drag).
QMimeData* makeMimeData(const QList<FileItemPtr>& items);
// The items a drag carries, when it is one of this process's.
std::optional<QList<FileItemPtr>> itemsOf(const QMimeData* data);

// The local files and folders dropped from the desktop, each with its own
// folder and drive (the host's path rules); nothing when there are none, one
// is not a local path, or one no longer exists.
std::optional<QList<FileItemPtr>> desktopItems(const QMimeData* data);

// The tab's drop: into the target's folder, copying or moving by the rule of
// util/drop_rules, after the confirmation when the setting asks for it; names
// the folder holds already are put to `asker` (none: they are not sent).
QCoro::Task<void> onDrop(QList<FileItemPtr> items, FileItemPtr target, bool ctrlDown, bool isKeyPaste,
                         bool isCut, std::shared_ptr<ClashAsker> asker);
// The confirmation dialog: true for OK.
QCoro::Task<bool> confirmDrop(QList<FileItemPtr> items, FileItemPtr targetFolder, bool copy);

// Fills the tab's onDrop command.
void fillCommands(ExplorerCommands& commands, std::shared_ptr<ClashAsker> asker);
// Fills the drag and drop of a tab's file list and of its folder tree.
void fillBehaviour(ExplorerListBehaviour& list);
void fillBehaviour(ExplorerTreeBehaviour& tree);

} // namespace explorer_dnd

// What is shown under the pointer during a drag: "Move to" or "Copy to" and
// the target folder's name, or "Cannot drop here". It follows the drag target
// store and the Ctrl state as they change.
class DragFeedback : public QWidget {
    Q_OBJECT
public:
    // `grabOffset`: where the pointer holds the picture, from its top-left corner.
    DragFeedback(FileItemPtr dragged, FileItemPtr initialTarget, bool ctrlDown, QPoint grabOffset = {});

    FileItemPtr dragTarget() const { return m_target; }
    bool isControlKeyPressed() const { return m_ctrl; }
    void setControlKeyPressed(bool down);
    QPoint grabOffset() const { return m_grabOffset; }
    // Places the picture for the pointer at `pointer` (global).
    void followPointer(QPoint pointer);
    // The texts shown (tests): the action and the folder name, or the refusal.
    QString text() const;

    // The feedback of the drag under way, if any.
    static DragFeedback* current();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    bool isMove() const;

    FileItemPtr m_dragged;
    FileItemPtr m_target;
    bool m_ctrl = false;
    QPoint m_grabOffset;
    QLabel* m_icon = nullptr;
    QLabel* m_action = nullptr;
    QLabel* m_folderIcon = nullptr;
    QLabel* m_name = nullptr;
};
