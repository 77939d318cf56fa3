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
