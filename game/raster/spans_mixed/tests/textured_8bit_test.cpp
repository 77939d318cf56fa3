// The 8-bit span: texels copied into bytes, with the lower halves of the
// step dwords the previous span left taking part as 16 more fraction bits.
#include "game/raster/spans_mixed/tests/mixed_fixture.h"

namespace mixed_test {
namespace {

using Bytes8 = MixedTest;

// Pixel i's texel: column int(U + i (DU + Lu/65536)), row likewise, in
// 48-bit fixed point.
uint8_t expected(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint16_t lu, uint16_t lv, int64_t i) {
    const int64_t uu = (static_cast<int64_t>(static_cast<int32_t>(u)) << 16) +
                       i * ((static_cast<int64_t>(static_cast<int32_t>(du)) << 16) + lu);
    const int64_t vv = (static_cast<int64_t>(static_cast<int32_t>(v)) << 16) +
                       i * ((static_cast<int64_t>(static_cast<int32_t>(dv)) << 16) + lv);
    return read_u8(PAGE + static_cast<uint32_t>(256 * (vv >> 32) + (uu >> 32)));
}

TEST_F(Bytes8, ColumnsAndRowsWithTheLeftLowHalves) {
    const struct {
        uint32_t u, v, du, dv;
        uint16_t lu, lv;
        int32_t n;
    } cases[] = {
        {0x0003C000, 0x00020000, 0x00008000, 0, 0, 0, 4},          // columns 3, 4, 4, 5
        {0x0005FFFF, 0x00020000, 0x00010000, 0, 0xFFFF, 0, 5},     // pixel 2 at int(U) + 3
        {0x0005FFFF, 0x00020000, 0x00010000, 0, 0, 0, 5},
        {0x00100000, 0x00090000, 0x00004000, 0xFFFF8000, 0, 0, 7},  // the row goes back every second pixel
        {0x00100000, 0x00090000, 0xFFFF4000, 0x00013000, 0x8001, 0xC000, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.u << " " << c.du << " " << c.lu << " " << c.lv);
        SetUp();
        affine(0, c.u, c.v, c.du, c.dv, 9);
        write_u32(0x4C2B18, 0xABCD0000u | c.lu);
        write_u32(0x4C2B1C, 0x12340000u | c.lv);
        const GuestCall r = span(0x493AA0, 0, c.n);
        for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(read_u8(ROW + static_cast<uint32_t>(i)), expected(c.u, c.v, c.du, c.dv, c.lu, c.lv, i)) << i;
        EXPECT_EQ(read_u8(ROW + static_cast<uint32_t>(c.n)), 0x5A);
        EXPECT_EQ(r.edi, ROW + static_cast<uint32_t>(c.n));
        EXPECT_EQ(raster_span_count.get(), 0);
        EXPECT_EQ(read_u32(0x4C2B18), (c.du << 16) | c.lu);
        EXPECT_EQ(read_u32(0x4C2B1C), (c.dv << 16) | c.lv);
        EXPECT_EQ(r.fpu.size(), 1u);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The closed forms of the first two cases.
    SetUp();
    affine(0, 0x0003C000, 0x00020000, 0x00008000, 0, 9);
    write_u32(0x4C2B18, 0);
    write_u32(0x4C2B1C, 0);
    span(0x493AA0, 0, 4);
    for (const auto& [i, column] : {std::pair{0, 3u}, {1, 4u}, {2, 4u}, {3, 5u}})
        EXPECT_EQ(read_u8(ROW + static_cast<uint32_t>(i)), texel(column, 2));
    affine(0, 0x0005FFFF, 0x00020000, 0x00010000, 0, 9);
    write_u32(0x4C2B18, 0xFFFF);
    span(0x493AA0, 0, 3);
    EXPECT_EQ(read_u8(ROW + 2), texel(8, 2));
}

// A textured mixed span drawn before it leaves its DU low word as Lu.
TEST_F(Bytes8, AfterTheGouraudStartItsDuLowWordActs) {
    affine(0, 0x00030000, 0x00020000, 0x00017777, 0, 9);
    write_u32(RECORD + SURFACE_SHADE, 0x00030000);
    span(0x495940, 0, 2);
    EXPECT_EQ(read_u32(0x4C2B18) & 0xFFFFu, 0x7777u);
    affine(0, 0x00030000, 0x00020000, 0x00010000, 0, 9);
    for (uint32_t i = 0; i < 64; ++i) write_u16(ROW + 2 * i, GUARD);
    span(0x493AA0, 0, 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(read_u8(ROW + static_cast<uint32_t>(i)), expected(0x30000, 0x20000, 0x10000, 0, 0x7777, 0, i)) << i;
}

// So does a textured mixed span (16-bit texels) drawn before it in the row.
TEST_F(Bytes8, AfterTheTexturedMixedSpanItsDuLowWordActs) {
    commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
    for (uint32_t c = 0; c < 16; ++c) write_u16(PAGE + 1024 + 2 * c, static_cast<uint16_t>(0x0700 | c));  // level 7
    affine(0, 0x00030000, 0x00020000, 0x0001A5A5, 0x00004321, 9);
    span(0x4922B0, 0, 3);
    EXPECT_EQ(read_u32(0x4C2B18) & 0xFFFFu, 0xA5A5u);
    EXPECT_EQ(read_u32(0x4C2B1C) & 0xFFFFu, 0u);
    for (uint32_t i = 0; i < 64; ++i) write_u16(ROW + 2 * i, GUARD);
    affine(0, 0x00030000, 0x00020000, 0x00010000, 0x00008000, 9);
    span(0x493AA0, 0, 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(read_u8(ROW + static_cast<uint32_t>(i)), expected(0x30000, 0x20000, 0x10000, 0x8000, 0xA5A5, 0, i)) << i;
}

TEST_F(Bytes8, CountsBelowOneDrawNothing) {
    affine(0, 0, 0, 0x10000, 0);
    for (const int32_t n : {0, -1}) {
        raster_span_count.set(77);
        write_u32(0x4C2B18, 0x11112222u);
        const GuestCall r = span(0x493AA0, 3, n);
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), GUARD);
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(read_u32(0x4C2B18), 0x11112222u);
        EXPECT_EQ(r.edi, ROW + 6);
    }
}

}  // namespace
}  // namespace mixed_test
