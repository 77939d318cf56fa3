// CreateFileA over the path model, the list of the guest's open files and
// the release of file and find-list objects.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/disc_text.h"
#include "platform/files/file_bridges.h"
#include "platform/files/guest_files.h"
#include "platform/files/host_beneath.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/kernel/handles.h"
#include "runtime/kernel/sync.h"

namespace {

constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr uint32_t CREATE_FILE_ARGS = 7;

OpenFile* open_files;
SDL_SpinLock open_files_lock;

void link_open_file(OpenFile* file) {
    spin_lock(&open_files_lock);
    file->next = open_files;
    open_files = file;
    spin_unlock(&open_files_lock);
}

void unlink_open_file(OpenFile* file) {
    spin_lock(&open_files_lock);
    for (OpenFile** p = &open_files; *p; p = &(*p)->next) {
        if (*p == file) {
            *p = file->next;
            break;
        }
    }
    spin_unlock(&open_files_lock);
}

// GAME1.DAT, game12.dat: "game", at least one digit, then ".dat".
bool is_save_file(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    const char* base = slash ? slash + 1 : path;
    if (std::strlen(base) <= 4 || SDL_strncasecmp(base, "game", 4) != 0) return false;
    const char* p = base + 4;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return SDL_strcasecmp(p, ".dat") == 0;
}

bool is_disc_probe(const char* path, bool write_intent, bool failed) {
    if (!disc_mode() || write_intent) return false;
    return disc_marker_number(path) != 0 || (failed && strip_install_prefix(path) != nullptr);
}

void log_open(const char* path, const char* host, bool write_intent, bool failed) {
    const char* letter = write_intent ? "W" : "R";
    if (is_save_file(path) && !failed) {
        std::fprintf(stderr, "[save] open %s \"%s\" -> %s\n", letter, path, host);
        return;
    }
    if (take_files_log_line() || (is_disc_probe(path, write_intent, failed) && take_probe_log_line()))
        std::fprintf(stderr, "[files] open %s \"%s\" -> %s%s\n", letter, path, host, failed ? " (FAILED)" : "");
}

// The stream mode for a disposition, or null with the last error to set.
const char* choose_mode(uint32_t disposition, bool exists, bool write_intent, uint32_t* code) {
    switch (disposition) {
    case CREATE_NEW:
        if (exists) {
            *code = ERROR_FILE_EXISTS;
            return nullptr;
        }
        *code = 0;
        return "w+b";
    case CREATE_ALWAYS: *code = exists ? ERROR_ALREADY_EXISTS : 0; return "w+b";
    case OPEN_EXISTING:
        if (!exists) return nullptr;  // the resolution's error stays
        *code = 0;
        return write_intent ? "r+b" : "rb";
    case OPEN_ALWAYS: *code = exists ? ERROR_ALREADY_EXISTS : 0; return exists ? "r+b" : "w+b";
    case TRUNCATE_EXISTING:
        if (!exists) return nullptr;
        *code = 0;
        return "w+b";
    default: *code = ERROR_INVALID_PARAMETER; return nullptr;
    }
}

// How a host file was opened: the descriptor and what its last close does.
struct HostOpen {
    int fd = -1;
    int lock_fd = -1;
    Rewrite rewrite = Rewrite::NONE;
    char replacement[HOST_PATH_SIZE] = "";
};

// A new file that never became the guest's: it goes, then its lock.
void discard_replacement(const HostOpen& open) {
    remove_resolved(open.replacement);
    if (open.lock_fd >= 0) close(open.lock_fd);
}

// The host file beneath its root, never through a link, in the stdio mode
// the disposition chose. A truncating open of an existing file writes a new
// file beside it, so that a failed or interrupted save keeps the old one.
SDL_IOStream* open_host_stream(const char* host, const char* mode, bool exists, HostOpen* open) {
    if (mode[0] == 'w' && exists) {
        open->fd = open_replacement_file(host, open->replacement);
        open->rewrite = Rewrite::REPLACE;
        // A second descriptor of the new file keeps its lock past the
        // stream's close, until the rename is done.
        if (open->fd >= 0) open->lock_fd = fcntl(open->fd, F_DUPFD_CLOEXEC, 0);
        if (open->fd >= 0 && open->lock_fd < 0) {
            const int saved = errno;
            close(open->fd);
            remove_resolved(open->replacement);
            open->fd = -1;
            errno = saved;
        }
    } else {
        const int flags = mode[0] == 'w' ? O_RDWR | O_CREAT | O_TRUNC : mode[1] == '+' ? O_RDWR : O_RDONLY;
        open->fd = open_resolved_file(host, flags, 0666);
        open->rewrite = mode[0] == 'w' ? Rewrite::CREATED : Rewrite::NONE;
        if (open->fd < 0 && flags != O_RDONLY) {
            const int saved = errno;
            if (mode[0] == 'w')
                report_refused_write(host, "created", "no new file can be made", saved);
            else
                report_refused_write(host, "written", "it cannot be opened for writing", saved);
            errno = saved;
        }
    }
    if (open->fd < 0) return nullptr;
    const int saved = errno;
    SDL_IOStream* stream = stream_from_descriptor(open->fd);
    if (!stream && open->rewrite == Rewrite::REPLACE) discard_replacement(*open);
    errno = saved;
    return stream;
}

// A handle for a stream that opened, or INVALID_HANDLE_VALUE with the code.
uint32_t hand_out(SDL_IOStream* stream, uint32_t access, const char* host, const char* path, const HostOpen& open,
                  uint32_t* code) {
    OpenFile* file = static_cast<OpenFile*>(SDL_calloc(1, sizeof(OpenFile)));
    if (!file) {
        SDL_CloseIO(stream);
        if (open.rewrite == Rewrite::REPLACE) discard_replacement(open);
        *code = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    SDL_SetAtomicInt(&file->refcount, 1);
    SDL_SetAtomicInt(&file->holders, 1);
    file->stream = stream;
    file->access = access;
    file->fd = open.fd;
    file->lock_fd = open.lock_fd;
    file->rewrite = open.rewrite;
    SDL_strlcpy(file->host_path, host, sizeof file->host_path);
    SDL_strlcpy(file->replacement, open.replacement, sizeof file->replacement);
    SDL_strlcpy(file->guest_path, path, sizeof file->guest_path);
    link_open_file(file);
    const uint32_t handle = handle_alloc(file, HANDLE_FILE);
    if (handle == 0) {
        // Never opened for the guest: the new file goes, the old one stays.
        file->rewrite = Rewrite::NONE;
        file->lock_fd = -1;
        release_handle_object(HANDLE_FILE, file);
        if (open.rewrite == Rewrite::REPLACE) discard_replacement(open);
        *code = ERROR_TOO_MANY_OPEN_FILES;
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The last close of a written file. A new file replaces the old one only
// when every write succeeded and it reached the disk; otherwise it goes and
// the old one stays. A file this open made goes when a write failed, so a
// failed first save leaves no empty file. 0, or the guest's error for a
// failure the close itself met (gathered bytes that could not be written
// out, a new file that did not reach the disk or could not take the old
// one's place): no earlier call reported it, so the close does.
uint32_t close_written_file(OpenFile* file) {
    const int pending_failure = write_out_pending(file);
    if (file->rewrite == Rewrite::NONE) {
        if (pending_failure)
            std::fprintf(stderr, "[files] writing \"%s\" failed at its close: %s\n", file->guest_path,
                         std::strerror(pending_failure));
        SDL_CloseIO(file->stream);
        return pending_failure ? write_failure_code(pending_failure) : 0;
    }
    struct stat written {};
    const bool known = fstat(file->fd, &written) == 0;
    if (file->rewrite == Rewrite::REPLACE) {
        const bool wrote_all = !file->write_failed;
        int failure = pending_failure;
        if (wrote_all && fsync(file->fd) != 0) failure = errno != 0 ? errno : EIO;
        errno = 0;
        if (!SDL_CloseIO(file->stream) && wrote_all && failure == 0) failure = errno != 0 ? errno : EIO;
        if (wrote_all && failure == 0) {
            if (finish_replacement(file->replacement, file->host_path) == 0) {
                close(file->lock_fd);
                return 0;
            }
            failure = errno != 0 ? errno : EIO;
            std::fprintf(stderr,
                         "[save] writing \"%s\" failed: the new file could not replace %s (%s); "
                         "the previous file is kept\n",
                         file->guest_path, file->host_path, std::strerror(failure));
        } else if (failure != 0) {
            std::fprintf(stderr, "[save] writing \"%s\" failed at its close (%s): the previous file is kept\n",
                         file->guest_path, std::strerror(failure));
        } else {
            std::fprintf(stderr, "[save] writing \"%s\" failed: the previous file is kept\n", file->guest_path);
        }
        // Removed while the lock is still held, so no start takes it meanwhile.
        remove_resolved(file->replacement);
        close(file->lock_fd);
        return failure != 0 ? write_failure_code(failure) : 0;
    }
    SDL_CloseIO(file->stream);
    if (!file->write_failed) return 0;
    // Only the file this handle made: a file another open put under the
    // name since stays.
    const char* root = sandbox_root();
    const size_t n = std::strlen(root);
    struct stat now {};
    const char* relative = file->host_path + n;
    while (*relative == '/') ++relative;
    if (known && std::strncmp(file->host_path, root, n) == 0 && stat_beneath(root, relative, &now) == 0 &&
        same_file(now, written) && remove_resolved(file->host_path) == 0)
        std::fprintf(stderr, "[save] writing \"%s\" failed: the file is not kept\n", file->guest_path);
    return pending_failure ? write_failure_code(pending_failure) : 0;
}

// The host file's last steps, at the last reference (the handle's close,
// or a bridge's call that a close overtook). Under the mutex: a bridge that
// found the object through its thread's cache holds no reference, so the
// close waits for the end of its call, and the next one finds it closed.
// The guest's error of close_written_file, 0 when it was already finished.
uint32_t finish_open_file(OpenFile* file) {
    file->mutex.lock();
    const bool was_open = !file->closed;
    uint32_t error = 0;
    if (was_open) {
        file->closed = true;
        error = close_written_file(file);
        SDL_free(file->pending);
        file->pending = nullptr;
        file->pending_size = 0;
    }
    file->mutex.unlock();
    if (was_open) unlink_open_file(file);  // the list's lock is taken alone
    return error;
}

}  // namespace

bool file_is_open(const char* host_path) {
    bool found = false;
    spin_lock(&open_files_lock);
    for (const OpenFile* f = open_files; f && !found; f = f->next)
        found = compare_nocase_ascii(f->host_path, host_path) == 0;
    spin_unlock(&open_files_lock);
    return found;
}

void release_open_file_memory(OpenFile* file) {
    if (atomic_add(&file->holders, -1) != 1) return;
    SDL_free(file);
}

uint32_t close_file_object(void* object) {
    OpenFile* file = static_cast<OpenFile*>(object);
    // A bridge's call that holds a reference meanwhile finishes the file
    // itself, and only its line tells of a failure.
    if (atomic_add(&file->refcount, -1) != 1) return 0;
    const uint32_t error = finish_open_file(file);
    release_open_file_memory(file);
    return error;
}

void release_handle_object(uint32_t type, void* object) {
    if (type == HANDLE_FILE) {
        close_file_object(object);
        return;
    }
    if (atomic_add(static_cast<SDL_AtomicInt*>(object), -1) != 1) return;
    SDL_free(static_cast<FindList*>(object)->entries);
    SDL_free(object);
}

void imp_CreateFileA() {
    const uint32_t access = bridge_arg(1);
    const uint32_t disposition = bridge_arg(4);
    char path[GUEST_PATH_SIZE];
    if (!normalize_guest_path(bridge_arg(0), path)) {
        guest().last_error = ERROR_FILENAME_EXCED_RANGE;
        bridge_return(INVALID_HANDLE_VALUE, CREATE_FILE_ARGS);
        return;
    }
    const bool write_intent = (access & GENERIC_WRITE) != 0 || disposition == CREATE_NEW ||
                              disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING ||
                              disposition == OPEN_ALWAYS;
    if (disc_mode()) request_disc(write_intent ? 0 : disc_marker_number(path));

    DiscLookup lookup{};
    char host[HOST_PATH_SIZE];
    uint32_t code = 0;
    int type;
    if (write_intent) {
        const bool keeps_content = disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS;
        type = resolve_for_write(path, host, keeps_content, nullptr, &code);
    } else {
        type = resolve_for_read(path, host, nullptr, &code, &lookup);
    }

    uint32_t handle = INVALID_HANDLE_VALUE;
    const char* mode = nullptr;
    // A refusal of the resolution stands: a host path that does not fit
    // (opening it would reach another file), a link, or a copy into the
    // sandbox that failed (a file made in its place would shadow the original).
    if (code == 0 || code == LOOKUP_FILE_NOT_FOUND || code == LOOKUP_PATH_NOT_FOUND) {
        if (type == SDL_PATHTYPE_DIRECTORY)
            code = ERROR_ACCESS_DENIED;
        else
            mode = choose_mode(disposition, type != SDL_PATHTYPE_NONE, write_intent, &code);
    }
    if (mode) {
        // Disc streams only read; the mode is for host files.
        errno = 0;
        HostOpen opened;
        SDL_IOStream* stream = lookup.disc != 0 ? open_disc_file_stream(&lookup)
                                                : open_host_stream(host, mode, type != SDL_PATHTYPE_NONE, &opened);
        const int host_error = errno;
        if (stream) {
            handle = hand_out(stream, access, host, path, opened, &code);
        } else if (lookup.disc == 0 && file_is_open(host)) {
            std::fprintf(stderr,
                "[files] open \"%s\" refused: the guest already has it open (share modes are SDL's)\n", path);
            code = ERROR_SHARING_VIOLATION;
        } else if (lookup.disc == 0 && host_error == ENAMETOOLONG) {
            code = ERROR_FILENAME_EXCED_RANGE;  // the host's names are shorter than ours
        } else if (lookup.disc == 0 && write_intent) {
            code = write_failure_code(host_error);  // no room for a new file is a full disk
        } else {
            code = ERROR_ACCESS_DENIED;
        }
    }
    guest().last_error = code;
    log_open(path, host, write_intent, handle == INVALID_HANDLE_VALUE);
    bridge_return(handle, CREATE_FILE_ARGS);
}
