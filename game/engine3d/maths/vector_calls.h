// vector_copy's, vector_add's and vector_sub's bodies, shared by their rows
// and by the callers that make the calls in place (the collision pass's pair
// push makes seven per pair: each call costs more than its three words).
#pragma once

#include "game/engine3d/maths/maths.h"
#include "runtime/cpu/in_place_calls.h"

inline namespace MORVANE_CALL_HELPERS {

// 0x45BB84 vector_copy from its entry on, the return address already below
// esp; see vector_math.cpp.
[[gnu::always_inline]] inline void vector_copy_from(LiftedFrame& f, GuestContext& g) {
    guest_push_registers(SAVE_ECX);
    // The registers in locals: to the compiler each store may alias them.
    const uint32_t to = g.eax, from = g.edx;
    write_u32(to + 0, read_u32(from + 0));
    write_u32(to + 4, read_u32(from + 4));
    const uint32_t z = read_u32(from + 8);
    write_u32(to + 8, z);
    g.edx = z;
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}

// 0x45B968 vector_add and 0x45B98C vector_sub from their entries on: one
// pass per component, x to z, until the pointer to a reaches a + 12.
template <bool Subtract>
[[gnu::always_inline]] inline void vector_add_or_sub_from(LiftedFrame& f, GuestContext& g) {
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    // A call-free loop on host copies of its registers, written back after
    // it (ecx and esi are popped back from the guest stack).
    uint32_t a = g.eax, b = g.edx, out = g.ebx, v = g.edx;
    const uint32_t end = a + VEC3_SIZE;
    do {
        v = read_u32(a);
        v = Subtract ? v - read_u32(b) : v + read_u32(b);
        write_u32(out, v);
        a += 4;
        b += 4;
        out += 4;
    } while (a != end);
    g.eax = a;
    g.ebx = out;
    g.edx = v;
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    f.cmp(g.eax, g.eax);
    lifted_return(f);
}

namespace vector_calls_detail {
// call fn (entry va) with body inlined: the steps call_direct and the row
// take (the return address pushed, current_va set and put back, the
// callee's flags taken). A test's stand-in takes the call. True: return at
// once.
template <typename Body>
[[nodiscard, gnu::always_inline]] inline bool call_in_place(LiftedFrame& f, GuestContext& g, ReturnVa return_va,
                                                            [[maybe_unused]] LiftedFn fn, uint32_t va, Body body) {
    if (stands_in(fn)) return call_direct(f, return_va, fn);
    return call_body_in_place(f, return_va, [&] {
        LiftedFrame callee = lifted_enter(va);
        body(callee, g);
    });
}
}  // namespace vector_calls_detail

[[nodiscard, gnu::always_inline]] inline bool call_vector_copy(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    return vector_calls_detail::call_in_place(f, g, return_va, vector_copy, 0x45BB84,
                                             [](LiftedFrame& c, GuestContext& h) { vector_copy_from(c, h); });
}
[[nodiscard, gnu::always_inline]] inline bool call_vector_add(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    return vector_calls_detail::call_in_place(f, g, return_va, vector_add, 0x45B968, [](LiftedFrame& c, GuestContext& h) {
        vector_add_or_sub_from<false>(c, h);
    });
}
[[nodiscard, gnu::always_inline]] inline bool call_vector_sub(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    return vector_calls_detail::call_in_place(f, g, return_va, vector_sub, 0x45B98C, [](LiftedFrame& c, GuestContext& h) {
        vector_add_or_sub_from<true>(c, h);
    });
}

}  // namespace MORVANE_CALL_HELPERS
