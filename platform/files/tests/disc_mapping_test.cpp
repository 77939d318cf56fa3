// Reads of files of ISO and raw images through the mapping of the data
// track: the bytes, several files at once and after their image closes, a
// full table of mappings, and an image cut short while a file of it is open.
#include "platform/files/disc_image.h"
#include "platform/files/disc_image_internal.h"
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace disc_test;

namespace {

constexpr uint64_t BIG_SIZE = 600001;    // ends 1 byte into a sector, inside a page
constexpr uint64_t OTHER_SIZE = 300000;

struct FileCloser {
    void operator()(DiscFile* file) const { disc_file_close(file); }
};
using FilePtr = std::unique_ptr<DiscFile, FileCloser>;

class MappedDiscTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        iso = build_iso(iso_dir("", {
            iso_file("BIG.BIN;1", big),
            iso_file("OTHER.BIN;1", other),
            iso_file("SMALL.TXT;1", "small"),
        }));
        raw = GetParam();
        if (raw) {
            data_file = dir / "disc.bin";
            write_raw_cue(iso.bytes, dir / "disc.cue", data_file);
            image = open_image(dir / "disc.cue");
        } else {
            data_file = dir / "disc.iso";
            write_file(data_file, iso.bytes);
            image = open_image(data_file);
        }
        ASSERT_TRUE(image);
    }

    FilePtr open(const char* path) const
    {
        DiscEntryInfo info{};
        return FilePtr(disc_image_lookup(image.get(), path, &info) ? disc_file_open(image.get(), &info) : nullptr);
    }

    // Where byte `position` of BIG.BIN lies in the image file.
    uint64_t image_offset_of_big(uint64_t position) const
    {
        const uint64_t sector = iso.extents.at("BIG.BIN;1") + position / 2048;
        return raw ? sector * 2352 + 16 + position % 2048 : sector * 2048 + position % 2048;
    }

    const std::string big = pattern_bytes(BIG_SIZE, 3);
    const std::string other = pattern_bytes(OTHER_SIZE, 4);
    TempDir dir;
    IsoImage iso;
    bool raw = false;
    std::string data_file;
    ImagePtr image;
};

INSTANTIATE_TEST_SUITE_P(Sectors, MappedDiscTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? std::string("Raw2352") : std::string("Iso2048"); });

std::string read(DiscFile* file, uint64_t position, uint64_t length, int64_t* got)
{
    std::string buffer(length, '\0');
    *got = disc_file_read(file, position, buffer.data(), length);
    buffer.resize(*got > 0 ? static_cast<size_t>(*got) : 0);
    return buffer;
}

TEST_P(MappedDiscTest, ReadsGiveTheImagesBytes)
{
    FilePtr file = open("BIG.BIN");
    FilePtr small = open("SMALL.TXT");
    ASSERT_TRUE(file && small);
    struct Case {
        uint64_t position;
        uint64_t length;
    } cases[] = {
        {0, 1}, {1, 2047}, {2047, 2}, {4095, 3}, {4093, 4100}, {6143, 8193}, {123457, 65536}, {3, 300001},
        {BIG_SIZE - 1, 1},            // the last sector holds one byte
        {BIG_SIZE - 2049, 2049},      // the last full sector and the partial one
        {BIG_SIZE - 10, 4096},        // past the end: cut to the file
        {0, BIG_SIZE + 5000},
    };
    for (const Case& c : cases) {
        int64_t got = 0;
        const std::string bytes = read(file.get(), c.position, c.length, &got);
        const std::string want = big.substr(c.position, c.length);
        EXPECT_EQ(got, int64_t(want.size())) << c.position << "+" << c.length;
        EXPECT_TRUE(bytes == want) << c.position << "+" << c.length;
    }
    int64_t got = 0;
    read(file.get(), BIG_SIZE, 10, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(read(small.get(), 0, 100, &got), "small");
    // The reads above went through the mapping.
    EXPECT_EQ(file->map_state, DISC_MAP_MAPPED);
    EXPECT_EQ(small->map_state, DISC_MAP_MAPPED);
}

TEST_P(MappedDiscTest, FilesOfOneImageOpenAtOnce)
{
    FilePtr a = open("BIG.BIN");
    FilePtr b = open("OTHER.BIN");
    FilePtr again = open("BIG.BIN");
    ASSERT_TRUE(a && b && again);
    std::string from_a, from_b, from_again;
    int64_t got = 0;
    for (uint64_t position = 0; position < BIG_SIZE; position += 3000) {
        from_a += read(a.get(), position, 3000, &got);
        from_b += read(b.get(), position, 3000, &got);
        from_again += read(again.get(), position, 3000, &got);
    }
    EXPECT_TRUE(from_a == big);
    EXPECT_TRUE(from_b == other);
    EXPECT_TRUE(from_again == big);
    EXPECT_EQ(a->map_state, DISC_MAP_MAPPED);
    EXPECT_EQ(b->map_state, DISC_MAP_MAPPED);
    // The mapping stays while any file of it is open, image or not.
    a.reset();
    image.reset();
    EXPECT_TRUE(read(again.get(), 500000, 100001, &got) == big.substr(500000));
    EXPECT_TRUE(read(b.get(), 0, 1000, &got) == other.substr(0, 1000));
}

// Threads opening the first files of an image at once: one makes the
// mapping, all share it.
TEST_P(MappedDiscTest, ThreadsOpenFilesOfANewImageAtOnce)
{
    constexpr int THREADS = 8;
    std::vector<FilePtr> files(THREADS);
    std::vector<std::string> seen(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            files[t] = open(t % 2 ? "OTHER.BIN" : "BIG.BIN");
            int64_t got = 0;
            for (uint64_t position = 0; files[t] && position < BIG_SIZE; position += 65536) {
                seen[t] += read(files[t].get(), position, 65536, &got);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_TRUE(files[t]) << t;
        EXPECT_TRUE(seen[t] == (t % 2 ? other : big)) << t;
        EXPECT_EQ(files[t]->map_state, DISC_MAP_MAPPED) << t;
        EXPECT_EQ(files[t]->map_slot, image->map_slot) << t;
    }
}

TEST_P(MappedDiscTest, ImagesPastAFullTableReadWithoutAMapping)
{
    std::vector<ImagePtr> images;
    std::vector<FilePtr> files;
    int64_t got = 0;
    const std::string path = raw ? dir / "disc.cue" : data_file;
    DiscEntryInfo info{};
    for (int i = 0; i <= DISC_MAX_MAPPINGS; ++i) {
        images.push_back(open_image(path));
        ASSERT_TRUE(images.back() && disc_image_lookup(images.back().get(), "OTHER.BIN", &info));
        files.push_back(FilePtr(disc_file_open(images.back().get(), &info)));
        ASSERT_TRUE(read(files.back().get(), 299000, 5000, &got) == other.substr(299000)) << i;
    }
    EXPECT_EQ(files.back()->map_state, DISC_MAP_NONE);
    EXPECT_EQ(files.front()->map_state, DISC_MAP_MAPPED);
    // A slot given back is taken again.
    files.front().reset();
    images.front().reset();
    ImagePtr late = open_image(path);
    ASSERT_TRUE(late && disc_image_lookup(late.get(), "OTHER.BIN", &info));
    FilePtr file(disc_file_open(late.get(), &info));
    EXPECT_TRUE(read(file.get(), 1, 4096, &got) == other.substr(1, 4096));
    EXPECT_EQ(file->map_state, DISC_MAP_MAPPED);
}

// The image is cut short inside BIG.BIN while it is open and mapped: a read
// that reaches past the cut fails where it would have faulted, bytes before
// it are still the image's, and later reads behave the same.
TEST_P(MappedDiscTest, ImageCutShortWhileOpen)
{
    FilePtr file = open("BIG.BIN");
    ASSERT_TRUE(file);
    int64_t got = 0;
    ASSERT_TRUE(read(file.get(), 0, 2048, &got) == big.substr(0, 2048));
    ASSERT_EQ(file->map_state, DISC_MAP_MAPPED);
    const uint64_t cut = 200123;
    ASSERT_EQ(truncate(data_file.c_str(), static_cast<off_t>(image_offset_of_big(cut))), 0);

    read(file.get(), 150000, 100000, &got);
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(read(file.get(), 0, 150000, &got) == big.substr(0, 150000));
    EXPECT_TRUE(read(file.get(), 190000, 2048, &got) == big.substr(190000, 2048));
    read(file.get(), 300000, 2048, &got);
    EXPECT_EQ(got, -1);

    EXPECT_EQ(file->map_state, DISC_MAP_NONE);

    // A file opened after the cut shares the damaged mapping.
    FilePtr late = open("BIG.BIN");
    ASSERT_TRUE(late);
    read(late.get(), 400000, 65536, &got);
    EXPECT_EQ(got, -1);
    EXPECT_TRUE(read(late.get(), 4095, 10000, &got) == big.substr(4095, 10000));
}

// The image is cut inside a page while a file of it is open and mapped: the
// page's tail past the cut reads as zeros without a fault, yet a read that
// reaches into it fails and one before the cut gives the image's bytes, in
// the middle of the image and in the mapping's last page. Each case starts
// from a whole image of its own, since the first read past a cut turns its
// mapping off for good. A raw sector is read whole, so on a raw image the
// bytes before the cut in its sector fail as well.
TEST_P(MappedDiscTest, ImageCutInsideAPageFailsReadsPastTheCut)
{
    // A cut in BIG.BIN 1000 bytes into a page of the image file.
    uint64_t big_cut = 300000;
    while (image_offset_of_big(big_cut) % 4096 != 1000) {
        ++big_cut;
    }
    struct Case {
        const char* name;
        const char* path;
        uint64_t cut;  // in the file
        uint64_t position;
        uint64_t length;
        bool reads;
    };
    const Case cases[] = {
        {"across the cut", "BIG.BIN", big_cut, big_cut - 100, 200, false},
        {"past the cut", "BIG.BIN", big_cut, big_cut + 10, 40, false},
        {"before the cut", "BIG.BIN", big_cut, big_cut - 500, 490, true},
        {"across the cut at the end", "SMALL.TXT", 2, 0, 5, false},
        {"one byte past the cut at the end", "SMALL.TXT", 2, 0, 3, false},
        {"before the cut at the end", "SMALL.TXT", 2, 0, 2, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "cut" + std::to_string(n++);
        const std::string data = dir / (name + (raw ? ".bin" : ".iso"));
        if (raw) {
            write_raw_cue(iso.bytes, dir / (name + ".cue"), data);
        } else {
            write_file(data, iso.bytes);
        }
        ImagePtr cut_image = open_image(raw ? dir / (name + ".cue") : data);
        ASSERT_TRUE(cut_image) << c.name;
        DiscEntryInfo info{};
        ASSERT_TRUE(disc_image_lookup(cut_image.get(), c.path, &info)) << c.name;
        FilePtr file(disc_file_open(cut_image.get(), &info));
        ASSERT_TRUE(file) << c.name;
        int64_t got = 0;
        const std::string& bytes = std::string(c.path) == "BIG.BIN" ? big : std::string("small");
        ASSERT_TRUE(read(file.get(), 0, 1, &got) == bytes.substr(0, 1)) << c.name;
        ASSERT_EQ(file->map_state, DISC_MAP_MAPPED) << c.name;
        const uint64_t sector = iso.extents.at(std::string(c.path) + ";1") + c.cut / 2048;
        const uint64_t at = raw ? sector * 2352 + 16 + c.cut % 2048 : sector * 2048 + c.cut % 2048;
        ASSERT_NE(at % 4096, 0u) << c.name;
        ASSERT_EQ(truncate(data.c_str(), static_cast<off_t>(at)), 0) << c.name;

        const std::string out = read(file.get(), c.position, c.length, &got);
        if (c.reads && !raw) {
            EXPECT_TRUE(out == bytes.substr(c.position, c.length)) << c.name;
        } else {
            EXPECT_EQ(got, -1) << c.name;
        }
    }
}

}  // namespace
