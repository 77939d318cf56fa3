// The span rasterizer's tests: the image's data pages committed, a frame
// set (palette, mirror flag, offset table, plain frames) and a sprite
// planted, an identity-row clamp table, and a 640 x N target with guard rows
// of a sentinel before and after it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t SPRITE = TEST_SCRATCH + 0xF0000;
inline constexpr uint32_t FRAME_SET = TEST_SCRATCH + 0xF1000;  // frames from +0x1000
inline constexpr uint32_t GUARD_ROWS = 2;
inline constexpr uint32_t TARGET_ROWS = 120;
inline constexpr uint32_t TARGET = TEST_SCRATCH + GUARD_ROWS * 1280;
inline constexpr uint16_t GUARD = 0xA5C3;
inline constexpr uint32_t M565 = 0xF7DF;

class SpanTest : public GuestTest {
  protected:
    void SetUp() override;

    // Palette entry i gives the 5-6-5 colour c (bytes blue, green, red, 0).
    static void colour(uint32_t i, uint16_t c);
    // Frame k: w x h plain rows with the given texels, origin (ox, oy).
    static void frame(uint32_t k, int32_t w, int32_t h, const std::vector<uint8_t>& texels, int32_t ox = 0,
                      int32_t oy = 0);
    static void sprite(int16_t x, int16_t y, uint32_t flags, uint16_t frame_word = 0);
    // draw_frame_scaled over the whole target.
    GuestCall draw(uint32_t step, uint32_t format = 0, int32_t left = 0, int32_t top = 0, int32_t right = 640,
                   int32_t bottom = static_cast<int32_t>(TARGET_ROWS));

    static uint16_t pixel(int32_t x, int32_t y) { return read_u16(TARGET + 1280 * y + 2 * x); }
    static void fill_target(uint16_t c);
    static bool guards_intact();

};

// The colour blend of the rasterizer's edges and translucent pixels.
inline uint16_t blend565(uint16_t c, uint16_t t) { return static_cast<uint16_t>(((c & M565) + (t & M565)) >> 1); }
