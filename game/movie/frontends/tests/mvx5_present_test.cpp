// The MVX5 layouts with a planted frame and pair table; the band fills with
// the sites they offer the GPU path.
#include <gtest/gtest.h>

#include <vector>

#include "game/movie/frontends/frontends.h"
#include "game/platform/platform.h"
#include "tests/guest_fixture.h"
#include "runtime/cpu/lifted.h"

namespace {

struct Fill {
    uint32_t site, destination, count;
};
std::vector<Fill> fills;

}  // namespace

// Notes each block fill. After the answer 0 the fill still takes place, since BandedLayouts finds
// zeros in bands that held 0xEE before.
static int recording_block_fill(uint32_t site, uint32_t destination, uint32_t value, uint32_t count,
                                uint32_t size, int32_t direction) {
    fills.push_back({site, destination, count});
    return 0;
}
// The comma expression installs the hook during static initialisation, before a test can run. It
// stays in place from then on, so SetUp clears the list.
static const bool block_fill_hooked = (set_block_fill_hook(recording_block_fill), true);

namespace {

constexpr uint32_t FRAME = 0x1000000, TABLE = 0x1100000, TARGET = 0x1200000;
// The largest screen used here: 800 x 600 pixels of 2 bytes.
constexpr uint32_t TARGET_SIZE = 960000;

class Mvx5Present : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x1000), commit(0x4A4000, 0x1000), commit(0x5E5000, 0x1000), commit(0x60C000, 0x1000);
        commit(FRAME, 0x2F800), commit(TABLE, 0x40000), commit(TARGET, 0xEB000);
        // The frame is 640 x 304 one-byte indices. The xor with the row number is needed because
        // 640 x 7 is 128 modulo 256, so without it every second row would be the same.
        for (uint32_t i = 0; i < 0x2F800; ++i) write_u8(FRAME + i, static_cast<uint8_t>((i * 7) ^ (i / 640)));
        // a table whose entries name their index: pixel = index half xor 0x5A5A
        for (uint32_t k = 0; k < 65536; ++k) write_u32(TABLE + 4 * k, pix(k & 255) | pix(k >> 8) << 16);
        movie_frame_current.set(FRAME);
        mvx5_colour_table.set(TABLE);
        current_draw_target.set(TARGET);
        fills.clear();
    }
    // Puts the index in both bytes, which gives each index its own pixel: 0x12 becomes 0x1212 ^
    // 0x5A5A = 0x4848.
    static uint32_t pix(uint32_t i) { return (i * 0x101u) ^ 0x5A5Au; }
    static uint32_t frame_px(uint32_t x, uint32_t y) { return pix(read_u8(FRAME + 640 * y + x)); }
    GuestCall present(uint32_t w, uint32_t h) {
        screen_width.set(w), screen_height.set(h);
        // Pixels that the call leaves alone read back as 0xEEEE, which tells them from the zeros
        // of a band.
        for (uint32_t i = 0; i < TARGET_SIZE; i += 4) write_u32(TARGET + i, 0xEEEEEEEEu);
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x42665A, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r;
    }
    static uint32_t screen(uint32_t w, uint32_t x, uint32_t y) { return read_u16(TARGET + 2 * (w * y + x)); }
};

TEST_F(Mvx5Present, BandedLayouts) {
    struct Case {
        uint32_t w, h, top, rows, x_step, y_step, sites;
    };
    // The bands share what the picture leaves over: (480 - 300) / 2 = 90 rows each. A 320-wide
    // screen takes every second frame column, and 320 x 200 every second row as well.
    for (const Case k : {Case{640, 480, 90, 300, 1, 1, 0x454FD0}, Case{640, 400, 50, 300, 1, 1, 0x454EA7},
                         Case{320, 400, 50, 300, 2, 1, 0x454F11}, Case{320, 200, 25, 150, 2, 2, 0x454F81}}) {
        present(k.w, k.h);
        for (uint32_t y = 0; y < k.h; y += 3) {
            const bool picture = y >= k.top && y < k.top + k.rows;
            for (uint32_t x = 0; x < k.w; x += 7) {
                const uint32_t want = picture ? frame_px(x * k.x_step, (y - k.top) * k.y_step) : 0;
                ASSERT_EQ(screen(k.w, x, y), want) << k.w << "x" << k.h << " (" << x << ", " << y << ")";
            }
        }
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].site, k.sites);
        EXPECT_EQ(fills[0].destination, TARGET);
        // Fills count dwords of two pixels, so a band of 640 x 90 pixels is 28,800.
        EXPECT_EQ(fills[0].count, k.w * k.top / 2);
        EXPECT_EQ(fills[1].site, k.sites + 0x12);
        EXPECT_EQ(fills[1].destination, TARGET + 2 * k.w * (k.top + k.rows));
        // The 640-wide layouts copy the picture in one loop of 48,000 steps and do not touch the
        // row counter, so it is checked for the 320-wide ones alone.
        if (k.w == 320) EXPECT_EQ(movie_output_rows_left.get(), 0u);
        fills.clear();
    }
}

// 800x600: the picture's top-left at (80, 60), margins untouched; the 304
// frame rows fill window rows 0..303 and the rest stays.
TEST_F(Mvx5Present, Window800x600) {
    present(800, 600);
    EXPECT_EQ(screen(800, 80, 60), frame_px(0, 0));
    // The last frame pixel lands at x = 80 + 639 and y = 60 + 303.
    EXPECT_EQ(screen(800, 719, 363), frame_px(639, 303));
    EXPECT_EQ(screen(800, 79, 60), 0xEEEEu);
    EXPECT_EQ(screen(800, 720, 100), 0xEEEEu);
    EXPECT_EQ(screen(800, 80, 59), 0xEEEEu);
    EXPECT_EQ(screen(800, 80, 364), 0xEEEEu);
    EXPECT_EQ(read_u32(TARGET + 2 * 800 * 599 + 1596), 0xEEEEEEEEu);
    EXPECT_TRUE(fills.empty());
}

TEST_F(Mvx5Present, OtherSizesAndLayoutNumbers) {
    // No layout has this size, so the number passed on stays 0xFFFFFFFF; its low half matches no
    // branch and the target is left as it was.
    present(640, 350);
    EXPECT_EQ(screen(640, 0, 0), 0xEEEEu);
    EXPECT_EQ(screen(640, 320, 200), 0xEEEEu);
    // the layout number's low 16 bits only: 0x10001 acts as 1; 3 writes nothing
    for (const uint32_t layout : {0x10001u, 3u}) {
        // The mark is planted again for each layout, because layout 1 clears it with its top band.
        write_u32(TARGET, 0xEEEEEEEEu);
        call_lifted(0x454DE3, {.stack = {FRAME, TARGET, TABLE, layout}});
        EXPECT_EQ(read_u16(TARGET), layout == 3 ? 0xEEEEu : 0u);
    }
    // two adjacent pixels a, b show as the two halves of entry a + 256 b
    EXPECT_EQ(read_u16(TARGET + 2 * 640 * 50), frame_px(0, 0));
    // Row 50 is the first picture row of layout 1. The call with layout 3 came later and left it
    // standing.
    EXPECT_EQ(read_u16(TARGET + 2 * 640 * 50 + 2), frame_px(1, 0));
}

}  // namespace
