// The control panel's routines that the equipment page calls.
#include "game/frontend/pending_panel.h"

// 0x43574C panel_item_is: eax = slot; non-zero while the panel's pick-up
// fills that slot. PLACEHOLDER: no pick-up runs; eax = 0.
void sub_0043574C() {
    LiftedFrame f = lifted_enter(0x43574C);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43574C, sub_0043574C);

// 0x4356C4 panel_select_item: eax slot, edx bank, ebx sprite become the
// panel's pending picture. PLACEHOLDER: does nothing.
void sub_004356C4() {
    LiftedFrame f = lifted_enter(0x4356C4);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4356C4, sub_004356C4);
