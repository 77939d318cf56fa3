// The GPU layer: render targets and uploads behind generation-tagged handles
// over SDL_GPU, batched destruction, the frame's command buffer, and the 2D
// operations, output, scene draw and shadow targets drawn with them.
// Thread-safety: main thread only; no locks.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu/shaders/shader_programs.h"

// generation << 32 | (row index + 1); 0 names nothing.
using GpuHandle = uint64_t;

// One texture: sampled and rendered into directly, so no separate views.
struct GpuImage {
    SDL_GPUTexture* image = nullptr;
};

struct GpuResource {
    uint32_t generation = 1;
    uint8_t live = 0;
    uint8_t is_target = 0;
    uint8_t packed = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t logical_width = 0;
    int32_t logical_height = 0;
    // Targets: 0 and 1 colour (RGBA8), 2 depth (D32 float). Uploads: 0 only.
    GpuImage images[3];
    uint32_t current = 0;
    // The size of images[0] as made: a pooled upload may be larger than the
    // rows it holds (its texels are fetched by position).
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    // Packed uploads of a 2D operation held in the frame's upload atlas
    // (images[0]), at this texel; the atlas is the layer's, never pooled.
    uint8_t in_atlas = 0;
    int32_t atlas_x = 0;
    int32_t atlas_y = 0;
    // Packed uploads: which texel levels occur besides 0 and 63..127, those
    // that blend with the pixel below (1: 1..62, 2: 128 and above).
    uint8_t mixes = 0;
    // Targets: the pixel rectangle {x0, y0, x1, y1} outside which the two
    // colour images hold the same pixels; empty when x0 >= x1 or y0 >= y1.
    int32_t differs[4] = {0, 0, 0, 0};
};

struct GpuLayerCounters {
    uint64_t resource_uploads = 0;
    uint64_t upload_bytes = 0;
    uint64_t triangles = 0;
    uint64_t operations = 0;
    uint64_t operation_copies = 0;
    uint64_t total_batches = 0;
    uint64_t resolves = 0;
    int32_t resources = 0;
    uint64_t welds = 0;
    uint64_t weld_nanoseconds = 0;
    uint32_t deferred_peak = 0;
    // GPU objects made (textures, buffers, transfer buffers), submissions of
    // the layer's command buffer, and draw calls recorded.
    uint64_t textures_made = 0;
    uint64_t buffers_made = 0;
    uint64_t transfer_buffers_made = 0;
    uint64_t submits = 0;
    uint64_t draws = 0;
};

// 2D operations on one target waiting to be drawn, in levels: a level goes in
// one pass, which reads the image the level before left (the first: the
// image current when they began) and writes the other, brought up to date
// first where the two differ. An operation that reads the pixels it writes
// touches none that an earlier one of its level does; one that only writes
// or leaves them (may_overlap) may, and is drawn after it.
struct PendingDraw {
    int32_t program;
    uint8_t params[80];
    SDL_GPUTexture* textures[4];
    int32_t scissor[4];
    // Leaves every pixel of its quad it does not write (discard) and writes
    // none that depends on the pixel below: it may follow an operation of its
    // own level on the same pixels.
    uint8_t may_overlap;
    // Its own full-target draw, never in a batch: it writes the whole target.
    uint8_t alone;
};
struct PendingLevel {
    std::vector<PendingDraw> draws;
    std::vector<std::array<int32_t, 4>> rects;
};
struct PendingPass {
    GpuHandle target = 0;
    SDL_GPUTexture* images[2] = {};
    uint32_t current = 0;
    std::vector<PendingLevel> levels;
};

// Textures, targets and vertex buffers kept for reuse once released, so a
// frame like the last one makes no GPU object.
struct PooledTexture {
    SDL_GPUTexture* texture = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t packed = 0;
};
struct PooledTarget {
    GpuImage images[3];
    int32_t width = 0;
    int32_t height = 0;
};
struct PooledBuffer {
    SDL_GPUBuffer* buffer = nullptr;
    uint32_t size = 0;
};

struct GpuLayer {
    SDL_GPUDevice* device = nullptr;  // not owned
    std::string error_text;
    std::vector<GpuResource> rows;
    std::vector<GpuResource> deferred;
    std::vector<PooledBuffer> frame_buffers;
    std::vector<PooledTexture> texture_pool;
    std::vector<PooledTarget> target_pool;
    std::vector<PooledBuffer> buffer_pool;
    // Every upload's bytes go through this one buffer: filled from the front
    // during a frame, cycled by SDL when a frame starts over it.
    SDL_GPUTransferBuffer* staging = nullptr;
    uint32_t staging_capacity = 0;
    uint32_t staging_offset = 0;
    bool staging_cycle = false;
    PendingPass pending;
    // The 2D operations: a fragment stage and a pipeline per program
    // (direct_draw_program), the vertex stage ([program][0]) one for all;
    // the same for many operations in one draw (batch_).
    SDL_GPUShader* draw_shader[DIRECT_DRAW_PROGRAMS][2] = {};
    SDL_GPUShader* batch_shader[DIRECT_DRAW_PROGRAMS][2] = {};
    SDL_GPUGraphicsPipeline* batch_pipeline[DIRECT_DRAW_PROGRAMS] = {};
    // The frame's upload atlas for small packed uploads of 2D operations, so
    // that many share one texture and one draw; filled by rows from the top.
    SDL_GPUTexture* atlas = nullptr;
    int32_t atlas_x = 0;
    int32_t atlas_y = 0;
    int32_t atlas_row = 0;
    // The band of atlas rows whose texels go straight into the mapped
    // transfer buffer (its rows at the atlas's pitch, from atlas_band_y0 and,
    // in that first shelf, column atlas_band_x0); open while atlas_band is
    // set, and up in one copy before anything else is staged or reads them.
    uint8_t* atlas_band = nullptr;
    uint32_t atlas_band_offset = 0;
    int32_t atlas_band_y0 = 0, atlas_band_x0 = 0, atlas_band_rows = 0;
    int32_t atlas_band_y1 = 0, atlas_band_first_end = -1;
    SDL_GPUShader* output_shader[2] = {};
    SDL_GPUShader* picture_shader[2] = {};
    SDL_GPUShader* scene_shader[2] = {};
    SDL_GPUShader* shadow_shader[2] = {};
    SDL_GPUShader* mask_shader[2] = {};
    SDL_GPUGraphicsPipeline* shadow_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* mask_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* draw_pipeline[DIRECT_DRAW_PROGRAMS] = {};
    SDL_GPUGraphicsPipeline* output_pipeline = nullptr;
    // The picture box-filtered into a rectangle of the swap chain, bars around it.
    SDL_GPUGraphicsPipeline* picture_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* scene_opaque_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* scene_blend_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* output_target_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* scene_opaque_cull_pipeline = nullptr;
    SDL_GPUGraphicsPipeline* scene_blend_cull_pipeline = nullptr;
    SDL_GPUSampler* point_sampler = nullptr;
    SDL_GPUSampler* linear_sampler = nullptr;
    SDL_GPUSampler* repeat_sampler = nullptr;
    GpuImage placeholder_packed;
    GpuImage placeholder_colour;
    GpuLayerCounters counters;
    // SDL_GPU keeps top-left origins and clip depth 0..1 on every back end.
    uint8_t flip_vertical = 0;
    // The swap chain's colour format, which output_pipeline draws in.
    SDL_GPUTextureFormat output_format = SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    // Every 2D operation redraws its whole target, as a partial one would
    // look; the tests' reference.
    uint8_t whole_passes = 0;
    // The frame's GPU work; acquired on first use, submitted by gpu_layer_submit.
    SDL_GPUCommandBuffer* commands = nullptr;
};

constexpr int32_t GPU_MAX_IMAGE_SIZE = 16384;
constexpr size_t GPU_DEFERRED_FLUSH = 64;
constexpr size_t GPU_POOL_LIMIT = 1024;

// Resource layer.
void gpu_layer_context_init(GpuLayer* layer);
GpuHandle gpu_create_target(GpuLayer* layer, int32_t width, int32_t height, int32_t logical_width,
                            int32_t logical_height);
GpuHandle gpu_upload_image(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch,
                           bool packed);
GpuHandle gpu_upload_image_default(GpuLayer* layer, int32_t width, int32_t height, const void* pixels,
                                   uint64_t pitch);
GpuHandle gpu_upload_image_alt(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch);
// A packed upload that 2D operations of this frame read: those of up to
// GPU_ATLAS_ENTRY_MAX rows of up to GPU_ATLAS_SIZE texels go into the frame's
// atlas (the handle's in_atlas), whose texels the next frame writes again,
// others as the above.
GpuHandle gpu_upload_op_image(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch);
constexpr int32_t GPU_ATLAS_SIZE = 1024;
constexpr int32_t GPU_ATLAS_ENTRY_MAX = 256;
// A pending draw whose target's pixels are its logical pixels, canvas and
// all, unflipped: the batched stages give it exactly what its own draw gives.
bool gpu_pending_batchable(const PendingDraw& draw);

// The corners of a batched 2D operation's quad.
struct BatchVertex {
    float position[2];
    float rect[4];
    int32_t extra[4];
};
static_assert(sizeof(BatchVertex) == 40);
int gpu_release_handle(GpuLayer* layer, GpuHandle handle);
GpuResource* gpu_lookup_handle(GpuLayer* layer, GpuHandle handle);
SDL_GPUTexture* gpu_target_current_image(GpuLayer* layer, GpuHandle handle);
SDL_GPUTexture* gpu_target_current_view(GpuLayer* layer, GpuHandle handle);
void gpu_layer_end_frame(GpuLayer* layer);
const char* gpu_layer_error_text(const GpuLayer* layer);
GpuLayerCounters gpu_layer_counters(const GpuLayer* layer);
// Submits the frame's work and waits for the device to finish it before
// anything is released, so that no driver thread still runs (or compiles
// for) the layer's draws once it is gone; the device itself outlives it.
void gpu_layer_shutdown(GpuLayer* layer);

bool gpu_check_limits(const GpuLayer* layer, int32_t width, int32_t height);
int gpu_layer_fail(GpuLayer* layer, const char* message);
bool gpu_make_image(GpuLayer* layer, GpuImage* entry, int32_t width, int32_t height, SDL_GPUTextureFormat format,
                    bool attachment, const void* data);
void gpu_resource_init(GpuResource* row);
GpuHandle gpu_insert_resource(GpuLayer* layer, GpuResource row);
void gpu_target_release(GpuLayer* layer, GpuResource* row);
void gpu_image_views_release(GpuLayer* layer, GpuImage* entry);
void gpu_flush_deferred(GpuLayer* layer);
void gpu_release_pools(GpuLayer* layer);
void gpu_layer_destroy(GpuLayer* layer);

// The frame's command buffer (null, with the error text set, when SDL has
// none to give), and its submission; the fence form hands back the fence.
// Taking it records the pending 2D pass first, so what follows sees it.
SDL_GPUCommandBuffer* gpu_layer_commands(GpuLayer* layer);
// The same without recording the pending pass: for uploads into images that
// no recorded or pending draw reads.
SDL_GPUCommandBuffer* gpu_layer_upload_commands(GpuLayer* layer);
void gpu_record_pending(GpuLayer* layer);
// Records the copy of the atlas rows written since the last (gpu_layer_commands
// and gpu_record_pending do first).
void gpu_record_atlas_copies(GpuLayer* layer);
bool gpu_layer_submit(GpuLayer* layer);
SDL_GPUFence* gpu_layer_submit_with_fence(GpuLayer* layer);
// Copies bytes into a GPU vertex buffer (from the pool when one is free) in
// the frame's command buffer; the buffer is the frame's until its end.
SDL_GPUBuffer* gpu_make_vertex_buffer(GpuLayer* layer, const void* data, uint32_t size);
// Copies bytes into the staging buffer; gives the offset, or false after the
// logger ran.
bool gpu_stage_bytes(GpuLayer* layer, const void* data, uint32_t size, uint32_t* offset);
// Marks a pixel rectangle of a target where its two colour images may now
// differ; the whole target when rect is null.
void gpu_target_differs(GpuResource* row, const int32_t* rect);
// Reads a rectangle of a texture back (4 bytes a texel, rows from the top):
// submits the frame's work and waits for it.
bool gpu_download_texture(GpuLayer* layer, SDL_GPUTexture* texture, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height, std::vector<uint8_t>& out);

// Shaders, samplers and pipelines on a device; null when any cannot be made.
// Every shader and pipeline is made here, so nothing is compiled later.
GpuLayer* create_direct_pipelines(SDL_GPUDevice* device, SDL_GPUTextureFormat output_format);
// The shaders and pipelines made so far in this process.
uint64_t gpu_layer_compiles();

// 2D operations and lines.
struct ScreenOp {
    int32_t kind = 0;
    GpuHandle target = 0;
    GpuHandle source = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    uint32_t value = 0;
    uint32_t full_canvas = 0;
    GpuHandle lookup = 0;
    // Kind 4 only: the source's letterboxed canvas onto the target's, bars
    // black, for targets of one logical size and different pixel sizes.
    uint32_t canvas_to_canvas = 0;
    // Runs the operation on the renderer's layer; stops when it is refused.
    void submit() const;
};
int gpu_run_2d_operation(GpuLayer* layer, const ScreenOp* op, const int32_t* line_points);
int gpu_run_screen_op(GpuLayer* layer, const ScreenOp* op);
int gpu_draw_line(GpuLayer* layer, GpuHandle target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  uint16_t colour, int32_t format);

// Output with gamma. gpu_output draws into the pass the caller has open, on
// an attachment of width x height pixels; each pixel shows the mean of the
// target's texels whose centres lie inside it (a whole k x k block on a
// target k times the attachment), or the texel under its centre. With
// picture set, a target of another size than the attachment has its canvas
// box-filtered into the attachment's letterbox rectangle, black around it.
int gpu_output(GpuLayer* layer, SDL_GPURenderPass* pass, GpuHandle target, float gamma, int32_t width,
               int32_t height, bool picture = false);
int gpu_output_to_target(GpuLayer* layer, GpuHandle source, GpuHandle destination, float gamma);
int gpu_draw_output(GpuLayer* layer, SDL_GPURenderPass* pass, const GpuResource* row, float gamma,
                    SDL_GPUGraphicsPipeline* pipeline, int32_t width, int32_t height);
int gpu_draw_picture(GpuLayer* layer, SDL_GPURenderPass* pass, const GpuResource* row, float gamma, int32_t width,
                     int32_t height);

// Shadow targets.
struct MaskEdge {
    int32_t first;
    int32_t end;
    int32_t x_start;
    int32_t x_step;
};
struct MaskVertex {
    float position[2];
    MaskEdge edges[3];
};
static_assert(sizeof(MaskVertex) == 56);
struct ShadowPacket;
struct ShadowTriangle;
int gpu_paired_p8_shadow(GpuLayer* layer, const ShadowPacket* packet);
// The mask pass over triangles already posed (the second half of the above).
int gpu_draw_shadow_mask(GpuLayer* layer, GpuResource* target, const std::vector<ShadowTriangle>& triangles);
GpuHandle gpu_packed_shadow_target(GpuLayer* layer, GpuHandle source, const uint16_t* colours);
void rgb565_to_float3(uint16_t colour, float out[3]);
int32_t saturate_to_int32(double value);
// The edges of one triangle given as three {x, y} corners.
void build_mask_edges(const int32_t corners[3][2], MaskEdge edges[3]);

// Scene draw.
struct SceneCorner {
    uint32_t node;
    uint32_t vertex;
    float u;
    float v;
};
struct SceneFace {
    SceneCorner corners[3];
    GpuHandle material;
    uint32_t colour;
    int32_t mode;
    uint32_t repeat;
    uint32_t cull_back;
    uint8_t brightness[3];
    uint8_t use_brightness;
};
struct SceneDrawInput {
    GpuHandle target;
    const void* nodes;
    uint64_t node_count;
    const float* vertices;
    uint64_t vertex_count;
    const SceneFace* faces;
    uint64_t face_count;
    float view_projection[16];
    float clear_colour[4];
    uint32_t clear;
    uint32_t fog_enabled;
    uint32_t fog_colour;
    uint8_t fog_table[64];
    float fog_depth_scale;
    float weld_quantum;
};
// A face's colour and mode ride on its corners, so faces that differ only
// in them share one draw.
struct SceneVertex {
    float position[3];
    float texcoord[2];
    float brightness;
    float colour[4];
    // 1.0 for alpha-tested faces; the output alpha (128/255 translucent).
    float mode[2];
};
static_assert(sizeof(SceneVertex) == 48);
int gpu_draw_scene(GpuLayer* layer, const SceneDrawInput* input);

// Source edge welding.
bool check_edge_hierarchy(const SceneDrawInput& input, std::vector<uint32_t>& groups, std::string& error);
bool build_source_edges(const SceneDrawInput& input, float* corners, uint32_t stride, uint64_t* weld_count,
                        std::string& error, std::map<uint32_t, uint64_t>* group_counts);
