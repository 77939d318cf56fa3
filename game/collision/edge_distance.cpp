// The signed distance of a point from one of a triangle's edge planes.
#include "game/collision/collision.h"

// 0x45DDEC triangle_edge_distance: eax = triangle, edx = edge (0..2, not
// checked), ebx = point; eax = ((qy + qx) + qz) - the plane's stored
// distance, each q an axis product reduced on its own. edx = 0xFFFF8000 when
// the z product is negative, else 0. Keeps ebx, ecx, esi, edi, ebp.
void sub_0045DDEC() {
    LiftedFrame f = lifted_enter(0x45DDEC);
    GuestContext& g = guest();
    // The arguments in locals before the saves: to the compiler each guest
    // store may alias the context.
    const uint32_t tri = g.eax, edge = g.edx, point = g.ebx;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t normal = tri + TRI_EDGE_NORMALS + 12 * edge;
    const uint32_t distance = read_u32(tri + TRI_EDGE_DISTANCES + 4 * edge);
    const uint32_t qy = q15_product(read_u32(point + 4), read_u32(normal + 4));
    const uint32_t qx = q15_product(read_u32(point), read_u32(normal));
    const uint32_t pz = read_u32(point + 8) * read_u32(normal + 8);
    const uint32_t qz = q15_product(read_u32(point + 8), read_u32(normal + 8));
    g.edx = static_cast<int32_t>(pz) < 0 ? 0xFFFF8000u : 0u;
    g.eax = f.sub(qy + qx + qz, distance);
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DDEC, sub_0045DDEC);
