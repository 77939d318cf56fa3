/*
 * Arms a one-time capture in front of the game's frame routine when renderer_mode() is 0 and the
 * environment names an output file. Installation stores the path and the game's own routine, which
 * each observed frame then uses.
 */
#include "gpu/scene/capture_observer.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

#include "game/engine3d/engine3d.h"
#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/capture_file.h"
#include "gpu/scene/guest_access.h"
#include "runtime/startup/replacements.h"

namespace {

constexpr uint32_t RENDER_FRAME_VA = 0x459320;

std::string capture_path;
LiftedFn game_render_frame = nullptr;
bool captured = false;

}  // namespace

void install_capture_observer() {
    if (renderer_mode() != 0) return;
    const char* path = SDL_getenv("TS_SCENE_CAPTURE");
    if (!path || !*path) return;
    capture_path = path;
    game_render_frame = original_body_for(RENDER_FRAME_VA);
    // The original body is looked up first, because without it the observer would have nothing to
    // forward to.
    if (!game_render_frame || !replacement_install(RENDER_FRAME_VA, capture_observer))
        fatal("[render-capture] cannot install frame observer");
}

void capture_observer() {
    // A frame with a smaller surface leaves the flag clear, so later frames are tried: 320 x 200
    // captures nothing.
    if (!captured && static_cast<uint32_t>(view_surface_width.get()) >= 320 &&
        static_cast<uint32_t>(view_surface_height.get()) >= 240) {
        const uint32_t root = scene_root.get();
        begin_commit_cache();
        char message[256];
        // The capture runs before the game's routine is called for this frame.
        if (!capture_and_write_scene(read_guest_memory, 0, root, capture_path.c_str(), message, sizeof message))
            fatal_format("[render-capture] %s", message);
        end_commit_cache();
        captured = true;
        std::fprintf(stderr, "[render-capture] captured original scene inputs to %s\n", capture_path.c_str());
    }
    reference_call(game_render_frame);
}

void capture_observer_reset_for_tests() {
    capture_path.clear();
    game_render_frame = nullptr;
    captured = false;
}
