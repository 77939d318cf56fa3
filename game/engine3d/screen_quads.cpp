// The screen quads: the polygon and vertex records that the light list and
// the row renderers draw the screen's overlays with.
#include "game/engine3d/engine3d.h"

namespace {
inline constexpr uint32_t SCREEN_QUAD_BYTES = 4 * 36 + 6 * 60;  // four polygons, six vertices
}  // namespace

// 0x477330 create_screen_quads: takes its records from the scene arena while
// the library starts; file 0 follows them. PLACEHOLDER: takes the 504 bytes
// with arena_advance and fills nothing; no heap blocks. Keeps every
// register but eax.
void sub_00477330() {
    LiftedFrame f = lifted_enter(0x477330);
    GuestContext& g = guest();
    g.eax = SCREEN_QUAD_BYTES;
    if (call_direct(f, 0x47733F, arena_advance)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x477330, sub_00477330);
