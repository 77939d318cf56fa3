// The control words' two updates, clearing, the mode slot, and reading the
// controls through each block of the planted reading table.
#include <gtest/gtest.h>

#include "game/world/player/tests/controls_fixture.h"

namespace {

// Wraps the two update routines and the reading routine so that each call also checks which
// registers survive. The tests then look just at the control words and clocks.
class Controls : public ControlsTest {
  protected:
    // Both the address and the register rule follow from the routine: the plain update must keep
    // all registers, the repeating one may change eax and edx. The odd register values differ from
    // each other, so a swap would be noticed.
    GuestCall update(LiftedFn routine, uint32_t word, uint32_t input) {
        const GuestCall c{.eax = word, .edx = input, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(routine == update_control_word ? 0x40EC72 : 0x40ECE9, c);
        expect_registers_kept(c, r, routine == update_control_word ? KEEP_ALL : CHANGES_EAX | CHANGES_EDX);
        return r;
    }
    void read() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40DCE4, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        // The stack pointer must come back level whichever block the reading table leads to.
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // Masks out the held bit, so a test can ignore the press edge and the other bits.
    uint8_t held(uint32_t word) { return read_u8(word) & CONTROL_HELD; }
};

// Runs all eight states of the low three bits through both updates, with the input up and down.
TEST_F(Controls, TheTwoUpdatesOverEveryStateAndInput) {
    // Bits 0..2 before -> {plain up, plain down, repeat up, repeat down}, with
    // no repeat due (slow_tick 0). Bits 3..7 and the upper bytes stay.
    struct Row {
        uint8_t before, plain_up, plain_down, repeat_up, repeat_down;
        bool press;
    };
    // The plain update gives the press edge, bit 2, just when bit 1 was set: 0x02 goes to 0x05 but
    // 0x00 to 0x01. The repeating one goes by bit 0 alone, so 0x00 also gives 0x05. While held
    // with no repeat due, it merely drops bit 2, so 0x07 becomes 0x03.
    const Row rows[] = {
        {0x00, 0x02, 0x01, 0x00, 0x05, true},  {0x04, 0x02, 0x01, 0x00, 0x05, true},
        {0x02, 0x02, 0x05, 0x02, 0x05, true},  {0x06, 0x02, 0x05, 0x02, 0x05, true},
        {0x01, 0x06, 0x01, 0x06, 0x01, false}, {0x05, 0x06, 0x01, 0x06, 0x01, false},
        {0x03, 0x06, 0x05, 0x06, 0x03, false}, {0x07, 0x06, 0x05, 0x06, 0x03, false},
    };
    slow_tick.set(0);
    game_clock.set(777);
    for (const Row& row : rows) {
        // 0xA8 sets bits 3, 5 and 7, and the upper bytes hold a pattern, so any write wider than
        // the low three bits is caught.
        const uint32_t before = 0x12345600u | 0xA8u | row.before;
        for (int kind = 0; kind < 4; ++kind) {
            // Kinds 0 to 3 are plain up, plain down, repeat up and repeat down, the order of want
            // below.
            const bool repeat = kind >= 2, down = kind & 1;
            write_u32(CONTROL_UP, before);
            last_press_clock.set(5);
            const GuestCall r = update(repeat ? update_control_word_repeat : update_control_word, CONTROL_UP,
                                       down ? 0x100u : 0u);  // any of the 32 bits is down
            const uint8_t want[4] = {row.plain_up, row.plain_down, row.repeat_up, row.repeat_down};
            EXPECT_EQ(read_u32(CONTROL_UP), (before & ~7u) | want[kind]) << int(row.before) << " kind " << kind;
            // The press time is stamped by the repeating update alone, and then just on going from
            // not held to held.
            const bool pressed = repeat && down && row.press;
            EXPECT_EQ(last_press_clock.get(), pressed ? 777u : 5u) << int(row.before) << " kind " << kind;
            if (pressed) {
                EXPECT_EQ(r.eax, 777u);
            }
            if (!repeat) {
                EXPECT_EQ(r.eax, CONTROL_UP);
            }
        }
    }
}

// A held direction gives a new edge once more than 40 ticks have passed since the press and
// slow_tick is not 0. Pressed at 1000, it stays quiet at 1040 and repeats at 1041. A clock before
// the press, 999, must not count as a huge difference.
TEST_F(Controls, AHeldDirectionRepeatsAfterFortyTicksInEitherClock) {
    struct Case {
        uint32_t handler;
        float play_clock;
        uint32_t front_end_clock, slow;
        bool repeats;
    };
    const Case cases[] = {
        {FRONT_END_INPUT_HANDLER, 0, 1040, 1, false},
        {FRONT_END_INPUT_HANDLER, 0, 1041, 1, true},
        {FRONT_END_INPUT_HANDLER, 0, 99999, 0, false},
        {FRONT_END_INPUT_HANDLER, 0, 999, 1, false},  // before the press
        // The play handler keeps its clock as an f32: whole ticks count.
        {PLAY_STATE_HANDLER, 1040.7f, 0, 1, false},
        {PLAY_STATE_HANDLER, 1041.0f, 0, 1, true},
    };
    for (const Case& c : cases) {
        current_state_handler.set(c.handler);
        // The same clock word holds an f32 under the play handler and an integer otherwise, so it
        // must be written in the form the chosen handler expects. 1040.7 counts as 1040 and is not
        // yet due.
        if (c.handler == PLAY_STATE_HANDLER)
            write_f32(last_frame_clock.va, c.play_clock);
        else
            last_frame_clock.set(c.front_end_clock);
        slow_tick.set(c.slow);
        last_press_clock.set(1000);
        write_u32(CONTROL_UP, CONTROL_HELD);
        update(update_control_word_repeat, CONTROL_UP, 1);
        EXPECT_EQ(read_u32(CONTROL_UP), c.repeats ? 0x05u : 0x01u) << c.front_end_clock << " " << c.play_clock;
        // A repeat does not renew the press time, so the wait of 40 ticks applies to the first
        // repeat and not between later ones.
        EXPECT_EQ(last_press_clock.get(), 1000u);
    }
    // A second direction's press moves the press time for both.
    current_state_handler.set(FRONT_END_INPUT_HANDLER);
    last_frame_clock.set(1041);
    game_clock.set(1030);
    write_u32(CONTROL_LEFT, CONTROL_RELEASED);
    update(update_control_word_repeat, CONTROL_LEFT, 1);
    EXPECT_EQ(last_press_clock.get(), 1030u);
    write_u32(CONTROL_UP, CONTROL_HELD);
    update(update_control_word_repeat, CONTROL_UP, 1);
    EXPECT_EQ(read_u32(CONTROL_UP), 0x01u);
}

TEST_F(Controls, ClearingAndTheModeSlot) {
    for (uint32_t w : WORDS) write_u32(w, 0x55);
    for (uint32_t b : {button_3.va, button_4.va, button_5.va}) write_u32(b, 1);
    last_press_clock.set(123);
    control_mode.set(3);
    const GuestCall c{.eax = 0xE1, .edx = 0xE2, .ebx = 0xE3, .ecx = 0xE4, .esi = 0xE5, .edi = 0xE6, .ebp = 0xE7};
    expect_registers_kept(c, call_lifted(0x40D7A4, c), KEEP_ALL);
    // The four directions come first in WORDS and are cleared to 2, not 0. By the update table, a
    // plain press from 2 gives an edge, while one from 0 does not.
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(WORDS[i]), i < 4 ? 2u : 0u) << i;
    for (uint32_t b : {button_3.va, button_4.va, button_5.va}) EXPECT_EQ(read_u32(b), 1u);
    EXPECT_EQ(last_press_clock.get(), 123u);

    // save, set 5, restore; two saves keep the second; al carries the mode.
    GuestCall r = call_lifted(0x40E296, {.eax = 0xAABBCCDD});
    EXPECT_EQ(r.eax, 0xAABBCC03u);
    // The setter reads al: from 0x1205 it stores 5 and ignores the 0x12 above it.
    expect_registers_kept(call_lifted(0x40EC46, {.eax = 0x1205}), call_lifted(0x40EC46, {.eax = 0x1205}), KEEP_ALL);
    EXPECT_EQ(control_mode.get(), 5);
    // Saves mode 5 over the 3 saved earlier. Had the first save been kept, the restore below would
    // bring back 3.
    call_lifted(0x40E296, {});
    call_lifted(0x40EC46, {.eax = 9});
    EXPECT_EQ(control_mode.get(), 9);  // stored unchecked
    r = call_lifted(0x40E2C1, {.eax = 0x11111111});
    EXPECT_EQ(r.eax, 0x11111105u);
    EXPECT_EQ(control_mode.get(), 5);
}

TEST_F(Controls, TheKeyboardBlockReadsOnlyTheDownBit) {
    control_mode.set(0);
    const uint8_t keys[11] = {0x26, 0x28, 0x25, 0x27, 0x20, 0x1B, 0x12, 0x11, 0x31, 0x32, 0x33};
    for (uint32_t i = 0; i < 11; ++i) {
        for (uint32_t w : WORDS) write_u32(w, 0);
        // The other keys carry the pressed and released marks without the down bit, and both mouse
        // buttons are held. None of this may show up in a control word in mode 0.
        for (uint32_t k = 0; k < 256; ++k) write_u8(KEY_STATES + k, KEY_PRESSED | KEY_RELEASED);
        write_u8(KEY_STATES + keys[i], KEY_DOWN);
        mouse_left_held.set(1);
        mouse_right_held.set(1);
        read();
        for (uint32_t j = 0; j < 11; ++j) EXPECT_EQ(held(WORDS[j]), i == j ? 1 : 0) << i << " " << j;
    }
}

TEST_F(Controls, TheAxisBlocksAgainstTheirCentres) {
    struct Case {
        uint8_t mode;
        int32_t x, y;
        uint8_t left, right, up, down;
    };
    // Modes 1 and 3 measure from 0 and mode 2 from 50 on both axes. There is no dead zone, since
    // 51 is already right and 49 left. A smaller y means up.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0},    {1, -1, 1, 1, 0, 0, 1},   {3, 7, -7, 0, 1, 1, 0},
        {2, 50, 50, 0, 0, 0, 0},  {2, 51, 49, 0, 1, 1, 0},  {2, 49, 51, 1, 0, 0, 1},
        {2, 0, 0, 1, 0, 1, 0},    {3, 50, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        control_mode.set(c.mode);
        // Negative offsets are stored as their 32-bit pattern, so the reader has to compare them
        // as signed values.
        mouse_dx.set(static_cast<uint32_t>(c.x));
        mouse_dy.set(static_cast<uint32_t>(c.y));
        read();
        EXPECT_EQ(held(CONTROL_LEFT), c.left) << int(c.mode) << " " << c.x;
        EXPECT_EQ(held(CONTROL_RIGHT), c.right) << int(c.mode) << " " << c.x;
        EXPECT_EQ(held(CONTROL_UP), c.up) << int(c.mode) << " " << c.y;
        EXPECT_EQ(held(CONTROL_DOWN), c.down) << int(c.mode) << " " << c.y;
    }
    // Buttons: any non-zero value holds; the pointer block reads the digit
    // keys, the axis blocks buttons 3..5; Ctrl and Alt keys count in none.
    for (uint8_t mode : {1, 2, 3}) {
        for (uint32_t k = 0; k < 256; ++k) write_u8(KEY_STATES + k, 0);
        write_u8(KEY_STATES + 0x31, KEY_DOWN);
        write_u8(KEY_STATES + 0x11, KEY_DOWN);
        write_u8(KEY_STATES + 0x20, KEY_DOWN);
        control_mode.set(mode);
        // The value 2 has bit 0 clear, so a block that masked that bit instead of testing for
        // non-zero would miss the button.
        mouse_left_held.set(2);
        mouse_right_held.set(0);
        button_3.set(0);
        button_4.set(1);
        button_5.set(0);
        read();
        EXPECT_EQ(held(CONTROL_ALT), 1) << int(mode);
        EXPECT_EQ(held(CONTROL_CTRL), 0) << int(mode);
        EXPECT_EQ(held(CONTROL_SPACE), 1) << int(mode);
        // Digit key 1 and button_4 are both down. Mode 1 therefore holds KEY1 from the keyboard,
        // while modes 2 and 3 hold KEY2 from the button.
        EXPECT_EQ(held(CONTROL_KEY1), mode == 1 ? 1 : 0) << int(mode);
        EXPECT_EQ(held(CONTROL_KEY2), mode == 1 ? 0 : 1) << int(mode);
    }
}

TEST_F(Controls, TheKeyEventBlock) {
    control_mode.set(5);
    struct Case {
        uint16_t code;
        uint8_t space, escape, alt, ctrl;
    };
    // 0x0120 ends in the same byte as space but must not match, so all 16 bits of the code are
    // compared. 0x12 matches nothing here, although the keyboard block takes it for Alt.
    const Case cases[] = {{0x20, 1, 0, 0, 0}, {0x1B, 0, 1, 0, 0}, {0x12, 0, 0, 0, 0},
                          {0x24, 0, 0, 1, 0}, {0x0D, 0, 0, 0, 1}, {0x0120, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Each word starts as held with its edge set. A match leaves 0x01 and a miss gives 0x06,
        // as in the plain update's row for 0x05.
        for (uint32_t w : WORDS) write_u32(w, 0x05);
        last_key_code.set(c.code);
        read();
        EXPECT_EQ(read_u32(CONTROL_SPACE), c.space ? 0x01u : 0x06u) << c.code;
        EXPECT_EQ(held(CONTROL_ESCAPE), c.escape) << c.code;
        EXPECT_EQ(held(CONTROL_ALT), c.alt) << c.code;
        EXPECT_EQ(held(CONTROL_CTRL), c.ctrl) << c.code;
        // The directions and the digit words keep their state, edge included.
        for (uint32_t w : {CONTROL_UP, CONTROL_RIGHT, CONTROL_KEY1, CONTROL_KEY3}) EXPECT_EQ(read_u32(w), 0x05u);
    }
}

TEST_F(Controls, NoBlockLeavesEveryWord) {
    // With every key down, a block that did read the keyboard would change the words, so leaving
    // them alone means something.
    for (uint32_t k = 0; k < 256; ++k) write_u8(KEY_STATES + k, KEY_DOWN);
    // Mode 6, the idle block, and a table value that is no block.
    write_u32(CONTROL_READING_TABLE + 4 * 3, 0x00123456);
    for (uint8_t mode : {6, 255, 4, 3}) {
        // Each word gets its own value, so a word copied into another would be noticed.
        for (uint32_t i = 0; i < 11; ++i) write_u32(WORDS[i], 0x06 + i);
        control_mode.set(mode);
        capture_stderr_begin();
        const GuestCall c{.ebx = 3, .esi = 5};
        const GuestCall r = call_lifted(0x40DCE4, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        const std::string err = capture_stderr_end();
        for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(read_u32(WORDS[i]), 0x06 + i) << int(mode);
        // Mode 3 now finds the planted value that is no block and reports it on stderr. The modes
        // past the table's six slots and the idle block must stay silent.
        EXPECT_EQ(err, mode == 3 ? "ITAIL: unresolved VA 0x00123456 from 0x0040DCE4\n" : "") << int(mode);
    }
}

}  // namespace
