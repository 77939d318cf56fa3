// A direct call whose callee's body runs inline at the call site, with the
// steps call_direct takes around it: the return address pushed, current_va
// put back, the callee's flags taken. The body enters its own frame
// (lifted_enter) and returns as the routine does; the compiler then sees
// through it, which a call through the protocol prevents. Callers make the
// real call where a test stands another routine in (`stands_in`).
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

inline namespace MORVANE_CALL_HELPERS {

// True when the callee discarded the caller's frame: return at once, as
// after call_direct.
template <typename Body>
[[nodiscard, gnu::always_inline]] inline bool call_body_in_place(LiftedFrame& f, ReturnVa return_va, Body body) {
    GuestContext& g = guest();
    const uint32_t saved_va = g.current_va;
    guest_push32(return_va.va);
    body();
    g.current_va = saved_va;
    lifted_detail::reload_flags(f, g);
    return g.esp > f.entry_esp;
}

// Whether a test stands another routine in for fn (never in the program).
[[gnu::always_inline]] inline bool stands_in([[maybe_unused]] LiftedFn fn) {
#ifdef MORVANE_STAND_INS
    return stand_in_for(fn) != fn;
#else
    return false;
#endif
}

}  // namespace MORVANE_CALL_HELPERS
