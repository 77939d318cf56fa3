// The launcher window: one SDL window with an SDL renderer on which Dear
// ImGui draws the launcher panel every frame, until Play, Quit or close.
// Thread-safety: main thread only.
#pragma once

#include <string>

namespace launcher {

struct LauncherState;

// True when Play was pressed; false on Quit or close, and false with the
// error text when the window or its renderer cannot be created.
bool launcher_window_run(LauncherState& state, std::string& error);

}  // namespace launcher
