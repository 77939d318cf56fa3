// What the window shows, read back from the X server: the snapshots of
// TS_SNAP_SHOWN are of the shown frame, not only of the drawn one.
// Thread-safety: main thread only.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

// TS_SNAP_SHOWN is set and the window is a shown X11 window.
bool shown_frames_readable(SDL_Window* window);
// The window's top-left width x height pixels as BGRA rows (alpha 255);
// false when the X server does not give them.
bool read_window_pixels(SDL_Window* window, int32_t width, int32_t height, std::vector<uint8_t>& bgra);
