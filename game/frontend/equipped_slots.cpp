// The equipped slots' hand-over to the player's attack slots.
#include "game/frontend/frontend.h"

// 0x435798 refresh_equipped_slot: eax = equipped slot n; gives the player's
// matching attack slot the item's ready count and effect type. Keeps every
// register but eax. PLACEHOLDER: does nothing, as for a slot without an
// item; eax = n.
void sub_00435798() {
    LiftedFrame f = lifted_enter(0x435798);
    lifted_return(f);
}
LIFTED_FUNCTION(0x435798, sub_00435798);
