// The two end-of-frame row renderers: the rows that the scene pass prepared,
// into the target directly or through the row buffer.
#include "game/render/render.h"

// 0x4768CC render_rows_direct: eax = target; keeps ebx..ebp.
// PLACEHOLDER: the row renderers are not built yet; it draws nothing.
void sub_004768CC() {
    LiftedFrame f = lifted_enter(RENDER_ROWS_DIRECT_VA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4768CC, sub_004768CC);

// 0x476DEC render_rows_buffered: eax = target; keeps ebx..ebp.
// PLACEHOLDER: the row renderers are not built yet; it draws nothing.
void sub_00476DEC() {
    LiftedFrame f = lifted_enter(RENDER_ROWS_BUFFERED_VA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x476DEC, sub_00476DEC);
