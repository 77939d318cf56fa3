// The camera collider's sweep, which the collision group builds.
#include "game/world/world.h"

// 0x40D5E4 resolve_camera_collision: eax = a wanted eye position; corrects it
// in place and answers eax = 1, or 0 when it did nothing. PLACEHOLDER: eax =
// 0 and the position untouched.
void sub_0040D5E4() {
    LiftedFrame f = lifted_enter(0x40D5E4);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40D5E4, sub_0040D5E4);
