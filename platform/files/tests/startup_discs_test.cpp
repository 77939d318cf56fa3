// The program started on two generated discs: the executable read from disc
// 1, the disc lines and the refusals with their exit codes.
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pe_builder.h"
#include "tests/program_run.h"

using namespace disc_test;

namespace {

// Runs the program with a clean TS_ environment, its sandbox in `dir`, plus `env`.
ProgramRun run_program(const TempDir& dir, const std::vector<std::string>& args, std::vector<std::string> env)
{
    // Placed ahead of the caller's entries, which keep their own order.
    env.insert(env.begin(), "TS_WRITE_ROOT=" + std::string(dir / "sandbox"));
    // The :: is needed: inside this namespace the plain name finds this three-argument wrapper,
    // which hides the global function.
    return ::run_program(args, env);
}

std::vector<uint8_t> game_executable()
{
    // The same address appears as 0x0049B06C in the ready and entering lines the tests expect, so
    // change them together.
    return build_pe(game_like_image(0x49B06C));
}

std::string as_text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The number gives both the marker's name and its content: 1 writes DATA/1CD.ID holding "1". An
// empty executable leaves GDIMORVA.EXE out, which disc 2 and the "noexe" case rely on.
void make_folder_disc(const std::string& root, int number, const std::string& executable)
{
    make_dirs(root + "/DATA");
    write_file(root + "/DATA/" + std::to_string(number) + "CD.ID", std::to_string(number));
    if (!executable.empty()) {
        write_file(root + "/GDIMORVA.EXE", executable);
    }
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(StartupOnDiscs, FolderDiscsReachTheReadyLine)
{
    TempDir dir;
    make_folder_disc(dir / "disc1", 1, as_text(game_executable()));
    make_folder_disc(dir / "disc2", 2, "");
    const ProgramRun r = run_program(dir, {}, {"TS_DISC1=" + dir / "disc1", "TS_DISC2=" + dir / "disc2"});
    EXPECT_EQ(r.code, 0) << r.err;
    // / binds tighter than +, so the text after each disc name is part of the joined operand.
    // Searching for both lines as one string also requires disc 2's line to follow disc 1's
    // directly.
    EXPECT_TRUE(contains(r.err, "[files] disc 1: " + dir / "disc1 (0 tracks)\n[files] disc 2: " + dir / "disc2 (0 tracks)\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "[*] image: 2 sections, span 0x9D000 at guest 0x00400000\n")) << r.err;
    // Without --run the program stops after this line and exits with 0.
    EXPECT_TRUE(contains(r.err, "[*] ready; pass --run to enter the program at 0x0049B06C\n")) << r.err;
}

TEST(StartupOnDiscs, ImageDiscsEnterTheGameWithTheSandbox)
{
    TempDir dir;
    const std::vector<uint8_t> exe = game_executable();
    // The ";1" is the ISO 9660 file version, while messages and folder discs use the bare name.
    // Disc 1 stays a plain .iso and disc 2 becomes a .cue with a .bin, so one start covers both
    // image forms.
    const IsoImage disc1 = build_iso(iso_dir("", {
        iso_dir("DATA", {iso_file("1CD.ID;1", "1")}),
        iso_file("GDIMORVA.EXE;1", as_text(exe)),
    }));
    const IsoImage disc2 = build_iso(iso_dir("", {iso_dir("DATA", {iso_file("2CD.ID;1", "2")})}));
    write_file(dir / "disc1.iso", disc1.bytes);
    write_raw_cue(disc2.bytes, dir / "disc2.cue", dir / "disc2.bin");
    const ProgramRun r = run_program(dir, {"--run"},
        {"TS_DISC1=" + dir / "disc1.iso", "TS_DISC2=" + dir / "disc2.cue", "TS_RENDERER=software"});
    EXPECT_TRUE(contains(r.err, "[files] disc 2: " + dir / "disc2.cue (1 track)\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[files] write sandbox: " + dir / "sandbox\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "[files] read root")) << r.err;
    EXPECT_TRUE(contains(r.err, "[*] entering the program at 0x0049B06C\n")) << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST(StartupOnDiscs, RefusedDiscsEndTheStart)
{
    TempDir dir;
    // These two are good discs. The later cases pair one of them with a bad partner, leave the
    // second out, or swap them, so each expected message has one known cause.
    make_folder_disc(dir / "disc1", 1, as_text(game_executable()));
    make_folder_disc(dir / "disc2", 2, "");
    make_folder_disc(dir / "noexe", 1, "");
    // Begins with the MZ signature, but its 13 bytes are too short for even the 64-byte DOS
    // header, so the file is found and read and then refused as an executable.
    make_folder_disc(dir / "badexe", 1, "MZ not really");
    // missing.bin is never written, so the cue itself can be read and the refusal comes from the
    // file it names.
    write_file(dir / "junk.cue", "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    struct Case {
        std::string disc1, disc2, line;
    } cases[] = {
        {dir / "disc1", "",
         "FATAL: TS_DISC1 is set but TS_DISC2 is not: the game needs both discs; set TS_DISC2 to disc 2's .cue, .iso "
         "or folder\n"},
        {dir / "junk.cue", dir / "disc2",
         "FATAL: TS_DISC1: cannot open " + dir / "junk.cue: cue names a missing file: " + dir / "missing.bin" +
             "; keep the .bin beside the .cue under the name its FILE line gives, or fix that line to name the .bin\n"},
        {dir / "disc2", dir / "disc1", "FATAL: TS_DISC1: " + dir / "disc2 is not disc 1 of the game (DATA\\1CD.ID is "
                                                                      "missing, it holds the other disc's marker); set "
                                                                      "TS_DISC1 to disc 1's .cue, .iso or folder\n"},
        {dir / "noexe", dir / "disc2", "FATAL: cannot read GDIMORVA.EXE from disc 1; see \"Telling whether a disc is the one it takes\" in the README\n"},
        {dir / "badexe", dir / "disc2",
         "FATAL: GDIMORVA.EXE on disc 1 (" + dir / "badexe" +
             ") is not a Windows executable: the image is damaged or holds another program; make disc 1's image "
             "again (see \"Turning the discs into files\" in the README)\n"},
    };
    // The first case passes TS_DISC2 with an empty value, and the expected message treats that as
    // not set. --run is given every time so that a disc wrongly accepted would go on to print the
    // entering line, which must be absent.
    for (const Case& c : cases) {
        const ProgramRun r = run_program(dir, {"--run"}, {"TS_DISC1=" + c.disc1, "TS_DISC2=" + c.disc2});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.line)) << r.err;
        EXPECT_FALSE(contains(r.err, "[*] entering")) << r.err;
    }
}
