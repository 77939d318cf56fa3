// A stand-in for a routine of the scene arena until its own unit lands.
#include "game/collision/collision.h"

// 0x4553AC file_node_table: eax = handle; eax = the file's +0x14.
// PLACEHOLDER: the scene arena builds it.
void sub_004553AC() {
    LiftedFrame f = lifted_enter(0x4553AC);
    GuestContext& g = guest();
    const int32_t slot = static_cast<int32_t>(g.eax) / 0x10000;
    g.eax = read_u32(read_u32(0x661EE0) + 4 * static_cast<uint32_t>(slot)) + 0x14;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4553AC, sub_004553AC);
