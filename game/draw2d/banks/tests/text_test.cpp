// The text printers and the measurer, drawing through the real blits into a
// small draw target.
#include "game/draw2d/banks/tests/bank_fixture.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PRINT_TEXT = 0x426073, PRINT_FADED = 0x425F07, ON_BAND = 0x4258D4, SCALED = 0x4259BF,
                   CENTRED = 0x425B4C, MEASURE = 0x425838;
constexpr uint32_t FORMAT = TEST_SCRATCH + 0xF8000, ARGUMENT = FORMAT + 0x100;
constexpr uint16_t INK = 0x1234;  // the glyphs' one colour, 5-6-5 as stored
constexpr uint32_t SHADOW = 0x19E7;

int locks, unlocks;
void count_lock() {
    ++locks;
    stand_in_return();
}
void count_unlock() {
    ++unlocks;
    stand_in_return();
}

class Text : public BankTest {
  protected:
    void SetUp() override {
        BankTest::SetUp();
        pixel_depth.set(15);  // the palette as the file has it
    }
    // Font n: glyphs of one pixel (colour index 1) for 'A' and '%', advance
    // 3 ('%' 7), the digit 0 (so the space) `space` wide, spacing `spacing`.
    void font(uint32_t n, uint16_t ink = INK, int32_t space = 3, uint32_t spacing = 1) {
        BankFile b;
        b.palette[1] = ink;
        b.records['A'] = {.width = 3, .height = 1, .image = true, .pixels = {1, 0, 0}};
        b.records['%'] = {.width = 7, .height = 1, .image = true, .pixels = {1, 0, 0, 0, 0, 0, 0}};
        b.records['0'] = {.width = space};
        b.records['B'] = {.width = 5, .height = 1};  // no image
        serve(b.bytes());
        put_guest_string(TEST_NAME, "scene.dat");
        call_lifted(0x425C61, GuestCall{.eax = TEST_NAME, .edx = n, .ebx = spacing});
    }
    GuestCall print(uint32_t va, std::vector<uint32_t> args, const char* format) {
        put_guest_string(FORMAT, format);
        args.push_back(FORMAT);
        args.push_back(ARGUMENT);
        const GuestCall c{.eax = 0x11, .edx = 0x22, .ebx = 0x33, .ecx = 0x44, .stack = args};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(Text, GlyphsPlainDimmedAndWithTheirShadow) {
    font(0);
    struct Case {
        uint32_t dim;
        uint16_t ink, shadow;
    };
    for (const Case k : {Case{0, INK, SHADOW}, Case{1, (INK & 0xF7DE) >> 1, 0}, Case{0x100, INK, SHADOW}}) {
        small_screen();
        print(PRINT_TEXT, {10, 5, 0, k.dim}, "A%sA");
        EXPECT_EQ(pixel(10, 5), k.ink) << k.dim;
        EXPECT_EQ(pixel(11, 5), k.shadow) << k.dim;
        EXPECT_EQ(pixel(14, 5), k.ink) << k.dim;  // advance 3, spacing 1
    }
    small_screen();
    print(PRINT_FADED, {10, 5, 0, 1}, "A");  // divisor 1: opaque, no shadow
    EXPECT_EQ(pixel(10, 5), INK);
    EXPECT_EQ(pixel(11, 5), 0);
}

// A glyph without an image is not drawn; the pen moves by its advance.
TEST_F(Text, GlyphsWithoutImagesOnlyMoveThePen) {
    font(1);
    print(PRINT_TEXT, {10, 5, 1, 0}, "BA");
    print(ON_BAND, {10, 9, 1}, "BA");
    EXPECT_EQ(pixel(16, 5), INK);  // 10 + 5 + 1
    EXPECT_EQ(pixel(16, 9), INK);
}

TEST_F(Text, NarrowScreensUseTheFontTwoHigher) {
    font(0, 0x1111);
    font(2, 0x2222);
    small_screen(639);
    print(PRINT_TEXT, {10, 5, 0, 0}, "A");
    EXPECT_EQ(pixel(10, 5), 0x2222);
    print(PRINT_TEXT, {20, 5, 0xFFFFFFFE, 0}, "A");  // -2 + 2 = 0
    EXPECT_EQ(pixel(20, 5), 0x1111);
    small_screen(640);
    print(PRINT_TEXT, {10, 5, 0, 0}, "A");
    EXPECT_EQ(pixel(10, 5), 0x1111);
}

TEST_F(Text, EveryCallLocksOnceAndTheTextIsCutToItsBuffer) {
    font(1);
    const StandIn lock(lock_draw_target, count_lock), unlock(unlock_draw_target, count_unlock);
    for (const uint32_t va : {PRINT_TEXT, PRINT_FADED, ON_BAND, SCALED, CENTRED}) {
        locks = unlocks = 0;
        if (va == PRINT_TEXT || va == PRINT_FADED) print(va, {1, 1, 1, 1}, "");
        else print(va, {1, 1, 1}, "");
        EXPECT_EQ(locks, 1) << std::hex << va;
        EXPECT_EQ(unlocks, 1) << std::hex << va;
    }
    // 600 characters formatted: the buffer keeps 503 and its terminator,
    // and the frame above it is untouched (the registers come back).
    put_guest_string(ARGUMENT, std::string(600, 'x'));
    print(PRINT_TEXT, {1, 1, 1, 0}, "%s");
    put_guest_string(FORMAT, "%s");
    const GuestCall r = call_lifted(MEASURE, GuestCall{.stack = {1, FORMAT, ARGUMENT}});
    EXPECT_EQ(r.eax, 499u * 1);  // 'x' advances 0, plus the spacing of 1
}

TEST_F(Text, TheScaledPrinterBreaksOnlyPastSixHundred) {
    font(1, INK, 10, 0);
    for (const uint32_t start : {590u, 591u}) {
        small_screen();
        print(SCALED, {start, 0, 1}, " A");
        const bool broke = start == 591;
        EXPECT_EQ(pixel(broke ? start : 600, broke ? 1 : 0), INK) << start;  // 16 x 32 / 400 = 1 row
    }
}

TEST_F(Text, BandsDarkenTheirRowsForFontsZeroAndTwo) {
    font(0);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 640; ++x) write_u16(SCREEN + 2 * (640 * y + x), 0xFFFF);
    print(ON_BAND, {0, 20, 0}, "");
    EXPECT_EQ(pixel(5, 6), 0xFFFF);
    EXPECT_EQ(pixel(5, 7), 0x7BEF);
    EXPECT_EQ(pixel(5, 22), 0x7BEF);
    EXPECT_EQ(pixel(5, 23), 0xFFFF);
    print(ON_BAND, {0, 5, 0}, "");  // rows -8..7: those above the target are not touched
    EXPECT_EQ(pixel(5, 0), 0x7BEF);
}

// The percent sign of the formatted text is measured as a character.
TEST_F(Text, CentredTextStartsHalfItsWidthLeft) {
    font(1, INK, 3, 0);
    print(CENTRED, {100, 5, 1}, "%%");
    EXPECT_EQ(pixel(97, 5), INK);  // width 7
    put_guest_string(FORMAT, "A A");
    EXPECT_EQ(call_lifted(MEASURE, GuestCall{.stack = {1, FORMAT}}).eax, 9u);
    EXPECT_EQ(call_lifted(MEASURE, GuestCall{.stack = {10, FORMAT}}).eax, 0u);
}

}  // namespace
