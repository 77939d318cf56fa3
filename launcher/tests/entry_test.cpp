// The launcher's entry: its command line, its texts, and the program run
// with --play from a copy in a temporary folder (so that its settings file
// lands there).
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/tests/launcher_fixture.h"
#include "runtime/startup/box_text.h"
#include "runtime/startup/display_probe.h"
#include "runtime/startup/tests/box_lines.h"
#include "tests/pe_builder.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
constexpr bool ADDRESS_SANITIZED = __has_feature(address_sanitizer);
#else
constexpr bool ADDRESS_SANITIZED = false;
#endif

namespace launcher {
namespace {

using namespace launcher_test;

LauncherArgs parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "morvane");
    return parse_launcher_args(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(LauncherEntry, ParsesItsOptions) {
    const char* firsthit_short = "--firsthit takes two values (LO HI) and is given one: give both, or leave it out";
    const struct {
        std::vector<const char*> args;
        bool play;
        const char *disc1, *disc2, *data, *error;
    } cases[] = {
        {{}, false, "", "", "", ""},
        {{"--play", "--disc1", "a", "--disc2=b", "--data", "c"}, true, "a", "b", "c", ""},
        {{"--disc1="}, false, "", "", "", ""},
        {{"--disc1"}, false, "", "", "", "--disc1 needs a value"},
        {{"--disc2", "x", "--data"}, false, "", "x", "", "--data needs a value"},
        {{"--disc1", "a", "--disc1=b", "--disc1", "c"}, false, "c", "", "", ""},
        {{"--disc1x", "--disc2y=1"}, false, "", "", "", "unknown option \"--disc1x\""},
        {{"--play=x"}, false, "", "", "", "unknown option \"--play=x\""},
        {{"--PLAY"}, false, "", "", "", "unknown option \"--PLAY\""},
        {{"--play", "disc.cue"}, true, "", "", "", "unexpected argument \"disc.cue\""},
        {{"--run", "", "--calltrace", "trace.txt", "--poke", "1", "2", "3", "--play"}, true, "", "", "", ""},
        // A trace option takes its values, never an option: one short of
        // them is refused.
        {{"--watch"}, false, "", "", "", "--watch takes one value (VA) and is given none: give it, or leave it out"},
        {{"--firsthit", "1"}, false, "", "", "", firsthit_short},
        {{"--firsthit", "1", "--play"}, false, "", "", "", firsthit_short},
        {{"--firsthit", "1", "2", "--play"}, true, "", "", "", ""},
        {{"--argobj", "1", "-2", "--disc1", "a"}, false, "a", "", "", ""},
        {{"--disc1", "--play"}, false, "--play", "", "", ""},
        {{"--disc1", "--disc2", "--disc2", "--data"}, false, "--disc2", "--data", "", ""},
        {{"--data=a=b"}, false, "", "", "a=b", ""},
    };
    for (const auto& c : cases) {
        const LauncherArgs a = parsed(c.args);
        std::string what;
        for (const char* s : c.args) what += std::string(s) + " ";
        EXPECT_EQ(a.play, c.play) << what;
        EXPECT_EQ(a.disc1, c.disc1) << what;
        EXPECT_EQ(a.disc2, c.disc2) << what;
        EXPECT_EQ(a.data, c.data) << what;
        EXPECT_EQ(a.error, c.error) << what;
    }
    std::vector<char*> with_null = {const_cast<char*>("morvane"), nullptr, const_cast<char*>("--play")};
    EXPECT_TRUE(parse_launcher_args(3, with_null.data()).play);
    // A missing word is no trace option's value.
    std::vector<char*> null_value = {const_cast<char*>("morvane"), const_cast<char*>("--watch"), nullptr};
    EXPECT_EQ(parse_launcher_args(3, null_value.data()).error,
              "--watch takes one value (VA) and is given none: give it, or leave it out");
    EXPECT_TRUE(parsed({"--help", "--bogus"}).help);
    EXPECT_TRUE(parsed({"--play", "-h"}).help);
    EXPECT_TRUE(parsed({"--bogus"}).show_usage);
    EXPECT_TRUE(parsed({"--data"}).show_usage);
}

TEST(LauncherEntry, ResultRecord) {
    LaunchResult r{};
    set_launch_error(&r, std::string(600, 'x'));
    EXPECT_EQ(std::string(r.error), std::string(511, 'x'));
    fill_launch_result(&r, {{"A", "1"}, {"B", ""}});
    ASSERT_EQ(r.count, 2);
    EXPECT_STREQ(r.pairs[0].name, "A");
    EXPECT_STREQ(r.pairs[1].value, "");
    launch_result_free(&r);
    EXPECT_EQ(r.pairs, nullptr);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(std::string(r.error).size(), 511u);  // the message stays
    launch_result_free(nullptr);
    fill_launch_result(&r, {});
    EXPECT_EQ(r.count, 0);
    EXPECT_NE(r.pairs, nullptr);
    launch_result_free(&r);
}

TEST(LauncherEntry, PlayBlockers) {
    const std::string f = fresh_folder("blockers");
    LauncherState s = loaded_state(f);
    EXPECT_EQ(play_blockers(s), "Choose both disc images to play.");
    s = loaded_state(f, make_disc_folder(f, "one", 1), f + "gone");
    EXPECT_EQ(play_blockers(s), "Disc 2: file not found: choose the image again where it is now");
    s = loaded_state(f, f + "gone");
    EXPECT_EQ(play_blockers(s), "Disc 1: file not found: choose the image again where it is now");
    s = loaded_state(f, f + "one", make_disc_folder(f, "two", 2));
    EXPECT_EQ(play_blockers(s), "");
    key_map_set(s.port_settings, "DOWN", "UP");
    EXPECT_EQ(play_blockers(s), "The key UP is used for both UP and DOWN.");
    const EnvironmentPairs pairs = export_environment(s);
    ASSERT_GE(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].name + "=" + pairs[0].value, "TS_DISC1=" + f + "one");
    EXPECT_EQ(pairs[1].name + "=" + pairs[1].value, "TS_DISC2=" + f + "two");
    EXPECT_EQ(pairs[2].name + "=" + pairs[2].value, "TS_DATA_DIR=" + f + "userdata");
    EXPECT_EQ(pairs[3].name + "=" + pairs[3].value, "TS_KEYMAP=UP=DOWN");
}

struct CopyRun {
    int code;
    std::string err;
    std::string out;
};

// The program, copied into `folder`, run there with a clean TS_ environment
// and SDL's offscreen video; an `env` entry "-NAME" unsets NAME instead.
CopyRun run_copy(const std::string& folder, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}) {
    copy_program(folder);
    const std::string err = folder + "stderr.txt";
    const std::string out = folder + "stdout.txt";
    std::string cmd = "cd '" + folder + "' && timeout -k 5 120 env";
    for (const char* v : {"TS_DISC1", "TS_DISC2", "TS_DATA_DIR", "TS_WRITE_ROOT", "TS_READ_ROOTS", "TS_RENDERER",
                          "TS_KEYMAP", "TS_PADMAP", "TS_PAD", "TS_FPS", "TS_SCALE"})
        cmd += std::string(" -u ") + v;
    bool own_driver = false, headless = true;
    for (const std::string& e : env) {
        if (e[0] == '-') cmd += " -u '" + e.substr(1) + "'";
        own_driver = own_driver || e == "-SDL_VIDEO_DRIVER" || e.rfind("SDL_VIDEO_DRIVER=", 0) == 0;
        headless = headless && e != "-TS_HEADLESS";
    }
    cmd += std::string(headless ? " TS_HEADLESS=1" : "") + " SDL_AUDIO_DRIVER=dummy" +
           (own_driver ? "" : " SDL_VIDEO_DRIVER=offscreen");
    for (const std::string& e : env)
        if (e[0] != '-') cmd += " '" + e + "'";
    cmd += " ./morvane";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + err + "' >'" + out + "'";
    const int status = std::system(cmd.c_str());
    CopyRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(err), read_text(out)};
    fs::remove(err);
    fs::remove(out);
    return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The command line as a newcomer tries it: each case's exit code, the start
// of its stdout and its stderr, nothing before them (no log line) and no
// file written.
TEST(LauncherEntry, CommandLine) {
    const std::string f = fresh_folder("play-nothing");
    const std::string one = make_disc_folder(f, "one", 1);
    const std::string settings = f + "morvane.ini";
    const std::string usage = "usage: ./morvane [--play] [--disc1 PATH] [--disc2 PATH] [--data FOLDER]\n";
    const std::string no_display = std::string("launcher: ") + NO_DISPLAY_TEXT + "\n";
    const std::string no_exe = make_disc_folder(f, "noexe", 1, nullptr), two = make_disc_folder(f, "two", 2);
    const std::string broken = f + "broken.cue";
    write_text(broken, "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // SDL's own words when none of the drivers it tries starts.
    const std::string wayland_reason = "No available video device";
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers += (i ? ", " : "") + std::string(SDL_GetVideoDriver(i));
    ASSERT_TRUE(contains(drivers, "x11")) << drivers;
    const struct {
        std::vector<std::string> args, env;
        int code;
        std::string out, err;  // what each begins with; "" for nothing at all
    } cases[] = {
        {{"--help"}, {}, 0, usage, ""},
        {{"-h", "--play"}, {}, 0, usage, ""},
        {{"--help"}, {"TS_DISC1=" + one}, 0, usage, ""},
        {{"--play", "--disk1", "x"}, {}, 2, "", "launcher: unknown option \"--disk1\"\n" + usage},
        {{"--play", "x.cue"}, {}, 2, "", "launcher: unexpected argument \"x.cue\"\n" + usage},
        {{"--disc2"}, {}, 2, "", "launcher: --disc2 needs a value\n" + usage},
        {{"--firsthit", "1", "--play", "--disc1", one}, {}, 2, "",
         "launcher: --firsthit takes two values (LO HI) and is given one: give both, or leave it out\n" + usage},
        {{"--play"}, {}, 2, "",
         "launcher: disc 1: not set (give --disc1 PATH, set disc1 in " + settings +
             ", or choose it in the launcher window)\n"},
        {{"--run", "--calltrace", "t.txt", "--play", "--disc1", one}, {}, 2, "",
         "launcher: disc 2: not set (give --disc2 PATH, set disc2 in " + settings +
             ", or choose it in the launcher window)\n"},
        {{"--play", "--disc1", one, "--disc2=gone"}, {}, 2, "",
         "launcher: disc 2: file not found: choose the image again where it is now (" + f + "gone)\n"},
        // No window a person can see: offscreen, and no display named
        // (where SDL's video is not even started, so nothing of it comes
        // first).
        {{}, {"-DISPLAY", "-WAYLAND_DISPLAY"}, 2, "", no_display},
        {{}, {"-SDL_VIDEO_DRIVER", "-DISPLAY", "-WAYLAND_DISPLAY", "-XDG_RUNTIME_DIR"}, 2, "", no_display},
        // A driver or a display named that SDL cannot use: its reason.
        // (A display named that the chosen driver does not use is no cause.)
        // libdbus loses a buffer whenever SDL's video start fails with a
        // display named: not ours, so these children run without leak checks.
        {{"--disc1", one}, {"SDL_VIDEO_DRIVER=no-such-driver", "DISPLAY=:99999", "ASAN_OPTIONS=detect_leaks=0"}, 2, "",
         "launcher: cannot start SDL video: no-such-driver not available (SDL_VIDEO_DRIVER=no-such-driver names no "
         "video driver of this build, which has " + drivers + "): unset it (\"unset SDL_VIDEO_DRIVER\" in the "
         "terminal) and start again\n"},
        // One name of a list that the build has is no cause.
        {{},
         {"SDL_VIDEO_DRIVER=no-such-driver,x11", "DISPLAY=:99999", "-WAYLAND_DISPLAY", "ASAN_OPTIONS=detect_leaks=0"},
         2, "",
         "launcher: cannot start SDL video: no-such-driver,x11 not available (DISPLAY=:99999 names no X server that "
         "answers): start from a desktop session, or set DISPLAY to one\n"},
        // A display named where nothing answers: which, and what to do,
        // with SDL's reason.
        {{}, {"-SDL_VIDEO_DRIVER", "DISPLAY=:99999", "-WAYLAND_DISPLAY", "-XDG_RUNTIME_DIR", "ASAN_OPTIONS=detect_leaks=0"},
         2, "",
         "launcher: cannot start SDL video: x11 not available (DISPLAY=:99999 names no X server that answers): start "
         "from a desktop session, or set DISPLAY to one\n"},
        {{}, {"-SDL_VIDEO_DRIVER", "-DISPLAY", "WAYLAND_DISPLAY=wayland-97", "XDG_RUNTIME_DIR=" + f,
              "ASAN_OPTIONS=detect_leaks=0"},
         2, "", "launcher: cannot start SDL video: " + wayland_reason +
                    " (WAYLAND_DISPLAY=wayland-97 names no Wayland compositor that answers): start from a desktop "
                    "session, or set WAYLAND_DISPLAY to one\n"},
        // A display named, and a driver chosen that shows no window.
        {{}, {"DISPLAY=:0", "ASAN_OPTIONS=detect_leaks=0"}, 2, "",
         "launcher: no display to show the launcher on: the video driver SDL_VIDEO_DRIVER=offscreen shows no window; "
         "unset SDL_VIDEO_DRIVER to show it on DISPLAY=:0\n"},
        {{}, {"SDL_VIDEO_DRIVER=dummy", "-DISPLAY", "WAYLAND_DISPLAY=wayland-0"}, 2, "",
         "launcher: no display to show the launcher on: the video driver SDL_VIDEO_DRIVER=dummy shows no window; "
         "unset SDL_VIDEO_DRIVER to show it on WAYLAND_DISPLAY=wayland-0\n"},
        // Discs that name their own trouble.
        {{"--play", "--disc1", no_exe, "--disc2", two}, {}, 2, "",
         "launcher: disc 1: wrong edition: this port supports the European English release (no GDIMORVA.EXE in the "
         "disc's top folder); see \"Telling whether a disc is the one it takes\" in the README (" + no_exe + ")\n"},
        {{"--play", "--disc1", broken, "--disc2", two}, {}, 2, "",
         "launcher: disc 1: the cue sheet names a missing file: " + f + "gone.bin; keep the .bin beside the .cue "
         "under the name its FILE line gives, or fix that line to name the .bin (" + broken + ")\n"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        const CopyRun r = run_copy(f, c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "") << r.out;
        }
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        if (c.err.find("usage: ") == std::string::npos) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(fs::exists(f + "userdata"));
        EXPECT_FALSE(fs::exists(settings));
    }
    // The usage names every option and the settings file.
    const std::string help = run_copy(f, {"--help"}).out;
    for (const char* option : {"\n  --play ", "\n  --disc1 PATH ", "\n  --disc2 PATH ", "\n  --data FOLDER ",
                               "\n  --help, -h "})
        EXPECT_TRUE(contains(help, option)) << option << "\n" << help;
    EXPECT_TRUE(contains(help, "\nThe settings file: " + settings + "\n")) << help;
}

// A Wayland socket name is looked for in XDG_RUNTIME_DIR: without that
// folder (unset or empty: libwayland takes both as not set) the line names
// it, not the display; a path is looked for as it is. (libwayland's own
// lines come first.)
TEST(LauncherEntry, AWaylandNameWithoutItsFolderNamesXdgRuntimeDir) {
    const std::string f = fresh_folder("no-runtime-folder");
    const std::string start = "launcher: cannot start SDL video: No available video device (";
    const std::string no_folder =
        start + "WAYLAND_DISPLAY=wayland-97 is looked for in XDG_RUNTIME_DIR, which is not set): start from a desktop "
                "session, or set XDG_RUNTIME_DIR to the session's runtime folder (/run/user/" +
        std::to_string(getuid()) + ")\n";
    const struct {
        std::string display, runtime_folder, line;
    } cases[] = {
        {"wayland-97", "-XDG_RUNTIME_DIR", no_folder},
        {"wayland-97", "XDG_RUNTIME_DIR=", no_folder},
        {f + "wayland-97", "-XDG_RUNTIME_DIR",
         start + "WAYLAND_DISPLAY=" + f +
             "wayland-97 names no Wayland compositor that answers): start from a desktop session, "
             "or set WAYLAND_DISPLAY to one\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display + " " + c.runtime_folder);
        const CopyRun r = run_copy(f, {}, {"-SDL_VIDEO_DRIVER", "-DISPLAY", "WAYLAND_DISPLAY=" + c.display,
                                           c.runtime_folder, "ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.code, 2) << r.err;
        ASSERT_GE(r.err.size(), c.line.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.line.size()), c.line) << r.err;
        EXPECT_EQ(r.err.find("launcher: "), r.err.size() - c.line.size()) << r.err;
    }
}

// SDL_VIDEO_DRIVER is blamed only when it names none of the build's drivers:
// each of them, the first and the last too, is no cause, alone, in another
// case or later in a list.
TEST(LauncherEntry, OnlyAVideoDriverTheBuildLacksIsBlamed) {
    const int count = SDL_GetNumVideoDrivers();
    ASSERT_GE(count, 2);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"no-such-driver", "no-such-driver"}, {"no-such-driver,other", "no-such-driver,other"}};
    for (int i = 0; i < count; ++i) {
        std::string name = SDL_GetVideoDriver(i), upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        cases.insert(cases.end(), {{name, ""}, {upper, ""}, {"no-such-driver," + name, ""}});
    }
    for (const auto& [hint, blamed] : cases) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, hint.c_str(), SDL_HINT_OVERRIDE);  // over the suite's own
        EXPECT_EQ(unknown_video_driver(), blamed) << hint;
    }
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// A socket at `path` that takes connections, as a compositor's would; -1
// where it cannot be made.
int compositor_socket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// --play's check tells from the environment whether SDL's video can start
// for the game, without starting it: a driver the build lacks, or X11 and
// Wayland alone to try with no display of theirs answering, is refused; a
// driver that cannot be asked, or a display that answers, is not.
TEST(LauncherEntry, ThePlayVideoCheckAsksWithoutStartingVideo) {
    SDL_Environment* env = SDL_GetEnvironment();
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> kept;
    for (const char* name : names) {
        const char* value = SDL_GetEnvironmentVariable(env, name);
        kept.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // A socket that takes connections, as a compositor's would.
    const std::string f = fresh_folder("play-video-check");
    const std::string compositor = f + "wayland-live", no_compositor = f + "wayland-97";
    const int listening = compositor_socket(compositor);
    ASSERT_GE(listening, 0);
    const std::string dead_x = "cannot start SDL video: DISPLAY=:99999 names no X server that answers: start from a "
                               "desktop session, or set DISPLAY to one";
    const struct {
        const char *hint, *display, *wayland;
        std::string text;  // "" when the video can start
    } cases[] = {
        {"offscreen", ":99999", nullptr, ""},
        {"dummy", nullptr, nullptr, ""},
        {"x11,offscreen", ":99999", nullptr, ""},
        {"", nullptr, compositor.c_str(), ""},
        {"", ":99999", compositor.c_str(), ""},
        {"", ":99999", nullptr, dead_x},
        {"x11", ":99999", compositor.c_str(), dead_x},
        {"no-such-driver,x11", ":99999", nullptr, dead_x},
        {"wayland", ":99999", no_compositor.c_str(),
         "cannot start SDL video: WAYLAND_DISPLAY=" + no_compositor + " names no Wayland compositor that answers: "
         "start from a desktop session, or set WAYLAND_DISPLAY to one"},
        {"no-such-driver", nullptr, nullptr,
         "cannot start SDL video: SDL_VIDEO_DRIVER=no-such-driver names no video driver of this build, which has " +
             video_driver_names() + ": unset it (\"unset SDL_VIDEO_DRIVER\" in the terminal) and start again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hint) + " " + (c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-"));
        SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, c.hint, SDL_HINT_OVERRIDE);  // over the suite's own
        const char* values[] = {c.display, c.wayland, nullptr};
        for (int i = 0; i < 3; ++i)
            values[i] ? SDL_SetEnvironmentVariable(env, names[i], values[i], true)
                      : SDL_UnsetEnvironmentVariable(env, names[i]);
        EXPECT_EQ(game_video_check(), c.text);
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS));
    }
    for (int i = 0; i < 3; ++i)
        kept[i] ? SDL_SetEnvironmentVariable(env, names[i], kept[i]->c_str(), true)
                : SDL_UnsetEnvironmentVariable(env, names[i]);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    ::close(listening);
}

// A display name set empty is none named, as unset is: no cause to blame
// and nothing to set, whether DISPLAY or WAYLAND_DISPLAY is the empty one.
TEST(LauncherEntry, AnEmptyDisplayNameIsNoCause) {
    SDL_Environment* env = SDL_GetEnvironment();
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::optional<std::string>> kept;
    for (const char* name : names) {
        const char* value = SDL_GetEnvironmentVariable(env, name);
        kept.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "wayland,x11", SDL_HINT_OVERRIDE);  // over the suite's own
    const struct {
        const char *display, *wayland;
    } cases[] = {{"", nullptr}, {nullptr, ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.display ? "DISPLAY=\"\" " : "") + (c.wayland ? "WAYLAND_DISPLAY=\"\"" : ""));
        const char* values[] = {c.display, c.wayland, nullptr};
        for (int i = 0; i < 3; ++i)
            values[i] ? SDL_SetEnvironmentVariable(env, names[i], values[i], true)
                      : SDL_UnsetEnvironmentVariable(env, names[i]);
        std::string remedy = "unchanged";
        EXPECT_EQ(dead_display_causes(&remedy), "");
        EXPECT_EQ(remedy, "");
        EXPECT_EQ(video_start_help().cause, "");
    }
    for (int i = 0; i < 3; ++i)
        kept[i] ? SDL_SetEnvironmentVariable(env, names[i], kept[i]->c_str(), true)
                : SDL_UnsetEnvironmentVariable(env, names[i]);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// SDL's own lines, asked for here, are tagged like the program's.
TEST(LauncherEntry, SdlLinesAreTagged) {
    const std::string f = fresh_folder("sdl-lines");
    const CopyRun r = run_copy(f, {}, {"SDL_LOGGING=*=debug", "-DISPLAY", "-WAYLAND_DISPLAY"});
    EXPECT_EQ(r.code, 2) << r.err;
    const std::string last = std::string("launcher: ") + NO_DISPLAY_TEXT + "\n";
    ASSERT_GT(r.err.size(), last.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    lines.pop_back();
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("[sdl] ", 0), 0u) << line;
}

// Values of the settings file that are not taken as written are named on
// the terminal, one line each, before anything else is said.
TEST(LauncherEntry, NamesSettingsNotTaken) {
    const std::string f = fresh_folder("settings-not-taken");
    const std::string settings = f + "morvane.ini";
    write_text(settings, "[port]\nrenderer = sofware\nscale = abc\nfps = 1000\n");
    const CopyRun r = run_copy(f, {"--play"});
    EXPECT_EQ(r.code, 2);
    const std::string head = "[settings] " + settings + ": ";
    const std::string saved = ", and the next save writes that to the file";
    EXPECT_EQ(r.err.substr(0, r.err.find("launcher: ")),
              head + "[port] renderer=\"sofware\" not understood (expected gpu or software); the default gpu applies" +
                  saved + "\n" + head +
                  "[port] scale=\"abc\" not understood (expected a whole number from 1 to 6); the default 2 applies" +
                  saved + "\n" + head + "[port] fps=\"1000\" out of range (0 to 240); 240 applies" + saved + "\n");
    EXPECT_EQ(read_text(settings), "[port]\nrenderer = sofware\nscale = abc\nfps = 1000\n");

    // A read-only file is not saved: no save is promised.
    fs::permissions(settings, fs::perms::owner_read);
    const CopyRun kept = run_copy(f, {"--play"});
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(contains(kept.err, head + "[port] fps=\"1000\" out of range (0 to 240); 240 applies\n")) << kept.err;
    EXPECT_FALSE(contains(kept.err, saved)) << kept.err;
}

// A start that fails after the hand-over (the log has taken stderr): the
// FATAL line reaches the terminal too, with where the log is.
TEST(LauncherEntry, AFatalStartIsShownOnTheTerminal) {
    const std::string f = fresh_folder("play-damaged");
    const std::string one = make_disc_folder(f, "one", 1, "MZ but damaged");
    const std::string two = make_disc_folder(f, "two", 2);
    const CopyRun r = run_copy(f, {"--play", "--disc1", one, "--disc2", two});
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string log_path = f + "userdata/log.txt";
    const std::string log = read_text(log_path);
    const size_t fatal = r.err.find("FATAL: ");
    ASSERT_NE(fatal, std::string::npos) << r.err;
    const std::string line = r.err.substr(fatal, r.err.find('\n', fatal) + 1 - fatal);
    EXPECT_EQ(r.err, line + "[*] the log is " + log_path + "\n");
    EXPECT_TRUE(contains(log, "[launcher] TS_DISC1=" + one + "\n")) << log;
    EXPECT_TRUE(contains(log, line)) << log;
    EXPECT_FALSE(contains(log, "the log is")) << log;
}

// Two discs the game starts from, in `folder`.
void make_game_discs(const std::string& folder) {
    const std::vector<uint8_t> exe = build_pe(game_like_image(0x49B06C));
    const std::string one = make_disc_folder(folder, "one", 1);
    write_text(one + "/GDIMORVA.EXE", std::string(exe.begin(), exe.end()));
    make_disc_folder(folder, "two", 2);
}

// An error on the way out is shown in a box only where a display answers:
// the launcher's own errors (a word it does not take, --play with nothing
// chosen) and, after the hand-over, the first FATAL line with the disc it
// came from and the log. Where no display answers SDL's box would still
// start its helper (here a stand-in zenity that notes every start), so none
// may be started. SDL's Wayland box asks no compositor, so a socket that
// takes connections shows one; the cases with a display run under the Xvfb
// runner.
TEST(LauncherBox, OnlyWhereADisplayAnswers) {
    const bool xvfb = std::getenv("MORVANE_XVFB") != nullptr;
    const std::string f = fresh_folder("error-box");
    // A disc line longer than a line, with spaces, below the FATAL line.
    const std::string one =
        make_disc_folder(f, "discs from the old laptop/Morvane (Europe) (Disc 1) backup copy", 1, "MZ but damaged");
    const std::string two = make_disc_folder(f, "two", 2);
    fs::create_directories(f + "bin");
    write_text(f + "bin/zenity",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"$BOX_ARGS\"\n"
               "[ \"$1\" = --version ] && echo 4.0.1\nexit 0\n");
    fs::permissions(f + "bin/zenity", fs::perms::owner_all);
    const std::string box = f + "box.txt";
    const char* path = std::getenv("PATH");
    const std::vector<std::string> base = {"BOX_ARGS=" + box, "PATH=" + f + "bin:" + (path ? path : "/usr/bin:/bin"),
                                           "ASAN_OPTIONS=detect_leaks=0"};
    const std::vector<std::string> no_display = {"-DISPLAY", "-WAYLAND_DISPLAY"};
    // A socket that takes connections, as a compositor's would.
    const std::string compositor = f + "wayland-live";
    const int listening = compositor_socket(compositor);
    ASSERT_GE(listening, 0);
    const struct {
        const char* what;
        std::vector<std::string> env;
        bool needs_a_display, shown;
        bool video = true;  // SDL's video starts: else --play stops before the game
    } cases[] = {
        {"no display", {"-TS_HEADLESS", "-SDL_VIDEO_DRIVER", "-DISPLAY", "-WAYLAND_DISPLAY"}, false, false, false},
        {"x11 chosen, no display", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=x11", "-DISPLAY", "-WAYLAND_DISPLAY"}, false,
         false, false},
        {"a dead display", {"-TS_HEADLESS", "-SDL_VIDEO_DRIVER", "DISPLAY=:99999", "-WAYLAND_DISPLAY"}, false, false,
         false},
        {"a dead compositor",
         {"-TS_HEADLESS", "-SDL_VIDEO_DRIVER", "-DISPLAY", "WAYLAND_DISPLAY=wayland-97", "XDG_RUNTIME_DIR=" + f},
         false, false, false},
        {"x11 chosen, a compositor answers",
         {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=x11", "-DISPLAY", "WAYLAND_DISPLAY=" + compositor}, false, false, false},
        {"a compositor answers", {"-TS_HEADLESS", "-SDL_VIDEO_DRIVER", "-DISPLAY", "WAYLAND_DISPLAY=" + compositor},
         false, true},
        {"a display", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=x11"}, true, true},
        {"a display, no driver chosen", {"-TS_HEADLESS", "-SDL_VIDEO_DRIVER", "-WAYLAND_DISPLAY"}, true, true},
        {"a display, wayland chosen, no compositor", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=wayland", "-WAYLAND_DISPLAY"},
         true, false, false},
        {"a display, TS_HEADLESS", {"SDL_VIDEO_DRIVER=x11"}, true, false},
        {"a display, offscreen", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=offscreen"}, true, false},
        {"a display, TS_CTL", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=x11", "TS_CTL=script.txt"}, true, false},
        {"a display, TS_QUIET", {"-TS_HEADLESS", "SDL_VIDEO_DRIVER=x11", "TS_QUIET=1"}, true, false},
    };
    const std::string log = f + "userdata/log.txt";
    // A word the launcher does not take: the box has no usage below it, so
    // it says where the options are.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string hint;
    } routes[] = {
        {{"--play", "--disk1", "x"}, 2, " (run with --help for the options)"},
        {{"--play"}, 2, ""},
        // The longest texts: each box's lines fit the screen.
        {{"--play", "--disc1", f + "bad.iso", "--disc2", two}, 2, ""},
        {{"--play", "--disc1", one, "--disc2", two}, 1, ""},
    };
    write_text(f + "bad.iso", std::string(40000, 'j'));
    for (const auto& c : cases) {
        if (c.needs_a_display && !xvfb) continue;
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(c.what) + ": " + route.args.back());
            fs::remove(box);
            fs::remove(f + "morvane.ini");  // the last route saved its discs
            std::vector<std::string> env = base;
            env.insert(env.end(), c.env.begin(), c.env.end());
            const CopyRun r = run_copy(f, route.args, env);
            // With nothing named to show a window on, or where SDL's video
            // cannot start, the launcher stops before the game starts.
            const int code = c.video ? route.code : 2;
            EXPECT_EQ(r.code, code) << r.err;
            const bool fatal = code == 1;
            const size_t at = r.err.find(fatal ? "FATAL: " : "launcher: ");
            ASSERT_NE(at, std::string::npos) << r.err;
            std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            if (!fatal) line.erase(0, std::strlen("launcher: "));
            if (!c.shown) {
                EXPECT_FALSE(fs::exists(box)) << read_text(box);
                continue;
            }
            const std::string text = fatal ? line + "\n\nDisc 1: " + one + "\nThe log is " + log : line + route.hint;
            const std::string shown = read_text(box);
            EXPECT_TRUE(contains(shown, "--title\nMorvane\n--text\n" + wrap_box_text(text) + "\n")) << shown;
            // Every line within the bound, a path longer than a line broken.
            EXPECT_EQ(box_lines::fault(box_lines::zenity_text(shown), text), "") << shown;
        }
    }
    ::close(listening);
}

// The switch line reaches the terminal on the launcher's route too, where
// the log has the streams by then; the log keeps it as well.
TEST(LauncherEntry, TheSwitchLineReachesTheTerminal) {
    const std::string f = fresh_folder("play-switch");
    make_game_discs(f);
    const CopyRun r = run_copy(f, {"--play", "--disc1=one", "--disc2=two"}, {"TS_MUTE=off"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string line = "[settings] TS_MUTE=off turns it on (any value does); unset it to turn it off\n";
    EXPECT_EQ(r.err, line);
    EXPECT_TRUE(contains(read_text(f + "userdata/log.txt"), line)) << read_text(f + "userdata/log.txt");
}

// A crash after the hand-over, with the log in a file: the terminal hears
// of it in one line, the report is in the log. (The entry is the
// QueryPerformanceCounter thunk, which stores through the null pointer it
// finds on the fresh stack.)
TEST(LauncherEntry, ACrashAfterTheHandOverIsToldOnTheTerminal) {
    const std::string f = fresh_folder("play-crash");
    const std::vector<uint8_t> exe = build_pe(game_like_image(0x49B252));
    const std::string one = make_disc_folder(f, "one", 1);
    write_text(one + "/GDIMORVA.EXE", std::string(exe.begin(), exe.end()));
    make_disc_folder(f, "two", 2);
    const CopyRun r = run_copy(f, {"--play", "--disc1=one", "--disc2=two"}, {"TS_DUMP=0", "TS_RENDERER=software"});
    if (ADDRESS_SANITIZED) {
        EXPECT_NE(r.code, 0) << r.err;  // the sanitizer's own handler may end it
    } else {
        EXPECT_EQ(r.code, 128 + SIGSEGV) << r.err;
    }
    const std::string log_path = f + "userdata/log.txt";
    // (The shell that ran it may add its own word on the signal.)
    const std::string line = r.err.substr(0, r.err.find('\n') + 1);
    const std::string opening = "[*] the program crashed (access violation); the report is kept as " +
                                std::filesystem::canonical(f + "userdata").string() + "/crash-";
    ASSERT_TRUE(line.starts_with(opening)) << r.err;
    const std::string pid = line.substr(opening.size(), line.find(".txt", opening.size()) - opening.size());
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << line;
    const std::string report_path = std::filesystem::canonical(f + "userdata").string() + "/crash-" + pid + ".txt";
    EXPECT_EQ(line, opening + pid + ".txt and is at the end of the log " + log_path + "; to report the crash, attach " +
                        report_path + " and the log (see \"What to attach to a report\" in the README)\n");
    EXPECT_FALSE(contains(r.err, "=== recomp")) << r.err;
    const std::string log = read_text(log_path);
    EXPECT_TRUE(contains(log, "[*] entering the program at 0x0049B252\n")) << log;
    // The report begins with the version line, as --version prints it.
    const size_t report = log.find("\nMorvane port " MORVANE_VERSION);
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_TRUE(contains(log.substr(report), "\n\n=== recomp: CRASH (access violation) ===\n")) << log;
    EXPECT_EQ(read_text(f + "userdata/crash-" + pid + ".txt"), crash_report_in_log(log, report + 1));
}

// Asking for help or the version prints and ends, and so does a start with
// no display (with --play too), or where SDL's video cannot start for the
// window or the game, writing nothing: no per-user folder is made and the
// program's folder is not write-tested (a test file made and removed shows
// in the folder's time), also when that folder is read-only. An
// executable's path first changes nothing.
TEST(LauncherEntry, HelpVersionAndNoDisplayWriteNothing) {
    const std::string f = fresh_folder("asking");
    const std::string program = f + "program/", here = f + "here/";
    fs::create_directories(program);
    fs::create_directories(here);
    copy_program(program);
    const std::string one = make_disc_folder(f, "one", 1), two = make_disc_folder(f, "two", 2);
    const std::string no_display = std::string("launcher: ") + NO_DISPLAY_TEXT + "\n";
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) drivers += (i ? ", " : "") + std::string(SDL_GetVideoDriver(i));
    // libdbus loses a buffer whenever SDL's video start fails with a display
    // named: not ours.
    const std::string no_leak_checks = "ASAN_OPTIONS=detect_leaks=0";
    const struct {
        std::vector<std::string> args;
        const char* display;  // SDL_VIDEO_DRIVER's value; nullptr: no display named; "": each one set empty
        int code;
        const char* begins;  // stdout's start
        std::string err;
        std::string env = "";  // more variables, XDG_RUNTIME_DIR unset with them
    } cases[] = {
        {{"--help"}, "offscreen", 0, "usage: ", ""},
        {{"-h", "--play"}, "offscreen", 0, "usage: ", ""},
        {{"--version"}, "offscreen", 0, "Morvane port v", ""},
        {{"GDIMORVA.EXE", "--version"}, "offscreen", 0, "Morvane port v", ""},
        {{"--disc1", "one.cue", "--version"}, "offscreen", 0, "Morvane port v", ""},
        {{"--play", "--disc1", one, "--disc2", two}, nullptr, 2, "", no_display},
        {{"--play", "--disc1", one, "--disc2", two}, "", 2, "", no_display},
        {{"--disc1", one, "--data", f + "data"}, nullptr, 2, "", no_display},
        {{"--play", "--disc1", one, "--disc2", two, "--data", f + "data"}, nullptr, 2, "",
         "launcher: cannot start SDL video: DISPLAY=:99999 names no X server that answers: start from a desktop "
         "session, or set DISPLAY to one\n",
         "DISPLAY=:99999"},
        {{"--disc1", one, "--data", f + "data"}, nullptr, 2, "",
         "launcher: cannot start SDL video: x11 not available (DISPLAY=:99999 names no X server that answers): start "
         "from a desktop session, or set DISPLAY to one\n",
         "DISPLAY=:99999 " + no_leak_checks},
        {{"--play", "--disc1", one, "--disc2", two}, "no-such-driver", 2, "",
         "launcher: cannot start SDL video: SDL_VIDEO_DRIVER=no-such-driver names no video driver of this build, "
         "which has " + drivers + ": unset it (\"unset SDL_VIDEO_DRIVER\" in the terminal) and start again\n"},
    };
    int run = 0;
    for (const bool read_only : {false, true}) {
        fs::permissions(program, read_only ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
        const bool writable = access(program.c_str(), W_OK) == 0;  // so for root
        for (const auto& c : cases) {
            std::string what = read_only ? "read-only:" : "writable:";
            if (c.display && !*c.display) what += " (empty display variables)";
            for (const std::string& a : c.args) what += " " + a;
            SCOPED_TRACE(what);
            const std::string home = f + "home" + std::to_string(run++);
            fs::create_directories(home);
            struct stat before{}, after{};
            stat(program.c_str(), &before);
            const std::string unset =
                std::string(c.display ? "" : " -u SDL_VIDEO_DRIVER -u DISPLAY -u WAYLAND_DISPLAY") +
                (c.env.empty() ? "" : " -u XDG_RUNTIME_DIR");
            const std::string set = (!c.display   ? ""
                                     : *c.display ? std::string(" SDL_VIDEO_DRIVER=") + c.display
                                                  : " DISPLAY= WAYLAND_DISPLAY= SDL_VIDEO_DRIVER=") +
                                    (c.env.empty() ? "" : " " + c.env);
            std::string cmd = "cd '" + here + "' && timeout -k 5 60 env -u XDG_DATA_HOME -u XDG_CONFIG_HOME" + unset +
                              " HOME='" + home + "' TS_HEADLESS=1" + set + " '" + program + "morvane'";
            for (const std::string& a : c.args) cmd += " '" + a + "'";
            cmd += " >'" + f + "out.txt' 2>'" + f + "err.txt'";
            const int status = std::system(cmd.c_str());
            stat(program.c_str(), &after);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << status;
            const std::string out = read_text(f + "out.txt");
            EXPECT_EQ(out.rfind(c.begins, 0), 0u) << out;
            if (!*c.begins) {
                EXPECT_EQ(out, "");
            }
            EXPECT_EQ(read_text(f + "err.txt"), c.err);
            EXPECT_TRUE(fs::is_empty(home));
            EXPECT_TRUE(fs::is_empty(here));
            EXPECT_FALSE(fs::exists(f + "data"));
            EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
            EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
            std::vector<std::string> entries;
            for (const auto& e : fs::directory_iterator(program)) entries.push_back(e.path().filename().string());
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(entries, (std::vector<std::string>{"libSDL3.so.0", "morvane"}));
            // The usage names where the file would be, as the launcher
            // would choose it.
            if (c.begins[0] == 'u') {
                const std::string settings = writable ? program + "morvane.ini" : home + "/.local/share/Morvane/morvane.ini";
                EXPECT_TRUE(contains(out, "\nThe settings file: " + settings + "\n")) << out;
            }
        }
    }
    fs::permissions(program, fs::perms::owner_all);
}

// Where the X library cannot be loaded (here a broken one found first), an
// X display cannot be asked whether it answers: --play is not refused for
// it and goes on to its next check, the discs.
TEST(LauncherEntry, AnXDisplayThatCannotBeAskedDoesNotStopPlay) {
    const std::string f = fresh_folder("play-unasked-x");
    const std::string program = f + "program/", libraries = f + "libraries/";
    fs::create_directories(program);
    fs::create_directories(libraries);
    copy_program(program);
    write_text(libraries + "libX11.so.6", "");
    const std::string cmd = "cd '" + f + "' && timeout -k 5 60 env -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + f +
                            "' TS_HEADLESS=1 SDL_VIDEO_DRIVER=x11 DISPLAY=:99999 LD_LIBRARY_PATH='" + libraries +
                            "' '" + program + "morvane' --play 2>'" + f + "err.txt'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string err = read_text(f + "err.txt");
    EXPECT_FALSE(contains(err, "cannot start SDL video")) << err;
    EXPECT_TRUE(contains(err, "launcher: disc 1: not set (")) << err;
}

// Neither the program's folder nor a per-user folder: the terminal says
// where settings and data go. (Root writes to a read-only folder anyway.)
TEST(LauncherEntry, TheCurrentFolderIsNamed) {
    const std::string f = fresh_folder("current-folder");
    copy_program(f);
    fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(f.c_str(), W_OK) == 0) {
        fs::permissions(f, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes to a read-only folder";
    }
    const std::string here = fresh_folder("current-folder-here");
    const std::string cmd = "cd '" + here + "' && timeout -k 5 60 env -u HOME -u XDG_DATA_HOME TS_HEADLESS=1 '" + f +
                            "morvane' --play 2>'" + here + "err.txt'";
    std::system(cmd.c_str());
    fs::permissions(f, fs::perms::owner_all);
    const std::string err = read_text(here + "err.txt");
    EXPECT_EQ(err.rfind("[settings] neither the program's folder nor a per-user folder can be used (", 0), 0u) << err;
    EXPECT_TRUE(contains(err, "): the settings file is " + here + "morvane.ini and the data folder (saves, log.txt) " +
                                  here + "userdata\n"))
        << err;
}

// A read-only program folder and a HOME where the per-user folder cannot be
// made (it lies under a file): --help names the file in the current folder,
// the one --play then uses, and makes nothing.
TEST(LauncherEntry, HelpNamesTheFileThatWouldBeUsed) {
    const std::string f = fresh_folder("help-current-folder");
    const std::string program = f + "program/", home = f + "file/home", here = f + "here/";
    fs::create_directories(program);
    fs::create_directories(here);
    write_text(f + "file", "x");
    copy_program(program);
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(program.c_str(), W_OK) == 0) {
        fs::permissions(program, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes to a read-only folder";
    }
    const auto run = [&](const char* arg) {
        const std::string cmd = "cd '" + here + "' && timeout -k 5 60 env -u XDG_DATA_HOME HOME='" + home +
                                "' TS_HEADLESS=1 SDL_VIDEO_DRIVER=offscreen '" + program + "morvane' " + arg +
                                " >'" + f + "out.txt' 2>'" + f + "err.txt'";
        std::system(cmd.c_str());
        return read_text(f + "out.txt") + read_text(f + "err.txt");
    };
    const std::string help = run("--help");
    EXPECT_TRUE(fs::is_empty(here));
    const std::string played = run("--play");
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_TRUE(contains(help, "\nThe settings file: " + here + "morvane.ini\n")) << help;
    EXPECT_TRUE(contains(played, "the settings file is " + here + "morvane.ini and")) << played;
}

// A settings file that could not be used and that a save of this run moved
// aside is told on the terminal when the game starts.
TEST(LauncherEntry, AFileMovedAsideIsTold) {
    const std::string f = fresh_folder("moved-aside");
    write_text(f + "morvane.ini", std::string("\x8F\x00garbage", 9));
    LauncherState state = loaded_state(f);
    ASSERT_TRUE(state.settings_file_bad);
    ::testing::internal::CaptureStderr();
    save_for_play(state);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[settings] " + f + "morvane.ini could not be used: it is kept as " + f +
                       "morvane.ini.bad; to use what it held, mend that in a text editor and rename it to " + f +
                       "morvane.ini\n");
    EXPECT_EQ(read_text(f + "morvane.ini.bad"), std::string("\x8F\x00garbage", 9));
    // A run whose file was usable says nothing.
    LauncherState again = loaded_state(f);
    ::testing::internal::CaptureStderr();
    save_for_play(again);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The reader's message names the path itself: it is given once.
TEST(LauncherEntry, PlayNamesAnUnreadableDiscOnce) {
    const std::string f = fresh_folder("play-unreadable");
    write_text(f + "bad.iso", "not an image");
    const CopyRun unreadable = run_copy(f, {"--play", "--disc1", f + "bad.iso"});
    EXPECT_EQ(unreadable.code, 2);
    const std::string line = unreadable.err.substr(0, unreadable.err.find('\n'));
    EXPECT_EQ(line.rfind("launcher: disc 1: not a Morvane disc image: ", 0), 0u) << line;
    const size_t at = line.find(f + "bad.iso");
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.find(f + "bad.iso", at + 1), std::string::npos) << line;
}

TEST(LauncherEntry, PlayStartsTheGame) {
    const std::string f = fresh_folder("play-game");
    const std::vector<uint8_t> exe = build_pe(game_like_image(0x49B06C));
    const std::string one = make_disc_folder(f, "one", 1, std::string(exe.begin(), exe.end()).c_str());
    // The executable holds zero bytes: write it whole.
    write_text(one + "/GDIMORVA.EXE", std::string(exe.begin(), exe.end()));
    make_disc_folder(f, "two", 2);
    write_text(f + "morvane.ini", "[discs]\ndisc1 = one\ndisc2 = two\n[port]\nrenderer = software\n");
    const CopyRun r = run_copy(f, {"--play"}, {"TS_SCALE=3"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string log = read_text(f + "userdata/log.txt");
    const size_t first = log.find("[launcher] TS_DISC1=" + f + "one\n");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_TRUE(contains(log, "[launcher] TS_DISC2=" + f + "two\n[launcher] TS_DATA_DIR=" + f + "userdata\n"
                              "[launcher] TS_RENDERER=software\n"))
        << log;
    const size_t entered = log.find("[*] entering the program at 0x0049B06C\n");
    EXPECT_NE(entered, std::string::npos) << log;
    EXPECT_LT(first, entered);
    EXPECT_TRUE(contains(read_text(f + "morvane.ini"), "[discs]\ndisc1 = one\ndisc2 = two\n")) << read_text(f + "morvane.ini");

    // A variable already set wins and is logged.
    fs::remove_all(f + "userdata");
    const std::string mine = f + "mine";
    const CopyRun kept = run_copy(f, {"--play"}, {"TS_DATA_DIR=" + mine});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_TRUE(contains(read_text(mine + "/log.txt"),
                         "[launcher] TS_DATA_DIR=" + mine + " (set in the environment; the launcher's \"" + f +
                             "userdata\" is not used)\n"))
        << read_text(mine + "/log.txt");
}

// --play with a settings file that cannot be used: the line, the game
// starts, and the file is left as it was (nothing the player chose in it
// changed). A file that cannot be written is said on the terminal and the
// game still starts.
TEST(LauncherEntry, PlayKeepsUnusableSettingsFiles) {
    const std::string f = fresh_folder("play-unusable");
    make_game_discs(f);
    const std::string path = f + "morvane.ini";
    const std::string random_bytes("\x8F\x00\x13[x\xFF\x02=\x91\n\x7F\xC3", 12);
    constexpr uintmax_t HUGE_SIZE = uintmax_t{3} << 30;  // sparse: no disk is filled
    for (const char* kind : {"random", "folder", "unreadable", "huge"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(path);
        const std::string kind_name = kind;
        if (kind_name == "folder") {
            fs::create_directories(path + "/inside");
        } else if (kind_name == "huge") {
            write_text(path, "");
            fs::resize_file(path, HUGE_SIZE);
        } else {
            write_text(path, kind_name == "random" ? random_bytes : "[port]\nscale = 3\n");
            if (kind_name == "unreadable") {
                fs::permissions(path, fs::perms::none);
                if (access(path.c_str(), R_OK) == 0) continue;  // this user reads it anyway
            }
        }
        const char* reason = kind_name == "random"   ? "not text"
                             : kind_name == "folder" ? "not a file"
                             : kind_name == "huge"   ? "larger than 1 MiB, too large for a settings file"
                                                     : "no permission to read it";
        const CopyRun r = run_copy(f, {"--play", "--disc1=one", "--disc2=two"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "[settings] " + path + ": " + reason +
                             "; the defaults are used and the file is kept as it is (--play writes no settings over "
                             "it): mend it in a text editor, or move it away to have a new one written\n");
        EXPECT_TRUE(contains(read_text(f + "userdata/log.txt"), "[*] entering the program at 0x0049B06C\n"));
        EXPECT_FALSE(fs::exists(path + ".bad"));
        if (kind_name == "folder") {
            EXPECT_TRUE(fs::exists(path + "/inside"));
        } else if (kind_name == "huge") {
            EXPECT_EQ(fs::file_size(path), HUGE_SIZE);
        } else {
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(read_text(path), kind_name == "random" ? random_bytes : "[port]\nscale = 3\n");
        }
    }

    // A read-only file is left as it is; play goes on, and one line says
    // the settings are not saved.
    fs::remove_all(path);
    const std::string text = "[discs]\ndisc1 = one\ndisc2 = two\n";
    write_text(path, text);
    fs::permissions(path, fs::perms::owner_read);
    const CopyRun r = run_copy(f, {"--play", "--data=elsewhere"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "[settings] " + path + " is read-only: it is left as it is and the settings are not saved; to save them, make it writable for you (for a file of yours: chmod u+w " + path + ")\n");
    EXPECT_TRUE(contains(read_text(f + "elsewhere/log.txt"), "[*] entering the program at 0x0049B06C\n"));
    EXPECT_EQ(read_text(path), text);
}

}  // namespace
}  // namespace launcher
