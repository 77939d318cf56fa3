// Whole-screen and band effects of the game as single GPU operations, the
// per-location reset and the caption scope.
// The guest routine 0x4368A1 has a lifted alias of the same name as the host
// darken_caption_band here: never include this header beside it.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

void dim_background(uint32_t level);
void halve_band(int32_t y);
void darken_caption_band();
void reset_scene_gpu_state();
void begin_caption_scope();
void end_caption_scope();
