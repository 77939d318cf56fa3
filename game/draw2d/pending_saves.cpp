// The automatic save at a location's start and the removal of its items.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x439341 autosave_location: eax = project. PLACEHOLDER: saves nothing.
void sub_00439341() {
    LiftedFrame f = lifted_enter(0x439341);
    lifted_return(f);
}
LIFTED_FUNCTION(0x439341, sub_00439341);

// 0x4392CD remove_location_items. PLACEHOLDER: the inventory stays.
void sub_004392CD() {
    LiftedFrame f = lifted_enter(0x4392CD);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4392CD, sub_004392CD);
