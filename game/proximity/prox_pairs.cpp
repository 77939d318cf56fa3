// The proximity objects and their sorted axes.
#include "game/proximity/proximity.h"

// 0x464188 prox_init: eax = capacity; allocates the proximity tables; returns
// eax = 0, or -1 when an allocation fails. PLACEHOLDER: eax = 0; no tables are
// allocated.
void sub_00464188() {
    LiftedFrame f = lifted_enter(0x464188);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x464188, sub_00464188);
