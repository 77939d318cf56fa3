// The control words' updates and the control mode: the plain update makes
// held or released with an edge, the repeating one (the four directions)
// also raises the edge again while a direction stays held past the repeat
// time; the mode is saved one deep around playback and the caption loop.
#include <cmath>

#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
inline constexpr uint8_t REQUEST_READ_CLOCK = 0x11;

// last_frame_clock in whole ticks: the front-end handlers store an integer,
// the play handler an f32, which is taken truncated toward zero (a value no
// i32 holds gives the x87's integer indefinite).
int32_t last_frame_ticks() {
    if (current_state_handler.get() != PLAY_STATE_HANDLER) return static_cast<int32_t>(last_frame_clock.get());
    const double clock = static_cast<double>(read_f32(last_frame_clock.va));
    if (!(clock > -2147483649.0 && clock < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(clock));
}
}  // namespace

// 0x40D7A4 clear_control_words: the directions read up (2), the seven other
// words 0; the button words, the press time and the mode stay. Preserves
// every register.
void sub_0040D7A4() {
    LiftedFrame f = lifted_enter(0x40D7A4);
    if (stack_check(f, 4)) return;
    for (uint32_t word : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT}) write_u32(word, CONTROL_RELEASED);
    for (uint32_t word : {CONTROL_SPACE, CONTROL_ESCAPE, CONTROL_ALT, CONTROL_CTRL, CONTROL_KEY1, CONTROL_KEY2, CONTROL_KEY3})
        write_u32(word, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40D7A4, sub_0040D7A4);

// One step of a control word's low byte; each step reads it afresh.
void step_control_word(uint32_t word, bool down) {
    write_u8(word, read_u8(word) & ~CONTROL_CHANGED);
    if (down && (read_u8(word) & CONTROL_RELEASED)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (!down && (read_u8(word) & CONTROL_HELD)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (down)
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_HELD) & ~CONTROL_RELEASED));
    else
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_RELEASED) & ~CONTROL_HELD));
}

// 0x40EC72 update_control_word: eax = the word, edx = the input (down when
// non-zero). Only the word's low byte changes; each step reads it afresh.
// Preserves every register.
void sub_0040EC72() {
    LiftedFrame f = lifted_enter(0x40EC72);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    step_control_word(g.eax, g.edx != 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EC72, sub_0040EC72);

// 0x40ECE9 update_control_word_repeat: eax = the word, edx = the input. A
// press stores the clock in last_press_clock (eax = the clock after it); a
// held word repeats in a slow tick once the previous frame's clock is more
// than 40 ticks past the latest press. Preserves ebx, ecx, esi, edi, ebp.
void sub_0040ECE9() {
    LiftedFrame f = lifted_enter(0x40ECE9);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    const uint32_t word = g.eax;
    write_u8(word, read_u8(word) & ~CONTROL_CHANGED);
    if (g.edx != 0 && !(read_u8(word) & CONTROL_HELD)) {
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_CHANGED | CONTROL_HELD) & ~CONTROL_RELEASED));
        g.eax = (g.eax & 0xFFFFFF00u) | REQUEST_READ_CLOCK;
        g.edx = 0;
        g.ebx = 0;
        if (call_direct(f, 0x40ED3C, system_request)) return;
        last_press_clock.set(g.eax);
    } else if (g.edx == 0 && (read_u8(word) & CONTROL_HELD)) {
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_CHANGED | CONTROL_RELEASED) & ~CONTROL_HELD));
    } else if (g.edx != 0 && slow_tick.get() != 0) {
        const uint32_t since = static_cast<uint32_t>(last_frame_ticks()) - last_press_clock.get();
        if (static_cast<int32_t>(since) > CONTROL_REPEAT_TICKS) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40ECE9, sub_0040ECE9);

// 0x40E296 save_control_mode: saved_control_mode := control_mode, left in
// al. Preserves every other register and eax's upper bytes.
void sub_0040E296() {
    LiftedFrame f = lifted_enter(0x40E296);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint8_t mode = control_mode.get();
    g.eax = (g.eax & 0xFFFFFF00u) | mode;
    saved_control_mode.set(mode);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40E296, sub_0040E296);

// 0x40EC46 set_control_mode: control_mode := al, unchecked. Preserves every
// register.
void sub_0040EC46() {
    LiftedFrame f = lifted_enter(0x40EC46);
    if (stack_check(f, 4)) return;
    control_mode.set(static_cast<uint8_t>(guest().eax));
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EC46, sub_0040EC46);

// 0x40E2C1 restore_control_mode: control_mode := saved_control_mode, left
// in al.
void sub_0040E2C1() {
    LiftedFrame f = lifted_enter(0x40E2C1);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint8_t mode = saved_control_mode.get();
    g.eax = (g.eax & 0xFFFFFF00u) | mode;
    control_mode.set(mode);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40E2C1, sub_0040E2C1);
