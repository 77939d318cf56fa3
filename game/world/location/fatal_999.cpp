// The model loaders' way out: a message box and exit code 999.
#include "game/system/system_globals.h"
#include "game/world/world.h"

// 0x41C62A fatal_error_999: eax = message; shows it through fatal_error_box
// with exit code 999 (flag 1), which ends the game. Should the box come back
// (a test's exit fake), the registers are restored and it returns.
void sub_0041C62A() {
    LiftedFrame f = lifted_enter(0x41C62A);
    if (stack_check(f, 0x30)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    write_u32(g.ebp - 4, g.eax);
    guest_push32(1);
    guest_push32(999);
    guest_push32(read_u32(g.ebp - 4));
    if (call_direct(f, 0x41C64F, fatal_error_box)) return;
    g.esp += 12;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C62A, sub_0041C62A);
