// The affine span over 16-bit texels: the walk in 2-byte texels, each
// texel's colour mixed with its pixel at the texel's own level, the mix
// itself on chosen colours, the words and the stack slot it leaves.
#include "game/raster/spans_mixed/tests/mixed_fixture.h"

namespace mixed_test {
namespace {

constexpr uint32_t TEXTURED_MIXED = 0x4922B0;

// Texel (c, r): colour index and level, both varying along rows and columns.
uint16_t texel16(uint32_t c, uint32_t r) {
    return static_cast<uint16_t>((((c * 5 + r * 3) % 32) << 8) | ((c * 7 + r * 13 + 1) % 256));
}

class TexturedMixed : public MixedTest {
  protected:
    void SetUp() override {
        MixedTest::SetUp();
        shading_tables(true);
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 256; ++c) write_u16(PAGE + 512 * r + 2 * c, texel16(c, r));
    }
    static uint16_t destination(int32_t x) { return static_cast<uint16_t>(0x9E37u * static_cast<uint32_t>(x + 40) + 0x1F); }
    static void fill_row(int32_t from, int32_t to) {
        for (int32_t x = from; x < to; ++x) write_u16(ROW + 2 * static_cast<uint32_t>(x), destination(x));
    }
};

// Columns and rows of the 16.16 walk over rows of 512 bytes, from every kind
// of start column; the level word, the count, the fractions left on the
// stack and the x87 stack untouched.
TEST_F(TexturedMixed, EachTexelAtItsOwnLevel) {
    const struct {
        int32_t origin;
        uint32_t u, v, du, dv;
        int32_t start, n;
    } cases[] = {
        {0, 0x0003C000, 0x00020000, 0x00008000, 0, 0, 4},              // columns 3, 4, 4, 5
        {0, 0x00100000, 0x00090000, 0xFFFF8000, 0xFFFF8000, 0, 7},     // both back every second pixel
        {0, 0x00023000, 0x00011000, 0x00009000, 0x00013000, 2, 9},     // v carries: a row of 256 texels
        {5 << 12, 0x00040000, 0x00030000, 0x00014000, 0x00002000, 3, 5},  // left of x0: U0, V0
        {5 << 12, 0x00040000, 0x00030000, 0x00014000, 0x00002000, 5, 5},  // at x0
        {5 << 12, 0x00040000, 0x00030000, 0x00014000, 0x00002000, 6, 5},  // one right: U0 + DU
        {static_cast<int32_t>(0xFFFFF800), 0x00040000, 0x00030000, 0x00014000, 0x00002000, 0, 3},  // x0 = -1, d = 1
        {0, 0x00070000, 0x00040000, 0x00010000, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "origin " << c.origin << " start " << c.start << " n " << c.n);
        affine(c.origin, c.u, c.v, c.du, c.dv, 3);
        fill_row(c.start - 1, c.start + c.n + 1);
        const GuestCall r = span(TEXTURED_MIXED, c.start, c.n, {1.25, 2.5});
        const int32_t x0 = c.origin >> 12;
        const uint32_t d = c.start > x0 ? static_cast<uint32_t>(c.start - x0) : 0u;
        const uint32_t u = c.u + d * c.du, v = c.v + d * c.dv;
        uint16_t level = 0;
        for (int32_t i = 0; i < c.n; ++i) {
            const int32_t column = static_cast<int32_t>(u + i * c.du) >> 16;
            const int32_t row = static_cast<int32_t>(v + i * c.dv) >> 16;
            const uint32_t index = (PAGE >> 1) + static_cast<uint32_t>(256 * row + column);
            const uint16_t t = read_u16(2 * index);
            level = t >> 8;
            EXPECT_EQ(pixel(c.start + i), table_mix(colour(256 * 3 + (t & 0xFF)), destination(c.start + i), level)) << i;
        }
        EXPECT_EQ(pixel(c.start - 1), destination(c.start - 1));
        EXPECT_EQ(pixel(c.start + c.n), destination(c.start + c.n));
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + c.n));
        EXPECT_EQ(raster_span_count.get(), 0);
        EXPECT_EQ(raster_texel_level.get() & 0xFFu, level);
        EXPECT_EQ(raster_du_fraction.get(), static_cast<uint16_t>(c.du));
        EXPECT_EQ(raster_dv_fraction.get(), c.dv << 16);
        // The fractions pushed over the last mix: u after n u steps, v one ahead.
        EXPECT_EQ(read_u32(r.call_esp - 8), ((v + static_cast<uint32_t>(c.n) * c.dv) << 16) |
                                                ((u + static_cast<uint32_t>(c.n) * c.du) & 0xFFFFu));
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.fpu, (std::vector<double>{1.25, 2.5}));
        EXPECT_EQ(r.ebp, PAGE - 0x8000);
    }
}

// The six-table mix on chosen colours, one pixel each, with the builders'
// tables: level 0 keeps the destination, 31 covers it, both shares rounded
// down; the colour entry read for bank and index.
TEST_F(TexturedMixed, MixesThroughTheBuildersTables) {
    const struct {
        bool five_five_five;
        uint8_t level;
        uint16_t c, d, out;
    } cases[] = {
        {true, 0, 0x7FFF, 0x1234, 0x1234}, {true, 0, 0x7FFF, 0xFFFF, 0x7FFF}, {true, 8, 0x7FFF, 0x0000, 0x1CE7},
        {true, 8, 0x7FFF, 0x7FFF, 0x7BDE}, {true, 16, 0x7FFF, 0x0000, 0x3DEF}, {true, 16, 0x7FFF, 0x7FFF, 0x7BDE},
        {true, 24, 0x7C00, 0x001F, 0x5C07}, {true, 31, 0x7FFF, 0x0000, 0x7BDE}, {true, 31, 0x7FFF, 0x7FFF, 0x7BDE},
        {false, 0, 0x1234, 0xFFFF, 0xFFDF}, {false, 8, 0xFFFF, 0x0000, 0x39C7}, {false, 8, 0xFFFF, 0xFFFF, 0xF79E},
        {false, 16, 0xFFFF, 0x0000, 0x7BCF},
    };
    affine(0, 0, 0, 0, 0, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "level " << int{c.level} << " c " << c.c << " d " << c.d);
        shading_tables(c.five_five_five);
        write_u16(PAGE, static_cast<uint16_t>((c.level << 8) | 5));
        write_u16(PAGE - 0x8000 + 4 * (512 + 5) + 2, c.c);
        write_u16(ROW, c.d);
        span(TEXTURED_MIXED, 0, 1);
        EXPECT_EQ(pixel(0), c.out);
        EXPECT_EQ(pixel(1), GUARD);
    }
    // Texel 0x1F05 with bank 2 reads the entry at B + 4 * 517 + 2.
    shading_tables(true);
    write_u16(PAGE, 0x1F05);
    write_u16(PAGE - 0x8000 + 4 * 517 + 2, 0x7FFF);
    write_u16(ROW, 0x1234);
    span(TEXTURED_MIXED, 0, 1);
    EXPECT_EQ(pixel(0), 0x7BDE);
    // Bank 31, index 255: the u16 at T - 2.
    affine(0, 0, 0, 0, 0, 31);
    write_u16(PAGE, 0x1FFF);
    write_u16(PAGE - 2, 0x7C00);
    write_u16(ROW, 0);
    span(TEXTURED_MIXED, 0, 1);
    EXPECT_EQ(pixel(0), 0x7800);
}

// Mended: counts 0 and -1 draw nothing and leave the words alone.
TEST_F(TexturedMixed, CountsBelowOneDrawNothing) {
    affine(0, 0, 0, 0x10000, 0);
    for (const int32_t n : {0, -1}) {
        raster_span_count.set(77);
        raster_texel_level.set(0x99);
        write_u32(0x4C2B18, 0x11112222u);
        const GuestCall r = span(TEXTURED_MIXED, 3, n);
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), GUARD);
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(raster_texel_level.get(), 0x99u);
        EXPECT_EQ(read_u32(0x4C2B18), 0x11112222u);
        EXPECT_EQ(r.edi, ROW + 6);
        EXPECT_EQ(r.fpu.size(), 1u);
    }
}

}  // namespace
}  // namespace mixed_test
