#pragma once
// Helpers for view tests: where still pictures go, and the theme to draw them in.

#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

namespace uitest {
// The "grabs" folder under the test's working folder (made when missing).
QString grabDir();
// Makes the blue light or dark theme the one in force.
void useTheme(bool dark);
// A shown window in the theme's palette that the dialog layer uses, with no
// answers queued; null when it could not be shown.
std::unique_ptr<QWidget> makeDialogWindow(QSize size);
// Closes every open dialog.
void closeAllDialogs();
} // namespace uitest
