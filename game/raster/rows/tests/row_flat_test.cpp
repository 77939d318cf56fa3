// The untextured kinds: flat colour, its low byte, the fill colour, the 50%
// blend, the depth-tested flat colour and the backdrop copy.
#include "game/raster/rows/tests/rows_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace {

// old is what the row holds before the call, which matters to the blend; drawn is the expected
// pixel.
struct FlatCase {
    uint32_t body;
    uint16_t colour, old, drawn;
};

}  // namespace

TEST_F(RowsTest, FlatKindsDrawTheirColour) {
    fill_colour_pair.set(0x9876ABCDu);  // the low half is drawn
    // The blend results fit halving each side after clearing the lowest bit of its 5, 6 and 5 bit
    // channels: 0x0821 leaves nothing, 0xF800 leaves 0x7800, and white on white loses a bit per
    // channel, 0xF7DE. The fill rows carry 0x1111 to show that the surface colour isn't used.
    const FlatCase cases[] = {
        {row_labels::span_flat, 0x1234, ROW_FILL, 0x1234},
        {row_labels::span_flat_index, 0xABCD, ROW_FILL, 0x00CD},
        {row_labels::span_flat_blend, 0xFFFF, 0x0000, 0x7BEF},
        {row_labels::span_flat_blend, 0xFFFF, 0xFFFF, 0xF7DE},
        {row_labels::span_flat_blend, 0x0821, 0xF800, 0x7800},
        {row_labels::span_fill, 0x1111, ROW_FILL, 0xABCD},
        {row_labels::span_fill_copy, 0x1111, ROW_FILL, 0xABCD},
    };
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.body);
        restart();
        fill_row(c.old);
        affine(0, 0, 0, 0, 0, 0);
        // Has to follow affine(), which overwrites the whole surface with filler.
        write_u16(surface(0) + EDGE_COLOUR, c.colour);
        add_body(c.body, 2, 5, surface(0));
        end();
        run();
        // x_end is exclusive: a span 2 to 5 draws 2, 3 and 4 and leaves its neighbours.
        EXPECT_EQ(pixel(1), c.old);
        for (int32_t x = 2; x < 5; ++x) EXPECT_EQ(pixel(x), c.drawn) << x;
        EXPECT_EQ(pixel(5), c.old);
    }
}

TEST_F(RowsTest, FlatDepthTestsTheLowHalfAgainstTheCurrentRow) {
    current_depth_image.set(DEPTH);
    current_row.set(2);
    write_i32(DEPTH + DEPTH_BUFFER_ROW_LENGTH, 64);
    // An x86 shift takes the count modulo 32, 33 & 31 = 1.
    write_u8(DEPTH + DEPTH_BUFFER_SHIFT, 33);  // shifts by 1
    // Row 2 of 64 entries starts at entry 128, two bytes each.
    const uint32_t entries = DEPTH + DEPTH_BUFFER_ENTRIES + 2 * 128;
    write_u16(entries + 2 * 3, 4);  // 0x0005 > 4: drawn
    write_u16(entries + 2 * 4, 4);  // 0x0004: kept
    write_u16(entries + 2 * 5, 2);  // 0x0003: drawn
    // The depth here is 0x0002. It is kept only if the compare is unsigned; as a signed -1 the
    // entry would let it through.
    write_u16(entries + 2 * 6, 0xFFFF);
    affine(0, 100 << 12, 0, 0, 0, 0);  // far from x_start: the depth is not moved
    write_u16(surface(0) + EDGE_COLOUR, 0x1357);
    write_f32(surface(0) + EDGE_VALUE, 131083.7f);     // trunc 0x2000B >> 1 = 0x10005
    // Truncation comes before the shift: rounding down would give -3 >> 1 = -2 and other depths
    // from the second pixel on.
    write_f32(surface(0) + EDGE_PIXEL_STEP, -2.6f);    // trunc -2 >> 1 = -1
    add_body(row_labels::span_flat_depth, 3, 7, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(3), 0x1357);
    EXPECT_EQ(pixel(4), ROW_FILL);
    EXPECT_EQ(pixel(5), 0x1357);
    EXPECT_EQ(pixel(6), ROW_FILL);
    // Start depth and step are converted once for the span, not per pixel.
    EXPECT_EQ(chop_returns(), (std::vector<uint32_t>{0x4734C4, 0x4734DA}));
    EXPECT_EQ(read_u16(entries + 2 * 3), 4u);  // never written
}

// Start and end are equal, yet both conversions are recorded, so they come before the test for an
// empty span.
TEST_F(RowsTest, FlatDepthConvertsEvenForAnEmptySpan) {
    current_depth_image.set(DEPTH);
    affine(0, 0, 0, 0, 0, 0);
    write_f32(surface(0) + EDGE_VALUE, 1.5f);
    write_f32(surface(0) + EDGE_PIXEL_STEP, 0.5f);
    add_body(row_labels::span_flat_depth, 9, 9, surface(0));
    end();
    run();
    EXPECT_EQ(chop_returns(), (std::vector<uint32_t>{0x4734C4, 0x4734DA}));
    EXPECT_EQ(pixel(9), ROW_FILL);
}

TEST_F(RowsTest, BackdropCopiesItsCurrentRow) {
    backdrop_picture.set(BACKDROP);
    current_row.set(3);
    view_surface_width.set(320);
    // Row 3 of a 320 pixel wide picture starts at byte 3 * 320 * 2 = 1920. Each pixel holds its
    // own column, so a span from x 4 must begin with column 4, not column 0.
    for (uint32_t x = 0; x < 16; ++x) write_u16(BACKDROP + 1920 + 2 * x, static_cast<uint16_t>(0x1000 + x));
    add_body(row_labels::span_backdrop, 4, 7, 0xF0000000);  // no surface read
    end();
    run();
    EXPECT_EQ(pixel(3), ROW_FILL);
    EXPECT_EQ(pixel(4), 0x1004);
    EXPECT_EQ(pixel(6), 0x1006);
    EXPECT_EQ(pixel(7), ROW_FILL);
}
