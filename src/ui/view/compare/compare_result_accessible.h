#pragma once
// The compare result list to assistive technology: a table with one row per
// shown row and three columns (the left entry, the result, the right entry),
// its selected rows and the row the keyboard is on.

class QAccessibleInterface;
class QObject;
class QString;

namespace compareaccess {
constexpr int kColumns = 3;
// The factory for CompareResultView (installed once by the view).
QAccessibleInterface* factory(const QString& className, QObject* object);
} // namespace compareaccess
