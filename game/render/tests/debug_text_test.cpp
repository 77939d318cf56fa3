// The 8x16 debug text: glyph bits against the cell's right edge, bold, cells
// narrower than a glyph, rows cut by h, clear bits left alone, pixels off
// the surface dropped, and the five stack arguments removed.
#include "game/render/tests/render_fixture.h"

namespace {

class DebugText : public RenderTest {
  protected:
    static constexpr uint32_t TEXT = TEST_SCRATCH + 0x8000;
    static void glyph_row(uint8_t c, uint32_t r, uint8_t bits) {
        write_u8(GLYPH_TABLE_8X16 + GLYPH_BYTES * c + r, bits);
    }
    GuestCall text(const std::string& s, uint32_t w, uint32_t h, int32_t x, int32_t y, uint32_t bold = 0) {
        put_guest_string(TEXT, s);
        const GuestCall c{.eax = SURFACE, .edx = w, .ebx = h, .ecx = static_cast<uint32_t>(x), .esi = 0x51,
                          .edi = 0xD1, .ebp = 0xE1,
                          .stack = {static_cast<uint32_t>(y), TEXT, 0xABCD7777, 0x99, bold}};
        const GuestCall r = call_lifted(0x4655B0, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
        EXPECT_EQ(r.esp, r.call_esp + 20);
        return r;
    }
    using Points = std::vector<std::pair<int32_t, int32_t>>;
};

TEST_F(DebugText, BitsLandAgainstTheCellsRightEdge) {
    glyph_row('A', 0, 0x80);
    glyph_row('A', 1, 0x01);
    glyph_row('B', 0, 0x01);
    text("AB", 8, 16, 0, 2);
    EXPECT_EQ(lit(), (Points{{1, 2}, {16, 2}, {8, 3}}));
    EXPECT_EQ(pixel(1, 2), 0x7777);

    for (int32_t i = 0; i < W * H; ++i) write_u16(SURFACE + 2 * i, 0);
    text("A", 10, 16, 0, 0);  // the call site's width: two blank columns first
    EXPECT_EQ(lit(), (Points{{3, 0}, {10, 1}}));
}

TEST_F(DebugText, BoldAddsThePixelToTheLeft) {
    glyph_row('C', 0, 0x01);
    glyph_row('C', 1, 0x80);
    text("C", 9, 16, 0, 0, 1);
    EXPECT_EQ(lit(), (Points{{8, 0}, {9, 0}, {1, 1}, {2, 1}}));
    for (int32_t i = 0; i < W * H; ++i) write_u16(SURFACE + 2 * i, 0);
    text("C", 8, 16, 0, 0, 0x101);  // only the low byte is the flag
    EXPECT_EQ(lit(), (Points{{7, 0}, {8, 0}, {1, 1}}));  // bit 8 needs w >= 9
    for (int32_t i = 0; i < W * H; ++i) write_u16(SURFACE + 2 * i, 0);
    text("C", 8, 16, 0, 0, 2);
    EXPECT_EQ(lit(), (Points{{8, 0}, {1, 1}}));
}

TEST_F(DebugText, NarrowCellsAndShortRowsCutTheGlyph) {
    glyph_row('D', 0, 0xC1);  // bits 7, 6 and 0
    glyph_row('D', 3, 0x01);
    text("D", 6, 3, 0, 0);  // bits 7 and 6 and row 3 fall away
    EXPECT_EQ(lit(), (Points{{6, 0}}));
}

TEST_F(DebugText, ClearBitsLeaveTheSurfaceAndControlCodesDrawGlyphs) {
    for (int32_t i = 0; i < W * H; ++i) write_u16(SURFACE + 2 * i, 0x0101);
    glyph_row('\n', 0, 0x01);
    text("\n\n", 4, 16, 0, 0);
    EXPECT_EQ(pixel(4, 0), 0x7777);
    EXPECT_EQ(pixel(8, 0), 0x7777);
    EXPECT_EQ(pixel(3, 0), 0x0101);
    EXPECT_EQ(pixel(4, 1), 0x0101);
}

TEST_F(DebugText, AnEmptyStringAndPixelsOffTheSurfaceWriteNothing) {
    const uint32_t guard = SURFACE + 2 * W * H;
    write_u16(guard, 0x4242);
    for (uint32_t r = 0; r < 16; ++r) glyph_row('E', r, 0xFF);
    text("", 8, 16, 0, 0);
    EXPECT_TRUE(lit().empty());
    text("EEE", 8, 16, 0, 6);  // rows 10.. and columns 20.. are off the surface
    EXPECT_EQ(lit().size(), size_t{19 * 4});
    text("E", 8, 16, -4, -3);  // above and left of the surface: outside the guest pages
    EXPECT_EQ(read_u16(guard), 0x4242);
    EXPECT_EQ(pixel(0, 0), 0x7777);
}

}  // namespace
