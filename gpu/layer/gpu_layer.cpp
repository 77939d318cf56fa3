/*
 * Owns the GPU side of a renderer built on SDL's GPU API: at most one open command buffer,
 * generation-checked handles to textures and targets, uploads through a staging buffer, and the
 * recording of queued 2D draws. Ordinary uploads are recorded at once, while atlas texels and 2D
 * draws wait on the layer until something such as gpu_layer_commands, a submit or the end of the
 * frame forces them out, atlas copies first because the draws may sample them. Released resources
 * wait in a deferred list and reach the reuse pools only after the pending draws are recorded, so
 * an upload cannot overwrite what those draws read. gpu_layer_end_frame recycles buffers, restarts
 * the atlas and cycles staging; gpu_layer_shutdown submits, waits for the GPU and then releases
 * what the layer holds.
 */
#include "gpu/layer/gpu_layer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "gpu/front/graphics_log.h"

// Overwrites every field without releasing anything, so it is for a layer that owns no GPU objects
// yet.
void gpu_layer_context_init(GpuLayer* layer) { *layer = GpuLayer{}; }

// The returned 0 serves two kinds of caller: a failure code where an int is returned, and the null
// handle where a GpuHandle is, since gpu_insert_resource never hands out 0.
int gpu_layer_fail(GpuLayer* layer, const char* message) {
    layer->error_text = message;
    return 0;
}

// Both sides must lie in 1..GPU_MAX_IMAGE_SIZE, the maximum included. Callers lean on this before
// they divide by height or cast a side to an unsigned type.
bool gpu_check_limits(const GpuLayer*, int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= GPU_MAX_IMAGE_SIZE && height <= GPU_MAX_IMAGE_SIZE;
}

void gpu_resource_init(GpuResource* row) { *row = GpuResource{}; }

// Gives the open command buffer, acquiring one on first use after a submit, and leaves pending
// draws and atlas copies alone. Uploads use it so that they land ahead of the pending 2D pass
// without forcing it out; the recording functions below use it because gpu_layer_commands would
// call back into them.
SDL_GPUCommandBuffer* gpu_layer_upload_commands(GpuLayer* layer) {
    if (!layer->commands) {
        layer->commands = SDL_AcquireGPUCommandBuffer(layer->device);
        if (!layer->commands) GPU_LOG_ERROR(GPU_LOG_COMMAND_BUFFER_ACQUISITION_FAILED);
    }
    return layer->commands;
}

// For work that must come after everything queued so far, such as a render pass or a download:
// atlas copies and the pending 2D pass are recorded into the buffer before it is returned.
SDL_GPUCommandBuffer* gpu_layer_commands(GpuLayer* layer) {
    SDL_GPUCommandBuffer* commands = gpu_layer_upload_commands(layer);
    gpu_record_atlas_copies(layer);
    if (layer->pending.target) gpu_record_pending(layer);
    return commands;
}

namespace {

// The fields of a 2D draw's parameters (screen_ops.cpp's DrawParams).
struct PendingParams {
    float draw_rect[4];
    float canvas[4];
    float dimensions[4];
    int32_t operation[4];
    int32_t line_points[4];
};
// PendingDraw::params is copied byte for byte both into this struct and into the fragment
// uniforms. The assert catches a change of size only; a change in the order of fields has to be
// made on both sides by hand.
static_assert(sizeof(PendingParams) == sizeof(PendingDraw::params));

// Copies the bytes out instead of casting the pointer, which keeps clear of the aliasing and
// alignment rules.
PendingParams params_of(const PendingDraw& d) {
    PendingParams p;
    std::memcpy(&p, d.params, sizeof(p));
    return p;
}

// One draw call has one pipeline and one set of four bound textures, so both must match.
// plan_level sets textures[0] to the same image throughout a level beforehand, which leaves the
// other three to decide.
bool same_batch(const PendingDraw& a, const PendingDraw& b) {
    return a.program == b.program && std::equal(a.textures, a.textures + 4, b.textures);
}

}  // namespace

// True when the canvas starts at 0,0 and fills the whole target, for example canvas {0, 0, 640,
// 480} with dimensions {640, 480, 640, 480}, and operation[3] is 0. Batched quads are placed from
// dimensions alone and share one uniform block, so a draw with another canvas has to go by itself.
bool gpu_pending_batchable(const PendingDraw& d) {
    const PendingParams p = params_of(d);
    return p.canvas[0] == 0.0f && p.canvas[1] == 0.0f && p.canvas[2] == p.dimensions[0] &&
           p.canvas[3] == p.dimensions[1] && p.dimensions[2] == p.dimensions[0] &&
           p.dimensions[3] == p.dimensions[1] && p.operation[3] == 0;
}

namespace {

// One level of the pending pass as draws in the order they are recorded:
// runs of operations that share a draw (program and textures, each a quad of
// its own pixels) and operations alone; and where its corners start.
struct LevelItem {
    // Decides both whether plan_level emits corners for the item and whether record_level consumes
    // them, so it must not change once the corners are written.
    bool batched = false;
    // Indices into the level's draws, in the order they are drawn. An item is created just before
    // its first index is added, so members[0] exists.
    std::vector<size_t> members;
};
struct LevelPlan {
    std::vector<LevelItem> items;
    // Counted in vertices, not bytes, from the start of the buffer that all levels share.
    uint32_t first_vertex = 0;
};

// Scissors are left, top, right, bottom with right and bottom exclusive, so rectangles that only
// share an edge do not overlap: {0, 0, 10, 10} and {10, 0, 20, 10} give false because 10 < 10
// fails.
bool draws_overlap(const PendingDraw& a, const PendingDraw& b) {
    return a.scissor[0] < b.scissor[2] && b.scissor[0] < a.scissor[2] && a.scissor[1] < b.scissor[3] &&
           b.scissor[1] < a.scissor[3];
}

// Works in three steps: group the draws into items, turn lone batched draws back into plain ones
// where that is allowed, then append six corners for each draw still batched. The corners come
// last because record_level walks the items in the same order and counts vertices along the way.
LevelPlan plan_level(std::vector<PendingDraw>& draws, SDL_GPUTexture* previous, std::vector<BatchVertex>& corners) {
    LevelPlan plan;
    plan.first_vertex = uint32_t(corners.size());
    // Every draw of a level reads the image as it was before the level, not the result of a
    // neighbour in the same level. It has to be set before same_batch compares textures.
    for (PendingDraw& d : draws) d.textures[0] = previous;
    // An operation joins the last run it can share a draw with when none of
    // the draws after that run touches its pixels: those on the same pixels
    // keep their order, which only operations that may overlap have.
    for (size_t i = 0; i < draws.size(); ++i) {
        const PendingDraw& d = draws[i];
        // Equal to the item count means that no run was found and a new item is needed.
        size_t into = plan.items.size();
        const bool batched = !d.alone && gpu_pending_batchable(d);
        if (batched) {
            // Searches backwards from the newest item. With items [A1] [B1] and a new A2 that
            // misses B1, A2 moves past B1 and joins A1; if it touches B1 the search stops there
            // and A2 starts an item of its own after B1.
            for (size_t k = plan.items.size(); k-- > 0;) {
                const LevelItem& item = plan.items[k];
                // Tested before the overlap, since joining a run is fine even when the draw
                // overlaps its members: primitives within one draw call keep their order.
                if (item.batched && same_batch(draws[item.members[0]], d)) {
                    into = k;
                    break;
                }
                if (std::any_of(item.members.begin(), item.members.end(),
                                [&](size_t m) { return draws_overlap(draws[m], d); }))
                    break;
            }
        }
        if (into == plan.items.size()) {
            plan.items.emplace_back();
            plan.items.back().batched = batched;
        }
        plan.items[into].members.push_back(i);
    }
    // A draw alone keeps its own full-target draw when no draw before it in
    // the level touches its pixels (that draw writes the old pixel where it
    // leaves one).
    for (size_t k = 0; k < plan.items.size(); ++k) {
        LevelItem& item = plan.items[k];
        if (!item.batched || item.members.size() != 1) continue;
        const PendingDraw& d = draws[item.members[0]];
        // Looks at the items in their final order, so draws that were moved forward into an
        // earlier run count as coming before this one.
        bool after_overlap = false;
        for (size_t j = 0; j < k && !after_overlap; ++j)
            after_overlap = std::any_of(plan.items[j].members.begin(), plan.items[j].members.end(),
                                        [&](size_t m) { return draws_overlap(draws[m], d); });
        item.batched = after_overlap;
    }
    for (const LevelItem& item : plan.items) {
        if (!item.batched) continue;
        for (size_t i : item.members) {
            const PendingDraw& d = draws[i];
            const PendingParams params = params_of(d);
            const float W = params.dimensions[0], H = params.dimensions[1];
            // Pixel edges to clip space, which runs from -1 to 1. With W = 640, a scissor from 160
            // to 320 gives x0 = -0.5 and x1 = 0.
            const float x0 = 2.0f * float(d.scissor[0]) / W - 1.0f, x1 = 2.0f * float(d.scissor[2]) / W - 1.0f;
            // Clip space has y pointing up while pixels count downwards, hence the flipped sign.
            // With H = 480, a scissor from 120 to 360 gives y0 = 0.5 and y1 = -0.5.
            const float y0 = 1.0f - 2.0f * float(d.scissor[1]) / H, y1 = 1.0f - 2.0f * float(d.scissor[3]) / H;
            BatchVertex v{};
            // A run pushes only its first member's params as uniforms, so the values that differ
            // from draw to draw travel in the vertices: the rectangle, operation[1] and the first
            // two line points.
            std::copy(params.draw_rect, params.draw_rect + 4, v.rect);
            v.extra[0] = params.operation[1];
            v.extra[1] = params.line_points[0];
            v.extra[2] = params.line_points[1];
            // Two triangles that share the diagonal from top right to bottom left. record_level
            // relies on exactly six vertices for each member.
            for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}}) {
                v.position[0] = x;
                v.position[1] = y;
                corners.push_back(v);
            }
        }
    }
    return plan;
}

// The level's draws into destination; vertices holds its corners (null: each
// goes alone, which only levels of apart operations may).
void record_level(GpuLayer* layer, const std::vector<PendingDraw>& draws, const LevelPlan& plan,
                  SDL_GPUBuffer* vertices, SDL_GPUTexture* destination) {
    SDL_GPUCommandBuffer* commands = gpu_layer_upload_commands(layer);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = destination;
    // The level covers only part of the target, so the pixels already in destination must be kept.
    // gpu_record_pending brings them up to date before the later levels.
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
    const auto bind = [&](const PendingDraw& d) {
        SDL_GPUTextureSamplerBinding bindings[4];
        // Slot 0 is the previous image set by plan_level. It must differ from destination, because
        // a texture cannot be sampled while it is the colour target of the same pass.
        for (int i = 0; i < 4; ++i) bindings[i] = {d.textures[i], layer->point_sampler};
        SDL_BindGPUFragmentSamplers(pass, 0, bindings, 4);
        SDL_PushGPUFragmentUniformData(commands, 0, d.params, sizeof(d.params));
    };
    if (vertices) {
        const SDL_GPUBufferBinding binding{vertices, 0};
        SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
    }
    // The pipeline last bound in this pass, kept to skip binding it again when neighbouring items
    // share it.
    SDL_GPUGraphicsPipeline* bound = nullptr;
    const auto use = [&](SDL_GPUGraphicsPipeline* pipeline) {
        if (pipeline != bound) SDL_BindGPUGraphicsPipeline(pass, pipeline);
        bound = pipeline;
    };
    // Moves on by the vertices of each batched item, in the order in which plan_level wrote them.
    uint32_t vertex = plan.first_vertex;
    for (const LevelItem& item : plan.items) {
        const PendingDraw& first = draws[item.members[0]];
        if (item.batched && vertices) {
            const PendingParams params = params_of(first);
            // The scissor stays set for the rest of the pass, so a batch has to widen it again
            // after a plain draw. Its quads already stop at their own pixels.
            const SDL_Rect whole{0, 0, int(params.dimensions[0]), int(params.dimensions[1])};
            SDL_SetGPUScissor(pass, &whole);
            use(layer->batch_pipeline[first.program]);
            bind(first);
            const uint32_t count = uint32_t(item.members.size() * 6);
            SDL_DrawGPUPrimitives(pass, count, 1, vertex, 0);
            vertex += count;
            layer->counters.draws += 1;
            continue;
        }
        // Without a batch each operation draws three vertices with no per-draw corners, and the
        // scissor alone limits it to its pixels. SDL_Rect takes a width and a height, hence the
        // subtractions.
        for (size_t i : item.members) {
            const PendingDraw& d = draws[i];
            use(layer->draw_pipeline[d.program]);
            SDL_Rect rect{d.scissor[0], d.scissor[1], d.scissor[2] - d.scissor[0], d.scissor[3] - d.scissor[1]};
            SDL_SetGPUScissor(pass, &rect);
            bind(d);
            SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
            layer->counters.draws += 1;
        }
    }
    SDL_EndGPURenderPass(pass);
}

}  // namespace

// Plans all levels, uploads their corners together, then records one render pass per level,
// alternating between the target's two images: each level reads the one and writes the other. With
// no target set it still closes an open atlas band, which gpu_layer_end_frame and
// gpu_upload_op_image depend on.
void gpu_record_pending(GpuLayer* layer) {
    gpu_record_atlas_copies(layer);
    PendingPass& p = layer->pending;
    if (!p.target) return;
    // Cleared first: the vertex upload below may not record it again.
    std::vector<PendingLevel> levels = std::move(p.levels);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    p.levels.clear();
    p.target = 0;
    // Every level's corners in one buffer, uploaded before the first pass.
    std::vector<BatchVertex> corners;
    // The image a level reads follows from its parity: with current = 1, level 0 reads image 1 and
    // writes image 0, level 1 reads image 0 and writes image 1. The loop below flips current in
    // the same step.
    std::vector<LevelPlan> plans;
    for (size_t k = 0; k < levels.size(); ++k)
        plans.push_back(plan_level(levels[k].draws, p.images[(p.current + k) % 2], corners));
    // Uploading needs a copy pass, and copy passes cannot be opened inside a render pass, so this
    // comes before the first level. Without batched draws there are no corners and no buffer.
    SDL_GPUBuffer* vertices =
        corners.empty()
            ? nullptr
            : gpu_make_vertex_buffer(layer, corners.data(), uint32_t(corners.size() * sizeof(BatchVertex)));
    uint32_t current = p.current;
    for (size_t k = 0; k < levels.size(); ++k) {
        // Level 0 gets no copy, so its destination must already match its source wherever the
        // level does not draw.
        if (k > 0) {
            // The image this level writes is behind where the last one drew.
            int32_t d[4] = {0, 0, 0, 0};
            // Gathers the bounding box of what the last level drew. Rects {10, 10, 20, 20} and
            // {30, 5, 40, 12} give {10, 5, 40, 20}, a copy of 30 by 15 texels from 10,5.
            for (const auto& r : levels[k - 1].rects) {
                // An empty box is replaced and not merged, otherwise its zeros would stretch the
                // result to the top-left corner.
                if (d[0] >= d[2]) {
                    std::copy(r.begin(), r.end(), d);
                    continue;
                }
                d[0] = std::min(d[0], r[0]);
                d[1] = std::min(d[1], r[1]);
                d[2] = std::max(d[2], r[2]);
                d[3] = std::max(d[3], r[3]);
            }
            SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(gpu_layer_upload_commands(layer));
            if (!copy) GPU_LOG_ERROR(GPU_LOG_COPY_PASS_FAILED);
            SDL_GPUTextureLocation from{};
            from.texture = p.images[current];
            from.x = uint32_t(d[0]);
            from.y = uint32_t(d[1]);
            // Source and destination share the same x and y, since the two images match texel for
            // texel.
            SDL_GPUTextureLocation to = from;
            to.texture = p.images[1 - current];
            SDL_CopyGPUTextureToTexture(copy, &from, &to, uint32_t(d[2] - d[0]), uint32_t(d[3] - d[1]), 1, false);
            SDL_EndGPUCopyPass(copy);
        }
        record_level(layer, levels[k].draws, plans[k], vertices, p.images[1 - current]);
        current = 1 - current;
    }
}

// A null layer, or one with nothing recorded, counts as success. The pending pass goes first
// because recording it may be what opens the command buffer.
bool gpu_layer_submit(GpuLayer* layer) {
    if (layer) gpu_record_pending(layer);
    if (!layer || !layer->commands) return true;
    SDL_GPUCommandBuffer* commands = layer->commands;
    // SDL does not allow a command buffer to be used after it is submitted, so the layer forgets
    // it and the next request acquires a new one.
    layer->commands = nullptr;
    layer->counters.submits += 1;
    if (!SDL_SubmitGPUCommandBuffer(commands)) GPU_LOG_ERROR(GPU_LOG_SUBMISSION_FAILED);
    return true;
}

// Submits even when nothing was recorded, since gpu_layer_commands opens a buffer if there is
// none. The caller owns the fence and has to release it.
SDL_GPUFence* gpu_layer_submit_with_fence(GpuLayer* layer) {
    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    layer->commands = nullptr;
    layer->counters.submits += 1;
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    if (!fence) GPU_LOG_ERROR(GPU_LOG_SUBMISSION_FAILED);
    return fence;
}

namespace {

constexpr uint32_t STAGING_MINIMUM = 4u << 20;
constexpr uint32_t STAGING_ALIGN = 256;
constexpr uint32_t VERTEX_BUFFER_MINIMUM = 64u << 10;

// The size class of a pooled packed upload: texels are fetched by position,
// so a larger texture serves.
int32_t size_class(int32_t v) {
    int32_t c = 8;
    while (c < v) c *= 2;
    return c;
}

// Doubles from minimum, so the result is a power of two only if minimum is one. It counts in 64
// bits because a 32-bit value could wrap to 0 and loop forever; where the doubled size no longer
// fits in 32 bits, v itself is returned.
uint32_t round_up_pow2(uint32_t v, uint32_t minimum) {
    uint64_t c = minimum;
    while (c < v) c *= 2;
    return c > std::numeric_limits<uint32_t>::max() ? v : uint32_t(c);
}

// Room for size bytes in the staging buffer, mapped; null after the logger
// ran. A frame's first map cycles the buffer, so bytes the GPU may still read
// are never written over.
uint8_t* stage_map(GpuLayer* layer, uint32_t size, uint32_t* offset) {
    // An open atlas band holds the buffer mapped and its tail reserved.
    if (layer->atlas_band) gpu_record_atlas_copies(layer);
    // Rounds the next free byte up to a multiple of 256: an offset of 1000 becomes 1024. The sum
    // is 64-bit so that it cannot wrap before the capacity check.
    const uint64_t at = (uint64_t(layer->staging_offset) + STAGING_ALIGN - 1) / STAGING_ALIGN * STAGING_ALIGN;
    // Growing starts from the old capacity, so the buffer never shrinks: a request of 5 MiB on a 4
    // MiB buffer makes one of 8 MiB. SDL frees the old buffer only once the GPU is done with it,
    // so copies already recorded from it still work.
    if (!layer->staging || size > layer->staging_capacity) {
        if (layer->staging) SDL_ReleaseGPUTransferBuffer(layer->device, layer->staging);
        const uint32_t capacity = round_up_pow2(size, std::max(STAGING_MINIMUM, layer->staging_capacity));
        SDL_GPUTransferBufferCreateInfo info{};
        info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
        info.size = capacity;
        layer->staging = SDL_CreateGPUTransferBuffer(layer->device, &info);
        if (!layer->staging) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_CREATION_FAILED);
        layer->counters.transfer_buffers_made += 1;
        layer->staging_capacity = capacity;
        layer->staging_offset = 0;
        layer->staging_cycle = false;
    } else if (at + size > layer->staging_capacity) {
        // No room is left behind the last bytes. Starting again at 0 needs a cycle, which has SDL
        // hand over fresh memory if recorded copies still use the old contents.
        layer->staging_offset = 0;
        layer->staging_cycle = true;
    } else {
        layer->staging_offset = uint32_t(at);
    }
    void* mapped = SDL_MapGPUTransferBuffer(layer->device, layer->staging, layer->staging_cycle);
    if (!mapped) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_MAP_FAILED);
    // Cycling is for one map only. Later maps go behind the bytes already written, and another
    // cycle would part them from what was staged since.
    layer->staging_cycle = false;
    *offset = layer->staging_offset;
    // Reserves the bytes at once. The caller must unmap and record its copy before the next
    // stage_map, which may replace layer->staging.
    layer->staging_offset += size;
    return static_cast<uint8_t*>(mapped) + *offset;
}

SDL_GPUCopyPass* begin_copy(GpuLayer* layer) {
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(gpu_layer_upload_commands(layer));
    if (!pass) GPU_LOG_ERROR(GPU_LOG_COPY_PASS_FAILED);
    return pass;
}

SDL_GPUTexture* make_texture(GpuLayer* layer, int32_t width, int32_t height, SDL_GPUTextureFormat format,
                             bool attachment) {
    // A depth texture is made as a target only and cannot be sampled; attachment matters for
    // colour formats alone.
    const bool depth = format == SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = format;
    info.usage = depth ? SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET
                       : (SDL_GPU_TEXTUREUSAGE_SAMPLER | (attachment ? SDL_GPU_TEXTUREUSAGE_COLOR_TARGET : 0));
    info.width = uint32_t(width);
    info.height = uint32_t(height);
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* texture = SDL_CreateGPUTexture(layer->device, &info);
    if (texture) layer->counters.textures_made += 1;
    return texture;
}

// Rows of 4-byte texels into the top-left corner of a texture.
void upload_rows(GpuLayer* layer, SDL_GPUTexture* texture, int32_t width, int32_t height, const void* pixels,
                 uint64_t pitch) {
    // Staged rows are packed tightly whatever the source pitch, so the padding between source rows
    // is neither copied nor uploaded.
    const size_t row_bytes = size_t(width) * 4;
    uint32_t offset = 0;
    uint8_t* to = stage_map(layer, uint32_t(row_bytes * size_t(height)), &offset);
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(to + size_t(r) * row_bytes, static_cast<const uint8_t*>(pixels) + r * pitch, row_bytes);
    // SDL wants the buffer unmapped before an upload from it is encoded.
    SDL_UnmapGPUTransferBuffer(layer->device, layer->staging);
    SDL_GPUCopyPass* pass = begin_copy(layer);
    SDL_GPUTextureTransferInfo from{layer->staging, offset, uint32_t(width), uint32_t(height)};
    SDL_GPUTextureRegion region{};
    region.texture = texture;
    region.w = uint32_t(width);
    region.h = uint32_t(height);
    region.d = 1;
    // No cycling: the upload takes its place in the command order, behind earlier recorded draws
    // that read a reused texture.
    SDL_UploadToGPUTexture(pass, &from, &region, false);
    SDL_EndGPUCopyPass(pass);
}

// GpuResource::mixes of packed texels.
uint8_t level_mixes(int32_t width, int32_t height, const void* pixels, uint64_t pitch) {
    uint32_t low = 0, high = 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + r * pitch);
        int32_t x = 0;
        // In blocks of a fixed length, which become vector code.
        for (; x + 16 <= width; x += 16)
            for (int32_t i = 0; i < 16; ++i) {
                const uint32_t level = row[x + i] >> 16;
                // One unsigned comparison covers both ends of 1..62: level 0 wraps to a huge
                // number and fails, 62 becomes 61 and passes, 63 becomes 62 and fails. The flags
                // are gathered without a branch or an early exit, which keeps the loop easy to
                // vectorise.
                low |= uint32_t(level - 1 < 62);
                high |= level >> 7;
            }
        for (; x < width; ++x) {
            const uint32_t level = row[x] >> 16;
            low |= uint32_t(level - 1 < 62);
            high |= level >> 7;
        }
    }
    return uint8_t((low != 0) | (high != 0) << 1);
}

}  // namespace

// Closes the open atlas band: unmaps the staging buffer and records the copy of the rows filled so
// far. It does nothing when no band is open, so it can be called freely before anything that reads
// the atlas or maps staging.
void gpu_record_atlas_copies(GpuLayer* layer) {
    if (!layer->atlas_band) return;
    layer->atlas_band = nullptr;
    constexpr uint32_t PITCH = uint32_t(GPU_ATLAS_SIZE) * 4;
    const int32_t y0 = layer->atlas_band_y0, y1 = layer->atlas_band_y1, x0 = layer->atlas_band_x0;
    // A negative value means that the band never moved on to a second shelf, so the first shelf
    // runs to the band's last row.
    const int32_t first_end = layer->atlas_band_first_end < 0 ? y1 : layer->atlas_band_first_end;
    const uint32_t base = layer->atlas_band_offset;
    // The reserved rows past the band's last go back to the buffer.
    layer->staging_offset = base + uint32_t(y1 - y0) * PITCH;
    SDL_UnmapGPUTransferBuffer(layer->device, layer->staging);
    SDL_GPUCopyPass* pass = begin_copy(layer);
    // Left of x0 the band's first shelf holds earlier bands' texels: that
    // shelf goes up from x0 on, the later ones whole.
    const auto upload = [&](int32_t x, int32_t top, int32_t bottom) {
        // The second part is empty when the band holds a single shelf.
        if (top >= bottom) return;
        // The band keeps full atlas rows, so the row length is GPU_ATLAS_SIZE even where only the
        // part from x on is uploaded, and the source offset skips x texels of 4 bytes.
        SDL_GPUTextureTransferInfo from{layer->staging, base + uint32_t(top - y0) * PITCH + uint32_t(x) * 4,
                                        uint32_t(GPU_ATLAS_SIZE), uint32_t(bottom - top)};
        SDL_GPUTextureRegion region{};
        region.texture = layer->atlas;
        region.x = uint32_t(x);
        region.y = uint32_t(top);
        region.w = uint32_t(GPU_ATLAS_SIZE - x);
        region.h = uint32_t(bottom - top);
        region.d = 1;
        SDL_UploadToGPUTexture(pass, &from, &region, false);
    };
    // For a band opened at x0 = 300 on row 40 whose first shelf ends at row 60, with rows used up
    // to 90: rows 40 to 59 go up from column 300, rows 60 to 89 in full width.
    if (x0 == 0) {
        upload(0, y0, y1);
    } else {
        upload(x0, y0, first_end);
        upload(0, first_end, y1);
    }
    SDL_EndGPUCopyPass(pass);
}

// The offset refers to the current layer->staging, so the copy that uses it has to be recorded
// before anything else is staged.
bool gpu_stage_bytes(GpuLayer* layer, const void* data, uint32_t size, uint32_t* offset) {
    std::memcpy(stage_map(layer, size, offset), data, size);
    SDL_UnmapGPUTransferBuffer(layer->device, layer->staging);
    return true;
}

// Grows row->differs to cover rect as well, or the whole target when rect is null. An empty rect
// changes nothing.
void gpu_target_differs(GpuResource* row, const int32_t* rect) {
    int32_t* d = row->differs;
    const int32_t whole[4] = {0, 0, row->width, row->height};
    const int32_t* r = rect ? rect : whole;
    if (r[0] >= r[2] || r[1] >= r[3]) return;
    // An empty box takes over the new rect as it is; merging with {0, 0, 0, 0} would pull the box
    // to the origin.
    if (d[0] >= d[2] || d[1] >= d[3]) {
        std::copy(r, r + 4, d);
        return;
    }
    d[0] = std::min(d[0], r[0]);
    d[1] = std::min(d[1], r[1]);
    d[2] = std::max(d[2], r[2]);
    d[3] = std::max(d[3], r[3]);
}

// Takes the smallest pooled buffer that is large enough, or makes one of at least 64 KiB, and
// records the upload of data into it. The buffer stays in frame_buffers until gpu_layer_end_frame,
// so no second caller gets it within the frame. Returns null if a new buffer cannot be created.
// Must not be called inside an open pass.
SDL_GPUBuffer* gpu_make_vertex_buffer(GpuLayer* layer, const void* data, uint32_t size) {
    PooledBuffer entry;
    size_t best = layer->buffer_pool.size();
    for (size_t i = 0; i < layer->buffer_pool.size(); ++i)
        if (layer->buffer_pool[i].size >= size &&
            (best == layer->buffer_pool.size() || layer->buffer_pool[i].size < layer->buffer_pool[best].size))
            best = i;
    if (best < layer->buffer_pool.size()) {
        entry = layer->buffer_pool[best];
        layer->buffer_pool.erase(layer->buffer_pool.begin() + std::ptrdiff_t(best));
    } else {
        SDL_GPUBufferCreateInfo info{};
        info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
        info.size = round_up_pow2(size, VERTEX_BUFFER_MINIMUM);
        entry.buffer = SDL_CreateGPUBuffer(layer->device, &info);
        if (!entry.buffer) return nullptr;
        entry.size = info.size;
        layer->counters.buffers_made += 1;
    }
    layer->frame_buffers.push_back(entry);
    uint32_t offset = 0;
    // Staged before the copy pass begins, because staging may itself have to close an atlas band
    // with a copy pass of its own.
    gpu_stage_bytes(layer, data, size, &offset);
    SDL_GPUCopyPass* pass = begin_copy(layer);
    SDL_GPUTransferBufferLocation from{layer->staging, offset};
    SDL_GPUBufferRegion to{entry.buffer, 0, size};
    SDL_UploadToGPUBuffer(pass, &from, &to, false);
    SDL_EndGPUCopyPass(pass);
    return entry.buffer;
}

// Reads back a rectangle of 4-byte texels as tightly packed rows, width * 4 bytes each. It submits
// everything recorded so far and blocks until the GPU has finished, so it is costly in the middle
// of a frame. A null texture, an empty rectangle or a size over 32 bits returns false before
// anything is recorded.
bool gpu_download_texture(GpuLayer* layer, SDL_GPUTexture* texture, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height, std::vector<uint8_t>& out) {
    const uint64_t size = uint64_t(width) * height * 4;
    if (!texture || size == 0 || size > std::numeric_limits<uint32_t>::max()) return false;
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = uint32_t(size);
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(layer->device, &info);
    if (!transfer) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_CREATION_FAILED);
    layer->counters.transfer_buffers_made += 1;
    // Goes through gpu_layer_commands so that draws still pending reach the texture before it is
    // copied.
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(gpu_layer_commands(layer));
    if (!pass) GPU_LOG_ERROR(GPU_LOG_COPY_PASS_FAILED);
    SDL_GPUTextureRegion from{};
    from.texture = texture;
    from.x = x;
    from.y = y;
    from.w = width;
    from.h = height;
    from.d = 1;
    SDL_GPUTextureTransferInfo to{transfer, 0, width, height};
    SDL_DownloadFromGPUTexture(pass, &from, &to);
    SDL_EndGPUCopyPass(pass);
    SDL_GPUFence* fence = gpu_layer_submit_with_fence(layer);
    // The mapped memory holds the texels only after the copy has run on the GPU, so the wait has
    // to come before the map.
    if (!SDL_WaitForGPUFences(layer->device, true, &fence, 1)) GPU_LOG_ERROR(GPU_LOG_FENCE_WAIT_FAILED);
    SDL_ReleaseGPUFence(layer->device, fence);
    const void* mapped = SDL_MapGPUTransferBuffer(layer->device, transfer, false);
    if (!mapped) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_MAP_FAILED);
    out.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
    SDL_UnmapGPUTransferBuffer(layer->device, transfer);
    SDL_ReleaseGPUTransferBuffer(layer->device, transfer);
    return true;
}

// Data, if given, is tightly packed with 4 bytes per texel. On failure entry->image may already be
// set, so the caller releases the entry in either case.
bool gpu_make_image(GpuLayer* layer, GpuImage* entry, int32_t width, int32_t height, SDL_GPUTextureFormat format,
                    bool attachment, const void* data) {
    entry->image = make_texture(layer, width, height, format, attachment);
    if (!entry->image) return false;
    if (data) {
        const uint64_t size = uint64_t(width) * uint64_t(height) * 4;
        if (size > std::numeric_limits<uint32_t>::max()) return false;
        upload_rows(layer, entry->image, width, height, data, uint64_t(width) * 4);
    }
    return true;
}

// Clearing the pointer makes a second call harmless, as well as a call on an entry that was never
// filled.
void gpu_image_views_release(GpuLayer* layer, GpuImage* entry) {
    if (entry->image) SDL_ReleaseGPUTexture(layer->device, entry->image);
    entry->image = nullptr;
}

// Must not be given an atlas row, whose images[0] is the shared atlas and not its own texture.
void gpu_target_release(GpuLayer* layer, GpuResource* row) {
    for (GpuImage& image : row->images) gpu_image_views_release(layer, &image);
}

// Puts the row into the first free slot, or appends it. The handle has the generation in its upper
// 32 bits and index + 1 in the lower: index 2 with generation 5 gives 0x0000000500000003. The + 1
// keeps 0 free as the null handle. Appending may move the rows, so pointers from gpu_lookup_handle
// must not be kept across this call.
GpuHandle gpu_insert_resource(GpuLayer* layer, GpuResource row) {
    row.live = 1;
    for (size_t i = 0; i < layer->rows.size(); ++i) {
        if (layer->rows[i].live) continue;
        // The slot's generation was raised when its last resource was released. Keeping it is what
        // makes old handles to the slot fail in gpu_lookup_handle.
        row.generation = layer->rows[i].generation;
        layer->rows[i] = row;
        layer->counters.resources += 1;
        return (uint64_t(row.generation) << 32) | uint64_t(i + 1);
    }
    layer->rows.push_back(row);
    layer->counters.resources += 1;
    return (uint64_t(row.generation) << 32) | uint64_t(layer->rows.size());
}

// Returns null for a null layer, handle 0, a slot out of range, a free slot, or a generation that
// no longer matches because the slot was released since the handle was made.
GpuResource* gpu_lookup_handle(GpuLayer* layer, GpuHandle handle) {
    if (!layer) return nullptr;
    const uint64_t slot = handle & 0xFFFFFFFFu;
    if (slot == 0 || slot > layer->rows.size()) return nullptr;
    GpuResource& row = layer->rows[slot - 1];
    if (!row.live || row.generation != uint32_t(handle >> 32)) return nullptr;
    return &row;
}

// Makes a target of two colour images, which 2D levels alternate between, and one depth image in
// images[2]. A pooled set is taken only if its size matches exactly. Returns 0 with an error text
// on bad dimensions or a failed allocation.
GpuHandle gpu_create_target(GpuLayer* layer, int32_t width, int32_t height, int32_t logical_width,
                            int32_t logical_height) {
    if (!layer) return 0;
    if (!gpu_check_limits(layer, width, height) || logical_width <= 0 || logical_height <= 0)
        return gpu_layer_fail(layer, "invalid target dimensions");
    GpuResource row;
    gpu_resource_init(&row);
    row.is_target = 1;
    row.width = row.texture_width = width;
    row.height = row.texture_height = height;
    row.logical_width = logical_width;
    row.logical_height = logical_height;
    auto pooled = std::find_if(layer->target_pool.begin(), layer->target_pool.end(),
                               [&](const PooledTarget& t) { return t.width == width && t.height == height; });
    if (pooled != layer->target_pool.end()) {
        std::copy(pooled->images, pooled->images + 3, row.images);
        layer->target_pool.erase(pooled);
    } else if (!gpu_make_image(layer, &row.images[0], width, height, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, true,
                               nullptr) ||
               !gpu_make_image(layer, &row.images[1], width, height, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, true,
                               nullptr) ||
               !gpu_make_image(layer, &row.images[2], width, height, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, true,
                               nullptr)) {
        // Frees whichever of the three images were made; the others are still null and are
        // skipped.
        gpu_target_release(layer, &row);
        return gpu_layer_fail(layer, "target allocation failed");
    }
    // Pooled images still hold an earlier target's pixels, so both colour images are cleared to
    // opaque black and start out equal. The one depth image is attached to both passes and cleared
    // to 0 each time.
    for (int i = 0; i < 2; ++i) {
        SDL_GPUColorTargetInfo colour{};
        colour.texture = row.images[i].image;
        colour.clear_color = {0, 0, 0, 1};
        colour.load_op = SDL_GPU_LOADOP_CLEAR;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPUDepthStencilTargetInfo depth{};
        depth.texture = row.images[2].image;
        depth.clear_depth = 0.0f;
        depth.load_op = SDL_GPU_LOADOP_CLEAR;
        depth.store_op = SDL_GPU_STOREOP_STORE;
        depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(gpu_layer_commands(layer), &colour, 1, &depth);
        if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
        SDL_EndGPURenderPass(pass);
    }
    return gpu_insert_resource(layer, row);
}

// Makes a texture of its own for the pixels. The packed kind is stored as R32_UINT, the other as
// RGBA8. A packed 3 by 100 image gets an 8 by 128 texture with the texels in its top-left corner,
// while width and height keep the real size.
GpuHandle gpu_upload_image(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch,
                           bool packed) {
    if (!layer) return 0;
    // The order of the tests matters: the limits check rules out height 0 before the division,
    // which in turn keeps pitch * height from overflowing 64 bits.
    if (!gpu_check_limits(layer, width, height) || !pixels || pitch < uint64_t(width) * 4 ||
        pitch > std::numeric_limits<uint64_t>::max() / uint64_t(height))
        return gpu_layer_fail(layer, "invalid upload layout");
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > std::numeric_limits<uint32_t>::max()) return gpu_layer_fail(layer, "upload allocation failed");
    GpuResource row;
    gpu_resource_init(&row);
    row.width = row.logical_width = width;
    row.height = row.logical_height = height;
    row.packed = packed ? 1 : 0;
    // Colour uploads are sampled by normalised coordinates: their size is exact.
    row.texture_width = packed ? std::min(size_class(width), GPU_MAX_IMAGE_SIZE) : width;
    row.texture_height = packed ? std::min(size_class(height), GPU_MAX_IMAGE_SIZE) : height;
    auto pooled = std::find_if(layer->texture_pool.begin(), layer->texture_pool.end(), [&](const PooledTexture& t) {
        // The packed flag has to match too, since it decides the format of the texture.
        return t.packed == row.packed && t.width == row.texture_width && t.height == row.texture_height;
    });
    if (pooled != layer->texture_pool.end()) {
        row.images[0].image = pooled->texture;
        *pooled = layer->texture_pool.back();
        // The last entry has filled the gap, which avoids shifting the rest; the pool's order
        // carries no meaning.
        layer->texture_pool.pop_back();
    } else {
        const SDL_GPUTextureFormat format =
            packed ? SDL_GPU_TEXTUREFORMAT_R32_UINT : SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        if (!gpu_make_image(layer, &row.images[0], row.texture_width, row.texture_height, format, false, nullptr)) {
            gpu_target_release(layer, &row);
            return gpu_layer_fail(layer, "upload allocation failed");
        }
    }
    upload_rows(layer, row.images[0].image, width, height, pixels, pitch);
    if (packed) row.mixes = level_mixes(width, height, pixels, pitch);
    layer->counters.resource_uploads += 1;
    layer->counters.upload_bytes += bytes;
    return gpu_insert_resource(layer, row);
}

GpuHandle gpu_upload_image_default(GpuLayer* layer, int32_t width, int32_t height, const void* pixels,
                                   uint64_t pitch) {
    return gpu_upload_image(layer, width, height, pixels, pitch, false);
}

GpuHandle gpu_upload_image_alt(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch) {
    return gpu_upload_image(layer, width, height, pixels, pitch, true);
}

// Packs small images into one shared atlas, so that draws with different sources can have equal
// textures and share a batch. Images fill shelves from left to right, and a new shelf starts below
// the tallest image of the last. The texels last only until the atlas starts over, when it is full
// or at the end of the frame, though the handle stays live until it is released.
GpuHandle gpu_upload_op_image(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch) {
    if (!layer) return 0;
    // Images that do not fit the atlas rules get a packed texture of their own. Invalid input goes
    // the same way, so gpu_upload_image is the one to reject it and set the error text.
    if (width <= 0 || height <= 0 || width > GPU_ATLAS_SIZE || height > GPU_ATLAS_ENTRY_MAX || !pixels ||
        pitch < uint64_t(width) * 4)
        return gpu_upload_image(layer, width, height, pixels, pitch, true);
    if (!layer->atlas) {
        layer->atlas = make_texture(layer, GPU_ATLAS_SIZE, GPU_ATLAS_SIZE, SDL_GPU_TEXTUREFORMAT_R32_UINT, false);
        if (!layer->atlas) return gpu_layer_fail(layer, "upload allocation failed");
    }
    if (layer->atlas_x + width > GPU_ATLAS_SIZE) {
        layer->atlas_x = 0;
        layer->atlas_y += layer->atlas_row;
        layer->atlas_row = 0;
        // Only the first change of shelf within a band is noted: later shelves begin at x = 0
        // inside the band and can be uploaded in full width.
        if (layer->atlas_band && layer->atlas_band_first_end < 0) layer->atlas_band_first_end = layer->atlas_y;
    }
    if (layer->atlas_y + height > GPU_ATLAS_SIZE) {
        // Full: what is pending goes first, so that every draw recorded reads
        // its texels before the copies that follow write over them.
        gpu_record_pending(layer);
        layer->atlas_x = layer->atlas_y = layer->atlas_row = 0;
    }
    GpuResource row;
    gpu_resource_init(&row);
    row.width = row.logical_width = width;
    row.height = row.logical_height = height;
    row.packed = 1;
    row.in_atlas = 1;
    row.atlas_x = layer->atlas_x;
    row.atlas_y = layer->atlas_y;
    // The size of the texture behind the image is that of the atlas, not of the image.
    row.texture_width = row.texture_height = GPU_ATLAS_SIZE;
    row.images[0].image = layer->atlas;
    // Straight into the transfer buffer, in the open band of rows.
    constexpr int32_t BAND_ROWS = 256;
    if (layer->atlas_band && row.atlas_y + height > layer->atlas_band_y0 + layer->atlas_band_rows)
        gpu_record_atlas_copies(layer);
    if (!layer->atlas_band) {
        // Near the bottom of the atlas fewer rows are left, and the band stops at the edge.
        const int32_t rows = std::min(BAND_ROWS, GPU_ATLAS_SIZE - row.atlas_y);
        uint32_t offset = 0;
        uint8_t* mapped = stage_map(layer, uint32_t(rows) * uint32_t(GPU_ATLAS_SIZE) * 4, &offset);
        // The staging buffer stays mapped from here until gpu_record_atlas_copies, so that many
        // small images cost one map and at most two uploads.
        layer->atlas_band = mapped;
        layer->atlas_band_offset = offset;
        // A band can open in the middle of a shelf. Its y0 is the top of that shelf and x0 the
        // first free column, so the upload can leave out the texels to the left that earlier bands
        // wrote.
        layer->atlas_band_y0 = layer->atlas_band_y1 = row.atlas_y;
        layer->atlas_band_x0 = row.atlas_x;
        layer->atlas_band_rows = rows;
        layer->atlas_band_first_end = -1;
    }
    // The band is laid out like the atlas itself, with full-width rows and row y0 first, so the
    // image sits in the same column as in the atlas.
    uint8_t* to = layer->atlas_band +
                  (size_t(row.atlas_y - layer->atlas_band_y0) * GPU_ATLAS_SIZE + size_t(row.atlas_x)) * 4;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(to + size_t(r) * GPU_ATLAS_SIZE * 4, static_cast<const uint8_t*>(pixels) + uint64_t(r) * pitch,
                    size_t(width) * 4);
    row.mixes = level_mixes(width, height, pixels, pitch);
    // Images on one shelf differ in height, so a shorter one must not pull the end of the band
    // back up.
    layer->atlas_band_y1 = std::max(layer->atlas_band_y1, row.atlas_y + height);
    layer->atlas_x += width;
    layer->atlas_row = std::max(layer->atlas_row, height);
    layer->counters.resource_uploads += 1;
    layer->counters.upload_bytes += uint64_t(width) * uint64_t(height) * 4;
    return gpu_insert_resource(layer, row);
}

// Makes the handle invalid at once but keeps the GPU objects: the row is copied to the deferred
// list before the slot is reset. A handle that is stale or was already released returns 0 with an
// error text.
int gpu_release_handle(GpuLayer* layer, GpuHandle handle) {
    if (!layer) return 0;
    GpuResource* row = gpu_lookup_handle(layer, handle);
    if (!row) return gpu_layer_fail(layer, "stale resource handle");
    layer->deferred.push_back(*row);
    uint32_t generation = row->generation + 1;
    // When the counter wraps, generation 0 is skipped.
    if (generation == 0) generation = 1;
    gpu_resource_init(row);
    // Has to follow the reset, which would otherwise wipe the raised generation and let old
    // handles match again.
    row->generation = generation;
    layer->counters.resources -= 1;
    // While a 2D pass is pending its sources stay out of the pools, so it can
    // take the frame's operations on apart pixels in one.
    if (layer->deferred.size() >= GPU_DEFERRED_FLUSH && !layer->pending.target) gpu_flush_deferred(layer);
    return 1;
}

void gpu_flush_deferred(GpuLayer* layer) {
    layer->counters.deferred_peak = std::max<uint32_t>(layer->counters.deferred_peak, uint32_t(layer->deferred.size()));
    // The pending pass may read them: it goes before any reuse.
    if (!layer->deferred.empty()) gpu_record_pending(layer);
    // Their GPU objects go back to the pools: work still recorded reads them
    // before any later upload or pass writes them.
    for (GpuResource& row : layer->deferred) {
        // Atlas images own no texture, so there is nothing to pool.
        if (row.in_atlas) continue;
        if (row.is_target && layer->target_pool.size() < GPU_POOL_LIMIT) {
            PooledTarget t;
            std::copy(row.images, row.images + 3, t.images);
            // Pools are keyed by the allocated size, which for packed uploads can exceed the size
            // of the image.
            t.width = row.texture_width;
            t.height = row.texture_height;
            layer->target_pool.push_back(t);
        } else if (!row.is_target && layer->texture_pool.size() < GPU_POOL_LIMIT) {
            layer->texture_pool.push_back({row.images[0].image, row.texture_width, row.texture_height, row.packed});
        } else {
            // The pool is full, so the images are released outright.
            gpu_target_release(layer, &row);
        }
    }
    layer->deferred.clear();
}

// Frees the pools, the staging buffer and the atlas. An open band is dropped without being
// uploaded; gpu_layer_shutdown ends the frame first, so none is open there.
void gpu_release_pools(GpuLayer* layer) {
    for (PooledTexture& t : layer->texture_pool) SDL_ReleaseGPUTexture(layer->device, t.texture);
    for (PooledTarget& t : layer->target_pool)
        for (GpuImage& image : t.images) gpu_image_views_release(layer, &image);
    for (PooledBuffer& b : layer->buffer_pool) SDL_ReleaseGPUBuffer(layer->device, b.buffer);
    if (layer->staging) SDL_ReleaseGPUTransferBuffer(layer->device, layer->staging);
    if (layer->atlas) SDL_ReleaseGPUTexture(layer->device, layer->atlas);
    layer->atlas = nullptr;
    layer->texture_pool.clear();
    layer->target_pool.clear();
    layer->buffer_pool.clear();
    layer->staging = nullptr;
    layer->atlas_band = nullptr;
    layer->staging_capacity = layer->staging_offset = 0;
}

// Borrowed: the row keeps ownership. Pending draws are not recorded by this call, and a stale
// handle gives null.
SDL_GPUTexture* gpu_target_current_image(GpuLayer* layer, GpuHandle handle) {
    GpuResource* row = gpu_lookup_handle(layer, handle);
    return row ? row->images[row->current].image : nullptr;
}

SDL_GPUTexture* gpu_target_current_view(GpuLayer* layer, GpuHandle handle) {
    return gpu_target_current_image(layer, handle);
}

// Recycles the frame's vertex buffers and deferred resources and starts the atlas and staging
// over. It does not submit. Recording the pending pass must come before the offsets are reset,
// because it also closes an open band, which sets staging_offset itself.
void gpu_layer_end_frame(GpuLayer* layer) {
    if (!layer) return;
    // Buffers beyond the pool's limit are released. A buffer that the pending pass below takes
    // lands in frame_buffers after the clear and is returned at the end of the next frame.
    for (const PooledBuffer& b : layer->frame_buffers) {
        if (layer->buffer_pool.size() < GPU_POOL_LIMIT)
            layer->buffer_pool.push_back(b);
        else
            SDL_ReleaseGPUBuffer(layer->device, b.buffer);
    }
    layer->frame_buffers.clear();
    // The next frame's copies into the atlas follow this frame's draws on
    // the GPU, so its texels can be written again from the start.
    gpu_record_pending(layer);
    layer->atlas_x = layer->atlas_y = layer->atlas_row = 0;
    layer->staging_offset = 0;
    // The next map starts at byte 0, where the GPU may still be reading this frame's uploads.
    layer->staging_cycle = true;
    gpu_flush_deferred(layer);
}

// The text is borrowed from the layer, so it must not be kept past the next failure or the layer's
// end. Calls here that succeed do not clear it.
const char* gpu_layer_error_text(const GpuLayer* layer) {
    return layer ? layer->error_text.c_str() : "renderer unavailable";
}

GpuLayerCounters gpu_layer_counters(const GpuLayer* layer) { return layer ? layer->counters : GpuLayerCounters{}; }

// Empties containers only and releases no GPU objects, so gpu_layer_shutdown runs it last.
void gpu_layer_destroy(GpuLayer* layer) {
    layer->rows = {};
    layer->deferred = {};
    layer->frame_buffers = {};
    layer->error_text = {};
}

// Ends with delete, so the layer must have been allocated with new and the pointer is dead
// afterwards. The device is left for the caller to destroy.
void gpu_layer_shutdown(GpuLayer* layer) {
    if (!layer) return;
    // Work recorded but not submitted still refers to what goes below. The
    // driver runs it on threads of its own and may still be compiling for
    // its draws: wait, so that nothing runs once the caller goes on to
    // destroy the device or end the process.
    gpu_layer_submit(layer);
    if (layer->device) SDL_WaitForGPUIdle(layer->device);
    // Moves the frame's vertex buffers and the deferred resources into the pools or releases them;
    // without it, gpu_release_pools would miss what still waits in those lists.
    gpu_layer_end_frame(layer);
    // Atlas rows all point at the same texture, which gpu_release_pools frees once.
    for (GpuResource& row : layer->rows)
        if (row.live && !row.in_atlas) gpu_target_release(layer, &row);
    gpu_release_pools(layer);
    gpu_image_views_release(layer, &layer->placeholder_colour);
    gpu_image_views_release(layer, &layer->placeholder_packed);
    SDL_GPUDevice* device = layer->device;
    for (SDL_GPUGraphicsPipeline** p :
         {&layer->shadow_pipeline, &layer->mask_pipeline, &layer->output_pipeline,
          &layer->picture_pipeline, &layer->output_target_pipeline, &layer->scene_opaque_pipeline, &layer->scene_blend_pipeline,
          &layer->scene_opaque_cull_pipeline, &layer->scene_blend_cull_pipeline}) {
        if (*p) SDL_ReleaseGPUGraphicsPipeline(device, *p);
        *p = nullptr;
    }
    for (SDL_GPUGraphicsPipeline** pipelines : {layer->draw_pipeline, layer->batch_pipeline})
        for (int32_t program = 0; program < DIRECT_DRAW_PROGRAMS; ++program) {
            if (pipelines[program]) SDL_ReleaseGPUGraphicsPipeline(device, pipelines[program]);
            pipelines[program] = nullptr;
        }
    for (auto* shaders : {layer->draw_shader, layer->batch_shader}) {
        for (int32_t program = 0; program < DIRECT_DRAW_PROGRAMS; ++program) {
            if (shaders[program][1]) SDL_ReleaseGPUShader(device, shaders[program][1]);
            shaders[program][1] = nullptr;
        }
        // The stage 0 shader is released once, through program 0, and the other programs' entries
        // are only cleared. This holds as long as all programs of a set share that one shader.
        if (shaders[0][0]) SDL_ReleaseGPUShader(device, shaders[0][0]);
        for (int32_t program = 0; program < DIRECT_DRAW_PROGRAMS; ++program) shaders[program][0] = nullptr;
    }
    for (SDL_GPUShader** pair : {layer->output_shader, layer->picture_shader, layer->scene_shader, layer->shadow_shader,
                                 layer->mask_shader})
        for (int i = 0; i < 2; ++i) {
            if (pair[i]) SDL_ReleaseGPUShader(device, pair[i]);
            pair[i] = nullptr;
        }
    for (SDL_GPUSampler** s : {&layer->point_sampler, &layer->linear_sampler, &layer->repeat_sampler}) {
        if (*s) SDL_ReleaseGPUSampler(device, *s);
        *s = nullptr;
    }
    gpu_layer_destroy(layer);
    delete layer;
}
