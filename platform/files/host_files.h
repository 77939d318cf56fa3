// Host files and folders for the disc reader, on UTF-8 paths over POSIX.
//
// This is the one seam where the disc reader meets the host file system:
// opening a file for reading, positional reads, 64-bit seeks, sizes and attributes, and folder
// listings. Only regular files open or report a size, so that a device or a
// named pipe among a disc's files can never block the reader.
// The host operations report no text; they give null, 0 or -1.
// Thread-safety: no shared state; any thread may call any of these.
#pragma once

#include <cstdint>
#include <cstdio>

struct HostFileAttributes {
    uint64_t size;          // bytes (regular files)
    uint32_t is_directory;  // 1 for a directory
    uint32_t is_regular;    // 1 for a regular file
};

// Opens a regular file for reading ("rb"); null for anything else.
FILE* open_file_utf8(const char* path);

// The same, as a descriptor for positional reads; -1 for anything else.
int open_file_fd_utf8(const char* path);
// Closes a descriptor from open_file_fd_utf8; -1 is allowed.
void close_file_fd(int fd);

// One destination of a scattered read.
struct HostReadSpan {
    void* data;
    size_t length;
};
inline constexpr int HOST_READ_SPANS = 1024;

// Reads at `position` into the spans in turn, without moving any file
// position (so one descriptor serves any number of readers); answers the
// bytes read, short only at the end of the file, or -1.
int64_t read_file_at(int fd, uint64_t position, const HostReadSpan* spans, int count);

// Absolute seek from the start; -1 when `position` is negative as a signed
// 64-bit value or the seek fails.
int file_seek64(FILE* stream, uint64_t position);

// 1 with the attributes of `path` (symbolic links followed), else 0.
int host_file_attributes(const char* path, HostFileAttributes* out);

// 0 with the size of a regular file; -1 when the path is missing, a
// directory or anything else that is not a regular file.
int host_file_size(const char* path, uint64_t* size);

// 1 when `path` is a directory, else 0.
int host_is_directory(const char* path);

// 1 when anything at all has that name (links not followed, so a link to
// nothing counts), else 0.
int host_name_taken(const char* path);

// Receives (context, name, size, is_directory 0/1) for one entry; 0 goes on.
// The name is valid only during the call.
using HostListCallback = int (*)(void* context, const char* name, uint64_t size, int is_directory);

// Calls `callback` for every entry of `folder` except "." and "..", in the
// order the host reports them. 0 after all entries, the callback's first
// non-zero result, or -1 when the folder cannot be listed.
int list_directory_utf8(const char* folder, HostListCallback callback, void* context);
