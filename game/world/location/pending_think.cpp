// Routines object think calls whose own groups are not built yet.
#include "game/world/world.h"

// 0x4337C0 run_menu. PLACEHOLDER: returns as if the player closed the menu
// at once.
void sub_004337C0() {
    LiftedFrame f = lifted_enter(0x4337C0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4337C0, sub_004337C0);
