/*
 * Holds the Vulkan device and the window's swap chain through SDL_GPU and brings each frame to the
 * window. presenter_begin_frame keeps the output texture at the window's pixel size, the caller
 * draws into it, and presenter_present copies it to the swap chain and submits. A capture may come
 * in between: its readback submits the command buffer early, so the copy has to be recorded before
 * it, and show_recorded then keeps presenter_present from acquiring a second swap chain texture
 * for the same frame.
 */
#include "gpu/present/presenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "gpu/layer/gpu_layer.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/render_profile.h"
#include "runtime/writes/surface_files.h"

namespace {

// The device made before the window, taken by presenter_create.
SDL_GPUDevice* preflight_device = nullptr;

bool sdl_window_pixel_size(SDL_Window* window, int* w, int* h) { return SDL_GetWindowSizeInPixels(window, w, h); }
// presenter_begin_frame asks for the size through this pointer, so a test can report a minimised
// window; presenter_create asks SDL directly.
WindowPixelSizeQuery window_pixel_size = sdl_window_pixel_size;

// Returns false so that a caller can fail in one return statement. It has to run before another
// SDL call can replace the error text.
bool sdl_failed(std::string& error, const char* step) {
    error = std::string(step) + " failed: " + SDL_GetError();
    return false;
}

// The output texture stops at the device's image limit, as the swap chain
// does: a window past it shows the output from its top-left corner.
int32_t output_side(int side) { return std::clamp(side, 1, GPU_MAX_IMAGE_SIZE); }

// Takes device, format, width and height from the presenter, so all four must be set before the
// call.
bool make_output(Presenter* p, std::string& error) {
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = p->format;
    // The frame's render pass needs the colour-target use; the blit to the swap chain samples its
    // source and needs the sampler use.
    info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = uint32_t(p->width);
    info.height = uint32_t(p->height);
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    p->output = SDL_CreateGPUTexture(p->device, &info);
    return p->output || sdl_failed(error, "D3D11 render-target creation");
}

}  // namespace

// The device waits here until presenter_create takes it, and a second call finds it and makes no
// other. A failure leaves the pointer null, so a later call tries again.
bool presenter_preflight(std::string& error) {
    if (preflight_device) return true;
    preflight_device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
    if (preflight_device) return true;
    error = std::string("the GPU renderer needs a Vulkan device (") + SDL_GetError() +
            "); set TS_RENDERER=software to play on the software path";
    return false;
}

void set_window_pixel_size_query_for_tests(WindowPixelSizeQuery query) {
    window_pixel_size = query ? query : sdl_window_pixel_size;
}

void presenter_forget_preflight() {
    if (preflight_device) SDL_DestroyGPUDevice(preflight_device);
    preflight_device = nullptr;
}

uint64_t presenter_window_flags() { return 0; }

// The new presenter goes into the slot before the steps that can fail. After a false return the
// slot can hold a part-built presenter, which presenter_destroy still releases; only a failed
// allocation leaves the slot untouched.
bool presenter_create(Presenter** slot, SDL_Window* window, std::string& error) {
    Presenter* p = new (std::nothrow) Presenter;
    if (!p) {
        error = "out of memory while creating GPU state";
        return false;
    }
    *slot = p;
    p->window = window;
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window, &w, &h)) {
        error = std::string("SDL drawable-size query failed: ") + SDL_GetError();
        return false;
    }
    p->width = output_side(w);
    p->height = output_side(h);
    p->device = preflight_device;
    // Ownership moves to the presenter: with the pointer cleared, presenter_forget_preflight
    // cannot destroy a device that is in use.
    preflight_device = nullptr;
    if (!p->device) p->device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
    if (!p->device) return sdl_failed(error, "D3D11 device creation");
    const char* driver = SDL_GetCurrentVideoDriver();
    // Without a swap chain the format keeps its BGRA8 default, the one presenter_capture_frame
    // accepts, so captures work offscreen as well.
    if (driver && std::strcmp(driver, "offscreen") == 0) {
        std::fprintf(stderr, "[direct] offscreen video: no swap chain, frames are drawn but not shown\n");
    } else {
        if (!SDL_ClaimWindowForGPUDevice(p->device, window)) {
            error = std::string("cannot claim the window for the GPU device: ") + SDL_GetError();
            return false;
        }
        // Set as soon as the claim succeeds, because presenter_destroy goes by it to release the
        // window, also when a later step here fails.
        p->swap_chain = true;
        if (!SDL_SetGPUSwapchainParameters(p->device, window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR,
                                           SDL_GPU_PRESENTMODE_VSYNC))
            return sdl_failed(error, "DXGI swapchain creation");
        // Asked after the swap chain parameters are set, since the composition decides the format.
        // The output is then made in the same format.
        p->format = SDL_GetGPUSwapchainTextureFormat(p->device, window);
    }
    return make_output(p, error);
}

int presenter_begin_frame(Presenter** slot, SDL_Window* window, std::string& error) {
    Presenter* p = *slot;
    int w = 0, h = 0;
    if (!window_pixel_size(window, &w, &h)) {
        error = std::string("SDL drawable-size query failed: ") + SDL_GetError();
        return 2;
    }
    p->show_recorded = false;
    // This test must come before output_side, which raises 0 to 1 and would hide a minimised
    // window.
    if (w == 0 || h == 0) return 1;
    w = output_side(w);
    h = output_side(h);
    if (w != p->width || h != p->height) {
        // SDL frees a released texture only when the GPU work that uses it is done, so an earlier
        // frame may still be reading this one.
        if (p->output) SDL_ReleaseGPUTexture(p->device, p->output);
        p->output = nullptr;
        p->width = w;
        p->height = h;
        p->resizes += 1;
        if (!make_output(p, error)) {
            error = std::string("DXGI swapchain resize failed: ") + SDL_GetError();
            return 2;
        }
    }
    return 0;
}

// The two sizes can differ when the window changes between presenter_begin_frame and the acquire:
// within the limit, an 800x600 output is then stretched over an 808x606 swap chain.
ShowBlit show_blit(int32_t output_width, int32_t output_height, uint32_t swap_width, uint32_t swap_height) {
    if (swap_width <= uint32_t(GPU_MAX_IMAGE_SIZE) && swap_height <= uint32_t(GPU_MAX_IMAGE_SIZE))
        return {uint32_t(output_width), uint32_t(output_height), swap_width, swap_height, false};
    // The smaller of the two sides keeps the blit inside both textures, and equal source and
    // destination sizes keep it unscaled.
    const uint32_t w = std::min(uint32_t(output_width), swap_width), h = std::min(uint32_t(output_height), swap_height);
    return {w, h, w, h, true};
}

bool presenter_record_show(Presenter** slot, GpuLayer* layer, std::string& error) {
    Presenter* p = *slot;
    if (!p->swap_chain || p->show_recorded) return true;
    SDL_GPUCommandBuffer* commands = gpu_layer_commands(layer);
    SDL_GPUTexture* swap = nullptr;
    Uint32 w = 0, h = 0;
    // This waits until a swap chain texture is free. The texture is tied to the command buffer
    // that acquired it, so the copy must be recorded in that buffer and is shown by its
    // submission.
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(commands, p->window, &swap, &w, &h)) {
        error = std::string("DXGI presentation failed: ") + SDL_GetError();
        return false;
    }
    // Set even when no texture came back, so that presenter_present does not acquire again for
    // this frame.
    p->show_recorded = true;
    // None, as for a minimised window: nothing is shown this frame.
    if (swap) {
        const ShowBlit region = show_blit(p->width, p->height, w, h);
        SDL_GPUBlitInfo blit{};
        blit.source.texture = p->output;
        blit.source.w = region.source_width;
        blit.source.h = region.source_height;
        blit.destination.texture = swap;
        blit.destination.w = region.width;
        blit.destination.h = region.height;
        // Old contents may be dropped only when the blit covers the whole swap chain; the unscaled
        // copy can leave a margin, which the clear turns black.
        blit.load_op = region.clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_DONT_CARE;
        blit.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
        blit.filter = SDL_GPU_FILTER_NEAREST;
        SDL_BlitGPUTexture(commands, &blit);
    }
    return true;
}

bool presenter_present(Presenter** slot, GpuLayer* layer, std::string& error) {
    Presenter* p = *slot;
    if (!presenter_record_show(slot, layer, error)) return false;
    p->show_recorded = false;
    // Nothing may be left when a capture's readback submitted the frame,
    // its show included.
    gpu_record_pending(layer);
    if (!layer->commands) return true;
    // A fence is asked for only while profiling, since profile_frame_fence takes it over and sees
    // to its release.
    if (render_profile_enabled())
        profile_frame_fence(gpu_layer_submit_with_fence(layer));
    else
        gpu_layer_submit(layer);
    return true;
}

bool presenter_capture_frame(Presenter* p, uint64_t* readbacks, GpuLayer* layer, const char* path,
                             std::string& error) {
    if (!p || !p->output || !layer || p->width < 1 || p->height < 1) {
        error = "D3D11 frame capture has no completed swapchain";
        return false;
    }
    // The loop below reorders bytes on the assumption of blue first, so another swap chain format
    // is refused rather than saved with wrong colours.
    if (p->format != SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM) {
        error = "frame capture requires a single-sample BGRA8 back buffer";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!gpu_download_texture(layer, p->output, 0, 0, uint32_t(p->width), uint32_t(p->height), bytes)) {
        error = "capture readback failed";
        return false;
    }
    // print_statistics subtracts captures and exports from this count to get the routine
    // readbacks, so a success must be counted once.
    if (readbacks) *readbacks += 1;
    std::vector<uint8_t> rgba(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 4) {
        rgba[i] = bytes[i + 2];
        rgba[i + 1] = bytes[i + 1];
        rgba[i + 2] = bytes[i];
        // The picture is saved opaque, whatever alpha the frame's draws left in the output.
        rgba[i + 3] = 255;
    }
    // The surface uses the vector's memory without copying it, so rgba has to outlive the surface.
    SDL_Surface* surface = SDL_CreateSurfaceFrom(p->width, p->height, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                                                 p->width * 4);
    if (!surface) {
        error = std::string("cannot create capture surface: ") + SDL_GetError();
        return false;
    }
    const bool saved = save_surface_file(surface, path, PictureKind::png);
    if (!saved) error = std::string("cannot save frame capture: ") + SDL_GetError();
    SDL_DestroySurface(surface);
    return saved;
}

// The image may be either of a row's two, not just the current one. The out vector and the
// readback count change only after the download has succeeded.
bool gpu_export_region(Presenter* p, uint64_t* readbacks, GpuLayer* layer, SDL_GPUTexture* image, int32_t x,
                       int32_t y, int32_t width, int32_t height, std::vector<uint32_t>& out, std::string& error) {
    // SDL_GPU has no texture queries: the layer's rows know the image.
    const GpuResource* owner = nullptr;
    if (layer && image)
        for (const GpuResource& row : layer->rows)
            if (row.live && (row.images[0].image == image || row.images[1].image == image)) owner = &row;
    if (!p || !owner || x < 0 || y < 0 || width <= 0 || height <= 0) {
        error = "invalid GPU export request";
        return false;
    }
    // In 64 bits: x + width must not wrap past the image's edge.
    if (int64_t(x) + width > owner->width || int64_t(y) + height > owner->height || owner->packed) {
        error = "GPU export requires an in-bounds single-sample RGBA8/BGRA8 region";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!gpu_download_texture(layer, image, uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), bytes)) {
        error = "export readback failed";
        return false;
    }
    if (readbacks) *readbacks += 1;
    out.resize(size_t(width) * size_t(height));
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return true;
}

// The texture and the window claim belong to the device and go before it. An empty slot is left
// alone, so a second call does nothing.
void presenter_destroy(Presenter** slot) {
    Presenter* p = *slot;
    if (!p) return;
    if (p->device) {
        if (p->output) SDL_ReleaseGPUTexture(p->device, p->output);
        if (p->swap_chain) SDL_ReleaseWindowFromGPUDevice(p->device, p->window);
        SDL_DestroyGPUDevice(p->device);
    }
    delete p;
    *slot = nullptr;
}
