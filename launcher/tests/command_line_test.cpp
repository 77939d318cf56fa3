// The program's command line on each route (the launcher, the TS_DISC
// route, an executable's path): --version, a first word that cannot be the
// executable, the words a route does not read, and a pair of discs given
// the wrong way round.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <vector>

#include "launcher/tests/launcher_fixture.h"
#include "tests/pe_builder.h"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace launcher_test;

struct ProgramOutcome {
    int code;
    std::string out, err;
};

// The program copied into `folder`, run there with a clean TS_ environment
// and no window a person could see.
ProgramOutcome run_in(const std::string& folder, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
    copy_program(folder);
    const std::string out = folder + "stdout.txt", err = folder + "stderr.txt";
    std::string cmd = "cd '" + folder + "' && timeout -k 5 120 env";
    for (const char* v : {"TS_DISC1", "TS_DISC2", "TS_DATA_DIR", "TS_WRITE_ROOT", "TS_READ_ROOTS", "TS_RENDERER"})
        cmd += std::string(" -u ") + v;
    cmd += " TS_HEADLESS=1 SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy";
    for (const std::string& e : env) cmd += " '" + e + "'";
    cmd += " ./morvane";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    ProgramOutcome r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read_text(out), read_text(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Two discs the game starts from (disc 1 holds a synthetic executable).
void make_game_discs(const std::string& folder) {
    const std::vector<uint8_t> exe = build_pe(game_like_image(0x49B06C));
    const std::string one = make_disc_folder(folder, "one", 1);
    write_text(one + "/GDIMORVA.EXE", std::string(exe.begin(), exe.end()));
    make_disc_folder(folder, "two", 2);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Words answered at once, and first words that cannot be the executable:
// each case's exit code, its whole stdout (or how it begins) and stderr;
// nothing is written.
TEST(CommandLine, VersionHelpAndFirstWordsThatAreNoExecutable) {
    const std::string f = fresh_folder("command-line");
    make_game_discs(f);
    write_text(f + "disc.ISO", "any bytes");
    const std::string discs = "TS_DISC1=" + f + "one";
    const std::string usage = "usage: ./morvane [--play]";
    const std::string hint = " (run with --help for the options)\n";
    const struct {
        std::vector<std::string> args, env;
        int code;
        std::string out, err;  // out: how it begins
    } cases[] = {
        {{"--version"}, {}, 0, "Morvane port " MORVANE_VERSION, ""},
        {{"--play", "--disc1", "x", "--version"}, {}, 0, "Morvane port " MORVANE_VERSION, ""},
        {{"--version"}, {discs}, 0, "Morvane port " MORVANE_VERSION, ""},
        // A late --help is read on the TS_DISC route too; a value is no query.
        {{"--run", "--help"}, {discs}, 0, usage, ""},
        {{"--play", "--disc1", "--version"}, {}, 2, "",
         "launcher: disc 1: file not found: choose the image again where it is now (" + f + "--version)\n"},
        {{"help"}, {}, 2, "", "morvane: \"help\" is no option and no file: run with --help for the options\n"},
        {{"help", "--run"}, {discs}, 2, "", "morvane: \"help\" is no option and no file: run with --help for the options\n"},
        {{"disc1.cue", "--run"}, {}, 2, "",
         "morvane: \"disc1.cue\" is a disc image, not the game's executable: give it as --disc1 PATH" + hint},
        {{f + "disc.ISO"}, {}, 2, "",
         "morvane: \"" + f + "disc.ISO\" is a disc image, not the game's executable: give it as --disc1 PATH" + hint},
        {{f + "one"}, {}, 2, "",
         "morvane: \"" + f + "one\" is a folder, not the game's executable: give a disc folder as --disc1 PATH" +
             hint},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        for (const std::string& e : c.env) what += "[" + e + "] ";
        SCOPED_TRACE(what);
        const ProgramOutcome r = run_in(f, c.args, c.env);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        if (c.out.empty()) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(f + "morvane.ini"));
        EXPECT_FALSE(fs::exists(f + "userdata"));
        EXPECT_FALSE(fs::exists(f + "sandbox"));
    }
}

// With TS_DISC1 and TS_DISC2 set there is no launcher: --play enters the
// game as --run does, and every word the route does not read is named.
TEST(CommandLine, TheDiscRouteTakesPlayAndNamesWhatItDoesNotRead) {
    const std::string f = fresh_folder("disc-route");
    make_game_discs(f);
    const std::vector<std::string> env = {"TS_DISC1=" + f + "one", "TS_DISC2=" + f + "two", "TS_RENDERER=software"};
    ProgramOutcome r = run_in(f, {"--play", "--bogus", "--disc1", "x.cue", "--data=saves", "--watch", "0x401000", "stray"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string because = " not used: TS_DISC1 is set, so the launcher does not read its options ";
    for (const std::string& line : {
             std::string("[*] unknown option \"--bogus\" ignored (run with --help for the options)\n"),
             "[*] --disc1 \"x.cue\"" + because + "(disc 1 comes from TS_DISC1)\n",
             "[*] --data \"saves\"" + because + "(the data folder comes from TS_DATA_DIR)\n",
             std::string("[trace] --watch needs a build with tracing, which this port does not have; the option is "
                         "ignored\n"),
             std::string("[*] argument \"stray\" ignored (run with --help for the options)\n"),
             std::string("[*] entering the program at 0x0049B06C\n"),
         })
        EXPECT_TRUE(contains(r.err, line)) << line << "in:\n" << r.err;
    EXPECT_FALSE(contains(r.err, "0x401000")) << r.err;  // the trace option's value is its own

    // Without --play or --run the game is only loaded; a value option at the
    // end is named alone.
    r = run_in(f, {"--disc2"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] --disc2" + because + "(disc 2 comes from TS_DISC2)\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] ready; pass --run to enter the program at 0x0049B06C\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "entering the program")) << r.err;

    // The same words after an executable's path.
    r = run_in(f, {f + "one/GDIMORVA.EXE", "--data", "d"}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] --data \"d\" not used: an executable's path is given, so the launcher does not "
                                "read its options (the data folder comes from TS_DATA_DIR)\n"))
        << r.err;
}

// Images given in each other's rows are exchanged, and that is said: the
// lines after it name each path under the disc it is.
TEST(CommandLine, ASwappedPairIsTold) {
    const std::string f = fresh_folder("swapped");
    const std::string one = make_disc_folder(f, "one", 1), two = make_disc_folder(f, "two", 2);
    const struct {
        std::string disc1, disc2, note;
    } cases[] = {
        {one, two, ""},
        {f + "gone", one, "the image given as disc 2 is disc 1: the rows were exchanged"},
        {two, "", "the image given as disc 1 is disc 2: the rows were exchanged"},
        {two, one, "the images given as disc 1 and disc 2 are each other's: the rows were exchanged"},
        {one, one, ""},  // two copies of disc 1 stay where they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc1 + " / " + c.disc2);
        EXPECT_EQ(loaded_state(f, c.disc1, c.disc2).rows_note, c.note);
    }

    const ProgramOutcome r = run_in(f, {"--play", "--disc1", f + "gone", "--disc2", one});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "[launcher] the image given as disc 2 is disc 1: the rows were exchanged\n"
                     "launcher: disc 2: file not found: choose the image again where it is now (" + f + "gone)\n");
}

}  // namespace
}  // namespace launcher
