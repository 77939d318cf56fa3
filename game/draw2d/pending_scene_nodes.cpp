// The scene node routines, as the debug drawing and the snapshot restore
// reach them.
#include "game/draw2d/pending_scene_nodes.h"

namespace {

// PLACEHOLDER body shared by the node routines: no scene yet, so every
// handle names no node: eax = -1, nothing written.
void no_node(uint32_t va) {
    LiftedFrame f = lifted_enter(va);
    guest().eax = 0xFFFFFFFFu;
    lifted_return(f);
}

}  // namespace

// 0x45741C node_hide: eax = handle; sets the node's hidden bit; eax = 0 / -1.
// PLACEHOLDER: eax = -1, no node.
void sub_0045741C() { no_node(0x45741C); }
LIFTED_FUNCTION(0x45741C, sub_0045741C);

// 0x4579D0 node_get_orientation: eax = handle, edx = 36 bytes. PLACEHOLDER:
// eax = -1, nothing written.
void sub_004579D0() { no_node(0x4579D0); }
LIFTED_FUNCTION(0x4579D0, sub_004579D0);

// 0x457A04 node_get_position: eax = handle, edx = 12 bytes. PLACEHOLDER:
// eax = -1, nothing written.
void sub_00457A04() { no_node(0x457A04); }
LIFTED_FUNCTION(0x457A04, sub_00457A04);

// 0x457AA0 node_set_position: eax = handle, edx = 3 x i32. PLACEHOLDER:
// eax = -1, nothing changes.
void sub_00457AA0() { no_node(0x457AA0); }
LIFTED_FUNCTION(0x457AA0, sub_00457AA0);

// 0x457AFC node_get_world_orientation: eax = handle, edx = 36 bytes.
// PLACEHOLDER: eax = -1, nothing written.
void sub_00457AFC() { no_node(0x457AFC); }
LIFTED_FUNCTION(0x457AFC, sub_00457AFC);
