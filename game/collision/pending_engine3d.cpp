// Stand-ins for two routines of the 3D library until its own units land.
#include "game/collision/collision.h"

// 0x45BB84 vector_copy: eax = destination, edx = source; x, y, z copied in
// that order; edx = z on return.
// PLACEHOLDER: the 3D library's maths builds it.
void sub_0045BB84() {
    LiftedFrame f = lifted_enter(0x45BB84);
    GuestContext& g = guest();
    write_u32(g.eax, read_u32(g.edx));
    write_u32(g.eax + 4, read_u32(g.edx + 4));
    g.edx = read_u32(g.edx + 8);
    write_u32(g.eax + 8, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BB84, sub_0045BB84);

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
