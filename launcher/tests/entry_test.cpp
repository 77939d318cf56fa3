// The launcher's entry: its command line, its texts, and the program run
// with --play from a copy in a temporary folder (so that its settings file
// lands there).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

#include "launcher/launcher.h"
#include "launcher/tests/launcher_fixture.h"
#include "tests/pe_builder.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace launcher_test;

LauncherArgs parsed(std::vector<const char*> args) {
    args.insert(args.begin(), "morvane");
    return parse_launcher_args(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(LauncherEntry, ParsesItsOptions) {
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
        {{"--disc1x", "--disc2y=1", "--datas", "d"}, false, "", "", "", ""},
        {{"--play=x", "--PLAY", "--run"}, false, "", "", "", ""},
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
    EXPECT_EQ(play_blockers(s), "Disc 2: file not found");
    s = loaded_state(f, f + "gone");
    EXPECT_EQ(play_blockers(s), "Disc 1: file not found");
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
};

// The program, copied into `folder`, run there with a clean TS_ environment.
CopyRun run_copy(const std::string& folder, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}) {
    const std::string exe = folder + "morvane";
    if (!fs::exists(exe)) fs::copy_file(MORVANE_EXE, exe);
    const std::string err = folder + "stderr.txt";
    std::string cmd = "cd '" + folder + "' && timeout -k 5 120 env";
    for (const char* v : {"TS_DISC1", "TS_DISC2", "TS_DATA_DIR", "TS_WRITE_ROOT", "TS_READ_ROOTS", "TS_RENDERER",
                          "TS_KEYMAP", "TS_PADMAP", "TS_PAD", "TS_FPS", "TS_SCALE"})
        cmd += std::string(" -u ") + v;
    cmd += " TS_HEADLESS=1 SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy";
    for (const std::string& e : env) cmd += " '" + e + "'";
    cmd += " ./morvane";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + err + "' >/dev/null";
    const int status = std::system(cmd.c_str());
    CopyRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(err)};
    fs::remove(err);
    return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LauncherEntry, PlayWithoutSettings) {
    const std::string f = fresh_folder("play-nothing");
    const CopyRun r = run_copy(f, {"--play"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind("launcher: disc 1: not set\n", 0), 0u) << r.err;  // before any log line
    EXPECT_FALSE(fs::exists(f + "userdata"));
    EXPECT_FALSE(fs::exists(f + "morvane.ini"));

    const CopyRun missing = run_copy(f, {"--play", "--disc1", make_disc_folder(f, "one", 1), "--disc2=gone"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err.rfind("launcher: disc 2: file not found (" + f + "gone)\n", 0), 0u) << missing.err;

    // The reader's message names the path itself: it is given once.
    write_text(f + "bad.iso", "not an image");
    const CopyRun unreadable = run_copy(f, {"--play", "--disc1", f + "bad.iso"});
    EXPECT_EQ(unreadable.code, 2);
    const std::string line = unreadable.err.substr(0, unreadable.err.find('\n'));
    EXPECT_EQ(line.rfind("launcher: disc 1: not a Morvane disc image: ", 0), 0u) << line;
    const size_t at = line.find(f + "bad.iso");
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.find(f + "bad.iso", at + 1), std::string::npos) << line;

    const CopyRun bad = run_copy(f, {"--disc2"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err.rfind("launcher: --disc2 needs a value\n", 0), 0u) << bad.err;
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

}  // namespace
}  // namespace launcher
