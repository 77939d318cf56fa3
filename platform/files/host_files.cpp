/*
 * Opens, measures, reads and lists host files through POSIX calls, and reports failure by return
 * value alone. open_file_utf8 wraps the descriptor from open_file_fd_utf8 in a stdio stream, so
 * both ways of opening share one regular-file test. The size and directory queries both rest on
 * host_file_attributes. read_file_at takes its offset with each call, whereas file_seek64 moves
 * the position that a stream keeps.
 */
#include "platform/files/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static_assert(sizeof(off_t) == 8, "the disc reader needs 64-bit file offsets");

int open_file_fd_utf8(const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    // O_NONBLOCK keeps the open itself from waiting on a named pipe; the
    // type test below then turns anything but a regular file away.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    // Testing the open descriptor instead of the path means the file checked is the file returned,
    // even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void close_file_fd(int fd)
{
    if (fd >= 0) {
        close(fd);
    }
}

int64_t read_file_at(int fd, uint64_t position, const HostReadSpan* spans, int count)
{
    // A position of 2^63 or more turns negative in the cast and is refused, since off_t could not
    // hold it. The upper limit on count keeps the loop below inside vectors.
    if (fd < 0 || count <= 0 || count > HOST_READ_SPANS || static_cast<int64_t>(position) < 0) {
        return -1;
    }
    struct iovec vectors[HOST_READ_SPANS];
    for (int i = 0; i < count; ++i) {
        vectors[i].iov_base = spans[i].data;
        vectors[i].iov_len = spans[i].length;
    }
    for (;;) {
        ssize_t got = preadv(fd, vectors, count, static_cast<off_t>(position));
        if (got >= 0) {
            return got;
        }
        // An interrupted call has read nothing, so it can be repeated with the same offset and
        // spans.
        if (errno != EINTR) {
            return -1;
        }
    }
}

FILE* open_file_utf8(const char* path)
{
    int fd = open_file_fd_utf8(path);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds; after a failure it is still open
    // here and would leak.
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

int file_seek64(FILE* stream, uint64_t position)
{
    if (stream == nullptr || static_cast<int64_t>(position) < 0) {
        return -1;
    }
    return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0 ? 0 : -1;
}

int host_file_attributes(const char* path, HostFileAttributes* out)
{
    struct stat st;
    if (path == nullptr || out == nullptr || stat(path, &st) != 0) {
        return 0;
    }
    out->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
    out->is_regular = S_ISREG(st.st_mode) ? 1 : 0;
    out->size = out->is_regular ? static_cast<uint64_t>(st.st_size) : 0;
    return 1;
}

int host_file_size(const char* path, uint64_t* size)
{
    HostFileAttributes attributes;
    if (!host_file_attributes(path, &attributes) || !attributes.is_regular) {
        return -1;
    }
    if (size != nullptr) {
        *size = attributes.size;
    }
    return 0;
}

int host_is_directory(const char* path)
{
    HostFileAttributes attributes;
    return host_file_attributes(path, &attributes) && attributes.is_directory ? 1 : 0;
}

int host_name_taken(const char* path)
{
    struct stat st;
    return path != nullptr && lstat(path, &st) == 0 ? 1 : 0;
}

int list_directory_utf8(const char* folder, HostListCallback callback, void* context)
{
    if (folder == nullptr || callback == nullptr) {
        return -1;
    }
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on every pass because fstatat or the callback may have left a value in it.
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                result = -1;
            }
            break;
        }
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        // A dangling link or a vanished entry still shows, as an empty file.
        uint64_t size = 0;
        int is_directory = 0;
        struct stat st;
        // The name is looked up relative to the open folder, so no path has to be joined. Flag 0
        // follows links: a link to a 10-byte file reports 10.
        if (fstatat(dirfd(dir), name, &st, 0) == 0) {
            is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
            size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        }
        result = callback(context, name, size, is_directory);
        if (result != 0) {
            break;
        }
    }
    closedir(dir);
    return result;
}
