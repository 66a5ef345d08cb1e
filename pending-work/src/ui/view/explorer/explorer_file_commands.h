#pragma once
// The explorer tab's file commands: public link, new folder, rename, delete
// and paste, each asking what it needs in a small dialog and starting the work
// through FileOperation. Installed once at start-up into every tab view.

#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class ExplorerView;
class QWidget;

namespace explorer_commands {
// Registers the commands with every new tab view, and downloads/uploads with
// the explorer's hooks.
void install();

// The name dialogs: the trimmed name typed, or nothing (cancelled, or only blanks).
QCoro::Task<std::optional<QString>> askName(QString title, QString hint, QString confirmText);

QCoro::Task<void> getPublicLink(QPointer<ExplorerView> view, FileItemPtr item);
QCoro::Task<void> createDirectory(QPointer<ExplorerView> view, FileItemPtr parent);
QCoro::Task<void> rename(QPointer<ExplorerView> view, FileItemPtr item);
QCoro::Task<void> deleteItems(QPointer<ExplorerView> view, QList<FileItemPtr> items);
QCoro::Task<void> paste(FileItemPtr target);
} // namespace explorer_commands
