// The value slider: its record, its value and its drawing.
#include <map>

#include "game/draw2d/palette/tests/palette_fixture.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

namespace {
// Checks the slider's record, the columns and colours it draws, and the clipping of its pixel
// routines. init() fills the record at RECORD, set_value() changes its value, and draw() paints it
// into a 16-bit screen at TARGET, which pixel() reads back. The record must be set up before the
// other two calls, since the drawing takes its position, step width and limit from it. SetUp fills
// the screen with 0x1111, a colour the slider does not use, so untouched pixels can be told apart.
inline constexpr uint32_t TARGET = TEST_SCRATCH + 0x10000;
inline constexpr uint32_t RECORD = TEST_SCRATCH + 0x100;
inline constexpr uint32_t W = 320, H = 240;
std::vector<std::string> lock_calls;
void record_lock() {
    lock_calls.push_back("lock");
    stand_in_return();
}
void record_unlock() {
    lock_calls.push_back("unlock");
    stand_in_return();
}
uint16_t pixel(uint32_t x, uint32_t y) { return read_u16(TARGET + 2 * (y * W + x)); }
}  // namespace

class SliderTest : public PaletteTest {
  protected:
    void SetUp() override {
        PaletteTest::SetUp();
        screen_width.set(W);
        screen_height.set(H);
        current_draw_target.set(TARGET);
        for (uint32_t i = 0; i < W * H; ++i) write_u16(TARGET + 2 * i, 0x1111);
        lock_calls.clear();
    }
    GuestCall init(uint32_t x, uint32_t y, uint32_t width, uint32_t steps, uint32_t max_value) {
        const GuestCall c{.eax = RECORD, .edx = x, .ebx = y, .ecx = width, .esi = 5, .edi = 6, .ebp = 7,
                          .stack = {steps, max_value}};
        const GuestCall r = call_lifted(0x42D3A0, c);
        expect_registers_kept(c, r, KEEP_ALL);
        // The routine removes its two stack arguments, hence the 8 bytes.
        EXPECT_EQ(r.esp, r.call_esp + 8);
        return r;
    }
    uint32_t field(uint32_t offset) { return read_u32(RECORD + offset); }
    void set_value(uint32_t v) { call_lifted(0x42D424, {.eax = RECORD, .edx = v}); }
    void draw() {
        const StandIn l(lock_draw_target, record_lock);
        const StandIn u(unlock_draw_target, record_unlock);
        const GuestCall c{.eax = RECORD, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x42D562, c);
        // The distinct values in the call make any register that is not restored show up; eax
        // alone may change.
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(SliderTest, TheRecordKeepsItsValueWithinTheLimit) {
    init(100, 200, 100, 10, 7);
    EXPECT_EQ(field(SLIDER_X), 100u);
    EXPECT_EQ(field(SLIDER_Y), 200u);
    EXPECT_EQ(field(SLIDER_WIDTH), 100u);
    EXPECT_EQ(field(SLIDER_STEPS), 10u);
    EXPECT_EQ(field(SLIDER_LIMIT), 7u);
    EXPECT_EQ(field(SLIDER_STEP_WIDTH), 10u);
    EXPECT_EQ(field(SLIDER_VALUE), 0u);
    // Only 1 to the limit is stored, compared as signed numbers, so all three are ignored. It also
    // means that a value once set returns to 0 only through init().
    for (const uint32_t v : {0u, 8u, static_cast<uint32_t>(-1)}) set_value(v);
    EXPECT_EQ(field(SLIDER_VALUE), 0u);
    set_value(7);
    EXPECT_EQ(field(SLIDER_VALUE), 7u);
    init(0, 0, static_cast<uint32_t>(-7), 2, 50);  // toward zero
    EXPECT_EQ(field(SLIDER_STEP_WIDTH), static_cast<uint32_t>(-3));
    EXPECT_EQ(field(SLIDER_LIMIT), 2u);
    // The limit is the smaller of steps and maximum, here 0, so no value can pass the range check.
    init(0, 0, 100, 0, 5);  // no steps: no step width and no value
    EXPECT_EQ(field(SLIDER_STEP_WIDTH), 0u);
    set_value(1);
    EXPECT_EQ(field(SLIDER_VALUE), 0u);
    init(0, 0, 0x80000000u, 0xFFFFFFFFu, 0);  // INT_MIN / -1 wraps
    EXPECT_EQ(field(SLIDER_STEP_WIDTH), 0x80000000u);
}

TEST_F(SliderTest, TheWorkedCaseDrawsItsRowsAndPointer) {
    // The step width is 100 / 10 = 10, which puts the pointer at column 100 + 3 x 10 = 130, the
    // limit at 170 and the end at 200.
    init(100, 200, 100, 10, 7);
    set_value(3);
    draw();
    EXPECT_EQ(lock_calls, (std::vector<std::string>{"lock", "unlock"}));
    for (uint32_t x = 95; x <= 205; ++x) {
        uint16_t row199 = 0x1111, row200 = 0x1111, row201 = 0x1111;
        if (x >= 100 && x <= 200) {
            row200 = 0xFFFF;
            // The ticks at every tenth column are drawn after the coloured runs and so cover the
            // gaps left at columns 130 and 170.
            if (x % 10 == 0 || x <= 130) row199 = 0xFFFF;
            else if (x < 170) row199 = 0x001F;
            else row199 = 0xF800;
        }
        if (x >= 101 && x <= 201) row201 = 0x0000;
        EXPECT_EQ(pixel(x, 199), row199) << x;
        EXPECT_EQ(pixel(x, 200), row200) << x;
        EXPECT_EQ(pixel(x, 201), row201) << x;
    }
    const char* pointer[] = {"WWWWW.", "WWWWWB", ".WWWB.", "..WB.."};  // rows 195..198, columns 128..133
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 6; ++c) {
            const char p = pointer[r][c];
            const uint16_t expected = p == 'W' ? 0xFFFF : p == 'B' ? 0x0000 : 0x1111;
            EXPECT_EQ(pixel(128 + c, 195 + r), expected) << c << "," << r;
        }
    }
    EXPECT_EQ(pixel(127, 195), 0x1111);
    EXPECT_EQ(pixel(134, 196), 0x1111);
    EXPECT_EQ(pixel(130, 194), 0x1111);
    EXPECT_EQ(pixel(201, 200), 0x1111);  // the run in column E + 1 draws nothing
}

TEST_F(SliderTest, PixelsOutsideTheScreenAreSkipped) {
    init(0, 3, 400, 4, 4);  // rows -2..4, columns -2..403
    // Marks the words just before and after the screen. Unclipped, the pointer's row 0 would start
    // at column -1 and hit the first one.
    write_u16(TARGET - 2, 0x2222);
    write_u16(TARGET + 2 * W * H, 0x2222);
    draw();
    EXPECT_EQ(read_u16(TARGET - 2), 0x2222);
    EXPECT_EQ(read_u16(TARGET + 2 * W * H), 0x2222);
    EXPECT_EQ(pixel(319, 3), 0xFFFF);
    // Without clipping, column 320 of the white line in row 3 would also land on this pixel.
    EXPECT_EQ(pixel(0, 4), 0x1111);  // the shadow starts at X + 1
    EXPECT_EQ(pixel(1, 4), 0x0000);
    EXPECT_EQ(pixel(0, 0), 0xFFFF);  // the pointer at X, rows -2..1 partly on screen
    // The pixel routines on their own: inclusive ends, the low 16 bits of the colour.
    call_lifted(0x42D51F, {.eax = TARGET, .edx = 10, .ebx = 2, .ecx = 0x12345});
    EXPECT_EQ(read_u16(TARGET + 2 * (2 * W + 10)), 0x2345);
    const GuestCall h = call_lifted(0x42D465, {.eax = TARGET, .edx = 9, .ebx = 50, .ecx = 5, .stack = {0xAAAA}});
    // Even an empty run must remove its colour argument, or the caller's stack would be off by 4.
    EXPECT_EQ(h.esp, h.call_esp + 4);
    EXPECT_EQ(pixel(7, 50), 0x1111);  // x0 above x1: nothing
    call_lifted(0x42D4C2, {.eax = TARGET, .edx = 9, .ebx = 50, .ecx = 52, .stack = {0xBBBB}});
    EXPECT_EQ(pixel(9, 50), 0xBBBB);
    EXPECT_EQ(pixel(9, 52), 0xBBBB);
    EXPECT_EQ(pixel(9, 53), 0x1111);
}

TEST_F(SliderTest, AFreshRecordAndAFullValue) {
    // The step width is 105 / 10 = 10, so the last tick is at column 150 and the red run fills 151
    // to 154.
    init(50, 100, 105, 10, 10);
    draw();
    EXPECT_EQ(pixel(51, 99), 0x001F);  // value 0: blue from X + 1
    EXPECT_EQ(pixel(48, 95), 0xFFFF);  // the pointer centred on X
    for (uint32_t x = 151; x <= 154; ++x) EXPECT_EQ(pixel(x, 99), 0xF800) << x;  // red past the last tick
    // The slider is drawn over the earlier one without clearing, so the white run has to repaint
    // the columns that were blue.
    set_value(10);
    draw();
    for (uint32_t x = 101; x < 150; ++x) EXPECT_EQ(pixel(x, 99), 0xFFFF) << x;  // no blue
    // Blue starts at column 51, so only a tick could have coloured column 50 in this row.
    init(50, 120, 100, static_cast<uint32_t>(-1), 5);
    draw();
    EXPECT_EQ(pixel(50, 119), 0x1111);  // a negative step count draws no tick
}
