// The collectable particle field.
#include "game/world/world.h"

// 0x43BC2B init_particles: eax = particle count, edx and ebx = two field
// parameters; returns eax = 1, or 0 when an allocation fails. PLACEHOLDER: eax
// = 1; no records are allocated.
void sub_0043BC2B() {
    LiftedFrame f = lifted_enter(0x43BC2B);
    guest().eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BC2B, sub_0043BC2B);
