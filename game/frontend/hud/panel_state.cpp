// The equipment page's two calls into the control panel's pick-up: whether
// an item is still fading into a slot, and ending that pick-up.
#include "game/frontend/hud/hud.h"

// 0x4356C4 panel_select_item: eax = slot n, edx = bank, ebx = sprite of the
// pair now in slot n. Ends the pick-up: no shown item, the pair pending for
// the target slot, no fade, the item timer at 2. A slot outside 0..2 has no
// pulse level to clear. Keeps every register but eax; eax = 0.
void sub_004356C4() {
    LiftedFrame f = lifted_enter(0x4356C4);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    write_u32(PANEL_SHOWN_ITEM + UI_PAIR_BANK, UI_PAIR_NONE);
    write_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE, UI_PAIR_NONE);
    write_u32(PANEL_PENDING_SPRITE + UI_PAIR_BANK, g.edx);
    write_u32(PANEL_PENDING_SPRITE + UI_PAIR_SPRITE, g.ebx);
    if (g.eax < EQUIPPED_SLOTS) write_u32(SLOT_PULSE_LEVEL + 4 * g.eax, 0);
    panel_slot_fade.set(0);
    panel_pickup_active.set(0);
    panel_pickup_frame.set(0);
    panel_item_period.set(2);
    panel_item_added.set(0);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4356C4, sub_004356C4);

// 0x43574C panel_item_is: eax = slot k; eax = 1 while an item fades into
// slot k (panel_slot_fade not 0 and panel_target_slot k), else 0. Writes
// nothing; keeps every other register.
void sub_0043574C() {
    LiftedFrame f = lifted_enter(0x43574C);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = panel_slot_fade.get() != 0 && panel_target_slot.get() == g.eax ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43574C, sub_0043574C);
