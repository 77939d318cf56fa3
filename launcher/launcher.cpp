#include "launcher/launcher.h"

#include <SDL3/SDL.h>

// PLACEHOLDER: the launcher window is not built yet; it reports how to name
// the discs instead.
int run_launcher(int, char**, LaunchResult* result) {
    SDL_strlcpy(result->error,
                "the launcher window is not built yet; set TS_DISC1 and TS_DISC2 to the two discs (.cue, .iso or "
                "folder), or give the path of GDIMORVA.EXE",
                sizeof result->error);
    return -1;
}

void launch_result_free(LaunchResult* result) {
    for (int32_t i = 0; i < result->count; ++i) {
        SDL_free(result->pairs[i].name);
        SDL_free(result->pairs[i].value);
    }
    SDL_free(result->pairs);
    result->pairs = nullptr;
    result->count = 0;
    result->status = 0;
}
