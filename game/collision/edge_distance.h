// triangle_edge_distance's body, shared by its row and by the callers that
// make the call in place (the contact query makes three per face).
#pragma once

#include "game/collision/collision.h"
#include "runtime/cpu/in_place_calls.h"

// The routine from its entry on, the return address already below esp; see
// edge_distance.cpp.
inline void triangle_edge_distance_from(LiftedFrame& f, GuestContext& g) {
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

// call triangle_edge_distance with the callee's body inlined: the same
// steps call_direct and the row take (the return address pushed, current_va
// set and put back, the callee's flags taken), which the compiler then sees
// through. A test's stand-in takes the call. True: return at once.
[[nodiscard]] inline bool call_triangle_edge_distance(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    if (stands_in(triangle_edge_distance)) return call_direct(f, return_va, triangle_edge_distance);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x45DDEC);
        triangle_edge_distance_from(callee, g);
    });
}
