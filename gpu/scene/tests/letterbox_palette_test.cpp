// The letterbox, the window mapping and the palette rows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/scene/letterbox_palette.h"

namespace {

// The bars of the first fitted case, 240 pixels at each side, are the rectangle that the window
// mapping is then tried against.
TEST(Letterbox, FitsAndMaps) {
    // Window size first, then picture size. The smaller scale wins: 1920 / 640 = 3 against 1080 /
    // 480 = 2.25 gives 1440 x 1080, and the bar is (1920 - 1440) / 2 = 240. An odd rest rounds
    // down (201 / 2 to 100), and a zero or negative size gives the empty rectangle.
    const struct {
        int32_t a, b, c, d;
        LetterboxRect r;
    } cases[] = {{1920, 1080, 640, 480, {240, 0, 1440, 1080}}, {1280, 1024, 640, 400, {0, 112, 1280, 800}},
                 {640, 480, 640, 480, {0, 0, 640, 480}},       {1, 1, 640, 480, {0, 0, 1, 1}},
                 {0, 480, 640, 480, {0, 0, 0, 0}},             {640, 480, 640, -1, {0, 0, 0, 0}},
                 {1001, 600, 640, 480, {100, 0, 800, 600}}};
    for (const auto& k : cases) {
        const LetterboxRect r = fit_letterbox_rect(k.a, k.b, k.c, k.d);
        EXPECT_EQ(r.x, k.r.x) << k.a << "x" << k.b;
        EXPECT_EQ(r.y, k.r.y) << k.a << "x" << k.b;
        EXPECT_EQ(r.width, k.r.width) << k.a << "x" << k.b;
        EXPECT_EQ(r.height, k.r.height) << k.a << "x" << k.b;
    }
    const LetterboxRect r{240, 0, 1440, 1080};
    // A point maps by its offset in the rectangle: (1500 - 240) x 640 / 1440 = 560. The right edge
    // is outside, since 1680 = 240 + 1440. Results stop at 639 and 479 even for inside points:
    // 1679.9 would map to 639.96.
    const struct {
        float wx, wy, gx, gy;
        bool inside;
    } points[] = {{960, 540, 320, 240, true}, {100, 540, 0, 240, false}, {1680, 540, 639, 240, false},
                  {240, 0, 0, 0, true},       {1679.9f, 1079.9f, 639, 479, true}, {1500, 300, 560, 133.3333f, true}};
    for (const auto& k : points) {
        // No case expects -1, so points outside must still get their clamped coordinates written.
        float gx = -1, gy = -1;
        EXPECT_EQ(window_to_guest_coords(r, 640, 480, k.wx, k.wy, &gx, &gy), k.inside) << k.wx;
        EXPECT_NEAR(gx, k.gx, 1e-3) << k.wx;
        EXPECT_NEAR(gy, k.gy, 1e-3) << k.wx;
    }
    // The 7s must survive every refusal below: a NaN point, an empty rectangle, a zero guest width
    // and a null output.
    float gx = 7, gy = 7;
    EXPECT_FALSE(window_to_guest_coords(r, 640, 480, NAN, 5, &gx, &gy));
    EXPECT_FALSE(window_to_guest_coords({0, 0, 0, 10}, 640, 480, 5, 5, &gx, &gy));
    EXPECT_FALSE(window_to_guest_coords(r, 0, 480, 5, 5, &gx, &gy));
    EXPECT_FALSE(window_to_guest_coords(r, 640, 480, 5, 5, nullptr, &gy));
    EXPECT_EQ(gx, 7);
    EXPECT_EQ(gy, 7);
}

// Bytes run blue, green, red, with the fourth left zero; each channel follows a different curve,
// so swapped channels show.
std::vector<uint8_t> colours() {
    std::vector<uint8_t> c(1024);
    for (int i = 0; i < 256; ++i) c[4 * i] = uint8_t(i), c[4 * i + 1] = uint8_t(255 - i), c[4 * i + 2] = uint8_t(i / 2);
    return c;
}

// Packs 5-6-5 with red in the top bits, dropping the low bits of each channel.
uint16_t entry(uint8_t r, uint8_t g, uint8_t b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

TEST(Palette, ChannelsRowsAndLevels) {
    // The offset counts double: 10 + 2 x -4 = 2, and 200 + 2 x 100 is held at 255.
    EXPECT_EQ(shade_channel(200, 100), 255);
    EXPECT_EQ(shade_channel(10, -300), 0);
    EXPECT_EQ(shade_channel(128, 0), 128);
    EXPECT_EQ(shade_channel(10, -4), 2);
    EXPECT_EQ(shade_channel(0, 300), 254);  // offset clamped to 127
    const std::vector<uint8_t> c = colours();
    uint16_t row[256];
    build_palette_row(c.data(), 3, -5, 1, row);
    for (int i : {0, 77, 255}) EXPECT_EQ(row[i], entry(shade_channel(uint8_t(i / 2), 3), shade_channel(uint8_t(255 - i), -5), shade_channel(uint8_t(i), 1)));

    // Room for 32 rows of 256 entries; the fill marks rows that were not written.
    std::vector<uint16_t> rows(8192, 0xAAAA);
    LitPaletteParams p{{3, -5, 1}, {40, 41, 42}, 20, 8, 0, 0, 0, 1, 0};
    // The answer has one bit per row written: bits 31 and 16 here.
    EXPECT_EQ(build_lit_palette(&p, c.data(), rows.data()), 0x80010000u);
    build_palette_row(c.data(), 5, -3, 3, row);  // offsets plus (1 x 8) >> 2
    EXPECT_EQ(std::vector<uint16_t>(rows.begin() + 256 * 31, rows.begin() + 256 * 32), std::vector<uint16_t>(row, row + 256));
    build_palette_row(c.data(), 3, -5, 1, row);
    // The base row is 16, as the game's own update writes it.
    EXPECT_EQ(std::vector<uint16_t>(rows.begin() + 256 * 16, rows.begin() + 256 * 17), std::vector<uint16_t>(row, row + 256));
    EXPECT_EQ(rows[256 * 15], 0xAAAA);
    EXPECT_EQ(rows[256 * 17], 0xAAAA);
    // Without a scale row 31 is not written, so only bit 16 remains.
    p.scale = 0;
    EXPECT_EQ(build_lit_palette(&p, c.data(), rows.data()), 0x10000u);
    p.scale = 8, p.lit_project = 1;
    EXPECT_EQ(build_lit_palette(&p, c.data(), rows.data()), 0x80010000u);
    // The projected base offsets are 99 >> 2 = 24, 91 >> 2 = 22 and 97 >> 2 = 24.
    build_palette_row(c.data(), (3 + 96) >> 2, (-5 + 96) >> 2, (1 + 96) >> 2, row);
    EXPECT_EQ(rows[256 * 16 + 9], row[9]);
    // Tinted: the tint and the actor's step, level 31 writes row 0.
    p.tinted = 1, p.level = 31;
    // The row is (32 - (31 + 1)) & 31 = 0, hence bit 0 beside the base row's bit 16.
    EXPECT_EQ(build_lit_palette(&p, c.data(), rows.data()), 0x10001u);
    build_palette_row(c.data(), 40 + 160, 41 + 160, 42 + 160, row);  // (32 x 20) >> 2
    EXPECT_EQ(rows[100], row[100]);
    p.level = -9;  // (32 - (-8)) & 31 = 8; (-8 x 20) >> 2 = -40
    EXPECT_EQ(build_lit_palette(&p, c.data(), rows.data()), 0x10100u);
    build_palette_row(c.data(), 0, 1, 2, row);
    EXPECT_EQ(rows[256 * 8 + 200], row[200]);
    EXPECT_EQ(build_lit_palette(nullptr, c.data(), rows.data()), 0u);

    LitPaletteParams q{{3, -5, 1}, {}, 0, 0, 0, 0, 0, 0, 0};
    // With a step of 4, row j adds (j x 4) >> 2 = j to each offset.
    build_shade_ramp(&q, c.data(), 4, rows.data());
    for (int j : {0, 1, 31}) {
        build_palette_row(c.data(), 3 + j, -5 + j, 1 + j, row);
        EXPECT_EQ(rows[256 * j + 50], row[50]) << j;
    }
    q.lit_project = 1, q.scale = 8;
    // Row 0 adds no step, so it shows the projected base offsets alone.
    build_shade_ramp(&q, c.data(), 4, rows.data());
    build_palette_row(c.data(), (3 + 96) >> 2, (-5 + 96) >> 2, (1 + 96) >> 2, row);
    EXPECT_EQ(rows[50], row[50]);
}

}  // namespace
