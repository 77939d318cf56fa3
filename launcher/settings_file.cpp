#include "launcher/settings_file.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/host_beneath.h"
#include "runtime/writes/host_writes.h"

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

constexpr int LINK_HOPS = 40;

// Where a save puts the settings: the path itself, or, when it is a symbolic
// link (as dotfile managers make), the file it leads to, so the link stays.
// A link to nothing yet leads to the file it names. "" and `why` on a loop.
std::string write_target(const std::string& path, std::string* why) {
    std::string at = path;
    for (int hop = 0; hop < LINK_HOPS; ++hop) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[4096];
        const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n < 0) {
            *why = std::string("cannot read its link: ") + std::strerror(errno);
            return "";
        }
        const std::string to(link, static_cast<size_t>(n));
        const size_t slash = at.find_last_of('/');
        at = to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
    }
    *why = std::strerror(ELOOP);
    return "";
}

// A file the player made read-only is theirs to keep as it is; renaming over
// it would replace it with a writable one.
bool is_read_only(const std::string& file) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 || (access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
}

std::string read_only_note(const std::string& path) {
    return path + " is read-only: it is left as it is and the settings are not saved; to save them, make it "
                  "writable for you (for a file of yours: chmod u+w " + path + ")";
}

// What the player can do about a file that cannot be written, by the reason.
// `linked`: the file is reached through a link, which may lead into a folder
// that is not there.
std::string write_remedy(int failure, const std::string& folder, bool linked) {
    switch (failure) {
    case ENOENT:
    case ENOTDIR:
        if (linked)
            return "; the settings are not saved: the link leads into " + folder +
                   (failure == ENOENT ? ", which does not exist" : ", which is not a folder") +
                   ": make that folder, or replace the link with the file it should name, or remove it";
        return "; the settings are not saved: make the folder " + folder + " again, or start the program from a "
               "folder you can write";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "; the settings are not saved: free some space on that disk";
    case EACCES:
    case EPERM:
    case EROFS:
        return "; the settings are not saved: make " + folder +
               " writable for you, or start the program from a folder you can write";
    default:
        return "; the settings are not saved";
    }
}

// Renames `from` to `to`, a name in the same folder, unless `to` exists:
// EEXIST then. Without RENAME_NOREPLACE the host's own fallback keeps the
// rule, so a file another instance set aside meanwhile is never replaced.
int rename_no_replace(const std::string& from, const std::string& to) {
    const size_t slash = from.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : from.substr(0, slash);
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return rename_beneath(folder.c_str(), from.c_str() + base, folder.c_str(), to.c_str() + base) == 0 ? 0 : errno;
}

// No settings file comes near it; a file past it (or a link to one) is
// refused before a byte of it is read.
constexpr off_t SETTINGS_FILE_LIMIT = 1 << 20;

// The settings file into `ini`; a missing file is no problem and leaves it
// empty. Else why the file cannot be used ("" when it can).
std::string read_settings_file(const std::string& path, IniDocument& ini) {
    SDL_PathInfo info;
    if (!SDL_GetPathInfo(path.c_str(), &info)) return "";
    if (info.type != SDL_PATHTYPE_FILE) return "not a file";
    // Not blocking should a named pipe have taken the file's place since.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES) return "no permission to read it";
        return std::string("cannot read it: ") + std::strerror(errno);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return "not a file";
    }
    const std::string too_large = "larger than 1 MiB, too large for a settings file";
    if (st.st_size > SETTINGS_FILE_LIMIT) {
        close(fd);
        return too_large;
    }
    // A file that grows while it is read is read up to one byte past the limit.
    std::string bytes(static_cast<size_t>(std::min(st.st_size, SETTINGS_FILE_LIMIT)) + 1, '\0');
    size_t size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > static_cast<size_t>(SETTINGS_FILE_LIMIT)) break;
            bytes.resize(static_cast<size_t>(SETTINGS_FILE_LIMIT) + 1);
        }
        const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int failure = errno;
            close(fd);
            return std::string("cannot read it: ") + std::strerror(failure);
        }
        if (n == 0) break;
        size += static_cast<size_t>(n);
    }
    close(fd);
    if (size > static_cast<size_t>(SETTINGS_FILE_LIMIT)) return too_large;
    bytes.resize(size);
    IniDocument parsed = ini_parse(bytes);
    std::string problem = settings_text_problem(bytes, parsed);
    if (problem.empty()) ini = std::move(parsed);
    return problem;
}

constexpr int KEPT_NAMES = 1000;

// Why the unusable file at `path` could not be set aside as `aside`, the
// last name tried, and what the player can do.
std::string aside_failure(const std::string& path, const std::string& aside, int failure) {
    if (failure == EEXIST)
        return "cannot keep " + path + " aside: " + path + ".bad to " + aside +
               " are all taken; the settings are not saved: remove the kept files you no longer need, then save "
               "again";
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string text = "cannot rename " + path + " to " + aside + ": " + std::strerror(failure);
    switch (failure) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
        return text + write_remedy(failure, folder, false);
    default:
        // A file that is gone reads as set aside by another launcher, so
        // moving it is for a launcher that starts afresh.
        return text + "; the settings are not saved: quit, move " + path +
               " elsewhere or remove it, and start the program again";
    }
}

// An unusable settings file is kept under a name that is not taken yet
// ("morvane.ini.bad", then ".bad.1", ".bad.2", ...) before the first file is
// written in its place: an earlier kept file may hold the only copy of the
// player's paths and keys.
bool set_aside_unusable_file(LauncherState& state, std::string* error) {
    if (!state.settings_file_bad) return true;
    const std::string path = settings_file_path(state);
    // Another launcher that read the same file may have set it aside since,
    // and saved (or be saving) its own settings there: those are kept, not
    // set aside in their turn.
    const auto saved_by_another = [&] {
        state.settings_file_bad = false;  // the next save writes as usual
        if (error)
            *error = "another launcher saved its settings to " + path +
                     " at the same moment, after setting the unusable file aside: its settings are kept and "
                     "this launcher's are not saved (its next save writes them over those)";
        return false;
    };
    IniDocument now;  // (a file that is gone reads as usable too)
    if (read_settings_file(path, now).empty()) return saved_by_another();
    std::string aside;
    int failure = EEXIST;
    for (int n = 0; n < KEPT_NAMES && failure == EEXIST; ++n) {
        aside = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        failure = rename_no_replace(path, aside);
    }
    if (failure == ENOENT) return saved_by_another();
    if (failure != 0) {
        if (error) *error = aside_failure(path, aside, failure);
        return false;
    }
    state.settings_file_bad = false;
    state.settings_note = "The settings file that could not be used is kept as " + aside +
                          ". To use what it held, quit, mend it in a text editor and rename it to morvane.ini.";
    state.kept_as = aside;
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

std::string home_expanded(const std::string& path) {
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    std::string home;
    if (const char* env = SDL_getenv("HOME"); env && *env) {
        home = env;
    } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir && *user->pw_dir) {
        home = user->pw_dir;  // as a shell does without HOME
    } else {
        return path;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (path.size() == 1) return home;
    return (home == "/" ? "" : home) + path.substr(1);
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

// The probe is a new file under a unique name, never an existing entry, so
// a link planted at the name is not written through.
bool folder_is_writable(const std::string& folder) {
    const std::string name = folder + ".morvane_write_test";
    host_remove_abandoned(name.c_str());
    HostReplacement probe;
    if (host_replace_begin(&probe, name.c_str(), 0666) != 0) return false;
    host_replace_abandon(&probe);
    return true;
}

SettingsFolder find_settings_folder() {
    const char* base = SDL_GetBasePath();
    return settings_folder_for(base ? base : "");
}

SettingsFolder settings_folder_for(const std::string& program) {
    if (!program.empty() && folder_is_writable(program)) return {program, false, false, ""};
    char* pref = SDL_GetPrefPath("", "Morvane");
    if (pref) {
        const std::string folder = pref;
        SDL_free(pref);
        return {with_trailing_separator(folder), true, false, ""};
    }
    // Relative names would land here anyway: named in full, they can be
    // told to the player.
    const char* reason = SDL_GetError();
    return {current_folder(), true, true, reason && *reason ? reason : "SDL gave no reason"};
}

// As SDL makes its per-user folder, one missing level at a time: a folder
// that exists is taken as it is; else the nearest one that exists must be a
// folder this user may write in.
bool folder_can_be_made(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return true;
    for (size_t slash = folder.find_last_of('/'); slash != std::string::npos; slash = folder.find_last_of('/')) {
        folder.resize(slash == 0 ? 1 : slash);
        if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
        if (slash == 0) break;
    }
    return false;
}

std::string settings_folder_described(const std::string& program) {
    if (!program.empty() && access(program.c_str(), W_OK) == 0) return program;
    // SDL's own rule for the per-user folder, which it makes when asked.
    const char* data = SDL_getenv("XDG_DATA_HOME");
    std::string folder;
    if (data && *data) {
        folder = data;
    } else if (const char* home = SDL_getenv("HOME"); home && *home) {
        folder = std::string(home) + (home[std::strlen(home) - 1] == '/' ? "" : "/") + ".local/share";
    } else {
        return current_folder();
    }
    if (folder.back() != '/') folder += '/';
    folder += "Morvane/";
    return folder_can_be_made(folder) ? folder : current_folder();
}

std::string current_folder_note(const LauncherState& state) {
    if (!state.in_current_folder) return "";
    return "neither the program's folder nor a per-user folder can be used (" + state.current_folder_why +
           "): the settings file is " + settings_file_path(state) + " and the data folder (saves, log.txt) " +
           data_folder(state);
}

LauncherState launcher_state_init() {
    LauncherState s{};
    s.per_user = false;
    s.in_current_folder = false;
    s.port_settings = port_settings_defaults();
    for (int i = 0; i < 2; ++i) s.disc_rows.status[i] = {DISC_ROW_NOT_SET, 0, ""};
    return s;
}

std::string settings_file_path(const LauncherState& state) { return state.settings_folder + "morvane.ini"; }

std::string default_data_folder(const LauncherState& state) { return state.settings_folder + "userdata"; }

std::string data_folder(const LauncherState& state) {
    if (!state.arg_data_dir.empty()) return state.arg_data_dir;
    if (!state.file_data_dir.empty()) return resolve_path(home_expanded(state.file_data_dir), state.settings_folder);
    return default_data_folder(state);
}

std::string unusable_file_note(const LauncherState& state, bool play) {
    const std::string head = settings_file_path(state) + ": " + state.file_problem + "; the defaults are used and ";
    if (play)
        return head + "the file is kept as it is (--play writes no settings over it): mend it in a text editor, or "
                      "move it away to have a new one written";
    return head + "the file is kept until the first save (a disc chosen, or Play) moves it aside to "
                  "morvane.ini.bad; to use what it holds instead, quit and mend it in a text editor";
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
    state.file_problem.clear();
    state.settings_note.clear();
    state.kept_as.clear();
    const std::string path = settings_file_path(state);
    const std::string problem = read_settings_file(path, state.ini);
    std::string unused;
    const std::string target = write_target(path, &unused);
    // What a launcher killed while saving left beside the file.
    if (!target.empty()) host_remove_abandoned(target.c_str());
    if (!problem.empty()) {
        state.settings_file_bad = true;
        state.file_problem = problem;
        state.settings_note = unusable_file_note(state, false);
    } else if (is_read_only(target)) {
        state.settings_note = read_only_note(path);
    }
    state.value_notes.clear();
    port_settings_load(state.port_settings, state.ini, &state.value_notes);
    state.file_disc1 = ini_get(state.ini, "discs", "disc1", "");
    state.file_disc2 = ini_get(state.ini, "discs", "disc2", "");
    state.file_data_dir = ini_get(state.ini, "data", "dir", "");
    const std::string here = current_folder();
    state.arg_disc1 = resolve_path(disc1, here);
    state.arg_disc2 = resolve_path(disc2, here);
    state.arg_data_dir = resolve_path(home_expanded(data), here);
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
    std::string why;
    const std::string target = write_target(path, &why);
    if (target.empty()) {
        if (error)
            *error = "cannot write " + path + ": " + why +
                     "; the settings are not saved: replace the link with the file it should name, or remove it";
        return false;
    }
    if (is_read_only(target)) {
        if (error) *error = read_only_note(path);
        return false;
    }
    // A new file under a name no other launcher takes: two saving at once
    // leave one whole version, and a link planted beside is never followed.
    const int failure = host_replace_file(target.c_str(), text.data(), text.size(), 0666);
    if (failure == 0) return true;
    if (error) {
        *error = "cannot write " + path;
        if (target != path) *error += " (a link to " + target + ")";
        // The folder the file goes to: a link's target may lie elsewhere.
        const size_t slash = target.find_last_of('/');
        const std::string folder = slash == std::string::npos ? state.settings_folder : target.substr(0, slash + 1);
        *error += std::string(": ") + std::strerror(failure) + write_remedy(failure, folder, target != path);
    }
    return false;
}

}  // namespace launcher
