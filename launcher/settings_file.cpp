#include "launcher/settings_file.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace launcher {

namespace {

constexpr const char* FILE_HEADER =
    "; Morvane port settings, written by the launcher.\n"
    "; Port settings only: the game's own options stay in the game.\n"
    "; Gamepad buttons: \"a = button3\" is a joystick button (mode game), \"keys_a = CTRL\" a key (mode keys).\n"
    "; [keyboard]: physical key = the key the game sees.\n"
    "\n";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The text stored for a row's path: a command-line path keeps the row's own
// file text; a path the file held (perhaps relatively) keeps that text.
std::string stored_disc_text(const LauncherState& s, const std::string& path, const std::string& own_file_text) {
    if (path.empty()) return "";
    if (path == s.arg_disc1 || path == s.arg_disc2) return own_file_text;
    if (path == resolve_path(s.file_disc1, s.settings_folder)) return s.file_disc1;
    if (path == resolve_path(s.file_disc2, s.settings_folder)) return s.file_disc2;
    return path;
}

// The folder part of a path ("." when it has none), to sync after a rename.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `text` to `temporary`, every write checked, syncs it to the disk and
// renames it over `path`, then syncs the folder: the old file stays whole
// until the complete new one replaces it. 0, or the errno of the failure
// (the temporary file is then the caller's to remove).
int write_replacing(const std::string& path, const std::string& temporary, const std::string& text) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int failure = 0;
    for (size_t done = 0; done < text.size() && failure == 0;) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = n < 0 ? errno : ENOSPC;
        else done += static_cast<size_t>(n);
    }
    if (failure == 0 && fsync(fd) != 0) failure = errno;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) return failure;
    // The rename is done; a folder that cannot be synced only risks it on a power cut.
    const int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

// The settings file into `ini`; a missing file is no problem and leaves it
// empty. Else why the file cannot be used ("" when it can).
std::string read_settings_file(const std::string& path, IniDocument& ini) {
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(path.c_str(), &info)) return "";
    if (info.type != SDL_PATHTYPE_FILE) return "not a file";
    size_t size = 0;
    void* data = SDL_LoadFile(path.c_str(), &size);
    if (!data) {
        if (access(path.c_str(), R_OK) != 0 && errno == EACCES) return "no permission to read it";
        return std::string("cannot read it: ") + SDL_GetError();
    }
    const std::string_view bytes(static_cast<const char*>(data), size);
    IniDocument parsed = ini_parse(bytes);
    std::string problem = settings_text_problem(bytes, parsed);
    SDL_free(data);
    if (problem.empty()) ini = std::move(parsed);
    return problem;
}

// An unusable settings file is kept under another name before the first
// file is written in its place.
bool set_aside_unusable_file(LauncherState& state, std::string* error) {
    if (!state.settings_file_bad) return true;
    const std::string path = settings_file_path(state);
    const std::string aside = path + ".bad";
    if (!SDL_RenamePath(path.c_str(), aside.c_str())) {
        if (error) *error = "cannot rename " + path + " to " + aside + ": " + SDL_GetError();
        return false;
    }
    state.settings_file_bad = false;
    state.settings_note = "The settings file that could not be used is kept as " + aside + ".";
    return true;
}

}  // namespace

bool is_absolute_path(const std::string& path) {
    if (path.empty()) return false;
    if (is_separator(path[0])) return true;
    const char c = path[0];
    return path.size() >= 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

std::string resolve_path(const std::string& path, const std::string& base) {
    if (path.empty() || is_absolute_path(path)) return path;
    return base + path;
}

std::string with_trailing_separator(const std::string& path) {
    if (path.empty() || is_separator(path.back())) return path;
    return path + (path.find('\\') != std::string::npos ? '\\' : '/');
}

std::string current_folder() {
    char* folder = SDL_GetCurrentDirectory();
    std::string text = folder ? folder : "";
    SDL_free(folder);
    return with_trailing_separator(text);
}

bool folder_is_writable(const std::string& folder) {
    const std::string probe = folder + ".morvane_write_test";
    SDL_IOStream* io = SDL_IOFromFile(probe.c_str(), "wb");
    if (!io) return false;
    SDL_CloseIO(io);
    SDL_RemovePath(probe.c_str());
    return true;
}

SettingsFolder find_settings_folder() {
    const char* base = SDL_GetBasePath();
    const std::string program = base ? base : "";
    if (!program.empty() && folder_is_writable(program)) return {program, false};
    char* pref = SDL_GetPrefPath("", "Morvane");
    std::string folder = pref ? pref : "";
    SDL_free(pref);
    return {with_trailing_separator(folder), true};
}

LauncherState launcher_state_init() {
    LauncherState s{};
    s.per_user = false;
    s.port_settings = port_settings_defaults();
    for (int i = 0; i < 2; ++i) s.disc_rows.status[i] = {DISC_ROW_NOT_SET, 0, ""};
    return s;
}

std::string settings_file_path(const LauncherState& state) { return state.settings_folder + "morvane.ini"; }

std::string default_data_folder(const LauncherState& state) { return state.settings_folder + "userdata"; }

std::string data_folder(const LauncherState& state) {
    if (!state.arg_data_dir.empty()) return state.arg_data_dir;
    if (!state.file_data_dir.empty()) return resolve_path(state.file_data_dir, state.settings_folder);
    return default_data_folder(state);
}

std::string settings_text_problem(std::string_view bytes, const IniDocument& parsed) {
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f') || b == 0x7F)
            return "not text";
    }
    if (!parsed.sections.empty()) return "";
    std::string_view rest = bytes;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = trim_view(rest.substr(0, end));
        if (!line.empty() && line[0] != ';' && line[0] != '#') return "no section and no entry in it";
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return "";  // only blank and comment lines: an empty settings file
}

void load_settings(LauncherState& state, const std::string& disc1, const std::string& disc2,
                   const std::string& data) {
    state.ini = IniDocument{};
    state.settings_file_bad = false;
    state.settings_note.clear();
    const std::string path = settings_file_path(state);
    const std::string problem = read_settings_file(path, state.ini);
    if (!problem.empty()) {
        state.settings_file_bad = true;
        state.settings_note = path + ": " + problem + "; the defaults are used and the file is kept";
    }
    port_settings_load(state.port_settings, state.ini);
    state.file_disc1 = ini_get(state.ini, "discs", "disc1", "");
    state.file_disc2 = ini_get(state.ini, "discs", "disc2", "");
    state.file_data_dir = ini_get(state.ini, "data", "dir", "");
    const std::string here = current_folder();
    state.arg_disc1 = resolve_path(disc1, here);
    state.arg_disc2 = resolve_path(disc2, here);
    state.arg_data_dir = resolve_path(data, here);
    state.disc_rows.path[0] =
        !state.arg_disc1.empty() ? state.arg_disc1 : resolve_path(state.file_disc1, state.settings_folder);
    state.disc_rows.path[1] =
        !state.arg_disc2.empty() ? state.arg_disc2 : resolve_path(state.file_disc2, state.settings_folder);
    check_disc_rows(state.disc_rows, true, &state.rows_note);
}

bool save_settings(LauncherState& state, std::string* error) {
    const std::string disc1 = stored_disc_text(state, state.disc_rows.path[0], state.file_disc1);
    const std::string disc2 = stored_disc_text(state, state.disc_rows.path[1], state.file_disc2);
    ini_set(state.ini, "discs", "disc1", disc1);
    ini_set(state.ini, "discs", "disc2", disc2);
    state.file_disc1 = ini_get(state.ini, "discs", "disc1", "");
    state.file_disc2 = ini_get(state.ini, "discs", "disc2", "");
    ini_set(state.ini, "data", "dir", state.file_data_dir);
    port_settings_save(state.port_settings, state.ini);
    if (!set_aside_unusable_file(state, error)) return false;

    const std::string text = FILE_HEADER + ini_serialize(state.ini);
    const std::string path = settings_file_path(state);
    const std::string temporary = path + ".tmp";
    const int failure = write_replacing(path, temporary, text);
    if (failure == 0) return true;
    if (error) *error = "cannot write " + path + ": " + std::strerror(failure);
    SDL_RemovePath(temporary.c_str());
    return false;
}

}  // namespace launcher
