// Window-sized targets following the window, the game's lines on surfaces,
// the renderer's guest control words and the surface test of an address.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

struct GpuSurface;

struct TargetSize {
    int32_t width = 0, height = 0;
};
// A window-sized target's size: from the logical size up to the device's
// image limit the window's own; otherwise the logical size times the least
// whole number that gives the picture's letterbox in the window a texel a
// pixel, within the limit (the output box-filters it into that letterbox).
TargetSize window_target_size(int32_t window_width, int32_t window_height, int32_t logical_width,
                              int32_t logical_height);
void resize_output_target(GpuSurface& surface);
// Follows the window's and displays' events, so that resize_output_target
// asks the window's size only after one (on: from a renderer's start to its
// shutdown); without it every call asks.
void watch_window_size(bool on);
void draw_guest_line(uint32_t base, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour);
// Stops with "unmapped renderer control" when the dword cannot be read.
uint32_t read_renderer_control(uint32_t address);
bool is_gpu_surface(uint32_t address);
