// The launcher: run before the game when no disc is configured, it reads
// "morvane.ini", checks the discs, shows its window (or with --play only
// checks) and hands the player's choices over as environment pairs.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "launcher/settings/export_settings.h"

struct LaunchPair {
    char* name;
    char* value;
};

struct LaunchResult {
    int32_t count;
    LaunchPair* pairs;  // in the launcher's order; malloc'd, as are the strings
    int32_t status;     // 1 when the game is to start
    char error[512];    // empty when there is none
};

// A command line the launcher does not take: the error as for -1, and the
// usage is to follow it.
constexpr int LAUNCHER_USAGE_ERROR = -2;

// 1 play, 0 closed without playing (or the usage was asked for and printed),
// -1 or LAUNCHER_USAGE_ERROR on error (the text in `error`).
int run_launcher(int argc, char** argv, LaunchResult* result);
void launch_result_free(LaunchResult* result);
// The options, one a line, and where the settings file is.
void print_launcher_usage(std::FILE* out, const char* program);

namespace launcher {

struct LauncherState;

struct LauncherArgs {
    bool play;
    std::string disc1, disc2, data;  // as typed; empty when not given
    std::string error;
    bool help;        // --help or -h
    bool show_usage;  // the error is the command line's: the usage follows
};

// What the launcher says when no display is named, or the video driver
// shows no window a person could see. The game needs a display as well.
inline constexpr const char* NO_DISPLAY_TEXT =
    "no display to show the launcher on: the launcher and the game need a desktop session (X11 or Wayland); "
    "start it from one, or set DISPLAY or WAYLAND_DISPLAY to one";
// A display is named but SDL's video cannot start on it: SDL's reason follows.
inline constexpr const char* NO_VIDEO_PREFIX = "cannot start SDL video: ";
// That text for SDL's reason, with each named display that does not answer
// and what to do ("cannot start SDL video: x11 not available (DISPLAY=:97
// names no X server that answers): start from a desktop session, or set
// DISPLAY to one"), or an SDL_VIDEO_DRIVER that names no driver of this
// build, with the drivers it has and how to unset it.
std::string video_start_failure(const char* sdl_reason);
// Whether SDL's video can start for the game after --play, told from the
// environment without starting it: "" when it can (offscreen and dummy
// serve the game), else NO_VIDEO_PREFIX with the cause and what to do.
std::string game_video_check();
// The video driver started shows no window (offscreen, dummy): with a
// display named, that the driver is the cause; else NO_DISPLAY_TEXT.
std::string no_window_text(const char* driver);

LauncherArgs parse_launcher_args(int argc, char** argv);
// The save when the game is to start: a failure, and a file a save of this
// run moved aside, told on the terminal.
void save_for_play(LauncherState& state);
void tell_kept_file(const LauncherState& state);
// "" when Play is possible, else why not (the panel's wording).
std::string play_blockers(const LauncherState& state);
EnvironmentPairs export_environment(const LauncherState& state);
void fill_launch_result(LaunchResult* result, const EnvironmentPairs& pairs);
void set_launch_error(LaunchResult* result, const std::string& text);

}  // namespace launcher
