#include "platform/files/guest_files.h"

#include <SDL3/SDL.h>

#include <cstdio>

// PLACEHOLDER: the disc reader is not wired in yet; a configured disc is
// refused so that the program never runs on a half-opened disc.
int open_game_discs() {
    const char* disc1 = SDL_getenv("TS_DISC1");
    if (!disc1 || !*disc1) return 0;
    std::fprintf(stderr, "FATAL: cannot open the discs yet; give the path of the executable instead\n");
    return -1;
}

// PLACEHOLDER: the read roots and the write sandbox arrive with the file bridges.
void init_file_roots(const char*) {}

// PLACEHOLDER: no disc can be open yet.
uint8_t* read_entire_disc_file(int, const char*, uint64_t*) { return nullptr; }
