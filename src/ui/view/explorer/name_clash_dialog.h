#pragma once
// The question a copy or move asks before it would replace what a folder
// holds: replace, skip, or keep both (Cancel, Escape or a click outside copy
// nothing). Installed at start-up as the file operations' ClashAsker; a failed
// check of the destination is said in a failure message.

#include "controller/name_clash.h"

#include <QCoroTask>
#include <optional>

namespace nameClashDialog {
// Shows the dialog ("nameClashDialog") and waits for the answer.
QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion question);
// Installs the dialog as the ClashAsker (once, at start-up).
void install();
} // namespace nameClashDialog
