// The object marker and its colour sample.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x41C0A6 project_object_marker: eax = object; moves the object's tints
// toward a colour sample. PLACEHOLDER: samples nothing, the tints stay;
// every register but eax unchanged.
void sub_0041C0A6() {
    LiftedFrame f = lifted_enter(0x41C0A6);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C0A6, sub_0041C0A6);
