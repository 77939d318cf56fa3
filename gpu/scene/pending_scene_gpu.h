// What the GPU path uses of the scene on the GPU, not built yet: the scene
// callbacks of the frame replacement and the collector.
#pragma once

#include <cstdint>

void prepare_callback_scene(uint32_t root, uint32_t scene_argument, bool full_view, uint32_t caller);
void draw_callback_scene(uint32_t root, uint32_t scene_argument, bool full_view, uint32_t caller, uint32_t hook);
void run_collector(uint32_t root);
