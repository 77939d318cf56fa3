// The Gouraud span: banks along the shade, the start column's shade, the
// words it leaves.
#include "game/raster/spans_mixed/tests/mixed_fixture.h"
#include "tests/differential.h"

namespace mixed_test {
namespace {

using Gouraud = MixedTest;

TEST_F(Gouraud, BanksFollowTheShade) {
    // Shade and step are 16.16, and a pixel's bank is the whole part of its shade. The first case
    // runs 3.75, 4.25, 4.75, 5.25, 5.75, hence banks 3, 4, 4, 5, 5.
    const struct {
        uint32_t shade, step;
        int32_t origin, start;
        std::vector<uint32_t> banks;
    } cases[] = {
        {0x0003C000, 0x00008000, 0, 0, {3, 4, 4, 5, 5}},
        {0x00050000, 0xFFFFC000, 0, 0, {5, 4, 4, 4, 4, 3, 3}},
        {0x00050000, 0xFFFFC000, 2 << 12, 5, {4, 4, 3, 3}},   // 3 right of x0: S0 + 3 DS = 4.25
        {0x00050000, 0xFFFFC000, 9 << 12, 5, {5, 4, 4}},      // left of x0: S0 itself
        {0x07060000, 0x00000000, 0, 0, {6, 6, 6}},            // bits above 23 drop out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.shade << " " << c.step << " start " << c.start);
        // Refills the row with guard words; pixels drawn by an earlier case would otherwise fail
        // the checks on both sides of the span.
        SetUp();
        // Column = x - x0 (clamped at 0), row 1.
        affine(c.origin, 0, 0x00014000, 0x10000, 0, 17);
        write_u32(RECORD + SURFACE_SHADE, c.shade);
        write_u32(RECORD + SURFACE_SHADE_STEP, c.step);
        const int32_t n = static_cast<int32_t>(c.banks.size());
        const GuestCall r = span(0x495940, c.start, n);
        const int32_t x0 = c.origin >> 12;
        // One clamped distance serves both the texel column and the shade, so a start left of x0
        // begins at column 0 with the record's own shade.
        const uint32_t d = c.start > x0 ? static_cast<uint32_t>(c.start - x0) : 0u;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(pixel(c.start + i), colour(256 * c.banks[i] + texel(d + i, 1))) << i;
        EXPECT_EQ(pixel(c.start - 1), GUARD);
        EXPECT_EQ(pixel(c.start + n), GUARD);
        EXPECT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(c.start + n));
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(r.fpu.size(), 1u);
        EXPECT_EQ(raster_span_count.get(), 0);
        EXPECT_EQ(raster_gouraud_column.get(), static_cast<uint32_t>(c.start));
        // The stored shade belongs to the first pixel; the loop does not advance it.
        EXPECT_EQ(raster_gouraud_shade.get(), c.shade + d * c.step);
        EXPECT_EQ(raster_gouraud_shade_step.get(), c.step);
        EXPECT_EQ(raster_gouraud_fraction_step.get(), c.step << 16);
        EXPECT_EQ(raster_gouraud_bank_step.get(), static_cast<uint8_t>(c.step >> 16));
        // The record's bank is stored, yet no case expects a pixel from bank 17, so a span that
        // drew with it would fail above.
        EXPECT_EQ(raster_colour_bank.get(), 17);
    }
}

// Random shades, steps (fractions not multiples of a bank), origins, starts
// and counts: pixel i's bank is bits 16..23 of S0 + (d + i) x DS, wrapping.
TEST_F(Gouraud, RandomShadesFollowTheSum) {
    Seeded rng(0x474F5552);
    for (int round = 0; round < 500; ++round) {
        SetUp();
        // The ranges keep the banks inside the fixture's colour table of 32 x 256 entries: the
        // start is in banks 13 to 19, and at most 10 + 39 steps of 0.25 move it by 12.25, so it
        // stays within 0 to 31. The random top byte must not affect the bank.
        const uint32_t shade = static_cast<uint32_t>(rng.i32_in(13 << 16, (19 << 16) - 1)) |
                               static_cast<uint32_t>(rng.i32_in(0, 255)) << 24;
        const uint32_t step = static_cast<uint32_t>(rng.i32_in(-0x4000, 0x4000));
        // The furthest end is column 50, still inside the guarded row, which reaches column 63.
        const int32_t origin = rng.i32_in(0, 10) << 12, start = rng.i32_in(0, 10), n = rng.i32_in(1, 40);
        SCOPED_TRACE(testing::Message() << "round " << round << std::hex << " shade " << shade << " step " << step);
        affine(origin, 0, 0x00014000, 0x10000, 0, 17);
        write_u32(RECORD + SURFACE_SHADE, shade);
        write_u32(RECORD + SURFACE_SHADE_STEP, step);
        const GuestCall r = span(0x495940, start, n);
        const int32_t x0 = origin >> 12;
        const uint32_t d = start > x0 ? static_cast<uint32_t>(start - x0) : 0u;
        for (int32_t i = 0; i < n; ++i) {
            // A negative step is a large unsigned number here; the product and sum wrap at 32 bits
            // and still give the right bank.
            const uint32_t bank = ((shade + (d + static_cast<uint32_t>(i)) * step) >> 16) & 0xFF;
            ASSERT_EQ(pixel(start + i), colour(256 * bank + texel(d + static_cast<uint32_t>(i), 1))) << i;
        }
        ASSERT_EQ(pixel(start + n), GUARD);
        ASSERT_EQ(r.edi, ROW + 2 * static_cast<uint32_t>(start + n));
        ASSERT_EQ(raster_gouraud_shade.get(), shade + d * step);
        ASSERT_EQ(raster_gouraud_fraction_step.get(), step << 16);
    }
}

// Mended: counts 0 and -1 draw nothing and leave the words alone.
TEST_F(Gouraud, CountsBelowOneDrawNothing) {
    affine(0, 0, 0, 0x10000, 0);
    for (const int32_t n : {0, -1}) {
        // Values that a running span would replace, so finding them unchanged shows that the
        // return came before the start's writes.
        raster_span_count.set(77);
        raster_gouraud_column.set(99);
        const GuestCall r = span(0x495940, 3, n);
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x), GUARD);
        EXPECT_EQ(raster_span_count.get(), 77);
        EXPECT_EQ(raster_gouraud_column.get(), 99u);
        // EDI still points at start column 3, two bytes per pixel.
        EXPECT_EQ(r.edi, ROW + 6);
    }
}

}  // namespace
}  // namespace mixed_test
