// The translucent spans' tests: the span library's globals and image tables
// committed (the bias 1.5 * 2^52, N = 65536, T[k] near k/16, F[k] = 1/k), a
// texture page with its colour table below (entries with zero and with
// non-zero lower halves), and a row with guard words on both sides.
#pragma once

#include <cstdint>
#include <vector>

#include "game/raster/raster.h"
#include "game/raster/spans_translucent/tests/translucent_model.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t PAGE = 0x748000;  // texture page; its colour table at PAGE - 0x8000
inline constexpr uint32_t COLOURS = PAGE - 0x8000;
inline constexpr uint32_t SPAN_LIST = 0x7C0000;
inline constexpr uint32_t SURFACES = 0x7C8000;  // records of 0x60 bytes
inline constexpr uint32_t ROW = 0x7D0000;       // pixel 0 of a row (4-byte aligned)
inline constexpr uint16_t ROW_GUARD = 0x5A5A;
inline constexpr uint32_t ROW_PIXELS = 700;
inline constexpr double BIAS = 6755399441055744.0;  // 1.5 * 2^52: the low dword rounds to nearest
inline constexpr float NUMERATOR = 65536.0f;

// The colour entry planted for index n: colour in the upper half, a lower
// half that is not zero for every third index.
uint32_t planted_entry(uint32_t index);
// A destination pixel that is not the guard.
inline uint16_t row_pattern(uint32_t column) { return static_cast<uint16_t>(0x1357 + column * 0x9E37u); }

class TranslucentTest : public GuestTest {
  protected:
    void SetUp() override;

    uint32_t affine_record(const translucent_model::Affine& a);
    uint32_t perspective_record(const translucent_model::Perspective& p);
    translucent_model::Tables tables() const;

    // A span routine run with the walk's protocol; `below` lies under the
    // bias on the x87 stack.
    GuestCall span(uint32_t va, uint32_t record, int32_t start, int32_t count, const std::vector<double>& below = {});

    // Row pixels [start - 1, start + n] as they are, and as the model wants them.
    static std::vector<uint16_t> row_pixels(int32_t start, int32_t n);
    static std::vector<uint16_t> fresh_row(int32_t start, int32_t n);  // the same span of the row before drawing
    static void fill_row();
    static uint16_t pixel(int32_t column) { return read_u16(ROW + 2 * static_cast<uint32_t>(column)); }

    uint32_t next_surface = SURFACES;
};
