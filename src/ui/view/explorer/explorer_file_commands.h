#pragma once
// The explorer tab's file commands: public link, new folder, rename, delete
// and paste, each asking what it needs in a small dialog on the dialog layer
// and starting the work through FileOperation; and the explorer's download
// and upload. The dialogs run on after the command returns; the folders the
// jobs change are reloaded when the job monitor reports them.

#include "controller/file_operation.h"
#include "model/file_item.h"

#include <functional>
#include <optional>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

class ExplorerListView;
struct ExplorerCommands;

namespace explorer_commands {
// The user's own askers: the name-clash dialog and the system's file pickers.
TransferAskers userAskers();

// The name dialogs: the name exactly as typed, or nothing (cancelled, Escape or
// a click outside). Enter in the field confirms. When `refusal` gives a reason
// for the typed text, the dialog stays open and shows it under the field.
QCoro::Task<std::optional<QString>> askName(QString title, QString hint, QString confirmText,
                                            std::function<QString(const QString&)> refusal = {});
// Why a typed name is refused (empty when it may be used).
QString nameRefusalReason(const QString& name, bool allowSlash);
// Says why copying (`move` false) or moving `items` is refused; false when it is not.
bool refuseTransfer(const QList<FileItemPtr>& items, bool move);

QCoro::Task<void> getPublicLink(FileItemPtr item);
// When `list` (may be null or gone) shows `parent`, its keys go to the new folder.
QCoro::Task<void> createDirectory(FileItemPtr parent, QPointer<ExplorerListView> list = nullptr);
// `list` (may be null or gone) shows its loading state while the rename goes out.
QCoro::Task<void> rename(QPointer<ExplorerListView> list, FileItemPtr item);
QCoro::Task<void> deleteItems(QList<FileItemPtr> items);
// Moves (cut) or copies the explorer clipboard's items into `target`; the
// clipboard keeps them. Names the target holds already are put to `asker`.
// When `list` (may be null or gone) shows `target`, its keys go to the pasted item.
QCoro::Task<void> paste(FileItemPtr target, std::shared_ptr<ClashAsker> asker,
                        QPointer<ExplorerListView> list = nullptr);
// Downloads to / uploads from this computer; says why when the server runs elsewhere.
QCoro::Task<void> downloadFiles(QList<FileItemPtr> items, TransferAskers askers);
QCoro::Task<void> uploadFiles(FileItemPtr folder, TransferAskers askers);

// Fills the five dialog commands of a tab, and its download and upload; `list`
// gives the tab's file list when it is on screen (null otherwise); `askers`
// are asked when names clash and pick this computer's files.
void fillCommands(ExplorerCommands& commands, std::function<ExplorerListView*()> list, TransferAskers askers);
} // namespace explorer_commands
