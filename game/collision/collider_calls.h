// collider_get's and collider_set_position's bodies, shared by their rows
// and by the callers that make the calls in place (the collision pass's
// pair push asks both colliders, its commits place them).
#pragma once

#include "game/collision/collision.h"
#include "game/engine3d/maths/vector_calls.h"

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
#ifdef MORVANE_STAND_INS
    if (stand_in_for(collider_get) != collider_get || stand_in_for(vector_copy) != vector_copy)
        return call_direct(f, return_va, collider_get);
#endif
    const uint32_t saved_va = g.current_va;
    guest_push32(return_va.va);
    LiftedFrame callee = lifted_enter(0x45F638);
    collider_get_from(callee, g);
    g.current_va = saved_va;
    lifted_detail::reload_flags(f, g);
    return g.esp > f.entry_esp;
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
#ifdef MORVANE_STAND_INS
    if (stand_in_for(collider_set_position) != collider_set_position || stand_in_for(vector_copy) != vector_copy)
        return call_direct(f, return_va, collider_set_position);
#endif
    const uint32_t saved_va = g.current_va;
    guest_push32(return_va.va);
    LiftedFrame callee = lifted_enter(0x45F518);
    collider_set_position_from(callee, g);
    g.current_va = saved_va;
    lifted_detail::reload_flags(f, g);
    return g.esp > f.entry_esp;
}

}  // namespace MORVANE_CALL_HELPERS
