// x87 helpers of the lifted units of every group: values the routines keep
// across their calls live on the guest's own register stack (or in float32
// slots of their frames), and every integer result goes through
// float_to_int_chop and the unit's fistp.
#pragma once

#include <cmath>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"

// The NaN rules of the x87 compares. After fcom p, q and fnstsw ax; sahf an
// unordered result sets C0, C2 and C3, so jb, jbe and je are taken and ja,
// jae and jne are not. Every float compare of a routine goes through one of
// these, named for the jump the guest code takes: "p < q passes when the
// compare reports less or unordered" is below_or_unordered(p, q).
inline bool below_or_unordered(double p, double q) { return !(p >= q); }          // fcom p, q; jb
inline bool below_ordered(double p, double q) { return p < q; }                   // fcom q, p; ja
inline bool above_or_unordered(double p, double q) { return !(p <= q); }          // fcom q, p; jb
inline bool above_ordered(double p, double q) { return p > q; }                   // fcom p, q; ja
inline bool at_most_or_unordered(double p, double q) { return !(p > q); }         // fcom p, q; jbe
inline bool at_least_ordered(double p, double q) { return p >= q; }               // fcom p, q; jae
inline bool at_most_ordered(double p, double q) { return p <= q; }                // fcom q, p; jae
inline bool at_least_or_unordered(double p, double q) { return !(p < q); }        // fcom q, p; jbe
inline bool equal_or_unordered(double p, double q) { return !(p < q || p > q); }  // fcom p, q; je
// The outcome of comparing st0 with src, as fnstsw_ax takes it: -1 below,
// 0 equal, 1 above, 2 unordered.
inline int x87_order(double st0, double src) {
    if (st0 < src) return -1;
    if (st0 > src) return 1;
    return st0 == src ? 0 : 2;
}

namespace x87 {

inline void fpop(int n) {
    for (int i = 0; i < n; ++i) fpu_unload();
}

// An fild of a guest int32.
inline double int_at(uint32_t va) { return static_cast<double>(read_i32(va)); }
inline double as_double(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }
// An fst to a float32 slot and its fld back.
inline double narrow(double v) { return static_cast<double>(static_cast<float>(v)); }

// fistp m32 of trunc(v), as the runtime's chop leaves it: a value whose
// whole part fits converts as it is (the conversion truncates, no libm
// call); every other (NaN, out of range) takes the warning path.
inline int32_t whole_int32(UnitState& unit, double v, uint32_t site) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return fpu_whole_to_int32(unit, std::trunc(v), site);
}

// Loads v, rounds it toward zero through float_to_int_chop (which returns to
// the fistp at `site`) and stores it as an int32 at dest. True: return at
// once.
[[nodiscard]] inline bool store_chopped(LiftedFrame& f, ReturnVa site, UnitState& unit, double v, uint32_t dest) {
    if (lifted_detail::chop_is_in_place()) {
        // The runtime's chop, done as call_direct does it, with the fld and
        // the fistp folded: the pushed slot is left 0.0 as the pop leaves
        // it, and the fistp has nothing left to round.
        lifted_detail::chop_effects(f, site);
        GuestContext& g = guest();
        g.fpu_stack.slot[(g.fpu_stack.top - 1u) & 7u] = 0.0;
        write_i32(dest, whole_int32(unit, v, site.va));
        return g.esp > f.entry_esp;
    }
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(dest, fistp32(unit, site.va));
    return false;
}

}  // namespace x87
