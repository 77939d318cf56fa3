// ReadFile, WriteFile, SetFilePointer, FlushFileBuffers and GetFileType on
// the guest's file and console handles.
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/file_bridges.h"
#include "platform/files/guest_files.h"
#include "platform/files/host_beneath.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/sync.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t READ_WRITE_ARGS = 5;
constexpr uint32_t SET_FILE_POINTER_ARGS = 4;
constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t FILE_TYPE_DISK = 1;
constexpr uint32_t FILE_TYPE_CHAR = 2;
constexpr uint32_t STDOUT_STREAM = 2;

// The last file this thread's bridges used, holding the object's memory: a
// guest writing a file a pixel at a time finds it again without the table
// lock and two reference-count steps per call. The entry holds no reference
// (the last reference still finishes the host file at the close, as without
// it), so a bridge that takes the object from here checks under its mutex
// that the handle was not closed. The entry is the thread's alone; its hold
// goes when another file takes its place or the thread ends.
struct CachedFile {
    uint32_t handle = 0;
    OpenFile* file = nullptr;
    ~CachedFile() {
        if (file) release_open_file_memory(file);
    }
};
thread_local CachedFile cached_file;

// The bytes a read can deliver from here: never more than the file holds, so
// a request far larger than the file needs no buffer of its size.
uint64_t readable_bytes(SDL_IOStream* stream, uint32_t n) {
    const Sint64 size = SDL_GetIOSize(stream);
    const Sint64 at = SDL_TellIO(stream);
    if (size < 0 || at < 0) return n;
    const uint64_t left = size > at ? static_cast<uint64_t>(size - at) : 0;
    return left < n ? left : n;
}

// True when the guest may have `n` bytes at `va` and a count dword at `count_va` (0: none).
[[gnu::always_inline]] inline bool guest_buffers_usable(uint32_t va, uint64_t n, uint32_t count_va) {
    if (n != 0 && count_va != 0) {
        // The usual call (a pixel and its count on the stack): both in one
        // page, whose bit answers for both.
        const uint64_t low = va < count_va ? va : count_va;
        const uint64_t end = uint64_t{va} + n, count_end = uint64_t{count_va} + 4;
        if ((low ^ ((end > count_end ? end : count_end) - 1)) < GUEST_PAGE) return arena_range_committed(va, 1);
    }
    return arena_range_committed(va, n) && (count_va == 0 || arena_range_committed(count_va, 4));
}

// The few bytes of a gathered write, without a library call: two loads and
// two stores that may overlap.
inline void copy_few(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n >= 4 && n <= 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n != 0 && n < 4) {
        const uint8_t a = from[0], b = from[n / 2], c = from[n - 1];
        to[0] = a, to[n / 2] = b, to[n - 1] = c;
    } else {
        std::memcpy(to, from, n);
    }
}

// Writes out the gathered bytes before another use of the handle; false
// with the guest's error when that fails, which the call then reports.
bool written_out(OpenFile* file, uint32_t* error) {
    const int failure = write_out_pending(file);
    if (failure == 0) return true;
    *error = write_failure_code(failure);
    return false;
}

// One WriteFile's bytes. Short writes (a pixel, a field) are gathered; a
// longer one first writes out what was gathered and then goes straight to
// the file, so its own failure is reported by its own call. The count of
// bytes taken, and the guest's error when a host write failed.
uint32_t write_through_buffer(OpenFile* file, const uint8_t* bytes, uint32_t n, uint32_t* error) {
    if (n < GATHERED_WRITE_LIMIT && !file->pending) file->pending = static_cast<uint8_t*>(SDL_malloc(FILE_WRITE_BUFFER));
    if (n < GATHERED_WRITE_LIMIT && file->pending) {
        if (n > FILE_WRITE_BUFFER - file->pending_size && !written_out(file, error)) return 0;
        copy_few(file->pending + file->pending_size, bytes, n);
        file->pending_size += n;
        return n;
    }
    if (!written_out(file, error)) return 0;
    const uint32_t count = static_cast<uint32_t>(SDL_WriteIO(file->stream, bytes, n));
    if (count != n) {
        *error = write_failure_code(last_stream_write_error());
        file->write_failed = true;  // the close then keeps the previous file
    }
    return count;
}

// bridge_return's work done here: a pixel's write comes through each call.
void finish_transfer(bool ok, uint32_t error, uint32_t count, uint32_t count_va) {
    GuestContext& g = guest();
    if (!ok) g.last_error = error;
    if (count_va != 0) write_u32(count_va, count);
    g.eax = ok ? 1 : 0;
    g.esp += 4 + 4 * READ_WRITE_ARGS;
}

// The file for a handle when it is not the cached one; it becomes that.
[[gnu::noinline]] OpenFile* take_file(CachedFile& c, uint32_t handle) {
    OpenFile* file = static_cast<OpenFile*>(handle_get_ref(handle, HANDLE_FILE));
    if (!file) return nullptr;
    // The hold is taken while the reference is ours, so the memory is never
    // without one; the reference then goes (a close that came meanwhile
    // finishes the file here, which the mutex check below the caller sees).
    atomic_add(&file->holders, 1);
    release_handle_object(HANDLE_FILE, file);
    OpenFile* previous = c.file;
    c.handle = handle;
    c.file = file;
    if (previous) release_open_file_memory(previous);
    return file;
}

// file_for_call and lock_open_file, inline in this file's bridges.
[[gnu::always_inline]] inline OpenFile* file_of(uint32_t handle) {
    CachedFile& c = cached_file;
    // The entry's hold keeps the object where it is, so no other object
    // shares its address: a row that names it is its handle's live row.
    if (c.file && c.handle == handle && handle_holds(handle, HANDLE_FILE, c.file)) [[likely]]
        return c.file;
    return take_file(c, handle);
}

[[gnu::always_inline]] inline bool lock_if_open(OpenFile* file) {
    file->mutex.lock();
    if (!file->closed) [[likely]]
        return true;
    file->mutex.unlock();
    return false;
}

}  // namespace

OpenFile* file_for_call(uint32_t handle) { return file_of(handle); }

bool lock_open_file(OpenFile* file) { return lock_if_open(file); }

int write_out_pending(OpenFile* file) {
    const uint32_t n = file->pending_size;
    if (n == 0) return 0;
    file->pending_size = 0;
    if (SDL_WriteIO(file->stream, file->pending, n) == n) return 0;
    file->write_failed = true;
    const int failure = last_stream_write_error();
    return failure != 0 ? failure : EIO;
}

void imp_ReadFile() {
    const uint32_t handle = bridge_arg(0);
    const uint32_t buffer = bridge_arg(1);
    const uint32_t n = bridge_arg(2);
    const uint32_t count_va = bridge_arg(3);
    if (count_va != 0 && !arena_range_committed(count_va, 4)) {
        guest().last_error = ERROR_NOACCESS;
        bridge_return(0, READ_WRITE_ARGS);
        return;
    }
    OpenFile* file = file_of(handle);
    // One look at the table for a file; the type only for anything else.
    const uint32_t type = file ? HANDLE_FILE : handle_type(handle);
    bool ok = false;
    uint32_t error = 0;
    uint32_t count = 0;
    if (file) {
        if ((file->access & GENERIC_READ) == 0) {
            error = ERROR_ACCESS_DENIED;
        } else if (!lock_if_open(file)) {
            error = ERROR_INVALID_HANDLE;  // closed on another thread meanwhile
        } else {
            const bool flushed = written_out(file, &error);
            const uint64_t wanted = flushed ? readable_bytes(file->stream, n) : 0;
            if (!flushed) {
                // the write-out's error stands
            } else if (!guest_buffers_usable(buffer, wanted, 0)) {
                // Refused before any byte moves: the guest's memory ends inside the range.
                error = ERROR_NOACCESS;
            } else if (wanted == 0) {
                ok = true;
            } else {
                count = static_cast<uint32_t>(SDL_ReadIO(file->stream, guest_ptr(buffer), wanted));
                ok = count != 0 || SDL_GetIOStatus(file->stream) != SDL_IO_STATUS_ERROR;
                if (!ok) error = ERROR_ACCESS_DENIED;
            }
            file->mutex.unlock();
        }
    } else if (type == HANDLE_CONSOLE) {
        ok = true;
    } else {
        error = ERROR_INVALID_HANDLE;
    }
    finish_transfer(ok, error, count, count_va);
}

void imp_WriteFile() {
    // The arguments read in one go: a guest screenshot makes a call per pixel.
    const uint32_t args = guest().esp + 4;
    const uint32_t handle = read_u32(args);
    const uint32_t buffer = read_u32(args + 4);
    const uint32_t n = read_u32(args + 8);
    const uint32_t count_va = read_u32(args + 12);
    OpenFile* file = file_of(handle);
    // One look at the table for a file; the type only for anything else.
    const uint32_t type = file ? HANDLE_FILE : handle_type(handle);
    bool ok = false;
    uint32_t error = 0;
    uint32_t count = 0;
    if ((file || type == HANDLE_CONSOLE) && !guest_buffers_usable(buffer, n, count_va)) {
        // Never read host memory past the guest's own.
        error = ERROR_NOACCESS;
        guest().last_error = error;
        bridge_return(0, READ_WRITE_ARGS);
        return;
    }
    if (file) {
        if ((file->access & GENERIC_WRITE) == 0) {
            error = ERROR_ACCESS_DENIED;
        } else if (!lock_if_open(file)) {
            error = ERROR_INVALID_HANDLE;
        } else {
            count = n == 0 ? 0 : write_through_buffer(file, guest_ptr(buffer), n, &error);
            ok = count == n;
            file->mutex.unlock();
        }
    } else if (type == HANDLE_CONSOLE) {
        const uintptr_t stream = reinterpret_cast<uintptr_t>(handle_get_object(handle, HANDLE_CONSOLE));
        FILE* out = stream == STDOUT_STREAM ? stdout : stderr;
        count = n == 0 ? 0 : static_cast<uint32_t>(std::fwrite(guest_ptr(buffer), 1, n, out));
        ok = true;
    } else {
        error = ERROR_INVALID_HANDLE;
    }
    finish_transfer(ok, error, count, count_va);
}

void imp_SetFilePointer() {
    const uint32_t handle = bridge_arg(0);
    const uint32_t low = bridge_arg(1);
    const uint32_t high_va = bridge_arg(2);
    const uint32_t method = bridge_arg(3);
    OpenFile* file = file_of(handle);
    if (!file) {
        guest().last_error = ERROR_INVALID_HANDLE;
        bridge_return(INVALID_SET_FILE_POINTER, SET_FILE_POINTER_ARGS);
        return;
    }
    uint32_t result = INVALID_SET_FILE_POINTER;
    if (method > FILE_END) {
        guest().last_error = ERROR_INVALID_PARAMETER;
    } else {
        const int64_t distance = high_va != 0
                                     ? static_cast<int64_t>((uint64_t{read_u32(high_va)} << 32) | low)
                                     : static_cast<int64_t>(static_cast<int32_t>(low));
        Sint64 position = -1;
        uint32_t write_error = 0;
        if (method != FILE_BEGIN || distance >= 0) {
            static constexpr SDL_IOWhence whence[] = {SDL_IO_SEEK_SET, SDL_IO_SEEK_CUR, SDL_IO_SEEK_END};
            if (!lock_if_open(file)) {
                write_error = ERROR_INVALID_HANDLE;
            } else {
                if (written_out(file, &write_error)) position = SDL_SeekIO(file->stream, distance, whence[method]);
                file->mutex.unlock();
            }
        }
        if (write_error != 0) {
            guest().last_error = write_error;
        } else if (position < 0) {
            guest().last_error = ERROR_NEGATIVE_SEEK;
        } else {
            if (high_va != 0) write_u32(high_va, static_cast<uint32_t>(static_cast<uint64_t>(position) >> 32));
            result = static_cast<uint32_t>(position);
        }
    }
    bridge_return(result, SET_FILE_POINTER_ARGS);
}

// Anything that is not an open file (a console, a stale value) has nothing to flush.
void imp_FlushFileBuffers() {
    OpenFile* file = file_of(bridge_arg(0));
    bool ok = true;
    if (file) {
        if ((file->access & GENERIC_WRITE) == 0) {
            guest().last_error = ERROR_ACCESS_DENIED;
            ok = false;
        } else if (lock_if_open(file)) {
            uint32_t error = 0;
            ok = written_out(file, &error) && SDL_FlushIO(file->stream);
            if (error != 0) guest().last_error = error;
            file->mutex.unlock();
        }
        // A handle closed meanwhile is no longer an open file: nothing to flush.
    }
    bridge_return(ok ? 1 : 0, 1);
}

void imp_GetFileType() {
    const uint32_t type = handle_type(bridge_arg(0));
    bridge_return(type == HANDLE_FILE ? FILE_TYPE_DISK : type == HANDLE_CONSOLE ? FILE_TYPE_CHAR : 0, 1);
}
