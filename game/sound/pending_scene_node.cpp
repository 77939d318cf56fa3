// The scene node API's world position, as the sound driver reaches it.
#include "game/sound/pending_scene_node.h"

// 0x457B20 node_get_world_position: eax = NodeHandle, edx = three i32; on a
// node, its world position is copied there and eax = 0, else eax = -1 and
// nothing is written. Preserves ebx, ecx, esi, edi, ebp.
// PLACEHOLDER: no scene yet; every handle names no node: eax = -1, nothing
// written.
void sub_00457B20() {
    LiftedFrame f = lifted_enter(0x457B20);
    guest().eax = 0xFFFFFFFFu;
    lifted_return(f);
}
LIFTED_FUNCTION(0x457B20, sub_00457B20);
