// Whether the display SDL would show a window on answers, asked without
// starting SDL's video: an error box SDL cannot show still starts its
// helper (zenity), which prints GTK's warnings and waits for nothing.
// Thread-safety: any thread; each call makes and drops its own connection.
#pragma once

#include <string>

enum class DisplayAnswer { answers, dead, unknown };

// DISPLAY's X server: dead when it is unset or refuses; unknown when the X
// library cannot be loaded to ask.
DisplayAnswer x11_display_answer();
// WAYLAND_DISPLAY's compositor (a socket in XDG_RUNTIME_DIR, or a path):
// dead when it is unset or nothing listens there.
DisplayAnswer wayland_display_answer();

// A box can be shown: one of the video drivers SDL would try (those
// SDL_VIDEO_DRIVER names, else Wayland and X11) has a display that answers.
// A driver that shows no window (offscreen, dummy) shows no box either.
bool box_display_at_hand();

// The named displays SDL's video could not start on, each with why
// ("DISPLAY=:97 names no X server that answers"), joined by "; ", and in
// `variables` the ones to set ("DISPLAY", "WAYLAND_DISPLAY" or both with
// "or"); "" when every display named answers.
std::string dead_display_causes(std::string* variables);
