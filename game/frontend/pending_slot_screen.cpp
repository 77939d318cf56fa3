// The save and load slot screen's routines, not built yet.
#include "game/frontend/pending_slot_screen.h"
#include "game/world/player/player.h"

// 0x437AA2 select_latest_save_slot. PLACEHOLDER: slot 0 becomes current, the
// screen's state is reset and redrawn; eax = 2 (no keep flag).
void sub_00437AA2() {
    LiftedFrame f = lifted_enter(0x437AA2);
    current_save_slot.set(0);
    slot_screen_done.set(0);
    slot_screen_cancelled.set(0);
    skip_next_flip.set(0);
    slot_cursor_phase.set(1);
    guest().eax = 2;
    lifted_return(f);
}
LIFTED_FUNCTION(0x437AA2, sub_00437AA2);

// 0x437C01 draw_slot_screen. PLACEHOLDER: keeps the mode, draws nothing;
// eax = the current slot.
void sub_00437C01() {
    LiftedFrame f = lifted_enter(0x437C01);
    slot_screen_mode.set(guest().eax);
    guest().eax = current_save_slot.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x437C01, sub_00437C01);

// 0x4373A7 run_slot_screen. PLACEHOLDER: Escape just pressed closes it as
// cancelled; eax = 0 always, so no game is ever loaded.
void sub_004373A7() {
    LiftedFrame f = lifted_enter(0x4373A7);
    if ((read_u32(CONTROL_ESCAPE) & 5u) == 5u) {
        slot_screen_done.set(1);
        slot_screen_cancelled.set(1);
        skip_next_flip.set(0);
    }
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4373A7, sub_004373A7);
