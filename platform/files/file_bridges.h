// The objects behind the guest's file, find-list and named-mapping handles,
// and the helpers the file bridges share with their tests. The bridges
// themselves are declared in runtime/cpu/bridges.h; handles.h declares the
// release routines (release_handle_object, named_mapping_release).
//
// Thread-safety: every function here may be called from any thread. The
// open-file list and the mapping list each have one spinlock, taken alone.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>

#include "platform/files/guest_files.h"

inline constexpr uint32_t GENERIC_READ = 0x80000000;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr uint32_t INVALID_HANDLE_VALUE = 0xFFFFFFFF;

inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_NO_MORE_FILES = 18;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_NEGATIVE_SEEK = 131;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_NOACCESS = 998;  // a guest buffer that is not committed memory

inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t WIN32_FIND_DATA_SIZE = 320;

// What the last close of a file does with the host file.
enum class Rewrite : uint8_t {
    NONE,     // nothing more: read, or updated in place
    NEW,      // a new file waits in `replacement` to take its free name at a close after every write succeeded
    REPLACE,  // the new content waits in `replacement` to replace the old file at such a close
};

// A file's mutex. A guest writing a screenshot takes it once a pixel,
// nearly always on one thread alone: free, it is one compare-exchange to
// take and one exchange to leave, inline; a thread that finds it held sleeps
// on the word until the holder leaves. Zero bytes are a free mutex, as the
// object's cleared memory leaves it.
struct FileMutex {
    uint32_t state;  // 0 free, 1 held, 2 held with a thread asleep on it or about to be

    void lock() {
        std::atomic_ref<uint32_t> s(state);
        uint32_t expected = 0;
        if (s.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        while (s.exchange(2, std::memory_order_acquire) != 0) s.wait(2, std::memory_order_relaxed);
    }
    void unlock() {
        std::atomic_ref<uint32_t> s(state);
        if (s.exchange(0, std::memory_order_release) == 2) s.notify_one();
    }
};

// One file the guest holds open.
struct OpenFile {
    SDL_AtomicInt refcount;  // first: handle_get_ref counts through it; the last one finishes the host file
    SDL_AtomicInt holders;   // the memory's: 1 for all of refcount, 1 for each thread's cached entry
    FileMutex mutex;         // held around each stream call
    SDL_IOStream* stream;
    uint32_t access;         // dwDesiredAccess as passed
    OpenFile* next;          // open-file list, newest first
    int fd;                  // the stream's host descriptor, -1 for a disc file
    int lock_fd;             // NEW, REPLACE: holds the new file's lock until the rename (see open_replacement_file)
    Rewrite rewrite;
    bool write_failed;       // a WriteFile through the handle failed (under `mutex`)
    bool closed;             // the host file was finished: its handle is closed (under `mutex`)
    uint8_t* pending;        // short writes not yet written out (FILE_WRITE_BUFFER bytes), null until one comes
    uint32_t pending_size;   // under `mutex`
    char host_path[HOST_PATH_SIZE];    // or the disc pseudo path
    char replacement[HOST_PATH_SIZE];  // NEW, REPLACE: the hidden new file
    char guest_path[GUEST_PATH_SIZE];  // the normalised name, for the log
};

struct FindEntry {
    char name[GUEST_PATH_SIZE];
    SDL_PathInfo info;  // disc entries: type and size only
};

// The whole result of one search, built by FindFirstFileA.
struct FindList {
    SDL_AtomicInt refcount;  // first, as in OpenFile
    SDL_SpinLock position_lock;
    FindEntry* entries;
    int32_t count;
    int32_t position;  // next row FindNextFileA hands out
};

// A named object without memory or views.
struct NamedMapping {
    NamedMapping* next;
    int32_t refcount;  // under the mapping list's lock
    char name[GUEST_PATH_SIZE];
};

// The bytes a write handle gathers from short writes before one host write:
// they go out when the buffer is full, before a longer write and before any
// other use of the handle (a read, a seek, a flush, the close), so the guest
// sees the bytes and positions it would see unbuffered. A write-out that
// fails is reported by the call that caused it.
inline constexpr uint32_t FILE_WRITE_BUFFER = 64 * 1024;
// Only writes shorter than this are gathered: a longer one reports its own
// failure, as a file's fields and blocks do unbuffered.
inline constexpr uint32_t GATHERED_WRITE_LIMIT = 64;

// Writes out the bytes WriteFile gathered, holding the file's mutex: 0, or
// the host error of the failure (the bytes are dropped and the file counts as
// failed, so a close keeps the previous file).
int write_out_pending(OpenFile* file);

// The file behind a handle for the calling bridge, or null: no reference
// for the caller, the thread's one-entry cache holds the object's memory (see
// file_bridges.cpp). Its handle may be closed by another thread at any time:
// take its mutex with lock_open_file, which then says whether it still is open.
OpenFile* file_for_call(uint32_t handle);
// Takes the file's mutex: true with it held while the handle is open; false
// with nothing held once the handle was closed.
bool lock_open_file(OpenFile* file);
// Drops one holder of the file's memory; the last frees it.
void release_open_file_memory(OpenFile* file);

// True when the guest holds a file open under that host path (ASCII case ignored).
bool file_is_open(const char* host_path);

// The DOS form of a search pattern: '?' -> '>', '*' before '.' -> '<',
// '.' before a wildcard or at the end -> '"', letters upper case. `out`
// holds at least strlen(pattern) + 1 bytes.
void convert_dos_pattern(const char* pattern, char* out);
// Whether a name matches a converted pattern. Time grows with the product
// of the two lengths, never exponentially; a pattern or name of 260
// characters or more never matches (no such name is ever listed).
bool match_dos_pattern(const char* pattern, const char* name);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t year, int month, int day);
void civil_from_days(int64_t days, int64_t* year, int* month, int* day);
