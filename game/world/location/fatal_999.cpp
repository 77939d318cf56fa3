// The path-model code's way out: a message box and exit code 999.
#include "game/system/system_globals.h"
#include "game/world/world.h"

// 0x41C62A fatal_error_999: eax = message; shows it through fatal_error_box
// with exit code 999 and flag 1; never returns. PLACEHOLDER: pushes the
// flag, the code and the message and calls fatal_error_box, which is all
// its callers rely on.
void sub_0041C62A() {
    LiftedFrame f = lifted_enter(0x41C62A);
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(999);
    guest_push32(g.eax);
    if (call_direct(f, 0x41C637, fatal_error_box)) return;
    g.esp += 12;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C62A, sub_0041C62A);
