// The GPU path's one state record and its creation and shutdown around the
// game's window (declared for the window in gpu/gpu_path.h).
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

#include "gpu/gpu_path.h"

struct SDL_Window;
struct Presenter;
struct GpuLayer;

struct RendererFront {
    SDL_Window* window = nullptr;
    Presenter* presenter = nullptr;
    uint64_t readbacks = 0;
    GpuLayer* gpu_layer = nullptr;
    uint64_t next_owner_tag = 1;
    uint64_t frames = 0, scenes = 0, ui = 0, uploads = 0, copies = 0, shadows = 0, lines = 0, movie_frames = 0,
             exports = 0, export_bytes = 0, captures = 0, capture_bytes = 0;
    int32_t window_pixel_width = 640;
    int32_t window_pixel_height = 480;
    int32_t drawable_width = 0;
    int32_t drawable_height = 0;
    bool frame_drawn = false;
};

RendererFront& renderer_front();
