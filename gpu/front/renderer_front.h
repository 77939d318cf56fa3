// The GPU path's one state record, below the operations and the surfaces
// that read it (its creation and shutdown, declared for the window in
// gpu/gpu_path.h, are in direct_renderer.cpp).
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "gpu/gpu_path.h"
#include "gpu/ops/fog_state.h"
#include "gpu/scene/material_cache.h"
#include "gpu/scene/scene_callbacks.h"
#include "gpu/surfaces/gpu_surfaces.h"

struct SDL_Window;
struct Presenter;
struct GpuLayer;

struct RendererFront {
    SDL_Window* window = nullptr;
    Presenter* presenter = nullptr;
    uint64_t readbacks = 0;
    GpuLayer* gpu_layer = nullptr;
    MaterialCache material_cache;
    // Hooked scenes between prepare and draw; balanced within each frame.
    std::vector<PreparedScene> prepared_scenes;
    // The scene callbacks' diagnostics, never reset.
    std::set<int32_t> logged_source_modes;
    bool logged_source_lighting = false;
    bool logged_source_environment = false;
    bool scene_inputs_captured = false;  // the TS_SCENE_CAPTURE file
    uint64_t collector_calls = 0;
    FogState fog;
    float fog_phase = 0.0f;
    uint64_t fog_updates = 0;
    std::map<uint32_t, GpuSurface> surfaces;
    // Per caption scope: the surfaces registered inside it.
    std::vector<std::vector<uint32_t>> caption_scopes;
    std::map<uint32_t, DosPalettePage> dos_palette_pages;
    std::map<uint32_t, DosPalette> dos_palettes;
    uint64_t dos_palette_updates = 0;
    int32_t operation_depth = 0;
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
