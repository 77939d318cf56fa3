// The scene pass: the per-frame walk of the tree under a root node.
#include "game/render/render.h"

// 0x47E700 render_objects_pass: eax = root of the pass; eax = 0, every other
// register kept.
// PLACEHOLDER: the scene pass is not built yet; it draws nothing: eax = 0,
// registers kept.
void sub_0047E700() {
    LiftedFrame f = lifted_enter(0x47E700);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x47E700, sub_0047E700);
