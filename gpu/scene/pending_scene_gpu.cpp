#include "gpu/scene/pending_scene_gpu.h"

#include "gpu/scene/guest_access.h"

// PLACEHOLDER: no scene is captured yet; the target keeps what the 2D
// operations drew.
void prepare_callback_scene(uint32_t, uint32_t, bool, uint32_t) {}

// PLACEHOLDER: no scene is drawn yet (`scenes` stays 0).
void draw_callback_scene(uint32_t, uint32_t, bool, uint32_t, uint32_t) {}

// PLACEHOLDER: the collector finds no triangles, so the 3D-card frame reads
// none rather than last frame's.
void run_collector(uint32_t) {
    write_ui_metadata_u32(0x6808E4, 0);
    write_ui_metadata_u32(0x6808E8, 0);
}
