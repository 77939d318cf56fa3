// Routines of the model particles whose own change is not built yet.
#include "game/world/particles/pending_model_particles.h"

// 0x419A3E spawn_particles_a: eax = object. PLACEHOLDER: no particle of
// list A is taken or moved; every register but eax unchanged.
void sub_00419A3E() {
    LiftedFrame f = lifted_enter(0x419A3E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419A3E, sub_00419A3E);
