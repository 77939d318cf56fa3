// collider_get's and collider_set_position's bodies, shared by their rows
// and by the callers that make the calls in place (the collision pass's
// pair push asks both colliders, its commits place them).
#pragma once

#include "game/collision/collision.h"
#include "game/engine3d/maths/vector_calls.h"
#include "runtime/cpu/in_place_calls.h"

inline namespace MORVANE_CALL_HELPERS {

// 0x45F638 collider_get from its entry on, the return address already below
// esp; see collision_api.cpp.
[[gnu::always_inline]] inline void collider_get_from(LiftedFrame& f, GuestContext& g) {
    guest_push32(g.esi);
    g.esi = g.eax;
    g.eax = g.edx;
    g.edx = g.esi;
    if (call_vector_copy(f, g, 0x45F643)) return;
    write_u32(g.ebx, read_u32(g.esi + COLL_RADIUS));
    write_u32(g.ecx, read_u8(g.esi + COLL_KIND));
    g.esi = guest_pop32(&g.esp);
    g.eax = 0;
    lifted_return(f);
}

// call collider_get with its body inlined (as call_vector_copy); a test's
// stand-in for it or for vector_copy takes the call. True: return at once.
[[nodiscard, gnu::always_inline]] inline bool call_collider_get(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    if (stands_in(collider_get) || stands_in(vector_copy)) return call_direct(f, return_va, collider_get);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x45F638);
        collider_get_from(callee, g);
    });
}

// 0x45F518 collider_set_position from its entry on; see collision_api.cpp.
[[gnu::always_inline]] inline void collider_set_position_from(LiftedFrame& f, GuestContext& g) {
    if (call_vector_copy(f, g, 0x45F51D)) return;
    g.eax = 0;
    lifted_return(f);
}

// call collider_set_position with its body inlined (as call_collider_get).
[[nodiscard, gnu::always_inline]] inline bool call_collider_set_position(LiftedFrame& f, GuestContext& g,
                                                                         ReturnVa return_va) {
    if (stands_in(collider_set_position) || stands_in(vector_copy))
        return call_direct(f, return_va, collider_set_position);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(0x45F518);
        collider_set_position_from(callee, g);
    });
}

}  // namespace MORVANE_CALL_HELPERS
