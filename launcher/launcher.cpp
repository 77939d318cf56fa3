#include "launcher/launcher.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "launcher/settings_file.h"
#include "launcher/window.h"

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
        std::string text = "disc " + std::to_string(i + 1) + ": " + s.message;
        // The reader's own messages often name the path already.
        const std::string& path = state.disc_rows.path[i];
        if (!path.empty() && s.message.find(path) == std::string::npos) text += " (" + path + ")";
        return text;
    }
    return key_map_conflicts(state.port_settings);
}

int start_game(LaunchResult* result, LauncherState& state, std::string* error) {
    save_settings(state, error);  // a file that cannot be written does not stop play
    fill_launch_result(result, export_environment(state));
    result->status = 1;
    return 1;
}

}  // namespace

LauncherArgs parse_launcher_args(int argc, char** argv) {
    LauncherArgs args{};
    struct Option {
        const char* name;
        std::string* value;
    };
    const Option options[] = {{"--disc1", &args.disc1}, {"--disc2", &args.disc2}, {"--data", &args.data}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--play") {
            args.play = true;
            continue;
        }
        for (const Option& o : options) {
            const std::string name = o.name;
            if (arg == name) {
                if (i + 1 >= argc) {
                    args.error = name + " needs a value";
                    return args;
                }
                ++i;
                *o.value = argv[i] ? argv[i] : "";
                break;
            }
            if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
                *o.value = arg.substr(name.size() + 1);
                break;
            }
        }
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
    if (!args.error.empty()) {
        set_launch_error(result, args.error);
        return -1;
    }
    LauncherState state = launcher_state_init();
    const SettingsFolder folder = find_settings_folder();
    state.settings_folder = folder.path;
    state.per_user = folder.per_user;
    load_settings(state, args.disc1, args.disc2, args.data);

    if (args.play) {
        const std::string text = play_check_text(state);
        if (!text.empty()) {
            set_launch_error(result, text);
            return -1;
        }
        return start_game(result, state, nullptr);
    }

    SDL_InitFlags flags = SDL_INIT_VIDEO | SDL_INIT_GAMEPAD;
    if (!SDL_InitSubSystem(flags)) {
        flags = SDL_INIT_VIDEO;
        if (!SDL_InitSubSystem(flags)) {
            set_launch_error(result, std::string("cannot start SDL video: ") + SDL_GetError());
            return -1;
        }
    }
    std::string error;
    const bool play = launcher_window_run(state, error);
    SDL_QuitSubSystem(flags);
    if (!error.empty()) {
        set_launch_error(result, error);
        return -1;
    }
    if (!play) return 0;
    std::string save_error;
    return start_game(result, state, &save_error);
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
