// The guest's file roots: the two game discs, the read roots, the write
// sandbox and the active disc.
// Thread-safety: set up once on the main thread during start-up.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 discs open, 0 no discs configured (TS_DISC1 unset or empty), -1 after a
// fatal message.
int open_game_discs();
void init_file_roots(const char* guest_executable_path);
// The whole file from disc 1 or 2 in a new malloc'ed buffer; null when absent.
uint8_t* read_entire_disc_file(int disc, const char* path, uint64_t* size);
