/*
 * Encodes a surface into a growing memory stream and hands the finished bytes to
 * host_replace_file, so a failed encoding never touches the target.
 */
#include "runtime/writes/surface_files.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstring>

#include "runtime/writes/host_writes.h"

bool save_surface_file(SDL_Surface* surface, const char* path, PictureKind kind) {
    SDL_IOStream* io = SDL_IOFromDynamicMem();
    if (!io) return false;
    // The false keeps the stream open, as its bytes are read below.
    bool ok = kind == PictureKind::png ? SDL_SavePNG_IO(surface, io, false) : SDL_SaveBMP_IO(surface, io, false);
    if (ok) {
        const void* bytes = SDL_GetPointerProperty(SDL_GetIOProperties(io), SDL_PROP_IOSTREAM_DYNAMIC_MEMORY_POINTER,
                                                   nullptr);
        const Sint64 size = SDL_GetIOSize(io);
        const int failure = bytes && size >= 0 ? host_replace_file(path, bytes, static_cast<size_t>(size), 0666)
                                               : EINVAL;
        // SDL_SetError returns false, which makes the save fail.
        if (failure != 0) ok = SDL_SetError("cannot write %s: %s", path, std::strerror(failure));
    }
    // Closing frees the encoded bytes, so it must follow the write.
    SDL_CloseIO(io);
    return ok;
}
