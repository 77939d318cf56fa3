// The scene node API's position read, until the node API is on main.
#include "game/world/pending_node_api.h"

// 0x457A04 node_get_position: eax = NodeHandle, edx = 12-byte buffer; copies
// the node's position and answers eax = 0, or -1 when the handle names no
// node. Preserves ebx, ecx, edx, esi, edi, ebp. PLACEHOLDER: no handle
// names a node: eax = -1, nothing copied.
void sub_00457A04() {
    LiftedFrame f = lifted_enter(0x457A04);
    guest().eax = 0xFFFFFFFF;
    lifted_return(f);
}
LIFTED_FUNCTION(0x457A04, sub_00457A04);
