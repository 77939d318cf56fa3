// The save and load slot screen, as the title reaches it.
#include "game/frontend/pending_slot_screen.h"

// 0x437C01 draw_slot_screen: eax = mode (0 load, 1 save), kept for
// run_slot_screen; draws the slots. PLACEHOLDER: keeps the mode, draws
// nothing; eax = the current slot.
void sub_00437C01() {
    LiftedFrame f = lifted_enter(0x437C01);
    GuestContext& g = guest();
    slot_screen_mode.set(g.eax);
    g.eax = current_save_slot.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x437C01, sub_00437C01);
