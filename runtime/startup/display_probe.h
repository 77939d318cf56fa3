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

// SDL's video would not start, as far as can be told without starting it:
// SDL_VIDEO_DRIVER names no driver of this build, or every driver SDL would
// try is X11 or Wayland and none of them has a display that answers. A
// driver that cannot be asked (offscreen, dummy ...) may start, and so may a
// display the X library is not there to ask.
bool video_cannot_start();

// The named displays SDL's video could not start on, each with why
// ("DISPLAY=:97 names no X server that answers"; a Wayland socket name with
// XDG_RUNTIME_DIR unset blames XDG_RUNTIME_DIR), joined by "; ", and in
// `remedy` what to set ("set DISPLAY or WAYLAND_DISPLAY to one", "set
// XDG_RUNTIME_DIR to the session's runtime folder (/run/user/UID)"); ""
// when every display named answers.
std::string dead_display_causes(std::string* remedy);

// SDL_VIDEO_DRIVER as set when it names none of the video drivers this SDL
// has (SDL then starts none); "" when it is unset or names one.
std::string unknown_video_driver();
// The video drivers this SDL has, in its order, joined by ", ".
std::string video_driver_names();
// Why SDL's video did not start, where the environment shows it, and what to
// do: unset an SDL_VIDEO_DRIVER that names no driver of this build, mend the
// displays that do not answer, or else (no cause) start from the desktop
// session.
struct VideoStartHelp {
    std::string cause, remedy;
};
VideoStartHelp video_start_help();
// The same as one text: "cause: remedy", or the remedy alone.
std::string video_start_remedy();
