#pragma once
// The explorer tab's file commands: public link, new folder, rename, delete
// and paste, each asking what it needs in a small dialog on the dialog layer
// and starting the work through FileOperation; and the explorer's download
// and upload. The dialogs run on after the command returns; the folders the
// jobs change are reloaded when the job monitor reports them.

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
// At start-up (once): the system's file pickers and the name-clash question
// for the file operations.
void install();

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
QCoro::Task<void> createDirectory(FileItemPtr parent);
// `list` (may be null or gone) shows its loading state while the rename goes out.
QCoro::Task<void> rename(QPointer<ExplorerListView> list, FileItemPtr item);
QCoro::Task<void> deleteItems(QList<FileItemPtr> items);
// Moves (cut) or copies the explorer clipboard's items into `target`; the clipboard keeps them.
QCoro::Task<void> paste(FileItemPtr target);
// Downloads to / uploads from this computer; says why when the server runs elsewhere.
QCoro::Task<void> downloadFiles(QList<FileItemPtr> items);
QCoro::Task<void> uploadFiles(FileItemPtr folder);

// Fills the five dialog commands of a tab, and its download and upload; `list`
// gives the tab's file list when it is on screen (null otherwise).
void fillCommands(ExplorerCommands& commands, std::function<ExplorerListView*()> list);
} // namespace explorer_commands
