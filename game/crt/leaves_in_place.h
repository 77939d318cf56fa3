// The runtime's small leaf routines done in place by their callers: sqrt
// of a double on the guest stack and rand. Each has every effect its call
// has (the return address below esp, its argument removed, its result, the
// lazy flags of a routine that sets none handed back); the call would cost
// more than the work. A test's stand-in for either takes the real call.
#pragma once

#include <cmath>
#include <limits>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"

namespace crt_leaves {

inline constexpr uint32_t RAND_MULTIPLIER = 1103515245;
inline constexpr uint32_t RAND_INCREMENT = 12345;

// What the runtime's sqrt answers: a negative argument takes the
// domain-error path, a quiet NaN; -0.0 and a NaN go through the root.
inline double sqrt_of(double x) { return x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(x); }

// One step of the calling thread's rand: the new seed stored, its answer.
inline uint32_t rand_step() {
    const uint32_t data = crt_thread_data();
    const uint32_t seed = read_u32(data + THREAD_RAND_SEED) * RAND_MULTIPLIER + RAND_INCREMENT;
    write_u32(data + THREAD_RAND_SEED, seed);
    return (seed >> 16) & 0x7FFF;
}

// The flags a callee that sets none hands back (its frame starts empty).
inline void no_flags_back(LiftedFrame& f, GuestContext& g) {
    g.flags_kind = FLAGS_NONE;
    g.flags_a = g.flags_b = g.flags_carry = 0;
    lifted_detail::reload_flags(f, g);
}

inline bool in_place(LiftedFn fn) {
#ifdef MORVANE_STAND_INS
    return stand_in_for(fn) == fn;
#else
    (void)fn;
    return true;
#endif
}

// call crt_sqrt with its double already at [esp] (the caller's sub esp, 8
// and fstp): the root pushed on the x87 stack, the double removed (ret 8).
// True: return at once.
[[nodiscard]] inline bool call_sqrt(LiftedFrame& f, ReturnVa return_va) {
    if (!in_place(crt_sqrt)) return call_direct(f, return_va, crt_sqrt);
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    write_u32(esp - 4, return_va.va);
    fpu_load(sqrt_of(read_f64(esp)));
    g.esp = esp + 8;
    no_flags_back(f, g);
    return g.esp > f.entry_esp;
}

// call crt_rand: eax = the next value. True: return at once.
[[nodiscard]] inline bool call_rand(LiftedFrame& f, ReturnVa return_va) {
    if (!in_place(crt_rand)) return call_direct(f, return_va, crt_rand);
    GuestContext& g = guest();
    write_u32(g.esp - 4, return_va.va);
    g.eax = rand_step();
    no_flags_back(f, g);
    return g.esp > f.entry_esp;
}

}  // namespace crt_leaves
