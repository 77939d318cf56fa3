#include "gpu/layer/gpu_layer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "gpu/front/graphics_log.h"

void gpu_layer_context_init(GpuLayer* layer) { *layer = GpuLayer{}; }

int gpu_layer_fail(GpuLayer* layer, const char* message) {
    layer->error_text = message;
    return 0;
}

bool gpu_check_limits(const GpuLayer*, int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= GPU_MAX_IMAGE_SIZE && height <= GPU_MAX_IMAGE_SIZE;
}

void gpu_resource_init(GpuResource* row) { *row = GpuResource{}; }

SDL_GPUCommandBuffer* gpu_layer_commands(GpuLayer* layer) {
    if (!layer->commands) {
        layer->commands = SDL_AcquireGPUCommandBuffer(layer->device);
        if (!layer->commands) GPU_LOG_ERROR(GPU_LOG_COMMAND_BUFFER_ACQUISITION_FAILED);
    }
    return layer->commands;
}

bool gpu_layer_submit(GpuLayer* layer) {
    if (!layer || !layer->commands) return true;
    SDL_GPUCommandBuffer* commands = layer->commands;
    layer->commands = nullptr;
    if (!SDL_SubmitGPUCommandBuffer(commands)) GPU_LOG_ERROR(GPU_LOG_SUBMISSION_FAILED);
    return true;
}

SDL_GPUFence* gpu_layer_submit_with_fence(GpuLayer* layer) {
    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    layer->commands = nullptr;
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
    if (!fence) GPU_LOG_ERROR(GPU_LOG_SUBMISSION_FAILED);
    return fence;
}

namespace {

// Fills a new transfer buffer with bytes; null after the logger ran.
SDL_GPUTransferBuffer* upload_buffer(GpuLayer* layer, const void* data, uint32_t size) {
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    info.size = size;
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(layer->device, &info);
    if (!transfer) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_CREATION_FAILED);
    void* mapped = SDL_MapGPUTransferBuffer(layer->device, transfer, false);
    if (!mapped) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_MAP_FAILED);
    std::memcpy(mapped, data, size);
    SDL_UnmapGPUTransferBuffer(layer->device, transfer);
    return transfer;
}

SDL_GPUCopyPass* begin_copy(GpuLayer* layer) {
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(gpu_layer_commands(layer));
    if (!pass) GPU_LOG_ERROR(GPU_LOG_COPY_PASS_FAILED);
    return pass;
}

}  // namespace

SDL_GPUBuffer* gpu_make_vertex_buffer(GpuLayer* layer, const void* data, uint32_t size) {
    SDL_GPUBufferCreateInfo info{};
    info.usage = SDL_GPU_BUFFERUSAGE_VERTEX;
    info.size = size;
    SDL_GPUBuffer* buffer = SDL_CreateGPUBuffer(layer->device, &info);
    if (!buffer) return nullptr;
    SDL_GPUTransferBuffer* transfer = upload_buffer(layer, data, size);
    SDL_GPUCopyPass* pass = begin_copy(layer);
    SDL_GPUTransferBufferLocation from{transfer, 0};
    SDL_GPUBufferRegion to{buffer, 0, size};
    SDL_UploadToGPUBuffer(pass, &from, &to, false);
    SDL_EndGPUCopyPass(pass);
    SDL_ReleaseGPUTransferBuffer(layer->device, transfer);
    return buffer;
}

bool gpu_download_texture(GpuLayer* layer, SDL_GPUTexture* texture, uint32_t x, uint32_t y, uint32_t width,
                          uint32_t height, std::vector<uint8_t>& out) {
    const uint64_t size = uint64_t(width) * height * 4;
    if (!texture || size == 0 || size > std::numeric_limits<uint32_t>::max()) return false;
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = uint32_t(size);
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(layer->device, &info);
    if (!transfer) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_CREATION_FAILED);
    SDL_GPUCopyPass* pass = begin_copy(layer);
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
    if (!SDL_WaitForGPUFences(layer->device, true, &fence, 1)) GPU_LOG_ERROR(GPU_LOG_FENCE_WAIT_FAILED);
    SDL_ReleaseGPUFence(layer->device, fence);
    const void* mapped = SDL_MapGPUTransferBuffer(layer->device, transfer, false);
    if (!mapped) GPU_LOG_ERROR(GPU_LOG_TRANSFER_BUFFER_MAP_FAILED);
    out.assign(static_cast<const uint8_t*>(mapped), static_cast<const uint8_t*>(mapped) + size);
    SDL_UnmapGPUTransferBuffer(layer->device, transfer);
    SDL_ReleaseGPUTransferBuffer(layer->device, transfer);
    return true;
}

bool gpu_make_image(GpuLayer* layer, GpuImage* entry, int32_t width, int32_t height, SDL_GPUTextureFormat format,
                    bool attachment, const void* data) {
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
    entry->image = SDL_CreateGPUTexture(layer->device, &info);
    if (!entry->image) return false;
    if (data) {
        const uint64_t size = uint64_t(width) * uint64_t(height) * 4;
        if (size > std::numeric_limits<uint32_t>::max()) return false;
        SDL_GPUTransferBuffer* transfer = upload_buffer(layer, data, uint32_t(size));
        SDL_GPUCopyPass* pass = begin_copy(layer);
        SDL_GPUTextureTransferInfo from{transfer, 0, uint32_t(width), uint32_t(height)};
        SDL_GPUTextureRegion to{};
        to.texture = entry->image;
        to.w = uint32_t(width);
        to.h = uint32_t(height);
        to.d = 1;
        SDL_UploadToGPUTexture(pass, &from, &to, false);
        SDL_EndGPUCopyPass(pass);
        SDL_ReleaseGPUTransferBuffer(layer->device, transfer);
    }
    return true;
}

void gpu_image_views_release(GpuLayer* layer, GpuImage* entry) {
    if (entry->image) SDL_ReleaseGPUTexture(layer->device, entry->image);
    entry->image = nullptr;
}

void gpu_target_release(GpuLayer* layer, GpuResource* row) {
    for (GpuImage& image : row->images) gpu_image_views_release(layer, &image);
}

GpuHandle gpu_insert_resource(GpuLayer* layer, GpuResource row) {
    row.live = 1;
    for (size_t i = 0; i < layer->rows.size(); ++i) {
        if (layer->rows[i].live) continue;
        row.generation = layer->rows[i].generation;
        layer->rows[i] = row;
        layer->counters.resources += 1;
        return (uint64_t(row.generation) << 32) | uint64_t(i + 1);
    }
    layer->rows.push_back(row);
    layer->counters.resources += 1;
    return (uint64_t(row.generation) << 32) | uint64_t(layer->rows.size());
}

GpuResource* gpu_lookup_handle(GpuLayer* layer, GpuHandle handle) {
    if (!layer) return nullptr;
    const uint64_t slot = handle & 0xFFFFFFFFu;
    if (slot == 0 || slot > layer->rows.size()) return nullptr;
    GpuResource& row = layer->rows[slot - 1];
    if (!row.live || row.generation != uint32_t(handle >> 32)) return nullptr;
    return &row;
}

GpuHandle gpu_create_target(GpuLayer* layer, int32_t width, int32_t height, int32_t logical_width,
                            int32_t logical_height) {
    if (!layer) return 0;
    if (!gpu_check_limits(layer, width, height) || logical_width <= 0 || logical_height <= 0)
        return gpu_layer_fail(layer, "invalid target dimensions");
    GpuResource row;
    gpu_resource_init(&row);
    row.is_target = 1;
    row.width = width;
    row.height = height;
    row.logical_width = logical_width;
    row.logical_height = logical_height;
    if (!gpu_make_image(layer, &row.images[0], width, height, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, true, nullptr) ||
        !gpu_make_image(layer, &row.images[1], width, height, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, true, nullptr) ||
        !gpu_make_image(layer, &row.images[2], width, height, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, true, nullptr)) {
        gpu_target_release(layer, &row);
        return gpu_layer_fail(layer, "target allocation failed");
    }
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

GpuHandle gpu_upload_image(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch,
                           bool packed) {
    if (!layer) return 0;
    if (!gpu_check_limits(layer, width, height) || !pixels || pitch < uint64_t(width) * 4 ||
        pitch > std::numeric_limits<uint64_t>::max() / uint64_t(height))
        return gpu_layer_fail(layer, "invalid upload layout");
    const size_t row_bytes = size_t(width) * 4;
    std::vector<uint8_t> buffer(row_bytes * size_t(height));
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(buffer.data() + size_t(r) * row_bytes, static_cast<const uint8_t*>(pixels) + r * pitch,
                    row_bytes);
    GpuResource row;
    gpu_resource_init(&row);
    row.width = row.logical_width = width;
    row.height = row.logical_height = height;
    row.packed = packed ? 1 : 0;
    const SDL_GPUTextureFormat format =
        packed ? SDL_GPU_TEXTUREFORMAT_R32_UINT : SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    if (!gpu_make_image(layer, &row.images[0], width, height, format, false, buffer.data())) {
        gpu_target_release(layer, &row);
        return gpu_layer_fail(layer, "upload allocation failed");
    }
    layer->counters.resource_uploads += 1;
    layer->counters.upload_bytes += buffer.size();
    return gpu_insert_resource(layer, row);
}

GpuHandle gpu_upload_image_default(GpuLayer* layer, int32_t width, int32_t height, const void* pixels,
                                   uint64_t pitch) {
    return gpu_upload_image(layer, width, height, pixels, pitch, false);
}

GpuHandle gpu_upload_image_alt(GpuLayer* layer, int32_t width, int32_t height, const void* pixels, uint64_t pitch) {
    return gpu_upload_image(layer, width, height, pixels, pitch, true);
}

int gpu_release_handle(GpuLayer* layer, GpuHandle handle) {
    if (!layer) return 0;
    GpuResource* row = gpu_lookup_handle(layer, handle);
    if (!row) return gpu_layer_fail(layer, "stale resource handle");
    layer->deferred.push_back(*row);
    uint32_t generation = row->generation + 1;
    if (generation == 0) generation = 1;
    gpu_resource_init(row);
    row->generation = generation;
    layer->counters.resources -= 1;
    if (layer->deferred.size() >= GPU_DEFERRED_FLUSH) gpu_flush_deferred(layer);
    return 1;
}

void gpu_flush_deferred(GpuLayer* layer) {
    layer->counters.deferred_peak = std::max<uint32_t>(layer->counters.deferred_peak, uint32_t(layer->deferred.size()));
    for (GpuResource& row : layer->deferred) gpu_target_release(layer, &row);
    layer->deferred.clear();
}

SDL_GPUTexture* gpu_target_current_image(GpuLayer* layer, GpuHandle handle) {
    GpuResource* row = gpu_lookup_handle(layer, handle);
    return row ? row->images[row->current].image : nullptr;
}

SDL_GPUTexture* gpu_target_current_view(GpuLayer* layer, GpuHandle handle) {
    return gpu_target_current_image(layer, handle);
}

void gpu_layer_end_frame(GpuLayer* layer) {
    if (!layer) return;
    for (SDL_GPUBuffer* buffer : layer->frame_buffers) SDL_ReleaseGPUBuffer(layer->device, buffer);
    layer->frame_buffers.clear();
    gpu_flush_deferred(layer);
}

const char* gpu_layer_error_text(const GpuLayer* layer) {
    return layer ? layer->error_text.c_str() : "renderer unavailable";
}

GpuLayerCounters gpu_layer_counters(const GpuLayer* layer) { return layer ? layer->counters : GpuLayerCounters{}; }

void gpu_layer_destroy(GpuLayer* layer) {
    layer->rows = {};
    layer->deferred = {};
    layer->frame_buffers = {};
    layer->error_text = {};
}

void gpu_layer_shutdown(GpuLayer* layer) {
    if (!layer) return;
    // Work recorded but not submitted still refers to what goes below. The
    // driver runs it on threads of its own and may still be compiling for
    // its draws: wait, so that nothing runs once the caller goes on to
    // destroy the device or end the process.
    gpu_layer_submit(layer);
    if (layer->device) SDL_WaitForGPUIdle(layer->device);
    gpu_layer_end_frame(layer);
    for (GpuResource& row : layer->rows)
        if (row.live) gpu_target_release(layer, &row);
    gpu_image_views_release(layer, &layer->placeholder_colour);
    gpu_image_views_release(layer, &layer->placeholder_packed);
    SDL_GPUDevice* device = layer->device;
    for (SDL_GPUGraphicsPipeline** p :
         {&layer->draw_pipeline, &layer->shadow_pipeline, &layer->mask_pipeline, &layer->output_pipeline,
          &layer->output_target_pipeline, &layer->scene_opaque_pipeline, &layer->scene_blend_pipeline,
          &layer->scene_opaque_cull_pipeline, &layer->scene_blend_cull_pipeline}) {
        if (*p) SDL_ReleaseGPUGraphicsPipeline(device, *p);
        *p = nullptr;
    }
    for (SDL_GPUShader** pair : {layer->draw_shader, layer->output_shader, layer->scene_shader, layer->shadow_shader,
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
