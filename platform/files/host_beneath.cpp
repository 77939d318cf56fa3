/*
 * Opens, examines, creates, removes and renames host files by a path relative to a root folder,
 * without following symbolic links below that root, and wraps descriptors as SDL streams.
 * open_beneath tries openat2 and falls back to a walk, folder by folder, once that call is
 * refused. The other path operations open the parent folder through it and act on the last name
 * relative to that descriptor, so a later change higher up the path cannot redirect them. They
 * return -1 with errno, which is saved across the closing of descriptors, while write_fully and
 * sync_file return the error number itself. Process-wide atomics let tests inject failing opens,
 * writes and syncs.
 */
#include "platform/files/host_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/writes/host_writes.h"

namespace {

// Counts the terminating zero: walk_beneath accepts a relative path of 1023 characters and refuses
// one of 1024 with ENAMETOOLONG.
constexpr size_t NAME_BUFFER = 1024;

// Set once the kernel or a system-call filter has refused openat2.
std::atomic<bool> openat2_missing{false};

// The tests' full disk: bytes still to store before writes fail (-1: no limit).
std::atomic<long long> write_budget{-1};
std::atomic<int> write_budget_error{0};
std::atomic<int> sync_error{0};  // the tests' failing disk
std::atomic<int> open_error{0};  // the tests' refusing file system
// Narrows open_error to opens with O_CREAT.
std::atomic<bool> open_error_creates_only{false};
// The errno of this thread's last stream write, 0 if it succeeded. It must be read on the thread
// that wrote, before that thread writes to another stream.
thread_local int stream_write_error;

// The root itself may be a link, as O_NOFOLLOW is not given; the ban on links starts beneath it.
int open_root(const char* root) { return open(root, O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The walk without openat2: every folder on the way is opened with
// O_NOFOLLOW | O_DIRECTORY, so a link among them fails.
int walk_beneath(int dir, const char* relative, int flags, mode_t mode) {
    char parts[NAME_BUFFER];
    if (std::strlen(relative) >= sizeof parts) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(parts, relative);
    // A duplicate, so the loop can close each folder as it moves on without closing the caller's
    // `dir`.
    int at = dup(dir);
    if (at < 0) return -1;
    char* name = parts;
    for (char* slash = std::strchr(name, '/'); slash; slash = std::strchr(name, '/')) {
        *slash = '\0';
        // O_PATH with O_NOFOLLOW alone would open the link itself; O_DIRECTORY is what makes a
        // link fail here.
        const int next = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int saved = errno;
        // A folder that is a link fails O_DIRECTORY with ENOTDIR: reported
        // as the link it is, ELOOP, as openat2 reports it.
        struct stat st;
        // Needs `at` still open, so it comes before the close. A plain file in a folder's place
        // keeps ENOTDIR.
        if (next < 0 && saved == ENOTDIR && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            saved = ELOOP;
        close(at);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        at = next;
        name = slash + 1;
    }
    // The last name is empty for "" and for a path ending in '/', and then the folder reached so
    // far is opened.
    const int fd = openat(at, *name ? name : ".", flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int saved = errno;
    close(at);
    errno = saved;
    return fd;
}

int open_at_beneath(int dir, const char* relative, int flags, mode_t mode) {
    if (!openat2_missing.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        // openat2 refuses a non-zero mode when nothing is to be created, where plain open ignores
        // it.
        how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, dir, *relative ? relative : ".", &how, sizeof how);
        // These three errors are taken to mean that the call itself is unavailable, and this open
        // is repeated by the walk. Others, such as ENOENT or ELOOP, are the answer for the path
        // and go back to the caller.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
        openat2_missing.store(true, std::memory_order_relaxed);
    }
    return walk_beneath(dir, relative, flags, mode);
}

// Splits "a/b/c" into the folder "a/b" (opened beneath the root) and the
// name "c"; -1 when the folder does not open.
int open_parent(const char* root, const char* relative, const char** name) {
    const char* slash = std::strrchr(relative, '/');
    *name = slash ? slash + 1 : relative;
    char folder[NAME_BUFFER];
    // For "a/b/c" n is 3 and the folder "a/b"; for "c" n is 0 and the empty folder opens the root.
    // The name points into `relative`, and the caller closes the descriptor.
    const size_t n = slash ? static_cast<size_t>(slash - relative) : 0;
    if (n >= sizeof folder) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(folder, relative, n);
    folder[n] = '\0';
    return open_beneath(root, folder, O_PATH | O_DIRECTORY, 0);
}

// A final name that would climb or is empty is never acted on.
bool plain_name(const char* name) {
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Owns its descriptor; descriptor_close closes it and frees the struct.
struct DescriptorStream {
    int fd;
};

Sint64 SDLCALL descriptor_size(void* userdata) {
    struct stat st;
    if (fstat(static_cast<DescriptorStream*>(userdata)->fd, &st) != 0) {
        SDL_SetError("%s", std::strerror(errno));
        return -1;
    }
    return static_cast<Sint64>(st.st_size);
}

Sint64 SDLCALL descriptor_seek(void* userdata, Sint64 offset, SDL_IOWhence whence) {
    const int how = whence == SDL_IO_SEEK_CUR ? SEEK_CUR : whence == SDL_IO_SEEK_END ? SEEK_END : SEEK_SET;
    const off_t at = lseek(static_cast<DescriptorStream*>(userdata)->fd, static_cast<off_t>(offset), how);
    if (at < 0) {
        SDL_SetError("%s", std::strerror(errno));
        return -1;
    }
    return static_cast<Sint64>(at);
}

// Loops because read may return less than asked. With 30 bytes left and 100 wanted, the first pass
// gets 30 and the second gets 0, so 30 is returned with the end-of-file status.
size_t SDLCALL descriptor_read(void* userdata, void* buffer, size_t n, SDL_IOStatus* status) {
    const int fd = static_cast<DescriptorStream*>(userdata)->fd;
    size_t done = 0;
    while (done < n) {
        const ssize_t r = read(fd, static_cast<char*>(buffer) + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            SDL_SetError("%s", std::strerror(errno));
            *status = SDL_IO_STATUS_ERROR;
            break;
        }
        if (r == 0) {
            *status = SDL_IO_STATUS_EOF;
            break;
        }
        done += static_cast<size_t>(r);
    }
    return done;
}

size_t SDLCALL descriptor_write(void* userdata, const void* buffer, size_t n, SDL_IOStatus* status) {
    size_t done = 0;
    const int error = write_fully(static_cast<DescriptorStream*>(userdata)->fd, buffer, n, &done);
    // Stored on success too, so that an earlier failure does not linger.
    stream_write_error = error;
    if (error != 0) {
        SDL_SetError("%s", std::strerror(error));
        *status = SDL_IO_STATUS_ERROR;
    }
    return done;
}

bool SDLCALL descriptor_flush(void*, SDL_IOStatus*) { return true; }  // writes are not buffered here

bool SDLCALL descriptor_close(void* userdata) {
    DescriptorStream* s = static_cast<DescriptorStream*>(userdata);
    // The struct is freed even when close reports an error; the close must not be retried, since
    // Linux has already released the descriptor.
    const bool ok = close(s->fd) == 0;
    SDL_free(s);
    return ok;
}

}  // namespace

int open_beneath(const char* root, const char* relative, int flags, mode_t mode) {
    // Read-only opens are never failed, so the O_PATH folder opens of open_parent still work
    // during a test. With creates_only, an O_RDWR open without O_CREAT also passes.
    if (const int injected = open_error.load(std::memory_order_relaxed);
        injected != 0 && (flags & O_ACCMODE) != O_RDONLY &&
        ((flags & O_CREAT) != 0 || !open_error_creates_only.load(std::memory_order_relaxed))) {
        errno = injected;
        return -1;
    }
    const int dir = open_root(root);
    if (dir < 0) return -1;
    const int fd = open_at_beneath(dir, relative, flags, mode);
    const int saved = errno;
    close(dir);
    errno = saved;
    return fd;
}

int stat_beneath(const char* root, const char* relative, struct stat* out) {
    const char* name = nullptr;
    const int dir = *relative ? open_parent(root, relative, &name) : open_root(root);
    if (dir < 0) return -1;
    // An empty name with AT_EMPTY_PATH examines the opened folder itself, which is how "" answers
    // for the root. A link as the last name is reported as a link.
    const int r = fstatat(dir, *relative ? name : "", out, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH);
    const int saved = errno;
    close(dir);
    errno = saved;
    return r;
}

int unlink_beneath(const char* root, const char* relative) {
    const char* name = nullptr;
    const int dir = open_parent(root, relative, &name);
    if (dir < 0) return -1;
    // The comma expression sets errno and yields -1, so a refused name looks to the caller like a
    // failed call. A link is removed itself, not its target.
    const int r = plain_name(name) ? unlinkat(dir, name, 0) : (errno = EINVAL, -1);
    const int saved = errno;
    close(dir);
    errno = saved;
    return r;
}

int mkdir_beneath(const char* root, const char* relative) {
    const char* name = nullptr;
    const int dir = open_parent(root, relative, &name);
    if (dir < 0) return -1;
    // Makes one level only: a missing parent has already failed in open_parent. The process umask
    // narrows 0777.
    const int r = plain_name(name) ? mkdirat(dir, name, 0777) : (errno = EINVAL, -1);
    const int saved = errno;
    close(dir);
    errno = saved;
    return r;
}

int rmdir_beneath(const char* root, const char* relative) {
    const char* name = nullptr;
    const int dir = open_parent(root, relative, &name);
    if (dir < 0) return -1;
    // AT_REMOVEDIR turns unlinkat into rmdir, which removes only an empty folder.
    const int r = plain_name(name) ? unlinkat(dir, name, AT_REMOVEDIR) : (errno = EINVAL, -1);
    const int saved = errno;
    close(dir);
    errno = saved;
    return r;
}

int rename_beneath(const char* from_root, const char* from, const char* to_root, const char* to) {
    const char* from_name = nullptr;
    const char* to_name = nullptr;
    const int from_dir = open_parent(from_root, from, &from_name);
    if (from_dir < 0) return -1;
    const int to_dir = open_parent(to_root, to, &to_name);
    int r = -1;
    if (to_dir >= 0) {
        if (plain_name(from_name) && plain_name(to_name))
            r = host_rename_new(from_dir, from_name, to_dir, to_name);
        else
            errno = EINVAL;
    }
    // Holds the error of whichever step failed: opening the second parent, the name check or the
    // rename.
    const int saved = errno;
    close(from_dir);
    if (to_dir >= 0) close(to_dir);
    errno = saved;
    return r;
}

// Unlike rename_beneath, this puts the file over an existing target. renameat does so in one step,
// so the target name never goes missing in between.
int replace_beneath(const char* root, const char* from, const char* to) {
    const char* from_name = nullptr;
    const char* to_name = nullptr;
    const int dir = open_parent(root, from, &from_name);
    if (dir < 0) return -1;
    int r = -1;
    const int to_dir = open_parent(root, to, &to_name);
    if (to_dir >= 0) {
        if (plain_name(from_name) && plain_name(to_name))
            r = renameat(dir, from_name, to_dir, to_name);
        else
            errno = EINVAL;
    }
    const int saved = errno;
    close(dir);
    if (to_dir >= 0) close(to_dir);
    errno = saved;
    return r;
}

// Syncs the folder that contains `relative`, not the entry itself: "saves/a" syncs "saves". This
// makes a rename or a new name in that folder durable.
int sync_folder_beneath(const char* root, const char* relative) {
    const char* name = nullptr;
    const int parent = open_parent(root, relative, &name);
    if (parent < 0) return -1;
    // An O_PATH descriptor cannot be synced: the folder opens again for reading.
    const int dir = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int saved = errno;
    close(parent);
    if (dir < 0) {
        errno = saved;
        return -1;
    }
    const int r = fsync(dir);
    saved = errno;
    close(dir);
    errno = saved;
    return r;
}

// Passing false makes the next open try openat2 again, even if it was refused before.
void use_component_walk_for_tests(bool walk) { openat2_missing.store(walk); }

void fail_opens_for_tests(int error, bool creates_only) {
    open_error_creates_only.store(creates_only);
    open_error.store(error);
}

int write_fully(int fd, const void* bytes, size_t n, size_t* written) {
    size_t done = 0;
    int error = 0;
    while (done < n) {
        size_t step = n - done;
        const long long budget = write_budget.load(std::memory_order_relaxed);
        if (budget == 0) {
            error = write_budget_error.load(std::memory_order_relaxed);
            break;
        }
        // With a budget of 10 and 16 bytes to write, this pass writes at most 10. Once the budget
        // reaches 0, the next pass stops with the injected error and 10 bytes done.
        if (budget > 0 && step > static_cast<unsigned long long>(budget)) step = static_cast<size_t>(budget);
        const ssize_t w = write(fd, static_cast<const char*>(bytes) + done, step);
        if (w < 0 && errno == EINTR) continue;
        // A write that stores nothing without an error counts as a full disk; repeating it might
        // never end.
        if (w <= 0) {
            error = w < 0 ? errno : ENOSPC;
            break;
        }
        // A budget of -1 is left alone, so it stays unlimited.
        if (budget > 0) write_budget.fetch_sub(w, std::memory_order_relaxed);
        done += static_cast<size_t>(w);
    }
    if (written) *written = done;
    return error;
}

void fail_writes_after_for_tests(long long bytes, int error) {
    write_budget_error.store(error);
    // Error 0 lifts the limit whatever `bytes` says.
    write_budget.store(error == 0 ? -1 : bytes);
}

int sync_file(int fd) {
    const int injected = sync_error.load(std::memory_order_relaxed);
    if (injected != 0) return injected;
    // A failed sync must not come back as 0, which means success, hence the EIO fallback.
    return fsync(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

void fail_syncs_for_tests(int error) { sync_error.store(error); }

int last_stream_write_error() { return stream_write_error; }

// Takes over the descriptor in every case: it is closed here when no stream can be made, so the
// caller must not close it after a null.
SDL_IOStream* stream_from_descriptor(int fd) {
    if (fd < 0) return nullptr;
    DescriptorStream* s = static_cast<DescriptorStream*>(SDL_malloc(sizeof(DescriptorStream)));
    if (!s) {
        close(fd);
        return nullptr;
    }
    s->fd = fd;
    SDL_IOStreamInterface iface;
    SDL_INIT_INTERFACE(&iface);
    iface.size = descriptor_size;
    iface.seek = descriptor_seek;
    iface.read = descriptor_read;
    iface.write = descriptor_write;
    iface.flush = descriptor_flush;
    iface.close = descriptor_close;
    SDL_IOStream* stream = SDL_OpenIO(&iface, s);
    // SDL has not taken over the struct when SDL_OpenIO fails, so it and the descriptor are
    // released here.
    if (!stream) descriptor_close(s);
    return stream;
}
