// Span routines D's tests: the library's globals and image tables planted
// (bias K = 1.5 x 2^52, divisor numerator 65536, run fractions k/16 and
// steps 1/k), a texture page whose texels encode column and row with its
// colour table below, the shading tables, and a 640-pixel row with guard
// words on both sides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/raster/raster.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t PAGE = 0x718000;  // texel (0, 0); the colour table below
inline constexpr uint32_t COLOURS = PAGE - 0x8000;
inline constexpr uint32_t RECORD = 0x748000;
inline constexpr uint32_t ROW = 0x750000;  // pixel 0, 4-byte aligned
inline constexpr uint32_t ROW_PIXELS = 640;
inline constexpr uint16_t ROW_GUARD = 0x5A5A;
inline constexpr double BIAS = 1.5 * 4503599627370496.0;  // 1.5 x 2^52
inline constexpr uint8_t PALETTE_ROW = 3;

// Texel (u, v) of the planted page: column and row both recoverable.
inline uint8_t texel_at(uint32_t u, uint32_t v) { return static_cast<uint8_t>(u * 3 + v * 0x51); }
// The colour entry's upper half for index (row << 8) | texel.
inline uint16_t colour_of(uint32_t index) { return static_cast<uint16_t>(0x0841 + index * 0x1F3); }

class BlendedSpanTest : public GuestTest {
  protected:
    void SetUp() override;

    // The colour entries' lower halves: zero, or a marker per entry.
    static void fill_colour_table(bool marked_lower_halves);
    static uint32_t colour_entry(uint32_t index) { return read_u32(COLOURS + 4 * index); }
    // The shading tables as the span tables' builders fill them for 5-5-5
    // (true) or 5-6-5 pixels.
    static void build_shading_tables(bool five_five_five);
    // Tables that hand the texel colour through at every level.
    static void pass_through_shading_tables();

    static void fill_row(uint16_t value);
    static uint16_t pixel(int32_t column) { return read_u16(ROW + 2 * static_cast<uint32_t>(column)); }
    // The guard words and every pixel outside [start, start + count) as filled.
    static bool row_kept_outside(int32_t start, int32_t count, uint16_t fill);
    // One span with the walk's protocol: the bias alone on the x87 stack,
    // unless below says what lies under it (ST1 first).
    GuestCall span(uint32_t va, int32_t start, int32_t count, const std::vector<double>& below = {});
};
