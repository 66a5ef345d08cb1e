#pragma once
// The rules of dropping explorer items into a folder (drags, key paste and
// menu paste use the same ones): whether a drop is allowed, which folder takes
// it, and whether it copies or moves.

#include "model/file_item.h"

#include <QList>

// May `payload` (items of one folder of one remote) be dropped into `target`?
// Never into a file, "." or ".."; always onto another remote; on the same
// remote never onto an item itself, into a dragged folder or below it, into
// the folder an item already lies in, or, for an item inside a folder, into a
// folder below that folder other than a sibling; a root only onto another
// remote. Paths are compared by whole names.
bool checkDropAcceptance(const QList<FileItemPtr>& payload, const FileItemPtr& target);

// May the clipboard's `items` be pasted into the folder `target` (menu and key
// paste)? Never into a file; on the same remote never into one of the items
// itself, into a folder inside one of them (a root holds every folder of its
// remote) or into the folder an item already lies in. Unlike a drag, a paste
// may go anywhere else, however deep.
bool checkPasteAcceptance(const QList<FileItemPtr>& items, const FileItemPtr& target);

// The folder a drop on `target` goes into: the target when it is a folder,
// else the folder it was listed in.
FileItemPtr dropTargetFolder(const FileItemPtr& target);

// Whether the drop copies (else it moves): on the same remote a copy with
// Ctrl, across remotes a copy without it; a key paste copies unless the items
// were cut.
bool dropIsCopy(const QList<FileItemPtr>& items, const FileItemPtr& targetFolder, bool ctrlDown,
                bool isKeyPaste, bool isCut);
