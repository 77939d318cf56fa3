// The row renderer's screen-quad layout, as the view set-up calls it.
#include "game/engine3d/engine3d.h"

// 0x477458 layout_screen_quads: the screen quads' edges from the view
// window, its last column and row, and the per-row bucket heads cleared.
// PLACEHOLDER: writes view_last_column = x0 + w - 1 and view_last_row =
// y0 + h - 1 only; eax changed, ebx to ebp kept.
void sub_00477458() {
    LiftedFrame f = lifted_enter(0x477458);
    GuestContext& g = guest();
    g.eax = static_cast<uint32_t>(view_origin_x.get()) + static_cast<uint32_t>(view_width.get()) - 1;
    view_last_column.set(static_cast<int32_t>(g.eax));
    g.eax = static_cast<uint32_t>(view_origin_y.get()) + static_cast<uint32_t>(view_height.get()) - 1;
    view_last_row.set(static_cast<int32_t>(g.eax));
    lifted_return(f);
}
LIFTED_FUNCTION(0x477458, sub_00477458);
