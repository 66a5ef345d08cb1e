#pragma once
// The system's folder and file pickers, awaited. Tests answer them ahead of time.

#include <QCoroTask>
#include <QString>
#include <optional>

namespace pathPicker {
// The chosen folder, or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> pickFolder(QString initialFolder);
// The chosen file (one), or nothing when the user cancelled.
QCoro::Task<std::optional<QString>> pickFile();
// Tests: the next pick answers `answer` (nothing: cancelled) without showing a picker.
void setNextAnswer(std::optional<QString> answer);
} // namespace pathPicker
