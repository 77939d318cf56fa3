/*
 * Turns the game's dim, band-halving and caption-band effects into ScreenOps on the surface that a
 * guest control word names as the draw target. Each effect opens a RendererOperation, lets the
 * target follow the window, and only then fills in the op, with sizes in the surface's logical
 * pixels. The other functions drop what a location or a caption leaves behind. Caption scopes form
 * a stack, so an end without a begin stops the program.
 */
#include "gpu/ops/screen_ops.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/material_cache.h"

namespace {

constexpr uint32_t CURRENT_DRAW_TARGET_VA = 0x5E549C;
constexpr uint32_t BACKGROUND_CURRENT_VA = 0x5E1090;
constexpr uint32_t BACKGROUND_ALLOCATED_VA = 0x5E1094;
constexpr uint32_t BACKGROUND_COPY_END_VA = 0x5E1098;
constexpr uint32_t UI_SCALE_VA = 0x4A2F1D;

GpuSurface& draw_target() { return require_gpu_surface(read_renderer_control(CURRENT_DRAW_TARGET_VA)); }

}  // namespace

void dim_background(uint32_t level) {
    RendererOperation scope;
    GpuSurface& T = draw_target();
    GpuSurface& B = require_gpu_surface(read_renderer_control(BACKGROUND_CURRENT_VA));
    resize_output_target(T);
    if (level >= 4) fatal("invalid background dim level");
    // The dim reads the whole buffer onto the whole target: both at one size.
    resize_output_target(B);
    ScreenOp op;
    op.kind = 5;
    op.target = T.target;
    op.source = B.target;
    op.width = T.width;
    op.height = T.height;
    op.format = T.format;
    op.value = level;
    op.full_canvas = 1;
    op.submit();
    // The end counts logical 16-bit pixels: for 640 by 480 it is the buffer's base plus 614400
    // bytes, whatever size the window has.
    write_ui_metadata_u32(BACKGROUND_COPY_END_VA, B.base + uint32_t(T.width) * uint32_t(T.height) * 2);
    write_ui_metadata_u32(BACKGROUND_CURRENT_VA, read_renderer_control(BACKGROUND_ALLOCATED_VA));
}

void halve_band(int32_t y) {
    RendererOperation scope;
    GpuSurface& T = draw_target();
    resize_output_target(T);
    ScreenOp op;
    op.kind = 8;
    op.target = T.target;
    op.y = y;
    op.width = T.width;
    op.height = T.width < 640 ? 9 : 16;
    op.format = T.format;
    op.submit();
    // The game halves two pixels per access: on an odd width each row runs
    // one pixel into the next, so the band ends with that many pixels of the
    // row below it.
    if (T.width % 2 == 1) {
        // On a width of 639 with y at 7, nine rows end at row 16, whose first 9 pixels the tail
        // halves. A negative y counts only the rows on the screen, and the 64-bit sum keeps a
        // large y from overflowing.
        const int32_t first = std::max(y, 0);
        const int32_t rows = std::min<int64_t>(int64_t(y) + op.height, T.height) - first;
        if (rows > 0 && first + rows < T.height) {
            ScreenOp tail = op;
            tail.y = first + rows;
            tail.width = rows;
            tail.height = 1;
            tail.submit();
        }
    }
}

void darken_caption_band() {
    RendererOperation scope;
    GpuSurface& T = draw_target();
    const int32_t s = int32_t(read_renderer_control(UI_SCALE_VA));
    // The scale divides both band values, so zero must stop here. A scale of 2 gives 66 rows from
    // row 32, a scale of 3 gives 44 from row 21.
    if (s <= 0) fatal("invalid caption scale");
    resize_output_target(T);
    ScreenOp op;
    op.kind = 7;
    op.target = T.target;
    op.y = 64 / s;
    op.width = T.width;
    op.height = 132 / s;
    op.format = T.format;
    op.submit();
}

void reset_scene_gpu_state() {
    RendererOperation scope;
    RendererFront& front = renderer_front();
    front.dos_palette_pages.clear();
    front.dos_palettes.clear();
    if (!front.gpu_layer) return;
    material_cache_reset(&front.material_cache, front.gpu_layer);
    // Unregistering takes entries out of front.surfaces, so the bases are gathered first and the
    // loop over the map stays valid.
    std::vector<uint32_t> masks;
    for (const auto& [base, surface] : front.surfaces)
        if (surface.shadow_mask) masks.push_back(base);
    for (uint32_t base : masks) unregister_gpu_surface(base);
}

void begin_caption_scope() {
    RendererFront& front = renderer_front();
    front.caption_scopes.emplace_back();
    std::fprintf(stderr, "[direct] caption_scope=begin depth=%zu\n", front.caption_scopes.size());
}

void end_caption_scope() {
    RendererOperation scope;
    RendererFront& front = renderer_front();
    if (front.caption_scopes.empty()) fatal("caption scope underflow");
    // Only the innermost scope's mirrors go; those of an outer scope stay until it ends.
    const std::vector<uint32_t> mirrors = front.caption_scopes.back();
    for (uint32_t base : mirrors) unregister_gpu_surface(base);
    front.caption_scopes.pop_back();
    std::fprintf(stderr, "[direct] caption_scope=end depth=%zu\n", front.caption_scopes.size());
}
