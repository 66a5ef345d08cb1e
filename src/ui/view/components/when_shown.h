#pragma once

#include <functional>

class QWidget;

namespace components {
// Runs `apply` now when `w` is shown, else once when `w` next shows: a hidden
// view (a tab not shown) takes a new theme or language when the user sees it
// again, not at once. Calls under the same `key` meanwhile run once.
void whenShown(QWidget* w, const char* key, std::function<void()> apply);
} // namespace components
