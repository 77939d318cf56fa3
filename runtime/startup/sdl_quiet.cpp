/*
 * Sends SDL's log lines to stderr with a tag and a severity word, and hints the X11 driver when
 * DISPLAY is the one display variable set and no driver is named.
 */
#include "runtime/startup/sdl_quiet.h"

#include <SDL3/SDL.h>

#include <cstdio>

namespace {

// SDL's own words for the priorities it marks.
const char* priority_prefix(SDL_LogPriority priority) {
    switch (priority) {
        case SDL_LOG_PRIORITY_WARN: return "WARNING: ";
        case SDL_LOG_PRIORITY_ERROR:
        case SDL_LOG_PRIORITY_CRITICAL: return "ERROR: ";
        default: return "";
    }
}

void SDLCALL print_sdl_line(void*, int, SDL_LogPriority priority, const char* message) {
    std::fprintf(stderr, "[sdl] %s%s\n", priority_prefix(priority), message ? message : "");
}

// An empty variable counts as unset, so WAYLAND_DISPLAY="" does not prevent the X11 hint.
bool set(const char* name) {
    const char* value = SDL_getenv(name);
    return value && *value;
}

}  // namespace

void quiet_sdl_start() {
    SDL_SetLogOutputFunction(print_sdl_line, nullptr);
    if (set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set(SDL_HINT_VIDEO_DRIVER))
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
}
