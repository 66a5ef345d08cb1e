#include "util/drop_rules.h"

#include "util/rclone_path.h"

namespace {
// Whether `path` lies below `folder` (every path lies below a root). Whole
// names are compared: "ab/c" and "a2/y" do not lie below "a".
bool isBelow(const QString& path, const QString& folder) {
    return folder.isEmpty() ? !path.isEmpty() : path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

bool checkDropAcceptance(const QList<FileItemPtr>& payload, const FileItemPtr& target) {
    if (!target || !target->IsDir || payload.isEmpty()) return false;
    if (target->Name == QLatin1String("..") || target->Name == QLatin1String(".")) return false;
    if (payload.first()->Remote != target->Remote) return true;
    const QString targetParent = getParentPath(target->Path);
    for (const FileItemPtr& item : payload) {
        if (!item) return false;
        // A root holds every folder of its remote: it would be copied into itself.
        if (item->IsDir && item->Path.isEmpty()) return false;
        const QString parent = getParentPath(item->Path);
        if (item->Path == target->Path || parent == target->Path) return false;
        // Never into the dragged folder itself or below it.
        if (item->IsDir && isBelow(target->Path, item->Path)) return false;
        // Inside the item's own folder only its siblings take it. An item at
        // the root lies in no folder of its own here: any other folder takes it.
        if (!parent.isEmpty() && parent != targetParent && isBelow(target->Path, parent)) return false;
    }
    return true;
}

bool checkPasteAcceptance(const QList<FileItemPtr>& items, const FileItemPtr& target) {
    if (!target || !target->IsDir || items.isEmpty()) return false;
    for (const FileItemPtr& item : items) {
        if (!item) return false;
        if (item->Remote != target->Remote) continue;
        if (item->Path == target->Path) return false;
        if (item->IsDir && isBelow(target->Path, item->Path)) return false;
        if (getParentPath(item->Path) == target->Path) return false;
    }
    return true;
}

FileItemPtr dropTargetFolder(const FileItemPtr& target) {
    if (!target || target->IsDir) return target;
    return target->Parent;
}

bool dropIsCopy(const QList<FileItemPtr>& items, const FileItemPtr& targetFolder, bool ctrlDown,
                bool isKeyPaste, bool isCut) {
    if (isKeyPaste) return !isCut;
    const bool sameRemote = !items.isEmpty() && targetFolder && items.first()->Remote == targetFolder->Remote;
    return sameRemote ? ctrlDown : !ctrlDown;
}
