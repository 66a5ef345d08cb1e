#pragma once
// Puts the main page into a window and starts it.

class MainWindow;
class MainPage;
class Preferences;

namespace startup {
// Builds the main page for this window kind, places it in `window` (which then
// draws its own frame) and starts its connection check and deferred tasks.
MainPage* installMainPage(MainWindow* window, bool isMainWindow, Preferences& prefs);
} // namespace startup
