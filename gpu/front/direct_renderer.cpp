// The GPU path's creation and shutdown around the game's window, over the
// front's record.
#include "gpu/gpu_path.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

#include "gpu/front/renderer_front.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/movie_frames.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/present/presenter.h"
#include "gpu/present/render_profile.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/material_cache.h"

// On the software path the flags are 0 and no device is tried. Otherwise a failed preflight ends
// the program with the presenter's reason.
uint64_t direct_window_flags() {
    if (renderer_mode() == 0) return 0;
    std::string error;
    renderer_require_string(presenter_preflight(error), error);
    return presenter_window_flags();
}

// Each step builds on the one before: the presenter brings the device, then the render profile and
// the layer are made on it, the layer also for the presenter's format. A presenter or layer that
// cannot be made ends the program, so no caller gets a half-built front.
int create_direct_renderer(SDL_Window* window) {
    RendererFront& front = renderer_front();
    front.window = window;
    std::string error;
    if (!presenter_create(&front.presenter, window, error)) fatal_with_string("cannot start the graphics backend: " + error);
    init_render_profile(front.presenter->device);
    front.gpu_layer = create_direct_pipelines(front.presenter->device, front.presenter->format);
    if (!front.gpu_layer) fatal("cannot create direct renderer");
    watch_window_size(true);
    // A failed or empty query keeps the last known size.
    int w = 0, h = 0;
    if (SDL_GetWindowSizeInPixels(window, &w, &h) && w > 0 && h > 0) {
        front.window_pixel_width = w;
        front.window_pixel_height = h;
    }
    std::fprintf(stderr, "[direct] shared renderer ready at %dx%d\n", front.window_pixel_width,
                 front.window_pixel_height);
    return 1;
}

void shutdown_direct_renderer() {
    RendererFront& front = renderer_front();
    free_movie_codec_buffer();
    // A second call, or one on a front that was never created, stops here with only the movie
    // buffer freed.
    if (!front.gpu_layer) return;
    watch_window_size(false);
    // The cache is emptied through the layer, so this has to come while the layer still exists.
    // The presenter goes last because the layer was built on its device.
    material_cache_reset(&front.material_cache, front.gpu_layer);
    shutdown_render_profile();
    gpu_layer_shutdown(front.gpu_layer);
    front.gpu_layer = nullptr;
    // The targets went with the layer; the registry entries stay.
    front.surfaces.clear();
    presenter_destroy(&front.presenter);
    front.window = nullptr;
}

const char* direct_renderer_driver() {
    const RendererFront& front = renderer_front();
    return front.presenter && front.presenter->device ? SDL_GetGPUDeviceDriver(front.presenter->device) : "none";
}
