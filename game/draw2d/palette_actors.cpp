// Palette actors.
#include "game/draw2d/draw2d.h"

// 0x42DA77 any_palette_actor_active: returns eax = 1 while a palette actor is
// active, else 0. Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: eax =
// 0: none exists yet.
void sub_0042DA77() {
    LiftedFrame f = lifted_enter(0x42DA77);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42DA77, sub_0042DA77);
