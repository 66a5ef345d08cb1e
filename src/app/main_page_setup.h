#pragma once
// Puts the main page into a window and starts it.

class MainWindow;
class MainPage;
class Preferences;

namespace startup {
// Builds the main page for this window kind and places it in `window` (which
// then draws its own frame). The caller starts it (MainPage::start) once the
// connections are loaded.
MainPage* installMainPage(MainWindow* window, bool isMainWindow, Preferences& prefs);
} // namespace startup
