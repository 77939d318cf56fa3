/*
 * Poses a scene's faces on the CPU and draws them into a GPU target in one render pass. The input
 * is checked first, node matrices are composed, and each face corner becomes one vertex in input
 * order, so face f owns vertices 3f to 3f+2. The draw loop relies on that numbering when it turns
 * runs of neighbouring faces into draws on the shared vertex buffer. The failure returns all come
 * before the command buffer is fetched, so a rejected scene records no pass.
 */
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu/front/graphics_log.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/scene.h"

namespace {

// Pushed as raw bytes to vertex uniform slot 0. Only the first two values of depth_mode are
// filled, the flip flag and the fog depth scale; the rest stay zero.
struct SceneVsParams {
    float view_projection[16];
    float depth_mode[4];
};
static_assert(sizeof(SceneVsParams) == 80);

// The fog members are filled once per scene, while colour and material_mode are rewritten for each
// run. The 64 table entries lie tightly packed, four to a 16-byte row: 12 + 64 floats make 304
// bytes.
struct SceneFsParams {
    float colour[4];
    float material_mode[4];
    float fog_colour[4];
    float fog_table[64];
};
static_assert(sizeof(SceneFsParams) == 304);

// One draw takes faces of one texture, sampler and culling. A run with a
// translucent face is drawn blending: an opaque face's alpha of 1 then
// blends to exactly its own colour, so the picture is the one separate
// draws give, in the same order.
bool same_state(const SceneFace& a, const SceneFace& b) {
    // Colour and mode are left out, so one run may mix them; each vertex carries its own face's
    // values. Culling is compared as a flag, so cull_back values 1 and 2 match, while repeat must
    // be equal as stored.
    return a.material == b.material && a.repeat == b.repeat && (a.cull_back != 0) == (b.cull_back != 0);
}

}  // namespace

// Returns 1 when the scene was recorded and 0 on failure. A null layer or input returns 0 without
// setting an error.
int gpu_draw_scene(GpuLayer* layer, const SceneDrawInput* input) {
    if (!layer || !input) return 0;
    const SceneDrawInput& in = *input;
    // NaN and infinity are refused here. Zero is accepted and later replaced by a scale of 1.
    if (!std::isfinite(in.fog_depth_scale) || in.fog_depth_scale < 0.0f)
        return gpu_layer_fail(layer, "invalid fog depth scale");
    GpuResource* target = gpu_lookup_handle(layer, in.target);
    if (!target || !target->is_target) return gpu_layer_fail(layer, "scene target is stale");
    // The caps keep the array sizes computed below small, and a null vertex or face pointer is
    // accepted only together with a zero count.
    if (in.face_count > 1000000 || in.node_count > 1000000 || (in.vertex_count && !in.vertices) ||
        (in.face_count && !in.faces))
        return gpu_layer_fail(layer, "invalid scene arrays");
    for (float f : in.view_projection)
        if (!std::isfinite(f)) return gpu_layer_fail(layer, "invalid scene camera");
    // Twelve floats per node: three rows of four, with the translation in the last column.
    std::vector<float> world(in.node_count * 12);
    if (!compose_posed_hierarchy(static_cast<const PosedNode*>(in.nodes), in.node_count, world.data()))
        return gpu_layer_fail(layer, "invalid posed hierarchy");

    std::vector<SceneVertex> vertices;
    vertices.reserve(in.face_count * 3);
    for (uint64_t f = 0; f < in.face_count; ++f) {
        const SceneFace& face = in.faces[f];
        // A zero material means an untextured face. The target itself is refused as a material
        // because the pass would sample the image it is drawing to.
        if (face.material) {
            GpuResource* material = gpu_lookup_handle(layer, face.material);
            if (!material || material->packed || face.material == in.target)
                return gpu_layer_fail(layer, "invalid material texture");
        }
        if (face.mode < 0 || face.mode > 2) return gpu_layer_fail(layer, "unknown face mode");
        for (int c = 0; c < 3; ++c) {
            const SceneCorner& corner = face.corners[c];
            // Both indices must be checked before the pointers below are formed from them.
            if (corner.node >= in.node_count || corner.vertex >= in.vertex_count)
                return gpu_layer_fail(layer, "unresolved face corner");
            const float* m = &world[uint64_t(corner.node) * 12];
            const float* p = &in.vertices[uint64_t(corner.vertex) * 3];
            SceneVertex v;
            // Applies the node's affine matrix one row at a time. A row of 1, 0, 0, 5 moves an x
            // of 2 to 7.
            for (int r = 0; r < 3; ++r) v.position[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
            // Finite inputs can still overflow in the multiplication, so the result is tested and
            // not only the sources.
            if (!std::isfinite(v.position[0]) || !std::isfinite(v.position[1]) || !std::isfinite(v.position[2]))
                return gpu_layer_fail(layer, "non-finite posed vertex");
            if (!std::isfinite(corner.u) || !std::isfinite(corner.v))
                return gpu_layer_fail(layer, "invalid texture coordinate");
            v.texcoord[0] = corner.u;
            v.texcoord[1] = corner.v;
            v.brightness = face.use_brightness ? face.brightness[c] / 255.0f : 1.0f;
            // Unpacks from the lowest byte upward: 0x80FF0000 gives 0, 0, 1 and 128/255, about
            // 0.502.
            for (int k = 0; k < 4; ++k) v.colour[k] = float((face.colour >> (8 * k)) & 255) / 255.0f;
            v.mode[0] = face.mode == 1 ? 1.0f : 0.0f;
            // 0.5019608 is 128/255. Mode 2 is also the mode that makes the draw loop choose a
            // blending pipeline.
            v.mode[1] = face.mode == 2 ? 0.5019608f : 1.0f;
            vertices.push_back(v);
        }
    }

    const auto start = std::chrono::steady_clock::now();
    uint64_t welds = 0;
    // The 12 equals the number of floats filled in above for each vertex: 3 position, 2 texcoord,
    // 1 brightness, 4 colour and 2 mode. An empty vector has no first element to point at, hence
    // the null.
    const bool welded = build_source_edges(in, vertices.empty() ? nullptr : &vertices[0].position[0], 12, &welds,
                                           layer->error_text, nullptr);
    if (!welded) return 0;
    layer->counters.welds += welds;
    layer->counters.weld_nanoseconds += uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());

    SDL_GPUBuffer* buffer = nullptr;
    if (!vertices.empty()) {
        const uint64_t size = vertices.size() * sizeof(SceneVertex);
        // The size is computed in 64 bits and tested before it is narrowed, so a large scene fails
        // instead of uploading a truncated buffer.
        buffer = size <= UINT32_MAX ? gpu_make_vertex_buffer(layer, vertices.data(), uint32_t(size)) : nullptr;
        if (!buffer) return gpu_layer_fail(layer, "vertex upload failed");
        layer->counters.resource_uploads += 1;
        layer->counters.upload_bytes += size;
    }

    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    SDL_GPUColorTargetInfo colour{};
    colour.texture = target->images[target->current].image;
    colour.clear_color = {in.clear_colour[0], in.clear_colour[1], in.clear_colour[2], in.clear_colour[3]};
    // Without clear, the colour and depth left by earlier draws are loaded and this scene is added
    // to them. That works because both are stored at the end of the pass.
    colour.load_op = in.clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = target->images[2].image;
    depth.clear_depth = 0.0f;
    depth.load_op = in.clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    depth.store_op = SDL_GPU_STOREOP_STORE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &colour, 1, &depth);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);

    SceneVsParams vs{};
    std::memcpy(vs.view_projection, in.view_projection, sizeof(vs.view_projection));
    vs.depth_mode[0] = layer->flip_vertical ? 1.0f : 0.0f;
    vs.depth_mode[1] = in.fog_depth_scale == 0.0f ? 1.0f : in.fog_depth_scale;
    SceneFsParams fs{};
    fs.fog_colour[0] = float(in.fog_colour & 255) / 255.0f;
    fs.fog_colour[1] = float((in.fog_colour >> 8) & 255) / 255.0f;
    fs.fog_colour[2] = float((in.fog_colour >> 16) & 255) / 255.0f;
    // The fourth component is the fog switch, not an alpha taken from the packed colour.
    fs.fog_colour[3] = in.fog_enabled ? 1.0f : 0.0f;
    for (int i = 0; i < 64; ++i) fs.fog_table[i] = float(in.fog_table[i]);

    SDL_PushGPUVertexUniformData(commands, 0, &vs, sizeof(vs));
    SDL_GPUBufferBinding vertex_binding{buffer, 0};
    // With no faces there is no buffer and the loop below does not run, but the pass still
    // performs the requested clear.
    if (buffer) SDL_BindGPUVertexBuffers(pass, 0, &vertex_binding, 1);
    // Only neighbouring faces are joined, which keeps the input order. Materials A, A, B, A give
    // three draws, not two.
    uint64_t f = 0;
    while (f < in.face_count) {
        const SceneFace& first = in.faces[f];
        uint64_t end = f + 1;
        bool blend = first.mode == 2;
        while (end < in.face_count && same_state(in.faces[end], first)) blend |= in.faces[end++].mode == 2;
        SDL_GPUGraphicsPipeline* pipeline =
            first.cull_back ? (blend ? layer->scene_blend_cull_pipeline : layer->scene_opaque_cull_pipeline)
                            : (blend ? layer->scene_blend_pipeline : layer->scene_opaque_pipeline);
        SDL_BindGPUGraphicsPipeline(pass, pipeline);
        // The sampler slot is bound for untextured faces too, so they get the placeholder;
        // material_mode[0] tells the shader which case it is.
        SDL_GPUTexture* texture = layer->placeholder_colour.image;
        if (first.material) {
            // This handle already passed the check in the corner loop, so the result is used
            // without another test.
            GpuResource* material = gpu_lookup_handle(layer, first.material);
            texture = material->images[material->current].image;
        }
        SDL_GPUTextureSamplerBinding sampler{texture, first.repeat ? layer->repeat_sampler : layer->linear_sampler};
        SDL_BindGPUFragmentSamplers(pass, 0, &sampler, 1);
        for (int k = 0; k < 4; ++k) fs.colour[k] = float((first.colour >> (8 * k)) & 255) / 255.0f;
        fs.material_mode[0] = first.material ? 1.0f : 0.0f;
        fs.material_mode[1] = first.mode == 1 ? 1.0f : 0.0f;
        fs.material_mode[2] = first.mode == 2 ? 0.5019608f : 1.0f;
        fs.material_mode[3] = 0.0f;
        SDL_PushGPUFragmentUniformData(commands, 0, &fs, sizeof(fs));
        // A run from face 2 up to but not including face 5 draws 9 vertices starting at vertex 6.
        SDL_DrawGPUPrimitives(pass, uint32_t(3 * (end - f)), 1, uint32_t(3 * f), 0);
        layer->counters.total_batches += 1;
        layer->counters.draws += 1;
        f = end;
    }
    SDL_EndGPURenderPass(pass);
    // Only the target's current image was drawn, so its other image no longer matches. The null
    // passes no rectangle to limit the difference.
    gpu_target_differs(target, nullptr);
    layer->counters.triangles += in.face_count;
    return 1;
}
