// Routines the effect slots call whose own groups are not built yet.
#include "game/world/location/pending_effects.h"
#include "game/world/world.h"

// 0x449BF9 select_project_by_name: eax = name. PLACEHOLDER: no record is
// found: eax = 0 and nothing is written (the real fallback must never copy
// past the given string's own length).
void sub_00449BF9() {
    LiftedFrame f = lifted_enter(0x449BF9);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x449BF9, sub_00449BF9);
