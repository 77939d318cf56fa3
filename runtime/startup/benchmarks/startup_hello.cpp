// The start-up baseline: a hello world linked to SDL3.
#include <SDL3/SDL.h>

#include <cstdio>

int main() {
    const int v = SDL_GetVersion();
    std::fprintf(stderr, "hello world, SDL %d.%d.%d\n", SDL_VERSIONNUM_MAJOR(v), SDL_VERSIONNUM_MINOR(v),
                 SDL_VERSIONNUM_MICRO(v));
    return 0;
}
