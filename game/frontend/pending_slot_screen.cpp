// The save and load slot screen, as the title reaches it.
#include "game/frontend/pending_slot_screen.h"
#include "game/world/effects/effects.h"

// 0x437AA2 select_latest_save_slot: eax = mode; makes the newest save slot
// current and resets the slot screen; eax = 1 when the slot is kept, else 2.
// PLACEHOLDER: slot 0, no saves read; eax = 2.
void sub_00437AA2() {
    LiftedFrame f = lifted_enter(0x437AA2);
    current_save_slot.set(0);
    slot_screen_closed.set(0);
    slot_screen_cancelled.set(0);
    skip_next_flip.set(0);
    slot_screen_redraw.set(1);
    guest().eax = 2;
    lifted_return(f);
}
LIFTED_FUNCTION(0x437AA2, sub_00437AA2);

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

// 0x4373A7 run_slot_screen: one pass of the slot screen's input; eax =
// status. PLACEHOLDER: Escape just pressed closes it as cancelled; no slot
// loads, eax = 0.
void sub_004373A7() {
    LiftedFrame f = lifted_enter(0x4373A7);
    if ((escape_control_word.get() & 0x05) == 0x05) {
        slot_screen_closed.set(1);
        slot_screen_cancelled.set(1);
        skip_next_flip.set(0);
    }
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4373A7, sub_004373A7);
