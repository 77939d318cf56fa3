// Read roots, the write sandbox and the resolution of normalised guest paths
// to host paths or disc entries, with copy-on-write into the sandbox.
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <atomic>
#include <cstdio>
#include <cstring>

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
    // A name that does not fit is passed over rather than cut to another one.
    if (SDL_strcasecmp(name, walk->wanted) != 0 || std::strlen(name) >= sizeof walk->found) return SDL_ENUM_CONTINUE;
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

}  // namespace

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
            for (char* piece = SDL_strtok_r(text, ";", &save); piece && read_roots_count < MAX_READ_ROOTS;
                 piece = SDL_strtok_r(nullptr, ";", &save))
                add_read_root(piece);
        }
    }

    const char* sandbox = env_set("TS_DATA_DIR")     ? SDL_getenv("TS_DATA_DIR")
                          : env_set("TS_WRITE_ROOT") ? SDL_getenv("TS_WRITE_ROOT")
                                                     : "sandbox";
    if (!make_host_path(sandbox, sandbox_path)) {
        // Writing into a shortened path would put the game's files elsewhere.
        std::fprintf(stderr, "FATAL: the write sandbox path is too long: %s\n", sandbox);
        return 0;
    }
    SDL_CreateDirectory(sandbox_path);

    const char* walk = SDL_getenv("TS_FILES_CASE_WALK");
    case_walk = walk && *walk && *walk != '0';
    if (env_set("TS_FILES_LOG")) files_log_budget.store(SDL_atoi(SDL_getenv("TS_FILES_LOG")), std::memory_order_relaxed);

    for (int i = 0; i < read_roots_count; ++i) {
        root_case_insensitive[i] = root_is_case_insensitive(read_roots[i]);
        std::fprintf(stderr, "[files] read root %d: %s\n", i, read_roots[i]);
    }
    root_case_insensitive[SANDBOX_FLAG] = root_is_case_insensitive(sandbox_path);
    std::fprintf(stderr, "[files] write sandbox: %s\n", sandbox_path);
    return 1;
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
        const size_t length = std::strlen(host);
        if (!append_component(host, length, c)) return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
        if (type != SDL_PATHTYPE_DIRECTORY) {
            type = SDL_PATHTYPE_NONE;  // a folder on the way is missing or not a folder
            err = LOOKUP_PATH_NOT_FOUND;
            continue;
        }
        type = case_walk ? SDL_PATHTYPE_NONE : host_path_type(host, info);
        if (type == SDL_PATHTYPE_NONE && !insensitive) {
            host[length] = '\0';
            CaseWalk walk{c, {}, false};
            SDL_EnumerateDirectory(host, case_walk_match, &walk);
            if (!append_component(host, length, walk.hit ? walk.found : c))
                return refuse(host, info, error, LOOKUP_PATH_TOO_LONG);
            if (walk.hit) type = host_path_type(host, info);
        }
        if (type == SDL_PATHTYPE_NONE) err = LOOKUP_FILE_NOT_FOUND;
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
    char parent[HOST_PATH_SIZE];
    SDL_strlcpy(parent, host, sizeof parent);
    if (char* slash = std::strrchr(parent, '/')) {
        *slash = '\0';
        if (parent[0] != '\0') SDL_CreateDirectory(parent);
    }
    if (copy) {
        char source[HOST_PATH_SIZE];
        DiscLookup lookup{};
        if (resolve_for_read(path, source, nullptr, nullptr, &lookup) == SDL_PATHTYPE_FILE) {
            if (lookup.disc != 0)
                copy_disc_file_to_host(&lookup, host);
            else
                SDL_CopyFile(source, host);
        }
    }
    const int now = host_path_type(host, info);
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
