// The span library's row entry: draws one row's span records by kind.
#include "game/raster/raster.h"

// 0x4869C0 raster_draw_row: [esp+4] column 0 of the row, [esp+8] the row's
// last span record; the caller removes both. PLACEHOLDER: returns without
// drawing; every register but eax kept.
void sub_004869C0() {
    LiftedFrame f = lifted_enter(0x4869C0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4869C0, sub_004869C0);
