// The single collision world's set-up and release.
#include "game/engine3d/engine3d.h"

// 0x45F430 collision_init: clears the collision world; returns eax = 0.
// PLACEHOLDER: eax = 0; there is no world yet.
void sub_0045F430() {
    LiftedFrame f = lifted_enter(0x45F430);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F430, sub_0045F430);

// 0x45F440 collision_clear: frees the colliders and endpoint arrays; returns
// eax = 0. PLACEHOLDER: eax = 0; nothing to free.
void sub_0045F440() {
    LiftedFrame f = lifted_enter(0x45F440);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F440, sub_0045F440);
