#pragma once
// The About dialog and the two dialogs it opens over itself: About Rclone
// (rclone's licence, and whether the rclone in use is the one shipped with the
// program or the system's) and About Qt (the toolkit this
// program is built with, its version and licence notices).

class QWidget;

namespace about {
// The dialog views (not shown), for tests and screenshots.
QWidget* makeMainAboutDialog();
// `shipped`: the rclone in use is the one beside the program; otherwise the
// dialog says that the system's rclone runs.
QWidget* makeAboutRcloneDialog(bool shipped);
QWidget* makeAboutToolkitDialog();
// The toolkit's name as the dialogs show it.
const char* toolkitName();
} // namespace about

// Shows the About dialog; a click outside closes it. Returns at once.
void showAboutDialog();
