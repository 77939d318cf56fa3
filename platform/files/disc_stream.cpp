// A disc file as an SDL I/O stream (read-only, seekable) and the copy of a
// disc file into the sandbox.
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <cerrno>
#include <cstdint>

#include "platform/files/host_beneath.h"

namespace {

constexpr size_t COPY_BLOCK = 65536;

struct DiscStream {
    DiscFile* file;
    uint64_t size;
    uint64_t position;
};

Sint64 SDLCALL disc_stream_size(void* userdata) {
    return static_cast<Sint64>(static_cast<DiscStream*>(userdata)->size);
}

Sint64 SDLCALL disc_stream_seek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
    DiscStream* s = static_cast<DiscStream*>(userdata);
    const Sint64 base = whence == SDL_IO_SEEK_CUR   ? static_cast<Sint64>(s->position)
                        : whence == SDL_IO_SEEK_END ? static_cast<Sint64>(s->size)
                                                    : 0;
    Sint64 target;
    if (__builtin_add_overflow(base, offset, &target)) {
        SDL_SetError("seek out of range");
        return -1;
    }
    if (target < 0) {
        SDL_SetError("seek before the start of the file");
        return -1;
    }
    s->position = static_cast<uint64_t>(target);  // beyond the end is allowed
    return target;
}

size_t SDLCALL disc_stream_read(void* userdata, void* buffer, size_t n, SDL_IOStatus* status) {
    DiscStream* s = static_cast<DiscStream*>(userdata);
    const int64_t got = s->position < s->size ? disc_file_read(s->file, s->position, buffer, n) : 0;
    if (got < 0) {
        *status = SDL_IO_STATUS_ERROR;
        return 0;
    }
    if (static_cast<uint64_t>(got) < n) *status = SDL_IO_STATUS_EOF;
    s->position += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
}

bool SDLCALL disc_stream_close(void* userdata) {
    DiscStream* s = static_cast<DiscStream*>(userdata);
    disc_file_close(s->file);
    SDL_free(s);
    return true;
}

// The whole disc file into the copy. The disc reader gives every byte up
// to the file's size or fails (an image cut meanwhile), so a copy that ends
// without an error is whole.
int copy_from_disc(void* context, int out) {
    SDL_IOStream* source = static_cast<SDL_IOStream*>(context);
    void* block = SDL_malloc(COPY_BLOCK);
    if (!block) return ENOMEM;
    int failure = 0;
    while (failure == 0) {
        const size_t got = SDL_ReadIO(source, block, COPY_BLOCK);
        if (got == 0) {
            if (SDL_GetIOStatus(source) == SDL_IO_STATUS_ERROR) failure = EIO;
            break;
        }
        failure = write_fully(out, block, got, nullptr);
    }
    SDL_free(block);
    return failure;
}

}  // namespace

SDL_IOStream* open_disc_file_stream(const DiscLookup* lookup) {
    DiscFile* file = disc_file_open(game_disc(lookup->disc), &lookup->entry);
    if (!file) return nullptr;
    DiscStream* context = static_cast<DiscStream*>(SDL_malloc(sizeof(DiscStream)));
    if (!context) {
        disc_file_close(file);
        return nullptr;
    }
    *context = DiscStream{file, lookup->entry.size, 0};
    SDL_IOStreamInterface iface;
    SDL_INIT_INTERFACE(&iface);
    iface.size = disc_stream_size;
    iface.seek = disc_stream_seek;
    iface.read = disc_stream_read;
    iface.close = disc_stream_close;
    SDL_IOStream* stream = SDL_OpenIO(&iface, context);
    if (!stream) disc_stream_close(context);
    return stream;
}

int copy_disc_file_to_host(const DiscLookup* lookup, const char* host_path) {
    SDL_IOStream* source = open_disc_file_stream(lookup);
    if (!source) return EIO;
    // Into the sandbox beneath its root: a planted link is never written through.
    const int failure = copy_into_sandbox(host_path, copy_from_disc, source);
    SDL_CloseIO(source);
    return failure;
}
