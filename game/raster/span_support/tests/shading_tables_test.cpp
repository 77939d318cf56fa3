// The blend tables, through the six-entry sum the blending spans form.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/raster/span_support/span_support.h"
#include "tests/guest_fixture.h"

namespace {

uint32_t entry(ShadingTable t, uint32_t level, uint32_t b) { return read_u32(shading_entry(t, level, b)); }

// Each index is a byte cut from the 16-bit pixel: the high byte for red, the low byte for blue and
// bits 5 to 12 for green. They overlap, so the tables themselves must ignore the neighbouring
// channel's bits. Source and destination entries use the same level, and the plain sum is the
// blended pixel.
uint32_t blend(uint32_t level, uint32_t s, uint32_t d) {
    return entry(SHADE_SRC_RED, level, s >> 8) + entry(SHADE_SRC_BLUE, level, s & 0xFF) +
           entry(SHADE_SRC_GREEN, level, (s >> 5) & 0xFF) + entry(SHADE_DST_RED, level, d >> 8) +
           entry(SHADE_DST_BLUE, level, d & 0xFF) + entry(SHADE_DST_GREEN, level, (d >> 5) & 0xFF);
}

class RasterShading : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Six tables of 8192 dwords take 0x30000 bytes; the range committed is one 0x1000 page
        // larger.
        commit(0x681000, 0x31000);
    }
    // The value 0.3 on the x87 stack is there to show that the builder leaves the stack at the
    // depth it found.
    void build(uint32_t va) {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7, .fpu = {0.3}};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.fpu.size(), 1u);
    }
};

struct BlendCase {
    uint32_t level, s, d, expected;
};

TEST_F(RasterShading, Blends555) {
    build(0x4998E0);
    // Level 0 returns the destination without bit 15, so 0xABCD gives 0x2BCD. At level 16 a full
    // channel gives 31 * 16 / 32 = 15 from each side, and because each side is cut separately the
    // sum is 30, not 31.
    for (const BlendCase k : {BlendCase{0, 0xFFFF, 0xFFFF, 0x7FFF}, BlendCase{0, 0x1234, 0xABCD, 0x2BCD},
                              BlendCase{31, 0x7FFF, 0, 0x7BDE}, BlendCase{16, 0x7FFF, 0, 0x3DEF},
                              BlendCase{16, 0x7FFF, 0x7FFF, 0x7BDE}})
        EXPECT_EQ(blend(k.level, k.s, k.d), k.expected) << k.level << " " << k.s << " " << k.d;
}

TEST_F(RasterShading, Blends565) {
    build(0x4999E8);
    // Green keeps five bits, placed at bits 6 to 10: 63 * 32 / 64 = 31, shifted left by 6, is
    // 0x7C0. Bit 5 therefore stays clear, and white at level 0 comes out as 0xFFDF.
    for (const BlendCase k : {BlendCase{0, 0x1234, 0xFFFF, 0xFFDF}, BlendCase{31, 0xFFFF, 0, 0xF79E},
                              BlendCase{16, 0xFFFF, 0, 0x7BCF}, BlendCase{16, 0xFFFF, 0xFFFF, 0xF79E}})
        EXPECT_EQ(blend(k.level, k.s, k.d), k.expected) << k.level << " " << k.s << " " << k.d;
}

TEST_F(RasterShading, EntriesStayInTheirChannelAndTheUpperHalfIsZero) {
    struct Format {
        uint32_t va, green_max, red_max, red_field;
    };
    for (const Format fm : {Format{0x4998E0, 0x3E0, 0x7C00, 0x7C00}, Format{0x4999E8, 0x7C0, 0xF800, 0xF800}}) {
        build(fm.va);
        uint32_t blue = 0, green = 0, red = 0;
        for (uint32_t level = 0; level < 32; ++level)
            for (uint32_t b = 0; b < 256; ++b) {
                // The maxima run over source and destination tables together. The full 0x1F comes
                // from the destination at level 0, where its weight is 32 of 32; the source's
                // weight stops at 31, which gives at most 30.
                blue = std::max({blue, entry(SHADE_SRC_BLUE, level, b), entry(SHADE_DST_BLUE, level, b)});
                green = std::max({green, entry(SHADE_SRC_GREEN, level, b), entry(SHADE_DST_GREEN, level, b)});
                red = std::max({red, entry(SHADE_SRC_RED, level, b), entry(SHADE_DST_RED, level, b)});
                ASSERT_EQ(entry(SHADE_DST_RED, level, b) & ~fm.red_field, 0u);
                ASSERT_EQ(entry(SHADE_DST_BLUE, level, b), entry(SHADE_DST_BLUE, level, b & 0x1F));
                ASSERT_EQ(entry(SHADE_SRC_BLUE, 0, b), 0u);
            }
        EXPECT_EQ(blue, 0x1Fu);
        EXPECT_EQ(green, fm.green_max);
        EXPECT_EQ(red, fm.red_max);
        EXPECT_EQ(entry(SHADE_DST_GREEN, 0, 0xFF), fm.green_max);
    }
}

// Every pixel pair at a few levels: the sum fits in 16 bits with no carry
// between channels, as the per-channel formula gives it.
TEST_F(RasterShading, SumIsThePerChannelBlend) {
    build(0x4998E0);
    // The strides sample the pixels: 113 values of s and 44 of d at each level.
    for (uint32_t level : {1u, 7u, 30u})
        for (uint32_t s = 0; s < 0x8000; s += 0x123)
            for (uint32_t d = 0; d < 0x8000; d += 0x2F1) {
                uint32_t want = 0;
                for (uint32_t shift : {0u, 5u, 10u}) {
                    const uint32_t sc = (s >> shift) & 0x1F, dc = (d >> shift) & 0x1F;
                    // The two cut shares add up to at most 31, so joining the channels with OR
                    // equals adding them. At level 7 with both channels 31, the shares are 217 /
                    // 32 = 6 and 775 / 32 = 24, together 30.
                    want |= ((sc * level) / 32 + (dc * (32 - level)) / 32) << shift;
                }
                ASSERT_EQ(blend(level, s, d), want) << level << " " << s << " " << d;
            }
}

}  // namespace
