// The collectable particle field's frame step.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x43CC32 step_particles: one frame of the particle field. PLACEHOLDER: the
// field is not set up, so nothing happens; ebx, ecx, edx, esi, edi, ebp kept.
void sub_0043CC32() {
    LiftedFrame f = lifted_enter(0x43CC32);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43CC32, sub_0043CC32);
