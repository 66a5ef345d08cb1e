#pragma once
// The system's folder and file pickers, awaited. Tests answer them ahead of time.

#include "controller/file_operation.h"

#include <QCoroTask>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pathPicker {
// A file dialog of `mode` over `parent` (none: a window of its own), awaited:
// the paths chosen, or nothing when the user cancelled.
QCoro::Task<std::optional<QStringList>> runFileDialog(QWidget* parent, QFileDialog::FileMode mode, QString title,
                                                      QString initialFolder);
// The chosen folder, or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder);
// The chosen file (one), or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> pickFile();
// Several existing files, in a picker titled `title` that starts in
// `initialFolder` (its own choice when empty); nothing when cancelled.
QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QString initialFolder);
// These pickers as the file operations' pickers.
std::shared_ptr<FilePickers> filePickers();
// Tests: the next pick answers `answer` (nothing: cancelled) without showing a
// picker; for pickFiles, the files separated by new lines.
void setNextAnswer(std::optional<QString> answer);
} // namespace pathPicker
