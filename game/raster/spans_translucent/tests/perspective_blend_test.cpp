// raster_span_perspective_blend: every path by count and alignment against
// the formulas, its exits, the x87 slots it leaves, its set-up and blends.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/raster/spans_translucent/tests/translucent_fixture.h"

namespace {

namespace tm = translucent_model;

// Runs the routine at VA through the fixture's span() and holds the pixels, globals, registers,
// flags and x87 slots it leaves against tm::perspective or against values worked out in the test.
// The model blends over fresh_row(), a copy of what fill_row() puts in guest memory, so the row
// has to be refilled before a call whose pixels are compared: the blend reads the pixels it
// replaces. Markers set by unwrite() before the call show which globals a path left alone. Doubles
// are compared by their bits, so a result that is merely close fails.
constexpr uint32_t VA = 0x48E0E0;
constexpr uint64_t UNWRITTEN = 0x7FF4A5A5A5A5A5A5ull;  // a signalling NaN no path stores

// u from about 40 to 100 texels and v from 26 to 57 over 64 pixels; the
// 16-pixel changes 16 times the per-pixel ones.
tm::Perspective slanted(int32_t origin_x = 0x800) {
    // An origin_x of 0x800 is column 0 once its low 12 bits are dropped, so a start of 20 moves
    // the record's values on by 20 columns.
    tm::Perspective p{.origin_x = origin_x, .w0 = 0.37f, .wx = -0.0011f, .u0 = 15.1f, .v0 = 9.7f, .ux = 0.23f,
                      .vx = 0.11f, .palette = 2, .page = PAGE};
    // Multiplying by 16 only changes a float's exponent, so the 16-pixel changes agree exactly
    // with the per-pixel ones and add no rounding of their own.
    p.w16 = 16.0f * p.wx;
    p.du16 = 16.0f * p.ux;
    p.dv16 = 16.0f * p.vx;
    return p;
}

// Call unwrite() before span(), or values left by an earlier call could pass for this one's
// stores.
class PerspectiveBlend : public TranslucentTest {
  protected:
    void unwrite() {
        write_u32(raster_prestep_distance.va, 0xA5A5A5A5u);
        // Stored as a 64-bit integer so that the NaN's bits reach memory unchanged; a
        // floating-point move might quieten it.
        for (const auto d : {raster_run_du, raster_run_dv}) d.as<uint64_t>().set(UNWRITTEN);
    }
};

// The remainder's length after the blocks (the short spans: all of it).
int32_t run_length(int32_t n) { return n <= 16 ? n : (n - 17) % 16 + 1; }

TEST_F(PerspectiveBlend, EveryPathByCountAndAlignment) {
    const tm::Perspective p = slanted();
    // Counts on both sides of each change of path: 16 is all run, 17 is a block and a run of 1, 32
    // a block and a run of 16, 33 two blocks and a run of 1.
    for (const int32_t n : {1, 2, 3, 15, 16, 17, 18, 32, 33, 48, 49, 64}) {
        for (const int32_t start : {20, 21}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " start " << start);
            fill_row();
            unwrite();
            const GuestCall out = span(VA, perspective_record(p), start, n, {-7.25, 3.5});
            std::vector<uint16_t> want = fresh_row(start, n);
            // The model starts at want[1] because fresh_row() also holds the pixel on either side
            // of the span; those two must come back unchanged, which catches a write past either
            // end.
            const tm::PerspectiveOut m = tm::perspective(p, tables(), 0, start, n, (start & 1) != 0, want.data() + 1);
            EXPECT_EQ(row_pixels(start, n), want);
            const uint32_t e = ROW + 2 * static_cast<uint32_t>(start);
            EXPECT_EQ(out.edi, e + 2 * static_cast<uint32_t>(n));
            EXPECT_EQ(out.esp, out.call_esp);  // ret: the return address gone
            EXPECT_EQ(raster_span_count.get(), m.span_count);
            EXPECT_EQ(raster_prestep_distance.get(), start - 0);  // the origin column is 0
            if (m.wrote_run) {
                EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_du.get()), std::bit_cast<uint64_t>(m.run_du));
                EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_dv.get()), std::bit_cast<uint64_t>(m.run_dv));
            } else {
                // Read as an integer, since a NaN compares unequal even to itself.
                EXPECT_EQ(raster_run_du.as<uint64_t>().get(), UNWRITTEN);
            }
            // The exit's flags.
            GuestContext& g = guest();
            // A run is 1 to 16 pixels, never 0: for n = 32 the formula gives 15 % 16 + 1 = 16, for
            // n = 33 it gives 1. Blocks are 16 long, so the run starts on the same parity as the
            // span.
            const int32_t r = run_length(n);
            const bool odd = (start & 1) != 0;
            if (n <= 2) {
                EXPECT_EQ(g.flags_kind, FLAGS_ADD);
                EXPECT_EQ(g.flags_a, e);
                EXPECT_EQ(g.flags_b, 2u * static_cast<uint32_t>(n));
            } else if ((!odd && r % 2 == 0) || (odd && r % 2 == 1)) {
                EXPECT_EQ(g.flags_kind, FLAGS_DEC);
                EXPECT_EQ(g.flags_a, 1u);
                EXPECT_EQ(g.flags_b, 1u);
                EXPECT_EQ(g.flags_carry, out.edx & 1u);  // the last v carry, which edx masks
            } else {
                EXPECT_EQ(g.flags_kind, FLAGS_ADD);
                EXPECT_EQ(g.flags_a, e + 2 * static_cast<uint32_t>(n - 1));
                EXPECT_EQ(g.flags_b, 2u);
            }
            // The bias alone at the entry depth; what lay below it is pushed
            // out, except by a one-pixel span.
            EXPECT_EQ(g.fpu_depth, 3);
            EXPECT_EQ(g.fpu_stack[0], BIAS);
            EXPECT_EQ(g.fpu_stack[1], n == 1 ? -7.25 : 0.0);
            // The 3.5 passed in the third slot is gone at each of these counts, even after one
            // pixel.
            for (int i = 2; i < 8; ++i) EXPECT_EQ(g.fpu_stack[i], 0.0) << i;
        }
    }
}

TEST_F(PerspectiveBlend, TableEntriesByRemainder) {
    // Entries k = 1..16 made distinct from one another; a wrong entry moves the steps.
    for (uint32_t k = 1; k <= 16; ++k) {
        // Entry k belongs to a run of k pixels. The added terms keep the two tables from being
        // exact fractions and reciprocals, so a routine that computed the steps instead of loading
        // them would fail as well.
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k) / 16.0f + 0.013f * static_cast<float>(k % 5));
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, 1.0f / static_cast<float>(k) + 0.0071f * static_cast<float>(k % 3));
    }
    const tm::Perspective p = slanted();
    // The runs these leave are 3, 9, 16, 1, 8, 16 and 8 pixels long.
    for (const int32_t n : {3, 9, 16, 17, 24, 32, 40}) {
        SCOPED_TRACE(n);
        unwrite();
        fill_row();
        span(VA, perspective_record(p), 30, n);
        std::vector<uint16_t> want = fresh_row(30, n);
        const tm::PerspectiveOut m = tm::perspective(p, tables(), 0, 30, n, false, want.data() + 1);
        EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_du.get()), std::bit_cast<uint64_t>(m.run_du));
        EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_dv.get()), std::bit_cast<uint64_t>(m.run_dv));
        EXPECT_EQ(row_pixels(30, n), want);
    }
}

TEST_F(PerspectiveBlend, StartAgainstTheOriginColumn) {
    struct Case {
        int32_t origin_x, start;
        int32_t skip;  // 0: raster_prestep_distance not written
    };
    // The column is origin_x shifted down by 12 bits, rounding towards minus infinity: 0x12FFF is
    // column 18, so starts 18 and 17 are not moved and 19 moves by 1; 0xFFFFF800 is column -1, so
    // start 0 moves by 1.
    for (const Case& k : {Case{0x00012FFF, 18, 0}, Case{0x00012FFF, 17, 0}, Case{0x00012FFF, 19, 1},
                          Case{int32_t(0xFFFFF800), 0, 1}, Case{0x800, 5, 5}}) {
        SCOPED_TRACE(k.start);
        unwrite();
        fill_row();
        const tm::Perspective p = slanted(k.origin_x);
        span(VA, perspective_record(p), k.start, 1);
        EXPECT_EQ(static_cast<uint32_t>(raster_prestep_distance.get()), k.skip ? static_cast<uint32_t>(k.skip) : 0xA5A5A5A5u);
        // One pixel: u at its own position, exactly from the record's values when not moved.
        const double w = k.skip ? static_cast<double>(p.wx) * k.skip + p.w0 : p.w0;
        const double u = k.skip ? static_cast<double>(p.ux) * k.skip + p.u0 : p.u0;
        const double q = static_cast<double>(NUMERATOR) / w;
        // Adding the bias leaves the 16.16 coordinate in the low 32 bits of the stored double,
        // where the texel fetch reads it as an integer.
        EXPECT_EQ(std::bit_cast<uint64_t>(raster_block_start_u.get()), std::bit_cast<uint64_t>(u * q + BIAS));
        std::vector<uint16_t> want = fresh_row(k.start, 1);
        tm::perspective(p, tables(), 0, k.start, 1, (k.start & 1) != 0, want.data() + 1);
        EXPECT_EQ(row_pixels(k.start, 1), want);
    }
}

TEST_F(PerspectiveBlend, WhiteAndLowBitsByPath) {
    // White in the upper half and zero in the lower, so the half word a pair ORs in from its
    // second entry adds nothing here.
    for (uint32_t n = 0; n < 0x2000; ++n) write_u32(COLOURS + 4 * n, 0xFFFF0000u);
    for (uint32_t c = 0; c < 100; ++c) write_u16(ROW + 2 * c, 0xFFFF);
    const tm::Perspective p = slanted();
    span(VA, perspective_record(p), 21, 20);  // odd: a block of 16, then a run of 4
    // Column 21 is odd, so the block is a lone pixel, seven pairs and a lone pixel. A lone pixel
    // keeps its lowest blue bit (0xF7DF), while the upper pixel of a pair loses it (0xF7DE).
    const uint16_t block[16] = {0xF7DF, 0xF7DF, 0xF7DE, 0xF7DF, 0xF7DE, 0xF7DF, 0xF7DE, 0xF7DF,
                                0xF7DE, 0xF7DF, 0xF7DE, 0xF7DF, 0xF7DE, 0xF7DF, 0xF7DE, 0xF7DF};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pixel(21 + i), block[i]) << i;
    const uint16_t run[4] = {0xF7DF, 0xF7DF, 0xF7DE, 0xF7DF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(37 + i), run[i]) << i;
    // 0x0001 over 0x0001: the odd two-pixel span blends both pixels alone.
    for (uint32_t n = 0; n < 0x2000; ++n) write_u32(COLOURS + 4 * n, 0x00010000u);
    for (uint32_t c = 0; c < 100; ++c) write_u16(ROW + 2 * c, 0x0001);
    span(VA, perspective_record(p), 41, 2);
    // Column 50 is even, so the two go as one pair: the lower gives (1 + 1) >> 1 = 1, and the
    // upper's 1 is masked to 0 on both sides.
    span(VA, perspective_record(p), 50, 2);
    EXPECT_EQ(pixel(41), 0x0001);
    EXPECT_EQ(pixel(42), 0x0001);
    EXPECT_EQ(pixel(50), 0x0001);
    EXPECT_EQ(pixel(51), 0x0000);
}

TEST_F(PerspectiveBlend, ShortSpanStepsFromTheSinglePrecisionStart) {
    const tm::Perspective p = slanted();
    unwrite();
    span(VA, perspective_record(p), 24, 11);
    std::vector<uint16_t> want = fresh_row(24, 11);
    const tm::PerspectiveOut m = tm::perspective(p, tables(), 0, 24, 11, false, want.data() + 1);
    EXPECT_EQ(row_pixels(24, 11), want);
    // u0 is no f32: the first texel from the exact value, the steps from its rounding.
    const double q = static_cast<double>(NUMERATOR) / (static_cast<double>(p.wx) * 24 + p.w0);
    const double u0 = (static_cast<double>(p.ux) * 24 + p.u0) * q;
    // Guards the test's own input: if u0 fitted a float exactly, stepping from the rounded start
    // and from the exact one could not be told apart.
    EXPECT_NE(static_cast<double>(static_cast<float>(u0)), u0);
    EXPECT_EQ(std::bit_cast<uint32_t>(u_start_f32.get()), std::bit_cast<uint32_t>(static_cast<float>(u0)));
    EXPECT_EQ(std::bit_cast<uint32_t>(v_start_f32.get()), std::bit_cast<uint32_t>(m.v_start));
    EXPECT_EQ(std::bit_cast<uint64_t>(raster_block_start_u.get()), std::bit_cast<uint64_t>(u0 + BIAS));
    EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_du.get()), std::bit_cast<uint64_t>(m.run_du));
    EXPECT_EQ(std::bit_cast<uint64_t>(raster_run_dv.get()), std::bit_cast<uint64_t>(m.run_dv));
}

TEST_F(PerspectiveBlend, BothCarriesInOneStepAdd257) {
    // u = 10.75, v = 5.75 texels (fraction bytes 0xC0), steps 0x4100 each
    // (fraction bytes 0x41): both bytes carry at the first step.
    write_f32(RASTER_RUN_FRACTION + 16, 0.25f);
    write_f32(RASTER_RUN_RECIPROCAL + 16, 0.25f);
    // With w fixed at 1 and no per-pixel slopes, only the 16-pixel changes move the texel: 4.0625
    // * 0.25 * 0.25 = 0.25390625 texels a pixel, 0x4100 in 16.16. The origin column equals the
    // start, so nothing is moved on first.
    tm::Perspective p{.origin_x = 30 << 12, .w0 = 1.0f, .wx = 0.0f, .u0 = 10.75f, .v0 = 5.75f, .ux = 0.0f, .vx = 0.0f,
                      .w16 = 0.0f, .du16 = 4.0625f, .dv16 = 4.0625f, .palette = 0, .page = PAGE};
    write_u8(PAGE + 5 * 256 + 10, 201);
    // 0xC0 + 0x41 = 0x101 carries in u and in v, so the address moves by 1 + 256 = 257, from
    // column 10 of row 5 to column 11 of row 6.
    write_u8(PAGE + 6 * 256 + 11, 200);
    span(VA, perspective_record(p), 30, 4);
    EXPECT_EQ(read_u32(raster_run_du.va), 0x4100u);
    EXPECT_EQ(read_u32(raster_run_dv.va), 0x4100u);
    // A pair's colour is the first entry's upper half ORed with the whole second entry, so the
    // second entry's lower half shows in the lower pixel.
    const uint32_t lower = (planted_entry(201) >> 16) | (planted_entry(200) & 0xFFFFu);
    EXPECT_EQ(pixel(30), ((lower & 0xF7DFu) + (row_pattern(30) & 0xF7DFu)) >> 1);
    // Masking with 0xF7DE clears bit 16 of the pair, which leaves room for the carry out of the
    // lower pixel's sum; the shift then brings that carry back as the lower pixel's top bit.
    EXPECT_EQ(pixel(31), (((planted_entry(200) >> 16) & 0xF7DEu) + (row_pattern(31) & 0xF7DEu)) >> 1);
}

TEST_F(PerspectiveBlend, OneAndTwoPixelExitRegisters) {
    const tm::Perspective p = slanted();
    for (const int32_t n : {1, 2}) {
        for (const int32_t start : {20, 21}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " start " << start);
            fill_row();
            const GuestCall out = span(VA, perspective_record(p), start, n);
            const uint32_t e = ROW + 2 * static_cast<uint32_t>(start);
            // The texel registers of the last pixel divided, ebp the page itself.
            const auto u = n == 1 ? raster_block_start_u : raster_block_end_u;
            const auto v = n == 1 ? raster_block_start_v : raster_block_end_v;
            EXPECT_EQ(out.ebp, PAGE);
            EXPECT_EQ(out.ecx, PAGE + static_cast<uint32_t>(read_i32(u.va) >> 16));
            // The whole part of v times 256, the page's row stride: v = 26.5 is 0x001A8000, which
            // gives 0x1A00.
            EXPECT_EQ(out.edx, static_cast<uint32_t>(static_cast<int32_t>(read_u32(v.va) & 0xFFFF0000u) >> 8));
            EXPECT_EQ(out.ebx, 0x200u | read_u8(out.ecx + out.edx));
            // A lone pixel loads only the low half of esi, so the upper half of the value passed
            // in survives, cut by the mask.
            const uint32_t kept_esi = ((SPAN_LIST >> 16) & 0xF7DEu) << 16;
            if (n == 1 || (start & 1)) {
                // eax came in as the origin column 0 with the palette byte in al.
                EXPECT_EQ(out.eax, static_cast<uint32_t>(pixel(start + n - 1)));
                EXPECT_EQ(out.esi, kept_esi | (row_pattern(static_cast<uint32_t>(start + n - 1)) & 0xF7DFu));
            } else {
                // An even pair is stored as one 32-bit word, so eax holds both finished pixels and
                // esi both old ones after masking.
                EXPECT_EQ(out.eax, read_u32(e));
                EXPECT_EQ(out.esi, (uint32_t{row_pattern(static_cast<uint32_t>(start + 1))} << 16 | row_pattern(static_cast<uint32_t>(start))) &
                                       TRANSLUCENT_MASK);
            }
        }
    }
}

TEST_F(PerspectiveBlend, CountsBelowOneDrawNothing) {
    const tm::Perspective p = slanted();
    for (const int32_t n : {0, -1}) {
        for (const int32_t start : {20, 21}) {
            fill_row();
            unwrite();
            // 77 is a marker: a count below one returns before the set-up, so the globals, edi and
            // the x87 values stay as they came in.
            raster_span_count.set(77);
            const GuestCall out = span(VA, perspective_record(p), start, n, {-7.25});
            EXPECT_EQ(row_pixels(start, 4), fresh_row(start, 4));
            EXPECT_EQ(raster_span_count.get(), 77);
            EXPECT_EQ(static_cast<uint32_t>(raster_prestep_distance.get()), 0xA5A5A5A5u);
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(start));
            EXPECT_EQ(out.esp, out.call_esp);  // ret: the return address gone
            ASSERT_EQ(out.fpu.size(), 2u);
            EXPECT_EQ(out.fpu[1], -7.25);
        }
    }
}

}  // namespace
