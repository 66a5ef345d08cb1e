#pragma once
// The question a copy or move asks before it would replace what a folder
// holds: replace, skip, or keep both (Cancel, Escape or a click outside copy
// nothing). Given to the file operations as their clash asker; a failed check
// of the destination is said in a failure message.

#include "controller/name_clash.h"

#include <QCoroTask>
#include <optional>

namespace nameClashDialog {
// Shows the dialog ("nameClashDialog") and waits for the answer.
QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion question);
// The dialog as a clash asker.
std::shared_ptr<ClashAsker> asker();
} // namespace nameClashDialog
