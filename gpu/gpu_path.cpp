#include "gpu/gpu_path.h"

#include <SDL3/SDL.h>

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

// PLACEHOLDER: nothing of the GPU renderer exists yet, so nothing to release.
void shutdown_direct_renderer() {}

// PLACEHOLDER: no GPU surfaces yet; the CPU always does the work.
int gpu_copy(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) { return 0; }
int gpu_fill(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) { return 0; }

// PLACEHOLDER: no guest surfaces are registered yet, so none overlap.
uint32_t surfaces_drop_range(uint32_t, uint32_t) { return 0; }
