/*
 * Builds the guest memory that the pixel tests draw in and reads the outcome back. SetUp commits
 * the game's address range and fills the product tables; a test then calls screen() to size and
 * fill the target before it uses the pixel helpers, which rely on the size stored there. Sprite,
 * request and pixel writers lay out the input, and expected_blend works out a blend apart from the
 * guest routines.
 */
#include "game/draw2d/pixels/tests/pixel_fixture.h"

#include "runtime/startup/replacements.h"

namespace {
constexpr uint16_t SENTINEL = 0xA5C3;
}

void PixelTest::SetUp() {
    GuestTest::SetUp();
    commit(0x400000, 0x240000);  // image, data and bss of the game
    scratch();
    // Entry i * 32 + j holds i * j, so row 15, column 31 reads 465. Memory must be committed
    // before these writes.
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t j = 0; j < 32; ++j) write_u32(PRODUCT_TABLE_32 + 4 * (i * 32 + j), i * j);
    for (uint32_t i = 0; i < 64; ++i)
        for (uint32_t j = 0; j < 64; ++j) write_u32(PRODUCT_TABLE_64 + 4 * (i * 64 + j), i * j);
    pixel_format_flag.set(0);
    current_draw_target.set(TARGET);
}

void PixelTest::TearDown() {
    // Replacements are dropped before the base teardown, so that none carries over into the next
    // test.
    replacements_clear();
    GuestTest::TearDown();
}

void PixelTest::screen(uint32_t w, uint32_t h, uint16_t fill) {
    screen_w_ = w;
    screen_h_ = h;
    screen_width.set(w);
    screen_height.set(h);
    for (uint32_t i = 0; i < w * h; ++i) write_u16(TARGET + 2 * i, fill);
    // 32 marker pixels follow the last row directly; a 0 x 0 screen puts them at TARGET itself.
    for (uint32_t i = 0; i < 32; ++i) write_u16(TARGET + 2 * w * h + 2 * i, SENTINEL);
}

// Nothing is bounds-checked: an x equal to the width reads the first pixel of the next row.
uint16_t PixelTest::pixel(uint32_t x, uint32_t y) const { return read_u16(TARGET + 2 * (y * screen_w_ + x)); }
void PixelTest::set_pixel(uint32_t x, uint32_t y, uint16_t c) { write_u16(TARGET + 2 * (y * screen_w_ + x), c); }

bool PixelTest::behind_target_untouched() const {
    for (uint32_t i = 0; i < 32; ++i)
        if (read_u16(TARGET + 2 * screen_w_ * screen_h_ + 2 * i) != SENTINEL) return false;
    return true;
}

bool PixelTest::target_all(uint16_t c) const {
    for (uint32_t i = 0; i < screen_w_ * screen_h_; ++i)
        if (read_u16(TARGET + 2 * i) != c) return false;
    return true;
}

void PixelTest::sprite(uint32_t w, uint32_t h, int32_t hot_x, int32_t hot_y, uint32_t record) {
    write_u32(record + SPRITE_PALETTE, PALETTE);
    write_u32(record + SPRITE_WIDTH, w);
    write_u32(record + SPRITE_HEIGHT, h);
    write_i32(record + SPRITE_HOT_X, hot_x);
    write_i32(record + SPRITE_HOT_Y, hot_y);
    write_u32(record + SPRITE_PIXELS, PIXELS);
}

void PixelTest::request(int32_t x, int32_t y, uint32_t flags, uint32_t record) {
    write_i32(REQUEST + REQUEST_X, x);
    write_i32(REQUEST + REQUEST_Y, y);
    write_u32(REQUEST + REQUEST_FLAGS, flags);
    write_u32(REQUEST + REQUEST_SPRITE, record);
}

void PixelTest::pixels8(const std::vector<uint8_t>& p) {
    for (size_t i = 0; i < p.size(); ++i) write_u8(PIXELS + static_cast<uint32_t>(i), p[i]);
}

// Two bytes a pixel, index then weight: at w 4, x 1, y 2 they land at offsets 18 and 19.
void PixelTest::pixels16(uint32_t w, uint32_t x, uint32_t y, uint8_t index, uint8_t weight, uint32_t base) {
    write_u8(base + 2 * (y * w + x), index);
    write_u8(base + 2 * (y * w + x) + 1, weight);
}

uint32_t expected_blend(uint32_t a, uint32_t b, uint32_t w, bool rgb555) {
    // Green counts as five bits in both formats, so in RGB565 its lowest bit, bit 5, is dropped
    // from the inputs and stays 0 in the result.
    const uint32_t rs = rgb555 ? 10 : 11, gs = rgb555 ? 5 : 6;
    const uint32_t red = expected_channel((a >> rs) & 31, (b >> rs) & 31, w);
    const uint32_t green = expected_channel((a >> gs) & 31, (b >> gs) & 31, w);
    const uint32_t blue = expected_channel(a & 31, b & 31, w);
    return red << rs | green << gs | blue;
}
