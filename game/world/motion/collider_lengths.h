// The x87 work the collider routines share: the length of an integer
// vector as they all take it, and the chopped stores of the x87 top.
#pragma once

#include <array>
#include <cmath>

#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"
#include "game/crt/x87.h"
#include "runtime/cpu/lifted.h"

namespace collider_x87 {

// Each component of the i32[3] at v stored as f32 in its slot (x, y, z), the
// squares of the slots summed (x*x + y*y) + z*z in double, crt_sqrt of the
// sum pushed on the guest stack: the root is left in ST0. True: return at
// once.
[[nodiscard]] inline bool length_root(LiftedFrame& f, ReturnVa sqrt_site, uint32_t v,
                                      const std::array<uint32_t, 3>& slots) {
    GuestContext& g = guest();
    for (uint32_t k = 0; k < 3; ++k) write_f32(slots[k], static_cast<float>(read_i32(v + 4 * k)));
    const double x = read_f32(slots[0]), y = read_f32(slots[1]), z = read_f32(slots[2]);
    g.esp -= 8;
    write_f64(g.esp, (x * x + y * y) + z * z);
    return crt_leaves::call_sqrt(f, sqrt_site);
}

// The root of (x*x + y*y) + z*z of three f32 slots, on ST0.
[[nodiscard]] inline bool root_of_slots(LiftedFrame& f, ReturnVa sqrt_site, const std::array<uint32_t, 3>& slots) {
    GuestContext& g = guest();
    const double x = read_f32(slots[0]), y = read_f32(slots[1]), z = read_f32(slots[2]);
    g.esp -= 8;
    write_f64(g.esp, (x * x + y * y) + z * z);
    return crt_leaves::call_sqrt(f, sqrt_site);
}

// float_to_int_chop on ST0, then fistp m32 / m64 at the call's return
// address. True: return at once.
[[nodiscard]] inline bool chop_to_i32(LiftedFrame& f, ReturnVa site, UnitState& unit, uint32_t dest) {
    if (lifted_detail::chop_is_in_place()) {
        // The runtime's chop done in place, as call_direct does it; the
        // fistp of its whole result has nothing left to round.
        lifted_detail::chop_effects(f, site);
        GuestContext& g = guest();
        write_i32(dest, x87::whole_int32(unit, fpu_unload(), site.va));
        return g.esp > f.entry_esp;
    }
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(dest, fistp32(unit, site.va));
    return false;
}
// length_root, then chop_to_i32 of the root into [ebp - dest] (ebp read at
// the fistp, as the guest reads it after the calls). With the runtime's sqrt and
// chop both in place the root goes from one to the other as a host double:
// every store of the two calls lands in their order, and the x87 stack ends
// as the fistp's pop leaves it (the slot the root took reads 0.0).
[[nodiscard]] inline bool length_chopped(LiftedFrame& f, ReturnVa sqrt_site, ReturnVa chop_site, UnitState& unit,
                                         uint32_t v, const std::array<uint32_t, 3>& slots, uint32_t dest_below_ebp) {
    if (!crt_leaves::in_place(crt_sqrt) || !lifted_detail::chop_is_in_place()) {
        if (length_root(f, sqrt_site, v, slots)) return true;
        return chop_to_i32(f, chop_site, unit, guest().ebp - dest_below_ebp);
    }
    GuestContext& g = guest();
    for (uint32_t k = 0; k < 3; ++k) write_f32(slots[k], static_cast<float>(read_i32(v + 4 * k)));
    const double x = read_f32(slots[0]), y = read_f32(slots[1]), z = read_f32(slots[2]);
    const uint32_t esp = g.esp;
    const double sum = (x * x + y * y) + z * z;
    write_f64(esp - 8, sum);
    write_u32(esp - 12, sqrt_site.va);  // the sqrt's return address; its ret 8 takes esp back
    if (esp > f.entry_esp) {
        // Past our frame: the call's check returns before the chop.
        fpu_load(crt_leaves::sqrt_of(sum));
        crt_leaves::no_flags_back(f, g);
        return true;
    }
    const double root = crt_leaves::sqrt_of(sum);
    lifted_detail::chop_effects(f, chop_site);
    g.fpu_stack.slot[(g.fpu_stack.top - 1u) & 7u] = 0.0;
    write_i32(g.ebp - dest_below_ebp, x87::whole_int32(unit, root, chop_site.va));
    return g.esp > f.entry_esp;
}

[[nodiscard]] inline bool chop_to_i64(LiftedFrame& f, ReturnVa site, UnitState& unit, uint32_t dest) {
    if (call_direct(f, site, float_to_int_chop)) return true;
    const uint64_t v = static_cast<uint64_t>(fistp64(unit, site.va));
    write_u32(dest, static_cast<uint32_t>(v));
    write_u32(dest + 4, static_cast<uint32_t>(v >> 32));
    return false;
}

}  // namespace collider_x87
