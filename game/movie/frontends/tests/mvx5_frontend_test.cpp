/*
 * Runs the MVX5 init, close, palette and swap routines against a small pool and pair table planted
 * in guest memory. The fixture writes the pool's three words by hand, so a test can shrink the
 * pool to make a chosen allocation fail. Palette tests build a chunk body, set the payload extent
 * to its exact size, run the handler and then compare both single colours and the pairs rebuilt
 * from them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/movie/frontends/frontends.h"
#include "game/movie/player/payload.h"
#include "game/system/system_globals.h"
#include "tests/guest_fixture.h"

namespace {

constexpr uint32_t POOL_MEMORY = 0x1000000;
constexpr uint32_t TABLE = 0x1100000;

class Mvx5Frontend : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x60C000, 0x1000);
        commit(application_pool.va & ~0xFFFu, 0x1000);
        commit(POOL_MEMORY, 0xA0000);
        commit(TABLE, 0x40000);
        scratch();
        pool = TEST_SCRATCH;
        application_pool.set(pool);
        write_u32(pool, POOL_MEMORY);
        write_u32(pool + 4, POOL_MEMORY);
        // The pool's words are its base, its current top and its size. Only 0xA0000 bytes are
        // committed, which is enough because the frames and the table together end at 0x9F008.
        write_u32(pool + 8, 0x172000);
        mvx5_colour_table.set(TABLE);
    }
    void palette(const std::vector<uint8_t>& body) {
        const uint32_t va = TEST_SCRATCH + 0x1000;
        for (size_t i = 0; i < body.size(); ++i) write_u8(va + static_cast<uint32_t>(i), body[i]);
        // The extent ends right after the last byte, so payload_holds refuses a colour that the
        // body cuts short.
        payload_set_extent(va, va + static_cast<uint32_t>(body.size()));
        const GuestCall c{.eax = va, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        expect_registers_kept(c, call_lifted(0x42652A, c), CHANGES_EAX);
    }
    uint32_t colour(uint32_t i) { return read_u32(TABLE + 4 * i) & 0xFFFF; }
    // Every entry is the pair of its two colours.
    void expect_pairs() {
        // The step is 772, or 0x304: each move shifts the low index by 4 and the high one by 3, so
        // 85 samples cover many different pairs.
        for (uint32_t k = 0; k < 65536; k += 257 * 3 + 1)
            ASSERT_EQ(read_u32(TABLE + 4 * k), colour(k & 0xFF) | colour(k >> 8) << 16) << k;
    }
    uint32_t pool = 0;
};

TEST_F(Mvx5Frontend, InitTakesFramesThenTableAndCloseGivesThemBack) {
    const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
    GuestCall r = call_lifted(0x426449, c);
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(movie_frame_current.get(), POOL_MEMORY);
    EXPECT_EQ(movie_frame_previous.get(), POOL_MEMORY + 0x2F800);
    // Each block costs 4 bytes beyond its size: 0x5F000 of frames puts the table at 0x5F004, and
    // its 0x40000 bytes bring the top to 0x9F008.
    EXPECT_EQ(mvx5_colour_table.get(), POOL_MEMORY + 0x5F004);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY + 0x9F008);
    r = call_lifted(0x4264E9, c);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY);

    // Room for the frames but not the table: 0 and the pool top back.
    write_u32(pool + 8, 0x5F004 + 0x40003);
    // The table needs 0x40004 bytes and finds 0x40003, so the init releases the frames it already
    // holds.
    r = call_lifted(0x426449, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_u32(pool + 4), POOL_MEMORY);
    EXPECT_EQ(mvx5_colour_table.get(), 0u);
    // One byte short for the frames themselves, so the init stops before it asks for a table.
    write_u32(pool + 8, 0x5F003);
    EXPECT_EQ(call_lifted(0x426449, c).eax, 0u);
    EXPECT_EQ(mvx5_pool_block.get(), 0u);
}

TEST_F(Mvx5Frontend, SwapTwiceRestores) {
    movie_frame_current.set(0x111), movie_frame_previous.set(0x222);
    call_lifted(0x426751, {});
    EXPECT_EQ(movie_frame_current.get(), 0x222u);
    call_lifted(0x426751, {});
    EXPECT_EQ(movie_frame_current.get(), 0x111u);
    EXPECT_EQ(movie_frame_previous.get(), 0x222u);
}

// n is apart from count because a count byte of 0 means 256 colours: the handler decrements before
// it tests. A test can also give fewer colours than it announces.
std::vector<uint8_t> run(uint8_t first, uint8_t count, uint32_t n, uint8_t base) {
    std::vector<uint8_t> b = {first, count};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(base + i + 11 * c));
    return b;
}
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return ((r & 63u) >> 1) << 11 | (g & 63u) << 5 | (b & 63u) >> 1; }

TEST_F(Mvx5Frontend, PaletteRuns) {
    palette(run(0, 0, 256, 0));  // the whole palette
    for (uint32_t i = 0; i < 256; i += 17)
        EXPECT_EQ(colour(i), rgb(uint8_t(i), uint8_t(i + 11), uint8_t(i + 22))) << i;
    expect_pairs();

    palette(run(250, 10, 10, 100));  // 250..255; the last four are dropped
    EXPECT_EQ(colour(250), rgb(100, 111, 122));
    EXPECT_EQ(colour(255), rgb(105, 116, 127));
    // The index does not wrap to 0. Colours 256 to 259 land in pair entries, which the rebuild
    // then overwrites, so colours 0 to 3 keep their old values.
    EXPECT_EQ(colour(0), rgb(0, 11, 22));
    EXPECT_EQ(colour(3), rgb(3, 14, 25));
    expect_pairs();

    palette(run(16, 0, 256, 40));  // 16..255 from the first 240
    EXPECT_EQ(colour(16), rgb(40, 51, 62));
    EXPECT_EQ(colour(255), rgb(uint8_t(40 + 239), uint8_t(51 + 239), uint8_t(62 + 239)));
    EXPECT_EQ(colour(15), rgb(15, 26, 37));
    expect_pairs();

    struct Case {
        uint8_t level;
        uint32_t want;
    };
    // Only the low six bits of a level count. 0x20 gives 16 << 11 | 32 << 5 | 16 = 0x8410; level 1
    // survives in green alone, as red and blue lose their lowest bit; 0x40 masks to 0.
    for (const Case k : {Case{0x3F, 0xFFFF}, Case{0x20, 0x8410}, Case{1, 0x0020}, Case{0x40, 0}, Case{0xFF, 0xFFFF}}) {
        palette({5, 1, k.level, k.level, k.level});
        EXPECT_EQ(colour(5), k.want);
        EXPECT_EQ(read_u32(TABLE + 4 * 0x0505), k.want | k.want << 16);
        EXPECT_EQ(read_u32(TABLE + 4 * 0x0507) >> 16, k.want);
        EXPECT_EQ(read_u32(TABLE + 4 * 0x0705) & 0xFFFF, k.want);
        EXPECT_EQ(read_u32(TABLE + 4 * 0x0706), colour(6) | colour(7) << 16);
    }
}

// The guest reads 2 + 3n bytes whatever the body holds: only colours inside it are stored.
TEST_F(Mvx5Frontend, ShortPaletteBodyStoresWhatItHolds) {
    palette(run(0, 0, 256, 0));
    std::vector<uint8_t> body = run(10, 3, 3, 200);
    body.resize(2 + 3 * 2 + 2);  // the third colour is cut
    palette(body);
    EXPECT_EQ(colour(10), rgb(200, 211, 222));
    EXPECT_EQ(colour(11), rgb(201, 212, 223));
    // Two of the third colour's three bytes are there, so nothing is stored and entry 12 keeps the
    // first palette's value.
    EXPECT_EQ(colour(12), rgb(12, 23, 34));
    expect_pairs();
}

}  // namespace
