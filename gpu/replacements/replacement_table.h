// The GPU path's replacements of 19 guest functions and the glue that calls
// guest code from them.
// Thread-safety: installed on the main thread before guest code runs; the
// replacements run on the thread of their caller.
#pragma once

#include <cstdint>

#include "runtime/cpu/dispatch.h"

struct GpuReplacementRow {
    uint32_t va;
    LiftedFn replacement;
};
inline constexpr uint32_t GPU_REPLACEMENT_COUNT = 19;
extern const GpuReplacementRow gpu_replacement_table[GPU_REPLACEMENT_COUNT];

LiftedFn find_guest_function(uint32_t va);
// Calls the guest function at target as a guest call from return_address
// would; the callee's registers stay.
void call_guest(uint32_t target, uint32_t return_address);

void replace_ui_blit(uint32_t va);
void replace_sprite_blit();
void replace_sprite_blit_variant();
void replace_second_blit();
void replace_object_list_draw();
void replace_scene_render(int variant);
void replace_scene_render_a();
void replace_scene_render_b();
void replace_background_dim();
void replace_screen_op8();
void replace_caption_band();
void replace_surface_release();
void replace_scene_reset();
void replace_caption_scope();
void replace_fill();
void replace_masked_blit();
void replace_fog_update();
void replace_line_draw();
void replace_tag_special_nodes();
void replace_palette_update();
