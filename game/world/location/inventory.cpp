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

// 0x42A448 inventory_reset: empties the player's inventory block.
// PLACEHOLDER: nothing; every register kept (no inventory exists yet).
void sub_0042A448() {
    LiftedFrame f = lifted_enter(0x42A448);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A448, sub_0042A448);

// 0x42A3A3 inventory_has_item: eax = object, edx = item name; returns eax = 1
// when the inventory holds a matching entry, else 0; edx is not preserved.
// PLACEHOLDER: eax = 0 (no inventory while inventory_add_item is one).
void sub_0042A3A3() {
    LiftedFrame f = lifted_enter(0x42A3A3);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A3A3, sub_0042A3A3);

// 0x428A24 get_rule_state: eax = rule_state. PLACEHOLDER: exactly that; the
// rule table that sets it comes with the location rules.
void sub_00428A24() {
    LiftedFrame f = lifted_enter(0x428A24);
    guest().eax = rule_state.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428A24, sub_00428A24);
