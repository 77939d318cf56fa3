// The GPU path's hooks into start-up, window creation, DIB sections and the
// present: the scene-capture observer (software path), the replacements of
// the GPU path, its window flags and renderer, its mirrored surfaces, frame
// present, output capture, mouse mapping and its shutdown.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

void install_capture_observer();
void install_replacements();
void shutdown_direct_renderer();

// Extra SDL window flags for the game window (0 on both paths); on the GPU
// path it first makes the GPU device, and stops when there is none.
uint64_t direct_window_flags();
// GPU path only: the presenter and GPU layer on the game window. 1, or the
// program ends through the fatal path.
int create_direct_renderer(SDL_Window* window);
// The GPU device's driver ("vulkan"), "none" before creation.
const char* direct_renderer_driver();

// A DIB section mirrored on the GPU (format 0 RGB565, 1 RGB555); nothing on
// the software path.
void register_gpu_surface(uint32_t base, uint32_t size, uint32_t width, uint32_t height, uint32_t pitch,
                          int32_t format, int32_t window_sized);
void unregister_gpu_surface(uint32_t base);

// The present of the DIB at base, the swap chain after the present hooks, and
// a PNG of the presented frame.
void present_direct_frame(uint32_t base);
void present_swapchain();
void capture_output(const char* file_name);

// GPU path: window coordinates of a mouse event to guest screen coordinates.
void map_mouse_event(SDL_Event* event);
