// The player's inventory.
#include "game/world/world.h"

// 0x42A182 inventory_add_item: eax = owning object, edx = item name; returns
// eax = 1 when added, else 0. edx is not preserved. PLACEHOLDER: eax = 0: no
// inventory exists yet.
void sub_0042A182() {
    LiftedFrame f = lifted_enter(0x42A182);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A182, sub_0042A182);
