// The disc checks of one row, the exchange of rows and the assignment of a
// new image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "launcher/disc_rows.h"
#include "launcher/tests/launcher_fixture.h"

namespace launcher {
namespace {

using namespace launcher_test;

// Checks how a disc row judges an image, how two rows trade places and where a newly chosen image
// lands, using disc folders and cue sheets made in a folder per test. The fixture sets the digest
// of the accepted release to that of the text "MZ synthetic", so a made disc 1 is accepted only if
// its GDIMORVA.EXE holds that text. The tests then compare codes, disc numbers, paths and messages
// word for word, so a change of wording in the launcher must be made here too.
class DiscRowsTest : public ::testing::Test {
  protected:
    void SetUp() override { set_release_exe_sha256_for_tests(sha256_hex("MZ synthetic")); }
    // The digest is kept outside the fixture object, so it is cleared here to keep it from
    // reaching tests that run later in the same process.
    void TearDown() override { set_release_exe_sha256_for_tests(""); }
};

TEST_F(DiscRowsTest, StatusTable) {
    const std::string f = fresh_folder("status");
    write_text(f + "bare.bin", std::string(4096, '\0'));
    const std::string both = make_disc_folder(f, "both", 1);
    // The folder already has the marker of disc 1; with a second one the disc number is ambiguous,
    // and the row reports disc 0.
    write_text(both + "/DATA/2CD.ID", "2");
    std::filesystem::create_directories(f + "neither/DATA");
    const std::string exe_folder = make_disc_folder(f, "exefolder", 1, nullptr);
    // A folder takes the executable's name, which must give a different message from having no
    // such entry.
    std::filesystem::create_directories(exe_folder + "/GDIMORVA.EXE");
    // The content is that of another release on purpose: where the permissions do not stop the
    // read, the digest still differs, so the code stays DISC_ROW_WRONG_EDITION and only the
    // message changes.
    const std::string unreadable = make_disc_folder(f, "unreadable", 1, "MZ another release");
    std::filesystem::permissions(unreadable + "/GDIMORVA.EXE", std::filesystem::perms::none);
    const bool readable_anyway = access((unreadable + "/GDIMORVA.EXE").c_str(), R_OK) == 0;  // so for root
    write_text(f + "broken.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // Each text that says what is wrong ends with what to do.
    const std::string see = "; see \"Telling whether a disc is the one it takes\" in the README";
    const std::string make_again =
        "; choose a .cue, .iso or folder made from a Morvane disc (see \"Turning the discs into files\" in the README)";
    // A disc of 0 means that no disc number was established. A wrong edition still reports disc 1,
    // since the marker is read even when the executable is refused.
    const struct {
        std::string path;
        int32_t code, disc;
        std::string message;
    } cases[] = {
        {"", DISC_ROW_NOT_SET, 0, "not set"},
        {f + "missing.cue", DISC_ROW_NOT_FOUND, 0, "file not found: choose the image again where it is now"},
        {f + "bare.bin", DISC_ROW_NOT_A_DISC, 0, "not a Morvane disc image: "},
        {both, DISC_ROW_NOT_A_DISC, 0, "not a Morvane disc: it holds both disc markers" + see},
        {f + "neither", DISC_ROW_NOT_A_DISC, 0, "not a Morvane disc: no DATA\\1CD.ID or DATA\\2CD.ID" + see},
        {make_disc_folder(f, "noexe", 1, nullptr), DISC_ROW_WRONG_EDITION, 1,
         "wrong edition: this port supports the European English release (no GDIMORVA.EXE in the disc's top "
         "folder)" + see},
        {exe_folder, DISC_ROW_WRONG_EDITION, 1,
         "wrong edition: this port supports the European English release (GDIMORVA.EXE in the disc's top folder is "
         "a folder)" + see},
        {unreadable, DISC_ROW_WRONG_EDITION, 1,
         (readable_anyway ? "wrong edition: this port supports the European English release"
                          : "wrong edition: this port supports the European English release (GDIMORVA.EXE on the "
                            "disc cannot be read)") +
             see},
        // A sheet whose track file is gone: nothing is said of the disc.
        {f + "broken.cue", DISC_ROW_NOT_A_DISC, 0,
         "the cue sheet names a missing file: " + f +
             "gone.bin; keep the .bin beside the .cue under the name its FILE line gives, or fix that line to name "
             "the .bin"},
        {make_disc_folder(f, "other", 1, "MZ another release"), DISC_ROW_WRONG_EDITION, 1,
         "wrong edition: this port supports the European English release" + see},
        {make_disc_folder(f, "one", 1), DISC_ROW_FOUND_NO_MUSIC, 1, "found, no music (.iso or no audio tracks)"},
        {make_disc_folder(f, "two", 2, nullptr), DISC_ROW_FOUND_NO_MUSIC, 2,
         "found, no music (.iso or no audio tracks)"},
        {make_music_cue(f, "music", 1, "MZ synthetic"), DISC_ROW_FOUND, 1, "found"},
    };
    for (const auto& c : cases) {
        const DiscRowStatus s = check_disc_row(c.path);
        EXPECT_EQ(s.code, c.code) << c.path << ": " << s.message;
        EXPECT_EQ(s.disc, c.disc) << c.path;
        // A trailing space marks an expected text that is only the beginning, as for bare.bin; the
        // other texts must match whole.
        if (c.code == DISC_ROW_NOT_A_DISC && c.message.back() == ' ') {
            // The reader's own explanation follows.
            EXPECT_EQ(s.message.rfind(c.message, 0), 0u) << s.message;
            // Strictly greater, so that at least one character of explanation stands between the
            // beginning and the closing advice.
            EXPECT_GT(s.message.size(), c.message.size() + make_again.size()) << s.message;
            EXPECT_EQ(s.message.substr(s.message.size() - make_again.size()), make_again) << s.message;
        } else {
            EXPECT_EQ(s.message, c.message) << c.path;
        }
    }
    // Without a digest in the build, any disc 1 whose executable hashes passes.
    set_release_exe_sha256_for_tests("");
    // This folder was refused in the table for its digest alone; noexe stays refused because it
    // has no executable to hash.
    EXPECT_EQ(check_disc_row(f + "other").code, DISC_ROW_FOUND_NO_MUSIC);
    EXPECT_EQ(check_disc_row(f + "noexe").code, DISC_ROW_WRONG_EDITION);
}

TEST_F(DiscRowsTest, ExchangeTable) {
    const std::string f = fresh_folder("exchange");
    // The index is the disc number, with 0 for a folder that holds no disc, so the numbers in the
    // table pick paths directly.
    const std::string paths[3] = {f + "none", make_disc_folder(f, "d1", 1), make_disc_folder(f, "d2", 2)};
    // The folder must exist, though empty: a missing path would give DISC_ROW_NOT_FOUND instead of
    // DISC_ROW_NOT_A_DISC.
    std::filesystem::create_directories(f + "none");
    // Rows trade places when that brings a disc to its own row: 2,0 becomes 0,2, leaving the empty
    // folder in row 1. With 1,1 or 2,2 a trade gains nothing, and the copy in the wrong row gets
    // DISC_ROW_WRONG_DISC.
    const struct {
        int found0, found1;  // discs in row 1 and row 2 before
        int row0, row1;      // discs whose paths end in each row
        int32_t code0, code1;
    } cases[] = {
        {2, 1, 1, 2, DISC_ROW_FOUND_NO_MUSIC, DISC_ROW_FOUND_NO_MUSIC},
        {2, 0, 0, 2, DISC_ROW_NOT_A_DISC, DISC_ROW_FOUND_NO_MUSIC},
        {0, 1, 1, 0, DISC_ROW_FOUND_NO_MUSIC, DISC_ROW_NOT_A_DISC},
        {1, 1, 1, 1, DISC_ROW_FOUND_NO_MUSIC, DISC_ROW_WRONG_DISC},
        {2, 2, 2, 2, DISC_ROW_WRONG_DISC, DISC_ROW_FOUND_NO_MUSIC},
        {1, 2, 1, 2, DISC_ROW_FOUND_NO_MUSIC, DISC_ROW_FOUND_NO_MUSIC},
    };
    for (const auto& c : cases) {
        DiscRows rows{};
        rows.path[0] = paths[c.found0];
        rows.path[1] = paths[c.found1];
        check_disc_rows(rows, true);
        const std::string what = std::to_string(c.found0) + "," + std::to_string(c.found1);
        EXPECT_EQ(rows.path[0], paths[c.row0]) << what;
        EXPECT_EQ(rows.path[1], paths[c.row1]) << what;
        EXPECT_EQ(rows.status[0].code, c.code0) << what;
        EXPECT_EQ(rows.status[1].code, c.code1) << what;
    }
    DiscRows twice{};
    twice.path[0] = twice.path[1] = paths[1];
    check_disc_rows(twice, true);
    // The refused row still tells which disc it found.
    EXPECT_EQ(twice.status[1].disc, 1);
    EXPECT_EQ(twice.status[1].message,
              "wrong disc: this is disc 1, like the other row (two copies of the same disc): choose disc 2 for this "
              "row");
}

TEST_F(DiscRowsTest, AssignPutsAnImageInItsOwnRow) {
    const std::string f = fresh_folder("assign");
    const std::string one = make_disc_folder(f, "d1", 1), two = make_disc_folder(f, "d2", 2);
    // A second disc 2 under another path, so that replacing it shows in the row's path.
    const std::string old_two = make_disc_folder(f, "old2", 2);
    DiscRows rows{};
    rows.path[0] = one;
    rows.path[1] = old_two;
    std::string note;
    // Index 0 is the row of disc 1, but the image is disc 2: it must replace old_two at index 1
    // and leave index 0 alone.
    assign_disc_image(rows, 0, two, &note);
    EXPECT_EQ(rows.path[0], one);
    EXPECT_EQ(rows.path[1], two);
    EXPECT_EQ(note, "That image is disc 2: moved to the disc 2 row.");
    // No check ran on these rows beforehand, so this status comes from the assignment, which
    // covers the untouched row too.
    EXPECT_EQ(rows.status[0].code, DISC_ROW_FOUND_NO_MUSIC);

    // A marker text: it must survive an assignment that moves nothing.
    note = "kept";
    std::filesystem::create_directories(f + "junk");
    // Junk has no disc number to direct it elsewhere, so it stays in the row asked for and
    // replaces the valid disc 2 there.
    assign_disc_image(rows, 1, f + "junk", &note);
    EXPECT_EQ(note, "kept");
    EXPECT_EQ(rows.path[0], one);
    EXPECT_EQ(rows.path[1], f + "junk");
    EXPECT_EQ(rows.status[1].code, DISC_ROW_NOT_A_DISC);
    EXPECT_EQ(rows.status[0].code, DISC_ROW_FOUND_NO_MUSIC);
    assign_disc_image(rows, 1, one, nullptr);  // no output: nothing to write
    // Disc 1 was aimed at the other row; its own row already held this same path and must still
    // hold it.
    EXPECT_EQ(rows.path[0], one);
}

}  // namespace
}  // namespace launcher
