// The affine textured kinds: coordinates moved to x_start, the 256-wide
// index, the shade tables, and each body's pixel.
#include "game/raster/rows/tests/rows_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace {
constexpr uint32_t FIX = 0x10000;
}

TEST_F(RowsTest, AffineStartMovesCoordinatesFromTheReferenceX) {
    // x_ref 5.5 in 20.12: the reference x is 5, so x_start 8 is 3 steps on.
    affine(0, 0x5800, 0x00100000, 40 * FIX, 0x8000, 0x18000);
    add_body(row_labels::span_textured, 8, 11, surface(0));
    // dx 0: the record's values themselves.
    affine(1, 20 << 12, 0x00100000, 40 * FIX, 0x8000, 0x18000);
    add_body(row_labels::span_textured, 20, 22, surface(1));
    // Left of the reference: steps back.
    affine(2, 34 << 12, 0x00100000, 40 * FIX, 0x8000, 0);
    add_body(row_labels::span_textured, 30, 31, surface(2));
    end();
    run();
    EXPECT_EQ(pixel(7), ROW_FILL);
    EXPECT_EQ(pixel(8), colour(7, texel(17, 44)));     // u 0x118000, v 40 + 4.5
    EXPECT_EQ(pixel(9), colour(7, texel(18, 46)));     // u 18.0, v 46.0
    EXPECT_EQ(pixel(10), colour(7, texel(18, 47)));    // u 18.5, v 47.5
    EXPECT_EQ(pixel(11), ROW_FILL);
    EXPECT_EQ(pixel(20), colour(7, texel(16, 40)));
    EXPECT_EQ(pixel(21), colour(7, texel(16, 41)));
    EXPECT_EQ(pixel(30), colour(7, texel(14, 40)));    // 16 - 4 x 0.5
}

TEST_F(RowsTest, AffineIndexWrapsRowsButNotColumns) {
    affine(0, 0, 0x00FF8000, 0x01238000, 0, 0);  // u 255.5, v 291.5: index 0x23FF
    add_body(row_labels::span_textured_index, 0, 1, surface(0));
    affine(1, 0, 0x01000000, 0x00020000, 0, 0);  // u 256.0 on row 2: index 0x0300
    add_body(row_labels::span_textured_index, 1, 2, surface(1));
    end();
    run();
    EXPECT_EQ(pixel(0), read_u8(TEXELS + 0x23FF));
    EXPECT_EQ(pixel(0), texel(255, 35));
    EXPECT_EQ(pixel(1), read_u8(TEXELS + 0x0300));
}

TEST_F(RowsTest, ShadeLevelsPickTheirTable) {
    affine(0, 0, 3 * FIX, 9 * FIX, 0, 0, TEXELS, 31);
    affine(1, 0, 3 * FIX, 9 * FIX, 0, 0, TEXELS, 0);
    add_body(row_labels::span_textured, 0, 1, surface(0));
    add_body(row_labels::span_textured, 1, 2, surface(1));
    add_body(row_labels::span_textured_keyed, 2, 3, surface(0));
    end();
    run();
    const uint32_t t = texel(3, 9);
    EXPECT_EQ(pixel(0), read_u16(TEXELS - 1024 + 4 * t + 2));
    EXPECT_EQ(pixel(0), colour(31, t));
    EXPECT_EQ(pixel(1), read_u16(TEXELS - 32768 + 4 * t + 2));
    EXPECT_EQ(pixel(2), colour(31, t));
}

TEST_F(RowsTest, TexturedBlendMixesWithTheRow) {
    fill_row(0xFFFF);
    affine(0, 0, 0, 0, 0, 0);  // texel (0, 0) = 1 at level 7
    write_u16(SHADES + 7 * 1024 + 4 * 1 + 2, 0xFFFF);
    write_u8(TEXELS + 1, 2);
    write_u16(SHADES + 7 * 1024 + 4 * 2 + 2, 0x0000);
    affine(1, 0, FIX, 0, 0, 0);  // texel (1, 0) = 2
    add_body(row_labels::span_textured_blend, 0, 2, surface(0));
    add_body(row_labels::span_textured_blend, 2, 3, surface(1));
    end();
    run();
    EXPECT_EQ(pixel(0), 0xF7DE);
    EXPECT_EQ(pixel(1), 0xF7DE);
    EXPECT_EQ(pixel(2), 0x7BEF);
    EXPECT_EQ(pixel(3), 0xFFFF);
}

TEST_F(RowsTest, KeyedAndIndexTexels) {
    write_u8(TEXELS + 200 * 256 + 10, 0);
    write_u8(TEXELS + 200 * 256 + 11, 255);
    write_u8(TEXELS + 200 * 256 + 12, 5);
    write_u8(TEXELS + 200 * 256 + 13, 0xA7);
    affine(0, 0, 10 * FIX, 200 * FIX, FIX, 0);
    add_body(row_labels::span_textured_keyed, 0, 3, surface(0));
    add_body(row_labels::span_textured_index, 4, 8, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(0), ROW_FILL);
    EXPECT_EQ(pixel(1), colour(7, 255));
    EXPECT_EQ(pixel(2), colour(7, 5));
    // index: starts 4 steps on, at column 14.
    EXPECT_EQ(pixel(4), texel(14, 200));
    restart();
    affine(1, 0, 13 * FIX, 200 * FIX, FIX, 0);
    add_body(row_labels::span_textured_index, 0, 2, surface(1));
    affine(2, 0, 10 * FIX, 200 * FIX, FIX, 0);
    add_body(row_labels::span_textured_index, 2, 3, surface(2));  // column 12 (two steps on)
    end();
    run();
    EXPECT_EQ(pixel(0), 0x00A7);
    EXPECT_EQ(pixel(2), 5);
}

TEST_F(RowsTest, GouraudChangesTableWithTheShade) {
    affine(0, 0, 3 * FIX, 9 * FIX, FIX, 0);
    write_u32(surface(0) + EDGE_EXTRA_C, 0x00038000);
    write_u32(surface(0) + SURFACE_SHADE_DX, 0x4000);
    add_body(row_labels::span_textured_gouraud, 0, 4, surface(0));
    // Two pixels right of the reference: the shade starts two steps on.
    affine(1, 8 << 12, 3 * FIX, 9 * FIX, FIX, 0, TEXELS, 30);  // shade_level has no effect
    write_u32(surface(1) + EDGE_EXTRA_C, 0x00030000);
    write_u32(surface(1) + SURFACE_SHADE_DX, 0x4000);
    add_body(row_labels::span_textured_gouraud, 10, 13, surface(1));
    end();
    run();
    EXPECT_EQ(pixel(0), colour(3, texel(3, 9)));
    EXPECT_EQ(pixel(1), colour(3, texel(4, 9)));
    EXPECT_EQ(pixel(2), colour(4, texel(5, 9)));
    EXPECT_EQ(pixel(3), colour(4, texel(6, 9)));
    EXPECT_EQ(pixel(10), colour(3, texel(5, 9)));  // shade 0x38000
    EXPECT_EQ(pixel(11), colour(3, texel(6, 9)));
    EXPECT_EQ(pixel(12), colour(4, texel(7, 9)));
}

TEST_F(RowsTest, LevelsReadTheirDirectoryEntry) {
    // Level 2: texels at +0x1000 with a pitch of 300 bytes; +4 is ignored.
    write_u32(LEVELS + 16, 0x1000);
    write_u16(LEVELS + 20, 0xFFFF);
    write_u16(LEVELS + 22, 300);
    write_u32(LEVELS + 8, 0x5000);  // level 1, not chosen
    write_u16(LEVELS + 14, 7);
    const uint32_t base = LEVELS + 0x1000;
    write_u8(base + 3 * 300 + 5, 0x42);
    write_u8(base + 3 * 300 + 6, 0x43);
    write_u8(base + 4 * 300 + 7, 0x44);
    affine(0, 0, 5 * FIX + 0x3000, 3 * FIX + 0x2000, FIX, 0x8000, LEVELS, 9);
    write_u8(surface(0) + SURFACE_TEXTURE_LEVEL, 2);
    add_body(row_labels::span_textured_levels, 0, 3, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(0), colour(9, 0x42));  // the tables below the directory
    EXPECT_EQ(pixel(1), colour(9, 0x43));
    EXPECT_EQ(pixel(2), colour(9, 0x44));  // v 4.25
}

TEST_F(RowsTest, TexturedDepthComparesTheLowHalfAndDoesNotMoveIt) {
    current_depth_image.set(DEPTH);
    current_row.set(1);
    write_i32(DEPTH + DEPTH_BUFFER_ROW_LENGTH, 40);
    write_u8(DEPTH + DEPTH_BUFFER_SHIFT, 0);
    const uint32_t entries = DEPTH + DEPTH_BUFFER_ENTRIES + 2 * 40;
    write_u16(entries + 2 * 6, 0x2345);  // equal: kept
    write_u16(entries + 2 * 7, 0x2345);  // D 0x2346: drawn
    write_u16(entries + 2 * 8, 0x2347);  // kept
    // x_ref 2: u and v start 4 steps on, the depth at the converted inv_z.
    affine(0, 2 << 12, 10 * FIX, 20 * FIX, FIX, FIX);
    write_f32(surface(0) + EDGE_VALUE, 74565.3f);      // trunc 0x12345
    write_f32(surface(0) + EDGE_PIXEL_STEP, 1.9f);     // trunc 1
    add_body(row_labels::span_textured_depth, 6, 9, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(6), ROW_FILL);
    EXPECT_EQ(pixel(7), colour(7, texel(15, 25)));
    EXPECT_EQ(pixel(8), ROW_FILL);
    EXPECT_EQ(chop_returns(), (std::vector<uint32_t>{0x473948, 0x47395E}));
}
