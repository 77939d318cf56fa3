// x87 helpers of the lifted units of every group: values the routines keep
// across their calls live on the guest's own register stack (or in float32
// slots of their frames), and every integer result goes through
// float_to_int_chop and the unit's fistp.
#pragma once

#include "game/crt/crt.h"
#include "runtime/lifted.h"

namespace x87 {

inline void fpop(int n) {
    for (int i = 0; i < n; ++i) fpu_unload();
}

// An fild of a guest int32.
inline double int_at(uint32_t va) { return static_cast<double>(read_i32(va)); }
inline double as_double(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }
// An fst to a float32 slot and its fld back.
inline double narrow(double v) { return static_cast<double>(static_cast<float>(v)); }

// Loads v, rounds it toward zero through float_to_int_chop (which returns to
// the fistp at `site`) and stores it as an int32 at dest. True: return at
// once.
[[nodiscard]] inline bool store_chopped(LiftedFrame& f, ReturnVa site, UnitState& unit, double v, uint32_t dest) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(dest, fistp32(unit, site.va));
    return false;
}

}  // namespace x87
