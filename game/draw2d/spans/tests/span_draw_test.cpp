// The scaled draw end to end: set-up, mirror patches, clips, the three span
// routines and the guarded writes of fractional steps.
#include "game/draw2d/spans/tests/span_fixture.h"

namespace {
const std::vector<uint8_t> ones(size_t n) { return std::vector<uint8_t>(n, 1); }
}  // namespace

TEST_F(SpanTest, StartSetUpFollowsTheWorkedExample) {
    span_step.set(384);
    span_skipped_rows.set(3);
    span_visible_rows.set(10);
    span_skipped_columns.set(5);
    span_visible_columns.set(20);
    span_top.set(100);
    span_left.set(200);
    span_target_base.set(TARGET);
    const uint32_t image = FRAME_SET + 0x1000;
    write_u32(image + IF_WIDTH, 64);
    for (uint32_t mirrored : {0u, 1u}) {
        span_mirrored.set(mirrored);
        const GuestCall r = call_lifted(0x4028A7, {.esi = SPRITE, .edi = image});
        EXPECT_EQ(span_source_first_row.get(), 4u);  // 3 x 1.5
        EXPECT_EQ(span_source_first_column.get(), 7u);
        EXPECT_EQ(span_source_end_column.get(), 37u);  // 7 + 20 x 1.5
        // row 103, column 205 (195 mirrored)
        EXPECT_EQ(span_target_row.get(), TARGET + 103 * 1280 + 2 * (mirrored ? 195 : 205));
        EXPECT_EQ(r.esi, image + 16 + 4 * 64);
        EXPECT_EQ(r.ebx, SPRITE);
        EXPECT_EQ(r.ecx, image);
    }
}

TEST_F(SpanTest, DispatchCompletesRowsAndPitch) {
    // The same window through a whole draw: frame 64 x 30 at (200, 100),
    // clipped to columns 205..224 and rows 103..112.
    frame(0, 64, 30, ones(64 * 30));
    colour(1, 0x1234);
    sprite(200, 100, RS_OPAQUE);
    draw(384, 0, 205, 103, 225, 113);
    EXPECT_EQ(span_source_end_row.get(), 19u);  // 4 + 10 x 1.5
    EXPECT_EQ(span_source_pitch.get(), 64u);
    EXPECT_EQ(pixel(205, 103), 0x1234);
    EXPECT_EQ(pixel(204, 103), 0);
    EXPECT_EQ(pixel(225, 103), 0);
}

TEST_F(SpanTest, MirrorWordPatchesOnlyTheSelectedRoutine) {
    const uint32_t scaled[] = {0x4029DE, 0x4029EC, 0x402A2B, 0x402A52, 0x402A7D};
    const uint32_t sisters[] = {0x402C56, 0x402C8E, 0x402E13, 0x402E32};
    for (uint32_t site : sisters) write_u8(site, 0x55);
    sprite(0, 0, 0, 0xFCFB);
    const GuestCall r = call_lifted(0x40254D, {.edx = 0xFFFFFCFBu, .esi = SPRITE, .edi = FRAME_SET});
    EXPECT_EQ(span_mirrored.get(), 1u);
    EXPECT_EQ((r.edx & 0xFFFFu) >> 8, 3u);
    for (uint32_t site : scaled) EXPECT_EQ(read_u8(site), 0xFE);
    for (uint32_t site : sisters) EXPECT_EQ(read_u8(site), 0x55);
    EXPECT_EQ(r.eax, 0x402A7Du);

    write_u32(FRAME_SET + FS_MIRROR_FLAG, 0);
    const GuestCall s = call_lifted(0x40254D, {.edx = 0xFFFFFCFBu, .esi = SPRITE, .edi = FRAME_SET});
    EXPECT_EQ(span_mirrored.get(), 0u);
    EXPECT_EQ((s.edx & 0xFFFFu) >> 8, 252u);
    for (uint32_t site : scaled) EXPECT_EQ(read_u8(site), 0x02);
}

TEST_F(SpanTest, UnusableStepsDrawNothingAndRestoreEverything) {
    frame(0, 4, 4, ones(16));
    colour(1, 0xFFFF);
    sprite(10, 10, 0);
    span_inverse_step.set(0xABCD);
    for (uint32_t step : {127u, 0u, 0xFFFFFF00u, 0x10000u, 0x12345u}) {
        draw(step);  // checks every register and esp
        EXPECT_EQ(pixel(10, 10), 0) << step;
        EXPECT_EQ(span_inverse_step.get(), 0xABCDu) << step;
    }
    draw(300);
    EXPECT_EQ(span_inverse_step.get(), 0xDA740Du);
}

TEST_F(SpanTest, EdgePixelsOfRunsAtActualSize) {
    frame(0, 9, 1, {1, 0, 2, 2, 0, 3, 3, 3, 0});
    colour(1, 0x001F);
    colour(2, 0x07E0);
    colour(3, 0xF800);
    sprite(10, 5, 0);
    draw(256);
    const uint16_t expected[] = {0x000F, 0, 0x03E0, 0x03E0, 0, 0x7800, 0xF800, 0x7800, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pixel(10 + i, 5), expected[i]) << i;
}

// A row-table frame of four rows, 8 columns wide: row 0 stored from column
// 0 (three indices), row 1 two bytes (nothing to draw), row 2 from column 2
// (two indices), row 3 from column 9, past the end column. At step 256 a
// row stored right of the first column begins where the position first
// passes its start: column c + 1 at target pixel c + 1. Every routine
// leaves its end-column sites at the count of the last row it set up.
TEST_F(SpanTest, RowTableFramesDrawTheirStoredParts) {
    const std::vector<uint8_t> table = {20, 0, 0, 0, 25, 0, 0, 0, 27, 0, 0, 0, 31, 0, 0, 0, 35, 0, 0, 0,
                                        0,  1, 1, 1, 0,  0, 0, 2, 2, 2, 0,  9, 1, 1, 0};
    colour(1, 0x001F);
    colour(2, 0x07E0);
    struct Case {
        uint32_t flags;
        uint16_t first, second;  // the first pixel of a run and the others
        std::vector<uint32_t> end_sites;
    };
    const Case cases[] = {
        {0, 0x000F, 0x001F, {BLIT_SKIP_END, BLIT_EDGE_END, BLIT_SECOND_END, BLIT_THIRD_END}},
        {RS_OPAQUE, 0x001F, 0x001F, {OPAQUE_SITES.skip_end, OPAQUE_SITES.pixel_end}},
    };
    for (const Case& k : cases) {
        fill_target(0);
        frame(0, 8, 4, table);
        sprite(10, 5, k.flags);
        draw(256, 1);
        const uint16_t row0[] = {k.first, k.second, k.second, 0};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(10 + x, 5), row0[x]) << k.flags << " x " << x;
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(pixel(10 + x, 6), 0) << k.flags << " x " << x;
            EXPECT_EQ(pixel(10 + x, 8), 0) << k.flags << " x " << x;
            if (x != 3) {
                EXPECT_EQ(pixel(10 + x, 7), 0) << k.flags << " x " << x;
            }
        }
        EXPECT_EQ(pixel(13, 7), k.flags == 0 ? 0x03E0 : 0x07E0) << k.flags;
        for (uint32_t site : k.end_sites) EXPECT_EQ(read_u32(site), 2u) << k.flags << " site " << site;
        EXPECT_TRUE(guards_intact());
    }
}

TEST_F(SpanTest, TranslucentAndOpaquePixels) {
    struct Case {
        uint16_t c, t, translucent;
    };
    for (const Case k : {Case{0xFFFF, 0x0000, 0x73CF}, Case{0xFFFF, 0xFFFF, 0xF7DF}, Case{0xF800, 0x001F, 0x700F},
                         Case{0x0821, 0x0821, 0x0001}}) {
        frame(0, 2, 1, {1, 0});
        colour(1, k.c);
        fill_target(k.t);
        sprite(3, 3, RS_TRANSLUCENT);
        draw(256);
        EXPECT_EQ(pixel(3, 3), k.translucent);
        EXPECT_EQ(pixel(4, 3), k.t);  // texel 0
        sprite(3, 3, RS_OPAQUE);
        draw(256);
        EXPECT_EQ(pixel(3, 3), k.c);
    }
}

TEST_F(SpanTest, HalfSizeUsesEverySecondTexelAndRow) {
    std::vector<uint8_t> texels(8 * 4);
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(1 + i);
    frame(0, 8, 4, texels);
    for (uint32_t i = 1; i <= 32; ++i) colour(i, static_cast<uint16_t>(i * 0x21));
    sprite(20, 20, RS_OPAQUE);
    draw(512);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(20 + x, 20 + y), (1 + 16 * y + 2 * x) * 0x21) << x << "," << y;
    EXPECT_EQ(pixel(24, 20), 0);
    EXPECT_EQ(pixel(20, 22), 0);
}

TEST_F(SpanTest, ClipsColumnsAtTheTargetEdges) {
    frame(0, 40, 1, ones(40), 10, 0);
    colour(1, 0x1111);
    sprite(630, 5, RS_OPAQUE);
    draw(256);
    EXPECT_EQ(span_visible_columns.get(), 20u);
    EXPECT_EQ(pixel(619, 5), 0);
    EXPECT_EQ(pixel(620, 5), 0x1111);
    EXPECT_EQ(pixel(639, 5), 0x1111);
    EXPECT_EQ(pixel(0, 6), 0);  // the column after 639

    fill_target(0);
    sprite(650, 5, RS_OPAQUE);
    draw(256);
    sprite(-30, 5, RS_OPAQUE);
    draw(256);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(pixel(x, 5), 0) << x;
}

TEST_F(SpanTest, MirroredFramesStayInsideTheClip) {
    std::vector<uint8_t> texels(40);
    for (uint32_t i = 0; i < 40; ++i) texels[i] = static_cast<uint8_t>(1 + i);
    frame(1, 40, 1, texels, 10, 0);  // word 0xFF00 mirrored
    for (uint32_t i = 1; i <= 40; ++i) colour(i, static_cast<uint16_t>(0x100 + i));
    // Unclipped: texel 0 at column 110 (x + origin), texel 39 at 71.
    sprite(100, 1, RS_OPAQUE, 0xFF00);
    draw(256);
    EXPECT_EQ(span_left.get(), 110u);
    EXPECT_EQ(span_visible_columns.get(), 40u);
    EXPECT_EQ(pixel(110, 1), 0x101);
    EXPECT_EQ(pixel(71, 1), 0x100 + 40);
    EXPECT_EQ(pixel(111, 1), 0);
    EXPECT_EQ(pixel(70, 1), 0);

    // Cut on the right: columns 606..639, texels 6..39.
    sprite(635, 1, RS_OPAQUE, 0xFF00);
    draw(256);
    EXPECT_EQ(span_skipped_columns.get(), 6u);
    EXPECT_EQ(span_visible_columns.get(), 34u);
    EXPECT_EQ(pixel(639, 1), 0x100 + 7);
    EXPECT_EQ(pixel(606, 1), 0x100 + 40);
    EXPECT_EQ(pixel(0, 2), 0);  // column 640

    // Cut on the left: columns 35..0.
    fill_target(0);
    sprite(25, 1, RS_OPAQUE, 0xFF00);
    draw(256);
    EXPECT_EQ(span_visible_columns.get(), 36u);
    EXPECT_EQ(pixel(35, 1), 0x101);
    EXPECT_EQ(pixel(0, 1), 0x100 + 36);
    EXPECT_EQ(pixel(639, 0), 0);  // column -1
}

TEST_F(SpanTest, WideRowsEndWhereTheColumnWraps) {
    frame(0, 300, 1, ones(300));
    colour(1, 0x2222);
    for (uint32_t flags : {0u, RS_OPAQUE}) {
        fill_target(0);
        sprite(0, 3, flags);
        draw(256);
        EXPECT_EQ(pixel(255, 3), 0x2222);
        EXPECT_EQ(pixel(256, 3), 0);
    }
}

TEST_F(SpanTest, FractionalStepWritesNothingOutsideTheClipRows) {
    frame(0, 40, 40, ones(40 * 40));
    colour(1, 0x3333);
    // The frame runs past the bottom: rows up to TARGET_ROWS - 1 only.
    sprite(600, static_cast<int16_t>(TARGET_ROWS - 10), 0);
    draw(0x180);
    EXPECT_TRUE(guards_intact());
    EXPECT_EQ(pixel(610, TARGET_ROWS - 1), 0x3333);
    // And from the top, drawn upwards of row 0.
    sprite(600, -10, 0);
    draw(0x180);
    EXPECT_TRUE(guards_intact());
}

TEST_F(SpanTest, ShadeDivisionNeverTraps) {
    frame(0, 1, 1, {1});
    colour(1, 0x4444);
    write_u16(SPRITE + RS_SHADE_INPUT, 0xFFFF);
    for (uint32_t divisor : {0u, 1u, 2u, 0xFFFFFFFFu, 0xFFFFFFFEu, 10u}) {
        span_shade_divisor.set(divisor);
        sprite(7, 7, RS_OPAQUE);
        write_u16(SPRITE + RS_SHADE_INPUT, 0xFFFF);
        draw(256);
        EXPECT_EQ(pixel(7, 7), 0x4444) << divisor;
    }
}

// The span routines hand on the flags of their last row test, a byte compare
// of the row in AL with the end row: PF and AF of that byte, which a compare
// of the bytes shifted to the top of a dword gets wrong whenever they differ.
TEST_F(SpanTest, ReturnedFlagsAreThoseOfTheLastByteCompare) {
    frame(0, 40, 40, ones(40 * 40));
    colour(1, 0x5555);
    struct Case {
        uint32_t flags, step;
        int32_t top, bottom;
    };
    int differing = 0;
    for (const Case k : {Case{RS_OPAQUE, 384, 103, 113}, Case{RS_OPAQUE, 384, 100, 110}, Case{0, 384, 103, 113},
                         Case{RS_TRANSLUCENT, 384, 101, 102}, Case{RS_TRANSLUCENT, 0x1A0, 100, 111},
                         Case{RS_OPAQUE, 0x1A0, 101, 111}, Case{0, 256, 100, 120}, Case{0, 384, 100, 110}}) {
        sprite(200, 100, k.flags);
        const GuestCall r = draw(k.step, 0, 0, k.top, 640, k.bottom);
        const uint32_t al = span_source_row.get() & 0xFFu, end = span_source_end_row.get() & 0xFFu;
        const uint32_t d = (al - end) & 0xFFu;
        int set_bits = 0;
        for (uint32_t v = d; v; v >>= 1) set_bits += v & 1u;
        const uint32_t want = (al < end ? 0x1u : 0) | (set_bits % 2 == 0 ? 0x4u : 0) |
                              ((al & 0xFu) < (end & 0xFu) ? 0x10u : 0) | (d == 0 ? 0x40u : 0) | (d & 0x80u);
        EXPECT_EQ(r.flags & 0x8D5u, want) << k.flags << " step " << k.step << " rows " << k.top << ".." << k.bottom
                                          << ": row " << al << ", end " << end;
        if (d != 0) ++differing;
    }
    // The plain routine goes on at the end row when the step has a fraction:
    // rows 20 after 19 (PF clear) and 16 after 15 (AF set) end it.
    EXPECT_EQ(differing, 2);
}
