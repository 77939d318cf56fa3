#include "launcher/launcher.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/settings_file.h"
#include "launcher/window.h"
#include "runtime/startup/display_probe.h"
#include "runtime/startup/startup.h"

namespace launcher {

namespace {

char* copy_text(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The --play check's text: the first unusable row with its path, then a key
// conflict.
std::string play_check_text(const LauncherState& state) {
    for (int i = 0; i < 2; ++i) {
        const DiscRowStatus& s = state.disc_rows.status[i];
        if (disc_row_usable(s)) continue;
        const std::string n = std::to_string(i + 1);
        std::string text = "disc " + n + ": " + s.message;
        // The reader's own messages often name the path already.
        const std::string& path = state.disc_rows.path[i];
        if (!path.empty()) {
            if (s.message.find(path) == std::string::npos) text += " (" + path + ")";
        } else if (s.code == DISC_ROW_NOT_SET) {
            text += " (give --disc" + n + " PATH, set disc" + n + " in " + settings_file_path(state) +
                    ", or choose it in the launcher window)";
        }
        return text;
    }
    return key_map_conflicts(state.port_settings);
}

int start_game(LaunchResult* result, LauncherState& state, bool save) {
    if (save) save_for_play(state);
    fill_launch_result(result, export_environment(state));
    result->status = 1;
    return 1;
}

// The values of the settings file that were not taken as written, one line
// each (the state holds what was used), and that a save replaces them: the
// player's own text is not kept. A file with a note of its own (read-only)
// is not saved.
void tell_settings_problems(const LauncherState& state) {
    const std::string path = settings_file_path(state);
    const char* saved = state.settings_note.empty() ? ", and the next save writes that to the file" : "";
    for (const std::string& p : state.value_notes)
        std::fprintf(stderr, "[settings] %s: %s%s\n", path.c_str(), p.c_str(), saved);
}

// Without an X or Wayland display named (or a driver chosen) SDL's video
// can only fail, and its Wayland library says so on the terminal first.
bool display_named() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER"}) {
        const char* value = SDL_getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// offscreen and dummy give no window a person can see.
bool video_shows_windows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

// A settings file that cannot be written does not stop play; the player is
// told on the terminal (the window is closed by now), once: a read-only file
// was named at the load already.
void save_for_play(LauncherState& state) {
    std::string error;
    if (!save_settings(state, &error) && error != state.settings_note)
        std::fprintf(stderr, "[settings] %s\n", error.c_str());
    tell_kept_file(state);
}

// The load named the unusable file as kept; a save of this run that moved
// it aside says where it went (the window's own line is gone by now).
void tell_kept_file(const LauncherState& state) {
    if (state.kept_as.empty()) return;
    std::fprintf(stderr,
                 "[settings] %s could not be used: it is kept as %s; to use what it held, mend that in a text "
                 "editor and rename it to %s\n",
                 settings_file_path(state).c_str(), state.kept_as.c_str(), settings_file_path(state).c_str());
}

std::string video_start_failure(const char* sdl_reason) {
    // With no cause seen, SDL's reason stands alone.
    const std::string text = NO_VIDEO_PREFIX + std::string(sdl_reason);
    const VideoStartHelp help = video_start_help();
    return help.cause.empty() ? text : text + " (" + help.cause + "): " + help.remedy;
}

// Asked without starting SDL's video: the game starts it for itself, and a
// display that takes a connection but never answers would hold SDL's start.
std::string game_video_check() {
    return video_cannot_start() ? NO_VIDEO_PREFIX + video_start_remedy() : "";
}

std::string no_window_text(const char* driver) {
    // The choice as the player typed it.
    const char* chosen = SDL_getenv("SDL_VIDEO_DRIVER");
    if (chosen && *chosen) driver = chosen;
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* name : names) {
        const char* value = SDL_getenv(name);
        if (!value || !*value) continue;
        return std::string("no display to show the launcher on: the video driver SDL_VIDEO_DRIVER=") + driver +
               " shows no window; unset SDL_VIDEO_DRIVER to show it on " + name + "=" + value;
    }
    return NO_DISPLAY_TEXT;
}

LauncherArgs parse_launcher_args(int argc, char** argv) {
    LauncherArgs args{};
    struct Option {
        const char* name;
        std::string* value;
    };
    const Option options[] = {{"--disc1", &args.disc1}, {"--disc2", &args.disc2}, {"--data", &args.data}};
    const auto refuse = [&args](const std::string& text) {
        args.error = text;
        args.show_usage = true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--play") {
            args.play = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            return args;
        }
        // The start-up's own options share the command line.
        if (arg == "--run" || arg.empty()) continue;
        if (const int words = trace_option_words(argc, argv, i)) {
            // Short of its values it is refused, as the words the launcher
            // does not take are.
            if (const std::string shortfall = trace_option_shortfall(argc, argv, i); !shortfall.empty()) {
                refuse(shortfall);
                return args;
            }
            i += words - 1;
            continue;
        }
        bool known = false;
        for (const Option& o : options) {
            const std::string name = o.name;
            if (arg == name) {
                if (i + 1 >= argc) {
                    refuse(name + " needs a value");
                    return args;
                }
                ++i;
                *o.value = argv[i] ? argv[i] : "";
                known = true;
                break;
            }
            if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
                *o.value = arg.substr(name.size() + 1);
                known = true;
                break;
            }
        }
        if (known) continue;
        refuse((arg[0] == '-' ? "unknown option \"" : "unexpected argument \"") + arg + "\"");
        return args;
    }
    return args;
}

std::string play_blockers(const LauncherState& state) {
    const DiscRows& rows = state.disc_rows;
    if (rows.status[0].code == DISC_ROW_NOT_SET && rows.status[1].code == DISC_ROW_NOT_SET)
        return "Choose both disc images to play.";
    for (int i = 0; i < 2; ++i)
        if (!disc_row_usable(rows.status[i])) return "Disc " + std::to_string(i + 1) + ": " + rows.status[i].message;
    return key_map_conflicts(state.port_settings);
}

EnvironmentPairs export_environment(const LauncherState& state) {
    EnvironmentPairs pairs = {
        {"TS_DISC1", state.disc_rows.path[0]},
        {"TS_DISC2", state.disc_rows.path[1]},
        {"TS_DATA_DIR", data_folder(state)},
    };
    export_port_settings(state.port_settings, pairs);
    return pairs;
}

void fill_launch_result(LaunchResult* result, const EnvironmentPairs& pairs) {
    result->pairs = static_cast<LaunchPair*>(std::calloc(std::max<size_t>(pairs.size(), 1), sizeof(LaunchPair)));
    result->count = 0;
    if (!result->pairs) return;
    for (const EnvironmentPair& p : pairs) {
        LaunchPair& out = result->pairs[result->count];
        out.name = copy_text(p.name);
        out.value = copy_text(p.value);
        ++result->count;
    }
}

void set_launch_error(LaunchResult* result, const std::string& text) {
    const size_t n = std::min(text.size(), sizeof result->error - 1);
    std::memcpy(result->error, text.data(), n);
    result->error[n] = '\0';
}

}  // namespace launcher

int run_launcher(int argc, char** argv, LaunchResult* result) {
    using namespace launcher;
    std::memset(result, 0, sizeof *result);
    const LauncherArgs args = parse_launcher_args(argc, argv);
    if (args.help) {
        print_launcher_usage(stdout, argc > 0 ? argv[0] : nullptr);
        return 0;
    }
    if (!args.error.empty()) {
        set_launch_error(result, args.error);
        return args.show_usage ? LAUNCHER_USAGE_ERROR : -1;
    }
    // Neither the window nor the game can be shown without a display: that
    // is said before anything else, as looking for the settings folder may
    // write-test the program's folder or make a per-user one.
    if (!display_named()) {
        set_launch_error(result, NO_DISPLAY_TEXT);
        return -1;
    }
    // A display is named but cannot be used (no server there, a driver SDL
    // does not have): SDL's reason says which, before a settings file, a
    // data folder or a log is made. --play shows no window, but the game
    // starts SDL's video next, for itself.
    SDL_InitFlags flags = SDL_INIT_VIDEO | SDL_INIT_GAMEPAD;
    if (args.play) {
        if (const std::string text = game_video_check(); !text.empty()) {
            set_launch_error(result, text);
            return -1;
        }
    } else {
        if (!SDL_InitSubSystem(flags)) {
            flags = SDL_INIT_VIDEO;
            if (!SDL_InitSubSystem(flags)) {
                set_launch_error(result, video_start_failure(SDL_GetError()));
                return -1;
            }
        }
        if (!video_shows_windows()) {
            const char* driver = SDL_GetCurrentVideoDriver();
            set_launch_error(result, no_window_text(driver ? driver : ""));
            SDL_QuitSubSystem(flags);
            return -1;
        }
    }

    LauncherState state = launcher_state_init();
    const SettingsFolder folder = find_settings_folder();
    state.settings_folder = folder.path;
    state.per_user = folder.per_user;
    state.in_current_folder = folder.in_current_folder;
    state.current_folder_why = folder.why;
    load_settings(state, args.disc1, args.disc2, args.data);
    if (const std::string where = current_folder_note(state); !where.empty())
        std::fprintf(stderr, "[settings] %s\n", where.c_str());
    // --play leaves an unusable file alone, and its line says so.
    const std::string note =
        args.play && state.settings_file_bad ? unusable_file_note(state, true) : state.settings_note;
    if (!note.empty()) std::fprintf(stderr, "[settings] %s\n", note.c_str());
    tell_settings_problems(state);
    if (!state.rows_note.empty()) std::fprintf(stderr, "[launcher] %s\n", state.rows_note.c_str());

    if (args.play) {
        const std::string text = play_check_text(state);
        if (!text.empty()) {
            set_launch_error(result, text);
            return -1;
        }
        // A file that could not be used stays as it is: nothing the player
        // chose in it has changed.
        return start_game(result, state, !state.settings_file_bad);
    }

    std::string error;
    const bool play = launcher_window_run(state, error);
    SDL_QuitSubSystem(flags);
    if (!error.empty()) {
        set_launch_error(result, error);
        return -1;
    }
    if (!play) {
        tell_kept_file(state);
        return 0;
    }
    return start_game(result, state, true);
}

void print_launcher_usage(std::FILE* out, const char* program) {
    // Asking for help makes no folder and writes no test file.
    const char* base = SDL_GetBasePath();
    const std::string settings = launcher::settings_folder_described(base ? base : "") + "morvane.ini";
    std::fprintf(out,
                 "usage: %s [--play] [--disc1 PATH] [--disc2 PATH] [--data FOLDER]\n"
                 "  (no option)      the launcher window: choose the discs and the port settings, then Play\n"
                 "  --play           no window: check the discs and the keys, then start the game\n"
                 "  --disc1 PATH     disc 1 for this run (.cue, .iso or a folder), never stored; also --disc1=PATH\n"
                 "  --disc2 PATH     disc 2 for this run, never stored; also --disc2=PATH\n"
                 "  --data FOLDER    the game's data folder (saves, log.txt) for this run; also --data=FOLDER\n"
                 "  --run            and the trace options: read by the program once the game starts\n"
                 "  --help, -h       this text\n"
                 "  --version        the version\n"
                 "The settings file: %s\n"
                 "With TS_DISC1 and TS_DISC2 set, or a GDIMORVA.EXE path as the first argument, there is\n"
                 "no launcher: --run (or --play) starts the game; without it the game is only loaded.\n",
                 program && *program ? program : "morvane", settings.c_str());
}

void launch_result_free(LaunchResult* result) {
    if (!result) return;
    for (int32_t i = 0; i < result->count; ++i) {
        std::free(result->pairs[i].name);
        std::free(result->pairs[i].value);
    }
    std::free(result->pairs);
    result->pairs = nullptr;
    result->count = 0;
    result->status = 0;
}
