// The scene arena's handle look-up, as the render group reaches it.
#include "game/render/pending_scene_arena.h"

// 0x455358 node_from_handle: eax = NodeHandle; eax = its SceneNode, or 0
// when the handle names none. Every other register kept.
// PLACEHOLDER: no arena yet; every handle names no node: eax = 0.
void sub_00455358() {
    LiftedFrame f = lifted_enter(0x455358);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x455358, sub_00455358);
