// ISO and cue discs: opening by kind, the ISO 9660 tree, lookups, reads of
// 2048- and 2352-byte sectors, and refusals of malformed images.
#include "platform/files/disc_image.h"
#include "platform/files/disc_image_internal.h"
#include "platform/files/sha256.h"
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace disc_test;

namespace {

// A small disc: files of several sizes back to back, a nested folder, and
// children recorded out of name order.
IsoNode sample_tree()
{
    // The tests state these names and sizes again as literals, so a change here must be carried
    // into them. ZETA.BIN fills 48 whole sectors plus 1696 bytes, AFTER.BIN ends 904 bytes into
    // its third sector, and NEXT.BIN fills exactly two. The 1CD.ID entry is what makes the sample
    // report disc number 1.
    return iso_dir("", {
        iso_file("README.TXT;1", "read me\n"),
        iso_dir("DATA", {
            iso_file("ZETA.BIN;1", pattern_bytes(100000, 1)),
            iso_file("FILE.TXT;1", "hello, disc"),
            iso_file("EMPTY.DAT;1", ""),
            iso_file("1CD.ID;1", "1"),
            iso_dir("SUB", {iso_file("DEEP.TXT;1", "deep")}),
        }),
        iso_file("AFTER.BIN;1", pattern_bytes(5000, 2)),
        iso_file("NEXT.BIN;1", std::string(4096, 'N')),
    });
}

// Returns an empty list when the lookup fails, and also when `path` names a file, since the count
// is then -1 and the loop does not run. Callers compare with a non-empty list or size, so both
// cases show up as a mismatch.
std::vector<std::string> child_names(const DiscImage* image, const char* path)
{
    DiscEntryInfo dir{};
    std::vector<std::string> names;
    if (!disc_image_lookup(image, path, &dir)) {
        return names;
    }
    int count = disc_dir_child_count(image, &dir);
    for (int i = 0; i < count; ++i) {
        DiscEntryInfo child{};
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so compiles only in functions returning void.
        EXPECT_TRUE(disc_dir_child(image, &dir, i, &child));
        names.push_back(child.name);
    }
    return names;
}

// Lets unique_ptr give the handle back through disc_file_close. unique_ptr skips its deleter for a
// null pointer, so a failed open can be held without a special case.
struct FileCloser {
    void operator()(DiscFile* file) const { disc_file_close(file); }
};
using FilePtr = std::unique_ptr<DiscFile, FileCloser>;

// Null means either that the path was not found or that the open itself was refused, so callers
// must assert on the result before reading.
FilePtr open_disc_file(const DiscImage* image, const char* path)
{
    DiscEntryInfo info{};
    if (!disc_image_lookup(image, path, &info)) {
        return nullptr;
    }
    return FilePtr(disc_file_open(image, &info));
}

}  // namespace

TEST(DiscOpen, ChoosesByKindAndRefusesOtherFormats)
{
    // The extensions are written in mixed case on purpose: .ISO and .Cue must be recognised as
    // readily as .iso and .cue, and .CHD and .BIN must be refused with the message for their type.
    TempDir dir;
    IsoImage iso = build_iso(sample_tree());
    write_file(dir / "disc1.ISO", iso.bytes);
    write_raw_cue(iso.bytes, dir / "Disc1.Cue", dir / "disc1.BIN");
    for (const char* name : {"game.img", "x.zip", "x.CHD", "x.7z", "notes.txt"}) {
        write_file(dir / name, "x");
    }
    // The name ends in .iso, so the refusal has to come from the file type and not from the
    // extension. An ordinary blocking open of a fifo for reading waits for a writer, so code that
    // went straight to reading would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "pipe.iso").c_str(), 0600), 0);

    ImagePtr iso_image = open_image(dir / "disc1.ISO");
    ASSERT_TRUE(iso_image);
    EXPECT_EQ(disc_image_kind(iso_image.get()), DISC_KIND_ISO);
    ImagePtr cue_image = open_image(dir / "Disc1.Cue");
    ASSERT_TRUE(cue_image);
    EXPECT_EQ(disc_image_kind(cue_image.get()), DISC_KIND_CUE);

    // Messages are compared whole, path included, so a change of wording in the opener has to be
    // repeated here.
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {"", "no disc path given"},
        {dir / "missing.iso", "no such file or directory: " + (dir / "missing.iso")},
        {dir / "pipe.iso", "not a regular file or a folder: " + (dir / "pipe.iso")},  // says why
        {dir / "disc1.BIN", "a bare .bin cannot be read: open the .cue sheet that goes with it (" +
                                (dir / "disc1.BIN") + ")"},
        {dir / "game.img",
            "unsupported disc image format: unpack or convert it to .cue/.bin or .iso (" + (dir / "game.img") + ")"},
        {dir / "x.zip", "unsupported disc image format: unpack or convert it to .cue/.bin or .iso (" +
                            (dir / "x.zip") + ")"},
        {dir / "x.CHD", "unsupported disc image format: unpack or convert it to .cue/.bin or .iso (" +
                            (dir / "x.CHD") + ")"},
        {dir / "notes.txt",
            "unsupported disc image type (expected a .cue, a .iso or a directory): " + (dir / "notes.txt")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_error(c.path), c.message);
    }

    char error[512];
    EXPECT_EQ(disc_image_open(nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "no disc path given");
    // The array has 10 bytes but the call is told of 6. The message is therefore cut to five
    // characters, "no di", with the terminator in byte 5, and the 'X' still in byte 6 shows that
    // nothing was written past the stated size.
    char small[10];
    memset(small, 'X', sizeof small);
    EXPECT_EQ(disc_image_open("", small, 6), nullptr);
    EXPECT_STREQ(small, "no di");
    EXPECT_EQ(small[6], 'X');
    // A caller that wants no message may pass a null buffer with size 0; the open must still fail
    // cleanly with null.
    EXPECT_EQ(disc_image_open("", nullptr, 0), nullptr);
}

class SampleDiscTest : public ::testing::TestWithParam<bool> {
protected:
    // Opens the sample disc as an ISO image, or as raw sectors behind a cue sheet.
    void SetUp() override
    {
        iso = build_iso(sample_tree());
        if (GetParam()) {
            write_raw_cue(iso.bytes, dir / "disc.cue", dir / "disc.bin");
            image = open_image(dir / "disc.cue");
        } else {
            write_file(dir / "disc.iso", iso.bytes);
            image = open_image(dir / "disc.iso");
        }
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use
        // `image` without checking it again.
        ASSERT_TRUE(image);
    }
    // Members are destroyed in reverse order, so `image` is released before `dir`. Keep `dir`
    // first: `image` reads files that live in it.
    TempDir dir;
    IsoImage iso;
    ImagePtr image;
};

// The generator turns the parameter into the test name's suffix, which gtest requires to be unique
// and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Sectors, SampleDiscTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? std::string("Raw2352") : std::string("Iso2048"); });

// The tree records README.TXT first and AFTER.BIN third, so the expected order can come only from
// sorting. Digits sort before letters, which puts 1CD.ID at the front of DATA.
TEST_P(SampleDiscTest, ChildrenAreSortedWithoutVersionSuffixes)
{
    EXPECT_EQ(child_names(image.get(), ""),
        (std::vector<std::string>{"AFTER.BIN", "DATA", "NEXT.BIN", "README.TXT"}));
    EXPECT_EQ(child_names(image.get(), "DATA"),
        (std::vector<std::string>{"1CD.ID", "EMPTY.DAT", "FILE.TXT", "SUB", "ZETA.BIN"}));

    DiscEntryInfo root{}, file{}, child{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "", &root));
    ASSERT_TRUE(disc_image_lookup(image.get(), "README.TXT", &file));
    EXPECT_EQ(root.index, 0);
    EXPECT_EQ(root.is_dir, 1u);
    EXPECT_EQ(root.size, 0u);
    EXPECT_EQ(file.size, 8u);
    EXPECT_EQ(disc_dir_child_count(image.get(), &file), -1);
    // The root has four children, so valid positions run from 0 to 3; -1 and 4 are the nearest
    // values outside on each side.
    EXPECT_FALSE(disc_dir_child(image.get(), &root, -1, &child));
    EXPECT_FALSE(disc_dir_child(image.get(), &root, 4, &child));
    EXPECT_FALSE(disc_dir_child(image.get(), &root, 0, nullptr));
    EXPECT_FALSE(disc_dir_child(image.get(), &file, 0, &child));
    // A copy of the root keeps its directory flag, so asking for its child count can be refused
    // only because of the index. file_count is the first index past the end of the table.
    DiscEntryInfo bad = root;
    bad.index = image->file_count;
    EXPECT_EQ(disc_dir_child_count(image.get(), &bad), -1);
    EXPECT_EQ(disc_dir_child_count(image.get(), nullptr), -1);
    EXPECT_EQ(disc_file_open(image.get(), &bad), nullptr);
    EXPECT_EQ(disc_file_open(image.get(), &root), nullptr);
}

// Each spelling must resolve to the same index as the plain path. The one ending in ;2 finds the
// file recorded as ;1, because the version is dropped and not matched.
TEST_P(SampleDiscTest, LookupsIgnoreCaseSeparatorsVersionsAndTrailingDots)
{
    DiscEntryInfo expected{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "DATA\\FILE.TXT", &expected));
    for (const char* path : {"data/../DATA/File.txt;1", "\\DATA\\\\FILE.TXT", "DATA/FILE.TXT.", "./data/./file.txt/",
             "DATA/SUB/../FILE.TXT;2"}) {
        DiscEntryInfo info{};
        EXPECT_TRUE(disc_image_lookup(image.get(), path, &info)) << path;
        EXPECT_EQ(info.index, expected.index) << path;
    }
    DiscEntryInfo root{};
    // A path made up of separators has no components left and so names the root, just as the empty
    // string does.
    EXPECT_TRUE(disc_image_lookup(image.get(), "\\//", &root));
    EXPECT_EQ(root.index, 0);
    // These must fail for different reasons: climbing above the root, a component of 256
    // characters, an unknown name, a step through a file, and components with nothing left once
    // the version or the trailing dots are removed ("DATA/;1" and "...").
    std::string long_component(256, 'A');
    for (std::string path : {std::string(".."), std::string("DATA/../.."), "DATA/" + long_component,
             std::string("DATA/NOPE"), std::string("README.TXT/X"), std::string("DATA/;1"), std::string("...")}) {
        EXPECT_FALSE(disc_image_lookup(image.get(), path.c_str(), nullptr)) << path;
    }
    EXPECT_FALSE(disc_image_lookup(image.get(), nullptr, nullptr));
    EXPECT_FALSE(disc_image_lookup(nullptr, "DATA", nullptr));
}

TEST_P(SampleDiscTest, ReadsStopAtTheEndOfTheFile)
{
    EXPECT_EQ(read_disc_file(image.get(), "DATA/ZETA.BIN"), pattern_bytes(100000, 1));
    EXPECT_EQ(read_disc_file(image.get(), "DATA/EMPTY.DAT"), "");
    EXPECT_EQ(read_disc_file(image.get(), "DATA/SUB/DEEP.TXT"), "deep");

    // AFTER.BIN is followed at once by NEXT.BIN; no read may return its bytes.
    FilePtr file = open_disc_file(image.get(), "AFTER.BIN");
    ASSERT_TRUE(file);
    std::string expected = pattern_bytes(5000, 2);
    char buffer[64];
    memset(buffer, 0, sizeof buffer);
    // 5000 - 4996 leaves 4 bytes, so a request for 10 is cut to 4 and reported as a short read,
    // not as an error.
    EXPECT_EQ(disc_file_read(file.get(), 4996, buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), expected.substr(4996));
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(disc_file_read(file.get(), 5000, buffer, 10), 0);
    // Position plus length wraps here: 2^64 - 1 + 10 comes to 9 in 64 bits. An end check that
    // added the two would take this for a read near the start of the file, so the position has to
    // be compared with the size first.
    EXPECT_EQ(disc_file_read(file.get(), ~0ull, buffer, 10), 0);
    EXPECT_EQ(disc_file_read(file.get(), 0, buffer, 0), 0);
    // A null buffer is accepted when no bytes are asked for and is an error from one byte up, so
    // the length decides before the pointer matters.
    EXPECT_EQ(disc_file_read(file.get(), 0, nullptr, 0), 0);
    EXPECT_EQ(disc_file_read(file.get(), 0, nullptr, 1), -1);
    EXPECT_EQ(disc_file_read(nullptr, 0, buffer, 1), -1);
}

TEST_P(SampleDiscTest, ReadsAcrossSectorBoundaries)
{
    // ZETA.BIN spans 49 sectors.
    std::string expected = pattern_bytes(100000, 1);
    FilePtr file = open_disc_file(image.get(), "DATA/ZETA.BIN");
    ASSERT_TRUE(file);
    // The pairs sit on the edges: the last byte of a sector, two bytes across a boundary, one
    // whole sector, five bytes on either side of sector 16, and reads ending exactly at byte
    // 100000. In raw images bytes 2047 and 2048 of the file lie 305 bytes apart, because the end
    // of one sector and the header of the next come between them.
    struct Case {
        uint64_t position;
        uint64_t length;
    } cases[] = {
        {2000, 100}, {0, 40000}, {2047, 1}, {2047, 2}, {2048, 2048}, {1, 99999}, {30000, 70000}, {16 * 2048 - 5, 10},
        {99999, 1},
    };
    for (const Case& c : cases) {
        std::string buffer(c.length, '\0');
        EXPECT_EQ(disc_file_read(file.get(), c.position, buffer.data(), c.length), int64_t(c.length))
            << c.position << "+" << c.length;
        // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both strings,
        // up to 99999 bytes each.
        EXPECT_TRUE(buffer == expected.substr(c.position, c.length)) << c.position << "+" << c.length;
    }
}

// Reads of every size at scattered positions, forwards and back, through the
// read-ahead and past it, on a file several read-aheads long.
TEST_P(SampleDiscTest, ScatteredReadsGiveTheFilesBytes)
{
    // 700001 bytes are 341 full sectors and 1633 bytes of the next, so the end of the file falls
    // inside a sector.
    const std::string expected = pattern_bytes(700001, 9);
    IsoImage large = build_iso(iso_dir("", {iso_file("LARGE.BIN;1", expected), iso_file("TAIL.BIN;1", "tail")}));
    ImagePtr disc;
    if (GetParam()) {
        write_raw_cue(large.bytes, dir / "large.cue", dir / "large.bin");
        disc = open_image(dir / "large.cue");
    } else {
        write_file(dir / "large.iso", large.bytes);
        disc = open_image(dir / "large.iso");
    }
    ASSERT_TRUE(disc);
    FilePtr file = open_disc_file(disc.get(), "LARGE.BIN");
    ASSERT_TRUE(file);
    uint32_t state = 5;
    // A small linear congruential generator with a fixed seed, so a failing position and length
    // come back on the next run. The shift drops the low bits, which repeat quickly, and leaves 24
    // bits, enough to reach each position below 700001.
    auto next = [&state](uint32_t limit) { return ((state = state * 1103515245u + 12345u) >> 8) % limit; };
    for (int i = 0; i < 400; ++i) {
        // Every fiftieth read starts three bytes before the end, at 699998, to force a short read.
        // The others start at 700000 at the latest, so at least one byte is expected each time.
        const uint64_t position = i % 50 == 0 ? expected.size() - 3 : next(700001);
        // Lengths rotate between up to two sectors, up to 200000 bytes, and exactly one sector, so
        // small and large reads follow each other on the same open file and whatever it has read
        // ahead is reused or dropped in turn.
        const uint64_t length = i % 3 == 0 ? 1 + next(4096) : i % 3 == 1 ? 1 + next(200000) : 2048;
        std::string buffer(length, '\0');
        // The part of the request that lies inside the file. For i = 50 the position is 699998 and
        // the length 2048, so 3 bytes are wanted.
        const uint64_t want = std::min<uint64_t>(length, expected.size() - position);
        ASSERT_EQ(disc_file_read(file.get(), position, buffer.data(), length), int64_t(want)) << position << "+" << length;
        ASSERT_TRUE(buffer.compare(0, want, expected, position, want) == 0) << position << "+" << length;
    }
    // Sequential short reads end exactly at the end of the file.
    std::string whole;
    // The bytes gathered so far give the next position. The loop ends on 0 at the end of the file
    // and also on -1, and after an error the text is too short for the comparison that follows.
    // The last block holds 1633 bytes.
    char block[2048];
    int64_t got;
    while ((got = disc_file_read(file.get(), whole.size(), block, sizeof block)) > 0) whole.append(block, got);
    EXPECT_TRUE(whole == expected);
}

TEST_P(SampleDiscTest, DigestsTracksAndMarker)
{
    DiscEntryInfo info{};
    ASSERT_TRUE(disc_image_lookup(image.get(), "DATA/ZETA.BIN", &info));
    // 64 hexadecimal digits and the terminator.
    char hex[65] = {};
    ASSERT_EQ(disc_file_sha256(image.get(), &info, hex), 0);
    char expected[65];
    std::string content = pattern_bytes(100000, 1);
    sha256_buffer_hex(content.data(), content.size(), expected);
    EXPECT_STREQ(hex, expected);

    // A directory has no digest: the call must return -1 and leave the caller's buffer as it was,
    // so the text placed here has to survive.
    char untouched[65] = "untouched";
    ASSERT_TRUE(disc_image_lookup(image.get(), "DATA", &info));
    EXPECT_EQ(disc_file_sha256(image.get(), &info, untouched), -1);
    EXPECT_STREQ(untouched, "untouched");

    EXPECT_EQ(disc_image_disc_number(image.get()), 1);
    ASSERT_EQ(disc_image_track_count(image.get()), 1);
    CueTrack track{};
    // Tracks are numbered from 1, so on this disc with one track number 2 is the first that does
    // not exist. An .iso has no track list of its own yet still reports one data track that covers
    // the whole file.
    ASSERT_TRUE(disc_image_get_track(image.get(), 1, &track));
    EXPECT_EQ(track.is_audio, 0);
    EXPECT_EQ(track.byte_offset, 0u);
    EXPECT_EQ(track.sector_size, GetParam() ? 2352u : 2048u);
    // Each 2048 bytes of the plain image become 2352 in the raw file. Dividing first is exact,
    // since the image is made of whole sectors.
    EXPECT_EQ(track.byte_length, GetParam() ? iso.bytes.size() / 2048 * 2352 : iso.bytes.size());
    EXPECT_FALSE(disc_image_get_track(image.get(), 2, nullptr));
}

TEST(DiscOpen, DataTrackBehindAudioAndAPregap)
{
    TempDir dir;
    IsoImage iso = build_iso(sample_tree());
    std::vector<uint8_t> data = raw_sectors(iso.bytes);
    // INDEX 01 at 00:02:00 is two seconds of 75 sectors, or 150 × 2352 = 352800 bytes. The pregap
    // is filled with 0x5A and not zeros, so a reader that starts at the wrong place meets bytes
    // that cannot pass for a volume descriptor.
    std::vector<uint8_t> with_pregap(352800 + data.size(), 0x5A);
    memcpy(with_pregap.data() + 352800, data.data(), data.size());
    write_file(dir / "data.bin", with_pregap);
    make_sparse_file(dir / "music.bin", 2352 * 100);
    write_file(dir / "disc.cue",
        "FILE music.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
        "FILE data.bin BINARY\n TRACK 02 MODE1/2352\n  INDEX 01 00:02:00\n");
    ImagePtr image = open_image(dir / "disc.cue");
    ASSERT_TRUE(image);
    // The offset counts from the start of data.bin; the 235200 bytes of music.bin before it on the
    // disc do not enter. The sector count likewise leaves out the pregap.
    EXPECT_EQ(image->data_offset, 352800u);
    EXPECT_EQ(image->data_sectors, iso.bytes.size() / 2048);
    EXPECT_EQ(read_disc_file(image.get(), "DATA/FILE.TXT"), "hello, disc");
    EXPECT_EQ(disc_image_track_count(image.get()), 2);
    CueTrack track{};
    ASSERT_TRUE(disc_image_get_track(image.get(), 1, &track));
    EXPECT_EQ(track.is_audio, 1);

    write_file(dir / "audio.cue", "FILE music.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(open_error(dir / "audio.cue"), "the cue sheet has no data track: " + (dir / "audio.cue"));
    // The sheet has no TRACK line either, so the missing file must be reported before the lack of
    // a data track. The message gives the name resolved against the folder of the sheet.
    write_file(dir / "bad.cue", "FILE none.bin BINARY\n");
    EXPECT_EQ(open_error(dir / "bad.cue"), "cue names a missing file: " + (dir / "none.bin"));

    // A MODE1/2048 track inside a cue sheet reads as plain sectors.
    write_file(dir / "cooked.bin", iso.bytes);
    // The sector layout must come from the track's mode: a cue sheet alone does not mean 2352-byte
    // sectors.
    write_file(dir / "cooked.cue", "FILE cooked.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n");
    ImagePtr cooked = open_image(dir / "cooked.cue");
    ASSERT_TRUE(cooked);
    EXPECT_EQ(read_disc_file(cooked.get(), "DATA/SUB/DEEP.TXT"), "deep");
}

TEST(DiscOpen, DiscNumberFromMarkers)
{
    // 0 means no marker and -1 means that markers contradict each other. The marker files are
    // empty here, so the number must come from the name, whatever its case.
    struct Case {
        std::vector<IsoNode> markers;
        int number;
    } cases[] = {
        {{}, 0},
        {{iso_file("1CD.ID;1", "")}, 1},
        {{iso_file("2cd.id;1", "")}, 2},
        {{iso_file("1CD.ID;1", ""), iso_file("2CD.ID;1", "")}, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The same path is written again on each pass. That works because `image` belongs to the
        // loop body and is closed before the next write.
        write_file(dir / "disc.iso", build_iso(iso_dir("", {iso_dir("DATA", c.markers)})).bytes);
        ImagePtr image = open_image(dir / "disc.iso");
        ASSERT_TRUE(image);
        EXPECT_EQ(disc_image_disc_number(image.get()), c.number) << c.markers.size();
    }
}

namespace {

// open_patched builds `tree` (the sample disc unless given), applies `patch`
// and returns the open's message, "" when the image opens. `{P}` in an
// expected message stands for the image's path.
class MalformedIsoTest : public ::testing::Test {
protected:
    // The patched image stays on disk at `path`, so a test can open it again after checking the
    // message. The patch runs on the finished image, which lets it find fields through the offsets
    // that the builder recorded.
    std::string open_patched(const std::function<void(IsoImage&)>& patch, const IsoNode& tree = sample_tree())
    {
        IsoImage iso = build_iso(tree);
        patch(iso);
        write_file(path, iso.bytes);
        return open_error(path);
    }
    std::string expand(std::string message) const
    {
        // After each replacement the search continues behind the inserted path, so a path that
        // itself contained {P} could not make the loop run forever. Messages without the mark pass
        // through unchanged.
        for (size_t at = message.find("{P}"); at != std::string::npos; at = message.find("{P}", at)) {
            message.replace(at, 3, path);
            at += path.size();
        }
        return message;
    }
    TempDir dir;
    // Built from `dir`, which must therefore be declared before it.
    std::string path = dir / "disc.iso";
};

// Gives the byte offset of a directory record within iso.bytes. Keys are full paths, with the
// version for files ("AFTER.BIN;1") and without one for directories ("DATA/SUB"). at() throws on a
// mistyped key, so the test fails instead of patching some other byte.
size_t record_of(const IsoImage& iso, const std::string& key)
{
    return iso.records.at(key);
}

}  // namespace

TEST_F(MalformedIsoTest, VolumeDescriptors)
{
    using Patch = std::function<void(IsoImage&)>;
    // Descriptors start at sector 16: byte 0 is the type, bytes 1 to 5 hold CD001 and byte 6 the
    // version. The primary one keeps the block size at 128 and the root's record at 156. That
    // record needs 34 bytes, so a length of 33 is one short, and its byte 25 holds the directory
    // flag.
    struct Case {
        const char* what;
        Patch patch;
        std::string message;
    } cases[] = {
        {"16 sectors only", [](IsoImage& iso) { iso.bytes.resize(16 * 2048); },
            "not an ISO 9660 image: no volume descriptor in {P} (is the file too short?)"},
        {"no CD001", [](IsoImage& iso) { memset(iso.bytes.data() + 16 * 2048, 0, 2048); },
            "not an ISO 9660 image: no CD001 volume descriptor at sector 16 of {P}"},
        {"version 2", [](IsoImage& iso) { iso.bytes[16 * 2048 + 6] = 2; },
            "not an ISO 9660 image: no CD001 volume descriptor at sector 16 of {P}"},
        {"terminator first", [](IsoImage& iso) { iso.bytes[16 * 2048] = 255; },
            "not an ISO 9660 image: no primary volume descriptor in {P}"},
        {"block size", [](IsoImage& iso) { iso.put_u16_both(iso.primary_offset + 128, 4096); },
            "unsupported ISO 9660 block size in {P} (only 2048)"},
        {"volume too large", [](IsoImage& iso) { iso.set_volume_sectors(iso.sector_count() + 1); },
            "image is truncated: the volume has " + std::to_string(build_iso(sample_tree()).sector_count() + 1) +
                " sectors, the data track only " + std::to_string(build_iso(sample_tree()).sector_count()) + " ({P})"},
        {"short root record", [](IsoImage& iso) { iso.bytes[iso.primary_offset + 156] = 33; },
            "bad root directory record in {P}"},
        {"root not a directory", [](IsoImage& iso) { iso.bytes[iso.primary_offset + 156 + 25] = 0; },
            "bad root directory record in {P}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_patched(c.patch), expand(c.message)) << c.what;
    }
    // Descriptors that run out before any terminator or primary one.
    EXPECT_EQ(open_patched([](IsoImage& iso) {
        // The image grows first, so that sectors 16 to 47 exist and the pointers below are taken
        // after the bytes may have moved. The 32 supplementary descriptors overwrite the primary
        // one and the terminator, so the scan has to find its own end.
        iso.append_sectors(40);
        for (int i = 0; i < 32; ++i) {
            uint8_t* d = iso.bytes.data() + (16 + i) * 2048;
            memset(d, 0, 2048);
            d[0] = 2;
            memcpy(d + 1, "CD001", 5);
            d[6] = 1;
        }
    }),
        expand("not an ISO 9660 image: no primary volume descriptor in {P}"));

    // Puts another descriptor ahead of the primary one. Unlike the terminator, it must be passed
    // over and not end the search.
    IsoOptions supplementary;
    supplementary.supplementary_first = true;
    write_file(path, build_iso(sample_tree(), supplementary).bytes);
    ImagePtr image = open_image(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(read_disc_file(image.get(), "README.TXT"), "read me\n");
}

TEST_F(MalformedIsoTest, DirectoryRecords)
{
    using Patch = std::function<void(IsoImage&)>;
    // Patches the data length, at offset 10 of DATA's own record in the root, in both byte orders.
    // DATA's contents stay as they were.
    auto dir_size = [](uint32_t size) {
        return [size](IsoImage& iso) { iso.put_u32_both(record_of(iso, "DATA") + 10, size); };
    };
    // The returned patch runs after this call has ended, so it captures by value. `key` is copied
    // as a pointer, which holds because the callers pass string literals.
    auto record_byte = [](const char* key, size_t offset, uint8_t value) {
        return [=](IsoImage& iso) { iso.bytes[record_of(iso, key) + offset] = value; };
    };
    // Offsets within a record: 0 its length, 1 the extended attribute sectors, 2 the first sector,
    // 10 the size, 25 the flags, 26 and 27 the interleave unit and gap, 32 the name's length, 33
    // the name's first byte. 0x2000001 is one byte above the 32 MiB that a later test accepts for
    // a directory. A ';' at 33 leaves an empty name once the version is cut.
    struct Case {
        const char* what;
        Patch patch;
        std::string message;
    } cases[] = {
        {"empty directory", dir_size(0), "bad size of directory \"DATA\" (0 bytes)"},
        {"huge directory", dir_size(0x2000001), "bad size of directory \"DATA\" (33554433 bytes)"},
        {"directory past the end",
            [](IsoImage& iso) { iso.put_u32_both(record_of(iso, "DATA") + 2, iso.sector_count()); },
            "image is truncated: a directory lies beyond the end of the data track (" +
                std::to_string(build_iso(sample_tree()).sector_count()) + " sectors) in {P}"},
        {"file past the end",
            [](IsoImage& iso) { iso.put_u32_both(record_of(iso, "AFTER.BIN;1") + 2, iso.sector_count() - 2); },
            "image is truncated: a file lies beyond the end of the data track (" +
                std::to_string(build_iso(sample_tree()).sector_count()) + " sectors) in {P}"},
        {"extended attributes push a file past the end",
            [](IsoImage& iso) {
                // NEXT.BIN takes two sectors and would just fit at the last two of the image. One
                // sector of extended attributes goes before the data and pushes its second sector
                // past the end, so the check must add that byte to the start.
                size_t r = record_of(iso, "NEXT.BIN;1");
                iso.put_u32_both(r + 2, iso.sector_count() - 2);
                iso.bytes[r + 1] = 1;
            },
            "image is truncated: a file lies beyond the end of the data track (" +
                std::to_string(build_iso(sample_tree()).sector_count()) + " sectors) in {P}"},
        {"directory loop", [](IsoImage& iso) { iso.put_u32_both(record_of(iso, "DATA/SUB") + 2, iso.extents.at("")); },
            "directory \"SUB\" contains itself"},
        {"record too short", record_byte("DATA/FILE.TXT;1", 0, 20), "bad directory record in \"DATA\""},
        {"record past the data length", dir_size(100), "bad directory record in \"DATA\""},
        {"name longer than its record", record_byte("DATA/FILE.TXT;1", 32, 200),
            "bad name length in a record of \"DATA\""},
        {"multi-extent", record_byte("DATA/FILE.TXT;1", 25, 0x80),
            "multi-extent files are not supported (in \"DATA\")"},
        {"interleaved", record_byte("DATA/FILE.TXT;1", 26, 1), "interleaved files are not supported (in \"DATA\")"},
        {"gap", record_byte("DATA/FILE.TXT;1", 27, 1), "interleaved files are not supported (in \"DATA\")"},
        {"empty name", record_byte("DATA/FILE.TXT;1", 33, ';'), "bad file name in \"DATA\""},
        {"slash in name", record_byte("DATA/FILE.TXT;1", 34, '/'), "bad character in a file name in \"DATA\""},
        {"backslash in name", record_byte("README.TXT;1", 34, '\\'), "bad character in a file name in \"\""},
        {"control byte in name", record_byte("DATA/FILE.TXT;1", 35, 7), "bad character in a file name in \"DATA\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_patched(c.patch), expand(c.message)) << c.what;
    }
    // A record that would cross into the next sector: a directory full
    // enough to need two sectors, its last record in the first one stretched.
    std::vector<IsoNode> many;
    // Starting at 100 keeps the numbers three digits wide, so the names are equally long. Each
    // record takes 33 + 28 bytes, padded to 62, and 40 of them need 2480 bytes, more than one
    // sector.
    for (int i = 0; i < 40; ++i) {
        many.push_back(iso_file("F" + std::to_string(100 + i) + "_LONG_NAME_PADDING.TXT;1", "x"));
    }
    IsoNode tree = iso_dir("", {iso_dir("MANY", many)});
    EXPECT_EQ(open_patched(
                  [](IsoImage& iso) {
                      size_t base = size_t(iso.extents.at("MANY")) * 2048;
                      // Finds the highest record offset that still lies in the directory's first
                      // sector; `records` is ordered by key, not by place, so each entry under
                      // MANY/ is looked at.
                      size_t last = 0;
                      for (const auto& [key, offset] : iso.records) {
                          if (key.rfind("MANY/", 0) == 0 && offset < base + 2048) {
                              last = std::max(last, offset);
                          }
                      }
                      // The new length makes the record end two bytes into the next sector. It
                      // fits in one byte: the next 62-byte record found no room after this one, so
                      // fewer than 124 bytes remain from its start.
                      iso.bytes[last] = uint8_t(base + 2048 - last + 2);
                  },
                  tree),
        "bad directory record in \"MANY\"");
    // Untouched, the same directory opens, with its padding skipped.
    write_file(path, build_iso(tree).bytes);
    ImagePtr image = open_image(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(child_names(image.get(), "MANY").size(), 40u);
}

TEST_F(MalformedIsoTest, OddButValidImages)
{
    // An empty file may point anywhere; a zero length byte at the start of a
    // sector ends that sector (and here the directory) without a hang.
    std::string message = open_patched([](IsoImage& iso) {
        // This must come before the copy below: it changes the record in the old directory sector,
        // and the copy carries the change to the place that DATA will name.
        iso.put_u32_both(record_of(iso, "DATA/EMPTY.DAT;1") + 2, 0xFFFFFFF0);
        size_t data = record_of(iso, "DATA");
        // The first new sector receives the directory and the second stays as the empty sector
        // that a size of 4096 now includes. Appending comes before the copy, so both pointers
        // refer to the grown image.
        uint32_t moved = iso.append_sectors(2);
        memcpy(iso.bytes.data() + size_t(moved) * 2048, iso.bytes.data() + size_t(iso.extents.at("DATA")) * 2048, 2048);
        iso.put_u32_both(data + 2, moved);
        iso.put_u32_both(data + 10, 4096);
        iso.set_volume_sectors(iso.sector_count());
    });
    EXPECT_EQ(message, "");
    ImagePtr image = open_image(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(read_disc_file(image.get(), "DATA/EMPTY.DAT"), "");
    EXPECT_EQ(read_disc_file(image.get(), "DATA/FILE.TXT"), "hello, disc");
    EXPECT_EQ(child_names(image.get(), "DATA").size(), 5u);
}

TEST_F(MalformedIsoTest, NestingLimit)
{
    auto chain = [](int levels) {
        IsoNode node = iso_file("LEAF.TXT;1", "leaf");
        // Builds from the inside out: the leaf is wrapped in the deepest directory first and D1
        // ends up just below the root.
        for (int i = levels; i >= 1; --i) {
            node = iso_dir("D" + std::to_string(i), {node});
        }
        return iso_dir("", {node});
    };
    // Directories at depth 31 are read, so 32 components still find a file.
    write_file(path, build_iso(chain(31)).bytes);
    ImagePtr image = open_image(path);
    ASSERT_TRUE(image);
    std::string leaf;
    // 31 directories and the file name make 32 components. One more level puts a directory at
    // depth 32, which the open refuses.
    for (int i = 1; i <= 31; ++i) {
        leaf += "D" + std::to_string(i) + "/";
    }
    EXPECT_EQ(read_disc_file(image.get(), leaf + "LEAF.TXT"), "leaf");
    EXPECT_EQ(open_patched([](IsoImage&) {}, chain(32)), "directories nested deeper than 32 levels");
}

TEST_F(MalformedIsoTest, DirectoriesSharingOneLargeExtentStop)
{
    // Many records naming one 32 MiB directory would read it once per record.
    std::vector<IsoNode> dirs;
    for (int i = 0; i < 64; ++i) {
        dirs.push_back(iso_dir("D" + std::to_string(i), {}));
    }
    std::string message = open_patched(
        [](IsoImage& iso) {
            // 16384 sectors are 32 MiB, exactly the largest size accepted for one directory. Each
            // record therefore passes on its own, and the refusal must come from the running
            // total: 64 of them claim 2 GiB in a data track of little more than 32 MiB.
            uint32_t big = iso.append_sectors(16384);
            for (int i = 0; i < 64; ++i) {
                size_t r = record_of(iso, "D" + std::to_string(i));
                iso.put_u32_both(r + 2, big);
                iso.put_u32_both(r + 10, 0x2000000);
            }
            iso.set_volume_sectors(iso.sector_count());
        },
        iso_dir("", dirs));
    EXPECT_EQ(message, expand("directories overlap in {P} (more directory data than the data track holds)"));

    // One record naming that large directory is fine.
    message = open_patched(
        [](IsoImage& iso) {
            uint32_t big = iso.append_sectors(16384);
            size_t r = record_of(iso, "D0");
            iso.put_u32_both(r + 2, big);
            iso.put_u32_both(r + 10, 0x2000000);
            iso.set_volume_sectors(iso.sector_count());
        },
        iso_dir("", {iso_dir("D0", {})}));
    EXPECT_EQ(message, "");
}

TEST(DiscNames, VersionSuffixAndTrailingDots)
{
    // The version is cut at the first ';' and trailing dots go after that. The order shows in
    // "A.;1", whose dot is at the end only once ";1" is gone. A length of 0 means that no usable
    // name is left.
    struct Case {
        const char* name;
        size_t length;
    } cases[] = {
        {"README.TXT;1", 10}, {"DATA.", 4}, {"A.;1", 1}, {"NOEXT", 5}, {";1", 0}, {"...", 0}, {"A;1;2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iso_name_length(c.name, strlen(c.name)), c.length) << c.name;
    }
}

TEST(DiscOpen, AgreesWithXorriso)
{
    // Without the tool the test is skipped and not failed, so on such a machine nothing here
    // checks the reader against an image made outside these fixtures.
    if (system("command -v xorriso >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xorriso is not installed";
    }
    TempDir dir;
    std::string tree = dir / "tree";
    make_dirs(tree + "/DATA/SUB");
    write_file(tree + "/README.TXT", "read me\n");
    write_file(tree + "/DATA/1CD.ID", "1");
    write_file(tree + "/DATA/BIG.BIN", pattern_bytes(300000, 9));
    write_file(tree + "/DATA/SUB/EMPTY.DAT", "");
    // Rock Ridge and Joliet add system-use fields and a supplementary descriptor.
    std::string command = "xorriso -as mkisofs -quiet -R -J -o '" + (dir / "x.iso") + "' '" + tree + "' 2>/dev/null";
    ASSERT_EQ(system(command.c_str()), 0);
    ImagePtr image = open_image(dir / "x.iso");
    ASSERT_TRUE(image);
    // The source folder opens through the same interface and serves as the reference, so contents
    // and sorted names are compared without listing them here.
    ImagePtr folder = open_image(tree);
    ASSERT_TRUE(folder);
    for (const char* path : {"README.TXT", "DATA/1CD.ID", "DATA/BIG.BIN", "DATA/SUB/EMPTY.DAT"}) {
        EXPECT_EQ(read_disc_file(image.get(), path), read_disc_file(folder.get(), path)) << path;
    }
    EXPECT_EQ(child_names(image.get(), "DATA"), child_names(folder.get(), "DATA"));
    EXPECT_EQ(disc_image_disc_number(image.get()), 1);
}
