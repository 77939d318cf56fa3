// The textured span mixed at a level: the six-table mix with the builders'
// tables, the 16.16 walk with its carries, the exit state and the guard.
#include "game/raster/spans_blended/tests/blended_fixture.h"
#include "tests/differential.h"

namespace {

constexpr uint32_t SHADED = 0x490C40;

struct Walk {
    int32_t origin_column;  // whole pixels; the record holds it in 20.12
    int32_t u, v, du, dv;
};

}  // namespace

class ShadedSpanTest : public BlendedSpanTest {
  protected:
    void plant(const Walk& w, uint8_t level) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(w.origin_column) * 4096u + 0x7FFu);
        write_u8(RECORD + SURFACE_BLEND_LEVEL, level);
        write_u8(RECORD + SURFACE_PALETTE_ROW, PALETTE_ROW);
        write_u32(RECORD + SURFACE_U, static_cast<uint32_t>(w.u));
        write_u32(RECORD + SURFACE_V, static_cast<uint32_t>(w.v));
        write_u32(RECORD + SURFACE_DU, static_cast<uint32_t>(w.du));
        write_u32(RECORD + SURFACE_DV, static_cast<uint32_t>(w.dv));
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, PAGE);
    }
};

// One pixel of each (format, level, colour, pixel): the colour planted as
// the only colour entry the span reads.
TEST_F(ShadedSpanTest, MixesThroughTheBuildersTables) {
    struct Case {
        bool five_five_five;
        uint8_t level;
        uint16_t colour, pixel, expected;
    };
    const Case cases[] = {
        {true, 0, 0x7FFF, 0x5ABC, 0x5ABC},  // bits 0..14 kept
        {true, 0, 0x0000, 0xD5A5, 0x55A5},  // bit 15 cleared
        {true, 31, 0x7FFF, 0x1234, 0x7BDE},
        {true, 31, 0x7FFF, 0x7FFF, 0x7BDE},
        {true, 16, 0x7FFF, 0x0000, 0x3DEF},
        {true, 16, 0x7FFF, 0x7FFF, 0x7BDE},
        {false, 16, 0xFFFF, 0x0000, 0x7BCF},
        {false, 0, 0x1234, 0xFFFF, 0xFFDF},
    };
    plant({0, 0x50000, 0x20000, 0, 0}, 0);
    const uint32_t index = (uint32_t{PALETTE_ROW} << 8) | texel_at(5, 2);
    for (const Case& c : cases) {
        build_shading_tables(c.five_five_five);
        write_u8(RECORD + SURFACE_BLEND_LEVEL, c.level);
        write_u32(COLOURS + 4 * index, uint32_t{c.colour} << 16);
        fill_row(c.pixel);
        span(SHADED, 10, 1);
        EXPECT_EQ(pixel(10), c.expected) << std::hex << c.colour << " over " << c.pixel << " at " << std::dec
                                         << int{c.level};
        EXPECT_TRUE(row_kept_outside(10, 1, c.pixel));
        EXPECT_EQ(blend_level.get(), c.level);
    }
}

// The walk through tables that hand the colour through: each pixel shows the
// colour of texel (u + i du, v + i dv) from the start the origin gives.
TEST_F(ShadedSpanTest, WalksTheTexelsFromTheOrigin) {
    pass_through_shading_tables();
    struct Case {
        const char* what;
        Walk w;
        int32_t start, count;
        int32_t start_u, start_v;  // u and v at the first pixel
    };
    const int32_t du = 0x14CCD, dv = -0x8000;  // 1.3, -0.5
    const Case cases[] = {
        {"at the origin", {20, 0x30000, 0x808000, du, dv}, 20, 37, 0x30000, 0x808000},
        {"left of it", {25, 0x30000, 0x808000, du, dv}, 20, 37, 0x30000, 0x808000},
        {"one right", {19, 0x30000, 0x808000, du, dv}, 20, 37, 0x30000 + du, 0x808000 + dv},
        {"seven right", {13, 0x30000, 0x808000, du, dv}, 20, 37, 0x30000 + 7 * du, 0x808000 + 7 * dv},
        {"backwards", {0, 0x904000, 0x405000, -0x18000, 0x1999A}, 0, 40, 0x904000, 0x405000},
        {"one pixel", {0, 0x12345, 0x83456, du, dv}, 7, 1, 0x12345 + 7 * du, 0x83456 + 7 * dv},
    };
    for (const Case& c : cases) {
        plant(c.w, 9);
        fill_row(0x1111);
        const GuestCall r = span(SHADED, c.start, c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            const uint32_t u = static_cast<uint32_t>(c.start_u + i * c.w.du);
            const uint32_t v = static_cast<uint32_t>(c.start_v + i * c.w.dv);
            const uint32_t index = (uint32_t{PALETTE_ROW} << 8) | texel_at(u >> 16, v >> 16);
            ASSERT_EQ(pixel(c.start + i), colour_of(index)) << c.what << " pixel " << i;
        }
        EXPECT_TRUE(row_kept_outside(c.start, c.count, 0x1111)) << c.what;
        // The exit: texel address and index of position n, F one v advance on.
        const int32_t n = c.count;
        const uint32_t un = static_cast<uint32_t>(c.start_u + n * c.w.du);
        const uint32_t vn = static_cast<uint32_t>(c.start_v + n * c.w.dv);
        const uint32_t vn1 = static_cast<uint32_t>(c.start_v + (n + 1) * c.w.dv);
        EXPECT_EQ(r.esi, PAGE + 256 * (vn >> 16) + (un >> 16)) << c.what;
        EXPECT_EQ(r.ebx, (uint32_t{PALETTE_ROW} << 8) | texel_at(un >> 16, vn >> 16)) << c.what;
        EXPECT_EQ(r.ecx, (vn1 << 16) | (un & 0xFFFF)) << c.what;
        EXPECT_EQ(r.edx, (vn & 0xFFFF) + (static_cast<uint32_t>(c.w.dv) & 0xFFFF) > 0xFFFF ? 0xFFFFFFFFu : 0u)
            << c.what;
        EXPECT_EQ(read_u32(r.call_esp - 8), (vn << 16) | (un & 0xFFFF)) << c.what;  // the last F pushed
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + n));
        EXPECT_EQ(r.ebp, COLOURS);
        EXPECT_EQ(raster_span_count.get(), 0);
        EXPECT_EQ(raster_colour_index.as<uint8_t>(1).get(), PALETTE_ROW);
        EXPECT_EQ(raster_du_fraction.get(), static_cast<uint16_t>(c.w.du));
        EXPECT_EQ(raster_dv_fraction.get(), static_cast<uint32_t>(c.w.dv) << 16);
        const uint32_t step = static_cast<uint32_t>((c.w.dv >> 16) * 256 + (c.w.du >> 16));
        EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), step);
        EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), step + 256);
        EXPECT_EQ(r.esp, r.call_esp);
        ASSERT_EQ(r.fpu.size(), 1u);
    }
}

// Random walks (steps with odd fractions, both signs, origins left and right
// of the start, up to 500 pixels) against u + (d + i) du and v + (d + i) dv.
TEST_F(ShadedSpanTest, RandomWalksReadTheTexelsOfTheSum) {
    pass_through_shading_tables();
    Seeded rng(0x53484144);
    for (int round = 0; round < 400; ++round) {
        const int32_t count = round % 8 == 0 ? rng.i32_in(100, 500) : rng.i32_in(1, 60);
        const int32_t start = rng.i32_in(0, static_cast<int32_t>(ROW_PIXELS) - count);
        const int32_t origin = start + rng.i32_in(-20, 20);
        // Inside the page: from texel 104..152 by at most 96 texels.
        const int32_t reach = count > 60 ? 0x1800 : 0x13333;
        const int32_t du = rng.i32_in(-reach, reach), dv = rng.i32_in(-reach, reach);
        const Walk w{origin, rng.i32_in(0x680000, 0x980000), rng.i32_in(0x680000, 0x980000), du, dv};
        SCOPED_TRACE(testing::Message() << "round " << round << " start " << start << " count " << count);
        plant(w, 9);
        fill_row(0x1111);
        const GuestCall r = span(SHADED, start, count);
        const uint32_t d = start > origin ? static_cast<uint32_t>(start - origin) : 0u;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t k = d + static_cast<uint32_t>(i);
            const uint32_t u = static_cast<uint32_t>(w.u) + k * static_cast<uint32_t>(du);
            const uint32_t v = static_cast<uint32_t>(w.v) + k * static_cast<uint32_t>(dv);
            const uint32_t index = (uint32_t{PALETTE_ROW} << 8) | texel_at(u >> 16, v >> 16);
            ASSERT_EQ(pixel(start + i), colour_of(index)) << "pixel " << i;
        }
        ASSERT_TRUE(row_kept_outside(start, count, 0x1111));
        ASSERT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start + count));
        ASSERT_EQ(raster_span_count.get(), 0);
    }
}

// The exit's eax and flags: the last pixel's T2 entry, and the decrement
// from 1 with the carry of the add to edi (0).
TEST_F(ShadedSpanTest, ExitsWithTheLastEntryAndTheDecrement) {
    plant({0, 0x50000, 0x20000, 0x10000, 0}, 12);
    fill_row(0x6B5A);
    const GuestCall r = span(SHADED, 4, 3);
    EXPECT_EQ(r.eax, read_u32(RASTER_SHADING_TABLES + 2 * SHADING_TABLE_SIZE + 4 * (12 * 256 + ((0x6B5Au >> 5) & 0xFF))));
    const GuestContext& g = guest();
    EXPECT_EQ(g.flags_kind, uint32_t{FLAGS_DEC});
    EXPECT_EQ(g.flags_a, 1u);
    EXPECT_EQ(g.flags_b, 1u);
    EXPECT_EQ(g.flags_carry, 0u);
}

// A count below 1 draws nothing and writes no RasterState word.
TEST_F(ShadedSpanTest, CountBelowOneDrawsNothing) {
    plant({0, 0x50000, 0x20000, 0x10000, 0}, 12);
    raster_span_count.set(77);
    blend_level.set(0xEE);
    for (const int32_t count : {0, -1}) {
        const GuestCall r = span(SHADED, 4, count);
        EXPECT_TRUE(row_kept_outside(0, 0, 0x1234));
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(blend_level.get(), 0xEE);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.fpu.size(), 1u);
    }
}
