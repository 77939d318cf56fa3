// The present of a GPU surface: output with gamma into the presenter's
// frame, captures of it, the swap chain, the statistics line and the mouse
// mapping through the same letterbox. A drawn frame is one submission: its
// work, its output and its show go in one command buffer.
// Thread-safety: main thread only.
#pragma once

#include <SDL3/SDL.h>

// Tests: the window pixel-size query of the present (a real X server cannot
// be made to minimise a window on demand).
using WindowPixelSizeQuery = bool (*)(SDL_Window* window, int* w, int* h);
void set_window_pixel_size_query_for_tests(WindowPixelSizeQuery query);
