// The game's key table: one byte per virtual-key code with the down bit and
// the went-down and went-up marks of the latest poll.
#include "game/system/system_globals.h"
#include "platform/devices/key_script.h"

namespace {
// Scripted keys count as read once this table has kept one of their polls:
// keyboard_reset's poll is wiped at once, and a press it alone saw would be
// lost to the game.
bool key_table_holds(uint8_t vk) { return read_u8(KEY_STATES + vk) & KEY_DOWN; }
[[maybe_unused]] const KeyTableReader key_table_registered = (set_key_table_reader(key_table_holds), nullptr);
}  // namespace

// 0x440757 poll_keyboard: asks GetAsyncKeyState for every code 0..255. Any
// of the low 16 bits counts as down (held now, or pressed since the last
// query). Bits 3..7 of each byte are left alone. Preserves all but eax.
void sub_00440757() {
    LiftedFrame f = lifted_enter(0x440757);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = KEY_STATES;  // p
    g.edi = 0;           // v
    for (;;) {
        f.cmp(g.edi, 256);
        if (!f.cond(COND_B)) break;
        guest_push32(g.edi);
        if (call_indirect(f, 0x440779, read_u32(SLOT_GetAsyncKeyState))) return;
        uint8_t state = read_u8(g.esi);
        f.test16(g.eax, g.eax);
        if (!f.cond(COND_E)) {
            if (state & KEY_DOWN)
                state &= ~KEY_PRESSED;
            else
                state |= KEY_PRESSED | KEY_DOWN;
            state &= ~KEY_RELEASED;
        } else {
            if (state & KEY_DOWN)
                state = (state & ~KEY_DOWN) | KEY_RELEASED;
            else
                state &= ~KEY_RELEASED;
            state &= ~KEY_PRESSED;
        }
        write_u8(g.esi, state);
        g.esi += 1;
        g.edi += 1;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440757, sub_00440757);

// 0x440720 keyboard_reset: one poll, so that the bridge forgets every press
// recorded so far, then the whole table cleared. Preserves all but eax.
void sub_00440720() {
    LiftedFrame f = lifted_enter(0x440720);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x440734, poll_keyboard)) return;
    g.eax = KEY_STATES;
    g.edx = 0;
    g.ebx = 256;
    if (call_direct(f, 0x440745, crt_memset)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440720, sub_00440720);

// 0x4406F0 input_reset: empties the key table and forgets the joysticks;
// run from the window's create handler. Preserves all but eax.
void sub_004406F0() {
    LiftedFrame f = lifted_enter(0x4406F0);
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x440704, keyboard_reset)) return;
    joystick_count.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4406F0, sub_004406F0);
