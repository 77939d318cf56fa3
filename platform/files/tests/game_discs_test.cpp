// Disc mode: opening the two discs and their refusals, lookups across the
// discs and the sandbox, the disc switch, disc streams and whole-file reads.
#include "platform/files/tests/file_model_fixture.h"

#include <sys/stat.h>

#include <string>

#include "platform/files/disc_text.h"
#include "tests/guest_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

// The change callback takes no argument, so its count has to live outside the fixture; SetUp sets
// it back to zero.
int change_calls;
void count_change() { ++change_calls; }

// Disc 1 a folder, disc 2 an ISO image.
class DiscModeTest : public FileModelTest {
protected:
    // Builds the discs and the settings but opens nothing, so a test can still change a setting
    // before it calls open_discs.
    void SetUp() override
    {
        FileModelTest::SetUp();
        change_calls = 0;
        make_dirs(dir / "disc1/DATA/GAME");
        write_file(dir / "disc1/DATA/1CD.ID", "1");
        write_file(dir / "disc1/DATA/ONE.DAT", "one");
        // FULL.ID and the save below it are on the disc so that the lookups can be seen to pass
        // over files that really exist.
        write_file(dir / "disc1/DATA/FULL.ID", "full");
        write_file(dir / "disc1/DATA/GAME/GAME1.DAT", "not a save");
        write_file(dir / "disc1/GDIMORVA.EXE", pattern_bytes(10000, 3));
        write_file(dir / "disc1/EMPTY.DAT", "");
        // The image's names carry the ISO version suffix ";1", while lookups ask for them without
        // it. X.DAT, at 70000 bytes, runs over 35 sectors of 2048 bytes.
        const IsoImage iso = build_iso(iso_dir("", {iso_dir("DATA", {
                                                       iso_file("2CD.ID;1", "2"),
                                                       iso_file("X.DAT;1", pattern_bytes(70000, 9)),
                                                   })}));
        write_file(dir / "disc2.iso", iso.bytes);
        set_env("TS_DISC1", dir / "disc1");
        set_env("TS_DISC2", dir / "disc2.iso");
        set_env("TS_WRITE_ROOT", dir / "sandbox");
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void open_discs()
    {
        capture_stderr_begin();
        opened = open_game_discs();
        if (opened == 1) init_file_roots(nullptr);
        // The capture ends before the check, so stderr is restored and the failure message can
        // show what was printed.
        log = capture_stderr_end();
        ASSERT_EQ(opened, 1) << log;
    }
    int opened = 0;
    std::string log;
};

// Leaves init_file_roots out, so the text holds just what opening the discs printed.
std::string open_discs_error(int* result)
{
    capture_stderr_begin();
    *result = open_game_discs();
    return capture_stderr_end();
}

}  // namespace

TEST_F(DiscModeTest, OpensBothDiscsAndHasNoReadRoots)
{
    // Read roots are for a run without discs: the setting is named, not used.
    make_dirs(dir / "extra");
    set_env("TS_READ_ROOTS", dir / "extra");
    open_discs();
    // The slash binds tighter than the plus, and the adjacent literals join first, so the rest of
    // the message is simply text that follows the folder's path.
    EXPECT_NE(log.find("[settings] TS_READ_ROOTS=\"" + dir / "extra\" not understood (expected read roots only "
                       "without discs); the folders are not read; the discs are\n"),
        std::string::npos)
        << log;
    // A folder has no track list and reports 0 tracks; a plain ISO counts as one.
    EXPECT_NE(log.find("[files] disc 1: " + dir / "disc1 (0 tracks)\n[files] disc 2: " + dir / "disc2.iso (1 track)\n"),
        std::string::npos)
        << log;
    EXPECT_TRUE(disc_mode());
    EXPECT_EQ(read_root_count(), 0);
    EXPECT_EQ(open_game_discs(), 1);  // already open
    // Starts at a value that names no disc, to show that the call below stores the number.
    int number = -1;
    EXPECT_EQ(active_disc_image(&number, nullptr), game_disc(1));
    EXPECT_EQ(number, 1);
}

TEST_F(DiscModeTest, RefusalsNameTheDiscAndLeaveNothingOpen)
{
    make_dirs(dir / "blank");
    // At 40000 bytes the file reaches past sector 16, which starts at byte 32768, so the reader
    // finds wrong content there and not a short file.
    write_file(dir / "junk.iso", std::string(40000, 'j'));
    // Seventeen sectors, with the last, sector 16, holding only a set terminator: type 255,
    // "CD001", version 1. The volume descriptors are valid but end before a primary one.
    std::string terminator(17 * 2048, '\0');
    // The literal is split after \xFF because the C of "CD001" would otherwise be read as another
    // hex digit.
    terminator.replace(16 * 2048, 7, "\xFF" "CD001\x01");
    write_file(dir / "terminator.iso", terminator);
    write_file(dir / "disc.bin", "b");
    // A path whose reader's text ("... at sector 16 of PATH") fills the
    // reader's buffer to its last byte.
    const std::string sentence = "not an ISO 9660 image: no CD001 volume descriptor at sector 16 of ";
    const std::string folder = std::string(200, 'f');
    // What remains for the file name: the buffer less its terminator, the sentence, the folder's
    // path and one slash.
    const size_t rest = DISC_ERROR_SIZE - 1 - sentence.size() - (dir / folder).size() - 1;
    // Four characters go to ".iso", and at least one must be left for the name before it; a
    // smaller remainder would make the unsigned subtraction below wrap.
    ASSERT_GT(rest, 4u);
    make_dirs(dir / folder);
    const std::string full = dir / (folder + "/" + std::string(rest - 4, 'n') + ".iso");
    ASSERT_EQ(sentence.size() + full.size(), DISC_ERROR_SIZE - 1);
    write_file(full, std::string(40000, 'j'));
    // Opening a pipe for reading waits for a writer, and there is none here, so the refusal has to
    // come from the file's type.
    ASSERT_EQ(mkfifo((dir / "pipe.cue").c_str(), 0600), 0);
    write_file(dir / "disc.chd", "c");
    // The sheet itself is well formed; only the .bin it names does not exist.
    write_file(dir / "lost.cue", "FILE \"none.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    // Each line ends with what to do; a text of the reader's that names its
    // own remedy keeps it alone.
    const std::string make_one = " (see \"Turning the discs into files\" in the README)\n";
    const std::string make_disc1 = "; set TS_DISC1 to a .cue, .iso or folder made from disc 1" + make_one;
    // The message is the whole fatal line with its newline, so a change to the wording of a
    // refusal must be made here too.
    struct Case {
        std::string disc1, disc2, message;
    } cases[] = {
        {dir / "disc1", "",
            "FATAL: TS_DISC1 is set but TS_DISC2 is not: the game needs both discs; set TS_DISC2 to disc 2's .cue, "
            ".iso or folder\n"},
        // The path is named once.
        {dir / "nowhere.cue", dir / "disc2.iso",
            "FATAL: TS_DISC1: cannot open " + dir / "nowhere.cue: no such file or directory; set TS_DISC1 to the "
                                                 "image where it is now\n"},
        {dir / "disc1", dir / "nowhere.iso",
            "FATAL: TS_DISC2: cannot open " + dir / "nowhere.iso: no such file or directory; set TS_DISC2 to the "
                                                 "image where it is now\n"},
        {dir / "pipe.cue", dir / "disc2.iso",
            "FATAL: TS_DISC1: cannot open " + dir / "pipe.cue: not a regular file or a folder" + make_disc1},
        {dir / "disc.bin", dir / "disc2.iso",
            "FATAL: TS_DISC1: cannot open " + dir / "disc.bin: a bare .bin cannot be read: open the .cue sheet that "
                                                 "goes with it\n"},
        {dir / "disc1", dir / "disc.chd",
            "FATAL: TS_DISC2: cannot open " + dir / "disc.chd: unsupported disc image format: unpack or convert it "
                                                 "to .cue/.bin or .iso\n"},
        {dir / "lost.cue", dir / "disc2.iso",
            "FATAL: TS_DISC1: cannot open " + dir / "lost.cue: cue names a missing file: " + dir / "none.bin" +
                "; keep the .bin beside the .cue under the name its FILE line gives, or fix that line to name the "
                ".bin\n"},
        // A sentence of the reader's that runs into the path still ends.
        {dir / "junk.iso", dir / "disc2.iso",
            "FATAL: TS_DISC1: cannot open " + dir / "junk.iso: not an ISO 9660 image: no CD001 volume descriptor at "
                                                 "sector 16 of the image" + make_disc1},
        {full, dir / "disc2.iso", "FATAL: TS_DISC1: cannot open " + full + ": " + sentence + "the image" + make_disc1},
        {dir / "disc1", dir / "terminator.iso",
            "FATAL: TS_DISC2: cannot open " + dir / "terminator.iso: not an ISO 9660 image: no primary volume "
                                                 "descriptor in the image; set TS_DISC2 to a .cue, .iso or folder "
                                                 "made from disc 2" + make_one},
        {dir / "disc2.iso", dir / "disc1",
            "FATAL: TS_DISC1: " + dir / "disc2.iso is not disc 1 of the game (DATA\\1CD.ID is missing, it holds the "
                                        "other disc's marker); set TS_DISC1 to disc 1's .cue, .iso or folder\n"},
        {dir / "disc1", dir / "blank",
            "FATAL: TS_DISC2: " + dir / "blank is not disc 2 of the game (DATA\\2CD.ID is missing); set TS_DISC2 to "
                                    "disc 2's .cue, .iso or folder\n"},
        {dir / "disc1", dir / "disc1",
            "FATAL: TS_DISC2: " + dir / "disc1 is not disc 2 of the game (DATA\\2CD.ID is missing, it holds the other "
                                    "disc's marker); set TS_DISC2 to disc 2's .cue, .iso or folder\n"},
    };
    for (const Case& c : cases) {
        set_env("TS_DISC1", c.disc1);
        set_env("TS_DISC2", c.disc2);
        // Starts at 0, the result for a run without discs, so -1 can only come from the call.
        int result = 0;
        const std::string text = open_discs_error(&result);
        EXPECT_EQ(result, -1) << c.message;
        // At most disc 1's line before it, then the one fatal line.
        const size_t fatal = text.find("FATAL: ");
        EXPECT_EQ(text.compare(fatal, c.message.size(), c.message), 0) << text;
        // The first newline after the fatal text is also the last character, so the refusal is a
        // single line with nothing printed after it.
        EXPECT_EQ(text.find('\n', fatal), text.size() - 1) << text;
        // Holds also where disc 1 opened well and disc 2 was refused: the first disc must be
        // closed again, or the next case would find it open.
        EXPECT_FALSE(disc_mode());
        EXPECT_EQ(game_disc(1), nullptr);
    }
    set_env("TS_DISC1", "");
    int result = 0;
    EXPECT_EQ(open_discs_error(&result), "");
    EXPECT_EQ(result, 0);  // no-disc mode, whatever TS_DISC2 holds
}

TEST_F(DiscModeTest, ActiveDiscFromTheSetting)
{
    // The value must be exactly 1 or 2. "2x" is refused whole and not read as 2, while an empty or
    // unset value takes the default without a note.
    struct Case {
        const char* value;
        int active;
        bool noted;
    } cases[] = {{"2x", 1, true}, {"2", 2, false}, {"1", 1, false}, {"", 1, false}, {nullptr, 1, false},
                 {"x2", 1, true}, {"3", 1, true}};
    for (const Case& c : cases) {
        // Each round needs a fresh start, because open_game_discs returns 1 at once while discs
        // are open and would not show the effect of a new setting.
        clear_file_settings();
        SetUp();
        if (c.value) set_env("TS_DISC_ACTIVE", c.value);
        open_discs();
        EXPECT_EQ(active_disc(), c.active) << (c.value ? c.value : "unset");
        const std::string note = "[settings] TS_DISC_ACTIVE=\"" + std::string(c.value ? c.value : "") +
                                 "\" not understood (expected 1 or 2); the default applies\n";
        // Checks both directions: the note appears for a refused value and stays away for an
        // accepted one.
        EXPECT_EQ(log.find(note) != std::string::npos, c.noted) << log;
    }
}

TEST_F(DiscModeTest, LookupsAcrossSandboxAndDiscs)
{
    open_discs();
    // Under the install prefix the data comes from whichever disc holds it.
    Resolved r = read_path("VARO\\MORVANE\\DATA\\X.DAT");
    // In these results, type 1 is a file, 2 a folder and 0 a name that was not found, with the
    // reason in error.
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.host, "disc2:DATA/X.DAT");
    EXPECT_EQ(r.lookup.disc, 2);
    // The lookup keeps the path as the disc knows it, with the install prefix removed.
    EXPECT_STREQ(r.lookup.path, "DATA\\X.DAT");
    EXPECT_EQ(r.lookup.entry.size, 70000u);

    // The install folder itself (while the sandbox lacks it) is the active disc's root.
    r = read_path("VARO\\MORVANE");
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.host, "disc1:");

    // Saves never come from a disc; the full-install marker never at all.
    r = read_path("VARO\\MORVANE\\DATA\\GAME\\GAME1.DAT");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    // A name that was not found still gets a host text, formed from the active disc and the full
    // guest path with its prefix.
    EXPECT_EQ(r.host, "disc1:VARO/MORVANE/DATA/GAME/GAME1.DAT");
    make_dirs(dir / "sandbox/VARO/MORVANE/DATA");
    // The marker now exists both in the sandbox and on disc 1, and the lookup must still report it
    // missing.
    write_file(dir / "sandbox/VARO/MORVANE/DATA/FULL.ID", "x");
    r = read_path("VARO\\MORVANE\\DATA\\FULL.ID");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    EXPECT_EQ(r.lookup.disc, 0);

    // The sandbox wins over the discs, but never for a marker.
    write_file(dir / "sandbox/VARO/MORVANE/DATA/ONE.DAT", "mine");
    // Both places hold ONE.DAT; the sandbox copy is taken, and a disc number of 0 says that no
    // disc was used.
    r = read_path("VARO\\MORVANE\\DATA\\ONE.DAT");
    EXPECT_EQ(r.host, dir / "sandbox/VARO/MORVANE/DATA/ONE.DAT");
    EXPECT_EQ(r.lookup.disc, 0);
    make_dirs(dir / "sandbox/DATA");
    // A marker tells which disc is in the drive, so a planted copy must not answer for disc 2
    // while disc 1 is active.
    write_file(dir / "sandbox/DATA/2CD.ID", "2");
    r = read_path("DATA\\2CD.ID");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.host, "disc1:DATA/2CD.ID");

    // Errors of missing names follow the discs' folders.
    EXPECT_EQ(read_path("VARO\\MORVANE\\DATA\\NONE.DAT").error, 2u);
    // Here the folder itself is missing, which gives error 3, path not found; above, only the file
    // was, which gives 2.
    EXPECT_EQ(read_path("VARO\\MORVANE\\NODIR\\NONE.DAT").error, 3u);
}

TEST_F(DiscModeTest, AskingTwiceForTheOtherMarkerSwitchesDiscs)
{
    open_discs();
    int number = 0;
    // Registers the callback that the switches below are counted with.
    active_disc_image(&number, count_change);

    request_disc(2);
    // Looking the marker up does not count as a request, nor does it break the pair: the switch
    // comes with the next request_disc.
    EXPECT_EQ(read_path("DATA\\2CD.ID").type, 0);  // the drive holds disc 1
    capture_stderr_begin();
    request_disc(2);
    EXPECT_EQ(capture_stderr_end(), "[disc] active disc 1 -> 2\n");
    EXPECT_EQ(change_calls, 1);
    const Resolved r = read_path("DATA\\2CD.ID");
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.host, "disc2:DATA/2CD.ID");
    // Passing null leaves the registered callback in place, as the count still rises to 2 on the
    // switch back.
    EXPECT_EQ(active_disc_image(&number, nullptr), game_disc(2));
    EXPECT_EQ(number, 2);

    // Marker, another open, marker: no switch.
    request_disc(1);
    // Zero stands for an open of some other file and clears the pending request, so the one after
    // it counts as the first again.
    request_disc(0);
    request_disc(1);
    EXPECT_EQ(active_disc(), 2);
    capture_stderr_begin();
    // The second request in a row for disc 1, and so the one that switches.
    request_disc(1);
    EXPECT_EQ(capture_stderr_end(), "[disc] active disc 2 -> 1\n");
    EXPECT_EQ(active_disc(), 1);
    EXPECT_EQ(change_calls, 2);
    // A number that names no disc is an ordinary open.
    request_disc(7);
    request_disc(7);
    EXPECT_EQ(active_disc(), 1);
}

TEST_F(DiscModeTest, DiscStreamsSeekAndReadWithinTheFile)
{
    open_discs();
    const Resolved r = read_path("VARO\\MORVANE\\DATA\\X.DAT");
    ASSERT_EQ(r.lookup.disc, 2);
    SDL_IOStream* io = open_disc_file_stream(&r.lookup);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(SDL_GetIOSize(io), 70000);
    std::string bytes(70000, '\0');
    EXPECT_EQ(SDL_ReadIO(io, bytes.data(), bytes.size()), 70000u);
    EXPECT_EQ(bytes, pattern_bytes(70000, 9));

    // A refused seek must leave the position alone: it is still 70000, where the full read ended.
    EXPECT_EQ(SDL_SeekIO(io, -1, SDL_IO_SEEK_SET), -1);
    EXPECT_STREQ(SDL_GetError(), "seek before the start of the file");
    EXPECT_EQ(SDL_TellIO(io), 70000);
    // Seeking past the end is allowed, to 70000 + 100. The read there returns no bytes and sets
    // the end-of-file status.
    EXPECT_EQ(SDL_SeekIO(io, 100, SDL_IO_SEEK_END), 70100);
    char c;
    EXPECT_EQ(SDL_ReadIO(io, &c, 1), 0u);
    EXPECT_EQ(SDL_GetIOStatus(io), SDL_IO_STATUS_EOF);
    // Seeking back makes the stream usable again after the end was reached: 70000 - 10 = 69990.
    EXPECT_EQ(SDL_SeekIO(io, -10, SDL_IO_SEEK_END), 69990);
    char tail[32];
    // Asks for 32 bytes with only 10 left, and gets a short read rather than a failure.
    EXPECT_EQ(SDL_ReadIO(io, tail, sizeof tail), 10u);
    EXPECT_EQ(std::string(tail, 10), bytes.substr(69990));
    EXPECT_EQ(SDL_SeekIO(io, INT64_MAX, SDL_IO_SEEK_CUR), -1);  // no wrap-around
    EXPECT_EQ(SDL_WriteIO(io, "x", 1), 0u);                       // disc streams only read
    EXPECT_TRUE(SDL_CloseIO(io));
}

TEST_F(DiscModeTest, WritesCopyDiscFilesIntoTheSandbox)
{
    open_discs();
    Resolved r = write_path("VARO\\MORVANE\\DATA\\X.DAT", true);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.host, dir / "sandbox/VARO/MORVANE/DATA/X.DAT");
    // The disc's content is already in the sandbox when write_path returns, before anything is
    // written.
    EXPECT_EQ(read_host_file(r.host), pattern_bytes(70000, 9));
    // From now on reads find the copy, because the sandbox comes before the discs.
    EXPECT_EQ(read_path("VARO\\MORVANE\\DATA\\X.DAT").host, r.host);

    // A save is created in the sandbox only; the disc's file of that name is not copied.
    r = write_path("VARO\\MORVANE\\DATA\\GAME\\GAME1.DAT", true);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    // The name is reported missing, but host already says where a create would put the file.
    EXPECT_EQ(r.host, dir / "sandbox/VARO/MORVANE/DATA/GAME/GAME1.DAT");
}

TEST_F(DiscModeTest, WholeFilesFromADisc)
{
    open_discs();
    uint64_t size = 12345;
    // The buffer belongs to the caller, who releases it with std::free.
    uint8_t* data = read_entire_disc_file(1, "GDIMORVA.EXE", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 10000u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), pattern_bytes(10000, 3));
    std::free(data);
    // An empty file gives a buffer and a size of 0, so a null result is left to mean failure.
    data = read_entire_disc_file(1, "EMPTY.DAT", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(data);

    size = 12345;
    // The calls below fail for different reasons: a folder, a file that is on the other disc only,
    // and the numbers 0 and 3, just outside the two discs. The named disc alone is searched.
    EXPECT_EQ(read_entire_disc_file(1, "DATA", &size), nullptr);
    EXPECT_EQ(read_entire_disc_file(2, "GDIMORVA.EXE", &size), nullptr);
    EXPECT_EQ(read_entire_disc_file(0, "GDIMORVA.EXE", &size), nullptr);
    EXPECT_EQ(read_entire_disc_file(3, "GDIMORVA.EXE", &size), nullptr);
    // A failed read leaves the caller's size untouched.
    EXPECT_EQ(size, 12345u);
}

TEST_F(FileModelTest, NoDiscModeHasNoActiveDisc)
{
    int number = -1;
    EXPECT_EQ(active_disc_image(&number, nullptr), nullptr);
    // With no disc the number is still written, as 0, so a caller can go by it without testing the
    // pointer.
    EXPECT_EQ(number, 0);
    uint64_t size = 0;
    EXPECT_EQ(read_entire_disc_file(1, "GDIMORVA.EXE", &size), nullptr);
    DiscLookup lookup{};
    // Without discs even a marker's name is simply not found.
    EXPECT_EQ(lookup_on_discs("DATA\\1CD.ID", &lookup), 0);
}
