// The pixel routines' tests: the image's data pages committed, a draw
// target and its neighbours in the scratch area, sprite and UI records with
// their palettes and pixels planted, and the blend's product tables filled
// as the bank loaders fill them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t TARGET = TEST_SCRATCH;             // up to 640 x 480 pixels
inline constexpr uint32_t REQUEST = TEST_SCRATCH + 0xA0000;  // 24 bytes
inline constexpr uint32_t RECORD = TEST_SCRATCH + 0xA0100;   // and its followers, 0x20 apart
inline constexpr uint32_t PALETTE = TEST_SCRATCH + 0xA1000;
inline constexpr uint32_t PIXELS = TEST_SCRATCH + 0xA2000;   // 64 KiB
inline constexpr uint32_t OVERLAYS = TEST_SCRATCH + 0xB2000; // three of 64 x 128 two-byte pixels
inline constexpr uint32_t OTHER_TARGET = TEST_SCRATCH + 0xC0000;
inline constexpr uint32_t PICTURE = TEST_SCRATCH + 0xE0000;  // 64 KiB byte picture
inline constexpr uint32_t SAMPLES = TEST_SCRATCH + 0xD0000;  // 1,024 samples

class PixelTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A w x h RGB565 target at TARGET filled with `fill`, and a sentinel
    // pixel pattern right behind it.
    void screen(uint32_t w, uint32_t h, uint16_t fill = 0);
    uint16_t pixel(uint32_t x, uint32_t y) const;
    void set_pixel(uint32_t x, uint32_t y, uint16_t c);
    // Whether the 64 bytes after the target still hold the sentinel.
    bool behind_target_untouched() const;
    // Every pixel of the target equal to c.
    bool target_all(uint16_t c) const;

    // A sprite record at `record` with palette PALETTE and pixels PIXELS.
    static void sprite(uint32_t w, uint32_t h, int32_t hot_x = 0, int32_t hot_y = 0, uint32_t record = RECORD);
    static void request(int32_t x, int32_t y, uint32_t flags, uint32_t record = RECORD);
    static void palette(uint32_t index, uint16_t c) { write_u16(PALETTE + 2 * index, c); }
    // One-byte pixels, or {index, weight} pixels, row after row.
    static void pixels8(const std::vector<uint8_t>& p);
    static void pixels16(uint32_t w, uint32_t x, uint32_t y, uint8_t index, uint8_t weight, uint32_t base = PIXELS);

    uint32_t screen_w_ = 0, screen_h_ = 0;
};

// The blend of one channel pair as the product tables give it: the drawn
// colour's share is (w >> 1) / 32, the target's (31 - (w >> 1)) / 32.
inline uint32_t expected_channel(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t f = w >> 1;
    return ((31 - f) * a + f * b) / 32;
}
// blend_pixel of a (target) and b (drawn) for weights 0..63.
uint32_t expected_blend(uint32_t a, uint32_t b, uint32_t w, bool rgb555);
