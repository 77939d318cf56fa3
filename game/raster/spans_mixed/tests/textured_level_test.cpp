// The texture-level span: the level's offset, row shift and row step, the
// alignment pixel, the passes of pairs and the tail, the stack slot it leaves.
#include "game/raster/spans_mixed/tests/mixed_fixture.h"

namespace mixed_test {
namespace {

// Draws spans with the lifted routine at 0x495430 and compares each pixel with a model that reads
// its texel through the level's offset and row step. SetUp plants entries at the head of the
// texture page, record selects one by its level byte, and expected repeats the 16.16 stepping from
// column 0. The tests also check the globals, step words and stack slot the routine leaves. The
// entry handed to expected must equal the one planted for that level.
struct Level {
    uint32_t offset;
    uint8_t shift;
    uint16_t row_step;
};

class TextureLevel : public MixedTest {
  protected:
    void SetUp() override {
        MixedTest::SetUp();
        for (uint32_t i = 0; i < 0x2000; ++i) write_u8(PAGE + 0x4000 + i, static_cast<uint8_t>((i * 11 + 3) | 1));
        // Shift and row step agree in each entry: 65536 >> 8 is 256 and 65536 >> 10 is 64.
        plant(0, {0, 8, 256});
        plant(1, {0x4000, 10, 64});
        plant(3, {0x800, 8, 256});
    }
    static void plant(uint32_t k, const Level& l) {
        write_u32(PAGE + 8 * k, l.offset);
        write_u8(PAGE + 8 * k + 4, l.shift);
        // This filler byte sits beside the shift, so a read wider than a byte would pick up 0xEE.
        write_u8(PAGE + 8 * k + 5, 0xEE);
        write_u16(PAGE + 8 * k + 6, l.row_step);
    }
    static void record(uint8_t level, uint32_t u, uint32_t v, uint32_t du, uint32_t dv) {
        affine(0, u, v, du, dv, 4);
        write_u8(RECORD + SURFACE_PALETTE_ROW + 1, level);
    }
    // Pixel i from T + O + R floor(V + i DV) + floor(U + i DU).
    static uint16_t expected(const Level& l, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t i) {
        // i counts from column 0, so callers pass start + i. The sum wraps in 32 bits and the
        // signed shift floors it: V = 10.0 with DV = -1.5 is 8.5 at i = 1, row 8.
        const int32_t column = static_cast<int32_t>(u + i * du) >> 16;
        const int32_t row = static_cast<int32_t>(v + i * dv) >> 16;
        // The product must stay signed, as rows can go negative: at column 23 the second span has
        // V = 10 - 34.5 = -24.5, row -25, which is 1600 bytes before the level's offset.
        const uint32_t at = PAGE + l.offset + static_cast<uint32_t>(l.row_step * row + column);
        return colour(256 * 4 + read_u8(at));
    }
};

TEST_F(TextureLevel, CountsAlignmentsAndLevels) {
    const struct {
        uint8_t level;
        Level entry;
        uint32_t u, v, du, dv;
    } spans[] = {
        {1, {0x4000, 10, 64}, 0x00050000, 0x00028000, 0x00010000, 0x00008000},
        {1, {0x4000, 10, 64}, 0x00148000, 0x000A0000, 0xFFFF4000, 0xFFFE8000},  // DV = -1.5
        {3, {0x800, 8, 256}, 0x00023000, 0x00011000, 0x00009000, 0x00013000},
    };
    for (const auto& s : spans) {
        for (const int32_t start : {4, 5}) {
            for (const int32_t n : {1, 2, 3, 7, 8, 9, 16, 19}) {
                SCOPED_TRACE(testing::Message() << "level " << int{s.level} << " start " << start << " n " << n);
                SetUp();
                record(s.level, s.u, s.v, s.du, s.dv);
                const GuestCall r = span(0x495430, start, n);
                for (int32_t i = 0; i < n; ++i)
                    EXPECT_EQ(pixel(start + i), expected(s.entry, s.u, s.v, s.du, s.dv, static_cast<uint32_t>(start + i)))
                        << i;
                EXPECT_EQ(pixel(start - 1), GUARD);
                EXPECT_EQ(pixel(start + n), GUARD);
                EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start + n));
                EXPECT_EQ(raster_span_count.get(), 0);
                EXPECT_EQ(raster_level_index.get(), s.level);
                EXPECT_EQ(raster_level_offset.get(), s.entry.offset);
                EXPECT_EQ(raster_level_shift.get() & 0xFFu, s.entry.shift);
                EXPECT_EQ(raster_level_row_step.get(), s.entry.row_step);
                EXPECT_EQ(raster_colour_bank.get(), 4);
                EXPECT_EQ(r.ebp, PAGE - 0x8000);
                // For start 5 in the first span this is 2.5 + 5 * 0.5 = 5.0, or 0x00050000.
                EXPECT_EQ(read_u32(r.esp - 8), s.v + static_cast<uint32_t>(start) * s.dv);  // V stays below the return address's slot
                EXPECT_EQ(r.fpu.size(), 1u);
            }
        }
    }
}

TEST_F(TextureLevel, RowsOfALevel) {
    // U = 5.0, V = 2.5 starts at T + 0x4000 + 128 + 5; DV = 0.5 wraps at the first step to row 3.
    record(1, 0x00050000, 0x00028000, 0, 0x00008000);
    span(0x495430, 0, 2);
    EXPECT_EQ(pixel(0), colour(1024 + read_u8(PAGE + 0x4000 + 128 + 5)));
    EXPECT_EQ(pixel(1), colour(1024 + read_u8(PAGE + 0x4000 + 192 + 5)));
    // With DU = 0 this word is the whole-row step, floor(0.5) * 64 = 0; the dword below it is the
    // step when V's fraction carries, one row more.
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), 0u);
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), 64u);
    // DV = -1.5 from V = 10.0: rows 10, 8, 7, 5, 4.
    record(1, 0x00050000, 0x000A0000, 0, 0xFFFE8000);
    span(0x495430, 0, 5);
    for (const auto& [i, row] : {std::pair{0, 10u}, {1, 8u}, {2, 7u}, {3, 5u}, {4, 4u}})
        EXPECT_EQ(pixel(i), colour(1024 + read_u8(PAGE + 0x4000 + 64 * row + 5))) << i;
    // The floor of -1.5 is -2, so the plain step is -2 * 64 = -128. A carry adds one row, which
    // gives the alternating steps of -2 and -1 above.
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), static_cast<uint32_t>(-128));
}

TEST_F(TextureLevel, CountsBelowOneDrawNothing) {
    record(1, 0, 0, 0x10000, 0);
    for (const int32_t start : {4, 5}) {
        for (const int32_t n : {0, -1}) {
            // 77 is a marker: a routine that stored its count before testing it would overwrite
            // this value.
            raster_span_count.set(77);
            const GuestCall r = span(0x495430, start, n);
            for (int32_t x = 0; x < 24; ++x) EXPECT_EQ(pixel(x), GUARD);
            EXPECT_EQ(raster_span_count.get(), 77);
            EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start));
        }
    }
}

}  // namespace
}  // namespace mixed_test
