/*
 * Builds shadow masks and turns them into coloured textures. A packet is posed into triangles,
 * each becomes a box of pixels whose vertices carry the triangle's edges in fixed point, and the
 * boxes are drawn into a 128x256 mask target. A separate step samples such a mask and writes a new
 * 128x128 target using two RGB565 colours. The mask has to be drawn first, since that step reads
 * its current image.
 */
#include <algorithm>
#include <cmath>

#include "gpu/front/graphics_log.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/scene.h"

// Values out of range on either side give INT32_MIN, so 3e9 does not become INT32_MAX. The negated
// comparison also catches NaN, for which a plain test would be false and the cast undefined.
int32_t saturate_to_int32(double value) {
    if (!(value < 2147483648.0) || value < -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

// Each channel is shifted up to 8 bits without filling the low bits, so full channels stay below
// 1: 0xFFFF gives 248/255, 252/255 and 248/255.
void rgb565_to_float3(uint16_t colour, float out[3]) {
    out[0] = float(double(((colour >> 11) & 31) << 3) / 255.0);
    out[1] = float(double(((colour >> 5) & 63) << 2) / 255.0);
    out[2] = float(double((colour & 31) << 3) / 255.0);
}

// Describes the three sides as lines from top to bottom, with x in units of 1/4096 pixel per row.
// A horizontal side keeps zero for its start and step, which also avoids dividing by zero.
void build_mask_edges(const int32_t corners[3][2], MaskEdge edges[3]) {
    for (int i = 0; i < 3; ++i) {
        const int32_t* a = corners[i];
        const int32_t* b = corners[(i + 1) % 3];
        if (b[1] < a[1]) std::swap(a, b);
        MaskEdge e{a[1], b[1], 0, 0};
        if (a[1] != b[1]) {
            e.x_step = saturate_to_int32((double(b[0]) - a[0]) * 4096.0 / (double(b[1]) - a[1]));
            // The start lies half a step before the upper corner. From (0, 0) to (10, 20) the step
            // is 10 * 4096 / 20 = 2048 and the start is -1024.
            e.x_start = saturate_to_int32(double(a[0]) * 4096.0 - double(e.x_step) * 0.5);
        }
        edges[i] = e;
    }
}

// Expects a 128x256 target that the caller has already checked. Earlier mask contents are cleared,
// even when there is nothing to draw.
int gpu_draw_shadow_mask(GpuLayer* layer, GpuResource* target, const std::vector<ShadowTriangle>& triangles) {
    std::vector<MaskVertex> vertices;
    for (const ShadowTriangle& t : triangles) {
        // Starting from an inverted box lets the first point set both ends, and also caps the
        // minimum at the far border.
        int32_t min_x = 128, max_x = 0, min_y = 256, max_y = 0;
        for (const auto& p : t.points) {
            min_x = std::min(min_x, p[0]);
            max_x = std::max(max_x, p[0]);
            min_y = std::min(min_y, p[1]);
            max_y = std::max(max_y, p[1]);
        }
        min_x = std::max(0, min_x);
        max_x = std::min(128, max_x);
        min_y = std::max(0, min_y);
        max_y = std::min(256, max_y);
        MaskVertex v{};
        // The edges come from the unclipped points, so a triangle cut off by the border keeps its
        // true slopes.
        build_mask_edges(t.points, v.edges);
        // Drops triangles with no area in the mask: x from 130 to 140 clamps to 128 and 128.
        if (!(min_x < max_x && min_y < max_y)) continue;
        // Two triangles cover the box, and all six vertices carry the same edges.
        const int32_t box[6][2] = {{min_x, min_y}, {max_x, min_y}, {min_x, max_y},
                                   {min_x, max_y}, {max_x, min_y}, {max_x, max_y}};
        for (const auto& corner : box) {
            v.position[0] = float(corner[0]);
            v.position[1] = float(corner[1]);
            vertices.push_back(v);
        }
    }
    SDL_GPUBuffer* buffer = nullptr;
    if (!vertices.empty()) {
        const uint64_t size = vertices.size() * sizeof(MaskVertex);
        buffer = size <= UINT32_MAX ? gpu_make_vertex_buffer(layer, vertices.data(), uint32_t(size)) : nullptr;
        if (!buffer) return gpu_layer_fail(layer, "shadow vertex upload failed");
        layer->counters.resource_uploads += 1;
        layer->counters.upload_bytes += size;
    }
    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target->images[target->current].image;
    colour.clear_color = {0, 0, 0, 1};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
    if (buffer) {
        const float params[4] = {128.0f, 256.0f, 0.0f, 0.0f};
        SDL_BindGPUGraphicsPipeline(pass, layer->mask_pipeline);
        SDL_GPUBufferBinding binding{buffer, 0};
        SDL_BindGPUVertexBuffers(pass, 0, &binding, 1);
        SDL_PushGPUVertexUniformData(commands, 0, params, sizeof(params));
        SDL_DrawGPUPrimitives(pass, uint32_t(vertices.size()), 1, 0, 0);
        layer->counters.total_batches += 1;
        layer->counters.draws += 1;
    }
    SDL_EndGPURenderPass(pass);
    gpu_target_differs(target, nullptr);
    // Counts the triangles passed in, including those skipped above.
    layer->counters.triangles += triangles.size();
    return 1;
}

// Poses the packet and draws its mask. The size is fixed here because gpu_draw_shadow_mask clips
// to 128 by 256 without looking at the target.
int gpu_paired_p8_shadow(GpuLayer* layer, const ShadowPacket* packet) {
    if (!layer || !packet) return 0;
    GpuResource* target = gpu_lookup_handle(layer, packet->target);
    if (!target || !target->is_target || target->width != 128 || target->height != 256)
        return gpu_layer_fail(layer, "invalid paired-P8 shadow target");
    std::vector<ShadowTriangle> triangles;
    if (!pose_shadow_packet(packet, triangles, layer->error_text)) return 0;
    return gpu_draw_shadow_mask(layer, target, triangles);
}

// Returns the handle of a newly created target, or 0 on failure. The mask itself is only read.
GpuHandle gpu_packed_shadow_target(GpuLayer* layer, GpuHandle source, const uint16_t* colours) {
    if (!layer || !colours) return 0;
    GpuResource* mask = gpu_lookup_handle(layer, source);
    if (!mask || !mask->is_target || mask->width != 128 || mask->height != 256)
        return gpu_layer_fail(layer, "invalid packed shadow target");
    GpuHandle handle = gpu_create_target(layer, 128, 128, 128, 128);
    if (!handle) return 0;
    // Creation may have moved the rows.
    mask = gpu_lookup_handle(layer, source);
    GpuResource* out = gpu_lookup_handle(layer, handle);
    float params[12] = {};
    rgb565_to_float3(colours[0], params);
    params[3] = 0.0f;
    rgb565_to_float3(colours[1], params + 4);
    // rgb565_to_float3 fills three floats, which leaves the fourth of each group free. Here it is
    // 1 when the two colours differ and 0 when they are equal.
    params[7] = colours[0] != colours[1] ? 1.0f : 0.0f;
    params[8] = layer->flip_vertical ? 1.0f : 0.0f;
    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = out->images[0].image;
    // The target has just been created, so there are no earlier contents worth loading.
    colour.load_op = SDL_GPU_LOADOP_DONT_CARE;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, nullptr);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
    SDL_BindGPUGraphicsPipeline(pass, layer->shadow_pipeline);
    SDL_GPUTextureSamplerBinding binding{mask->images[mask->current].image, layer->point_sampler};
    SDL_BindGPUFragmentSamplers(pass, 0, &binding, 1);
    SDL_PushGPUFragmentUniformData(commands, 0, params, sizeof(params));
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
    gpu_target_differs(out, nullptr);
    layer->counters.draws += 1;
    layer->counters.resolves += 1;
    return handle;
}
