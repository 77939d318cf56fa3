// The span library's tests: the library's globals and image tables
// committed, a span table whose test routines record how the walk entered
// them, a texture page with its colour table below, family A's table with
// its exit entry, a span list and a row with guard words on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "tests/guest_fixture.h"

inline constexpr uint32_t PAGE = 0x718000;  // texture page; its colour table at PAGE - 0x8000
inline constexpr uint32_t COLOURS = PAGE - 0x8000;
inline constexpr uint32_t SPAN_LIST = 0x740000;  // the terminator; nodes above it
inline constexpr uint32_t SURFACES = 0x748000;   // records of 0x60 bytes
inline constexpr uint32_t ROW = 0x750000;        // pixel 0 of a row (4-byte aligned)
inline constexpr uint32_t ROW_GUARD = 0x5A5A;
inline constexpr uint32_t ROW_PIXELS = ROW_PIXEL_LIMIT;  // the longest row a span reaches
inline constexpr float BIAS = 3.0f * 65536.0f * 65536.0f / 7.0f;  // not a short binary fraction
// The exit index the tests plant (the image's value is not known here).
inline constexpr uint32_t EXIT_INDEX = 16;

// Test span routines: kind k's routine at 0xE0000000 + 0x10 k records its
// entry and returns; the unbalanced one leaves a pushed dword and two x87 values.
inline constexpr uint32_t RECORDING_ROUTINE = 0xE0001000;
inline constexpr uint32_t UNBALANCED_ROUTINE = 0xE0001010;

struct SpanEntry {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint32_t ret, next_node;
    double st0;
    int32_t depth;
};
extern std::vector<SpanEntry> span_entries;

// A pixel's colour in the tests: entry n's upper half is 0x1000 + n.
inline uint16_t colour_for(uint32_t index) { return static_cast<uint16_t>(0x1000 + index * 7); }

class SpanTest : public GuestTest {
  protected:
    void SetUp() override;

    // A SurfaceRecord: reference column (20.12), u, v, du, dv (16.16), palette row.
    uint32_t surface(int32_t reference_column, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t palette = 2,
                     uint32_t flat = 0);
    // Appends {end, start, kind, surface} above the last node; answers the top.
    uint32_t append(int32_t start, int32_t end, int32_t kind, uint32_t surface_va = 0);
    // The walk over the row and the list appended.
    GuestCall walk(const GuestCall& regs = {});
    // A span routine run directly with the walk's protocol.
    GuestCall span(uint32_t va, uint32_t record, int32_t start, int32_t count, uint32_t row = ROW);

    static uint16_t pixel(int32_t column, uint32_t row = ROW) { return read_u16(row + 2 * static_cast<uint32_t>(column)); }
    static void fill_row(uint16_t value, uint32_t row = ROW, uint32_t pixels = ROW_PIXELS);
    // Guard words on both sides of [start, start + count) still untouched.
    static bool row_guards_kept(int32_t start, int32_t count, uint32_t row = ROW);
    static void set_texel(uint32_t u, uint32_t v, uint8_t t) { write_u8(PAGE + 256 * v + u, t); }

    uint32_t top = SPAN_LIST;
    uint32_t next_surface = SURFACES;
};
