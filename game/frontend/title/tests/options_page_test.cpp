// The options page's drawing, input and toggles, and the layout variant.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/title/tests/title_fixture.h"

namespace {

const char* const TEXTS[4][2] = {{"GROUND B", "GROUND A"}, {"NEAR OFF", "NEAR ON"}, {"LOUD", "QUIET"}, {"BARS", "FULL"}};

// Copies the bytes so that floats are compared bit for bit, with no rounding tolerance.
uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

class Options : public TitleTest {
  protected:
    // The base SetUp has to run first: it leaves title_subscreen at 0, and reset() then raises it
    // to 1, so that a later 0 can only come from Escape.
    void SetUp() override {
        TitleTest::SetUp();
        for (uint32_t line = 0; line < 4; ++line)
            for (uint32_t v = 0; v < 2; ++v) put_guest_string(OPTIONS_LINE_TEXTS[line][v], TEXTS[line][v]);
        reset();
    }
    void reset() {
        // Replaces the whole log, so the counts and sounds of an earlier case don't add to the
        // next one.
        title_log = TitleLog{};
        clear_keys();
        options_item.set(0);
        shadows_option.set(0);
        proximity_stance_off.set(0);
        volume_option.set(0);
        letterbox_view.set(0);
        // A value that a fade restart would visibly change, so the toggle test can tell a
        // restarted fade from one left alone.
        fade_level.set(0.3f);
        title_subscreen.set(1);
        write_u32(TEST_SCRATCH + 0x3000, 1);  // another screen's variable
    }
    void draw() {
        // Each register gets a different value, so a swapped or lost register shows up. Only eax
        // may differ on return, and esp must come back to its value at the call.
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x430A45, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The routine takes in eax the address of the variable that Escape clears; by default that is
    // title_subscreen.
    void input(uint32_t variable = title_subscreen.va) {
        const GuestCall c{.eax = variable, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x430CD3, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(Options, TheLinesStandInAColumnForEachLayout) {
    struct Case {
        uint32_t width, sx, sy, x, y0, pitch;
    };
    // The expected x fits (width / 2 + 70) / sx: 640 gives 390 and 800 gives 470, halved to 195
    // and 235 at scale 2. The first row and the pitch shrink with sy in the same way, from 100 and
    // 30 to 50 and 15.
    for (const Case& k : {Case{640, 1, 1, 390, 100, 30}, Case{800, 1, 1, 470, 100, 30}, Case{640, 2, 2, 195, 50, 15},
                          Case{800, 2, 2, 235, 50, 15}}) {
        reset();
        // reset() touches neither the layout width nor the scales, so each case sets all three.
        layout_width.set(k.width);
        ui_scale_x.set(k.sx);
        ui_scale_y.set(k.sy);
        draw();
        ASSERT_EQ(title_log.prints.size(), 4u);
        for (uint32_t line = 0; line < 4; ++line) {
            EXPECT_EQ(title_log.prints[line][0], k.x) << k.width;
            // At 640 and scale 1 the rows fall at 100, 130, 160 and 190.
            EXPECT_EQ(title_log.prints[line][1], k.y0 + k.pitch * line) << k.width;
            EXPECT_EQ(title_log.prints[line][2], 0u);
            EXPECT_EQ(title_log.prints[line][3], line == 0 ? 0u : 1u);
        }
    }
}

TEST_F(Options, TheHighlightAndTheTextsFollowTheValues) {
    for (uint32_t item : {4u, 0xFFFFFFFFu, 2u}) {
        reset();
        options_item.set(item);
        shadows_option.set(1);
        proximity_stance_off.set(2);  // anything but 1 shows the text for 0
        // The low byte is 1 but the whole value isn't, so the page must show QUIET: the text
        // depends on all 32 bits.
        volume_option.set(0x101);
        letterbox_view.set(1);
        draw();
        ASSERT_EQ(title_log.prints.size(), 4u);
        for (uint32_t line = 0; line < 4; ++line)
            EXPECT_EQ(title_log.prints[line][3], item == 2 && line == 2 ? 0u : 1u) << item;
        EXPECT_EQ(title_log.texts, (std::vector<std::string>{"GROUND B", "NEAR ON", "QUIET", "BARS"}));
    }
}

TEST_F(Options, TheLayoutVariantFollowsTheScreen) {
    struct Case {
        uint32_t w, h, variant;
    };
    // No screen size maps to 77, so finding it afterwards proves that the routine left the variant
    // alone.
    const uint32_t KEPT = 77;
    // Neither dimension decides alone: width 320 gives 0, 1 or 4 depending on the height, while
    // 640x400, 640x350 and 1280x960 all give 3.
    for (const Case& k : {Case{320, 200, 0}, Case{320, 400, 1}, Case{400, 300, 2}, Case{640, 400, 3}, Case{640, 480, 4},
                          Case{800, 600, 5}, Case{640, 350, 3}, Case{320, 480, 4}, Case{400, 600, 2},
                          Case{1024, 768, KEPT}, Case{1280, 1200, KEPT}, Case{1280, 960, 3}}) {
        screen_width.set(k.w);
        screen_height.set(k.h);
        call_lifted(0x4344AE, {});
        // Set after the call to 0x4344AE, so nothing that call may leave in the variant can pass
        // for the tested routine's result.
        layout_variant.set(KEPT);
        const GuestCall c{.eax = 9, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x4314EC, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(layout_variant.get(), k.variant) << k.w << "x" << k.h;
    }
}

TEST_F(Options, InputMovesTheHighlightAndToggles) {
    struct Case {
        const char* what;
        uint32_t start;
        uint8_t up, down, ret, space, escape;
        uint32_t end;
        size_t sounds;
        uint32_t toggled_line;  // 4: none
        uint32_t subscreen;
    };
    // Up is handled before Down, and both before the toggle: from 0, Up stays at 0 and Down then
    // gives 1, where the reverse order would end on 0. A move makes its sound even when the limit
    // stops it. Up checks only the lower limit, as a signed number, so 9 becomes 8 and 0xFFFFFFF0
    // becomes 0; Down from 9 lands on 3. Return and Space together toggle once, and Escape still
    // works when the item is out of range.
    const std::vector<Case> cases = {
        {"up on 0", 0, PRESSED, 0, 0, 0, 0, 0, 1, 4, 1},
        {"down on 3", 3, 0, PRESSED, 0, 0, 0, 3, 1, 4, 1},
        {"up and down on 2", 2, PRESSED, PRESSED, 0, 0, 0, 2, 2, 4, 1},
        {"up and down on 0", 0, PRESSED, PRESSED, 0, 0, 0, 1, 2, 4, 1},
        {"return and space", 1, 0, 0, PRESSED, PRESSED, 0, 1, 0, 1, 1},
        {"return and escape", 3, 0, 0, PRESSED, 0, PRESSED, 3, 0, 3, 0},
        {"down and return", 0, 0, PRESSED, PRESSED, 0, 0, 1, 1, 1, 1},
        {"space held only", 1, 0, 0, 0, CONTROL_HELD, 0, 1, 0, 4, 1},
        {"outside, space and escape", 7, 0, 0, 0, PRESSED, PRESSED, 7, 0, 4, 0},
        {"negative up", 0xFFFFFFF0u, PRESSED, 0, 0, 0, 0, 0, 1, 4, 1},
        {"above 3 up", 9, PRESSED, 0, 0, 0, 0, 8, 1, 4, 1},
        {"above 3 down", 9, 0, PRESSED, 0, 0, 0, 3, 1, 4, 1},
    };
    // In line order, so the index matches options_item.
    const uint32_t option_vas[4] = {shadows_option.va, proximity_stance_off.va, volume_option.va, letterbox_view.va};
    for (const Case& k : cases) {
        reset();
        options_item.set(k.start);
        write_u8(CONTROL_UP, k.up);
        write_u8(CONTROL_DOWN, k.down);
        write_u8(return_key_word.va, k.ret);
        write_u8(CONTROL_SPACE, k.space);
        write_u8(CONTROL_ESCAPE, k.escape);
        input();
        EXPECT_EQ(options_item.get(), k.end) << k.what;
        // Parentheses matter here: this is k.sounds copies of sound number 10, and an empty list
        // for 0.
        EXPECT_EQ(title_log.sounds, std::vector<uint32_t>(k.sounds, 10)) << k.what;
        for (uint32_t line = 0; line < 4; ++line)
            EXPECT_EQ(read_u32(option_vas[line]), line == k.toggled_line ? 1u : 0u) << k.what << line;
        EXPECT_EQ(title_subscreen.get(), k.subscreen) << k.what;
        // The scratch variable was not passed in eax, so it has to keep its 1 even when Escape is
        // pressed.
        EXPECT_EQ(read_u32(TEST_SCRATCH + 0x3000), 1u) << k.what;
    }
}

TEST_F(Options, TheTogglesSetTheFadeAndTheVolume) {
    // Lines 0 and 3 restart the fade even while one runs; 1 and 2 leave it.
    for (uint32_t line = 0; line < 4; ++line) {
        reset();
        options_item.set(line);
        write_u8(CONTROL_SPACE, PRESSED);
        input();
        // 0x41200000 is 10.0f.
        EXPECT_EQ(float_bits(fade_level.get()), line == 0 || line == 3 ? 0x41200000u : float_bits(0.3f)) << line;
    }
    // Line 2 twice from 0: 100 then 40. Only the low byte flips, and a value
    // that is not exactly 1 afterwards takes 40.
    reset();
    options_item.set(2);
    write_u8(CONTROL_SPACE, PRESSED);
    // Nothing clears the Space byte between the two calls, so the second one sees a new press
    // again and flips the option back from 1 to 0.
    input();
    input();
    EXPECT_EQ(title_log.volumes, (std::vector<uint32_t>{100, 40}));
    // The low byte goes from 0 to 1 and the upper bytes stay, which gives 0x101.
    volume_option.set(0x100);
    input();
    EXPECT_EQ(volume_option.get(), 0x101u);
    EXPECT_EQ(title_log.volumes.back(), 40u);
    // Escape writes only through the address that came in eax.
    reset();
    write_u8(CONTROL_ESCAPE, PRESSED);
    // With another address in eax, that variable drops to 0 and title_subscreen keeps its 1.
    input(TEST_SCRATCH + 0x3000);
    EXPECT_EQ(read_u32(TEST_SCRATCH + 0x3000), 0u);
    EXPECT_EQ(title_subscreen.get(), 1u);
}

}  // namespace
