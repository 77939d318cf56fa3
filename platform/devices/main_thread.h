// The check that main-thread-only functions make in debug builds: a call
// from another thread stops the program with a line naming the function,
// rather than letting SDL's video or event functions run off their thread.
// Thread-safety: any thread.
#pragma once

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>

inline void require_main_thread(const char* what) {
#ifndef NDEBUG
    if (SDL_IsMainThread()) return;
    std::fprintf(stderr, "[user] %s called off the main thread\n", what);
    std::fflush(stderr);
    std::abort();
#else
    (void)what;
#endif
}
