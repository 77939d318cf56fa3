/*
 * Runs 2D operations on targets that keep two colour images, where the shader reads the current
 * image and writes the other, which then becomes current. A target's differs rectangle records
 * where the two disagree, so that only this part needs copying before a partial write. Operations
 * that can be confined to a rectangle, or that overwrite everything from elsewhere, are queued as
 * draws in layer->pending, grouped in levels that alternate between the images. Lines and the
 * remaining whole-target operations are recorded at once in a pass of their own.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/front/graphics_log.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/scene.h"

namespace {

// One block serves queued and immediate draws. line_points has three uses: the end points of a
// line, the atlas origin of a packed source, or the source canvas rectangle of a canvas-to-canvas
// copy.
struct DrawParams {
    float draw_rect[4];
    float canvas[4];
    float dimensions[4];
    int32_t operation[4];
    int32_t line_points[4];
};
static_assert(sizeof(DrawParams) == 80);

// Kinds that read a packed source. The answer decides the source check, the atlas origin in
// line_points and the texture bound in slot 2.
bool is_packed_kind(int32_t kind) { return kind == 1 || kind == 2 || kind == 6 || kind == 9 || kind == 10; }

}  // namespace

// Null line_points means a rectangle operation; otherwise they hold x0, y0, x1, y1 and the op
// describes the line's bounding box. Returns 1 when the operation was queued, recorded or found to
// change nothing, and 0 when it was refused.
int gpu_run_2d_operation(GpuLayer* layer, const ScreenOp* op, const int32_t* line_points) {
    if (!layer || !op) return 0;
    GpuResource* target = gpu_lookup_handle(layer, op->target);
    if (!target || !target->is_target) return gpu_layer_fail(layer, "2D target is stale or not a target");
    if (op->kind < 0 || op->kind > 10 || op->format < 0 || op->format > 1)
        return gpu_layer_fail(layer, "unknown 2D operation/format");
    if (op->width < 0 || op->height < 0) return gpu_layer_fail(layer, "negative 2D extent");
    GpuResource* lookup = nullptr;
    if (op->kind == 10) {
        lookup = gpu_lookup_handle(layer, op->lookup);
        if (!lookup || !lookup->packed || lookup->width != 256 || lookup->height != 28)
            return gpu_layer_fail(layer, "lookup blend requires a 256x28 packed table snapshot");
    }
    // Stays null for kinds that read no source. Each later use of source sits behind a test of the
    // same kinds, which must be kept in step with these.
    GpuResource* source = nullptr;
    if (op->kind == 4 || op->kind == 5) {
        source = gpu_lookup_handle(layer, op->source);
        if (!source || !source->is_target) return gpu_layer_fail(layer, "copy requires a GPU source target");
    }
    if (is_packed_kind(op->kind)) {
        source = gpu_lookup_handle(layer, op->source);
        if (!source || !source->packed || source->width < op->width || source->height < op->height)
            return gpu_layer_fail(layer, "packed source is stale or too small");
    }
    if (op->kind == 5 && op->value > 3) return gpu_layer_fail(layer, "invalid dim level");

    const bool line = line_points != nullptr;
    const bool carry = op->kind == 4 && op->canvas_to_canvas;
    // The copy maps one letterboxed canvas onto the other, so the physical sizes may differ but
    // the logical sizes must agree.
    if (carry && (source->logical_width != target->logical_width || source->logical_height != target->logical_height))
        return gpu_layer_fail(layer, "canvas copy between different logical sizes");
    // A line is drawn straight onto the current image. Anything else writes the other one: with
    // current at 0 the destination is image 1.
    SDL_GPUTexture* destination = target->images[line ? target->current : 1 - target->current].image;

    DrawParams params{};
    params.draw_rect[0] = float(op->x);
    params.draw_rect[1] = float(op->y);
    params.draw_rect[2] = float(op->width);
    params.draw_rect[3] = float(op->height);
    LetterboxRect canvas{0, 0, target->width, target->height};
    if (!op->full_canvas)
        canvas = fit_letterbox_rect(target->width, target->height, target->logical_width, target->logical_height);
    params.canvas[0] = float(canvas.x);
    params.canvas[1] = float(canvas.y);
    params.canvas[2] = float(canvas.width);
    params.canvas[3] = float(canvas.height);
    params.dimensions[0] = float(target->width);
    params.dimensions[1] = float(target->height);
    params.dimensions[2] = float(target->logical_width);
    params.dimensions[3] = float(target->logical_height);
    // Codes 11 and 12 lie outside the accepted kinds 0 to 10, so a caller cannot request them
    // through op->kind.
    params.operation[0] = line ? 11 : carry ? 12 : op->kind;
    params.operation[1] = int32_t(op->value);
    params.operation[2] = op->format;
    params.operation[3] = layer->flip_vertical;
    if (line)
        for (int i = 0; i < 4; ++i) params.line_points[i] = line_points[i];
    if (is_packed_kind(op->kind)) {
        // Where the source's texels start in its texture (the upload atlas's).
        params.line_points[0] = source->atlas_x;
        params.line_points[1] = source->atlas_y;
    }
    // This cannot overwrite an atlas origin, since a carry is kind 4 and that is not a packed
    // kind.
    if (carry) {
        const LetterboxRect from =
            fit_letterbox_rect(source->width, source->height, source->logical_width, source->logical_height);
        params.line_points[0] = from.x;
        params.line_points[1] = from.y;
        params.line_points[2] = from.width;
        params.line_points[3] = from.height;
    }

    // The pixels the operation may change: every kind but 4, 5 and 6 keeps
    // the pixels outside its rectangle. A pixel is inside when its centre
    // maps into the rectangle; a boundary within a hundredth of a pixel of a
    // centre counts that pixel in, which covers the shader's rounding.
    const bool whole = !line && (layer->whole_passes || op->kind == 4 || op->kind == 5 || op->kind == 6 ||
                                 layer->flip_vertical);
    // Left, top, right and bottom in target pixels, with right and bottom exclusive. All zeros is
    // the empty rectangle, which an operation of zero width or height keeps.
    int32_t changes[4] = {0, 0, 0, 0};
    if (!whole && op->width > 0 && op->height > 0) {
        const double cx = canvas.x, cy = canvas.y, cw = canvas.width, ch = canvas.height;
        const double W = target->width, H = target->height;
        const double LW = target->logical_width, LH = target->logical_height;
        double left, top, right, bottom;
        if (line) {
            // A line's box is rounded outward so that partly covered pixels stay inside the
            // scissor. With a canvas 1000 wide at 0 and a logical width of 640, x 3 and width 2
            // span 4.6875 to 7.8125, giving 4 to 8. Adding in double keeps x plus width from
            // overflowing an int32.
            left = std::clamp(std::floor(cx + op->x * cw / LW), 0.0, W);
            top = std::clamp(std::floor(cy + op->y * ch / LH), 0.0, H);
            right = std::clamp(std::ceil(cx + (double(op->x) + op->width) * cw / LW), left, W);
            bottom = std::clamp(std::ceil(cy + (double(op->y) + op->height) * ch / LH), top, H);
        } else {
            constexpr double slack = 0.01;
            // Pixel i has its centre at i + 0.5, so the first one inside is the edge minus 0.5,
            // rounded up. The span 4.6875 to 7.8125 gives 5 to 8: centre 4.5 is outside and 7.5 is
            // inside. The slack is subtracted on the left and added on the right, so it widens the
            // box both ways.
            left = std::clamp(std::ceil(cx + op->x * cw / LW - 0.5 - slack), 0.0, W);
            top = std::clamp(std::ceil(cy + op->y * ch / LH - 0.5 - slack), 0.0, H);
            // Using left as the lower bound keeps right from falling below it, so a rectangle
            // beside the target becomes empty, not inverted.
            right = std::clamp(std::ceil(cx + (double(op->x) + op->width) * cw / LW - 0.5 + slack), left, W);
            bottom = std::clamp(std::ceil(cy + (double(op->y) + op->height) * ch / LH - 0.5 + slack), top, H);
        }
        changes[0] = int32_t(left);
        changes[1] = int32_t(top);
        changes[2] = int32_t(right);
        changes[3] = int32_t(bottom);
    }
    // Copies, dims and the opaque kind with its black surround write every
    // pixel whatever it held: they go into the pending pass as one draw over
    // the whole target, so what follows on their pixels may share their pass.
    // Not from the target itself: its pending pass would read the image it
    // writes.
    const bool fold = !line && !layer->whole_passes && !layer->flip_vertical &&
                      (op->kind == 6 || ((op->kind == 4 || op->kind == 5) && op->source != op->target));
    // The rectangle is widened to the full target because these operations also write the pixels
    // around their own rectangle.
    if (fold) {
        changes[0] = changes[1] = 0;
        changes[2] = target->width;
        changes[3] = target->height;
    }
    const bool changes_pixels = changes[0] < changes[2] && changes[1] < changes[3];
    // Edges are exclusive, so rectangles that only touch do not overlap: one ending at x 10 and
    // one starting at x 10 may share a level.
    const auto overlap = [&](const std::array<int32_t, 4>& r) {
        return r[0] < changes[2] && changes[0] < r[2] && r[1] < changes[3] && changes[1] < r[3];
    };
    SDL_GPUTexture* packed_texture = is_packed_kind(op->kind) ? source->images[0].image : layer->placeholder_packed.image;
    SDL_GPUTexture* lookup_texture = op->kind == 10 ? lookup->images[0].image : layer->placeholder_packed.image;
    PendingPass& pending = layer->pending;

    // Kinds 4, 5 and 6 count as whole yet enter here when they fold. What falls through to the
    // immediate pass is a line, a copy or dim of the target onto itself, or a whole operation
    // under whole_passes or flip_vertical.
    if ((!whole || fold) && !line) {
        PendingDraw draw{};
        // Chosen from the shader code in params and not from op->kind, so that a canvas copy is
        // looked up as 12.
        draw.program = direct_draw_program(params.operation[0], op->format);
        std::memcpy(draw.params, &params, sizeof(params));
        // Slot 0 is not filled in, because which of the target's images the draw reads depends on
        // the level it lands in.
        draw.textures[1] = (op->kind == 4 || op->kind == 5) ? source->images[source->current].image
                                                             : layer->placeholder_colour.image;
        draw.textures[2] = packed_texture;
        draw.textures[3] = lookup_texture;
        std::copy(changes, changes + 4, draw.scissor);
        // Each pixel of its quad the texel or left as it is (the batched
        // stages discard), whatever the pixel below holds.
        const bool blends = (op->kind == 1 && (source->mixes & 1)) || (op->kind == 10 && source->mixes);
        draw.may_overlap = fold || ((op->kind == 3 || op->kind == 9 || op->kind == 1 || op->kind == 10) && !blends &&
                                    gpu_pending_batchable(draw));
        draw.alone = fold;
        if (op->kind == 4 || op->kind == 5) layer->counters.operation_copies += 1;
        // Joins the pending pass, in the first of its levels after every one
        // holding an operation on these pixels: a level reads the image the
        // one before it left, so each operation reads what the one before it
        // on its pixels left there. One that may overlap goes into the last
        // such level itself, drawn after what is there.
        if (pending.target == op->target && changes_pixels) {
            // The scan runs through all levels, so the last hit decides. With two levels and a hit
            // only in level 0, a draw that may overlap goes into level 0 and another into level 1;
            // a hit in level 1 sends the latter to a new level 2. Without a hit it goes into level
            // 0.
            size_t level = 0;
            for (size_t k = 0; k < pending.levels.size(); ++k)
                if (std::any_of(pending.levels[k].rects.begin(), pending.levels[k].rects.end(), overlap))
                    level = draw.may_overlap ? k : k + 1;
            // Each added level writes the opposite image, so current flips. The old difference is
            // cleared first because from now on only the new last level's draws make the images
            // differ.
            if (level == pending.levels.size()) {
                pending.levels.emplace_back();
                target->current = 1 - target->current;
                target->differs[0] = target->differs[1] = target->differs[2] = target->differs[3] = 0;
            }
            pending.levels[level].draws.push_back(draw);
            pending.levels[level].rects.push_back({changes[0], changes[1], changes[2], changes[3]});
            // The two images differ, once it is drawn, where its last level drew.
            if (level + 1 == pending.levels.size()) gpu_target_differs(target, changes);
            layer->counters.operations += 1;
            return 1;
        }
        // layer->pending holds one pass for one target. The held one must be recorded before the
        // code below replaces its levels, or its draws would be lost.
        gpu_record_pending(layer);
        // A new pass: first the scratch image is brought up to date where it
        // is behind, by a copy.
        const int32_t* d = target->differs;
        // Only the part where the images disagree is copied: differs of 10, 10, 30, 20 copies 20
        // by 10 pixels. A folded draw overwrites the whole destination and needs no copy.
        if (!fold && d[0] < d[2] && d[1] < d[3]) {
            SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(gpu_layer_upload_commands(layer));
            if (!copy) GPU_LOG_ERROR(GPU_LOG_COPY_PASS_FAILED);
            SDL_GPUTextureLocation from{};
            from.texture = target->images[target->current].image;
            from.x = uint32_t(d[0]);
            from.y = uint32_t(d[1]);
            SDL_GPUTextureLocation to = from;
            to.texture = destination;
            SDL_CopyGPUTextureToTexture(copy, &from, &to, uint32_t(d[2] - d[0]), uint32_t(d[3] - d[1]), 1, false);
            SDL_EndGPUCopyPass(copy);
        }
        if (changes_pixels) {
            pending.target = op->target;
            pending.images[0] = target->images[0].image;
            pending.images[1] = target->images[1].image;
            // Taken before the swap below, so it names the image that the first level reads.
            pending.current = target->current;
            pending.levels.assign(1, PendingLevel{});
            pending.levels[0].draws.push_back(draw);
            pending.levels[0].rects.push_back({changes[0], changes[1], changes[2], changes[3]});
        }
        // The swap happens even if no pixel changes. The images are equal by then, so either may
        // be current, and differs becomes the empty rectangle.
        target->current = 1 - target->current;
        std::copy(changes, changes + 4, target->differs);
        layer->counters.operations += 1;
        return 1;
    }

    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = destination;
    // A whole operation replaces each pixel, so the old contents need not be loaded. A line must
    // load them, since it keeps the pixels it does not touch.
    colour.load_op = whole ? SDL_GPU_LOADOP_DONT_CARE : SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
    SDL_BindGPUGraphicsPipeline(pass, layer->draw_pipeline[direct_draw_program(params.operation[0], op->format)]);
    if (line) {
        SDL_Rect rect{changes[0], changes[1], changes[2] - changes[0], changes[3] - changes[1]};
        SDL_SetGPUScissor(pass, &rect);
    }
    SDL_GPUTextureSamplerBinding bindings[4] = {
        {line ? layer->placeholder_colour.image : target->images[target->current].image, layer->point_sampler},
        {(op->kind == 4 || op->kind == 5) ? source->images[source->current].image : layer->placeholder_colour.image,
         layer->point_sampler},
        {packed_texture, layer->point_sampler},
        {lookup_texture, layer->point_sampler},
    };
    SDL_BindGPUFragmentSamplers(pass, 0, bindings, 4);
    SDL_PushGPUFragmentUniformData(commands, 0, &params, sizeof(params));
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
    layer->counters.draws += 1;
    // A line changed the current image in place, so only its box is reported as different. Other
    // operations wrote the second image, which becomes current, and the two are taken to differ
    // everywhere.
    if (line) {
        gpu_target_differs(target, changes);
    } else {
        target->current = 1 - target->current;
        target->differs[0] = target->differs[1] = 0;
        target->differs[2] = target->width;
        target->differs[3] = target->height;
    }
    layer->counters.operations += 1;
    if (op->kind == 4 || op->kind == 5) layer->counters.operation_copies += 1;
    return 1;
}

int gpu_run_screen_op(GpuLayer* layer, const ScreenOp* op) { return gpu_run_2d_operation(layer, op, nullptr); }

// Passes a line on as a kind 3 operation whose rectangle is its bounding box. From (10, 5) to (4,
// 9) the box starts at (4, 5) and measures 7 by 5; the added 1 counts both end pixels, so a single
// point gives 1 by 1.
int gpu_draw_line(GpuLayer* layer, GpuHandle target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint16_t colour, int32_t format) {
    if (!layer) return 0;
    // The limit keeps the differences below at 65534 or less, well within an int32.
    for (int32_t v : {x0, y0, x1, y1})
        if (v < -32767 || v > 32767) return gpu_layer_fail(layer, "line coordinate outside supported integer range");
    ScreenOp op;
    op.kind = 3;
    op.target = target;
    op.x = std::min(x0, x1);
    op.y = std::min(y0, y1);
    op.width = std::abs(x1 - x0) + 1;
    op.height = std::abs(y1 - y0) + 1;
    op.format = format;
    op.value = colour;
    // The end points keep the caller's order, unlike the box, which is sorted.
    const int32_t points[4] = {x0, y0, x1, y1};
    return gpu_run_2d_operation(layer, &op, points);
}
