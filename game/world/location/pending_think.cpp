// Routines object think calls whose own groups are not built yet.
#include "game/world/world.h"

// 0x4231F0 update_surface_state: eax = object. PLACEHOLDER: no surface is
// crossed; the object is left as it is; every register but eax unchanged.
void sub_004231F0() {
    LiftedFrame f = lifted_enter(0x4231F0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4231F0, sub_004231F0);

// 0x4337C0 run_menu. PLACEHOLDER: returns as if the player closed the menu
// at once.
void sub_004337C0() {
    LiftedFrame f = lifted_enter(0x4337C0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4337C0, sub_004337C0);
