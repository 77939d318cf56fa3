// Guest path normalisation, the current directory, host path forms and the
// game's well-known names (install prefix, disc markers, save folder).
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <cstdio>
#include <cstring>

#include "runtime/memory/arena.h"

namespace {

constexpr int MAX_COMPONENTS = 64;
constexpr size_t WORK_SIZE = 2 * GUEST_PATH_SIZE;  // current directory + '\' + the guest's text
constexpr size_t CURRENT_DIRECTORY_SIZE = 272;

char current_directory[CURRENT_DIRECTORY_SIZE];
SDL_SpinLock current_directory_lock;

bool is_absolute_host_path(const char* path) {
    // A drive form ("C:...") is relative on this host; only a leading
    // separator makes a path absolute.
    return path[0] == '/' || path[0] == '\\';
}

}  // namespace

int normalize_guest_text(const char* text, char out[GUEST_PATH_SIZE]) {
    // A name cut to fit, or components dropped past the limit, would open
    // another file than the one named: such paths are refused whole.
    out[0] = '\0';
    char raw[GUEST_PATH_SIZE];
    if (text && std::strlen(text) >= sizeof raw) return 0;
    SDL_strlcpy(raw, text ? text : "", sizeof raw);
    for (char* p = raw; *p; ++p)
        if (*p == '/') *p = '\\';
    const char* rest = raw;
    if (rest[0] != '\0' && rest[1] == ':') rest += 2;  // the drive is not kept

    char work[WORK_SIZE];
    if (rest[0] == '\\') {
        SDL_strlcpy(work, rest + 1, sizeof work);
    } else {
        char cwd[GUEST_PATH_SIZE];
        get_current_directory(cwd);
        if (cwd[0] != '\0')
            std::snprintf(work, sizeof work, "%s\\%s", cwd, rest);
        else
            SDL_strlcpy(work, rest, sizeof work);
    }

    const char* components[MAX_COMPONENTS];
    int count = 0;
    char* save = nullptr;
    for (char* piece = SDL_strtok_r(work, "\\", &save); piece; piece = SDL_strtok_r(nullptr, "\\", &save)) {
        if (std::strcmp(piece, ".") == 0) continue;
        if (std::strcmp(piece, "..") == 0) {
            if (count > 0) --count;  // ".." stops at the root
            continue;
        }
        if (count == MAX_COMPONENTS) return 0;
        components[count++] = piece;
    }

    size_t length = 0;
    for (int i = 0; i < count; ++i) {
        const size_t n = std::strlen(components[i]);
        if (length + (i > 0) + n >= GUEST_PATH_SIZE) {
            out[0] = '\0';
            return 0;
        }
        if (i > 0) out[length++] = '\\';
        std::memcpy(out + length, components[i], n);
        length += n;
    }
    out[length] = '\0';
    return 1;
}

int normalize_guest_path(uint32_t va, char out[GUEST_PATH_SIZE]) {
    char text[GUEST_PATH_SIZE + 1];  // one more, to tell a name that is too long
    read_guest_string(va, text, sizeof text);
    return normalize_guest_text(text, out);
}

void set_current_directory(const char* normalized) {
    SDL_LockSpinlock(&current_directory_lock);
    SDL_strlcpy(current_directory, normalized ? normalized : "", GUEST_PATH_SIZE);
    SDL_UnlockSpinlock(&current_directory_lock);
}

void get_current_directory(char out[GUEST_PATH_SIZE]) {
    SDL_LockSpinlock(&current_directory_lock);
    SDL_strlcpy(out, current_directory, GUEST_PATH_SIZE);
    SDL_UnlockSpinlock(&current_directory_lock);
}

int make_host_path(const char* path, char out[HOST_PATH_SIZE]) {
    if (!path) path = "";
    int n;
    if (is_absolute_host_path(path)) {
        n = std::snprintf(out, HOST_PATH_SIZE, "%s", path);
    } else {
        char* cwd = SDL_GetCurrentDirectory();  // ends in a separator
        n = std::snprintf(out, HOST_PATH_SIZE, "%s%s", cwd ? cwd : "", path);
        SDL_free(cwd);
    }
    if (n < 0 || static_cast<size_t>(n) >= HOST_PATH_SIZE) {
        out[0] = '\0';  // a cut path would name another folder
        return 0;
    }
    slashes_from_backslashes(out);
    size_t length = static_cast<size_t>(n);
    while (length > 1 && out[length - 1] == '/' && out[length - 2] != ':') out[--length] = '\0';
    return 1;
}

void slashes_from_backslashes(char* text) {
    for (; *text; ++text)
        if (*text == '\\') *text = '/';
}

void disc_pseudo_path(int disc, const char* path, char out[HOST_PATH_SIZE]) {
    std::snprintf(out, HOST_PATH_SIZE, "disc%d:%s", disc, path);
    slashes_from_backslashes(out);
}

int disc_marker_number(const char* path) {
    if (SDL_strcasecmp(path, "DATA\\1CD.ID") == 0) return 1;
    if (SDL_strcasecmp(path, "DATA\\2CD.ID") == 0) return 2;
    return 0;
}

const char* strip_install_prefix(const char* path) {
    const size_t n = std::strlen(INSTALL_PREFIX);
    if (SDL_strncasecmp(path, INSTALL_PREFIX, n) != 0) return nullptr;
    if (path[n] == '\\') return path + n + 1;
    if (path[n] == '\0') return path + n;
    return nullptr;
}

int data_game_prefix(const char* path) {
    constexpr const char* SAVE_FOLDER = "DATA\\GAME";
    const size_t n = std::strlen(SAVE_FOLDER);
    if (SDL_strncasecmp(path, SAVE_FOLDER, n) != 0) return 0;
    if (path[n] == '\\') return 2;
    return path[n] == '\0' ? 1 : 0;
}

bool is_full_id_path(const char* path) {
    const char* rest = strip_install_prefix(path);
    return rest && SDL_strcasecmp(rest, "DATA\\FULL.ID") == 0;
}

void reset_guest_paths_for_tests() { set_current_directory(""); }
