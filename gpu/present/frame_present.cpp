#include "gpu/present/frame_present.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/present/presenter.h"
#include "gpu/present/render_profile.h"
#include "gpu/present/shown_frame.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/material_cache.h"
#include "gpu/scene/scene.h"
#include "runtime/writes/surface_files.h"

namespace {

constexpr uint32_t SCREEN_WIDTH_VA = 0x49D9FC;
constexpr uint32_t SCREEN_HEIGHT_VA = 0x49DA00;
constexpr int32_t PROFILE_OUTPUT = 4;

// The capture of this frame that is to be replaced by what the window shows.
std::string shown_capture;

void print_statistics(const RendererFront& f) {
    const GpuLayerCounters c = gpu_layer_counters(f.gpu_layer);
    std::fprintf(stderr,
                 "[direct] frames=%llu scenes=%llu ui=%llu uploads=%llu copies=%llu; shadows=%llu resolves=%llu "
                 "routine_readbacks=%llu exports=%llu export_bytes=%llu captures=%llu capture_bytes=%llu\n",
                 (unsigned long long)f.frames, (unsigned long long)f.scenes, (unsigned long long)f.ui,
                 (unsigned long long)f.uploads, (unsigned long long)f.copies, (unsigned long long)f.shadows,
                 (unsigned long long)c.resolves, (unsigned long long)(f.readbacks - f.exports - f.captures),
                 (unsigned long long)f.exports, (unsigned long long)f.export_bytes, (unsigned long long)f.captures,
                 (unsigned long long)f.capture_bytes);
}

// After the show: the window's pixels, once the X server holds the drawn
// frame (the presenting driver hands it over on its own time), replace the
// frame's capture; a window that never shows it within the wait's reads
// leaves what it does show, with a line that says so.
void write_shown_capture(RendererFront& front, const std::string& path) {
    const int32_t w = front.drawable_width, h = front.drawable_height;
    std::vector<uint8_t> drawn, shown;
    if (!gpu_download_texture(front.gpu_layer, front.presenter->output, 0, 0, uint32_t(w), uint32_t(h), drawn))
        fatal("shown frame readback failed");
    const ShownFrameWait wait = wait_for_shown_frame(front.window, w, h, drawn, shown);
    if (!wait.read) {
        std::fprintf(stderr, "[direct] shown frame capture: %s: the X server gives no pixels; the drawn frame stays\n",
                     path.c_str());
        return;
    }
    for (size_t i = 0; i < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
    SDL_Surface* surface = SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_ABGR8888, shown.data(), w * 4);
    if (!surface || !save_surface_file(surface, path.c_str(), PictureKind::png))
        fatal_with_string("cannot save the shown frame " + path + ": " + SDL_GetError());
    SDL_DestroySurface(surface);
    if (wait.same)
        std::fprintf(stderr, "[direct] shown frame capture: %s\n", path.c_str());
    else
        std::fprintf(stderr,
                     "[direct] shown frame capture: %s: the window shows another picture than the drawn one after "
                     "%u reads; the capture is what it shows\n",
                     path.c_str(), wait.reads);
}

}  // namespace

void present_direct_frame(uint32_t base) {
    RendererFront& front = renderer_front();
    RendererOperation scope;
    {
        ProfileScope region(PROFILE_OUTPUT);
        GpuSurface& surface = require_gpu_surface(base);
        // The output shows the target over the whole window, or a target of
        // the picture alone box-filtered into the window's letterbox: a
        // picture drawn before the window changed its size, or held since,
        // comes to the new canvas first, where the software path letterboxes it.
        resize_output_target(surface);
        std::string error;
        const int r = presenter_begin_frame(&front.presenter, front.window, error);
        if (r == 2) fatal_with_string(error);
        front.frame_drawn = r == 0;
        shown_capture.clear();
        if (r == 0) {
            front.drawable_width = front.presenter->width;
            front.drawable_height = front.presenter->height;
            SDL_GPUColorTargetInfo colour{};
            colour.texture = front.presenter->output;
            colour.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
            colour.load_op = SDL_GPU_LOADOP_CLEAR;
            colour.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPURenderPass* pass =
                SDL_BeginGPURenderPass(gpu_layer_commands(front.gpu_layer), &colour, 1, nullptr);
            if (!pass) fatal_with_string(std::string("cannot begin the output pass: ") + SDL_GetError());
            const int drawn = gpu_output(front.gpu_layer, pass, surface.target, 0.8f, front.presenter->width,
                                         front.presenter->height, surface.window_sized);
            SDL_EndGPURenderPass(pass);
            if (!drawn) fatal(gpu_layer_error_text(front.gpu_layer));
        }
    }
    // A drawn frame is submitted with its show (present_swapchain, or a
    // capture's readback), in one command buffer; a skipped frame has no show
    // and still ends its GPU frame. The frame's recorded work reads what
    // end_frame hands back to the pools before anything later writes it.
    if (!front.frame_drawn) gpu_layer_submit(front.gpu_layer);
    material_cache_advance_frame(&front.material_cache, front.gpu_layer);
    gpu_layer_end_frame(front.gpu_layer);
    front.frames += 1;
    if (front.frames == 1 || front.frames % 250 == 0) print_statistics(front);
}

void capture_output(const char* path) {
    RendererFront& front = renderer_front();
    if (!front.frame_drawn) {
        std::fprintf(stderr, "[direct] capture skipped: no drawable\n");
        return;
    }
    std::string error;
    // The readback submits the frame: its show goes with it, so the frame
    // stays one submission.
    if (!presenter_record_show(&front.presenter, front.gpu_layer, error)) fatal_with_string(error);
    if (!presenter_capture_frame(front.presenter, &front.readbacks, front.gpu_layer, path, error))
        fatal_with_string(error);
    const uint64_t bytes = uint64_t(front.drawable_width) * uint64_t(front.drawable_height) * 4;
    front.captures += 1;
    front.capture_bytes += bytes;
    std::fprintf(stderr,
                 "[direct] explicit readback reason=capture call=004458bb surface=swapchain region=0,0,%d,%d "
                 "bytes=%llu\n",
                 front.drawable_width, front.drawable_height, (unsigned long long)bytes);
    std::fprintf(stderr, "[direct] explicit output capture: %s\n", path);
    if (front.presenter->swap_chain && shown_frames_readable(front.window)) shown_capture = path;
}

void present_swapchain() {
    RendererFront& front = renderer_front();
    if (!front.frame_drawn) return;
    std::string error;
    if (!presenter_present(&front.presenter, front.gpu_layer, error)) fatal_with_string(error);
    front.frame_drawn = false;
    const GpuLayerCounters counters = gpu_layer_counters(front.gpu_layer);
    profile_frame_work(counters.draws, counters.submits);
    profile_frame_tick();
    if (!shown_capture.empty()) {
        const std::string path = std::move(shown_capture);
        shown_capture.clear();
        write_shown_capture(front, path);
    }
}

void map_mouse_event(SDL_Event* event) {
    RendererFront& front = renderer_front();
    if (!front.gpu_layer || front.surfaces.empty() || !front.window) return;
    int ww = 0, wh = 0;
    if (!SDL_GetWindowSize(front.window, &ww, &wh) || ww <= 0 || wh <= 0) return;
    int ow = 0, oh = 0;
    if (SDL_GetWindowSizeInPixels(front.window, &ow, &oh) && ow > 0 && oh > 0) {
        front.window_pixel_width = ow;
        front.window_pixel_height = oh;
    }
    ow = front.window_pixel_width;
    oh = front.window_pixel_height;
    const int32_t gw = int32_t(read_renderer_control(SCREEN_WIDTH_VA));
    const int32_t gh = int32_t(read_renderer_control(SCREEN_HEIGHT_VA));
    // Past the image limit the window shows the output, which stops there,
    // from its top-left corner: the picture is letterboxed in that.
    const LetterboxRect rect =
        fit_letterbox_rect(std::min(ow, GPU_MAX_IMAGE_SIZE), std::min(oh, GPU_MAX_IMAGE_SIZE), gw, gh);
    float *x = nullptr, *y = nullptr;
    const bool motion = event->type == SDL_EVENT_MOUSE_MOTION;
    if (motion) {
        x = &event->motion.x;
        y = &event->motion.y;
    } else if (event->type == SDL_EVENT_MOUSE_BUTTON_DOWN || event->type == SDL_EVENT_MOUSE_BUTTON_UP) {
        x = &event->button.x;
        y = &event->button.y;
    } else {
        return;
    }
    const float px = *x * float(ow) / float(ww);
    const float py = *y * float(oh) / float(wh);
    float gx = 0.0f, gy = 0.0f;
    window_to_guest_coords(rect, gw, gh, px, py, &gx, &gy);
    // The mapping writes nothing when it cannot be made: the event stays.
    if (rect.width <= 0 || rect.height <= 0 || gw <= 0 || gh <= 0 || !std::isfinite(px) || !std::isfinite(py))
        return;
    *x = gx;
    *y = gy;
    if (motion) {
        event->motion.xrel *= float(ow) * float(gw) / (float(ww) * float(rect.width));
        event->motion.yrel *= float(oh) * float(gh) / (float(wh) * float(rect.height));
    }
}
