// The view: viewport, field of view and clip distances.
#include "game/engine3d/engine3d.h"

// 0x4569CC set_viewport_size: eax = width, edx = height of the view surface;
// returns eax = 0. PLACEHOLDER: eax = 0; nothing is kept.
void sub_004569CC() {
    LiftedFrame f = lifted_enter(0x4569CC);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4569CC, sub_004569CC);

// 0x456B94 set_field_of_view: eax, edx = view width and height, ebx, ecx =
// origin, one stack word = the field of view (f32), which it removes; returns
// eax = 0. PLACEHOLDER: eax = 0, the stack word removed; nothing is kept.
void sub_00456B94() {
    LiftedFrame f = lifted_enter(0x456B94);
    guest().eax = 0;
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x456B94, sub_00456B94);

// 0x456CC4 set_near_distance: eax = the near clip distance. PLACEHOLDER:
// nothing is kept.
void sub_00456CC4() {
    LiftedFrame f = lifted_enter(0x456CC4);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456CC4, sub_00456CC4);

// 0x456CCC set_far_distance: eax = the far clip distance. PLACEHOLDER: nothing
// is kept.
void sub_00456CCC() {
    LiftedFrame f = lifted_enter(0x456CCC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456CCC, sub_00456CCC);
