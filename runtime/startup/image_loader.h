// The guest executable loader and the main guest thread.
// Thread-safety: start-up only, on the main thread.
#pragma once

#include <cstdint>

// Reads the executable from the path, or GDIMORVA.EXE from disc 1 when the
// path is null. Null (after its FATAL line, or silently on a short read).
uint8_t* read_guest_executable(const char* path, uint64_t* size);
int load_guest_image(const char* path);
void init_main_thread();
// Reserves the arena, loads the image, writes the import slots and sets up
// the main thread. 0 on failure (after its FATAL line).
int init_arena_and_image(const char* path);
