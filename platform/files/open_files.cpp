// CreateFileA over the path model, the list of the guest's open files and
// the release of file and find-list objects.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/disc_text.h"
#include "platform/files/file_bridges.h"
#include "platform/files/file_model_internal.h"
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
// The number of files in the list with a hidden new file: while it is 0
// (nearly always) a lookup reads nothing of the list.
std::atomic<int> held_new_files{0};

void link_open_file(OpenFile* file) {
    if (file->rewrite != Rewrite::NONE) held_new_files.fetch_add(1, std::memory_order_acq_rel);
    spin_lock(&open_files_lock);
    file->next = open_files;
    open_files = file;
    spin_unlock(&open_files_lock);
}

void unlink_open_file(OpenFile* file) {
    if (file->rewrite != Rewrite::NONE) held_new_files.fetch_sub(1, std::memory_order_acq_rel);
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

// The list's held new files named `path` (ASCII case ignored) or, with
// `in_folder`, lying in the folder `path`; up to `max`, the number kept.
// `*matched` gets the number the list held, also those past `max`. A held
// file whose close put it in place meanwhile is left out.
int held_files(const char* path, bool in_folder, HeldNewFile* out, int max, int* matched) {
    int found = 0, total = 0;
    spin_lock(&open_files_lock);
    const size_t n = std::strlen(path);
    for (const OpenFile* f = open_files; f; f = f->next) {
        if (f->rewrite == Rewrite::NONE) continue;
        const bool named = in_folder ? SDL_strncasecmp(f->host_path, path, n) == 0 && f->host_path[n] == '/' &&
                                           !std::strchr(f->host_path + n + 1, '/')
                                     : compare_nocase_ascii(f->host_path, path) == 0;
        if (!named) continue;
        if (++total > max) continue;
        SDL_strlcpy(out[found].host, f->host_path, sizeof out[found].host);
        SDL_strlcpy(out[found].hidden, f->replacement, sizeof out[found].hidden);
        ++found;
    }
    spin_unlock(&open_files_lock);
    if (matched) *matched = total;
    int kept = 0;
    for (int i = 0; i < found; ++i) {
        struct stat st {};
        const char* relative = out[i].hidden + std::strlen(sandbox_root());
        while (*relative == '/') ++relative;
        if (stat_beneath(sandbox_root(), relative, &st) != 0) continue;
        if (kept != i) out[kept] = out[i];
        ++kept;
    }
    return kept;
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
        std::fprintf(stderr, "[files] open %s \"%s\" -> %s%s\n", letter, path, *host ? host : "(refused)",
                     failed ? " (FAILED)" : "");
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

// How a host open reaches the file: the one decision for every open of a
// host file, so that only an update writes at a file's own name. Before the
// resolution, keeps_content (below) decides whether a read-side file is
// first copied in (whole, by place_new_file); this decides the rest.
enum class Route : uint8_t {
    READ,         // "rb"
    UPDATE,       // "r+b": in place, as the guest asks
    NEW_FILE,     // "w+b" of a missing name: a hidden new file that takes the free name at its close
    REPLACEMENT,  // "w+b" of an existing file: a hidden new file that replaces it at its close
};

Route route_for(const char* mode, bool exists) {
    if (mode[0] == 'w') return exists ? Route::REPLACEMENT : Route::NEW_FILE;
    return mode[1] == '+' ? Route::UPDATE : Route::READ;
}

// The dispositions that keep a file's content: a file only the read side
// holds is copied into the sandbox before the open.
bool keeps_content(uint32_t disposition) { return disposition == OPEN_EXISTING || disposition == OPEN_ALWAYS; }

// The hidden new file of a NEW_FILE or REPLACEMENT route, with the second
// descriptor that keeps its lock past the stream's close, until the rename.
void open_hidden_file(const char* host, Route route, HostOpen* open) {
    open->fd = route == Route::NEW_FILE ? open_new_file(host, open->replacement)
                                        : open_replacement_file(host, open->replacement);
    open->rewrite = route == Route::NEW_FILE ? Rewrite::NEW : Rewrite::REPLACE;
    if (open->fd >= 0) open->lock_fd = fcntl(open->fd, F_DUPFD_CLOEXEC, 0);
    if (open->fd >= 0 && open->lock_fd < 0) {
        const int saved = errno;
        close(open->fd);
        remove_resolved(open->replacement);
        open->fd = -1;
        errno = saved;
    }
}

// The host file beneath its root, never through a link, by its route. A
// name whose new file the guest holds open reads and updates that file, as
// it would a file written in place; a second new file for it is refused
// as the host's sharing refusal.
SDL_IOStream* open_host_stream(const char* host, const char* mode, bool exists, HostOpen* open) {
    const Route route = route_for(mode, exists);
    HeldNewFile held;
    const bool is_held = exists && held_new_file(host, &held);
    if (is_held && (route == Route::NEW_FILE || route == Route::REPLACEMENT)) {
        errno = EBUSY;
        return nullptr;
    }
    if (route == Route::NEW_FILE || route == Route::REPLACEMENT) {
        open_hidden_file(host, route, open);
    } else {
        const char* at = is_held ? held.hidden : host;
        open->fd = open_resolved_file(at, route == Route::UPDATE ? O_RDWR : O_RDONLY, 0);
        if (open->fd < 0 && route == Route::UPDATE) {
            const int saved = errno;
            report_refused_write(at, "written", "it cannot be opened for writing", saved);
            errno = saved;
        }
    }
    if (open->fd < 0) return nullptr;
    const int saved = errno;
    SDL_IOStream* stream = stream_from_descriptor(open->fd);
    if (!stream && open->rewrite != Rewrite::NONE) discard_replacement(*open);
    errno = saved;
    return stream;
}

// A handle for a stream that opened, or INVALID_HANDLE_VALUE with the code.
uint32_t hand_out(SDL_IOStream* stream, uint32_t access, const char* host, const char* path, const HostOpen& open,
                  uint32_t* code) {
    OpenFile* file = static_cast<OpenFile*>(SDL_calloc(1, sizeof(OpenFile)));
    if (!file) {
        SDL_CloseIO(stream);
        if (open.rewrite != Rewrite::NONE) discard_replacement(open);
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
        // Under the list's lock, which held_new_file reads it under.
        spin_lock(&open_files_lock);
        if (file->rewrite != Rewrite::NONE) held_new_files.fetch_sub(1, std::memory_order_acq_rel);
        file->rewrite = Rewrite::NONE;
        file->lock_fd = -1;
        spin_unlock(&open_files_lock);
        release_handle_object(HANDLE_FILE, file);
        if (open.rewrite != Rewrite::NONE) discard_replacement(open);
        *code = ERROR_TOO_MANY_OPEN_FILES;
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Whether the folder of the sandbox file `host` is gone from its place
// (another program removed it or moved it away).
bool folder_is_gone(const char* host) {
    const char* relative = host + std::strlen(sandbox_root());
    while (*relative == '/') ++relative;
    char folder[HOST_PATH_SIZE];
    SDL_strlcpy(folder, relative, sizeof folder);
    char* slash = std::strrchr(folder, '/');
    if (slash) *slash = '\0';
    else folder[0] = '\0';
    struct stat st {};
    return stat_beneath(sandbox_root(), folder, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Whether a component of the guest path begins as the sandbox's hidden new
// files do: such a name is never the guest's.
bool names_hidden_file(const char* path) {
    for (const char* c = path; *c;) {
        if (is_replacement_name(c)) return true;
        const char* next = std::strchr(c, '\\');
        if (!next) break;
        c = next + 1;
    }
    return false;
}

// The last close of a written file. A new file takes its name (a rewrite's
// replaces the old file) only when every write succeeded and it reached the
// disk; otherwise it goes, and the old file stays or the name stays free. A
// new file whose name another instance took meanwhile goes too: that file
// stands. 0, or the guest's error for a failure the close itself met
// (gathered bytes that could not be written out, a new file that did not
// reach the disk or could not take its name): no earlier call reported it,
// so the close does.
uint32_t close_written_file(OpenFile* file) {
    const int pending_failure = write_out_pending(file);
    if (file->rewrite == Rewrite::NONE) {
        if (pending_failure)
            std::fprintf(stderr, "[files] writing \"%s\" failed at its close: %s\n", file->guest_path,
                         std::strerror(pending_failure));
        SDL_CloseIO(file->stream);
        return pending_failure ? write_failure_code(pending_failure) : 0;
    }
    const bool replaces = file->rewrite == Rewrite::REPLACE;
    const char* kept = replaces ? "the previous file is kept" : "the file is not kept";
    const bool wrote_all = !file->write_failed;
    int failure = pending_failure;
    if (wrote_all && failure == 0) failure = sync_file(file->fd);
    errno = 0;
    if (!SDL_CloseIO(file->stream) && wrote_all && failure == 0) failure = errno != 0 ? errno : EIO;
    if (wrote_all && failure == 0) {
        if (place_new_file(file->replacement, file->host_path, replaces) == 0) {
            close(file->lock_fd);
            return 0;
        }
        failure = errno != 0 ? errno : EIO;
        if (failure == ENOENT && folder_is_gone(file->host_path)) {
            const char* slash = std::strrchr(file->host_path, '/');
            std::fprintf(stderr,
                         "[save] writing \"%s\" failed: its folder %.*s was removed or moved away by another program "
                         "before the close; %s\n",
                         file->guest_path, static_cast<int>(slash - file->host_path), file->host_path, kept);
        } else {
            std::fprintf(stderr, "[save] writing \"%s\" failed: the new file could not %s %s (%s); %s\n",
                         file->guest_path, replaces ? "replace" : "take the name", file->host_path,
                         std::strerror(failure), kept);
        }
    } else if (failure != 0) {
        std::fprintf(stderr, "[save] writing \"%s\" failed at its close (%s): %s\n", file->guest_path,
                     std::strerror(failure), kept);
    } else {
        std::fprintf(stderr, "[save] writing \"%s\" failed: %s\n", file->guest_path, kept);
    }
    // Removed while the lock is still held, so no start takes it meanwhile.
    // A folder made read-only meanwhile keeps it: its lock goes with the
    // close, and a start that finds the folder writable again clears it.
    if (remove_resolved(file->replacement) != 0 && errno != ENOENT)
        std::fprintf(stderr, "[save] the unfinished %s stays (%s); a start clears it once its folder is writable\n",
                     file->replacement, std::strerror(errno));
    close(file->lock_fd);
    return failure != 0 ? write_failure_code(failure) : 0;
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

bool held_new_file(const char* host, HeldNewFile* out) {
    return held_new_files.load(std::memory_order_acquire) > 0 && held_files(host, false, out, 1, nullptr) > 0;
}

int held_new_files_in(const char* folder, HeldNewFile** out) {
    *out = nullptr;
    // Room for every held file; files opened meanwhile can outgrow it, and
    // then the list is read again.
    for (;;) {
        const int room = held_new_files.load(std::memory_order_acquire);
        if (room <= 0) return 0;
        auto* list = static_cast<HeldNewFile*>(SDL_malloc(sizeof(HeldNewFile) * static_cast<size_t>(room)));
        if (!list) return -1;
        int matched = 0;
        const int kept = held_files(folder, true, list, room, &matched);
        if (matched <= room) {
            *out = list;
            return kept;
        }
        SDL_free(list);
    }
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
        type = resolve_for_write(path, host, keeps_content(disposition), nullptr, &code);
    } else {
        type = resolve_for_read(path, host, nullptr, &code, &lookup);
    }

    uint32_t handle = INVALID_HANDLE_VALUE;
    const char* mode = nullptr;
    // A refusal of the resolution stands: a host path that does not fit
    // (opening it would reach another file), a link, or a copy into the
    // sandbox that failed (a file made in its place would shadow the original).
    if (write_intent && host[0] == '\0' && names_hidden_file(path)) {
        std::fprintf(stderr,
                     "[files] open \"%s\" refused: a name that begins with \"%s\" is kept for the sandbox's "
                     "unfinished new files\n",
                     path, REPLACEMENT_PREFIX);
        code = ERROR_ACCESS_DENIED;
    } else if (write_intent && host[0] == '\0') {
        // Refused by the resolution: there is no host file to open.
    } else if (code == 0 || code == LOOKUP_FILE_NOT_FOUND || code == LOOKUP_PATH_NOT_FOUND) {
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
