#include "launcher/window.h"

namespace launcher {

bool launcher_window_run(LauncherState&, std::string& error) {
    error = "the launcher window is not built yet; use --play";
    return false;
}

}  // namespace launcher
