#pragma once

namespace startup {
// Connects the window helpers (closing, tray notice, client windows) to the
// inter-window server or client of this process.
void installWindowHooks();
} // namespace startup
