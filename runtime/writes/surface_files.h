// A surface saved as a picture file the host writes (snapshots, frame
// captures): encoded in memory, then put in place whole beside any file or
// link at the name (host_writes.h).
// Thread-safety: any thread, for a surface no other thread changes.
#pragma once

struct SDL_Surface;

enum class PictureKind { bmp, png };

// True when written; else false with the reason in SDL_GetError.
bool save_surface_file(SDL_Surface* surface, const char* path, PictureKind kind);
