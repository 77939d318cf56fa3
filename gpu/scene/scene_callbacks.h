// The scene callbacks of the GPU path's render-one-frame replacement: the
// scene is captured and lit before the game's post-scene hook (prepare),
// drawn on the GPU after the overlay pass (draw), or in the game's 3D-card
// mode turned into the collector's triangle list. Every failure stops the
// program through the fatal path.
// Thread-safety: main thread only, inside the game's frame.
#pragma once

#include <cstdint>

#include "gpu/scene/capture_record.h"
#include "gpu/scene/lighting.h"

// One hooked scene between its prepare and its draw. Members destroy in
// reverse order: the lighting first, then the capture.
struct PreparedScene {
    uint32_t root = 0;
    uint32_t destination = 0;
    uint32_t call_site = 0;
    uint32_t main_view = 0;
    SceneCapture capture;
    LightingResult lighting;
};

// What the callbacks make of a render's destination.
enum class SceneDestination { other, shadow, thumbnail };
// Registers the shadow or thumbnail surface when the destination is one.
SceneDestination classify_destination(uint32_t destination, uint32_t main_view, uint32_t call_site);

void prepare_callback_scene(uint32_t root, uint32_t destination, uint32_t main_view, uint32_t call_site);
void run_collector(uint32_t root);
// post_scene_hook other than 0: prepare ran for this scene.
void draw_callback_scene(uint32_t root, uint32_t destination, uint32_t main_view, uint32_t call_site,
                         uint32_t post_scene_hook);

// The capture takes the GPU fog state (colour 0xRRGGBB as bytes r g b 0).
void copy_fog_state(SceneCapture& capture);
void apply_metadata_writes(const std::vector<MetadataWrite>& writes);
