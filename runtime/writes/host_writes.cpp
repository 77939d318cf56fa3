#include "runtime/writes/host_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr int NAME_TRIES = 64;

std::atomic<unsigned> name_counter{0};

// Sixteen hex digits no other process or thread picks: the kernel's random
// bytes, or, without them, the process id, a counter and the clock.
void unique_suffix(char out[17]) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (uint64_t{static_cast<uint32_t>(getpid())} << 32) ^
               (uint64_t{name_counter.fetch_add(1, std::memory_order_relaxed)} << 20) ^
               static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 40);
    }
    for (int i = 15; i >= 0; --i, bits >>= 4) out[i] = "0123456789abcdef"[bits & 15];
    out[16] = '\0';
}

// The folder part of `path` into `out` ("." when it has none).
void folder_of(const char* path, char* out, size_t size) {
    const char* slash = std::strrchr(path, '/');
    size_t n = slash ? static_cast<size_t>(slash - path) : 0;
    if (slash && n == 0) n = 1;  // "/name": the root
    if (!slash || n >= size) {
        std::memcpy(out, ".", 2);
        return;
    }
    std::memcpy(out, path, n);
    out[n] = '\0';
}

}  // namespace

int host_create_new(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
}

int host_replace_begin(HostReplacement* r, const char* target, mode_t mode) {
    r->fd = -1;
    r->temporary[0] = '\0';
    const size_t length = std::strlen(target);
    constexpr size_t SUFFIX = sizeof ".tmp-" - 1 + 16;
    if (length + SUFFIX >= sizeof r->temporary) return ENAMETOOLONG;
    std::memcpy(r->target, target, length + 1);
    struct stat old;
    const bool keeps_mode = lstat(target, &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        char suffix[17];
        unique_suffix(suffix);
        std::memcpy(r->temporary, target, length);
        std::memcpy(r->temporary + length, ".tmp-", 5);
        std::memcpy(r->temporary + length + 5, suffix, 17);
        const int fd = host_create_new(r->temporary, mode);
        if (fd >= 0) {
            // Between the create and the lock host_remove_abandoned may have
            // taken the file for a leftover: then it is gone and another
            // name is tried. Where the file system has no locks, the
            // cleanup cannot take the file either.
            int lock;
            do lock = flock(fd, LOCK_EX);
            while (lock != 0 && errno == EINTR);
            struct stat held, named;
            if (lock != 0 || (fstat(fd, &held) == 0 && lstat(r->temporary, &named) == 0 &&
                              held.st_ino == named.st_ino && held.st_dev == named.st_dev)) {
                r->fd = fd;
                if (keeps_mode) fchmod(fd, old.st_mode & 07777);  // a lost mode costs nothing saved
                return 0;
            }
            close(fd);
            continue;
        }
        if (errno != EEXIST) {
            const int failure = errno;
            r->temporary[0] = '\0';
            return failure;
        }
    }
    r->temporary[0] = '\0';
    return EEXIST;
}

int host_write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

namespace {

// The folder `folder` (beneath `at`) synced, so that a rename in it lasts
// through a power cut. Opened again for reading: an O_PATH descriptor
// cannot be synced.
void sync_folder(int at, const char* folder) {
    const int dir = openat(at, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

int host_replace_commit(HostReplacement* r) {
    if (r->fd < 0) return EBADF;
    // The lock lives on in a copy of the descriptor until the rename: the
    // close is checked first, and the file is never taken for a leftover.
    const int lock = fcntl(r->fd, F_DUPFD_CLOEXEC, 0);
    int failure = fsync(r->fd) != 0 ? errno : 0;
    if (close(r->fd) != 0 && failure == 0) failure = errno;
    r->fd = -1;
    if (failure == 0 && rename(r->temporary, r->target) != 0) failure = errno;
    if (failure != 0) unlink(r->temporary);
    if (lock >= 0) close(lock);
    r->temporary[0] = '\0';
    if (failure != 0) return failure;
    // The rename is done; a folder that cannot be synced only risks it on a power cut.
    char folder[sizeof r->target];
    folder_of(r->target, folder, sizeof folder);
    sync_folder(AT_FDCWD, folder);
    return 0;
}

namespace {

std::atomic<int> noreplace_error{0};    // the tests' file system without RENAME_NOREPLACE
std::atomic<int> link_error{0};         // the tests' file system without hard links
std::atomic<int> folder_lock_error{0};  // the tests' file system without locks

// Where the file system has no RENAME_NOREPLACE (some network and shared
// folders of virtual machines): a hard link at the target, which fails on
// any entry there, then away with the old name; without hard links, a look
// at the target and the rename under the target folder's lock.
int rename_without_noreplace(int from_dir, const char* from_name, int to_dir, const char* to_name) {
    const int refused = link_error.load(std::memory_order_relaxed);
    int r = refused != 0 ? (errno = refused, -1) : linkat(from_dir, from_name, to_dir, to_name, 0);
    if (r == 0) {
        // Placed; a name left behind would give the file a second link.
        int gone;
        do gone = unlinkat(from_dir, from_name, 0);
        while (gone != 0 && errno == EINTR);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    const int folder = openat(to_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    const int refused_lock = folder_lock_error.load(std::memory_order_relaxed);
    int lock;
    do lock = refused_lock != 0 ? (errno = refused_lock, -1) : flock(folder, LOCK_EX);
    while (lock != 0 && errno == EINTR);
    if (lock != 0) {
        // Unlocked, the look and the rename could replace a file another
        // instance's rename put there between them.
        const int saved = errno;
        close(folder);
        errno = saved;
        return -1;
    }
    struct stat st;
    if (fstatat(to_dir, to_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        r = (errno = EEXIST, -1);
    else if (errno != ENOENT)
        r = -1;
    else
        r = renameat(from_dir, from_name, to_dir, to_name);
    const int saved = errno;
    close(folder);  // the lock goes with it
    errno = saved;
    return r;
}

}  // namespace

int host_rename_new(int from_dir, const char* from_name, int to_dir, const char* to_name) {
    const int refused = noreplace_error.load(std::memory_order_relaxed);
    // The system call itself: the C library's wrapper is missing from older ones.
    int r = refused != 0 ? (errno = refused, -1)
                         : static_cast<int>(syscall(SYS_renameat2, from_dir, from_name, to_dir, to_name,
                                                    RENAME_NOREPLACE));
    if (r != 0 && (errno == EINVAL || errno == ENOSYS))
        r = rename_without_noreplace(from_dir, from_name, to_dir, to_name);
    return r;
}

void fail_noreplace_renames_for_tests(int error, int link_failure) {
    noreplace_error.store(error);
    link_error.store(link_failure);
}

void fail_folder_locks_for_tests(int error) { folder_lock_error.store(error); }

int host_replace_commit_new(HostReplacement* r, const char* target) {
    if (r->fd < 0) return EBADF;
    if (fsync(r->fd) != 0) {
        const int failure = errno;
        host_replace_abandon(r);
        return failure;
    }
    const size_t length = std::strlen(target);
    if (length >= sizeof r->target) {
        host_replace_abandon(r);
        return ENAMETOOLONG;
    }
    // The target's folder held open: the rename's last way locks it, and the
    // sync after is of the folder the name went into.
    char folder[sizeof r->target];
    folder_of(target, folder, sizeof folder);
    const char* slash = std::strrchr(target, '/');
    const int dir = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Renamed while open and locked: a taken name leaves it as it was, and
    // no cleanup takes it meanwhile.
    int failure = dir < 0 ? errno : 0;
    if (failure == 0 && host_rename_new(AT_FDCWD, r->temporary, dir, slash ? slash + 1 : target) != 0) failure = errno;
    if (failure != 0) {
        if (dir >= 0) close(dir);
        if (failure != EEXIST) host_replace_abandon(r);
        return failure;
    }
    std::memcpy(r->target, target, length + 1);
    // Synced already: a close that fails now loses nothing written.
    close(r->fd);
    r->fd = -1;
    r->temporary[0] = '\0';
    sync_folder(dir, ".");
    close(dir);
    return 0;
}

void host_replace_abandon(HostReplacement* r) {
    if (r->temporary[0]) unlink(r->temporary);  // still locked: no cleanup takes it meanwhile
    if (r->fd >= 0) close(r->fd);
    r->fd = -1;
    r->temporary[0] = '\0';
}

int host_replace_file(const char* target, const void* data, size_t size, mode_t mode) {
    HostReplacement r;
    int failure = host_replace_begin(&r, target, mode);
    if (failure != 0) return failure;
    failure = host_write_all(r.fd, data, size);
    if (failure != 0) {
        host_replace_abandon(&r);
        return failure;
    }
    return host_replace_commit(&r);
}

namespace {

// Where "<stem>" ends in a log's name: before the extension of its last
// component, or at the end when it has none ("a.d/log", ".log").
size_t log_stem(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    return dot && dot != base ? static_cast<size_t>(dot - path) : std::strlen(path);
}

// How a log's name was met: the search for a free name goes on past one
// held by another instance and past an odd file at a numbered name.
enum class LogName { opened, held, odd, failed };

// What the held log `fd` holds, copied to its previous log and put there
// whole. A kill leaves the log and the old previous log as they were, and
// the hidden copy for host_remove_abandoned. 0, or the errno.
int keep_previous_log(int fd, const char* path) {
    char previous[4096];
    if (host_previous_log_name(path, previous, sizeof previous) != 0) return ENAMETOOLONG;
    // The log was opened for writing only: its bytes are read through a
    // second descriptor of the very file held, whatever its name is now.
    char held[32];
    std::snprintf(held, sizeof held, "/proc/self/fd/%d", fd);
    const int source = open(held, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return errno;
    host_remove_abandoned(previous);
    HostReplacement copy;
    int failure = host_replace_begin(&copy, previous, 0666);
    if (failure == 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(source, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) failure = errno;
                break;
            }
            if ((failure = host_write_all(copy.fd, buffer, static_cast<size_t>(n))) != 0) break;
        }
        if (failure != 0)
            host_replace_abandon(&copy);
        else
            failure = host_replace_commit(&copy);
    }
    close(source);
    return failure;
}

int open_log(const char* path, bool keep_previous, char* why, size_t why_size, LogName* met) {
    auto refuse = [&](int fd, int error, const char* text, LogName kind) {
        if (why && why_size) std::snprintf(why, why_size, "%s", text ? text : std::strerror(error));
        if (fd >= 0) close(fd);
        *met = kind;
        errno = error;
        return -1;
    };
    // Not blocking on a named pipe; the truncation waits for the checks and
    // the lock, so a refused file keeps its content and a held one its log.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return refuse(-1, error, "it is a symbolic link", LogName::odd);
        // A named pipe nobody reads, or a socket.
        if (error == ENXIO) return refuse(-1, EACCES, "it is not a plain file", LogName::odd);
        return refuse(-1, error, nullptr, error == EISDIR ? LogName::odd : LogName::failed);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, errno, nullptr, LogName::failed);
    if (!S_ISREG(st.st_mode)) return refuse(fd, EACCES, "it is not a plain file", LogName::odd);
    if (st.st_nlink > 1) {
        char text[96];
        std::snprintf(text, sizeof text, "it has %lu hard links and the other names would change with it",
                      static_cast<unsigned long>(st.st_nlink));
        return refuse(fd, EMLINK, text, LogName::odd);
    }
    // Held for as long as the descriptor or a copy of it is open. Where the
    // file system has no locks the log is written as before.
    int lock;
    do lock = flock(fd, LOCK_EX | LOCK_NB);
    while (lock != 0 && errno == EINTR);
    if (lock != 0 && errno == EWOULDBLOCK)
        return refuse(fd, EWOULDBLOCK, "another running instance writes it", LogName::held);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(fd, errno, nullptr, LogName::failed);
    if (why && why_size) why[0] = '\0';
    *met = LogName::opened;
    // Only the holder of the lock keeps the earlier log: an instance that
    // runs meanwhile never moves or cuts it.
    if (keep_previous && fstat(fd, &st) == 0 && st.st_size > 0) {
        if (const int failure = keep_previous_log(fd, path)) {
            // This run's lines follow the earlier log, which stays whole.
            char previous[4096];
            if (host_previous_log_name(path, previous, sizeof previous) != 0) previous[0] = '\0';
            if (why && why_size)
                std::snprintf(why, why_size, "the earlier log could not be kept as %s (%s); this run's log follows it",
                              previous, std::strerror(failure));
            if (lseek(fd, 0, SEEK_END) < 0) return refuse(fd, errno, nullptr, LogName::failed);
            return fd;
        }
    }
    if (ftruncate(fd, 0) != 0) return refuse(fd, errno, nullptr, LogName::failed);
    return fd;
}

}  // namespace

int host_open_log(const char* path, char* why, size_t why_size) {
    LogName met;
    return open_log(path, false, why, why_size, &met);
}

int host_previous_log_name(const char* path, char* out, size_t size) {
    const size_t stem = log_stem(path);
    const int length = std::snprintf(out, size, "%.*s-previous%s", static_cast<int>(stem), path, path + stem);
    return length >= 0 && static_cast<size_t>(length) < size ? 0 : ENAMETOOLONG;
}

int host_open_free_log(const char* path, char* opened, size_t opened_size, char* why, size_t why_size) {
    const size_t stem = log_stem(path);
    bool odd_skipped = false;
    for (int n = 1; n <= HOST_LOG_NAMES; ++n) {
        const int length = n == 1 ? std::snprintf(opened, opened_size, "%s", path)
                                  : std::snprintf(opened, opened_size, "%.*s-%d%s", static_cast<int>(stem), path, n,
                                                  path + stem);
        if (length < 0 || static_cast<size_t>(length) >= opened_size) {
            if (why && why_size) std::snprintf(why, why_size, "%s", std::strerror(ENAMETOOLONG));
            errno = ENAMETOOLONG;
            return -1;
        }
        LogName met;
        const int fd = open_log(opened, true, why, why_size, &met);
        if (met == LogName::opened || met == LogName::failed) return fd;
        // An odd file at the first name is said; at a numbered one, whose
        // name no one expects, the next name is tried.
        if (met == LogName::odd && n == 1) return fd;
        odd_skipped |= met == LogName::odd;
    }
    std::snprintf(opened, opened_size, "%s", path);
    if (why && why_size)
        std::snprintf(why, why_size, "it and the %d numbered names after it are held by other running instances%s",
                      HOST_LOG_NAMES - 1, odd_skipped ? " or are not plain files of their own" : "");
    errno = EWOULDBLOCK;
    return -1;
}

namespace {

bool hex16(const char* digits) { return std::strlen(digits) == 16 && std::strspn(digits, "0123456789abcdef") == 16; }

// Removes the entries of `folder` that `leftover` takes for a writer's new
// file and that no writer holds any more. The number removed.
template <typename Leftover>
int remove_unheld(const char* folder, Leftover leftover) {
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = readdir(listing)) {
        const char* name = e->d_name;
        if (!leftover(name)) continue;
        const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Locked by its writer: in use. Unlocked: nobody will finish it.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev && unlinkat(dir, name, 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(listing);
    return removed;
}

}  // namespace

int host_remove_abandoned(const char* target) {
    char folder[4096];
    folder_of(target, folder, sizeof folder);
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    const size_t base_length = std::strlen(base);
    return remove_unheld(folder, [&](const char* name) {
        return std::strncmp(name, base, base_length) == 0 && std::strncmp(name + base_length, ".tmp-", 5) == 0 &&
               hex16(name + base_length + 5);
    });
}

int host_remove_abandoned_crash_files(const char* folder) {
    return remove_unheld(folder, [](const char* name) {
        if (std::strncmp(name, "crash-", 6) != 0) return false;
        const char* p = name + 6;
        const size_t digits = std::strspn(p, "0123456789");
        if (digits == 0) return false;
        p += digits;
        if (*p == '-' && p[1] >= '1' && p[1] <= '9') p += 1 + std::strspn(p + 1, "0123456789");
        if (std::strncmp(p, ".dmp.tmp-", 9) != 0 && std::strncmp(p, ".txt.tmp-", 9) != 0) return false;
        return hex16(p + 9);
    });
}
