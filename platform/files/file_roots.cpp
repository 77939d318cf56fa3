// Read roots, the write sandbox and the resolution of normalised guest paths
// to host paths or disc entries, with copy-on-write into the sandbox.
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/disc_text.h"
#include "platform/files/host_beneath.h"
#include "platform/files/host_files.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/setting_notes.h"

namespace {

constexpr int SANDBOX_FLAG = MAX_READ_ROOTS;  // index of the sandbox's case flag
constexpr int DEFAULT_LOG_BUDGET = 200;
constexpr size_t READ_ROOTS_TEXT_SIZE = 4096;

char read_roots[MAX_READ_ROOTS][HOST_PATH_SIZE];
int read_roots_count;
char sandbox_path[HOST_PATH_SIZE];
bool case_walk;
bool root_case_insensitive[MAX_READ_ROOTS + 1];
// Relaxed atomics: the budgets are plain counters in spirit, but a torn
// read between guest threads must not be undefined behaviour.
std::atomic<int> files_log_budget{DEFAULT_LOG_BUDGET};
std::atomic<int> probe_log_budget{DEFAULT_LOG_BUDGET};

bool env_set(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
}

void add_read_root(const char* path) {
    if (read_roots_count >= MAX_READ_ROOTS) return;
    if (!make_host_path(path, read_roots[read_roots_count])) {
        std::fprintf(stderr, "[files] read root left out, its path is too long: %s\n", path);
        return;
    }
    ++read_roots_count;
}

bool root_case_flag(const char* root) {
    if (case_walk) return false;
    if (std::strcmp(root, sandbox_path) == 0) return root_case_insensitive[SANDBOX_FLAG];
    for (int i = 0; i < read_roots_count; ++i)
        if (std::strcmp(root, read_roots[i]) == 0) return root_case_insensitive[i];
    return false;
}

struct CaseWalk {
    const char* wanted;
    char found[GUEST_PATH_SIZE];
    bool hit;
};

SDL_EnumerationResult SDLCALL case_walk_match(void* userdata, const char*, const char* name) {
    CaseWalk* walk = static_cast<CaseWalk*>(userdata);
    // The guest's names are bytes of its code page: only ASCII letters fold,
    // so two different byte strings never name one file. A name that does
    // not fit is passed over rather than cut to another one.
    if (compare_nocase_ascii(name, walk->wanted) != 0 || std::strlen(name) >= sizeof walk->found)
        return SDL_ENUM_CONTINUE;
    SDL_strlcpy(walk->found, name, sizeof walk->found);
    walk->hit = true;
    return SDL_ENUM_SUCCESS;
}

// Appends "/" + name at `length`; false when it would not fit.
bool append_component(char host[HOST_PATH_SIZE], size_t length, const char* name) {
    const size_t n = std::strlen(name);
    if (length + 1 + n >= HOST_PATH_SIZE) return false;
    host[length] = '/';
    std::memcpy(host + length + 1, name, n + 1);
    return true;
}

int refuse(char host[HOST_PATH_SIZE], SDL_PathInfo* info, uint32_t* error, uint32_t code) {
    host[0] = '\0';  // an empty host path opens nothing
    if (info) SDL_zerop(info);
    if (error) *error = code;
    return 0;
}

// A component that could climb out of its root if a caller passed an
// unnormalised path.
bool unsafe_component(const char* c) {
    return std::strcmp(c, ".") == 0 || std::strcmp(c, "..") == 0 || std::strchr(c, '/') != nullptr;
}


SDL_Time stat_time(const struct timespec& t) { return SDL_SECONDS_TO_NS(static_cast<SDL_Time>(t.tv_sec)) + t.tv_nsec; }

// SDL's path info from a host stat, as SDL_GetPathInfo fills it.
int path_info_from_stat(const struct stat& st, SDL_PathInfo* info) {
    SDL_PathInfo local;
    SDL_PathInfo* out = info ? info : &local;
    SDL_zerop(out);
    out->type = S_ISREG(st.st_mode)   ? SDL_PATHTYPE_FILE
                : S_ISDIR(st.st_mode) ? SDL_PATHTYPE_DIRECTORY
                                      : SDL_PATHTYPE_OTHER;
    out->size = S_ISREG(st.st_mode) ? static_cast<Uint64>(st.st_size) : 0;
    out->create_time = stat_time(st.st_ctim);
    out->modify_time = stat_time(st.st_mtim);
    out->access_time = stat_time(st.st_atim);
    return static_cast<int>(out->type);
}

// The root that holds a resolved host path, with the rest of the path
// after it; false for a path outside every root.
bool split_host_path(const char* host, const char** root, const char** relative) {
    const char* best = nullptr;
    size_t best_length = 0;
    auto consider = [&](const char* r) {
        const size_t n = std::strlen(r);
        if (n == 0 || n <= best_length || std::strncmp(host, r, n) != 0) return;
        if (host[n] != '\0' && host[n] != '/' && r[n - 1] != '/') return;
        best = r;
        best_length = n;
    };
    consider(sandbox_path);
    for (int i = 0; i < read_roots_count; ++i) consider(read_roots[i]);
    if (!best) return false;
    const char* rest = host + best_length;
    while (*rest == '/') ++rest;
    *root = best;
    *relative = rest;
    return true;
}

// Creates the folders of `relative` that are missing, one level at a time
// beneath the root; the length of the first one it made (0 when it made none).
size_t make_folders_beneath(const char* root, const char* relative) {
    char partial[HOST_PATH_SIZE];
    SDL_strlcpy(partial, relative, sizeof partial);
    size_t first_made = 0;
    for (char* p = partial;; ++p) {
        if (*p != '/' && *p != '\0') continue;
        const char end = *p;
        *p = '\0';
        if (mkdir_beneath(root, partial) == 0 && first_made == 0) first_made = static_cast<size_t>(p - partial);
        *p = end;
        if (end == '\0') break;
    }
    return first_made;
}

// Takes away the folders make_folders_beneath made, deepest first (only
// while they are empty).
void remove_folders_beneath(const char* root, const char* relative, size_t first_made) {
    if (first_made == 0) return;
    char partial[HOST_PATH_SIZE];
    SDL_strlcpy(partial, relative, sizeof partial);
    for (size_t n = std::strlen(partial); n >= first_made; --n) {
        if (partial[n] != '/' && partial[n] != '\0') continue;
        partial[n] = '\0';
        if (rmdir_beneath(root, partial) != 0) return;
    }
}

struct HostSource {
    int fd;
    uint64_t size;  // when the copy began
};

// Writes the whole read-side file into the copy; a file that gives fewer
// bytes than it held when it was opened (cut meanwhile) is no whole copy.
int copy_from_host_file(void* context, int out) {
    const HostSource* source = static_cast<const HostSource*>(context);
    char block[65536];
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(source->fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != 0 ? errno : EIO;
        if (n == 0) return copied < source->size ? EIO : 0;
        if (const int failure = write_fully(out, block, static_cast<size_t>(n), nullptr)) return failure;
        copied += static_cast<uint64_t>(n);
    }
}

// Copy-on-write of a read-side file into the sandbox, neither end through a
// link: 0, or the errno of the failure with nothing left at the target.
int copy_host_file(const char* source, const char* target) {
    HostSource from{open_resolved_file(source, O_RDONLY, 0), 0};
    if (from.fd < 0) return errno != 0 ? errno : EACCES;
    struct stat st {};
    if (fstat(from.fd, &st) == 0) from.size = static_cast<uint64_t>(st.st_size);
    const int failure = copy_into_sandbox(target, copy_from_host_file, &from);
    close(from.fd);
    return failure;
}

// A new file of an open that never closed (a crash, a kill): the old file
// beside it is the one that stands. A writer that still runs (another
// instance saving now) holds its file's lock, so its file stays. The file is
// reached beneath the sandbox, so a folder swapped for a link meanwhile
// stops the removal.
int remove_unfinished_file(const char* path, const struct stat* st, int kind, struct FTW* at) {
    if (kind != FTW_F || !S_ISREG(st->st_mode) ||
        std::strncmp(path + at->base, REPLACEMENT_PREFIX, std::strlen(REPLACEMENT_PREFIX)) != 0)
        return 0;
    const char* relative = path + std::strlen(sandbox_path);
    while (*relative == '/') ++relative;
    int fd = open_beneath(sandbox_path, relative, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) fd = open_beneath(sandbox_path, relative, O_WRONLY | O_NOCTTY | O_NONBLOCK, 0);
    if (fd < 0) return 0;
    struct stat opened {};
    struct stat named {};
    // Still the file that was locked: the name is unique, but it may have
    // been renamed over its target after the walk found it.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        stat_beneath(sandbox_path, relative, &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        unlink_beneath(sandbox_path, relative);
    close(fd);
    return 0;
}

// Marks a new file as a live writer's: an exclusive lock on its open file,
// which the kernel drops when the writer ends however it ends. False when a
// starting instance took the file first (it removes it): the caller takes
// another name. A file system without locks leaves the file unmarked, and
// then no start can take its lock either.
bool hold_new_file(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat st {};
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

// The tests' name for the next new file (empty: none).
char fixed_new_file_name[HOST_PATH_SIZE];
std::atomic<bool> new_file_name_fixed{false};

// A name for the new file beside `host`: the folder's path, then the prefix
// and a number no other open of this or another run takes.
bool replacement_name(const char* host, char out[HOST_PATH_SIZE]) {
    static std::atomic<unsigned> sequence{0};
    const char* slash = std::strrchr(host, '/');
    if (!slash) return false;
    if (new_file_name_fixed.exchange(false)) {
        const int n = std::snprintf(out, HOST_PATH_SIZE, "%.*s/%s", static_cast<int>(slash - host), host,
                                    fixed_new_file_name);
        return n > 0 && n < static_cast<int>(HOST_PATH_SIZE);
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long stamp =
        (static_cast<unsigned long long>(now.tv_sec) * 1000000000ull + static_cast<unsigned long long>(now.tv_nsec)) ^
        (static_cast<unsigned long long>(getpid()) << 40);
    const int n = std::snprintf(out, HOST_PATH_SIZE, "%.*s/%s%llx-%x", static_cast<int>(slash - host), host,
                                REPLACEMENT_PREFIX, stamp, sequence.fetch_add(1, std::memory_order_relaxed));
    return n > 0 && n < static_cast<int>(HOST_PATH_SIZE);
}

// The hidden new file beside `host`, made and locked as hold_new_file
// marks it: the descriptor (read and write, size 0) with its host path, or
// -1 with errno and "". The only place that makes a sandbox file: O_EXCL,
// so an entry already at the name (a leftover, a planted file or link) is
// never opened, and another name is taken.
int make_new_file(const char* host, char replacement[HOST_PATH_SIZE], mode_t mode) {
    const char* root = nullptr;
    const char* relative = nullptr;
    int fd = -1;
    int failure = 0;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        if (!replacement_name(host, replacement) || !split_host_path(replacement, &root, &relative)) {
            failure = ENAMETOOLONG;
            break;
        }
        fd = open_beneath(root, relative, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode);
        failure = fd < 0 ? errno : 0;
        if (fd >= 0 && !hold_new_file(fd)) {
            close(fd);
            fd = -1;
            failure = EEXIST;
        }
        if (failure != EEXIST) break;
    }
    if (fd < 0) {
        replacement[0] = '\0';
        errno = failure;
    }
    return fd;
}

}  // namespace

bool is_replacement_name(const char* name) {
    return SDL_strncasecmp(name, REPLACEMENT_PREFIX, std::strlen(REPLACEMENT_PREFIX)) == 0;
}

void report_refused_write(const char* host, const char* outcome, const char* refusal, int host_error) {
    // A file with a second hard link has had its own line.
    if (host_error == EMLINK) return;
    const char* slash = std::strrchr(host, '/');
    const bool existed = std::strcmp(outcome, "created") != 0;
    std::fprintf(stderr, "[files] %s is not %s: %s in its folder %.*s (%s)%s\n", host, outcome, refusal,
                 static_cast<int>(slash ? slash - host : 0), host, std::strerror(host_error),
                 existed ? "; the file is kept as it is" : "");
}

int open_replacement_file(const char* host, char replacement[HOST_PATH_SIZE]) {
    replacement[0] = '\0';
    // The old file passes the checks of a write open first (a regular file,
    // no link, no second hard link, writable), so a refusal stays the same.
    const int old = open_resolved_file(host, O_RDWR, 0);
    if (old < 0) {
        const int failure = errno;
        report_refused_write(host, "rewritten", "it cannot be opened for writing", failure);
        errno = failure;
        return -1;
    }
    struct stat st;
    const bool have_mode = fstat(old, &st) == 0;
    close(old);
    const int fd = make_new_file(host, replacement, 0600);
    if (fd < 0) {
        // A folder the player keeps read-only around a writable file, or a
        // full disk: written in place, a failed or interrupted rewrite would
        // leave part of the new file where the whole old one was.
        const int failure = errno;
        report_refused_write(host, "rewritten", "no new file can be made", failure);
        errno = failure == EPERM ? EACCES : failure;
        return -1;
    }
    if (have_mode) fchmod(fd, st.st_mode & 07777);
    return fd;
}

int copy_into_sandbox(const char* target, CopyFill fill, void* context) {
    char hidden[HOST_PATH_SIZE];
    const int fd = make_new_file(target, hidden, 0666);
    if (fd < 0) return errno != 0 ? errno : EACCES;
    // A second descriptor keeps the lock past the checked close, until the
    // rename: no start takes the file for a leftover meanwhile.
    const int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int failure = lock < 0 ? errno : fill(context, fd);
    if (failure == 0) failure = sync_file(fd);
    if (close(fd) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    // Never over a file put under the name meanwhile (another instance's
    // copy, or its new file): that one stands, and the open takes it.
    bool placed = false;
    if (failure == 0) {
        placed = place_new_file(hidden, target, false) == 0;
        if (!placed && errno != EEXIST) failure = errno != 0 ? errno : EIO;
    }
    if (!placed) remove_resolved(hidden);  // while still locked
    if (lock >= 0) close(lock);
    return failure;
}

int place_new_file(const char* hidden, const char* target, bool replace) {
    const char* root = nullptr;
    const char* from = nullptr;
    const char* to_root = nullptr;
    const char* to = nullptr;
    if (!split_host_path(hidden, &root, &from) || !split_host_path(target, &to_root, &to) ||
        std::strcmp(root, to_root) != 0) {
        errno = EXDEV;
        return -1;
    }
    if ((replace ? replace_beneath(root, from, to) : rename_beneath(root, from, root, to)) != 0) return -1;
    // The rename is done; a folder that cannot be synced only loses it to a
    // power cut, as any other change would be.
    sync_folder_beneath(root, to);
    return 0;
}

int open_new_file(const char* host, char hidden[HOST_PATH_SIZE]) {
    const int fd = make_new_file(host, hidden, 0666);
    if (fd < 0) {
        const int failure = errno;
        report_refused_write(host, "created", "no new file can be made", failure);
        errno = failure;
    }
    return fd;
}

void fix_new_file_name_for_tests(const char* name) {
    SDL_strlcpy(fixed_new_file_name, name ? name : "", sizeof fixed_new_file_name);
    new_file_name_fixed.store(name != nullptr);
}

int init_file_roots(const char* guest_executable_path) {
    if (!disc_mode()) {
        if (guest_executable_path) {
            char folder[HOST_PATH_SIZE];
            if (make_host_path(guest_executable_path, folder)) {
                char* slash = std::strrchr(folder, '/');
                if (slash && slash != folder) *slash = '\0';
                else if (slash) slash[1] = '\0';  // the executable lies in "/"
                add_read_root(folder);
            } else {
                std::fprintf(stderr, "[files] read root left out, its path is too long: %s\n", guest_executable_path);
            }
        }
        if (const char* roots = SDL_getenv("TS_READ_ROOTS")) {
            char text[READ_ROOTS_TEXT_SIZE];
            SDL_strlcpy(text, roots, sizeof text);
            char* save = nullptr;
            for (char* piece = SDL_strtok_r(text, ";", &save); piece; piece = SDL_strtok_r(nullptr, ";", &save)) {
                if (read_roots_count >= MAX_READ_ROOTS)
                    note_unreadable_setting("TS_READ_ROOTS", piece, "at most three folders separated by ';'",
                                            "the folder is not read");
                else if (host_path_type(piece, nullptr) != SDL_PATHTYPE_DIRECTORY)
                    note_unreadable_setting("TS_READ_ROOTS", piece, "folders that exist, separated by ';'",
                                            "the folder is not read");
                else
                    add_read_root(piece);
            }
        }
    } else if (env_set("TS_READ_ROOTS")) {
        note_unreadable_setting("TS_READ_ROOTS", SDL_getenv("TS_READ_ROOTS"), "read roots only without discs",
                                "the folders are not read; the discs are");
    }

    const char* sandbox = env_set("TS_DATA_DIR")     ? SDL_getenv("TS_DATA_DIR")
                          : env_set("TS_WRITE_ROOT") ? SDL_getenv("TS_WRITE_ROOT")
                                                     : "sandbox";
    if (!make_host_path(sandbox, sandbox_path)) {
        // Writing into a shortened path would put the game's files elsewhere.
        report_fatal("FATAL: the write sandbox path is too long: %s\n", sandbox);
        return 0;
    }
    // Every write goes here: a sandbox that cannot be made stops start-up
    // rather than fail each write later.
    const bool created = SDL_CreateDirectory(sandbox_path);
    // Kept before the look below sets an error of its own.
    char creation_error[256] = "";
    if (!created) SDL_strlcpy(creation_error, SDL_GetError(), sizeof creation_error);
    if (host_path_type(sandbox_path, nullptr) != SDL_PATHTYPE_DIRECTORY) {
        report_fatal("FATAL: cannot create the write sandbox %s: %s; start the program from a folder you can "
                     "write, or choose a data folder you can write (the launcher's --data FOLDER, or TS_DATA_DIR)\n",
                     sandbox_path,
                     host_name_taken(sandbox_path) ? "something that is not a folder has that name"
                     : created                     ? "it does not exist after its creation"
                                                   : creation_error);
        return 0;
    }

    const char* walk = SDL_getenv("TS_FILES_CASE_WALK");
    case_walk = walk && *walk && *walk != '0';
    if (env_set("TS_FILES_LOG")) {
        const int32_t lines = signed_setting("TS_FILES_LOG", SDL_getenv("TS_FILES_LOG"), "a number of lines, 0 for none",
                                             DEFAULT_LOG_BUDGET);
        files_log_budget.store(lines, std::memory_order_relaxed);
    }

    for (int i = 0; i < read_roots_count; ++i) {
        root_case_insensitive[i] = root_is_case_insensitive(read_roots[i]);
        std::fprintf(stderr, "[files] read root %d: %s\n", i, read_roots[i]);
    }
    root_case_insensitive[SANDBOX_FLAG] = root_is_case_insensitive(sandbox_path);
    std::fprintf(stderr, "[files] write sandbox: %s\n", sandbox_path);
    nftw(sandbox_path, remove_unfinished_file, 16, FTW_PHYS);
    return 1;
}

uint32_t write_failure_code(int host_error) {
    return host_error == ENOSPC || host_error == EDQUOT || host_error == EFBIG ? LOOKUP_DISK_FULL
                                                                              : LOOKUP_ACCESS_DENIED;
}

const char* sandbox_root() { return sandbox_path; }
int read_root_count() { return read_roots_count; }
const char* read_root(int i) { return i >= 0 && i < read_roots_count ? read_roots[i] : nullptr; }

int host_path_type(const char* host, SDL_PathInfo* info) {
    SDL_PathInfo local;
    SDL_PathInfo* out = info ? info : &local;
    if (!SDL_GetPathInfo(host, out)) {
        SDL_zerop(out);
        return 0;
    }
    return static_cast<int>(out->type);
}

int entry_type_beneath(const char* root, const char* host, SDL_PathInfo* info) {
    const size_t n = std::strlen(root);
    struct stat st;
    int type = SDL_PATHTYPE_NONE;
    if (n > 0 && std::strncmp(host, root, n) == 0) {
        const char* relative = host + n;
        while (*relative == '/') ++relative;
        errno = 0;
        if (stat_beneath(root, relative, &st) == 0)
            type = S_ISLNK(st.st_mode) ? ENTRY_LINK : path_info_from_stat(st, info);
        else if (errno == ELOOP)
            type = ENTRY_LINK;  // a folder on the way is a link
    }
    if (type <= SDL_PATHTYPE_NONE && info) SDL_zerop(info);
    return type;
}

int host_entry_type_nofollow(const char* host, SDL_PathInfo* info) {
    struct stat st;
    const bool found = lstat(host, &st) == 0;
    if (!found || S_ISLNK(st.st_mode)) {
        if (info) SDL_zerop(info);
        return found ? ENTRY_LINK : SDL_PATHTYPE_NONE;
    }
    return path_info_from_stat(st, info);
}

int open_resolved_file(const char* host, int flags, mode_t mode) {
    const char* root = nullptr;
    const char* relative = nullptr;
    if (!split_host_path(host, &root, &relative)) {
        errno = ENOENT;
        return -1;
    }
    // Only an existing file opens at its own name: new content reaches a
    // name whole, by place_new_file, never by a create or truncation here.
    if ((flags & (O_CREAT | O_TRUNC)) != 0) {
        errno = EINVAL;
        return -1;
    }
    // Not blocking on a named pipe; only a regular file is handed out.
    const int fd = open_beneath(root, relative, flags | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st;
    const int file_flags = fcntl(fd, F_GETFL);
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || file_flags < 0 ||
        fcntl(fd, F_SETFL, file_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    // Another hard link may name a file outside the sandbox: writing in
    // place would change it there.
    if (writes && st.st_nlink > 1) {
        std::fprintf(stderr,
                     "[files] %s has %lu hard links: it is not written, so the other names keep their content\n", host,
                     static_cast<unsigned long>(st.st_nlink));
        close(fd);
        errno = EMLINK;
        return -1;
    }
    return fd;
}

int remove_resolved(const char* host) {
    const char* root = nullptr;
    const char* relative = nullptr;
    if (!split_host_path(host, &root, &relative)) return -1;
    return unlink_beneath(root, relative);
}

int rename_resolved(const char* from, const char* to) {
    const char* from_root = nullptr;
    const char* from_relative = nullptr;
    const char* to_root = nullptr;
    const char* to_relative = nullptr;
    if (!split_host_path(from, &from_root, &from_relative) || !split_host_path(to, &to_root, &to_relative)) return -1;
    return rename_beneath(from_root, from_relative, to_root, to_relative);
}

bool root_is_case_insensitive(const char* root) {
    char swapped[HOST_PATH_SIZE];
    SDL_strlcpy(swapped, root, sizeof swapped);
    int letters = 0;
    for (char* p = swapped; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
            ++letters;
        } else if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p - 'A' + 'a');
            ++letters;
        }
    }
    return letters > 0 && host_path_type(swapped, nullptr) == SDL_PATHTYPE_DIRECTORY;
}

int resolve_in_root(const char* root, const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info,
                    uint32_t* error) {
    const size_t root_length = std::strlen(root);
    // No root yet (before start-up set one): "" + "/" + path would name the host's own root.
    if (root_length == 0) return refuse(host, info, error, LOOKUP_PATH_NOT_FOUND);
    if (root_length >= HOST_PATH_SIZE || std::strlen(path) >= GUEST_PATH_SIZE)
        return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
    const bool insensitive = root_case_flag(root);
    int type = SDL_PATHTYPE_DIRECTORY;
    uint32_t err = 0;
    std::memcpy(host, root, root_length + 1);
    char components[GUEST_PATH_SIZE];
    SDL_strlcpy(components, path, sizeof components);
    if (components[0] == '\0') type = host_path_type(host, info);

    char* save = nullptr;
    for (char* c = SDL_strtok_r(components, "\\", &save); c; c = SDL_strtok_r(nullptr, "\\", &save)) {
        if (unsafe_component(c)) return refuse(host, info, error, LOOKUP_PATH_NOT_FOUND);
        // The sandbox's own unfinished files are no guest name.
        if (is_replacement_name(c)) return refuse(host, info, error, LOOKUP_FILE_NOT_FOUND);
        // Longer than a host file name can be: a name that does not fit.
        if (std::strlen(c) > NAME_MAX) return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
        const size_t length = std::strlen(host);
        if (!append_component(host, length, c)) return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
        if (type != SDL_PATHTYPE_DIRECTORY) {
            type = SDL_PATHTYPE_NONE;  // a folder on the way is missing or not a folder
            err = LOOKUP_PATH_NOT_FOUND;
            continue;
        }
        type = case_walk ? SDL_PATHTYPE_NONE : entry_type_beneath(root, host, info);
        if (type == SDL_PATHTYPE_NONE && !insensitive) {
            host[length] = '\0';
            CaseWalk walk{c, {}, false};
            SDL_EnumerateDirectory(host, case_walk_match, &walk);
            if (!append_component(host, length, walk.hit ? walk.found : c))
                return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
            if (walk.hit) type = entry_type_beneath(root, host, info);
        }
        // A link below the root is never followed: the name opens nothing.
        if (type == ENTRY_LINK) return refuse(host, info, error, LOOKUP_ACCESS_DENIED);
        if (type == SDL_PATHTYPE_NONE) err = LOOKUP_FILE_NOT_FOUND;
    }
    // A new file the guest still writes stands under its name for the guest
    // alone, as one written in place would: found, sized and dated as it is.
    if (type != SDL_PATHTYPE_DIRECTORY && err != LOOKUP_PATH_NOT_FOUND && root == sandbox_path) {
        HeldNewFile held;
        if (held_new_file(host, &held)) {
            SDL_strlcpy(host, held.host, HOST_PATH_SIZE);
            if (entry_type_beneath(root, held.hidden, info) != SDL_PATHTYPE_FILE)
                type = entry_type_beneath(root, host, info);  // put in place meanwhile
            else
                type = SDL_PATHTYPE_FILE;
            err = type == SDL_PATHTYPE_NONE ? LOOKUP_FILE_NOT_FOUND : 0;
        }
    }
    if (type == SDL_PATHTYPE_NONE && info) SDL_zerop(info);
    if (error) *error = err;
    return type;
}

int resolve_for_read(const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info, uint32_t* error,
                     DiscLookup* lookup) {
    if (lookup) *lookup = DiscLookup{};
    if (disc_mode()) return resolve_in_discs(path, host, info, error, lookup);
    int type = resolve_in_root(sandbox_path, path, host, info, error);
    if (type != SDL_PATHTYPE_NONE) return type;
    for (int i = 0; i < read_roots_count; ++i) {
        type = resolve_in_root(read_roots[i], path, host, info, error);
        if (type != SDL_PATHTYPE_NONE) return type;
    }
    // Missing everywhere: report it where the executable's folder would hold it.
    if (read_roots_count > 0) resolve_in_root(read_roots[0], path, host, info, error);
    return SDL_PATHTYPE_NONE;
}

int resolve_in_discs(const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info, uint32_t* error,
                     DiscLookup* lookup) {
    DiscLookup local{};
    DiscLookup* found = lookup ? lookup : &local;
    *found = DiscLookup{};
    const bool full_id = is_full_id_path(path);  // a full install is never reported
    uint32_t sandbox_error = 0;
    if (!full_id) {
        if (disc_marker_number(path) == 0) {
            // The sandbox wins over the discs, except for the disc markers.
            const int type = resolve_in_root(sandbox_path, path, host, info, &sandbox_error);
            if (type != SDL_PATHTYPE_NONE) {
                if (error) *error = sandbox_error;
                return type;
            }
        }
        if (lookup_on_discs(path, found)) {
            const int type = found->entry.is_dir ? SDL_PATHTYPE_DIRECTORY : SDL_PATHTYPE_FILE;
            if (info) {
                SDL_zerop(info);
                info->type = static_cast<SDL_PathType>(type);
                info->size = found->entry.size;
            }
            disc_pseudo_path(found->disc, found->path, host);
            if (error) *error = 0;
            return type;
        }
    }
    *found = DiscLookup{};
    disc_pseudo_path(active_disc(), path, host);
    uint32_t err = LOOKUP_FILE_NOT_FOUND;
    if (sandbox_error != LOOKUP_FILE_NOT_FOUND) {
        char parent[GUEST_PATH_SIZE];
        SDL_strlcpy(parent, path, sizeof parent);
        char* slash = std::strrchr(parent, '\\');
        if (slash)
            *slash = '\0';
        else
            parent[0] = '\0';
        DiscLookup up{};
        err = lookup_on_discs(parent, &up) && up.entry.is_dir ? LOOKUP_FILE_NOT_FOUND : LOOKUP_PATH_NOT_FOUND;
    }
    if (info) SDL_zerop(info);
    if (error) *error = err;
    return SDL_PATHTYPE_NONE;
}

int resolve_for_write(const char* path, char host[HOST_PATH_SIZE], bool copy, SDL_PathInfo* info,
                      uint32_t* error) {
    uint32_t err = 0;
    const int type = resolve_in_root(sandbox_path, path, host, info, &err);
    if (type != SDL_PATHTYPE_NONE || host[0] == '\0') {
        if (error) *error = err;
        return type;  // found, or refused with an empty host path
    }
    const char* root = nullptr;
    const char* relative = nullptr;
    char parent[HOST_PATH_SIZE] = "";
    size_t first_made = 0;
    if (split_host_path(host, &root, &relative)) {
        SDL_strlcpy(parent, relative, sizeof parent);
        if (char* slash = std::strrchr(parent, '/')) {
            *slash = '\0';
            first_made = make_folders_beneath(root, parent);
        }
    }
    if (copy) {
        char source[HOST_PATH_SIZE];
        DiscLookup lookup{};
        if (resolve_for_read(path, source, nullptr, nullptr, &lookup) == SDL_PATHTYPE_FILE) {
            const int failed =
                lookup.disc != 0 ? copy_disc_file_to_host(&lookup, host) : copy_host_file(source, host);
            // A failed copy fails the open: a file made in its place would
            // shadow the original on every later read.
            if (failed != 0) {
                std::fprintf(stderr, "[files] cannot copy %s into the sandbox: %s\n", source, std::strerror(failed));
                if (root) remove_folders_beneath(root, parent, first_made);
                return refuse(host, info, error, write_failure_code(failed));
            }
        }
    }
    int now = entry_type_beneath(root ? root : sandbox_path, host, info);
    if (now == ENTRY_LINK) return refuse(host, info, error, LOOKUP_ACCESS_DENIED);
    if (error) *error = now != SDL_PATHTYPE_NONE ? 0 : LOOKUP_FILE_NOT_FOUND;
    return now;
}

bool take_files_log_line() {
    const int n = files_log_budget.load(std::memory_order_relaxed);
    if (n <= 0) return false;
    files_log_budget.store(n - 1, std::memory_order_relaxed);
    return true;
}

bool take_probe_log_line() {
    const int n = probe_log_budget.load(std::memory_order_relaxed);
    if (n <= 0) return false;
    probe_log_budget.store(n - 1, std::memory_order_relaxed);
    return true;
}

void reset_file_roots_for_tests() {
    read_roots_count = 0;
    sandbox_path[0] = '\0';
    case_walk = false;
    for (bool& flag : root_case_insensitive) flag = false;
    files_log_budget.store(DEFAULT_LOG_BUDGET);
    probe_log_budget.store(DEFAULT_LOG_BUDGET);
}
