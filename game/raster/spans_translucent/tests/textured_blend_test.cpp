// raster_span_textured_blend: the pieces drawn and the state left at each
// of its four returns, the steps and start, the blends, bad counts.
#include <gtest/gtest.h>

#include "game/raster/spans_translucent/tests/translucent_fixture.h"

namespace {

namespace tm = translucent_model;

constexpr uint32_t VA = 0x48DDA0;

class TexturedBlend : public TranslucentTest {
  protected:
    // The model's pixels [start - 1, start + n] over the fresh row.
    static std::vector<uint16_t> expected(const tm::Affine& a, int32_t start, int32_t n) {
        std::vector<uint16_t> want = fresh_row(start, n);
        tm::affine(a, 0, start, n, (start & 1) != 0, want.data() + 1);
        return want;
    }
    // n pixels drawn over the walker's own words from `at`, from texel
    // (16, 32) with no steps, colour index base 0.
    GuestCall on_globals(uint32_t at, int32_t n) {
        raster_colour_index.set(0);
        const tm::Affine a{.origin_x = 0, .palette = 0, .u = 0x00100000, .v = 0x00200000, .du = 0, .dv = 0, .page = PAGE};
        const GuestCall c{.eax = VA, .edx = 0x77, .ebx = 0, .ecx = static_cast<uint32_t>(n), .esi = SPAN_LIST, .edi = at,
                          .ebp = affine_record(a), .stack = {SPAN_LIST}, .fpu = {static_cast<double>(raster_x87_constant.get())}};
        return call_lifted(VA, c, RASTER_SPAN_RETURN);
    }
    static constexpr uint32_t TEXEL = PAGE + 32 * 256 + 16;
};

const tm::Affine WALK{.origin_x = 0x3800, .palette = 2, .u = 0x00123456, .v = 0x00345678, .du = 0x00017A3B,
                      .dv = 0x0000C5E1, .page = PAGE};

// The carry of the j-th v fraction addition (the first is the set-up's).
uint32_t v_carry(const tm::Affine& a, uint32_t v0, int j) {
    const uint64_t f = v0 & 0xFFFFu, d = static_cast<uint32_t>(a.dv) & 0xFFFFu;
    return static_cast<uint32_t>(((f + j * d) >> 16) - ((f + (j - 1) * d) >> 16));
}

TEST_F(TexturedBlend, PiecesReturnsAndState) {
    for (const int32_t n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 32}) {
        for (const int32_t start : {10, 11}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " start " << start);
            fill_row();
            const uint32_t r = affine_record(WALK);
            const GuestCall out = span(VA, r, start, n);
            EXPECT_EQ(row_pixels(start, n), expected(WALK, start, n));
            GuestContext& g = guest();
            const uint32_t e = ROW + 2 * static_cast<uint32_t>(start);
            EXPECT_EQ(out.edi, e + 2 * static_cast<uint32_t>(n));
            EXPECT_EQ(out.esp, out.call_esp);  // ret: the return address gone
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(out.fpu.size(), 1u);
            // The coordinates of pixel 0: the record's column is 3, the start 7 or 8 on.
            const uint32_t s = static_cast<uint32_t>(start - 3);
            const uint32_t u0 = static_cast<uint32_t>(WALK.u) + s * static_cast<uint32_t>(WALK.du);
            const uint32_t v0 = static_cast<uint32_t>(WALK.v) + s * static_cast<uint32_t>(WALK.dv);
            const bool lead = (start & 1) != 0;
            const int32_t m = n - (lead ? 1 : 0), rest = m % 8;
            const int ret = lead && n == 1 ? 1 : rest == 0 ? 2 : rest % 2 ? 4 : 3;
            const int32_t last = ret == 4 ? n - 1 : n;  // the pixel whose texel is fetched last
            EXPECT_EQ(out.esi, tm::affine_texel_address(WALK, start, last));
            EXPECT_EQ(out.ebx, 0x200u | read_u8(out.esi));
            const uint32_t vf = (v0 + static_cast<uint32_t>(last + 1) * static_cast<uint32_t>(WALK.dv)) & 0xFFFFu;
            const uint32_t uf = (u0 + static_cast<uint32_t>(ret == 4 ? n - 1 : n) * static_cast<uint32_t>(WALK.du)) & 0xFFFFu;
            EXPECT_EQ(out.ecx, vf << 16 | uf);
            const uint32_t cv = v_carry(WALK, v0, last + 1);
            switch (ret) {
            case 1:
            case 3:
                EXPECT_EQ(g.flags_kind, FLAGS_DEC);
                EXPECT_EQ(g.flags_a, 1u);
                EXPECT_EQ(g.flags_b, 1u);
                EXPECT_EQ(g.flags_carry, cv);
                EXPECT_EQ(out.edx, 0u - cv);
                break;
            case 2:
                EXPECT_EQ(g.flags_kind, FLAGS_ADD);
                EXPECT_EQ(g.flags_a, 0xFFFFFFF8u);
                EXPECT_EQ(g.flags_b, 8u);
                EXPECT_EQ(g.flags_carry, 1u);
                EXPECT_EQ(out.edx, 0u - cv);
                break;
            default: {
                const uint32_t c = tm::entry(PAGE, 0x200, read_u8(out.esi)) >> 16;
                const uint32_t d = row_pattern(static_cast<uint32_t>(start + n - 1));
                EXPECT_EQ(g.flags_kind, FLAGS_ADD);
                EXPECT_EQ(g.flags_a, e + 2 * static_cast<uint32_t>(n - 1));
                EXPECT_EQ(g.flags_b, 2u);
                EXPECT_EQ(g.flags_carry, ((c & 0xF7DFu) + (d & 0xF7DFu)) & 1u);
                EXPECT_EQ(out.eax & 0xFFFFu, pixel(start + n - 1));
                EXPECT_EQ(out.edx, (cv ? 0xF7DE0000u : 0u) | (d & 0xF7DFu));
            }
            }
        }
    }
}

TEST_F(TexturedBlend, StepsAndStart) {
    struct Case {
        int32_t du, dv;
        uint16_t du_frac;
        uint32_t dv_frac, step, step_carry;
    };
    for (const Case& k : {Case{int32_t(0xFFFF8000), 0, 0x8000, 0, 0xFFFFFFFF, 0xFF},
                          Case{0x10000, 0x8000, 0, 0x80000000, 1, 0x101},
                          Case{0x18000, int32_t(0xFFFF0000), 0x8000, 0, 0xFFFFFF01, 1}}) {
        SCOPED_TRACE(k.du);
        fill_row();
        const tm::Affine a{.origin_x = 0, .palette = 1, .u = 0x00408123, .v = 0x00207F31, .du = k.du, .dv = k.dv, .page = PAGE};
        span(VA, affine_record(a), 40, 13);
        EXPECT_EQ(raster_du_fraction.get(), k.du_frac);
        EXPECT_EQ(raster_dv_fraction.get(), k.dv_frac);
        EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), k.step);
        EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS - 4), k.step_carry);
        EXPECT_EQ(row_pixels(40, 13), expected(a, 40, 13));
    }
    // The record's column by its integer part, rounded down; only a start
    // right of it moves u and v (palette row 5: entries 1280..1535).
    struct Start {
        int32_t origin_x, start;
        uint32_t esi_u, esi_v;  // texel column and row of pixel 0
    };
    for (const Start& k : {Start{0x7000, 10, 0x12 + 3, 0x34 + 3}, Start{0x5FFF, 5, 0x12, 0x34}, Start{0x5FFF, 4, 0x12, 0x34},
                           Start{0x5FFF, 6, 0x13, 0x35}, Start{int32_t(0xFFFFFFFF), 0, 0x13, 0x35}}) {
        SCOPED_TRACE(k.start);
        fill_row();
        const tm::Affine a{.origin_x = k.origin_x, .palette = 5, .u = 0x00128000, .v = 0x00348000, .du = 0x10000, .dv = 0x10000, .page = PAGE};
        const GuestCall out = span(VA, affine_record(a), k.start, 1);
        // A lone first pixel at 2 mod 4 steps once (du = dv = 1 texel).
        EXPECT_EQ(out.esi, PAGE + 256 * k.esi_v + k.esi_u + ((k.start & 1) ? 257u : 0u));
        EXPECT_EQ(out.ebx & 0xFFFFFF00u, 0x500u);
        EXPECT_EQ(row_pixels(k.start, 1), expected(a, k.start, 1));
    }
}

// Colour entries of texels 3 and 4, the row under them, the pixels drawn.
struct BlendCase {
    uint32_t e3, e4;
    uint16_t d0, d1;
    int32_t n;
    uint16_t p0, p1;
};
const BlendCase BLENDS[] = {
    {0xFFFF0000, 0, 0xFFFF, 0, 1, 0xF7DF, 0},      // lone pixels
    {0xF8000000, 0, 0xF800, 0, 1, 0xF000, 0},      // bit 15 from the carry
    {0x00000000, 0, 0xFFFF, 0, 1, 0x7BEF, 0},
    {0x001F0000, 0, 0x0001, 0, 1, 0x0010, 0},
    {0xFFFF0000, 0xFFFF0000, 0xFFFF, 0xFFFF, 2, 0xF7DF, 0xF7DE},  // pairs
    {0xF8000000, 0xF8000000, 0xF800, 0xF800, 2, 0xF000, 0xF000},
    {0x00010000, 0x00010000, 0x0001, 0x0001, 2, 0x0001, 0x0000},  // the upper pixel's blue bit dropped
    {0x10000000, 0x20000421, 0x0000, 0x0000, 2, 0x0A00, 0x1000},  // the upper entry's lower half in the lower pixel
};

TEST_F(TexturedBlend, Blends) {
    write_u8(PAGE, 3);
    write_u8(PAGE + 1, 4);
    for (const BlendCase& k : BLENDS) {
        SCOPED_TRACE(testing::Message() << std::hex << k.e3 << " " << k.e4);
        write_u32(COLOURS + 4 * 3, k.e3);
        write_u32(COLOURS + 4 * 4, k.e4);
        write_u16(ROW + 80, k.d0);
        write_u16(ROW + 82, k.d1);
        const tm::Affine a{.origin_x = 40 << 12, .palette = 0, .u = 0x8000, .v = 0x8000, .du = 0x10000, .dv = 0, .page = PAGE};
        span(VA, affine_record(a), 40, k.n);
        EXPECT_EQ(pixel(40), k.p0);
        if (k.n == 2) EXPECT_EQ(pixel(41), k.p1);
    }
}

// A row over the walker's own steps: the second pair's store turns the step
// ahead from 0 to 1, so the texels of pixels 5..7 move on by one each.
TEST_F(TexturedBlend, ARowOverTheStepsWalksOnTheStoredSteps) {
    constexpr uint32_t at = RASTER_TEXEL_STEPS - 4;  // pixel 0 on the step back, pixel 2 on the step ahead
    write_u32(at + 8, 0);
    write_u32(at + 12, 0);
    const uint8_t indices[4] = {10, 11, 12, 13};
    const uint32_t entries[4] = {0x00000002, 0x21080000, 0x84100000, 0x42080000};
    for (int i = 0; i < 4; ++i) {
        write_u8(TEXEL + i, indices[i]);
        write_u32(COLOURS + 4 * indices[i], entries[i]);
    }
    const GuestCall out = on_globals(at, 8);
    // Pixels 0, 1: texel 10's lower half over the step back (256); 2, 3 over
    // the step ahead (0); 4 from texel 10, then 5, 6 and 7 from 11, 12, 13.
    EXPECT_EQ(read_u32(at), (2u + 256u) >> 1);
    EXPECT_EQ(read_u32(at + 4), 1u);
    EXPECT_EQ(read_u32(at + 8), 0x21080000u >> 1);
    EXPECT_EQ(read_u32(at + 12), 0x42088410u >> 1);
    EXPECT_EQ(out.esi, TEXEL + 4);
    EXPECT_EQ(out.edi, at + 16);
    EXPECT_EQ(raster_span_count.get(), 0);
}

// A row whose last pair lands on the count: the pair reads the count (1) as
// its destination and stores 2 over it, so the decrement leaves 1 and the
// guest runs on with one more pair, over the u fraction.
TEST_F(TexturedBlend, ARowWhoseLastPairLandsOnTheCountRunsOnByTheStoredCount) {
    write_u8(TEXEL, 10);
    write_u32(COLOURS + 4 * 10, 0x00000003);  // every pair: colour 0 below, 3 ORed in
    write_u16(raster_du_fraction.va + 2, 0x1234);
    const GuestCall out = on_globals(raster_span_count.va, 2);
    EXPECT_EQ(raster_span_count.get(), 0);
    EXPECT_EQ(read_u32(raster_du_fraction.va), (3u + (0x12340000u & 0xF7DEF7DFu)) >> 1);
    EXPECT_EQ(out.eax, (3u + (0x12340000u & 0xF7DEF7DFu)) >> 1);
    EXPECT_EQ(out.edi, raster_span_count.va + 8);
    EXPECT_EQ(out.esi, TEXEL);
    GuestContext& g = guest();
    EXPECT_EQ(g.flags_kind, FLAGS_DEC);  // return 3: the last pair's decrement, 1 to 0
    EXPECT_EQ(g.flags_a, 1u);
    EXPECT_EQ(g.flags_carry, 0u);
}

// A row starting on the step ahead: pair 0 stores 1 over it (texel 10's
// lower half 2 over the step's 0), and pair 1 walks on by 1 each advance,
// so it blends texel 11 and leaves esi two texels on.
TEST_F(TexturedBlend, ARowStartingOnTheStepAheadWalksOnTheStoredStep) {
    constexpr uint32_t at = RASTER_TEXEL_STEPS;
    write_u32(at + 4, 0);
    write_u32(at + 8, 0);
    const uint8_t indices[3] = {10, 11, 12};
    const uint32_t entries[3] = {0x00000002, 0x21080000, 0x84100000};
    for (int i = 0; i < 3; ++i) {
        write_u8(TEXEL + i, indices[i]);
        write_u32(COLOURS + 4 * indices[i], entries[i]);
    }
    const GuestCall out = on_globals(at, 4);
    EXPECT_EQ(read_u32(at), 1u);
    EXPECT_EQ(read_u32(at + 4), 0x21080000u >> 1);
    EXPECT_EQ(out.esi, TEXEL + 2);
    EXPECT_EQ(out.ebx & 0xFFu, 12u);
    EXPECT_EQ(out.edi, at + 8);
    EXPECT_EQ(raster_span_count.get(), 0);
}

// The guarded range's first and last bytes. A lone pixel ending on the
// count's first byte stores 0x0200 there ((0x300 + 0x100) / 2, the count 1
// above the colour index's top byte 0): the decrement leaves 1, and the
// last pixel follows over the count's next bytes. A lone pixel on the step
// ahead's top byte stores 1 there, and the pair after it steps 2^24 bytes
// on twice, to texels 11 and 12 planted there.
TEST_F(TexturedBlend, RowsOverTheGuardedRangesEndsRunOnWhatTheyStore) {
    write_u8(TEXEL, 10);
    write_u32(COLOURS + 4 * 10, 0x03000000);
    GuestCall out = on_globals(raster_span_count.va - 1, 1);
    EXPECT_EQ(read_u32(raster_span_count.va), 0x00018000u);  // pairs 0, then (0x300 + 0) / 2 over bytes 1 and 2
    EXPECT_EQ(read_u8(raster_span_count.va - 1), 0u);
    EXPECT_EQ(out.edi, raster_span_count.va + 3);
    EXPECT_EQ(out.esi, TEXEL);

    const uint32_t far = TEXEL + 0x01000000u;
    commit(far & ~0xFFFu, 0x1000);
    commit((far + 0x01000000u) & ~0xFFFu, 0x1000);
    write_u8(far, 11);
    write_u8(far + 0x01000000u, 12);
    write_u32(COLOURS + 4 * 10, 0x00020000);
    write_u32(COLOURS + 4 * 11, 0x21080000);
    for (uint32_t i = 0; i < 8; ++i) write_u8(RASTER_TEXEL_STEPS + 4 + i, 0);
    out = on_globals(RASTER_TEXEL_STEPS + 3, 3);
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS), 0x01000000u);
    EXPECT_EQ(read_u32(RASTER_TEXEL_STEPS + 5), 0x21080002u >> 1);
    EXPECT_EQ(out.esi, TEXEL + 0x02000000u);
    EXPECT_EQ(out.ebx & 0xFFu, 12u);
    EXPECT_EQ(out.edi, RASTER_TEXEL_STEPS + 9);
    EXPECT_EQ(raster_span_count.get(), 0);
}

TEST_F(TexturedBlend, CountsBelowOneDrawNothing) {
    for (const int32_t n : {0, -1}) {
        for (const int32_t start : {10, 11}) {
            fill_row();
            const uint32_t r = affine_record(WALK);
            raster_span_count.set(77);
            const GuestCall out = span(VA, r, start, n);
            EXPECT_EQ(row_pixels(start, 4), fresh_row(start, 4));
            EXPECT_EQ(raster_span_count.get(), 77);
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(start));
            EXPECT_EQ(out.ecx, static_cast<uint32_t>(n));
            EXPECT_EQ(out.esp, out.call_esp);  // ret: the return address gone
        }
    }
}

}  // namespace
