/*
 * Keeps the one window and input state that the devices share and hands out a reference to it, so
 * a change by one user is seen by the others. The window helpers work on that same object. A
 * window counts as alive only while its pointer is set and its destroyed flag is clear.
 */
#include "platform/devices/device_state.h"

#include <SDL3/SDL.h>

#include <cstdio>

namespace {

UserState state;

}  // namespace

UserState& user_state() { return state; }
SDL_Window* sdl_window() { return state.window; }
SDL_Renderer* sdl_renderer() { return state.renderer; }
bool window_alive() { return state.window && !state.window_destroyed; }

const char* getenv_nonempty(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v ? v : nullptr;
}

// The clock starts at user_init, which stamps start_tick.
uint32_t ticks_since_start() { return static_cast<uint32_t>(SDL_GetTicks() - state.start_tick); }

void log_display_state(const char* reason) {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(state.window, &w, &h);
    SDL_GetWindowSizeInPixels(state.window, &pw, &ph);
    const int fullscreen = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) ? 1 : 0;
    std::fprintf(stderr, "[display] client=%dx%d drawable=%dx%d fullscreen=%d reason=%s\n", w, h, pw, ph, fullscreen,
                 reason);
}

bool toggle_fullscreen() {
    // The state is read from SDL at each call, not remembered, so a change made outside this
    // function is not undone by mistake.
    const bool fullscreen = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
    return SDL_SetWindowFullscreen(state.window, !fullscreen);
}
