#include "gpu/gpu_path.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include "gpu/gpu_memory_ops.h"
#include "gpu/renderer_mode.h"
#include "runtime/replacements.h"

namespace {

constexpr uint32_t RENDER_FRAME_VA = 0x459320;

// PLACEHOLDER: the scene capture itself arrives with the GPU renderer; until
// then the observer only runs the game's own frame.
void capture_frame_observer() { reference_call(original_body_for(RENDER_FRAME_VA)); }

}  // namespace

void install_capture_observer() {
    if (renderer_mode() != 0) return;
    const char* capture = SDL_getenv("TS_SCENE_CAPTURE");
    if (!capture || !*capture) return;
    if (!original_body_for(RENDER_FRAME_VA) || !replacement_install(RENDER_FRAME_VA, capture_frame_observer))
        fatal("[render-capture] cannot install frame observer");
}

// PLACEHOLDER: the GPU renderer is not built yet. Its replacements are the
// first thing the GPU path needs, so that is where it stops.
void install_replacements() {
    if (renderer_mode() == 0) return;
    fatal("the GPU renderer is not built yet; set TS_RENDERER=software to play on the software path");
}

// PLACEHOLDER: no GPU surfaces yet; the CPU always does the work.
int gpu_copy(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) { return 0; }
int gpu_fill(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) { return 0; }

// PLACEHOLDER: no GPU layer yet. On the software path this is what the final
// version does too: nothing.
void register_gpu_surface(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t) {
    if (renderer_mode() == 0) return;
    fatal("the GPU renderer is not built yet; set TS_RENDERER=software to play on the software path");
}

// PLACEHOLDER: no GPU surfaces exist, so there is none to release.
void unregister_gpu_surface(uint32_t) {}

// PLACEHOLDER: GPU path only, which cannot be reached yet.
void present_direct_frame(uint32_t) {
    fatal("the GPU renderer is not built yet; set TS_RENDERER=software to play on the software path");
}

// PLACEHOLDER: no frame is ever drawn by the GPU path yet.
void present_swapchain() {}

// PLACEHOLDER: without a presenter there is never a drawable.
void capture_output(const char*) { std::fprintf(stderr, "[direct] capture skipped: no drawable\n"); }

// PLACEHOLDER: without a GPU layer the event stays as it is.
void map_mouse_event(SDL_Event*) {}
