// Folder discs: the host tree as a disc, names with version suffixes, the
// nesting limit, and CD-audio tracks found beside the disc folder.
#include "platform/files/disc_image.h"
#include "platform/files/disc_image_internal.h"
#include "platform/files/tests/disc_fixtures.h"
#include "tests/guest_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace disc_test;

namespace {

// The part of a CueTrack that these tests compare, held by value so that one EXPECT_EQ can check a
// whole track list.
struct Track {
    int number;
    int is_audio;
    std::string file;
    uint64_t offset;
    uint64_t length;
    bool operator==(const Track&) const = default;
};

// gtest finds this through argument lookup and uses it to print the tracks when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Track& t)
{
    return out << "{" << t.number << ", " << t.is_audio << ", " << t.file << ", " << t.offset << ", " << t.length
               << "}";
}

// Copies the rows, so the result does not depend on the image staying open. The sector size is
// checked here because Track has no field for it.
std::vector<Track> tracks_of(const DiscImage* image)
{
    std::vector<Track> tracks;
    for (int i = 0; i < disc_image_track_count(image); ++i) {
        const CueTrack& t = image->tracks[i];
        // EXPECT rather than ASSERT: ASSERT returns without a value and would not compile in a
        // function that has a result.
        EXPECT_EQ(t.sector_size, 2352u);
        tracks.push_back(Track{t.number, t.is_audio, t.file, t.byte_offset, t.byte_length});
    }
    return tracks;
}

// Gives each test a fresh folder disc. Its tree mixes plain names with ones the reader has to
// shorten, by dropping the part from ';' on or the trailing dots.
class FolderDiscTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders come first because write_file does not create missing parents.
        make_dirs(disc + "/Data/Sub");
        write_file(disc + "/Data/File.txt", "hello, folder");
        write_file(disc + "/Data/2CD.ID", "2");
        write_file(disc + "/Data/Sub/Deep.bin", pattern_bytes(70000, 4));
        write_file(disc + "/READ.ME;1", "versioned");
        write_file(disc + "/TRAIL..", "dots");
        write_file(disc + "/;hidden", "cut to nothing");
        write_file(disc + "/...", "cut to nothing");
    }
    // Must stay above disc, which is built from it: members are initialised in declaration order.
    TempDir dir;
    std::string disc = dir / "disc";
};

}  // namespace

TEST_F(FolderDiscTest, MirrorsTheHostTree)
{
    ImagePtr image = open_image(disc);
    ASSERT_TRUE(image);
    EXPECT_EQ(disc_image_kind(image.get()), DISC_KIND_DIRECTORY);
    // Together these two reads show that lookup ignores case, takes either slash and accepts a
    // ";1" that the host name does not have.
    EXPECT_EQ(read_disc_file(image.get(), "DATA\\FILE.TXT"), "hello, folder");
    EXPECT_EQ(read_disc_file(image.get(), "data/sub/deep.bin;1"), pattern_bytes(70000, 4));
    EXPECT_EQ(disc_image_disc_number(image.get()), 2);
    EXPECT_EQ(disc_image_track_count(image.get()), 0);

    DiscEntryInfo root{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "", &root));
    std::vector<std::string> names;
    // The comparison below also checks the order of the children, which a host folder listing does
    // not promise.
    for (int i = 0; i < disc_dir_child_count(image.get(), &root); ++i) {
        DiscEntryInfo child{};
        ASSERT_TRUE(disc_dir_child(image.get(), &root, i, &child));
        names.push_back(child.name);
    }
    // Names that cut to nothing are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "READ.ME", "TRAIL"}));

    DiscFile* file = nullptr;
    DiscEntryInfo info{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "DATA/SUB/DEEP.BIN", &info));
    file = disc_file_open(image.get(), &info);
    ASSERT_NE(file, nullptr);
    char buffer[16];
    // 16 bytes are asked for at 69996 but the file ends at 70000, so 4 come back. A read that
    // starts right at the end gives 0, not an error.
    EXPECT_EQ(disc_file_read(file, 69996, buffer, sizeof buffer), 4);
    EXPECT_EQ(disc_file_read(file, 70000, buffer, sizeof buffer), 0);
    disc_file_close(file);
}

// A row's name is the shortened one, so host_name keeps the real file name for the open. It is
// null where the two agree, as for Data.
TEST_F(FolderDiscTest, SuffixedNamesOpenThroughTheirHostNames)
{
    ImagePtr image = open_image(disc);
    ASSERT_TRUE(image);
    EXPECT_EQ(read_disc_file(image.get(), "READ.ME"), "versioned");
    EXPECT_EQ(read_disc_file(image.get(), "read.me;1"), "versioned");
    EXPECT_EQ(read_disc_file(image.get(), "TRAIL"), "dots");
    DiscEntryInfo info{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "READ.ME", &info));
    EXPECT_STREQ(image->files[info.index].host_name, "READ.ME;1");
    ASSERT_TRUE(disc_image_lookup(image.get(), "DATA", &info));
    EXPECT_EQ(image->files[info.index].host_name, nullptr);
}

// A '\\' in a host name would turn into a separator on the way back to the
// host: such names are not on the disc, so no row reads outside it.
TEST_F(FolderDiscTest, HostNamesWithABackslashAreLeftOut)
{
    write_file(dir / "outside.txt", "outside");
    // To the host this is a single file name inside the disc folder; taken as a path it would lead
    // to the outside.txt written above.
    write_file(disc + "/..\\outside.txt", "inside");
    write_file(disc + "/Data/A\\B", "inside");
    ImagePtr image = open_image(disc);
    ASSERT_TRUE(image);
    // Goes through the rows directly, so names below the root are covered too, such as the one in
    // Data.
    for (int row = 0; row < image->file_count; ++row)
        EXPECT_EQ(std::strchr(image->files[row].name, '\\'), nullptr) << image->files[row].name;
    DiscEntryInfo info{};
    EXPECT_FALSE(disc_image_lookup(image.get(), "..\\outside.txt", &info));
    // A backslash in the path being looked up still works as a separator.
    EXPECT_TRUE(disc_image_lookup(image.get(), "Data\\File.txt", &info));
}

// Opening a pipe for reading normally waits for a writer, and a dangling link has no target to
// open. Both stay on the disc as non-directories, but opening or hashing them fails.
TEST_F(FolderDiscTest, PipesAndDanglingLinksDoNotBlockOrBreakTheOpen)
{
    ASSERT_EQ(mkfifo((disc + "/PIPE").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", (disc + "/DANGLING").c_str()), 0);
    ImagePtr image = open_image(disc);
    ASSERT_TRUE(image);
    for (const char* name : {"PIPE", "DANGLING"}) {
        DiscEntryInfo info{};
        ASSERT_TRUE(disc_image_lookup(image.get(), name, &info)) << name;
        EXPECT_EQ(info.is_dir, 0u);
        EXPECT_EQ(disc_file_open(image.get(), &info), nullptr) << name;
        // Room for the 64 hex digits of a SHA-256 and the closing NUL.
        char hex[65] = "untouched";
        EXPECT_EQ(disc_file_sha256(image.get(), &info, hex), -1);
    }
}

// Checks both sides of the limit: the disc folder and d1 to d31 make 32 levels and open, while d32
// makes 33 and fails the whole open.
TEST_F(FolderDiscTest, NestingLimitAndLinkLoops)
{
    std::string path = disc;
    for (int i = 1; i <= 31; ++i) {
        path += "/d" + std::to_string(i);
    }
    make_dirs(path);
    write_file(path + "/leaf", "leaf");
    ImagePtr image = open_image(disc);
    ASSERT_TRUE(image);
    // substr leaves a path that begins with "/d1", so the lookup also has to take a leading slash.
    EXPECT_EQ(read_disc_file(image.get(), path.substr(disc.size()) + "/leaf"), "leaf");

    make_dirs(path + "/d32");
    EXPECT_EQ(open_error(disc), "directories nested deeper than 32 levels in " + disc);
    // With the deep folders gone, the next error can come only from the link.
    std::filesystem::remove_all(disc + "/d1");

    // A link back to the disc folder ends at the same limit instead of looping.
    ASSERT_EQ(symlink(".", (disc + "/LOOP").c_str()), 0);
    EXPECT_EQ(open_error(disc), "directories nested deeper than 32 levels in " + disc);
}

TEST(FolderDiscTracks, TrackFilesBesideTheDiscFolder)
{
    TempDir dir;
    make_dirs(dir / "disc");
    make_sparse_file(dir / "X (Track 1).bin", 2352 * 20);
    // 150 sectors of 2352 bytes are 352800. Track 2 is one byte short of that and starts at 0;
    // track 3 is larger, so its first 352800 bytes are skipped and 1000000 - 352800 = 647200
    // remain, not rounded to whole sectors.
    make_sparse_file(dir / "X (Track 2).bin", 352799);
    make_sparse_file(dir / "X (Track 3).bin", 1000000);
    // The text after the bracket keeps this file from counting as another track 3.
    make_sparse_file(dir / "X (Track 3) copy.bin", 5);
    ImagePtr image = open_image(dir / "disc");
    ASSERT_TRUE(image);
    std::vector<Track> expected = {
        {1, 0, dir / "X (Track 1).bin", 0, 2352 * 20},
        {2, 1, dir / "X (Track 2).bin", 0, 352799},
        {3, 1, dir / "X (Track 3).bin", 352800, 647200},
    };
    EXPECT_EQ(tracks_of(image.get()), expected);
    CueTrack track{};
    // The 3 is the track's number, whereas tracks_of indexes from zero.
    ASSERT_TRUE(disc_image_get_track(image.get(), 3, &track));
    EXPECT_EQ(track.byte_offset, 352800u);

    // A sheet naming exactly these files gives its own tracks; one naming
    // only two of them, or a broken one, is passed over.
    write_file(dir / "a-partial.cue",
        "FILE \"X (Track 1).bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
        "FILE \"X (Track 2).bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    write_file(dir / "b-broken.cue", "FILE \"missing.bin\" BINARY\n");
    write_file(dir / "c-full.cue",
        "FILE \"X (Track 1).bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
        "FILE \"X (Track 2).bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
        "FILE \"X (Track 3).bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:10\n");
    // The assignment closes the first image once the second one is open.
    image = open_image(dir / "disc");
    ASSERT_TRUE(image);
    // INDEX 01 at 00:00:10 is 10 frames of 2352 bytes, so track 3 now starts at 23520 instead of
    // the 352800 used without a sheet.
    expected = {
        {1, 0, dir / "X (Track 1).bin", 0, 2352 * 20},
        {2, 1, dir / "X (Track 2).bin", 0, 352799},
        {3, 1, dir / "X (Track 3).bin", 23520, 1000000 - 23520},
    };
    EXPECT_EQ(tracks_of(image.get()), expected);
}

TEST(FolderDiscTracks, ATrackThatIsNotARegularFileIsSkippedWithOneLine)
{
    // A named pipe would block the player's open until a writer came.
    TempDir dir;
    make_dirs(dir / "disc");
    // A folder with a track's name is passed over silently; the exact log comparison below would
    // show an extra line.
    make_dirs(dir / "X (Track 3).bin");
    make_sparse_file(dir / "X (Track 1).bin", 2352 * 20);
    ASSERT_EQ(mkfifo((dir / "X (Track 2).bin").c_str(), 0600), 0);
    capture_stderr_begin();
    ImagePtr image = open_image(dir / "disc");
    // The capture ends before the ASSERT, which can leave the test early.
    const std::string log = capture_stderr_end();
    ASSERT_TRUE(image);
    const std::vector<Track> expected = {{1, 0, dir / "X (Track 1).bin", 0, 2352 * 20}};
    EXPECT_EQ(tracks_of(image.get()), expected);
    // The slash binds tighter than the plus, so the path and the rest of the message are joined
    // first.
    EXPECT_EQ(log, "[disc] " + dir / "X (Track 2).bin is not a regular file; skipped\n");
}

// A number counts only in a closing "(track N).bin", in any letter case, and 0 means none was
// found. Leading zeros are accepted (005 gives 5), 0 and 100 are refused, and the last of two
// brackets wins.
TEST(FolderDiscTracks, TrackNumbersFromNames)
{
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"Disc (Track 02).bin", 2}, {"(TRACK 7).BIN", 7}, {"(track 005).bin", 5}, {"a (track 1) (track 2).bin", 2},
        {"x (track 1).bin.bak", 0}, {"(track 100).bin", 0}, {"(track 0).bin", 0}, {"(track ).bin", 0},
        {"(track 1234).bin", 0}, {"(track 1)x.bin", 0}, {"track 1.bin", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_track_number(c.name), c.number) << c.name;
    }
}
