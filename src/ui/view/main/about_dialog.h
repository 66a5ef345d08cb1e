#pragma once
// The About dialog and the two dialogs it opens over itself: About Rclone
// (the distributed executable's licence) and About Qt (the toolkit this
// program is built with, its version and licence notices).

class QWidget;

namespace about {
// The dialog views (not shown), for tests and screenshots.
QWidget* makeMainAboutDialog();
QWidget* makeAboutRcloneDialog();
QWidget* makeAboutToolkitDialog();
// The toolkit's name as the dialogs show it.
const char* toolkitName();
} // namespace about

// Shows the About dialog; a click outside closes it. Returns at once.
void showAboutDialog();
