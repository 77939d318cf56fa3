/*
 * Keeps window-sized surfaces at a resolution that suits the window, and draws the game's lines
 * into surfaces. An SDL event watch marks the cached window size as stale, resize_output_target
 * asks for the new size when needed, and window_target_size turns it into a target size. When that
 * differs, the picture is copied into a new target which takes the old one's place. Code that
 * draws into a surface must therefore resize first and read the target handle afterwards.
 */
#include "gpu/ops/resize_lines.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/op_submit.h"
#include "gpu/present/render_profile.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/letterbox_palette.h"
#include "gpu/scene/scene.h"

namespace {
constexpr uint32_t VIEW_WIDTH_VA = 0x661EBC;
constexpr uint32_t VIEW_HEIGHT_VA = 0x661EC8;
constexpr int32_t PROFILE_UI = 3;

// SDL changes a window's size in pixels only with a window or display event,
// and each one comes through the watch: until one does, the last answer holds
// and the query (a walk over the displays) is not asked again.
std::atomic<bool> watching{false};
// Starts out true so that the first resize asks for the size.
std::atomic<bool> size_stale{true};

// SDL may call a watch from another thread, so this only sets an atomic flag and leaves the query
// to the next resize. SDL ignores what a watch returns.
bool SDLCALL note_window_event(void*, SDL_Event* event) {
    if ((event->type >= SDL_EVENT_DISPLAY_FIRST && event->type <= SDL_EVENT_DISPLAY_LAST) ||
        (event->type >= SDL_EVENT_WINDOW_FIRST && event->type <= SDL_EVENT_WINDOW_LAST))
        size_stale = true;
    return true;
}
}  // namespace

// Removes an earlier watch before adding one, so repeated calls do not stack callbacks. If adding
// fails, watching stays false and the size is queried on each resize.
void watch_window_size(bool on) {
    size_stale = true;
    if (watching.exchange(false)) SDL_RemoveEventWatch(note_window_event, nullptr);
    if (on) watching = SDL_AddEventWatch(note_window_event, nullptr);
}

// A window that holds the logical picture and fits the GPU limit gets a target of its own size;
// otherwise the target is a whole multiple of the logical size.
TargetSize window_target_size(int32_t window_width, int32_t window_height, int32_t logical_width,
                              int32_t logical_height) {
    if (window_width <= 0 || window_height <= 0) return {window_width, window_height};
    if (window_width >= logical_width && window_height >= logical_height && window_width <= GPU_MAX_IMAGE_SIZE &&
        window_height <= GPU_MAX_IMAGE_SIZE)
        return {window_width, window_height};
    // Elsewhere the picture alone, m texels a pixel: no window it cannot hold
    // whole, and a box filter to the window's letterbox at every scale.
    const LetterboxRect shown = fit_letterbox_rect(window_width, window_height, logical_width, logical_height);
    // Rounds up so that the target is not smaller than the shown picture: 1300 pixels shown for
    // 640 logical ones give (1300 + 639) / 640 = 3.
    int64_t m = std::max<int64_t>({1, (int64_t(shown.width) + logical_width - 1) / logical_width,
                                   (int64_t(shown.height) + logical_height - 1) / logical_height});
    // Keeps the longer side within the GPU limit, but never goes below one texel a pixel.
    m = std::min<int64_t>(m, std::max(1, GPU_MAX_IMAGE_SIZE / std::max(logical_width, logical_height)));
    return {int32_t(m * logical_width), int32_t(m * logical_height)};
}

void resize_output_target(GpuSurface& surface) {
    if (!surface.window_sized) return;
    RendererFront& front = renderer_front();
    int w = 0, h = 0;
    // The flag is cleared before the query, so an event that arrives during it sets the flag again
    // and is not lost. The exchange stands first so that it also runs when there is no watch.
    if (front.window && (size_stale.exchange(false) || !watching)) {
        if (SDL_GetWindowSizeInPixels(front.window, &w, &h) && w > 0 && h > 0) {
            front.window_pixel_width = w;
            front.window_pixel_height = h;
        } else {
            // The last good size stays in use, and the next call tries again.
            size_stale = true;
        }
    }
    const TargetSize size =
        window_target_size(front.window_pixel_width, front.window_pixel_height, surface.width, surface.height);
    if (surface.target_width == size.width && surface.target_height == size.height) return;
    GpuLayer* layer = front.gpu_layer;
    // The old target is the source of the copy below, so both must exist until the operation has
    // been submitted.
    const GpuHandle next = gpu_create_target(layer, size.width, size.height, surface.width, surface.height);
    renderer_require(next != 0, gpu_layer_error_text(layer));
    ScreenOp op;
    op.kind = 4;
    op.target = next;
    op.source = surface.target;
    op.width = surface.width;
    op.height = surface.height;
    op.format = surface.format;
    // The picture keeps its place in the letterbox when the aspect changes.
    op.canvas_to_canvas = 1;
    op.submit();
    gpu_release_handle(layer, surface.target);
    surface.target = next;
    surface.target_width = size.width;
    surface.target_height = size.height;
}

void draw_guest_line(uint32_t base, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) {
    RendererOperation scope;
    ProfileScope region(PROFILE_UI);
    RendererFront& front = renderer_front();
    GpuSurface& surface = require_gpu_surface(base);
    if (surface.shadow_mask) fatal("packed line into a shadow mask");
    // The height is read only when the width matches.
    if (uint32_t(surface.width) != read_renderer_control(VIEW_WIDTH_VA) ||
        uint32_t(surface.height) != read_renderer_control(VIEW_HEIGHT_VA))
        fatal("line viewport differs from destination");
    // Line coordinates stay in logical pixels; the resize must come first because it may replace
    // surface.target.
    resize_output_target(surface);
    if (!gpu_draw_line(front.gpu_layer, surface.target, x0, y0, x1, y1, colour, surface.format))
        fatal(gpu_layer_error_text(front.gpu_layer));
    front.ui += 1;
    front.lines += 1;
    if (front.lines == 1 || front.lines % 1000 == 0)
        std::fprintf(stderr, "[direct] lines=%llu\n", (unsigned long long)front.lines);
}

// Reads one guest word and stops if it is unmapped, so callers need no failure path.
uint32_t read_renderer_control(uint32_t address) {
    uint32_t value = 0;
    if (!read_guest_memory(0, address, &value, sizeof value)) fatal("unmapped renderer control");
    return value;
}

// Without a GPU layer the answer is false, which sends callers such as the movie path to the
// game's own code.
bool is_gpu_surface(uint32_t address) {
    RendererOperation scope;
    return renderer_front().gpu_layer && find_gpu_surface(address, 1);
}
